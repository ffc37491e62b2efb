/*
 * Runs the CAN receive and transmit test page. Each numbered row of line edits describes a frame
 * (hex identifier, x for extended, channel, length, data bytes) that its send button parses into a
 * fixed-size payload sent through m_send. START locks the rows' checkboxes, identifiers and
 * channels and sends the checked rows as a filter list in mode 1; STOP unlocks them and sends mode
 * 0, and isStarted reads the state back from those locks. Received frames go on top of the table;
 * rows 6 and 7 can also repeat on a timer or answer a received identifier. Scan steps 16-id filter
 * blocks over every channel.
 */
#include "gui/service/cwpagecanrxtx.h"

#include <QDir>
#include <QHeaderView>
#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTime>
#include <QTimer>

#include "common/monitor_frame.h"
#include "gui/controls/textfit.h"
#include "services/orva.h"
#include "services/steadyclock.h"
#include "platform/device_paths.h"
#include "ui_cwpagecanrxtx.h"
#include "services/viewerlog.h"

namespace cantest {

namespace {

void appendLe32(QByteArray& bytes, quint32 value)
{
    // Little-endian: 0x123 appends 23 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

bool parseDecimal(const QString& text, int low, int high, int* out)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

}  // namespace

bool parseCanId(const QString& text, CanId* out)
{
    QString digits = text.trimmed();
    // A trailing x or X marks an extended identifier and is not a digit: "1FFx" gives id 0x1FF,
    // extended, while "x" alone leaves no digits and fails.
    const bool extended = digits.endsWith(QLatin1Char('x'), Qt::CaseInsensitive);
    if (extended)
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    bool ok = false;
    const quint32 id = digits.toUInt(&ok, 16);
    // The range depends on the kind, so a value valid as extended is refused when typed without
    // the x.
    if (!ok || id > (extended ? kMaxExtendedId : kMaxStandardId))
        return false;
    *out = CanId{id, extended};
    return true;
}

bool parseChannel(const QString& text, int* out)
{
    return parseDecimal(text, 0, kMaxChannel, out);
}

bool parseLength(const QString& text, int* out)
{
    int value = 0;
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    // A length out of range is clamped, not refused: "12" becomes kMaxDataBytes and "-1" becomes
    // 0. It is kept apart from the number of data bytes, which may differ.
    if (!ok)
        return false;
    *out = qBound(0, value, kMaxDataBytes);
    return true;
}

bool parseData(const QString& text, QByteArray* out)
{
    // Empty text gives no bytes and succeeds; each blank-separated part must be one or two hex
    // digits.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() > kMaxDataBytes)
        return false;
    QByteArray bytes;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2)
            return false;
        bytes.append(char(value));
    }
    *out = bytes;
    return true;
}

QByteArray sendPayload(const QString& idText, const QString& channelText, const QString& lengthText,
                       const QString& dataText, bool* extended)
{
    CanId id;
    int channel = 0;
    int length = 0;
    QByteArray data;
    // Any field that does not parse gives an empty payload and leaves *extended unchanged.
    if (!parseCanId(idText, &id) || !parseChannel(channelText, &channel) || !parseLength(lengthText, &length) ||
        !parseData(dataText, &data))
        return {};
    // Layout: channel byte, id as 4 bytes little-endian, length as 4 bytes little-endian, the data
    // bytes, then zeros up to kSendPayloadBytes; the extended kind travels only in the message
    // type the caller picks.
    QByteArray payload;
    payload.append(char(channel));
    appendLe32(payload, id.id);
    appendLe32(payload, quint32(length));
    payload.append(data);
    payload.append(QByteArray(kSendPayloadBytes - payload.size(), '\0'));
    *extended = id.extended;
    return payload;
}

QByteArray filterListPayload(quint8 mode, const std::vector<FilterEntry>& entries)
{
    // Mode byte, then 5 bytes per entry: the channel byte and the id little-endian with the
    // extended flag in it; mode 1 with two entries is 11 bytes.
    QByteArray payload(1, char(mode));
    for (const FilterEntry& entry : entries) {
        payload.append(char(entry.channel));
        appendLe32(payload, entry.id);
    }
    return payload;
}

QString idCellText(quint32 rawId)
{
    // The text has the form parseCanId reads back: an extended 0x1FF shows as "1FFx".
    if (rawId & kExtendedFlag)
        return QString::number(rawId & ~kExtendedFlag, 16).toUpper() + QLatin1Char('x');
    return QString::number(rawId, 16).toUpper();
}

