// The settings page: every control writes orva.config (read back by Python's
// configparser) and has its effect; the storage mode against card and policy.
#include "gui/settings/cwpagesetting.h"

#include "common/monitor_frame.h"
#include "common/storage_mode.h"
#include "services/devctl.h"
#include "gui/popup/cwmsgpopup.h"
#include "gui/settings/cwselectpopup.h"
#include "zav/status_viewer/gui/pages_fixture.h"
#include "platform/clock.h"
#include "services/sdcard.h"
#include "services/uieventlog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <memory>

namespace {

// The ORVA group of orva.config as Python's configparser reads it.
QString readOrvaKey(const QString& key)
{
    bool ok = false;
    const QString out = zav::test::runPython(QStringLiteral("import configparser, sys\n"
                                                            "c = configparser.ConfigParser(interpolation=None)\n"
                                                            "c.optionxform = str\n"
                                                            "assert c.read(sys.argv[1])\n"
                                                            "print(c['ORVA'][sys.argv[2]])\n"),
                                             {ORVA::settingsPath(), key}, &ok);
    EXPECT_TRUE(ok) << out.toStdString();
    return out.trimmed();
}

class SettingPage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ORVA::updateSetting("ORVA", OrvaKey::ScreenTimeout, 3);  // creates the file with the defaults
        page = std::make_unique<CWPageSetting>();
        page->resize(1024, 560);
        page->show();
        page->enter(PAGE_MENU);
        sent.clear();
    }
    void TearDown() override
    {
        page.reset();
        PageTest::TearDown();
    }

    template <typename T>
    T* child(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // Chooses row (0 or 1) in the selection popup and confirms.
    void choose(int row)
    {
        CWSelectPopup* popup = page->selectPopup();
        EXPECT_TRUE(popup->isVisible());
        popup->findChild<QRadioButton*>(row == 0 ? "rdo1" : "rdo2")->setChecked(true);
        popup->findChild<QPushButton*>("btnOk")->click();
        EXPECT_FALSE(popup->isVisible());
    }
    QString popupText() const { return page->messagePopup()->findChild<QLabel*>("labMsg")->text(); }
    // The texts of the UI event log's entries, oldest first.
    static QStringList eventLines()
    {
        QFile log(uieventlog::logPath());
        if (!log.open(QIODevice::ReadOnly))
            return QStringList{};
        QStringList lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                lines << QString::fromUtf8(line.mid(line.indexOf("] ") + 2)).trimmed();
        return lines;
    }

    std::unique_ptr<CWPageSetting> page;
};

TEST_F(SettingPage, ScreenTimeoutIsStoredAndRestartsTheScreenTimer)
{
    auto* timer = ORVA::getInstance()->findChild<QTimer*>("screenOffTimer");
    ASSERT_NE(timer, nullptr);
    const struct {
        int index;
        int ms;  // 0: never
    } cases[] = {{0, 60000}, {1, 300000}, {2, 600000}, {3, 0}};
    for (const auto& c : cases) {
        child<QComboBox>("cmbScreenTimeout")->setCurrentIndex(c.index);
        EXPECT_EQ(readOrvaKey("ScreenTimeout"), QString::number(c.index));
        EXPECT_EQ(timer->isActive(), c.ms != 0) << c.index;
        if (c.ms != 0) {
            EXPECT_EQ(timer->interval(), c.ms);
        }
    }
}

TEST_F(SettingPage, ShutdownDelayIsStoredAndAnnounced)
{
    QSignalSpy spy(page.get(), &CWPageSetting::shutdownTimeChanged);
    child<QComboBox>("cmbShutdown")->setCurrentIndex(6);
    EXPECT_EQ(readOrvaKey("ShutdownTimeout"), "6");
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.first().at(0).toInt(), 6);
    EXPECT_EQ(page->getShutdownIndex(), 6);
}

