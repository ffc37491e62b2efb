// Texts of the menu page, the power-off screen and the update warning, in
// Korean and English, rendered offscreen: no label's text is wider than its
// box, and the widths are the same whatever the display's dpi. The display's
// dpi is what Qt reads from QT_FONT_DPI before the application starts, so
// each dpi runs in a child process of this program; the product's own dpi
// fix is applied after it, as zav's main() does.
#include "gui/controls/textfit.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/cwpagemenu.h"
#include "gui/popup/cwpagepoweroffani.h"
#include "gui/popup/cwqpopup.h"
#include "gui/shell/shellservices.h"
#include "gui/images/shell/shellresources.h"
#include "gui/images/widgets/widgetresources.h"
#include "services/orva.h"
#include "zavControl/zavcontroller.h"
#include "platform/device_paths.h"
#include "common/status_block.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// Set by the parent for a child run: the display's dpi, the file the widths
// go to, and (for the control run) that the product's fix is left out.
constexpr char kDisplayDpiVariable[] = "ZAV_TEST_DISPLAY_DPI";
constexpr char kWidthsFileVariable[] = "ZAV_TEST_WIDTHS_FILE";
constexpr char kWithoutFixVariable[] = "ZAV_TEST_WITHOUT_DPI_FIX";

// The update warning as the main window sets it (its translation context).
const char kUpdateWarning[] =
    "The following ORVA will be updated at boot time\nDo not turn off until the update is complete the power ORVA";

struct Screen {
    const char* name;
    std::function<QWidget*()> make;
};

const Screen kScreens[] = {
    {"menu", [] { return static_cast<QWidget*>(new CWPageMenu()); }},
    {"power-off", [] { return static_cast<QWidget*>(new CWPagePowerOffAni()); }},
    {"update-warning",
     [] {
         auto* popup = new CWQPopup();
         popup->setTranslatableText("MainWindow", kUpdateWarning);
         return static_cast<QWidget*>(popup);
     }},
    {"top-bar",
     [] {
         auto* bar = new CWIndicator();
         bar->setStorageType(1);
         return static_cast<QWidget*>(bar);
     }},
};

// Widest line of a label's or a button's text, in pixels at its own font.
int textWidth(const QWidget* widget, const QString& text)
{
    const QFontMetrics metrics(widget->font(), widget);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Renders one screen in one language; checks every visible text against its
// box and returns "screen/language/object width" lines.
QStringList checkScreen(const Screen& screen, const QString& language)
{
    std::unique_ptr<QWidget> widget(screen.make());
    widget->show();
    QApplication::processEvents();
    QImage image(widget->size(), QImage::Format_ARGB32);
    widget->render(&image);
    if (qEnvironmentVariableIsSet("ZAV_TEST_SHOT_DIR"))
        image.save(qEnvironmentVariable("ZAV_TEST_SHOT_DIR") + QLatin1Char('/') + QLatin1String(screen.name) +
                   QLatin1Char('-') + language + QStringLiteral(".png"));

    QStringList widths;
    const QString prefix = QLatin1String(screen.name) + QLatin1Char('/') + language + QLatin1Char('/');
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(widget.get()) || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            continue;
        const QRect box = zav::gui::labelTextRect(label);
        EXPECT_TRUE(zav::gui::labelTextFits(label))
            << prefix.toStdString() << label->objectName().toStdString() << ": \"" << label->text().toStdString()
            << "\" needs " << textWidth(label, label->text()) << " px, the box is " << box.width() << "x"
            << box.height();
        if (!label->wordWrap()) {
            EXPECT_LE(textWidth(label, label->text()), box.width())
                << prefix.toStdString() << label->objectName().toStdString();
        }
        widths << prefix + label->objectName() + QLatin1Char(' ') + QString::number(textWidth(label, label->text()));
    }
    for (const QPushButton* button : widget->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(widget.get()) || button->text().trimmed().isEmpty())
            continue;
        EXPECT_LE(textWidth(button, button->text()), button->width())
            << prefix.toStdString() << button->objectName().toStdString();
        widths << prefix + button->objectName() + QLatin1Char(' ') + QString::number(textWidth(button, button->text()));
    }
    return widths;
}

// The top bar reads the battery through the shell's services.
ShellServices quietServices()
{
    ShellServices services = shellServices();
    services.batteryLevel = [] { return 0; };
    services.batteryState = [] { return 0; };
    services.isInternetConnected = [] { return false; };
    return services;
}

TEST(ScreenText, EveryTextFitsItsBoxInBothLanguages)
{
    ScopedShellServices services(quietServices());
    QStringList widths;
    for (int language : {0, 1}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(zav::gui::translationResource(language)));
        QCoreApplication::installTranslator(&translator);
        for (const Screen& screen : kScreens)
            widths << checkScreen(screen, language == 0 ? QStringLiteral("ko") : QStringLiteral("en"));
        QCoreApplication::removeTranslator(&translator);
    }
    EXPECT_GT(widths.size(), 8);
    if (qEnvironmentVariableIsSet(kWidthsFileVariable)) {
        QFile out(qEnvironmentVariable(kWidthsFileVariable));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(widths.join(QLatin1Char('\n')).toUtf8());
    }
}