QStringList rxCells(const RawCanData& frame, const QTime& now)
{
    // "0A FF ": every byte in upper-case hex and a blank.
    QString data;
    if (!frame.data.isEmpty())
        data = QString::fromLatin1(frame.data.toHex(' ').toUpper()) + QLatin1Char(' ');
    // The channel is the upper 16 bits of info and the length its low 4 bits; the five cells
    // follow the table's column order.
    return {now.toString(QStringLiteral("hh:mm:ss:zzz")), QString::number(frame.info >> 16), idCellText(frame.id),
            QString::number(frame.info & 0x0F), data};
}

int lineLimit(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok && value > 0 ? value : kDefaultLineLimit;
}

}  // namespace cantest

namespace {

constexpr int kColumnWidths[] = {125, 20, 120, 20, 220};
constexpr int kScanChannels = 6;
constexpr int kScanBlockIds = 16;
// Scan blocks start at 0, 16, ..., 2032, so each channel's 128 blocks cover ids 0..2047.
constexpr int kScanLastBlock = 2032;
// The bit-rate message's channel byte is the combo index plus this offset.
constexpr int kBitRateChannelOffset = 2;

}  // namespace

CWPageCANRxTx::CWPageCANRxTx(QWidget* parent) : IPage(parent), ui(new Ui::CWPageCANRxTx), m_clock(zav::viewer::steadyMs)
{
    ui->setupUi(this);
    // Every message leaves the page through m_send, which is set here to the ORVA call.
    m_send = [](quint8 type, const QByteArray& payload) {
        ORVA::getInstance()->sendToZav(type, payload.constData(), quint16(payload.size()));
    };
    m_model = new QStandardItemModel(this);
    initRxTable();
    zav::gui::fitTexts(this, zav::gui::kMinimumTextPoints);
    m_lineLimit = cantest::lineLimit(ui->lineEdit_BUFSIZE->text());
    ui->btnScan->setEnabled(false);
    connect(ui->btnCopy, &QPushButton::clicked, this, &CWPageCANRxTx::btnCopyClicked);

    // Only complete values can be typed: hexadecimal identifiers (x for
    // extended), channels, lengths and blank-separated data bytes.
    const QRegularExpression idPattern(QStringLiteral("[0-9A-Fa-f]{1,8}[xX]?"));
    const QRegularExpression dataPattern(QStringLiteral("( *[0-9A-Fa-f]{1,2}){0,8} *"));
    // Validators are chosen by the edit's object-name prefix; an edit matching none, such as the
    // period and buffer-size fields, takes whole numbers 0..1000000.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        const QString name = edit->objectName();
        if (name.startsWith(QLatin1String("lineEdit_ID")) || name.startsWith(QLatin1String("lineEdit_RESP")))
            edit->setValidator(new QRegularExpressionValidator(idPattern, edit));
        else if (name.startsWith(QLatin1String("lineEdit_CH")))
            edit->setValidator(new QIntValidator(0, cantest::kMaxChannel, edit));
        else if (name.startsWith(QLatin1String("lineEdit_DLC")))
            edit->setValidator(new QIntValidator(0, cantest::kMaxDataBytes, edit));
        else if (name.startsWith(QLatin1String("lineEdit_DATA")))
            edit->setValidator(new QRegularExpressionValidator(dataPattern, edit));
        else
            edit->setValidator(new QIntValidator(0, 1000000, edit));
    }

    // Rows 6 and 7 each get a single-shot timer that sends the row again; sendRow re-arms it
    // through scheduleRepeat, so each period counts from the last send.
    for (int i = 0; i < 2; ++i) {
        m_repeatTimers[i] = new QTimer(this);
        m_repeatTimers[i]->setSingleShot(true);
        const int row = 6 + i;
        connect(m_repeatTimers[i], &QTimer::timeout, this, [this, row] { sendRow(row); });
    }
    m_scanTimer = new QTimer(this);
    m_scanTimer->setSingleShot(true);
    connect(m_scanTimer, &QTimer::timeout, this, &CWPageCANRxTx::scanStep);
}

CWPageCANRxTx::~CWPageCANRxTx()
{
    delete ui;
}

void CWPageCANRxTx::initRxTable()
{
    m_model->setColumnCount(5);
    ui->tableWidget->setModel(m_model);
    ui->tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    ui->tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->tableWidget->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setColumnWidths();
}

