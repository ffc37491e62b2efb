/*
 * Polls the LTE modem over a serial port and keeps its latest tagged replies. Each poll tick
 * reopens the port if needed and writes the network status query. Incoming bytes are cut into
 * lines, and each tagged line replaces the stored text for its tag. The getters parse that stored
 * text anew on every call. m_wanted gates the polling, portError closes a lost port and leaves the
 * reopen to the next tick, and m_failureReported makes each outage log once when it starts and
 * once when it ends.
 */
#include "lte/ltemanager.h"

#include "platform/device_paths.h"
#include "services/viewerlog.h"

#include <QStringList>

const char LTEManager::kNetworkStatusQuery[] = "AT@NSI\r";
const char LTEManager::kStatusQuery[] = "AT@STAT?\r";
const char LTEManager::kOwnNumberQuery[] = "AT+CNUM\r";
const char LTEManager::kNsiTag[] = "@NSI:";
const char LTEManager::kStatTag[] = "@STAT:";
const char LTEManager::kCnumTag[] = "+CNUM:";

namespace {
constexpr int kCnumFieldCount = 3;
constexpr int kCnumNumberField = 1;
}  // namespace

NsiInfo NsiInfo::parse(const QString& nsiText)
{
    // KeepEmptyParts keeps empty fields in the count, so "3,,,,LTE" still gives five fields;
    // dropping them would give two and fall back to the defaults.
    const QStringList fields = nsiText.split(QLatin1Char(','), Qt::KeepEmptyParts);
    NsiInfo info;
    // A reply with any other field count yields the defaults as a whole; for example "3,0,LTE"
    // (three fields) reads level "0", so fields of different replies never mix.
    if (fields.size() != kFieldCount)
        return info;
    info.level = fields[0];
    info.field2 = fields[1];
    info.field3 = fields[2];
    info.field4 = fields[3];
    info.networkState = fields[4];
    return info;
}

LTEManager::LTEManager(QObject* parent) : QObject(parent)
{
    m_pollTimer.setInterval(kPollIntervalMs);
    // The tick handler both reopens a lost port and sends the query, so no separate reconnect
    // timer is needed.
    connect(&m_pollTimer, &QTimer::timeout, this, &LTEManager::requsetGetInfo);
    connect(&m_port, &QSerialPort::readyRead, this, &LTEManager::readyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &LTEManager::portError);
}

LTEManager::~LTEManager() = default;

QString LTEManager::portName() const
{
    return QString::fromStdString(zav::platform::DevicePaths::map(zav::platform::kLteModemDevice));
}

void LTEManager::setPollInterval(int ms)
{
    m_pollTimer.setInterval(ms);
}

void LTEManager::open()
{
    // A second open() while already wanted neither restarts the timer nor resets the failure flag.
    if (m_wanted)
        return;
    m_wanted = true;
    // A fresh open() reports its first failure again, even if an earlier outage had already been
    // logged.
    m_failureReported = false;
    openPort();
    m_pollTimer.start();
}

bool LTEManager::openPort()
{
    if (m_port.isOpen())
        return true;
    // Drops a partial line left from the previous connection, so it cannot become the head of the
    // new connection's first line.
    m_lineBuffer.clear();
    m_port.setPortName(portName());
    m_port.setBaudRate(kBaudRate, QSerialPort::AllDirections);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (m_port.open(QIODevice::ReadWrite)) {
        // "opened" is logged only as the end of a reported outage; a first open that succeeds
        // stays quiet.
        if (m_failureReported)
            ZLOG() << "LTE modem port opened:" << m_port.portName();
        m_failureReported = false;
        return true;
    }
    // Reported once per outage; the poll timer tries again on every tick.
    if (!m_failureReported)
        ZLOG() << "LTE modem port open failed:" << m_port.portName() << m_port.errorString();
    m_failureReported = true;
    return false;
}

void LTEManager::close()
{
    m_wanted = false;
    m_pollTimer.stop();
    m_port.close();
    m_lineBuffer.clear();
}

bool LTEManager::isOpen() const
{
    return m_port.isOpen();
}

