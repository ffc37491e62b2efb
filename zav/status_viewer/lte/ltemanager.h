#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

// The texts of the modem's last reply line of each kind. The modem answers
// AT commands with lines ended by "\r\n"; the lines read here carry a tag
// and the value follows it up to the end of the line:
//   "@NSI: <level>,<f2>,<f3>,<f4>,<network state>"   (network status)
//   "@STAT: ..."                                      (modem status, kept only)
//   "+CNUM: <alpha>,<number>,<type>"                 (own number)
// A blank after the colon stays part of the value, so the level of
// "@NSI: 3,0,0,0,LTE" reads " 3".
struct LteReplyInfo {
    QString nsi;
    QString stat;
    QString cnum;
};

// The network status reply split into its five comma fields; any other
// number of fields gives the defaults ("0" and four empty texts).
struct NsiInfo {
    static constexpr int kFieldCount = 5;

    QString level = QStringLiteral("0");  // field 1: signal level, a small decimal number
    QString field2;
    QString field3;
    QString field4;
    QString networkState;  // field 5: shown to the user ("LTE", ...)

    static NsiInfo parse(const QString& nsiText);
};

// Talks to the LTE modem over its USB serial line (the device's modem port,
// 115200 baud, 8N1): while wanted open it asks for the network status every
// 10 s and keeps the last reply of each kind, from which it answers the
// signal level, the network state and the phone number. One per process
// (ORVA::getLTEManager); GUI thread only.
//
// A port that cannot be opened, or that goes away (the modem resets and
// re-enumerates), is reported once and opened again on every poll tick until
// close() is called. Reply bytes are gathered in a line buffer, so a line
// that arrives in several reads is judged whole.
class LTEManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 10000;
    static constexpr qint32 kBaudRate = 115200;
    // A line longer than this without its end is dropped: a modem does not
    // send such lines, so it is line noise.
    static constexpr int kMaxLineBytes = 4096;
    // Lines of this length or shorter carry no value.
    static constexpr int kMinLineChars = 6;

    static const char kNetworkStatusQuery[];  // "AT@NSI\r"
    static const char kStatusQuery[];         // "AT@STAT?\r" (never sent)
    static const char kOwnNumberQuery[];      // "AT+CNUM\r" (never sent)
    static const char kNsiTag[];              // "@NSI:"
    static const char kStatTag[];             // "@STAT:"
    static const char kCnumTag[];             // "+CNUM:"

    explicit LTEManager(QObject* parent = nullptr);
    ~LTEManager() override;

    // Opens the modem port (the device path through DevicePaths) and starts
    // the poll; the first query goes out one interval later. Does nothing
    // while already wanted open.
    void open();
    // Stops the poll and closes the port; the last replies are kept.
    void close();
    bool isOpen() const;

    QString getSignalLevel() const;   // NSI field 1, "0" before a five-field reply
    QString getNetworkState() const;  // NSI field 5, "" before one
    QString getPhoneNumber() const;   // CNUM field 2 of exactly three, else ""

    // For tests: the poll interval (default kPollIntervalMs) and what is kept.
    void setPollInterval(int ms);
    const QTimer& pollTimer() const { return m_pollTimer; }
    const LteReplyInfo& replies() const { return m_replies; }
    QString portName() const;

public slots:
    void readyRead();
    void newDataReceived(QByteArray data);
    void requsetGetInfo();

private slots:
    void portError(QSerialPort::SerialPortError error);

private:
    bool openPort();
    void takeLine(const QString& line);

    LteReplyInfo m_replies;
    QTimer m_pollTimer;
    QSerialPort m_port;
    QByteArray m_lineBuffer;  // bytes after the last complete line
    bool m_wanted = false;    // open() called and close() not since
    bool m_failureReported = false;
};
