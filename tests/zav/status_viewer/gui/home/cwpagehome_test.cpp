// The home page: lamps from the status block's ticks, module names, power
// inputs, application states, channel names, the SD-card caption, and every
// storage sequence in a private root with the recording runner.
#include "gui/home/cwpagehome.h"
#include "support/event_wait.h"

#include "common/monitor_frame.h"
#include "engine/policy/policy_info.h"
#include "gui/controls/cwslidetext.h"
#include "gui/popup/cwqpopup.h"
#include "gui/home/cwsdcardpopup.h"
#include "zav/status_viewer/gui/pages_fixture.h"
#include "services/sdcard.h"
#include "services/storageactions.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

using zav::platform::Command;
using zav::platform::CommandResult;

// Writes a one-byte file, creating any missing parent folders first. An ASSERT inside a void
// helper returns only from touch, so a failed open fails the test while the caller carries on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Builds a fresh CWPageHome after PageTest's setup and destroys it before PageTest's teardown. The
// page therefore never outlives the status block, root and runner the tests reach through the base
// fixture.
class HomePage : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        page = std::make_unique<CWPageHome>();
        page->resize(1024, 560);
    }
    void TearDown() override
    {
        page.reset();
        PageTest::TearDown();
    }

    QLabel* label(const char* name) const { return page->findChild<QLabel*>(QLatin1String(name)); }
    template <typename T>
    T* child(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // Indexes 0–7 map to chkChannelStatus_1..8 and indexes 8–11 to chkExtStatus_0..3. For example,
    // index 9 gives chkExtStatus_1.
    QCheckBox* lamp(int index) const
    {
        const QString name = index < 8 ? QStringLiteral("chkChannelStatus_%1").arg(index + 1)
                                       : QStringLiteral("chkExtStatus_%1").arg(index - 8);
        return page->findChild<QCheckBox*>(name);
    }
    // Returns the first CWQPopup under the page; the tests rely on there being only one.
    CWQPopup* question() const { return page->findChild<CWQPopup*>(); }
    QString questionText() const { return question()->findChild<QLabel*>(QStringLiteral("labMessage"))->text(); }
    // Waits for the running storage action to end; its result.
    int finish()
    {
        // The spy exists before the busy check, so only a finish signalled from now on counts. An
        // action that has already ended leaves isStorageBusy false and yields -1 without waiting.
        QSignalSpy done(page.get(), &CWPageHome::storageActionFinished);
        if (!page->isStorageBusy())
            return -1;
        EXPECT_TRUE(done.wait(zav::test::kEventWaitMs));
        // The result is the first argument of the first emission, or -1 if the wait timed out.
        return done.isEmpty() ? -1 : done.first().at(0).toInt();
    }
    // Returns the file name of each program the runner was asked to start, in order, so full paths
    // play no part in the comparisons.
    QStringList programs() const
    {
        QStringList names;
        for (const Command& command : runner->commands())
            names << QFileInfo(QString::fromStdString(command.program)).fileName();
        return names;
    }

    std::unique_ptr<CWPageHome> page;
};

