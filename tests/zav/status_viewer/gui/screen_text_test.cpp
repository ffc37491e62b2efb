// What the user reads, checked by the machine. First the shell's screens (the
// menu page, the power-off screen, the update warning, the top bar) in Korean
// and English: no text wider than its box, and the widths the same whatever
// the display's dpi (the display's dpi is what Qt reads from QT_FONT_DPI
// before the application starts, so each dpi runs in a child process of this
// program; the product's own dpi fix is applied after it, as zav's main()
// does). Then the whole main window with the demo's data, every page, the
// views inside the pages and every popup, in Korean and in English: texts
// whole in their boxes and readable, in the language of the screen (user
// data and the texts kept on purpose aside), no form placeholder.
// ZAV_TEST_SHOT_DIR, when set, names a folder that receives a PNG of every
// screen checked.
#include "gui/controls/cwslidetext.h"
#include "gui/controls/textfit.h"
#include "gui/network/demowirelessnetwork.h"
#include "gui/shell/customapplication.h"
#include "gui/shell/cwindicator.h"
#include "gui/shell/mainwindow.h"
#include "datahub/datamanager.h"
#include "datahub/rawcandata.h"
#include "ecuReprogram/ecureprogrammanager.h"
#include "gui/chartLib/menus/cwchartmenupopup.h"
#include "gui/chartLib/menus/cwgraphmenupopup.h"
#include "gui/chartLib/menus/cwrawdatapanelmenupopup.h"
#include "gui/chartLib/menus/cwvalueaxispressedpopup.h"
#include "gui/service/cwpagecanrxtx.h"
#include "gui/visualization/cwchart.h"
#include "gui/visualization/cwrawdatapanelitem.h"
#include "gui/visualization/cwvisualizationchartfragment.h"
#include "gui/controls/cwlistwidget.h"
#include "gui/ecu/cwecureproglistitem.h"
#include "gui/ecu/cwecureprogramhistory.h"
#include "gui/ecu/cwpageecureprogram.h"
#include "gui/home/cwpagehome.h"
#include "gui/network/cwaddwifipopup.h"
#include "gui/network/cwpagenetwork.h"
#include "gui/network/cwpasspopup.h"
#include "gui/network/cwwifilist.h"
#include "gui/popup/cwexitpopup.h"
#include "gui/popup/cwipinputpopup.h"
#include "gui/popup/cwportinputpopup.h"
#include "gui/popup/cwshutdownafterignitionoff.h"
#include "gui/popup/cwupdatepopup.h"
#include "gui/power/cwpagepowermanager.h"
#include "gui/service/cwupdatefirmware.h"
#include "gui/settings/cwpageinformation.h"
#include "gui/settings/cwpagesetting.h"
#include "gui/settings/cwselectpopup.h"
#include "gui/status/cwdevstatuspopup.h"
#include "gui/status/cwstatuspopup.h"
#include "gui/status/cwpageextmoduleinfo.h"
#include "gui/status/cwpagestatus.h"
#include "gui/status/exqradiobutton.h"
#include "gui/visualization/cwpagevisualization.h"
#include "gui/visualization/cwvisualizationchart.h"
#include "gui/visualization/cwvisualizationpreset.h"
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

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTreeView>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtMath>
#include <QTranslator>

#include <algorithm>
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
         bar->setStorage(CarLogTargets{true, true});
         return static_cast<QWidget*>(bar);
     }},
};

