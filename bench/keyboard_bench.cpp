// On-screen keyboard: how long a tap on a line edit takes until the keyboard
// is painted (show, raise and one synchronous paint of the window's area it
// covers), and a language switch with its repaint. The keyboard is built once
// and reused, as the main window does.
//
// Needs a Qt platform; offscreen is set when none is given (run with
// QT_QPA_PLATFORM=xcb under a display for the figures of a real screen).

#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "gui/virtualKeyboard/cwvkbutton.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

namespace {

struct Screen {
    Screen()
    {
        window.resize(1024, 600);
        edit = new QLineEdit(&window);
        edit->setGeometry(300, 100, 300, 47);
        keyboard = new CWVirtualKeyboard(&window);
        window.show();
        QApplication::processEvents();
    }
    // A tap on the field: the keyboard shows and is painted.
    void open()
    {
        edit->setFocus();
        keyboard->resetInput();
        keyboard->setTargetEdit(edit);
        keyboard->show();
        keyboard->raise();
        window.repaint(keyboard->geometry());
    }
    void close()
    {
        keyboard->hide();
        window.repaint(keyboard->geometry());
    }
    CWVKButton* key(const QString& text) const
    {
        for (CWVKButton* k : keyboard->keys())
            if (k->key() == text)
                return k;
        return nullptr;
    }

    QWidget window;
    QLineEdit* edit = nullptr;
    CWVirtualKeyboard* keyboard = nullptr;
};

Screen& screen()
{
    static Screen instance;
    return instance;
}

void BM_OpenKeyboard(benchmark::State& state)
{
    Screen& s = screen();
    s.open();  // the first showing polishes the keys once
    s.close();
    for (auto _ : state) {
        s.open();
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenKeyboard)->Unit(benchmark::kMillisecond);

// A keyboard made and shown for the first time: its keys are polished and
// their images read.
void BM_FirstOpen(benchmark::State& state)
{
    for (auto _ : state) {
        Screen s;
        s.open();
    }
}
BENCHMARK(BM_FirstOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SwitchLanguage(benchmark::State& state)
{
    Screen& s = screen();
    s.open();
    CWVKButton* language = s.key(QStringLiteral("K/E"));
    for (auto _ : state) {
        emit language->pressed();
        emit language->released();
        s.window.repaint(s.keyboard->geometry());
    }
    s.close();
}
BENCHMARK(BM_SwitchLanguage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
