#pragma once

#include <QByteArray>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>

#include "gui/shell/ipage.h"
#include "datahub/rawcandata.h"

class QStandardItemModel;
class QTimer;

namespace Ui {
class CWPageCANRxTx;
}

// Reading the CAN test page's edits and building its payloads. Every reader
// refuses a text that is not a complete, in-range value, so nothing
// half-typed reaches the bus.
namespace cantest {

inline constexpr quint32 kExtendedFlag = 0x80000000u;
inline constexpr quint32 kMaxStandardId = 0x7FF;
inline constexpr quint32 kMaxExtendedId = 0x1FFFFFFF;
inline constexpr int kMaxChannel = 18;
inline constexpr int kMaxDataBytes = 8;
// MSG_CAN_SEND_STD / MSG_CAN_SEND_EXT payload, 17 bytes:
//   +0 u8 channel, +1 u32 LE identifier (no flag bit), +5 u32 LE length 0..8,
//   +9 8 data bytes (zero-filled)
inline constexpr int kSendPayloadBytes = 17;

struct CanId {
    quint32 id = 0;
    bool extended = false;
};
// Hexadecimal identifier, a trailing "x"/"X" for an extended one; standard
// at most 0x7FF, extended at most 0x1FFFFFFF.
bool parseCanId(const QString& text, CanId* out);
// Decimal channel 0..18.
bool parseChannel(const QString& text, int* out);
// Decimal data length, limited to 0..8.
bool parseLength(const QString& text, int* out);
// Up to eight blank-separated hexadecimal bytes.
bool parseData(const QString& text, QByteArray* out);

// The send payload of one row; empty when a field is refused.
QByteArray sendPayload(const QString& idText, const QString& channelText, const QString& lengthText,
                       const QString& dataText, bool* extended);

// MSG_CAN_FILTER_LIST: u8 mode, then per entry u8 channel + u32 LE identifier
// (bit 31 for an extended identifier).
struct FilterEntry {
    int channel;
    quint32 id;  // with kExtendedFlag for an extended identifier
};
QByteArray filterListPayload(quint8 mode, const std::vector<FilterEntry>& entries);

// The five cells of a receive row (time, channel, identifier, length, data).
QStringList rxCells(const RawCanData& frame, const QTime& now);
// "1AB", or "1ABx" for bit 31 set.
QString idCellText(quint32 rawId);

// The line limit of the receive table; anything but a positive number
// gives the default.
inline constexpr int kDefaultLineLimit = 1000;
int lineLimit(const QString& text);

}  // namespace cantest

// The CAN receive/transmit test page (page 14).
class CWPageCANRxTx : public IPage {
    Q_OBJECT
public:
    using FrameSender = std::function<void(quint8 type, const QByteArray& payload)>;
    static constexpr int kRowCount = 8;
    static constexpr int kMinPeriodMs = 10;
    static constexpr int kScanStepMs = 30;
    // A row answers one identifier at most this often, so two answering
    // peers cannot flood the bus.
    static constexpr int kMinResponseGapMs = 10;
    // How long a sent frame is remembered to recognise its echo.
    static constexpr int kOwnEchoWindowMs = 1000;

    explicit CWPageCANRxTx(QWidget* parent = nullptr);
    ~CWPageCANRxTx() override;

    void setFrameSender(FrameSender sender) { m_send = std::move(sender); }
    // The clock of the response gap and the echo window: milliseconds that
    // never step back (the steady clock; tests step their own).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    QStandardItemModel* rxModel() const { return m_model; }
    int currentLineLimit() const { return m_lineLimit; }
    bool isStarted() const;

public slots:
    void enter(EN_PAGES previous) override;
    void leave() override;
    void retranslate() override;

    void swiped();
    void btnCopyClicked();
    void CAN_RXTXSlot(RawCanData data);
    void on_btnStartStop_clicked();
    void on_btnSend_0_clicked();
    void on_btnSend_1_clicked();
    void on_btnSend_2_clicked();
    void on_btnSend_3_clicked();
    void on_btnSend_4_clicked();
    void on_btnSend_5_clicked();
    void on_btnSend_6_clicked();
    void on_btnSend_7_clicked();
    void scan_all_ch_msg();
    void on_btnClear_clicked();
    void on_btnClockSet_clicked();
    void on_btnScan_clicked();

signals:
    void reqChangePage(EN_PAGES enPage);

private:
    struct SentFrame {
        int channel;
        quint32 id;
        bool extended;
        qint64 atMs;
    };
    void initRxTable();
    void setColumnWidths();
    void insertRxRow(const RawCanData& data);
    bool isOwnEcho(const RawCanData& data);
    bool sendRow(int row);
    void scheduleRepeat(int row);
    void sendFilterList(quint8 mode);
    void lockRows(bool locked);
    void scanStep();

    Ui::CWPageCANRxTx* ui;  // owned
    QStandardItemModel* m_model = nullptr;
    int m_lineLimit = cantest::kDefaultLineLimit;
    std::array<QTimer*, 2> m_repeatTimers{};  // rows 6 and 7
    std::array<qint64, 2> m_lastResponseMs{{-1, -1}};
    std::deque<SentFrame> m_sent;  // recent own frames, oldest first
    std::function<qint64()> m_clock;
    QTimer* m_scanTimer = nullptr;
    int m_scanChannel = -1;  // -1: no scan
    int m_scanBlock = 0;
    bool m_scanRestorePending = false;
    FrameSender m_send;
};