TEST_F(SettingPage, StorageChoiceIsStoredAndSentToTheEngine)
{
    child<QComboBox>("cmbStorage")->setCurrentIndex(0);
    EXPECT_EQ(readOrvaKey("Storage"), "0");
    EXPECT_EQ(framesOf(MSG_SDCARD), QList<QByteArray>{QByteArray(1, '\0')});
    child<QComboBox>("cmbStorage")->setCurrentIndex(1);
    EXPECT_EQ(readOrvaKey("Storage"), "1");
    EXPECT_EQ(framesOf(MSG_SDCARD).last(), QByteArray(1, '\1'));
}

TEST_F(SettingPage, BacklightDrivesTheDeviceAndIsStored)
{
    const struct {
        int position;
        int device;
    } cases[] = {{180, 0}, {0, 180}, {42, 138}};
    for (const auto& c : cases) {
        child<QSlider>("sldBacklight")->setValue(c.position);
        EXPECT_EQ(readOrvaKey("Backlight"), QString::number(c.position));
        EXPECT_EQ(devCtl_lastCommand().code, kDevCtlBacklight);
        EXPECT_EQ(devCtl_lastCommand().value, c.device);
    }
}

TEST_F(SettingPage, LanguageIsAnnouncedThenStored)
{
    QSignalSpy spy(page.get(), &CWPageSetting::languageSettingChanged);
    QString storedWhenAnnounced;
    QObject::connect(page.get(), &CWPageSetting::languageSettingChanged,
                     [&] { storedWhenAnnounced = ORVA::getSetting("ORVA", OrvaKey::Language).toString(); });
    child<QPushButton>("btnChangeLang")->click();
    EXPECT_EQ(page->selectPopup()->findChild<QLabel*>("labMsg1")->text(), "Korean");
    EXPECT_EQ(page->selectPopup()->findChild<QLabel*>("labMsg2")->text(), "English");
    EXPECT_TRUE(page->selectPopup()->findChild<QRadioButton*>("rdo1")->isChecked());
    choose(1);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.first().at(0).toInt(), 1);
    EXPECT_EQ(storedWhenAnnounced, "0");
    EXPECT_EQ(readOrvaKey("Language"), "1");
    // Reopened: the stored language is pre-checked.
    child<QPushButton>("btnChangeLang")->click();
    EXPECT_TRUE(page->selectPopup()->findChild<QRadioButton*>("rdo2")->isChecked());
}