// The storage mode arrives before the stored language is loaded; the text
// follows the language, and the vehicle label keeps a gap before it.
TEST(ScreenText, TopBarStorageTextFollowsTheLanguageLoadedLater)
{
    ScopedShellServices services(quietServices());
    CWIndicator bar;
    bar.setStorageType(0);
    auto* storage = bar.findChild<QLabel*>(QStringLiteral("labStorage"));
    auto* vehicle = bar.findChild<QLabel*>(QStringLiteral("labCin"));
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(storage->text(), QStringLiteral("Storage:Server"));

    QTranslator korean;
    ASSERT_TRUE(korean.load(zav::gui::translationResource(0)));
    QCoreApplication::installTranslator(&korean);
    QCoreApplication::processEvents();
    const QString translated = QCoreApplication::translate("CWIndicator", "Storage:Server");
    EXPECT_NE(translated, QStringLiteral("Storage:Server"));
    EXPECT_EQ(storage->text(), translated);
    QCoreApplication::removeTranslator(&korean);
    QCoreApplication::processEvents();
    EXPECT_EQ(storage->text(), QStringLiteral("Storage:Server"));

    // The storage text starts at least a few pixels after the vehicle box.
    EXPECT_GE(zav::gui::labelTextRect(storage).left() + storage->x(), vehicle->geometry().right() + 5);
}

// The main window sets the update warning before the stored language is
// loaded; the warning follows the language, also after a retranslation.
TEST(ScreenText, UpdateWarningFollowsTheLanguageLoadedLater)
{
    CWQPopup popup;
    popup.setTranslatableText("MainWindow", kUpdateWarning);
    auto* message = popup.findChild<QLabel*>(QStringLiteral("labMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromLatin1(kUpdateWarning));

    for (int language : {0, 1}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(zav::gui::translationResource(language)));
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::processEvents();
        const QString translated = QCoreApplication::translate("MainWindow", kUpdateWarning);
        EXPECT_NE(translated, QString::fromLatin1(kUpdateWarning)) << language;
        EXPECT_EQ(message->text(), translated) << language;
        popup.retranslate();
        EXPECT_EQ(message->text(), translated) << language;
        EXPECT_TRUE(zav::gui::labelTextFits(message)) << language;
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(message->text(), QString::fromLatin1(kUpdateWarning));
}

struct ChildRun {
    bool passed = false;
    QMap<QString, int> widths;
    QByteArray output;
};

ChildRun runAtDisplayDpi(int dpi, bool withFix)
{
    ChildRun run;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("widths.txt"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDisplayDpiVariable), QString::number(dpi));
    env.insert(QString::fromLatin1(kWidthsFileVariable), file);
    if (!withFix)
        env.insert(QString::fromLatin1(kWithoutFixVariable), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ScreenText.EveryTextFitsItsBoxInBothLanguages")});
    child.waitForFinished(60000);
    run.output = child.readAll();
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        for (const QByteArray& line : in.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                run.widths.insert(QString::fromUtf8(fields[0]), fields[1].toInt());
        }
    return run;
}

TEST(ScreenText, TextsAreEquallyWideAt72And120Dpi)
{
    if (qEnvironmentVariableIsSet(kDisplayDpiVariable))
        GTEST_SKIP() << "child run";
    const ChildRun low = runAtDisplayDpi(72, true);
    const ChildRun high = runAtDisplayDpi(120, true);
    EXPECT_TRUE(low.passed) << low.output.constData();
    EXPECT_TRUE(high.passed) << high.output.constData();
    ASSERT_FALSE(low.widths.isEmpty());
    EXPECT_EQ(low.widths, high.widths);

    // Without the fix the two displays do give different widths: the child
    // runs really see the dpi they are given.
    const ChildRun lowUnfixed = runAtDisplayDpi(72, false);
    const ChildRun highUnfixed = runAtDisplayDpi(120, false);
    ASSERT_FALSE(lowUnfixed.widths.isEmpty());
    EXPECT_NE(lowUnfixed.widths, highUnfixed.widths);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet(kDisplayDpiVariable))
        qputenv("QT_FONT_DPI", qgetenv(kDisplayDpiVariable));
    if (!qEnvironmentVariableIsSet(kWithoutFixVariable))
        zav::gui::fixDesktopLogicalDpi();
    QTemporaryDir root;
    zav::platform::DevicePaths::setRoot(root.path().toStdString());
    openSharedMemory();           // the top bar reads the status block
    ORVA::setCommandLinkPort(0);  // any free port: test programs run side by side
    QApplication app(argc, argv);
    zav::gui::installFontSubstitutes();
    ZAVController controller;
    return zav::test::runAllTests();
}