void LTEManager::portError(QSerialPort::SerialPortError error)
{
    const bool lost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                      error == QSerialPort::WriteError;
    // Other error kinds are ignored, and so are errors on an already closed port, so one loss is
    // logged only once.
    if (!lost || !m_port.isOpen())
        return;
    ZLOG() << "LTE modem port lost:" << m_port.portName() << m_port.errorString();
    // Setting the flag makes the next openPort() that succeeds log the recovery.
    m_failureReported = true;  // the reopen that succeeds says so
    m_port.close();
    m_lineBuffer.clear();
}

void LTEManager::requsetGetInfo()
{
    // Stopping and starting again counts the next interval from the end of this tick.
    m_pollTimer.stop();
    if (!m_wanted)
        return;
    // The length leaves out the array's terminating NUL.
    if (openPort())
        m_port.write(kNetworkStatusQuery, qint64(sizeof kNetworkStatusQuery - 1));
    // The timer restarts even when the open failed, so the port is tried again on every tick.
    m_pollTimer.start();
}

void LTEManager::readyRead()
{
    newDataReceived(m_port.readAll());
}

void LTEManager::newDataReceived(QByteArray data)
{
    // Everything from the first NUL byte of a read onward is dropped, including any bytes after it
    // in the same read.
    const int zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    m_lineBuffer.append(data);
    int start = 0;
    // start marks the first byte not yet used. For the buffer "@NSI: 3\r\n@ST", the loop takes the
    // line "@NSI: 3" with its "\r" cut off, start becomes 9, and the remove below leaves "@ST" for
    // the next read.
    for (int end = m_lineBuffer.indexOf('\n'); end >= 0; end = m_lineBuffer.indexOf('\n', start)) {
        int length = end - start;
        if (length > 0 && m_lineBuffer.at(end - 1) == '\r')
            --length;
        takeLine(QString::fromUtf8(m_lineBuffer.constData() + start, length));
        start = end + 1;
    }
    m_lineBuffer.remove(0, start);
    // The check runs after the complete lines are removed, so only an unterminated tail longer
    // than kMaxLineBytes is dropped.
    if (m_lineBuffer.size() > kMaxLineBytes) {
        ZLOG() << "LTE modem line too long, dropped:" << m_lineBuffer.size() << "bytes";
        m_lineBuffer.clear();
    }
}

void LTEManager::takeLine(const QString& line)
{
    // Short lines, such as a bare "OK", are skipped before the tags are searched.
    if (line.size() < kMinLineChars)
        return;
    // Pairs each tag with the reply member it fills, so one loop stores every kind of reply.
    struct Tag {
        const char* text;
        QString LteReplyInfo::*value;
    };
    static const Tag kTags[] = {
        {kNsiTag, &LteReplyInfo::nsi},
        {kStatTag, &LteReplyInfo::stat},
        {kCnumTag, &LteReplyInfo::cnum},
    };
    // The first tag in table order that appears anywhere in the line wins. A line with no tag,
    // such as an echo or "ERROR", leaves the stored replies unchanged.
    for (const Tag& tag : kTags) {
        const QLatin1String text(tag.text);
        const int at = line.indexOf(text);
        if (at >= 0) {
            // The rest of the line after the tag replaces the earlier value.
            m_replies.*tag.value = line.mid(at + text.size());
            return;
        }
    }
}

QString LTEManager::getSignalLevel() const
{
    // The stored reply is parsed on every call, so the getters always reflect the last reply.
    return NsiInfo::parse(m_replies.nsi).level;
}

QString LTEManager::getNetworkState() const
{
    return NsiInfo::parse(m_replies.nsi).networkState;
}

QString LTEManager::getPhoneNumber() const
{
    // The number is the middle one of exactly three fields. A comma inside a field changes the
    // count and gives "", and any quotes are returned as they stand.
    const QStringList fields = m_replies.cnum.split(QLatin1Char(','), Qt::KeepEmptyParts);
    return fields.size() == kCnumFieldCount ? fields[kCnumNumberField] : QString();
}
