// The raw CAN view: row texts, the two listing modes, the row limit, pause
// and play, and frames that arrive while the view is hidden; then the same
// view behind the visualization page, fed by the real live-data link.

#include "gui/visualization/cwpagevisualization.h"
#include "support/event_wait.h"
#include "gui/visualization/cwvisualizationcanview.h"
#include "gui/visualization/rawcantablemodel.h"
#include "links/tcpserver.h"
#include "viz_test_fixture.h"

#include "common/visual_frame.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QHostAddress>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTcpSocket>

#include <deque>
#include <functional>
#include <random>
#include <string>

namespace {

RawCanData frame(quint32 id, QByteArray data, quint32 info = 0)
{
    RawCanData f;
    f.id = id;
    f.data = std::move(data);
    f.info = info ? info : static_cast<quint32>(f.data.size());
    return f;
}

// The table's views hear of new rows when the GUI thread's event loop turns.
int rowCount(const CWVisualizationCanView& view)
{
    QCoreApplication::processEvents();
    return view.model()->rowCount();
}

QString cell(const CWVisualizationCanView& view, int row, int column)
{
    QCoreApplication::processEvents();
    return view.model()->index(row, column).data().toString();
}

class CanViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.show();
        ASSERT_TRUE(view->isVisible());
    }
    widgettest::Host host;
    CWVisualizationCanView* view = new CWVisualizationCanView(&host);
};

}  // namespace

TEST_F(CanViewTest, RowTextsFollowTheFrame)
{
    struct Case {
        const char* name;
        quint32 id;
        QByteArray data;
        const char* idText;
        const char* dataText;
    };
    const Case cases[] = {
        {"standard, lower-case hex", 0x7DF, QByteArray("\x01\xA2", 2), "0x7df", "0x01 A2 "},
        {"extended keeps bit 31", 0x98FEF100u, QByteArray(8, '\xFF'), "0x98fef100", "0xFF FF FF FF FF FF FF FF "},
        {"no data bytes", 0x1, QByteArray(), "0x1", "0x"},
    };
    view->toggleViewMode(CAN_VIEW_BY_TIME);
    for (const Case& c : cases)
        view->addCanData(frame(c.id, c.data));
    ASSERT_EQ(rowCount(*view), 3);
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[2 - i];  // newest first
        EXPECT_EQ(cell(*view, i, 1), QLatin1String(c.idText)) << c.name;
        EXPECT_EQ(cell(*view, i, 3), QLatin1String(c.dataText)) << c.name;
        EXPECT_EQ(cell(*view, i, 2), QString::number(c.data.size())) << c.name;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\S+ (0[1-9]|1[0-2]):\\d\\d:\\d\\d$"))
                        .match(cell(*view, i, 0))
                        .hasMatch())
            << cell(*view, i, 0).toStdString();
    }
}

TEST_F(CanViewTest, ByIdentifierUpdatesTheRowInPlace)
{
    view->addCanData(frame(0x123, QByteArray("\x01", 1)));
    view->addCanData(frame(0x456, QByteArray("\x02", 1)));
    view->addCanData(frame(0x123, QByteArray("\x0A\x0B", 2)));
    ASSERT_EQ(rowCount(*view), 2);
    EXPECT_EQ(cell(*view, 0, 1), QStringLiteral("0x456"));  // order of first appearance, newest first
    EXPECT_EQ(cell(*view, 1, 1), QStringLiteral("0x123"));
    EXPECT_EQ(cell(*view, 1, 2), QStringLiteral("2"));
    EXPECT_EQ(cell(*view, 1, 3), QStringLiteral("0x0A 0B "));
}

TEST_F(CanViewTest, TheTableStaysBoundedInBothModes)
{
    for (EN_CAN_VIEW_MODE mode : {CAN_VIEW_BY_TIME, CAN_VIEW_BY_ID}) {
        view->toggleViewMode(mode);
        for (quint32 i = 0; i < 1001; ++i)
            view->addCanData(frame(i, QByteArray(1, char(i))));
        ASSERT_EQ(rowCount(*view), 999) << mode;
        EXPECT_EQ(cell(*view, 0, 1), QStringLiteral("0x3e8")) << mode;  // newest on top
        EXPECT_EQ(cell(*view, 998, 1), QStringLiteral("0x2")) << mode;  // the two oldest are gone
    }
    // By identifier, the rows that were cut lose their place: identifier 0
    // comes back as a new row; one still listed is updated where it is.
    view->addCanData(frame(0x0, QByteArray("\x55", 1)));
    EXPECT_EQ(rowCount(*view), 1000);
    EXPECT_EQ(cell(*view, 0, 1), QStringLiteral("0x0"));
    view->addCanData(frame(0x2, QByteArray("\x66", 1)));
    EXPECT_EQ(rowCount(*view), 1000);
    EXPECT_EQ(cell(*view, 999, 3), QStringLiteral("0x66 "));
    view->addCanData(frame(0x3e8, QByteArray("\x77", 1)));
    EXPECT_EQ(cell(*view, 1, 3), QStringLiteral("0x77 "));
}

