#pragma once

#include <QString>
#include <QWidget>

class QMovie;

namespace Ui {
class CWDevStatusPopup;
}

// A test name split into its text prefix and its trailing number.
struct TestName {
    QString prefix;
    int number = 0;
    int digits = 0;  // width of the trailing digit run
};

// Checks and splits a test name: 1 to kMaxTestNameLength characters of
// ASCII letters, digits, '_' and '-', ending in at least one digit. False
// for anything else (the name goes to the engine as bytes).
bool splitTestName(const QString& name, TestName* out);
// The name after a test: the number plus one, padded with zeros to the old
// width; past the width it starts again at 1 (test999 -> test001).
QString nextTestName(const TestName& name);

// The device status popup of the collection status page: pauses and resumes
// collection (with a busy overlay until the engine's pause flag follows, at
// most kPauseWaitLimit refreshes), and starts and stops named tests.
class CWDevStatusPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTestNameLength = 7;
    // Disagreeing refreshes the overlay waits through; it goes at the next.
    static constexpr int kPauseWaitLimit = 4;
    // MSG_TEST_TRIGGER's first payload byte.
    static constexpr char kTestStart = 1;
    static constexpr char kTestStop = 2;

    explicit CWDevStatusPopup(QWidget* parent = nullptr);
    ~CWDevStatusPopup() override;

    // The engine's pause flag, on each of the page's refreshes.
    void updateCollectPause(bool paused);

    bool isBusy() const { return m_busy; }
    bool isTestRunning() const { return m_testRunning; }
    bool requestedPause() const { return m_requestedPause; }

private slots:
    void btnCollectPauseClicked();
    void btnToggleTestClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A language loaded after the popup was built: the form's caption and
    // the button's look text follow it.
    void changeEvent(QEvent* event) override;

private:
    void setBusy(bool busy);
    void showPauseLook(bool paused);
    void sendTestCommand(char action, const QString& name);

    Ui::CWDevStatusPopup* ui;  // owned
    QMovie* m_loader;          // child of the popup
    bool m_requestedPause = false;
    bool m_shownPaused = true;  // the form starts with the paused look
    bool m_lookSet = false;     // the look's caption replaced the form's
    int m_waitCount = 0;        // disagreeing refreshes in the current wait
    bool m_busy = false;
    bool m_testRunning = false;
};