void CWPageCANRxTx::setColumnWidths()
{
    for (int column = 0; column < 5; ++column)
        ui->tableWidget->setColumnWidth(column, kColumnWidths[column]);
}

bool CWPageCANRxTx::isStarted() const
{
    // There is no separate flag: lockRows disables checkBox_0 on START and enables it on STOP.
    return !ui->checkBox_0->isEnabled();
}

void CWPageCANRxTx::enter(EN_PAGES)
{
    // Painting runs only while the page is shown; received frames are still added to the model
    // while it is away.
    setUpdatesEnabled(true);
}

void CWPageCANRxTx::leave()
{
    setUpdatesEnabled(false);
}

void CWPageCANRxTx::retranslate()
{
    ui->retranslateUi(this);
    // The start button names what its next press does, also after a change
    // of language.
    if (isStarted())
        ui->btnStartStop->setText(tr("STOP"));
    zav::gui::fitTexts(this, zav::gui::kMinimumTextPoints);
}

void CWPageCANRxTx::swiped()
{
    emit reqChangePage(PAGE_MENU);
}

// The bus echoes every frame to its sender; a frame this page sent a moment
// ago is not answered, so two answering rows cannot play ping-pong.
bool CWPageCANRxTx::isOwnEcho(const RawCanData& data)
{
    const qint64 now = m_clock();
    // m_sent is in send order, so the stale entries are all at the front.
    while (!m_sent.empty() && now - m_sent.front().atMs > kOwnEchoWindowMs)
        m_sent.pop_front();
    const bool extended = data.id & cantest::kExtendedFlag;
    const quint32 id = data.id & ~cantest::kExtendedFlag;
    for (auto it = m_sent.begin(); it != m_sent.end(); ++it) {
        if (it->channel == data.channel() && it->id == id && it->extended == extended) {
            // One sent frame hides only one echo, since its entry is removed on the first match.
            m_sent.erase(it);
            return true;
        }
    }
    return false;
}

void CWPageCANRxTx::CAN_RXTXSlot(RawCanData data)
{
    insertRxRow(data);
}

void CWPageCANRxTx::insertRxRow(const RawCanData& data)
{
    const QStringList cells = cantest::rxCells(data, QTime::currentTime());
    QList<QStandardItem*> items;
    for (const QString& cell : cells)
        items << new QStandardItem(cell);
    m_model->insertRow(0, items);
    setColumnWidths();

    if (!isOwnEcho(data)) {
        const QString bareId = cantest::idCellText(data.id & ~cantest::kExtendedFlag);
        const QLineEdit* channels[2] = {ui->lineEdit_CH6, ui->lineEdit_CH7};
        const QLineEdit* responses[2] = {ui->lineEdit_RESP6, ui->lineEdit_RESP7};
        const qint64 now = m_clock();
        for (int i = 0; i < 2; ++i) {
            const QString response = responses[i]->text().toUpper();
            // Channel and identifier are compared as text, against the received channel cell and
            // the uppercased response edit; row 6 is tried before row 7.
            if (response.isEmpty() || channels[i]->text() != cells[1] || response != bareId)
                continue;
            // The first matching row decides: within kMinResponseGapMs of its last answer nothing
            // is sent and row 7 is not tried; a negative time skips the gap check.
            if (m_lastResponseMs[i] >= 0 && now - m_lastResponseMs[i] < kMinResponseGapMs)
                break;
            m_lastResponseMs[i] = now;
            sendRow(6 + i);
            break;
        }
    }
    // The oldest rows are at the bottom and are dropped until the buffer size is met.
    while (m_model->rowCount() > m_lineLimit)
        m_model->removeRow(m_model->rowCount() - 1);
}