// Frames in bursts of every size between publications, in both modes, with
// a table view attached and Qt's model tester checking every signal: after
// each publication the rows are exactly those of a plain list kept by the
// table's rules (insert at the top, above 1,000 rows cut to 999, by
// identifier an update in place), and the view's own table has as many rows.
TEST_F(CanViewTest, PublishedRowsFollowTheTableRulesWhateverTheBurst)
{
    for (EN_CAN_VIEW_MODE mode : {CAN_VIEW_BY_TIME, CAN_VIEW_BY_ID}) {
        view->toggleViewMode(mode);
        RawCanTableModel* model = view->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QTableView table;
        table.setModel(model);
        // A row above a count change keeps its frame while the change is told
        // (the tester compares only the time column, the same within a second).
        std::string above;
        const auto keepAbove = [&](const QModelIndex&, int first, int) {
            above = first > 0 ? model->index(first - 1, 1).data().toString().toStdString() : std::string();
        };
        const auto checkAbove = [&](const QModelIndex&, int first, int) {
            if (first > 0) {
                EXPECT_EQ(model->index(first - 1, 1).data().toString().toStdString(), above)
                    << mode << " row " << first - 1;
            }
        };
        const QMetaObject::Connection watched[] = {
            QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, keepAbove),
            QObject::connect(model, &QAbstractItemModel::rowsInserted, checkAbove),
            QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, keepAbove),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, checkAbove),
        };
        const QHeaderView* ownRows = view->findChild<QTableView*>(QStringLiteral("tableVCanData"))->verticalHeader();
        std::deque<std::pair<quint32, char>> expected;  // id, data byte; newest first
        std::mt19937 random(11);
        const int kBursts[] = {1, 5, 999, 1, 1, 2, 1200, 3, 1048, 17, 1, 640};
        char byte = 0;
        for (int burst : kBursts) {
            for (int i = 0; i < burst; ++i, ++byte) {
                const quint32 id = mode == CAN_VIEW_BY_ID ? random() % 1500 : random();
                view->addCanData(frame(id, QByteArray(1, byte)));
                auto listed = std::find_if(expected.begin(), expected.end(),
                                           [id](const std::pair<quint32, char>& row) { return row.first == id; });
                if (mode == CAN_VIEW_BY_ID && listed != expected.end()) {
                    listed->second = byte;
                    continue;
                }
                expected.emplace_front(id, byte);
                if (expected.size() > 1000)
                    expected.resize(999);
            }
            ASSERT_EQ(rowCount(*view), int(expected.size())) << mode << " burst " << burst;
            ASSERT_EQ(ownRows->count(), int(expected.size())) << mode << " burst " << burst;
            EXPECT_EQ(ownRows->length(), int(expected.size()) * ownRows->defaultSectionSize()) << mode;
            for (int row = 0; row < int(expected.size()); ++row) {
                ASSERT_EQ(model->index(row, 1).data().toString(), CWVisualizationCanView::idText(expected[row].first))
                    << mode << " row " << row;
                ASSERT_EQ(model->index(row, 3).data().toString(),
                          CWVisualizationCanView::dataText(QByteArray(1, expected[row].second)))
                    << mode << " row " << row;
            }
        }
        for (const QMetaObject::Connection& connection : watched)
            QObject::disconnect(connection);
    }
}

TEST_F(CanViewTest, ModeChoiceEmptiesTheTableEvenForTheCurrentMode)
{
    auto* byId = view->findChild<QRadioButton*>(QStringLiteral("radioSort_ID"));
    auto* byTime = view->findChild<QRadioButton*>(QStringLiteral("radioSort_Time"));
    ASSERT_TRUE(byId && byTime);
    EXPECT_TRUE(byId->isChecked());
    view->addCanData(frame(1, QByteArray()));
    byId->click();
    EXPECT_EQ(rowCount(*view), 0);
    EXPECT_EQ(view->viewMode(), CAN_VIEW_BY_ID);
    view->addCanData(frame(1, QByteArray()));
    byTime->click();
    EXPECT_EQ(rowCount(*view), 0);
    EXPECT_EQ(view->viewMode(), CAN_VIEW_BY_TIME);
    zav::test::MessageCapture capture;
    view->toggleViewMode(static_cast<EN_CAN_VIEW_MODE>(7));
    EXPECT_TRUE(capture.contains(QStringLiteral(": unknown mode : ")));
    EXPECT_EQ(view->viewMode(), CAN_VIEW_BY_TIME);
}

TEST_F(CanViewTest, PausedOrHiddenDropsFrames)
{
    auto* button = view->findChild<QPushButton*>(QStringLiteral("btnPlayPause"));
    EXPECT_EQ(button->text(), QStringLiteral("Pause"));
    view->addCanData(frame(1, QByteArray()));
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Play"));
    view->addCanData(frame(2, QByteArray()));
    EXPECT_EQ(rowCount(*view), 1);  // kept, nothing added
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Pause"));
    view->hide();
    view->addCanData(frame(3, QByteArray()));
    EXPECT_EQ(rowCount(*view), 1);
    view->show();
    view->addCanData(frame(4, QByteArray()));
    EXPECT_EQ(rowCount(*view), 2);
}

