#pragma once

// Every timer of the common widgets takes its interval through scaledMs(), so
// that tests can run the widgets' time-outs, pulses and countdowns faster
// than real time. The product never changes the scale (1.0).
namespace zav::gui {

// Factor applied to widget timer intervals; 1.0 by default.
double timeScale();
void setTimeScale(double scale);
// ms scaled by the factor, at least 1 ms for a positive ms; 0 stays 0.
int scaledMs(int ms);

// Sets a scale for the lifetime of the object (tests).
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double scale) : m_previous(timeScale()) { setTimeScale(scale); }
    ~ScopedTimeScale() { setTimeScale(m_previous); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

private:
    double m_previous;
};

}  // namespace zav::gui