bool CWPageCANRxTx::sendRow(int row)
{
    const QString digit = QString::number(row);
    // Row edits are found by prefix plus row number, e.g. lineEdit_ID6 for row 6.
    auto edit = [&](const char* prefix) { return findChild<QLineEdit*>(QLatin1String(prefix) + digit); };
    const QString idText = edit("lineEdit_ID")->text();
    const QString channelText = edit("lineEdit_CH")->text();
    const QString lengthText = edit("lineEdit_DLC")->text();
    // Data may be empty; identifier, channel and length may not.
    if (idText.isEmpty() || channelText.isEmpty() || lengthText.isEmpty())
        return false;
    bool extended = false;
    const QByteArray payload = cantest::sendPayload(idText, channelText, lengthText, edit("lineEdit_DATA")->text(),
                                                    &extended);
    if (payload.isEmpty()) {
        ZLOG() << "[CAN_RX_TX] row" << row << "refused: identifier, channel, length or data out of range";
        return false;
    }
    cantest::CanId id;
    cantest::parseCanId(idText, &id);
    // The frame is recorded before it is sent, with the channel read as an unsigned byte, so
    // isOwnEcho can recognise its echo.
    m_sent.push_back(SentFrame{int(quint8(payload[0])), id.id, id.extended, m_clock()});
    m_send(extended ? MSG_CAN_SEND_EXT : MSG_CAN_SEND_STD, payload);
    // Rows 6 and 7 re-arm their repeat timer on every send, also one that answers a frame;
    // QTimer::start restarts a running timer, so an answer postpones the next periodic send by a
    // full period.
    if (row >= 6)
        scheduleRepeat(row);
    return true;
}

void CWPageCANRxTx::scheduleRepeat(int row)
{
    const bool periodic = row == 6 ? ui->checkBox_PERIOD6->isChecked() : ui->checkBox_PERIOD7->isChecked();
    const QString periodText = (row == 6 ? ui->lineEdit_PERIOD6 : ui->lineEdit_PERIOD7)->text();
    if (!periodic || !isStarted() || periodText.isEmpty())
        return;
    bool ok = false;
    int period = periodText.toInt(&ok);
    // An unreadable period or one below kMinPeriodMs uses kMinPeriodMs.
    if (!ok || period < kMinPeriodMs)
        period = kMinPeriodMs;
    m_repeatTimers[row - 6]->start(period);
}

void CWPageCANRxTx::on_btnSend_0_clicked()
{
    sendRow(0);
}
void CWPageCANRxTx::on_btnSend_1_clicked()
{
    sendRow(1);
}
void CWPageCANRxTx::on_btnSend_2_clicked()
{
    sendRow(2);
}
void CWPageCANRxTx::on_btnSend_3_clicked()
{
    sendRow(3);
}
void CWPageCANRxTx::on_btnSend_4_clicked()
{
    sendRow(4);
}
void CWPageCANRxTx::on_btnSend_5_clicked()
{
    sendRow(5);
}
void CWPageCANRxTx::on_btnSend_6_clicked()
{
    sendRow(6);
}
void CWPageCANRxTx::on_btnSend_7_clicked()
{
    sendRow(7);
}

void CWPageCANRxTx::sendFilterList(quint8 mode)
{
    std::vector<cantest::FilterEntry> entries;
    for (int row = 0; row < kRowCount; ++row) {
        const QString digit = QString::number(row);
        const auto* box = findChild<QCheckBox*>(QStringLiteral("checkBox_") + digit);
        const QString idText = findChild<QLineEdit*>(QStringLiteral("lineEdit_ID") + digit)->text();
        const QString channelText = findChild<QLineEdit*>(QStringLiteral("lineEdit_CH") + digit)->text();
        cantest::CanId id;
        int channel = 0;
        // Unchecked rows and rows whose identifier or channel is empty or out of range are left
        // out without a log line.
        if (!box->isChecked() || idText.isEmpty() || channelText.isEmpty())
            continue;
        if (!cantest::parseCanId(idText, &id) || !cantest::parseChannel(channelText, &channel))
            continue;
        // The extended kind is carried as the flag bit in the id.
        entries.push_back({channel, id.id | (id.extended ? cantest::kExtendedFlag : 0u)});
    }
    m_send(MSG_CAN_FILTER_LIST, cantest::filterListPayload(mode, entries));
}

void CWPageCANRxTx::lockRows(bool locked)
{
    for (int row = 0; row < kRowCount; ++row) {
        const QString digit = QString::number(row);
        findChild<QCheckBox*>(QStringLiteral("checkBox_") + digit)->setEnabled(!locked);
        findChild<QLineEdit*>(QStringLiteral("lineEdit_ID") + digit)->setEnabled(!locked);
        findChild<QLineEdit*>(QStringLiteral("lineEdit_CH") + digit)->setEnabled(!locked);
    }
    // Length, data and period edits stay editable while started, so frames can still be changed;
    // the buffer size stays fixed until STOP.
    ui->lineEdit_BUFSIZE->setEnabled(!locked);
}