TEST_F(SettingPage, TimeSyncOutcomes)
{
    auto clock = std::make_shared<zav::platform::DesktopClock>();
    auto previousClock = zav::platform::Clock::setInstance(clock);
    bool internetWorks = false;
    ShellServices fakes;
    fakes.sendToEngine = [this](quint8 type, const QByteArray& payload) { sent.append({type, payload}); };
    fakes.syncSystemClock = [&] { return internetWorks; };
    ScopedShellServices scoped(std::move(fakes));
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();

    struct Case {
        const char* name;
        int source;  // 0 GPS, 1 Internet
        bool internet;
        std::uint8_t gpsConnected;
        std::uint8_t satellites;
        std::uint64_t gpsTime;
        const char* text;
        bool synced;
    };
    const Case cases[] = {
        {"no network", 1, false, 0, 0, 0, "Time sync settings failed\nPlease check the network status", false},
        {"network", 1, true, 0, 0, 0, "Time sync settings have been applied", true},
        {"no receiver", 0, false, 0, 0, 0, "Time sync settings failed\nGPS connection failed", false},
        {"no fix", 0, false, 1, 0, 0, "Time sync settings failed\nPlease check the GPS status", false},
        {"fix", 0, false, 1, 6, 1767225600, "Time sync settings have been applied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        internetWorks = c.internet;
        block->gpsConnected = c.gpsConnected;
        block->gpsSatellites = c.satellites;
        block->gpsTime = c.gpsTime;
        child<QPushButton>("btnSyncTime")->click();
        EXPECT_EQ(page->selectPopup()->findChild<QLabel*>("labMsg1")->text(), "GPS");
        choose(c.source);
        EXPECT_EQ(readOrvaKey("TimeSync"), QString::number(c.source));
        EXPECT_EQ(popupText(), QLatin1String(c.text));
        EXPECT_TRUE(page->messagePopup()->isVisible());
        EXPECT_EQ(framesOf(MSG_TIME_SYNCED), c.synced ? QList<QByteArray>{QByteArray(1, '\1')} : QList<QByteArray>{});
    }
    // The fix set the clock to the GPS time.
    ASSERT_EQ(clock->requests().size(), 1u);
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(1767225600).toLocalTime();
    EXPECT_EQ(clock->requests()[0].year, expected.date().year());
    EXPECT_EQ(clock->requests()[0].hour, expected.time().hour());
    zav::platform::Clock::setInstance(previousClock);
}

TEST_F(SettingPage, StorageFollowsTheCardAndThePolicyKind)
{
    QSignalSpy unmountPopup(page.get(), &CWPageSetting::unmountSDCardSignal);
    auto* combo = child<QComboBox>("cmbStorage");

    // Policy kind unknown: no storage, combo grey.
    policyKind = 2;
    page->setStorageEnvSetting(true);
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->styleSheet(), QStringLiteral("color:gray;"));

    // A vehicle's policy, the card appears: server + card, both selectable.
    policyKind = 0;
    ORVA::updateSetting("ORVA", OrvaKey::Storage, 0);
    page->setStorageEnvSetting(false);
    sent.clear();
    page->setStorageEnvSetting(true);
    EXPECT_EQ(readOrvaKey("Storage"), "1");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->styleSheet(), QStringLiteral("color:black"));
    EXPECT_EQ(combo->itemData(0, Qt::UserRole - 1).toInt(), 33);
    EXPECT_EQ(framesOf(MSG_SDCARD).last(), QByteArray(1, '\1'));
    // The user may then choose server only; the next tick leaves it.
    combo->setCurrentIndex(0);
    page->setStorageEnvSetting(true);
    EXPECT_EQ(readOrvaKey("Storage"), "0");

    // The card goes while server + card was stored: server only, unmount popup.
    combo->setCurrentIndex(1);
    page->setStorageEnvSetting(false);
    EXPECT_EQ(readOrvaKey("Storage"), "0");
    EXPECT_EQ(unmountPopup.size(), 1);
    EXPECT_EQ(combo->itemData(1, Qt::UserRole - 1).toInt(), 0);

    // The basic policy with a card: only server + card.
    policyKind = 1;
    page->setStorageEnvSetting(true);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->itemData(0, Qt::UserRole - 1).toInt(), 0);
}

// The stored mode applied at the launch: the file and the engine agree. A
// card chosen that is not there is switched off; the engine is told that
// the card is away (a card to wait for) only when the launch's look saw it
// in and wanted, else the mode alone goes: the user never had that card in
// this run, and the engine must not wait for it.
TEST_F(SettingPage, InitStorageLeavesTheStoredSettingAndTheEngineAgreeing)
{
    struct Case {
        const char* name;
        int kind;
        int stored;
        bool card;
        bool wantedAtTheLaunch;
        const char* storedAfter;
        QByteArray sent;  // the storage-mode frame's payload
        bool noCardSignal;
    };
    const QByteArray away("\0\1", 2);
    const Case kCases[] = {
        {"card chosen, none there, kind unknown", 2, 1, false, false, "0", QByteArray(1, '\0'), true},
        {"card chosen, none there, vehicle policy", 0, 1, false, false, "0", QByteArray(1, '\0'), true},
        {"card chosen, in at the launch and pulled since, kind unknown", 2, 1, false, true, "0", away, true},
        {"card chosen, in at the launch and pulled since, vehicle policy", 0, 1, false, true, "0", away, true},
        {"card chosen and there, kind unknown", 2, 1, true, true, "1", QByteArray(1, '\1'), false},
        {"server only, kind unknown", 2, 0, false, false, "0", QByteArray(1, '\0'), false},
        {"a value no entry stands for", 0, 7, true, false, "0", QByteArray(1, '\0'), false},
    };
    auto card = std::make_shared<bool>(false);
    shellServices().isSDCardMounted = [card] { return *card; };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QSignalSpy noCard(page.get(), &CWPageSetting::noSDCard);
        ORVA::updateSetting("ORVA", OrvaKey::Storage, c.stored);
        policyKind = c.kind;
        ORVA::setCardWanted(c.wantedAtTheLaunch);
        *card = c.card;
        page->initStorage(c.stored);
        EXPECT_EQ(readOrvaKey("Storage"), c.storedAfter);
        EXPECT_EQ(framesOf(MSG_SDCARD).last(), c.sent);
        EXPECT_EQ(QByteArray(c.storedAfter), QByteArray::number(int(c.sent[0]))) << "they agree";
        EXPECT_EQ(noCard.size(), c.noCardSignal ? 1 : 0);
    }
}