TEST_F(HomePage, LampsLightExactlyWhenTheirTickChanged)
{
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    struct Step {
        std::uint32_t ticks[12];
        bool lit[12];
    };
    const Step steps[] = {
        // First run: ticks still 0 stay dark; non-zero ones light.
        {{0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0, 9}, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Unchanged: dark again; a new tick lights.
        {{0, 5, 0, 1, 0, 0, 7, 0, 0, 0, 0, 9}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Every source moved (a wrap to a smaller tick counts as a change).
        {{1, 6, 1, 0, 1, 1, 8, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Step& step : steps) {
        // One memcpy overwrites all 12 ticks at once.
        std::memcpy(block->acquiredTick, step.ticks, sizeof step.ticks);
        // Each call compares against the ticks of the previous call, so the steps rely on their
        // order.
        page->drawChannelState();
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(lamp(i)->isChecked(), step.lit[i]) << "lamp " << i;
            // The lamps are display-only, and every one must stay disabled.
            EXPECT_FALSE(lamp(i)->isEnabled());
        }
    }
}

TEST_F(HomePage, ModuleCellsNameThePluggedModules)
{
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    auto cell = [this](int slot) {
        return page->findChild<CWSlideText*>(QStringLiteral("labExtendModule_%1").arg(slot))->text();
    };
    // As the checks below show, type codes map 0 to Thermocouple, 1 to Analog, 2 to CAN/LIN and 3
    // to Instrument, and a non-zero id marks a plugged slot.
    block->extModules[0].id = 11;
    block->extModules[0].type = 2;
    block->extModules[1].id = 12;
    block->extModules[1].type = 0;
    block->extModules[2].id = 13;
    block->extModules[2].type = 3;
    block->extModules[3].id = 14;
    block->extModules[3].type = 1;
    page->drawChannelState();
    EXPECT_EQ(cell(0), "CAN/LIN");
    EXPECT_EQ(cell(1), "Thermocouple");
    EXPECT_EQ(cell(2), "Instrument");
    EXPECT_EQ(cell(3), "Analog");
    block->extModules[0].id = 0;     // unplugged: blank
    block->extModules[1].state = 7;  // unknown state: kept
    block->extModules[2].type = 4;   // unknown type: kept
    page->drawChannelState();
    EXPECT_EQ(cell(0), "");
    EXPECT_EQ(cell(1), "Thermocouple");
    EXPECT_EQ(cell(2), "Instrument");
}

// Each type name shows whole and still in its 82-px cell, in the cell's own
// "Tellis L" (14 pt where the name fits; "Thermocouple" is wider than the
// cell at 14 pt and is drawn narrower, never below 10 pt), and nothing of it
// is cut at the cell's edges.
TEST_F(HomePage, ModuleCellsShowEveryTypeNameWhole)
{
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    page->show();
    for (std::uint32_t type = 0; type < 4; ++type) {
        block->extModules[0].id = 11;
        block->extModules[0].type = type;
        page->drawChannelState();
        auto* cell = page->findChild<CWSlideText*>(QStringLiteral("labExtendModule_0"));
        const std::string name = cell->text().toStdString();
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(cell->size(), QSize(82, 38)) << name;
        EXPECT_EQ(cell->font().family(), QStringLiteral("Tellis L")) << name;
        QFont plain(QStringLiteral("Tellis L"));
        plain.setPointSize(14);
        // Decides which rule below applies. A name that fits within 79 px at 14 pt must stay at 14
        // pt; a wider one may shrink, but not below 10 pt.
        const bool fitsAt14 = QFontMetrics(plain).horizontalAdvance(cell->text()) <= 79;
        EXPECT_TRUE(fitsAt14 ? cell->font().pointSize() == 14 : cell->font().pointSize() >= 10)
            << name << ": " << cell->font().pointSize() << " pt";
        // A name that fits its cell must not scroll.
        EXPECT_FALSE(cell->isScrolling()) << name;
        // The text, measured in the cell's actual font, must fit in the width left after the
        // cell's left margin.
        EXPECT_LE(QFontMetrics(cell->font()).horizontalAdvance(cell->text()), cell->width() - cell->leftMarginPx())
            << name;
        // Drawn on black: the ink lies inside, off both side edges.
        QImage image(cell->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        cell->render(&image);
        // left starts past the last column and right before the first, so any lit pixel moves
        // both. With no ink they stay at width and -1, and the checks below fail.
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 64) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Ink in column 0 or in the last column would mean glyphs run into a side edge.
        EXPECT_GT(left, 0) << name;
        EXPECT_LT(right, image.width() - 1) << name;
        EXPECT_GT(right - left, 20) << name << ": nothing drawn";
    }
}

TEST_F(HomePage, ApplicationCellsShowRunningOrStopped)
{
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    for (int state = 0; state < 12; ++state) {
        block->ccpState = std::int8_t(state);
        block->diagState = std::int8_t(state);
        block->j1979State = std::int8_t(state);
        page->updatePart();
        // Only states 0, 4 and 7 read as stopped. The other values from 1 to 11 must show
        // "Collecting" and the diag_ing2 image, for all three cells alike.
        const bool stopped = state == 0 || state == 4 || state == 7;
        for (const char* name : {"labDiagCCP", "labDiagDiag", "labDiagJ1979"}) {
            EXPECT_EQ(label(name)->text(), stopped ? "Stopped" : "Collecting") << name << " " << state;
            EXPECT_TRUE(label(name)->styleSheet().contains(stopped ? "diag_stop2.png" : "diag_ing2.png"));
        }
    }
    block->gpsSatellites = 7;
    page->updatePart();
    EXPECT_EQ(label("labGPS")->text(), "x 7");
}

// B+ and the input lamps as the engine's power reports set them. Before the
// first report (the input word not known yet) nothing was measured: B+ shows
// no value, not the status block's initial 0 V, and the lamps stay as built.
TEST_F(HomePage, PowerInputsAndVoltage)
{
    struct Step {
        const char* name;
        double volts;
        // A bit mask: as the steps show, 0x5 lights ACC and IGN2 and 0x2 lights IGN1, so bit 0 is
        // ACC, bit 1 is IGN1 and bit 2 is IGN2.
        quint16 inputs;
        const char* shown;     // labPwr_1
        const char* lamps[3];  // the image of ACC, IGN1, IGN2
    };
    const Step steps[] = {
        {"before the first report", 0.0, kPowerInputsUnknown, "", {"power_off", "power_off", "power_off"}},
        {"a report of 12 V with ACC and IGN2", 12.0, 0x5, "12V", {"power_on", "power_off", "power_on"}},
        {"a report of 12.3 V, inputs off", 12.3, 0x0, "12.3V", {"power_off", "power_off", "power_off"}},
        {"a report of 0 V with IGN1", 0.0, 0x2, "0V", {"power_off", "power_on", "power_off"}},
        // The word not known again: no value, and the lamps keep their images.
        {"inputs not known", 12.3, kPowerInputsUnknown, "", {"power_off", "power_on", "power_off"}},
    };
    SHARED_STATUS_s* block = ZAVController::getStatusBlock();
    for (const Step& step : steps) {
        // SCOPED_TRACE adds the step's name to every failure inside this pass.
        SCOPED_TRACE(step.name);
        block->bPlusVoltage = step.volts;
        block->powerInputs = step.inputs;
        page->updatePowerState();
        EXPECT_EQ(label("labPwr_1")->text(), QLatin1String(step.shown));
        const char* const lamps[] = {"labPwr_2", "labPwr_3", "labPwr_4"};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(label(lamps[i])->styleSheet().contains(QLatin1String(step.lamps[i]) + ".png")) << lamps[i];
    }
}

TEST_F(HomePage, ChannelNamesComeFromThePolicy)
{
    const QString path = root.map("/home/orva/test_policy.info");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The policy lists channels 0, 2 and 9 and nothing for channel 3.
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Vehicle><Vin>V</Vin><Cin>C</Cin>"
        "<CollectionMessageInfo>"
        "<CollectionMessageChannel><CanChannelNo>0</CanChannelNo><CanChannelId>BODY-CAN</"
        "CanChannelId><CollectionType>0</CollectionType>"
        "</CollectionMessageChannel>"
        "<CollectionMessageChannel><CanChannelNo>2</CanChannelNo><CanChannelId>P</CanChannelId><CollectionType>0</"
        "CollectionType>"
        "</CollectionMessageChannel>"
        "<CollectionMessageChannel><CanChannelNo>9</CanChannelNo><CanChannelId>X</CanChannelId><CollectionType>0</"
        "CollectionType>"
        "</CollectionMessageChannel>"
        "</CollectionMessageInfo></Vehicle>");
    file.close();
    // The policy must load fully before the page reads it.
    ASSERT_EQ(ORVA::getPolicyInfo()->load(path.toStdString(), 0), PolicyInfo::kLoaded);
    // A stale text set beforehand shows that updatePolicyInfo blanks a channel the policy does not
    // list.
    label("labCName_3")->setText("old");
    page->updatePolicyInfo();
    // The id "BODY-CAN" is shown as "BODY", so for this id the part from the hyphen on is dropped.
    EXPECT_EQ(label("labCName_0")->text(), "BODY");
    EXPECT_EQ(label("labCName_2")->text(), "P");
    EXPECT_EQ(label("labCName_3")->text(), "");
}

TEST_F(HomePage, SdCaptionFollowsTheCardOnlyWhileVisible)
{
    auto* button = child<QPushButton>("btnSDCard");
    EXPECT_EQ(button->text(), "\nNo SD Card");
    QDir().mkpath(sdcard::standIn::cardFolder());  // a card in the slot
    page->checkSdCardState();                      // hidden: nothing changes
    EXPECT_EQ(page->sdCardState(), 0);
    page->show();
    // Entering the page while it is shown runs the card check: a card in the slot but not mounted
    // gives state 1 with the mount caption.
    page->enter(PAGE_MENU);
    EXPECT_EQ(page->sdCardState(), 1);
    EXPECT_EQ(button->text(), "\nMount SD Card");
    // Once inserted, the card reads as state 2 and the caption is cleared.
    ASSERT_TRUE(sdcard::standIn::insert());
    page->checkSdCardState();
    EXPECT_EQ(page->sdCardState(), 2);
    EXPECT_EQ(button->text(), "");
}

TEST_F(HomePage, InternalEraseNeedsTwoYesesPausesCollectionAndReports)
{
    page->show();
    const QString data = storage::internalDataDir();
    touch(data + "/a.bin");
    touch(storage::internalErrorDir() + "/e.bin");
    // The click only asks the question and records the pending operation; nothing is erased yet.
    child<QPushButton>("btnInternalMem")->click();
    EXPECT_EQ(questionText(), "All data files are erased");
    EXPECT_EQ(page->storageOp(), storage::OpEraseInternal);
    page->popupConfirmed();  // the first yes only asks again
    EXPECT_TRUE(page->isRecheckAsked());
    EXPECT_EQ(questionText(), "Are you sure you want to proceed?");
    EXPECT_TRUE(QFileInfo::exists(data + "/a.bin"));
    EXPECT_FALSE(page->isStorageBusy());
    // No at the second question: the next erase starts from the first one.
    page->popupRejected();
    EXPECT_FALSE(page->isRecheckAsked());
    EXPECT_TRUE(QFileInfo::exists(data + "/a.bin"));

    child<QPushButton>("btnInternalMem")->click();
    page->popupConfirmed();
    // Two yeses in a row start the erase, which then runs in the background until finish()
    // collects its result.
    page->popupConfirmed();
    EXPECT_TRUE(page->isStorageBusy());
    EXPECT_EQ(finish(), storage::ResultInternalErased);
    EXPECT_FALSE(QFileInfo::exists(data + "/a.bin"));
    EXPECT_FALSE(QFileInfo::exists(storage::internalErrorDir() + "/e.bin"));
    // Collection paused before, resumed after.
    EXPECT_EQ(framesOf(MSG_COLLECT_PAUSE), (QList<QByteArray>{QByteArray(1, '\1'), QByteArray(1, '\0')}));
    // Exactly one toast is expected: the refused first attempt showed none.
    EXPECT_EQ(toastTexts(), QStringList{"All data have been deleted."});
}

TEST_F(HomePage, EraseLeavesAnAlreadyPausedCollectionPaused)
{
    // Collection is already paused, so the erase must neither pause it nor resume it afterwards,
    // and no pause frame is sent.
    ZAVController::getStatusBlock()->collectPaused = 1;
    page->btnInternalMemClicked();
    page->popupConfirmed();
    page->popupConfirmed();
    EXPECT_EQ(finish(), storage::ResultInternalErased);
    EXPECT_TRUE(framesOf(MSG_COLLECT_PAUSE).isEmpty());
}

TEST_F(HomePage, SdButtonMountsAPresentCardWithoutAQuestion)
{
    page->show();
    // With no card folder, the click starts nothing and runs no command.
    child<QPushButton>("btnSDCard")->click();  // no card: nothing
    EXPECT_FALSE(page->isStorageBusy());
    EXPECT_TRUE(runner->commands().empty());

    QDir().mkpath(sdcard::standIn::cardFolder());
    page->checkSdCardState();
    bool mountWorks = false;
    // The lambda holds mountWorks by reference. Every command gets exit code 32 until the flag is
    // flipped, and 0 afterwards.
    runner->script([&mountWorks](const Command&) { return CommandResult{true, mountWorks ? 0 : 32, {}}; });
    child<QPushButton>("btnSDCard")->click();
    EXPECT_EQ(finish(), storage::ResultMountFailed);
    EXPECT_EQ(child<QPushButton>("btnSDCard")->text(), "\nMount SD Card");

    // Clearing the recorded commands lets programs() see only the second attempt.
    runner->clear();
    mountWorks = true;
    child<QPushButton>("btnSDCard")->click();
    EXPECT_EQ(finish(), storage::ResultMounted);
    EXPECT_EQ(programs(), QStringList{"mount"});
    EXPECT_EQ(page->sdCardState(), 2);
    EXPECT_EQ(child<QPushButton>("btnSDCard")->text(), "");
    // Toasts pile up across both attempts, in the order shown.
    EXPECT_EQ(toastTexts(), (QStringList{"SD Card mount failed", "SD Card mounted"}));
    EXPECT_FALSE(question()->isVisible());
    EXPECT_TRUE(framesOf(MSG_COLLECT_PAUSE).isEmpty());  // a mount changes no data
}

TEST_F(HomePage, SdPopupFormatUnmountAndDelete)
{
    page->show();
    QDir().mkpath(sdcard::standIn::cardFolder());
    ASSERT_TRUE(sdcard::standIn::insert());
    touch(sdcard::mountPoint() + "/old.bin");
    page->checkSdCardState();
    auto* popup = page->findChild<CWSDCardPopup*>();
    child<QPushButton>("btnSDCard")->click();
    EXPECT_TRUE(popup->isVisible());

    // Format: asked, then unmount, mkfs.vfat on the partition, mount.
    popup->findChild<QRadioButton*>("rdoFormat")->setChecked(true);
    popup->findChild<QPushButton*>("btnOk")->click();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(questionText(), "Are you sure you want to proceed?");
    EXPECT_FALSE(page->isStorageBusy());
    page->popupConfirmed();
    EXPECT_EQ(finish(), storage::ResultFormatted);
    EXPECT_EQ(programs(), (QStringList{"umount", "mkfs.vfat", "mount"}));
    // The second command, mkfs.vfat, gets a single argument: the card's device.
    EXPECT_EQ(runner->commands()[1].args, std::vector<std::string>{storage::cardDevice().toStdString()});
    EXPECT_FALSE(QFileInfo::exists(sdcard::mountPoint() + "/old.bin"));
    EXPECT_EQ(framesOf(MSG_COLLECT_PAUSE), (QList<QByteArray>{QByteArray(1, '\1'), QByteArray(1, '\0')}));

    // A no keeps the operation; nothing runs.
    runner->clear();
    child<QPushButton>("btnSDCard")->click();
    popup->findChild<QPushButton*>("btnOk")->click();  // format still chosen
    page->popupRejected();
    // A no at the question leaves the chosen operation in place without running it.
    EXPECT_EQ(page->storageOp(), storage::OpFormat);
    EXPECT_TRUE(runner->commands().empty());

    // Delete with no serial number: refused and reported, the card untouched.
    touch(sdcard::mountPoint() + "/keep.bin");
    child<QPushButton>("btnSDCard")->click();
    popup->findChild<QRadioButton*>("rdoDelete")->setChecked(true);
    popup->findChild<QPushButton*>("btnOk")->click();
    page->popupConfirmed();
    EXPECT_EQ(finish(), storage::ResultCardDataDeleteFailed);
    EXPECT_TRUE(QFileInfo::exists(sdcard::mountPoint() + "/keep.bin"));

    // Unmount: no question.
    child<QPushButton>("btnSDCard")->click();
    popup->findChild<QRadioButton*>("rdoUnmount")->setChecked(true);
    popup->findChild<QPushButton*>("btnOk")->click();
    EXPECT_TRUE(page->isStorageBusy());
    EXPECT_EQ(finish(), storage::ResultUnmounted);
    EXPECT_FALSE(ORVA::isSDCardMounted());
    EXPECT_EQ(page->sdCardState(), 1);
    EXPECT_EQ(child<QPushButton>("btnSDCard")->text(), "\nMount SD Card");
    EXPECT_EQ(toastTexts(),
              (QStringList{"SD card format success", "SD card data deletion failed", "SD Card unmounted"}));
}

TEST_F(HomePage, FailedFormatIsReportedNeverSuccess)
{
    QDir().mkpath(sdcard::standIn::cardFolder());
    ASSERT_TRUE(sdcard::standIn::insert());
    page->show();
    page->checkSdCardState();
    // Only mkfs.vfat is scripted to exit with code 1 and an error text.
    runner->script("mkfs.vfat", CommandResult{true, 1, "mkfs.fat: unable to open"});
    // Asks the confirmation question directly, without going through the SD popup.
    page->showReCheckPopup(storage::OpFormat);
    // The capture is created before the yes, so messages logged by the running action are caught.
    zav::test::MessageCapture capture;
    page->popupConfirmed();
    EXPECT_EQ(finish(), storage::ResultFormatFailed);
    EXPECT_TRUE(capture.contains("CWPageHome::storageControl : format failed"));
    EXPECT_EQ(toastTexts(), QStringList{"SD card formate fails"});
}

TEST_F(HomePage, UnknownResultsShowNoToast)
{
    zav::test::MessageCapture capture;
    // Results 9 and 42 both produce no toast. The log must name the function and report 42.
    page->showResultToast(9);
    page->showResultToast(42);
    EXPECT_TRUE(toastTexts().isEmpty());
    EXPECT_TRUE(capture.contains("CWPageHome::showResultToast"));
    EXPECT_TRUE(capture.contains("wrong result type : 42"));
}

TEST_F(HomePage, SwipeAsksForTheMenu)
{
    // Registration lets QSignalSpy record the EN_PAGES argument of reqChangePage; without it the
    // argument could not be stored.
    qRegisterMetaType<EN_PAGES>("EN_PAGES");
    QSignalSpy spy(page.get(), &CWPageHome::reqChangePage);
    // A swipe anywhere must ask exactly once for the menu page.
    emit page->swipe_any();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.first().at(0).value<EN_PAGES>(), PAGE_MENU);
}

}  // namespace