// ---- Through the live-data link ----------------------------------------------------

// The visualization page on screen, fed by a live-data server on a free port,
// and the engine's end of the link connected to it.
class CanViewLinkTest : public viztest::VizTest {
protected:
    void SetUp() override
    {
        viztest::VizTest::SetUp();
        page = new CWPageVisualization(host.get());
        host->show();
        server = std::make_unique<TcpServer>(nullptr, 0, hub);
        ASSERT_TRUE(server->StartServer());
        QObject::connect(server.get(), &TcpServer::transmitDataSignal, page, &CWPageVisualization::transmitDataSlot);
        engine.connectToHost(QHostAddress::LocalHost, server->serverPort());
        ASSERT_TRUE(engine.waitForConnected(zav::test::kEventWaitMs));
    }
    void TearDown() override
    {
        engine.abort();
        server.reset();
        host.reset();
        viztest::VizTest::TearDown();
    }

    // Writes count frames of 8 bytes (11 22 .. 88), identifiers id, id + 1, ...
    void send(quint32 id, int count)
    {
        std::vector<std::uint8_t> bytes;
        const std::uint8_t data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        for (int i = 0; i < count; ++i)
            zav::visual::appendCanRecord(bytes, VISUAL_CAN_FRAME, 1, id + i, data, 8);
        engine.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        engine.flush();
        sent += bytes.size();
    }
    // Whether the reader thread has handled everything sent so far.
    bool handledAll()
    {
        return QTest::qWaitFor([&] { return server->bytesHandled() == sent; }, zav::test::kEventWaitMs);
    }

    std::unique_ptr<widgettest::Host> host = std::make_unique<widgettest::Host>();
    CWPageVisualization* page = nullptr;  // child of host
    std::unique_ptr<TcpServer> server;
    QTcpSocket engine;
    quint64 sent = 0;  // bytes written by send
};

// As the main window wires them: raw frames cross to the GUI thread only
// while the view is on screen and playing.
TEST_F(CanViewLinkTest, FramesAreCarriedOnlyWhileTheViewListsThem)
{
    CWVisualizationCanView* view = page->canView();
    QObject::connect(view, &CWVisualizationCanView::showingChanged, server.get(), &TcpServer::setRawViewShowing);
    server->setRawViewShowing(view->isShowingFrames());
    ASSERT_FALSE(server->relay()->carries(RawCanRelay::Path::Pages));  // the preset page is shown

    struct Step {
        const char* what;
        std::function<void()> act;
        bool carried;
    };
    const Step steps[] = {
        {"preset page", [] {}, false},
        {"raw CAN view", [&] { page->rawCanPage(); }, true},
        {"paused", [&] { view->togglePausePlay(); }, false},
        {"playing again", [&] { view->togglePausePlay(); }, true},
        {"page hidden", [&] { page->hide(); }, false},
        {"page shown", [&] { page->show(); }, true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(server->relay()->carries(RawCanRelay::Path::Pages), step.carried) << step.what;
        const int before = page->frameCount();
        send(0x300, 2);
        ASSERT_TRUE(handledAll()) << step.what;
        if (step.carried) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->frameCount() == before + 2; }, zav::test::kEventWaitMs))
                << step.what;
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(page->frameCount(), before) << step.what;
        }
    }
    EXPECT_EQ(server->relay()->droppedFrames(), 0u);
}

TEST_F(CanViewLinkTest, FramesFromTheLiveDataLinkReachTheShownViewOnly)
{
    auto waitFrames = [&](int total) {
        return QTest::qWaitFor([&] { return page->frameCount() >= total; }, zav::test::kEventWaitMs);
    };

    // On the preset page the view is hidden: frames are dropped.
    send(0x100, 3);
    ASSERT_TRUE(waitFrames(3));
    CWVisualizationCanView* view = page->canView();
    EXPECT_EQ(rowCount(*view), 0);

    page->rawCanPage();
    ASSERT_TRUE(view->isVisible());
    send(0x98FEF100u, 1);  // extended, as the link delivers it: bit 31 set
    send(0x98FEF100u, 1);
    ASSERT_TRUE(waitFrames(5));
    ASSERT_EQ(rowCount(*view), 1);
    EXPECT_EQ(cell(*view, 0, 1), QStringLiteral("0x98fef100"));
    EXPECT_EQ(cell(*view, 0, 2), QStringLiteral("8"));
    EXPECT_EQ(cell(*view, 0, 3), QStringLiteral("0x11 22 33 44 55 66 77 88 "));

    view->togglePausePlay();
    send(0x200, 2);
    ASSERT_TRUE(waitFrames(7));
    EXPECT_EQ(rowCount(*view), 1);
    view->togglePausePlay();
    send(0x300, 1);
    ASSERT_TRUE(waitFrames(8));
    EXPECT_EQ(rowCount(*view), 2);
}