// Widest line of a text, in pixels.
int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Widest line of a label's or a button's text, in pixels at its own font.
int textWidth(const QWidget* widget, const QString& text)
{
    return widestLine(QFontMetrics(widget->font(), widget), text);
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
    bar.setStorage(CarLogTargets{true, false});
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
    child.waitForFinished(zav::test::kEventWaitMs);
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

// ---- The whole product ---------------------------------------------------------
//
// The main window with the demo's data (the demo root of
// scripts/prepare-root.sh, the demo Wi-Fi list, a chart running, the power
// table filled, an ECU package and four extension modules), walked page by
// page and popup by popup in Korean and in English. Every visible text is
// checked: it fits its box, it is in the language of the screen (user data
// aside), and no form placeholder shows.

// Korean screens keep these English texts; each says why, and a text that
// could hide an untranslated word elsewhere names the widgets it may show in.
struct KeptText {
    const char* text;
    const char* reason;
    const char* widgets = nullptr;  // object or class names, comma-separated; none: anywhere
};
// Where the measurement applications' and the ECU menus' states show.
constexpr char kStateCells[] = "status_ccp_2,status_j1979_2,status_diag_2,labMsg1";
// Where the extension modules' type names show.
constexpr char kModuleTypeCells[] = "S_ExtLable_1,S_ExtLable_2,S_ExtLable_3,S_ExtLable_4,ExQRadioButton";

const KeptText kEnglishKeptInKorean[] = {
    {"Full Data", "collection scope, set as it stands by the status page"},
    {"Selected", "collection scope, set as it stands by the status page"},
    {"No Data", "collection scope, set as it stands by the status page"},
    {"None", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Downloading", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Setting", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Acquisition", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Error", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Triggering", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Start", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Stop", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Operating", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Complete", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Erasing", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Response", "state name of EN_APP_STATE, shown as it stands", kStateCells},
    {"Thermocouple", "extension-module type name, untranslated by design", kModuleTypeCells},
    {"Analog", "extension-module type name, untranslated by design", kModuleTypeCells},
    {"Instrument", "extension-module type name, untranslated by design", kModuleTypeCells},
    {"import finished", "ECU import toast, shown untranslated by design"},
    {"Hide Bar", "raw-data panel bar button, untranslated by design"},
    {"Show Bar", "raw-data panel bar button, untranslated by design"},
    {"Move to Chart", "raw-data panel move buttons, untranslated by design"},
    {"Move to Min/Max", "power raw-data panel move button, untranslated by design"},
    {"Auto scale on", "auto-scale buttons name their next action, untranslated by design"},
    {"Auto scale off", "auto-scale buttons name their next action, untranslated by design"},
    {"English", "the language's own name in the language choice", "labMsg1,labMsg2"},
    {"ORVA", "product name"},
    {"Wi-Fi", "standard name"},
    {"LTE", "standard name"},
    {"ETH", "Ethernet port name"},
    {"GPS", "standard name"},
    {"CAN", "bus name"},
    {"LIN", "bus name"},
    {"CCP", "protocol name"},
    {"XCP", "protocol name"},
    {"J1979", "standard name"},
    {"UDS", "protocol name"},
    {"ECU", "standard abbreviation"},
    {"IGN", "ignition line name of the vehicle connector"},
    {"ACC", "accessory line name of the vehicle connector"},
    {"PWR", "power-module channel name"},
    {"SOC", "battery state of charge, the standard abbreviation"},
    {"TYPE", "load type code of the power module"},
    {"SD", "card standard name"},
    {"USB", "standard name"},
    {"FAT", "file system name"},
    {"WEP", "Wi-Fi security standard"},
    {"WPA", "Wi-Fi security standard"},
    {"WPA2", "Wi-Fi security standard"},
    {"PSK", "Wi-Fi security standard"},
    {"ID", "identifier, the CAN term"},
    {"DLC", "data length code, the CAN term"},
    {"CH", "channel, the abbreviation of CAN tools where a box holds two letters"},
    {"VIN", "vehicle identification number, the standard term"},
    {"CIN", "vehicle code printed on the device"},
    {"CTN", "modem phone number code printed on the device"},
    {"S/N", "serial number label printed on the device"},
    {"SN", "serial number label printed on the device"},
    {"pic", "the CAN/LIN module's controller, as its firmware names it"},
    {"IP", "standard name"},
    {"CPU", "standard name"},
    {"MCU", "standard name"},
    {"BSP", "board support package, the product's image name"},
    {"FW", "firmware abbreviation as printed on the device"},
    {"PC", "standard name"},
    {"bd_diag", "name of the diagnostic tool the button runs"},
    {"ccpEvent.evt", "a configuration file's name, as the application folder holds it", "labStartNotes"},
    {"j1979.dat", "a configuration file's name, as the application folder holds it", "labStartNotes"},
    {"diag.dat", "a configuration file's name, as the application folder holds it", "labStartNotes"},
    {"OK", "inspection result mark"},
    {"XX", "inspection result mark"},
    {"MB", "unit"},
    {"KB", "unit"},
    {"Ah", "unit"},
    {"ms", "unit"},
    {"AND", "trigger expression operator"},
    {"OR", "trigger expression operator"},
};

// Hangul an English screen keeps.
const KeptText kKoreanKeptInEnglish[] = {
    {"한국어", "the language's own name in the language choice", "labMsg1,labMsg2"},
};

// What the demo's files, modules and air put on screen: names and versions
// that are data, in whatever language their source wrote them.
const char* const kDemoData[] = {
    "KMHDEMO0000000001",
    "DEMO01",
    "Demo sedan",
    "TC0001",
    "AN0002",
    "CL0003",
    "IN0004",
    "1.0.0-desktop",
    "EngineSpeed",
    "CoolantTemp",
    "StatusCounter",
    "StatusFlag",
    "DemoEngine",
    "DemoStatus",
    "Blower",
    "HeadLamp",
    "RearDefog",
    "SeatHeater",
    "PsmLoads1",
    "degC",
    "rpm",
    "DEMO ECU",
    "Erase",
    "Read DID",
    "ORVA.log",
    "V2.1",
    "ch0",
    "ch5",
};

bool isHangul(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x3131 && u <= 0x318E) || (u >= 0x1100 && u <= 0x11FF);
}

// Takes phrases out of a text where they stand as words of their own.
QString withoutPhrases(QString text, QStringList phrases)
{
    std::sort(phrases.begin(), phrases.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& phrase : qAsConst(phrases)) {
        // Most phrases are not in a given text: no pattern to compile then.
        if (!text.contains(phrase))
            continue;
        const QRegularExpression word(QStringLiteral("(?<![A-Za-z])") + QRegularExpression::escape(phrase) +
                                      QStringLiteral("(?![A-Za-z])"));
        text.replace(word, QStringLiteral(" "));
    }
    return text;
}

// The kept texts of a table that may show in this widget.
template <size_t N>
QStringList textsOf(const KeptText (&table)[N], const QWidget* widget)
{
    QStringList texts;
    for (const KeptText& entry : table) {
        const QStringList names = QString::fromLatin1(entry.widgets).split(QLatin1Char(','));
        if (!entry.widgets || names.contains(widget->objectName()) ||
            names.contains(QLatin1String(widget->metaObject()->className())))
            texts << QString::fromUtf8(entry.text);
    }
    return texts;
}

// The data in a text taken out: the demo's names and hexadecimal numbers.
QString withoutData(const QString& text)
{
    QStringList data;
    for (const char* entry : kDemoData)
        data << QString::fromUtf8(entry);
    static const QRegularExpression hex(QStringLiteral("\\b(0x)?[0-9A-F]{2,}\\b"));
    return withoutPhrases(text, data).replace(hex, QStringLiteral(" "));
}

// The English words of a Korean screen's text that are not kept on purpose.
QString unexpectedEnglish(const QString& text, const QWidget* widget)
{
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    const QRegularExpressionMatch match = latinWord.match(
        withoutPhrases(withoutData(text), textsOf(kEnglishKeptInKorean, widget)));
    return match.hasMatch() ? match.captured(0) : QString();
}

bool unexpectedHangul(const QString& text, const QWidget* widget)
{
    const QString rest = withoutPhrases(withoutData(text), textsOf(kKoreanKeptInEnglish, widget));
    return std::any_of(rest.begin(), rest.end(), isHangul);
}

// Form texts that only stand in until the code fills the widget.
const char* const kPlaceholders[] = {"TextLabel", "PushButton", "CheckBox", "RadioButton",  "GroupBox",    "Message 1",
                                     "Message 2", "ItemName",   "Percent",  "app message1", "app message2"};

// Widgets whose whole text comes from outside the product's own words.
struct UserData {
    const char* name;
    const char* reason;
};
const UserData kUserData[] = {
    {"labCin", "vehicle VIN and CIN"},
    {"labSSID", "Wi-Fi network names"},
    {"labName", "Wi-Fi network name in the password popup"},
    {"labInfoTitle1", "wpa_supplicant's status lines"},
    {"treeWSignal", "signal names of the DBC and event files"},
    {"treeWPreset", "preset names the user typed"},
    {"listwEventLog", "the event log file, whose lines the log's format fixes"},
    {"plainTextEdit", "the inspection checklist, whose item texts are set untranslated by design"},
    {"labFilePath", "file name"},
    {"CWSlideText", "signal, message and load names of the DBC files"},
};

// The smallest text a 7-inch panel reads comfortably, in pixels.
constexpr int kMinimumTextPixels = 13;

bool isUserData(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        for (const UserData& entry : kUserData)
            if (w->objectName() == QLatin1String(entry.name) ||
                QLatin1String(w->metaObject()->className()) == QLatin1String(entry.name))
                return true;
    return false;
}

// The part of a widget that its ancestors leave visible, in window
// coordinates.
QRect visiblePart(const QWidget* widget, const QWidget* window)
{
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        visible &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return visible & window->rect();
}

QString plainText(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Checks every visible text of one screen and collects what reads badly.
class ScreenChecker {
public:
    ScreenChecker(QWidget* window, QString language) : m_window(window), m_language(std::move(language)) {}

    void check(const QString& screen, QWidget* scope)
    {
        m_screen = screen;
        QList<QWidget*> widgets = scope->findChildren<QWidget*>();
        widgets.prepend(scope);
        for (QWidget* widget : widgets) {
            if (!widget->isVisibleTo(m_window) || visiblePart(widget, m_window).isEmpty())
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                checkLabel(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                checkButton(button);
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                checkCombo(combo);
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                checkWords(edit, edit->placeholderText());
            else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
                checkPlainText(text);
            else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                checkItemView(view);
        }
        ++m_screens;
    }

    const QStringList& problems() const { return m_problems; }
    int screens() const { return m_screens; }

private:
    void report(const QWidget* widget, const QString& text, const QString& problem)
    {
        const QString line = m_language + QLatin1Char('/') + m_screen + QLatin1Char('/') + widget->objectName() +
                             QStringLiteral(" \"") + text + QStringLiteral("\": ") + problem;
        if (!m_problems.contains(line))
            m_problems << line;
    }

    // Language and placeholder rules for one text of a widget.
    void checkWords(const QWidget* widget, const QString& text)
    {
        const QString plain = plainText(text).trimmed();
        if (plain.isEmpty())
            return;
        for (const char* placeholder : kPlaceholders)
            if (plain == QLatin1String(placeholder))
                report(widget, plain, QStringLiteral("form placeholder shown"));
        if (isUserData(widget))
            return;
        if (m_language == QLatin1String("en") && unexpectedHangul(plain, widget))
            report(widget, plain, QStringLiteral("Korean on an English screen"));
        if (m_language == QLatin1String("ko")) {
            const QString word = unexpectedEnglish(plain, widget);
            if (!word.isEmpty())
                report(widget, plain, QStringLiteral("English \"%1\" on a Korean screen").arg(word));
        }
    }

    void checkFontSize(const QWidget* widget, const QFont& font, const QString& text)
    {
        const int pixels = QFontInfo(font).pixelSize();
        if (pixels < kMinimumTextPixels)
            report(widget, text, QStringLiteral("text %1 px high, below %2 px").arg(pixels).arg(kMinimumTextPixels));
    }

    // The box a text needs inside a rectangle, as the alignment places it.
    QRect placed(const QRect& inside, Qt::Alignment alignment, const QSize& needed) const
    {
        return QStyle::alignedRect(Qt::LeftToRight, alignment, needed, inside);
    }

    void checkInsideVisiblePart(const QWidget* widget, const QRect& textRect, const QString& text)
    {
        const QRect inWindow(widget->mapTo(m_window, textRect.topLeft()), textRect.size());
        const QRect visible = visiblePart(widget, m_window);
        if (!visible.contains(inWindow))
            report(widget, text,
                   QStringLiteral("text cut by the edge of %1").arg(widget->parentWidget()->objectName()));
    }

    // A rich text's laid-out size against the label's box.
    void checkRichLabel(const QLabel* label)
    {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        const QRect box = zav::gui::labelTextRect(label);
        const QSizeF needed(document.idealWidth(), document.size().height());
        if (needed.width() > box.width() || needed.height() > box.height() + 1)
            report(label, plainText(label->text()),
                   QStringLiteral("needs %1x%2 px, the box is %3x%4")
                       .arg(qCeil(needed.width()))
                       .arg(qCeil(needed.height()))
                       .arg(box.width())
                       .arg(box.height()));
    }

    void checkLabel(const QLabel* label)
    {
        const QString text = label->text();
        checkWords(label, text);
        if (text.trimmed().isEmpty())
            return;
        if (Qt::mightBeRichText(text)) {
            checkRichLabel(label);
            return;
        }
        checkFontSize(label, label->font(), text);
        if (qobject_cast<const CWSlideText*>(label))
            return;  // a marquee: a long text scrolls through in full
        const QFontMetrics metrics(label->font(), label);
        const QRect box = zav::gui::labelTextRect(label);
        if (!zav::gui::labelTextFits(label)) {
            report(label, text,
                   QStringLiteral("needs %1 px, the box is %2x%3")
                       .arg(widestLine(metrics, text))
                       .arg(box.width())
                       .arg(box.height()));
            return;
        }
        const QSize needed(widestLine(metrics, text), metrics.height() * int(text.count(QLatin1Char('\n')) + 1));
        checkInsideVisiblePart(label, placed(box, label->alignment(), needed.boundedTo(box.size())), text);
    }

    void checkButton(const QAbstractButton* button)
    {
        const QString text = button->text();
        checkWords(button, text);
        if (text.trimmed().isEmpty())
            return;
        checkFontSize(button, button->font(), text);
        const QFontMetrics metrics(button->font(), button);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(button))
            element = QStyle::SE_RadioButtonContents;
        const QRect contents = button->style()->subElementRect(element, &option, button);
        if (contents.width() <= 0)
            return;  // a switch whose picture fills the box draws no caption
        const int lines = int(text.count(QLatin1Char('\n')) + 1);
        const QSize needed(widestLine(metrics, text), metrics.height() * lines);
        if (needed.width() > contents.width() || needed.height() > contents.height() + metrics.descent()) {
            report(button, text,
                   QStringLiteral("needs %1x%2 px, the button has %3x%4")
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(contents.width())
                       .arg(contents.height()));
            return;
        }
        checkInsideVisiblePart(button, placed(contents, Qt::AlignCenter, needed), text);
        checkButtonMark(button, metrics, text);
    }

    // The popups' yes and no images carry a mark at their left; the caption
    // starts after it.
    void checkButtonMark(const QAbstractButton* button, const QFontMetrics& metrics, const QString& text)
    {
        const QString style = button->styleSheet();
        if (!style.contains(QLatin1String("yes_normal")) && !style.contains(QLatin1String("no_normal")))
            return;
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        const int blanks = int(firstLine.size() -
                               QString(firstLine).remove(QRegularExpression(QStringLiteral("^ +"))).size());
        const int start = (button->width() - metrics.horizontalAdvance(firstLine)) / 2 +
                          metrics.horizontalAdvance(firstLine.left(blanks));
        if (start < zav::gui::kPopupButtonMarkRight + zav::gui::kPopupButtonCaptionGap)
            report(button, text,
                   QStringLiteral("caption starts at x %1, on or against the button's mark (to x %2)")
                       .arg(start)
                       .arg(zav::gui::kPopupButtonMarkRight));
    }

    void checkCombo(const QComboBox* combo)
    {
        for (int i = 0; i < combo->count(); ++i)
            checkWords(combo, combo->itemText(i));
        const QString text = combo->currentText();
        if (text.isEmpty())
            return;
        checkFontSize(combo, combo->font(), text);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = text;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                           combo);
        const int needed = QFontMetrics(combo->font(), combo).horizontalAdvance(text);
        if (needed > field.width())
            report(combo, text, QStringLiteral("needs %1 px, the field has %2").arg(needed).arg(field.width()));
    }

    void checkPlainText(const QPlainTextEdit* edit)
    {
        const QString text = edit->toPlainText();
        checkFontSize(edit, edit->font(), text.left(40));
        for (const QString& line : text.split(QLatin1Char('\n')).mid(0, 40))
            checkWords(edit, line);
    }

    // Headers and the rows in view: the words, and no cell cut short.
    void checkItemView(const QAbstractItemView* view)
    {
        const QAbstractItemModel* model = view->model();
        if (!model)
            return;
        auto checkHeader = [&](const QHeaderView* header) {
            if (!header || !header->isVisibleTo(m_window))
                return;
            for (int section = 0; section < model->columnCount(); ++section) {
                if (header->isSectionHidden(section))
                    continue;
                const QString text = model->headerData(section, Qt::Horizontal).toString();
                checkWords(header, text);
                const int needed = QFontMetrics(header->font()).horizontalAdvance(text) + 8;
                if (!text.isEmpty() && needed > header->sectionSize(section))
                    report(header, text,
                           QStringLiteral("header needs %1 px, the column has %2")
                               .arg(needed)
                               .arg(header->sectionSize(section)));
            }
        };
        if (const auto* table = qobject_cast<const QTableView*>(view))
            checkHeader(table->horizontalHeader());
        if (const auto* tree = qobject_cast<const QTreeView*>(view))
            checkHeader(tree->header());
        const QRect viewport = view->viewport()->rect();
        const int rows = std::min(model->rowCount(), 60);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QRect cell = view->visualRect(index);
                if (!cell.isValid() || !viewport.intersects(cell))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty() || view->indexWidget(index))
                    continue;
                checkWords(view, text);
                const QVariant fontData = index.data(Qt::FontRole);
                const QFont font = fontData.isValid() ? fontData.value<QFont>() : view->font();
                checkFontSize(view, font, text);
                const int needed = QFontMetrics(font).horizontalAdvance(text) + 6;
                if (needed > cell.width() && view->textElideMode() != Qt::ElideNone)
                    report(view, text,
                           QStringLiteral("cell needs %1 px, the column has %2: cut with an ellipsis")
                               .arg(needed)
                               .arg(cell.width()));
            }
        }
    }

    QWidget* m_window;
    QString m_language;
    QString m_screen;
    QStringList m_problems;
    int m_screens = 0;
};