// The engine keeps a card put back wanted for kCardSwitchOnWaitMs, a few of
// the viewer's reconciles (common/storage_mode.h), counting on the first
// reconcile that sees the card back to switch it on again: whatever the
// policy kind and however long the card was away, the mode the engine was
// last sent is then "also the SD card".
TEST_F(SettingPage, ACardPutBackIsSwitchedOnAtTheFirstReconcileThatSeesIt)
{
    static_assert(kCardSwitchOnWaitMs >= 5 * kDisplayTickMs);
    const struct {
        const char* name;
        int kind;
        int reconcilesAway;
        bool switchedOffAway;  // the engine is told "internal only" while the card is away
    } kCases[] = {
        {"a vehicle's policy", 0, 1, true},
        {"a vehicle's policy, away for long", 0, 30, true},
        {"the basic policy", 1, 1, true},
        {"the kind not known yet", 2, 3, false},
    };
    auto card = std::make_shared<bool>(true);
    shellServices().isSDCardMounted = [card] { return *card; };
    const auto engineMode = [this] { return framesOf(MSG_SDCARD).last(); };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        policyKind = c.kind;
        ORVA::updateSetting("ORVA", OrvaKey::Storage, 1);
        *card = true;
        page->initStorage(1);
        page->setStorageEnvSetting(true);
        ASSERT_EQ(engineMode(), QByteArray(1, '\1'));
        *card = false;
        for (int reconcile = 0; reconcile < c.reconcilesAway; ++reconcile)
            page->setStorageEnvSetting(false);
        // Switched off, the engine is told, because the card is away.
        EXPECT_EQ(engineMode(), c.switchedOffAway ? QByteArray("\0\1", 2) : QByteArray(1, '\1'));
        *card = true;
        page->setStorageEnvSetting(true);
        EXPECT_EQ(engineMode(), QByteArray(1, '\1'));
    }
}