void CWPageCANRxTx::on_btnStartStop_clicked()
{
    if (!isStarted()) {
        ui->btnStartStop->setText(tr("STOP"));
        lockRows(true);
        sendFilterList(1);
        // The buffer size is taken only here, as its edit stays locked until STOP.
        m_lineLimit = cantest::lineLimit(ui->lineEdit_BUFSIZE->text());
        ui->btnScan->setEnabled(true);
    } else {
        ui->btnStartStop->setText(tr("START"));
        lockRows(false);
        sendFilterList(0);
        ui->btnScan->setEnabled(false);
    }
}

void CWPageCANRxTx::on_btnScan_clicked()
{
    // A scan in progress has m_scanChannel at 0 or above, so pressing again does nothing.
    if (m_scanChannel >= 0)
        return;
    scan_all_ch_msg();
}

void CWPageCANRxTx::scan_all_ch_msg()
{
    // START/STOP is disabled so the page cannot stop or restart while the scan drives the filter
    // list.
    ui->btnStartStop->setEnabled(false);
    m_scanChannel = 0;
    m_scanBlock = 0;
    m_scanRestorePending = false;
    scanStep();
}

void CWPageCANRxTx::scanStep()
{
    // The block set by the previous step is first cleared with a mode-0 list of the rows, then the
    // next block is chosen: after 2032 comes block 0 of the next channel.
    if (m_scanRestorePending) {
        sendFilterList(0);
        m_scanRestorePending = false;
        m_scanBlock += kScanBlockIds;
        if (m_scanBlock > kScanLastBlock) {
            m_scanBlock = 0;
            ++m_scanChannel;
        }
    }
    // After channel 5 the scan ends: the buttons are restored and a last mode-0 list is sent.
    if (m_scanChannel >= kScanChannels) {
        m_scanChannel = -1;
        ui->btnStartStop->setEnabled(true);
        ui->btnScan->setText(tr("Scan"));
        sendFilterList(0);
        return;
    }
    ui->btnScan->setText(QStringLiteral("CH: %1").arg(m_scanChannel));
    std::vector<cantest::FilterEntry> entries;
    for (int i = 0; i < kScanBlockIds; ++i)
        entries.push_back({m_scanChannel, quint32(m_scanBlock + i)});
    m_send(MSG_CAN_FILTER_LIST, cantest::filterListPayload(1, entries));
    m_scanRestorePending = true;
    m_scanTimer->start(kScanStepMs);
}

void CWPageCANRxTx::on_btnClear_clicked()
{
    // clear() also removes the columns, so the column count and widths are set again.
    m_model->clear();
    m_model->setColumnCount(5);
    setColumnWidths();
}

void CWPageCANRxTx::on_btnClockSet_clicked()
{
    QByteArray payload;
    payload.append(char(ui->comboBox_CanCh->currentIndex() + kBitRateChannelOffset));
    payload.append(char(ui->comboBox_ClockSpeed->currentIndex()));
    m_send(MSG_CAN_BITRATE, payload);
}

void CWPageCANRxTx::btnCopyClicked()
{
    if (!ORVA::isSDCardMounted()) {
        ZLOG() << "[CAN_RX_TX]No SD Card";
        return;
    }
    if (m_model->rowCount() == 0) {
        ZLOG() << "[CAN_RX_TX]No data in table list";
        return;
    }
    const QString card = QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kSdCardMount));
    const QString folder = QStringLiteral("%1/%2/can_log").arg(card, ORVA::getSerialNumber());
    // QDir::mkdir makes only the last folder, and returns false without change when it already
    // exists.
    QDir().mkdir(folder);
    QString text;
    QTextStream out(&text);
    // Rows are read from the bottom up, so the file lists frames oldest first; each cell ends with
    // a tab, each row with a newline.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        for (int column = 0; column < m_model->columnCount(); ++column) {
            const QStandardItem* item = m_model->item(row, column);
            out << (item ? item->text() : QString()) << '\t';
        }
        out << '\n';
    }
    out.flush();
    // A copy never replaces another (two in one second get "_2", ...) and
    // appears only complete.
    const QString written = ORVA::writeNewFileAtomically(
        folder, ORVA::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")), QStringLiteral(".txt"),
        text.toUtf8());
    if (written.isEmpty())
        ZLOG() << "[UI] Log file open failed!";
}