// The classes of the popups and overlays the window and its pages build.
bool isPopup(const QWidget* widget)
{
    const QString name = QLatin1String(widget->metaObject()->className());
    static const QStringList kOverlays = {
        QStringLiteral("CWExitPopup"),           QStringLiteral("CWShutdownAfterIgnitionOff"),
        QStringLiteral("cwPageLoading"),         QStringLiteral("cwUpdateFirmware"),
        QStringLiteral("CWEcuReprogramHistory"), QStringLiteral("CWVirtualKeyboard")};
    return name.endsWith(QLatin1String("Popup")) || name.endsWith(QLatin1String("PopupList")) ||
           kOverlays.contains(name);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Walks the main window in one language: every page, the views inside the
// pages, and every popup, each checked and (with ZAV_TEST_SHOT_DIR) saved.
class ProductWalk {
public:
    ProductWalk(MainWindow& window, const QString& language)
        : m_window(window), m_language(language), m_checker(&window, language)
    {}

    void run()
    {
        for (int index = PAGE_MENU; index <= PAGE_POWER_MANAGER; ++index)
            walkPage(EN_PAGES(index));
        walkLaunchPage();
        // The popups the window itself owns, over the menu page.
        m_window.changePage(PAGE_MENU);
        walkWindowPopups();
        walkPopupsOf(&m_window, QStringLiteral("window"), false);
    }

    void walkWindowPopups()
    {
        m_window.exitPopup()->showPopup();
        popupScreen(QStringLiteral("window/exit"), m_window.exitPopup());
        m_window.accStateChangedAction(false);
        popupScreen(QStringLiteral("window/ignition-off"), m_window.ignitionOffPopup());
        m_window.accStateChangedAction(true);
        m_window.updater()->showUpdatePopup();
        for (CWUpdatePopup* popup : m_window.updater()->findChildren<CWUpdatePopup*>()) {
            if (popup->isVisible())
                popupScreen(QStringLiteral("window/update"), popup);
            m_popupsSeen.insert(popup);
        }
        m_window.updater()->hide();
        m_popupsSeen.insert(m_window.updater());
        m_window.showToastPopup(QStringLiteral("import finished"), 0);
        toastScreen(QStringLiteral("window/toast"));
    }

    const ScreenChecker& checker() const { return m_checker; }
    const QSet<const QWidget*>& popupsSeen() const { return m_popupsSeen; }

private:
    void screen(const QString& name, QWidget* scope = nullptr)
    {
        const QPointer<QWidget> guarded(scope);
        settle();
        if (scope != nullptr && guarded.isNull())
            return;  // a toast's part, gone with the toast while the screen settled
        m_checker.check(name, scope ? scope : &m_window);
        const QString dir = qEnvironmentVariable("ZAV_TEST_SHOT_DIR");
        if (!dir.isEmpty())
            m_window.grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(dir, m_language)
                                     .arg(++m_shots, 2, 10, QLatin1Char('0'))
                                     .arg(QString(name).replace(QLatin1Char('/'), QLatin1Char('-'))));
        hideToasts();
    }

    // A screen with a toast just shown. The box behind the toast's text comes
    // with its third fade step (300 ms into the fade-in); a saved picture waits for
    // it so that it shows what the user reads. The check does not need it.
    void toastScreen(const QString& name)
    {
        if (!qEnvironmentVariableIsEmpty("ZAV_TEST_SHOT_DIR"))
            QTest::qWait(320);
        screen(name);
    }

    // A toast is checked on the screen it came up on, then taken away.
    void hideToasts()
    {
        for (QLabel* toast : m_window.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            toast->hide();
    }

    static QString pageName(EN_PAGES index)
    {
        static const char* const kNames[] = {"launch",  "menu",        "home",     "status", "event-log", "network",
                                             "setting", "information", "vehicles", "charts", "hidden",    "modules",
                                             "ecu",     "inspection",  "can-test", "power"};
        return QLatin1String(kNames[index]);
    }

    void walkPage(EN_PAGES index)
    {
        m_window.changePage(index);
        const QString name = pageName(index);
        screen(name);
        walkViewsOf(index, name);
        walkPopupsOf(m_window.page(index), name, true);
    }

    template <typename Page>
    Page* page(EN_PAGES index) const
    {
        return qobject_cast<Page*>(m_window.page(index));
    }

    static void click(QWidget* in, const char* button)
    {
        auto* found = in->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
        settle();
    }

    // A popup opened the way the user opens it: checked, then closed.
    void popupScreen(const QString& name, QWidget* popup)
    {
        ASSERT_TRUE(popup->isVisible()) << name.toStdString();
        screen(name, popup);
        popup->hide();
        m_popupsSeen.insert(popup);
        m_classesSeen.insert(QLatin1String(popup->metaObject()->className()));
    }

    // The views and popups a page opens itself, with the texts their owners
    // give them.
    void walkViewsOf(EN_PAGES index, const QString& name)
    {
        switch (index) {
        case PAGE_HOME:
            walkHome(name);
            break;
        case PAGE_STATUS:
            walkStatus(name);
            break;
        case PAGE_NETWORK:
            walkNetwork(name);
            break;
        case PAGE_SETTING:
            walkSetting(name);
            break;
        case PAGE_INFORMATION:
            walkInformation(name);
            break;
        case PAGE_VISUALIZATION:
            walkCharts(name);
            break;
        case PAGE_EXT_MODULE_INFO:
            walkModules(name);
            break;
        case PAGE_ECU_REPROGRAM:
            walkEcu(name);
            break;
        case PAGE_POWER_MANAGER:
            walkPower(name);
            break;
        case PAGE_CAN_RX_TX:
            walkCanTest(name);
            break;
        case PAGE_FUNCTION_INSPECTION:
            // A confirmed item's button turns blue.
            click(m_window.page(index), "btnBaseVisual");
            screen(name + QStringLiteral("/confirmed"));
            break;
        default:
            break;
        }
    }

    void walkHome(const QString& name)
    {
        auto* home = page<CWPageHome>(PAGE_HOME);
        click(home, "btnInternalMem");
        popupScreen(name + QStringLiteral("/delete-question"), home->findChild<CWQPopup*>());
    }

    void walkStatus(const QString& name)
    {
        auto* status = page<CWPageStatus>(PAGE_STATUS);
        click(status, "btnDiag");
        popupScreen(name + QStringLiteral("/measurement"), status->statusPopup());
        // A root without the applications' configuration files: the popup
        // says why none of them can start.
        const QDir app(QString::fromStdString(zav::platform::DevicePaths::appDir()));
        const CWStatusPopup::App apps[] = {CWStatusPopup::AppCcp, CWStatusPopup::AppJ1979, CWStatusPopup::AppDiag};
        for (CWStatusPopup::App each : apps)
            ASSERT_TRUE(QFile::rename(app.filePath(CWStatusPopup::configFile(each)),
                                      app.filePath(CWStatusPopup::configFile(each) + QStringLiteral(".away"))));
        click(status, "btnDiag");
        popupScreen(name + QStringLiteral("/measurement-without-files"), status->statusPopup());
        for (CWStatusPopup::App each : apps)
            ASSERT_TRUE(QFile::rename(app.filePath(CWStatusPopup::configFile(each) + QStringLiteral(".away")),
                                      app.filePath(CWStatusPopup::configFile(each))));
        click(status, "btnDevStatus");
        popupScreen(name + QStringLiteral("/device"), status->devStatusPopup());
    }

    void walkNetwork(const QString& name)
    {
        auto* network = page<CWPageNetwork>(PAGE_NETWORK);
        screen(name + QStringLiteral("/wifi-list"));
        ASSERT_GT(network->rowCount(), 1);
        auto* list = network->findChild<QListWidget*>(QStringLiteral("listBody"));
        for (int row = 0; row < list->count(); ++row) {
            auto* item = qobject_cast<CWWifiItem*>(list->itemWidget(list->item(row)));
            if (item && !item->isSaved()) {
                emit qobject_cast<CWListWidget*>(list)->mouseLongPressed(list->item(row));
                break;
            }
        }
        settle();
        popupScreen(name + QStringLiteral("/password"), network->passPopup());
        click(network, "btnAddWifi");
        popupScreen(name + QStringLiteral("/add"), network->addWifiPopup());
    }

    void walkSetting(const QString& name)
    {
        auto* setting = page<CWPageSetting>(PAGE_SETTING);
        click(setting, "btnChangeLang");
        popupScreen(name + QStringLiteral("/language"), setting->selectPopup());
        click(setting, "btnSyncTime");
        popupScreen(name + QStringLiteral("/time-sync"), setting->selectPopup());
    }

    void walkInformation(const QString& name)
    {
        auto* information = page<CWPageInformation>(PAGE_INFORMATION);
        click(information, "btnServerIp");
        popupScreen(name + QStringLiteral("/server-ip"), information->findChild<CWIpInputPopup*>());
        click(information, "btnServerPort");
        popupScreen(name + QStringLiteral("/server-port"), information->findChild<CWPortInputPopup*>());
    }

    void walkCharts(const QString& name)
    {
        auto* charts = page<CWPageVisualization>(PAGE_VISUALIZATION);
        CWVisualizationChart* chart = charts->chartPage();
        charts->showChartStack();
        screen(name + QStringLiteral("/chart"));
        click(chart, "btnMenu");
        screen(name + QStringLiteral("/chart-menu"), chart->menuPopup());
        click(chart->menuPopup(), "btnViewMode");
        screen(name + QStringLiteral("/chart-menu-view"), chart->menuPopup());
        click(chart->menuPopup(), "btnViewMode");
        click(chart->menuPopup(), "btnLayout");
        screen(name + QStringLiteral("/chart-menu-layout"), chart->menuPopup());
        click(chart->menuPopup(), "btnSaveLayout");
        screen(name + QStringLiteral("/chart-menu-slots"), chart->menuPopup());
        click(chart->menuPopup(), "btnSaveLayout");
        click(chart->menuPopup(), "btnLayout");
        chart->menuPopup()->hide();
        m_popupsSeen.insert(chart->menuPopup());
        walkChartMenus(name, chart);
        for (EN_VIEW_MODE mode : {VIEW_MODE_RAW_DATA, VIEW_MODE_GRAPH, VIEW_MODE_DEFAULT}) {
            emit chart->menuPopup()->toggleViewMode(mode);
            screen(name + QStringLiteral("/chart-view-%1").arg(int(mode)));
        }
        chart->dataAcquired({0});  // the trigger's information box
        toastScreen(name + QStringLiteral("/chart-trigger"));
        emit chart->rawCanView();
        for (int frame = 0; frame < 3; ++frame) {
            RawCanData data;
            data.id = 0x100u + frame;
            data.info = 8;
            data.data = QByteArray::fromHex("0123456789ABCDEF");
            charts->transmitDataSlot(data);
        }
        screen(name + QStringLiteral("/raw-can"));
        emit chart->alarmSetting();
        screen(name + QStringLiteral("/alarm"));
        charts->canLeaveAlarmPage();
        charts->showPresetPage();
        screen(name + QStringLiteral("/presets"));
        charts->showChartStack();
    }

    // The menus of one chart, opened by their owners as a press opens them.
    void walkChartMenus(const QString& name, CWVisualizationChart* chart)
    {
        CWVisualizationChartFragment* fragment = chart->fragment();
        CWChart* first = fragment->chart(0);
        ASSERT_NE(first, nullptr);
        ASSERT_FALSE(first->rawDataItems().isEmpty());
        fragment->showGraphMenuBtns(QPoint(300, 200), first);
        auto* graphMenu = fragment->findChild<CWGraphMenuPopup*>();
        popupScreen(name + QStringLiteral("/graph-menu"), graphMenu);
        fragment->showRawPanelMenuBtns(first->rawDataItems().first(), first);
        auto* panelMenu = fragment->findChild<CWRawDataPanelMenuPopup*>();
        popupScreen(name + QStringLiteral("/panel-menu"), panelMenu);
        chart->valueAxisPressed(QPoint(60, 200), first->rawDataItems().first()->getKey(), first);
        popupScreen(name + QStringLiteral("/axis-menu"), chart->valueAxisPopup());
    }

    void walkCanTest(const QString& name)
    {
        auto* canTest = page<CWPageCANRxTx>(PAGE_CAN_RX_TX);
        for (int frame = 0; frame < 3; ++frame) {
            RawCanData data;
            data.id = 0x18FEF100u + frame;
            data.info = 8u | (2u << 16);
            data.data = QByteArray::fromHex("0123456789ABCDEF");
            canTest->CAN_RXTXSlot(data);
        }
        screen(name + QStringLiteral("/frames"));
    }

    void walkModules(const QString& name)
    {
        auto* modules = page<CWPageExtModuleInfo>(PAGE_EXT_MODULE_INFO);
        for (ExQRadioButton* button : modules->moduleButtons()) {
            button->click();
            settle();
            screen(name + QStringLiteral("/module-%1").arg(modules->currentDetailIndex()));
        }
    }

    void walkEcu(const QString& name)
    {
        auto* ecu = page<CWPageEcuReprogram>(PAGE_ECU_REPROGRAM);
        ASSERT_GT(ecu->packageList()->count(), 0);
        ecu->packageList()->setCurrentRow(0);
        settle();
        screen(name + QStringLiteral("/package"));
        auto* row = qobject_cast<CWEcuReprogListItem*>(ecu->packageList()->itemWidget(ecu->packageList()->item(0)));
        ASSERT_NE(row, nullptr);
        click(row, "btnHistory");
        popupScreen(name + QStringLiteral("/history"), ecu->historyViewer());
    }

    void walkPower(const QString& name)
    {
        auto* power = page<CWPagePowerManager>(PAGE_POWER_MANAGER);
        click(power, "btnsetting");
        screen(name + QStringLiteral("/settings"));
        click(power, "btnexit");
        // A measurement's figures, from its START on; its STOP keeps them.
        click(power, "btnStart");
        QMetaObject::invokeMethod(power, "slotMainDataUpdate");
        screen(name + QStringLiteral("/measuring"));
        click(power, "btnStart");
    }

    // The launch page moves on as soon as it is entered: shown as it stands.
    void walkLaunchPage()
    {
        auto* stack = m_window.findChild<QStackedWidget*>(QStringLiteral("stack"));
        stack->setCurrentIndex(PAGE_LAUNCH);
        screen(pageName(PAGE_LAUNCH));
        m_window.changePage(PAGE_MENU);
    }

    // Shows each hidden popup below owner in turn (directly below it for the
    // window's own), checks it and hides it again.
    void walkPopupsOf(QWidget* owner, const QString& ownerName, bool nested)
    {
        const QList<QWidget*> children = nested ? owner->findChildren<QWidget*>()
                                                : owner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QList<QWidget*> central;
        if (!nested)
            if (auto* main = qobject_cast<QMainWindow*>(owner))
                central = main->centralWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Held by guarded pointers: the walk runs the event loop, and a toast
        // that expires meanwhile deletes its own children.
        QList<QPointer<QWidget>> candidates;
        for (QWidget* widget : children + central)
            candidates.append(widget);
        for (const QPointer<QWidget>& popup : candidates) {
            // A popup its owner opened above was checked with the owner's
            // texts; its twins of other pages are the same form.
            if (popup.isNull() || !isPopup(popup) || popup->isVisibleTo(&m_window) || m_popupsSeen.contains(popup) ||
                isTwinOfSeen(popup))
                continue;
            popup->show();
            popup->raise();
            screen(ownerName + QLatin1Char('/') + QLatin1String(popup->metaObject()->className()), popup);
            if (popup.isNull())  // a toast that expired while it was read
                continue;
            popup->hide();
            m_popupsSeen.insert(popup);
        }
    }

    bool isTwinOfSeen(const QWidget* popup) const
    {
        return std::any_of(m_classesSeen.begin(), m_classesSeen.end(),
                           [popup](const QString& name) { return popup->inherits(name.toLatin1().constData()); });
    }

    MainWindow& m_window;
    QString m_language;
    ScreenChecker m_checker;
    QSet<const QWidget*> m_popupsSeen;
    QSet<QString> m_classesSeen;
    int m_shots = 0;
};

// Runs scripts/prepare-root.sh on the test's device root: the demo vehicle,
// its policy and DBC files, as ./run.sh lays them out.
void prepareDemoRoot()
{
    QProcess prepare;
    prepare.start(QStringLiteral("bash"), {QStringLiteral(ZAV_SOURCE_DIR "/scripts/prepare-root.sh"),
                                           QString::fromStdString(zav::platform::DevicePaths::root())});
    ASSERT_TRUE(prepare.waitForFinished(zav::test::kEventWaitMs));
    ASSERT_EQ(prepare.exitCode(), 0) << prepare.readAllStandardError().constData();
    ASSERT_TRUE(zav::gui::exportTranslations(QString::fromStdString(zav::platform::DevicePaths::appDir())));
}

// What the engine and the outside world would have delivered by the time a
// user walks through: four extension modules, the power module's readings,
// an imported ECU package and the event log's lines.
void fillDemoReadings()
{
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    const char* const serials[] = {"TC0001", "AN0002", "CL0003", "IN0004"};
    for (int slot = 0; slot < kExtModuleSlots; ++slot) {
        EXT_MODULE_INFO_s& module = block->extModules[slot];
        qstrncpy(module.sn, serials[slot], sizeof(module.sn));
        module.id = std::uint32_t(slot + 1);
        module.type = std::uint32_t(slot);
        module.channelCount = slot == EXT_MODULE_CANLIN ? 4 : 10;
        module.channelMask = 0x5;
        qstrncpy(module.version, "1.2.3", sizeof(module.version));
        module.versionLen = 5;
    }
    const float currents[] = {5.277f, 13.908f, 5.497f, 10.501f};
    for (int load = 0; load < 4; ++load) {
        block->loadValues[0][load].currentA = currents[load];
        block->loadValues[0][load].averageA = currents[load] * 0.9f;
        block->loadValues[0][load].consumedAh = currents[load] / 100.0;
    }
    block->battery.voltage = 13.9f;

    // An ECU package as an import from an SD card leaves it.
    const QString folder = EcuReprogramManager::getReprogFolderPath(QStringLiteral("sd/1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile descriptor(folder + QStringLiteral("/reprogram_policy.xml"));
    ASSERT_TRUE(descriptor.open(QIODevice::WriteOnly));
    descriptor.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Reprogram>\n<Name>DEMO ECU</Name>\n"
        "<Version>V2.1</Version>\n<Date>2026-12-10</Date>\n<Protocol>UDS</Protocol>\n"
        "<CanChannel>1</CanChannel>\n"
        "<Menu>\n<ID>1</ID>\n<Name>Erase</Name>\n<AreaNumber>1</AreaNumber>\n</Menu>\n"
        "<Menu>\n<ID>2</ID>\n<Name>Read DID</Name>\n<FunctionNumber>1</FunctionNumber>\n</Menu>\n"
        "</Reprogram>\n");
    // One earlier run in its history ("%-20s%-25s%-10s%-10s%-20s").
    QFile history(folder + QStringLiteral("/history.log"));
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    history.write(
        QString::asprintf("%-20s%-25s%-10s%-10s%-20s\n", "Erase", "2026-12-10 10:00:00", "00:42", "OK", "-").toUtf8());
}

// A preset of the demo engine's two signals, launched: the chart runs on
// values that change while it draws.
void runDemoChart(MainWindow& window)
{
    auto* charts = qobject_cast<CWPageVisualization*>(window.page(PAGE_VISUALIZATION));
    window.changePage(PAGE_VISUALIZATION);
    CWVisualizationPreset* preset = charts->presetPage();
    preset->btnAddNewClicked();
    auto* presets = preset->findChild<QTreeWidget*>(QStringLiteral("treeWPreset"));
    ASSERT_GT(presets->topLevelItemCount(), 0);
    presets->topLevelItem(0)->setSelected(true);
    preset->onPresetTreeClicked(presets->topLevelItem(0), 0);
    auto* signalTree = preset->findChild<QTreeWidget*>(QStringLiteral("treeWSignal"));
    QTreeWidgetItem* message = nullptr;
    for (int i = 0; i < signalTree->topLevelItemCount() && !message; ++i)
        if (signalTree->topLevelItem(i)->text(0).contains(QLatin1String("ch0")))
            message = signalTree->topLevelItem(i)->child(0);
    ASSERT_NE(message, nullptr);
    for (int i = 0; i < message->childCount(); ++i)
        preset->onSigTreeClicked(message->child(i), 0);
    preset->btnLaunchClicked();
    ASSERT_EQ(charts->currentStackIndex(), CWPageVisualization::kStackChart);
    DataManager* hub = DataManager::getInstance();
    const QList<int> keys = hub->selectSignals().keys();
    ASSERT_FALSE(keys.isEmpty());
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; clock.elapsed() < 600; ++step) {
        for (int key : keys)
            hub->setValue(key, key == keys.first() ? 3000.0 + 40.0 * (step % 50) : 88.5);
        QTest::qWait(50);
    }
}

// Walks every page and popup in one language (1 English, 0 Korean) and
// checks its texts. The product starts in English, the language loaded after
// every page and popup was built; the Korean walk switches at run time. One
// language per case, so the two walks run side by side.
void expectEveryPageAndPopupReadsCleanly(int language)
{
    prepareDemoRoot();
    ShellServices quiet = quietServices();
    quiet.startEngine = [] { return 0; };
    quiet.sendToEngine = [](quint8, const QByteArray&) {};
    ScopedShellServices services(quiet);
    qputenv(DemoWirelessNetwork::kEnvironmentVariable, "1");
    fillDemoReadings();
    ORVA::updateSetting(QStringLiteral("ORVA"), OrvaKey::Language, 1);

    MainWindow window(nullptr, MainWindowOptions{0});
    window.show();
    settle();
    runDemoChart(window);
    // The demo Wi-Fi list: the switch on, the first scan in.
    window.changePage(PAGE_NETWORK);
    auto* network = qobject_cast<CWPageNetwork*>(window.page(PAGE_NETWORK));
    network->findChild<QCheckBox*>(QStringLiteral("chkWifi"))->click();
    ASSERT_TRUE(QTest::qWaitFor([network] { return network->rowCount() > 1; }, zav::test::kEventWaitMs));

    window.changeLange(language);
    settle();
    ProductWalk walk(window, language == 0 ? QStringLiteral("ko") : QStringLiteral("en"));
    walk.run();
    const QStringList problems = walk.checker().problems();
    EXPECT_GT(walk.checker().screens(), 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(ScreenText, EveryPageAndPopupReadsCleanlyInEnglish)
{
    if (qEnvironmentVariableIsSet(kDisplayDpiVariable))
        GTEST_SKIP() << "child run";
    expectEveryPageAndPopupReadsCleanly(1);
}

TEST(ScreenText, EveryPageAndPopupReadsCleanlyInKorean)
{
    if (qEnvironmentVariableIsSet(kDisplayDpiVariable))
        GTEST_SKIP() << "child run";
    expectEveryPageAndPopupReadsCleanly(0);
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
    std::optional<customApplication> app;
    zav::test::makeApplication(app, argc, argv);
    zav::gui::installFontSubstitutes();
    ZAVController controller;
    return zav::test::runAllTests();
}
