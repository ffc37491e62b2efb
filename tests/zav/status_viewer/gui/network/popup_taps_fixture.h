#pragma once

// The network page's popups on the whole main window, wired to the
// application's focus changes as main() wires it, and touched as a finger
// touches them: a press and a release at one point of the screen, delivered
// through the window system as the touch screen's are. The press moves the
// focus as a real one does, and the release goes to the widget the press
// landed on, wherever that widget stands by then.
#include "gui/network/cwpagenetwork.h"
#include "gui/shell/mainwindow.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "gui/virtualKeyboard/cwvkbutton.h"
#include "gui/images/widgets/widgetresources.h"
#include "zav/status_viewer/gui/pages_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <memory>

class PopupTapTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        window = std::make_unique<MainWindow>(nullptr, MainWindowOptions{0});
        window->show();
        QObject::connect(qApp, &QApplication::focusChanged, window.get(), &MainWindow::focusChanged);
        QApplication::setActiveWindow(window.get());
        // Time is the test's: the shell's own clocks (the display tick and
        // the checks it paces) bring up nothing between a press and its
        // release, however slowly the test runs.
        for (QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            timer->stop();
        window->changePage(PAGE_NETWORK);
        network = qobject_cast<CWPageNetwork*>(window->page(PAGE_NETWORK));
        keyboard = window->keyboard();
    }

    void TearDown() override
    {
        window.reset();
        PageTest::TearDown();
    }

    // The languages the product offers (0 Korean, 1 English), each loaded
    // into the running window in turn.
    struct Language {
        int index;
        const char* name;
    };
    static constexpr Language kLanguages[] = {{0, "Korean"}, {1, "English"}};

    void useLanguage(const Language& language)
    {
        zav::gui::initWidgetResources();
        QCoreApplication::removeTranslator(&translator);
        ASSERT_TRUE(translator.load(zav::gui::translationResource(language.index)));
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::processEvents();  // the language change reaches the window
    }

    // A finger's tap at a point of the screen.
    void tapAt(QPoint global)
    {
        QWindow* handle = window->windowHandle();
        const QPoint at = handle->mapFromGlobal(global);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    }

    // A tap on the middle of a widget as it stands on the screen before the
    // press; the widget must be the one the window shows there.
    void tap(QWidget* widget)
    {
        const QPoint middle = widget->mapToGlobal(widget->rect().center());
        ASSERT_EQ(window->childAt(window->mapFromGlobal(middle)), widget)
            << widget->objectName().toStdString() << " is covered";
        tapAt(middle);
    }

    // Types text (characters of the keyboard's current layout) by tapping
    // the keyboard's keys.
    void typeOnKeyboard(const QString& text)
    {
        for (const QChar ch : text) {
            CWVKButton* key = nullptr;
            for (CWVKButton* candidate : keyboard->keys())
                if (candidate->key() == QString(ch))
                    key = candidate;
            ASSERT_NE(key, nullptr) << "no key " << QString(ch).toStdString();
            tap(key);
        }
    }

    template <typename Widget = QWidget>
    static Widget* child(QWidget* parent, const char* name)
    {
        auto* found = parent->findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::unique_ptr<MainWindow> window;
    CWPageNetwork* network = nullptr;
    CWVirtualKeyboard* keyboard = nullptr;
    QTranslator translator;
};
