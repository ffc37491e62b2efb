#pragma once

// Popups on the whole main window, wired to the application's focus changes
// as main() wires it, and touched as a finger touches them: a press and a
// release at one point of the screen, delivered through the window system as
// the touch screen's are. The press moves the focus as a real one does, and
// the release goes to the widget the press landed on, wherever that widget
// stands by then.
#include "gui/shell/cwindicator.h"
#include "gui/shell/mainwindow.h"
#include "gui/virtualKeyboard/cwvirtualkeyboard.h"
#include "gui/virtualKeyboard/cwvkbutton.h"
#include "gui/images/widgets/widgetresources.h"
#include "zav/status_viewer/gui/pages_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <memory>
#include <string>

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
        keyboard = window->keyboard();
    }

    void TearDown() override
    {
        window.reset();
        PageTest::TearDown();
    }

    // Goes to a page of the window, as its menu entry does.
    template <typename Page>
    Page* openPage(EN_PAGES index)
    {
        window->changePage(index);
        auto* page = qobject_cast<Page*>(window->page(index));
        EXPECT_NE(page, nullptr) << index;
        return page;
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

    // How the keyboard stands when a popup's button is tapped: never raised,
    // up after typing, or raised and closed again with its own key; each
    // button with each.
    enum class Keyboard { Down, Up, Closed };
    struct ButtonCase {
        const char* button;
        Keyboard keyboard;
    };
    static constexpr ButtonCase kButtonCases[] = {
        {"btnAccept", Keyboard::Up},     {"btnCancel", Keyboard::Up},   {"btnAccept", Keyboard::Closed},
        {"btnCancel", Keyboard::Closed}, {"btnAccept", Keyboard::Down}, {"btnCancel", Keyboard::Down},
    };

    static std::string caseName(const Language& language, const ButtonCase& c)
    {
        return std::string(language.name) + ", " + c.button + ", keyboard " +
               (c.keyboard == Keyboard::Up     ? "up"
                : c.keyboard == Keyboard::Down ? "down"
                                               : "closed");
    }

    // Closes the keyboard with its own key: the popup's panel goes back to
    // where it stands without the keyboard.
    void closeKeyboardWithItsKey(QWidget* panel, QPoint home)
    {
        tapKey(QStringLiteral("close"));
        EXPECT_FALSE(keyboard->isVisible());
        EXPECT_EQ(panel->pos(), home);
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

    // Taps the keyboard's key that types or does `key` (a key text of its
    // current layout: a character, "backspace", "right_arrow", ...).
    void tapKey(const QString& key)
    {
        CWVKButton* found = nullptr;
        for (CWVKButton* candidate : keyboard->keys())
            if (candidate->key() == key)
                found = candidate;
        ASSERT_NE(found, nullptr) << "no key " << key.toStdString();
        tap(found);
    }

    // Types text (characters of the keyboard's current layout) by tapping
    // the keyboard's keys.
    void typeOnKeyboard(const QString& text)
    {
        for (const QChar ch : text)
            tapKey(QString(ch));
    }

    // Empties the field the keyboard types into as a user does: the cursor
    // to the end, then one backspace per character.
    void eraseOnKeyboard()
    {
        ASSERT_NE(keyboard->targetEdit(), nullptr);
        const int length = keyboard->targetEdit()->text().size();
        for (int i = 0; i < length; ++i)
            tapKey(QStringLiteral("right_arrow"));
        for (int i = 0; i < length; ++i)
            tapKey(QStringLiteral("backspace"));
    }

    // The keyboard is up, and each widget stands whole where the user can
    // reach it: not cut by its parents, below the top bar, above the
    // keyboard and clear of the notice the keyboard shows above itself.
    void expectAboveTheKeyboard(const QList<QWidget*>& widgets)
    {
        ASSERT_TRUE(keyboard->isVisible());
        const QRect topBar = window->indicator()->geometry();
        const QRect keys = keyboard->geometry();
        const QRect notice = keyboard->fullNotice()->geometry();
        for (QWidget* widget : widgets) {
            SCOPED_TRACE(widget->objectName().toStdString());
            const QRect whole(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
            QRect shown = widget->rect();
            for (QWidget* w = widget; w != window.get(); w = w->parentWidget())
                shown = shown.translated(w->pos()).intersected(w->parentWidget()->rect());
            EXPECT_EQ(shown, whole) << "cut";
            EXPECT_GT(whole.top(), topBar.bottom());
            EXPECT_LT(whole.bottom(), keys.top());
            EXPECT_FALSE(whole.intersects(notice));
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
    CWVirtualKeyboard* keyboard = nullptr;
    QTranslator translator;
};