// A pull and a put-back after the page was entered (so that the combo's
// handler is live): each is one event-log line that says what happened,
// never a user's "Setting: Storage = …", the storage message goes once each,
// and the pull tells the engine that the card is away. The card the user
// wanted stays wanted over the pull; the user's own switch-off while it is in
// ends that.
TEST_F(SettingPage, APullAndAPutBackAreToldAsWhatTheyAreAndSentOnce)
{
    auto card = std::make_shared<bool>(true);
    shellServices().isSDCardMounted = [card] { return *card; };
    const struct {
        const char* name;
        int kind;
        bool unmountPopup;  // a vehicle's policy tells the unmount, the basic one "no SD card"
    } kCases[] = {{"a vehicle's policy", 0, true}, {"the basic policy", 1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QFile::remove(uieventlog::logPath());
        policyKind = c.kind;
        ORVA::updateSetting("ORVA", OrvaKey::Storage, 1);
        *card = true;
        page->setStorageEnvSetting(true);
        ORVA::setCardWanted(true);
        sent.clear();
        QSignalSpy unmountPopup(page.get(), &CWPageSetting::unmountSDCardSignal);
        QSignalSpy noCard(page.get(), &CWPageSetting::unMountSdCard);

        *card = false;
        page->setStorageEnvSetting(false);
        page->setStorageEnvSetting(false);
        EXPECT_EQ(readOrvaKey("Storage"), "0");
        EXPECT_EQ(framesOf(MSG_SDCARD), QList<QByteArray>{QByteArray("\0\1", 2)});
        EXPECT_EQ(unmountPopup.size(), c.unmountPopup ? 1 : 0);
        EXPECT_EQ(noCard.size(), c.unmountPopup ? 0 : 1);
        EXPECT_TRUE(ORVA::isCardWanted()) << "a pull is not the user's choice";

        *card = true;
        page->setStorageEnvSetting(true);
        page->setStorageEnvSetting(true);
        EXPECT_EQ(readOrvaKey("Storage"), "1");
        EXPECT_EQ(framesOf(MSG_SDCARD), (QList<QByteArray>{QByteArray("\0\1", 2), QByteArray(1, '\1')}));
        EXPECT_EQ(eventLines(), (QStringList{"SD card: pulled; Storage = 0", "SD card: in; Storage = 1"}));
        EXPECT_EQ(child<QComboBox>("cmbStorage")->currentIndex(), 1);
    }
    // The user switches the card off while it is in: a setting of the user's,
    // and the card is no longer wanted.
    policyKind = 0;
    child<QComboBox>("cmbStorage")->setCurrentIndex(0);
    EXPECT_EQ(eventLines().last(), "Setting: Storage = 0");
    EXPECT_EQ(framesOf(MSG_SDCARD).last(), QByteArray(1, '\0'));
    EXPECT_FALSE(ORVA::isCardWanted());
    // Entering the page again shows the stored mode and sends nothing.
    sent.clear();
    page->enter(PAGE_MENU);
    EXPECT_EQ(child<QComboBox>("cmbStorage")->currentIndex(), 0);
    EXPECT_TRUE(framesOf(MSG_SDCARD).isEmpty());
}

// The launch's first look at the card, then the stored mode applied
// (initStorage), a display tick without the card, and the card put back. A
// card the look saw in and wanted, gone by the time the mode is applied, was
// pulled: the event log tells the pull, then the return, once each. A card
// that was not there at the launch (the setting older than its pull) was not
// pulled in this run: only its return is told.
TEST_F(SettingPage, ACardPulledRightAfterTheLaunchsLookIsToldAsAPull)
{
    const struct {
        const char* name;
        bool inAtTheLaunch;
        QStringList events;
        QList<QByteArray> frames;  // the storage-mode frames' payloads
    } kCases[] = {
        {"in at the launch",
         true,
         {"SD card: pulled; Storage = 0", "SD card: in; Storage = 1"},
         {QByteArray("\0\1", 2), QByteArray(1, '\1')}},
        {"not there at the launch", false, {"SD card: in; Storage = 1"}, {QByteArray(1, '\0'), QByteArray(1, '\1')}},
    };
    auto card = std::make_shared<bool>(false);
    shellServices().isSDCardMounted = [card] { return *card; };
    policyKind = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QFile::remove(uieventlog::logPath());
        ORVA::updateSetting("ORVA", OrvaKey::Storage, 1);
        ORVA::lookAtCardAtLaunch(c.inAtTheLaunch);
        *card = false;
        sent.clear();
        page->initStorage(1);
        page->setStorageEnvSetting(false);
        *card = true;
        page->setStorageEnvSetting(true);
        page->setStorageEnvSetting(true);
        EXPECT_EQ(eventLines(), c.events);
        EXPECT_EQ(framesOf(MSG_SDCARD), c.frames);
        EXPECT_EQ(readOrvaKey("Storage"), "1");
    }
}

TEST_F(SettingPage, RetranslateReselectsTheStoredEntriesWithoutWriting)
{
    child<QComboBox>("cmbScreenTimeout")->setCurrentIndex(1);
    child<QComboBox>("cmbShutdown")->setCurrentIndex(4);
    sent.clear();
    QSignalSpy shutdown(page.get(), &CWPageSetting::shutdownTimeChanged);
    page->retranslate();
    EXPECT_EQ(child<QComboBox>("cmbScreenTimeout")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>("cmbShutdown")->currentIndex(), 4);
    EXPECT_EQ(child<QComboBox>("cmbShutdown")->count(), 7);
    EXPECT_EQ(readOrvaKey("ShutdownTimeout"), "4");
    EXPECT_EQ(child<QComboBox>("cmbShutdown")->itemText(6), "즉시");
    EXPECT_TRUE(framesOf(MSG_SDCARD).isEmpty());
    EXPECT_TRUE(shutdown.isEmpty());
}

}  // namespace
