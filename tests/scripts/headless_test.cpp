// The headless route of ./run.sh: scripts/headless.sh runs the real product on
// its own Xvfb screen and serves it through x11vnc and noVNC/websockify, on
// free ports picked by the test. A hand-written RFB client reads the
// framebuffer, a WebSocket client goes through websockify, and headless
// Chromium opens the noVNC page; the pixels are compared with the menu page's
// own images. Bad clients must not take the product down, and nothing may
// listen outside the loopback interface.
#include "support/event_wait.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 600;
constexpr int kTopBarHeight = 40;

using zav::test::kEventWaitMs;

// Where the menu page draws its Information and Settings buttons (page
// coordinates of cwpagemenu.ui; the page sits below the top bar).
const QRect kInformationButton(432, 285 + kTopBarHeight, 186, 186);
// The menu tiles' captions are the buttons' texts, drawn over the picture's
// lower part in the screen's language: only the glyph above is compared.
constexpr int kTileCaptionTop = 110;
const QRect kSettingButton(226, 285 + kTopBarHeight, 186, 186);

// Whether a process of this machine has text in its command line.
bool processRunsWith(const QByteArray& text)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text))
            return true;
    }
    return false;
}

bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

QString missingHeadlessTool()
{
    for (const char* tool : {"Xvfb", "x11vnc", "websockify", "xauth", "ss"})
        if (!haveTool(tool))
            return QString::fromLatin1(tool);
    if (!QFile::exists(QStringLiteral("/usr/share/novnc/vnc.html")))
        return QStringLiteral("novnc");
    return QString();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QImage shellImage(const char* name)
{
    QImage image(QStringLiteral(ZAV_SHELL_RES_DIR "/images/menu/") + QLatin1String(name));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Mean absolute difference per channel between a region of the screen and
// an image drawn stretched over it (0 = identical, 255 = opposite); only
// the image's opaque pixels count.
double meanDifference(const QImage& screen, const QRect& where, const QImage& expected, int rows)
{
    const QImage scaled = expected.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    int count = 0;
    // Inner samples only: the edges of a stretched image depend on the filter.
    for (int y = 8; y < std::min(rows, where.height() - 8); y += 3) {
        for (int x = 8; x < where.width() - 8; x += 3) {
            const QRgb a = screen.pixel(where.x() + x, where.y() + y);
            const QRgb b = scaled.pixel(x, y);
            if (qAlpha(b) != 255)
                continue;  // the rounded corners show the page behind
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            count += 3;
        }
    }
    return count == 0 ? 255.0 : sum / count;
}

// The screen shows the menu page: the Information button looks like its
// image, and clearly unlike the Settings button's image.
::testing::AssertionResult showsMenuPage(const QImage& screen, const QPoint& origin = QPoint())
{
    const QImage information = shellImage("information_normal.png");
    const QImage setting = shellImage("setting_normal.png");
    if (information.isNull() || setting.isNull())
        return ::testing::AssertionFailure() << "the menu images are missing in " ZAV_SHELL_RES_DIR;
    const QRect where = kInformationButton.translated(origin);
    if (!screen.rect().contains(where))
        return ::testing::AssertionFailure() << "the screen is too small";
    const double same = meanDifference(screen, where, information, kTileCaptionTop);
    const double other = meanDifference(screen, where, setting, kTileCaptionTop);
    if (same < 10.0 && other > same + 5.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "information button differs by " << same << " (settings image: " << other
                                         << ")";
}

// Reads size bytes; false when the connection ended or brought nothing for
// the limit of a wait. A screen's worth comes in many pieces, each an event
// of its own.
bool readExactly(QTcpSocket& socket, char* out, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kEventWaitMs))
            return false;
        const qint64 n = socket.read(out + done, size - done);
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

// GETs path from an HTTP server on this machine: the whole response, once
// its header and as many bytes as its Content-Length gives have come, or
// the server closed the connection; empty when the server went quiet for
// the limit of a wait before that. (A server may keep the connection open
// whatever the request asks: its silence does not tell that the response
// is whole.)
QByteArray httpGet(quint16 port, const QByteArray& path)
{
    QTcpSocket http;
    http.connectToHost(QHostAddress::LocalHost, port);
    if (!http.waitForConnected(kEventWaitMs))
        return QByteArray();
    http.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    static const QRegularExpression contentLength(QStringLiteral("(?im)^content-length:\\s*(\\d+)\\s*$"));
    QByteArray response;
    for (;;) {
        const int headerEnd = response.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QRegularExpressionMatch length = contentLength.match(
                QString::fromLatin1(response.left(headerEnd + 2)));
            if (length.hasMatch() && response.size() - (headerEnd + 4) >= length.captured(1).toLongLong())
                return response;
        }
        if (!http.waitForReadyRead(kEventWaitMs))
            return http.state() == QAbstractSocket::ConnectedState ? QByteArray() : response + http.readAll();
        response += http.readAll();
    }
}

QByteArray readExactly(QTcpSocket& socket, qint64 size, bool* ok)
{
    QByteArray data(int(size), '\0');
    *ok = readExactly(socket, data.data(), size);
    return data;
}

quint16 be16(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

quint32 be32(const QByteArray& b, int at)
{
    return (quint32(be16(b, at)) << 16) | be16(b, at + 2);
}

// A minimal RFB 3.8 client: security "None", one shared session, 32-bit
// true-colour pixels (little-endian, red at bit 16) and raw encoding only.
class RfbClient {
public:
    bool connectTo(quint16 port, QString* error)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(kEventWaitMs))
            return fail(error, "no connection");
        bool ok = false;
        const QByteArray version = readExactly(m_socket, 12, &ok);
        if (!ok || !version.startsWith("RFB 003."))
            return fail(error, "no protocol version");
        m_socket.write("RFB 003.008\n");
        const QByteArray count = readExactly(m_socket, 1, &ok);
        if (!ok || count[0] == 0)
            return fail(error, "no security types");
        const QByteArray types = readExactly(m_socket, quint8(count[0]), &ok);
        if (!ok || !types.contains('\x01'))
            return fail(error, "security type None not offered");
        m_socket.write(QByteArray(1, '\x01'));
        const QByteArray result = readExactly(m_socket, 4, &ok);
        if (!ok || be32(result, 0) != 0)
            return fail(error, "security handshake failed");
        m_socket.write(QByteArray(1, '\x01'));  // shared
        const QByteArray init = readExactly(m_socket, 24, &ok);
        if (!ok)
            return fail(error, "no server init");
        width = be16(init, 0);
        height = be16(init, 2);
        serverBitsPerPixel = quint8(init[4]);
        name = readExactly(m_socket, be32(init, 20), &ok);
        return ok || fail(error, "no desktop name");
    }

    void setTrueColour32()
    {
        QByteArray message(20, '\0');
        message[0] = 0;  // SetPixelFormat
        message[4] = 32;
        message[5] = 24;
        message[6] = 0;  // little-endian
        message[7] = 1;  // true colour
        message[9] = char(255);
        message[11] = char(255);
        message[13] = char(255);
        message[14] = 16;  // red shift
        message[15] = 8;
        message[16] = 0;
        m_socket.write(message);
        const char encodings[] = {2, 0, 0, 1, 0, 0, 0, 0};  // SetEncodings: raw only
        m_socket.write(encodings, sizeof encodings);
        m_bytesPerPixel = 4;
    }

    void requestFullUpdate()
    {
        const char request[] = {
            3, 0, 0, 0, 0, 0, char(width >> 8), char(width & 0xFF), char(height >> 8), char(height & 0xFF)};
        m_socket.write(request, sizeof request);
        m_socket.flush();
    }

    // Reads server messages until one framebuffer update has been applied.
    bool readUpdate(QImage* screen, QString* error)
    {
        if (screen->size() != QSize(width, height))
            *screen = QImage(width, height, QImage::Format_RGB32);
        bool ok = false;
        for (;;) {
            const QByteArray type = readExactly(m_socket, 1, &ok);
            if (!ok)
                return fail(error, "no server message");
            if (type[0] == 2)  // bell
                continue;
            if (type[0] == 3) {  // cut text
                const QByteArray head = readExactly(m_socket, 7, &ok);
                readExactly(m_socket, be32(head, 3), &ok);
                continue;
            }
            if (type[0] != 0)
                return fail(error, "unexpected server message");
            const QByteArray head = readExactly(m_socket, 3, &ok);
            const int rects = be16(head, 1);
            for (int i = 0; ok && i < rects; ++i) {
                const QByteArray r = readExactly(m_socket, 12, &ok);
                const int x = be16(r, 0), y = be16(r, 2), w = be16(r, 4), h = be16(r, 6);
                if (be32(r, 8) != 0)
                    return fail(error, "not a raw rectangle");
                const QByteArray pixels = readExactly(m_socket, qint64(w) * h * m_bytesPerPixel, &ok);
                if (!ok)
                    break;
                for (int row = 0; row < h && m_bytesPerPixel == 4; ++row)
                    for (int col = 0; col < w; ++col) {
                        const auto* p = reinterpret_cast<const uchar*>(pixels.constData()) + (row * w + col) * 4;
                        if (x + col < width && y + row < height)
                            screen->setPixel(x + col, y + row, qRgb(p[2], p[1], p[0]));
                    }
            }
            return ok || fail(error, "short rectangle");
        }
    }

    QTcpSocket& socket() { return m_socket; }

    int width = 0;
    int height = 0;
    int serverBitsPerPixel = 0;
    QByteArray name;

private:
    static bool fail(QString* error, const char* what)
    {
        if (error)
            *error = QString::fromLatin1(what);
        return false;
    }

    QTcpSocket m_socket;
    int m_bytesPerPixel = 4;
};

// A minimal WebSocket client (RFC 6455): handshake, masked client frames,
// unmasked server frames of any length.
class WebSocketClient {
public:
    bool open(quint16 port, const QByteArray& path, const QByteArray& protocol, QString* error)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(kEventWaitMs)) {
            *error = QStringLiteral("no connection");
            return false;
        }
        QByteArray key(16, '\0');
        for (char& c : key)
            c = char(QRandomGenerator::global()->bounded(256));
        const QByteArray key64 = key.toBase64();
        QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key64 +
                             "\r\nSec-WebSocket-Version: 13\r\n";
        if (!protocol.isEmpty())
            request += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
        m_socket.write(request + "\r\n");
        QByteArray response;
        while (!response.contains("\r\n\r\n")) {
            if (!m_socket.waitForReadyRead(kEventWaitMs)) {
                *error = QStringLiteral("no handshake answer");
                return false;
            }
            response += m_socket.readAll();
        }
        const int end = response.indexOf("\r\n\r\n") + 4;
        m_pending = response.mid(end);
        const QByteArray accept = QCryptographicHash::hash(key64 + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                           QCryptographicHash::Sha1)
                                      .toBase64();
        if (!response.startsWith("HTTP/1.1 101") || !response.contains(accept)) {
            *error = QString::fromLatin1(response.left(end));
            return false;
        }
        return true;
    }

    void sendText(const QByteArray& payload)
    {
        QByteArray frame;
        frame.append(char(0x81));
        const quint32 mask = QRandomGenerator::global()->generate();
        if (payload.size() < 126) {
            frame.append(char(0x80 | payload.size()));
        } else {
            frame.append(char(0x80 | 126));
            frame.append(char(payload.size() >> 8));
            frame.append(char(payload.size() & 0xFF));
        }
        const char maskBytes[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
        frame.append(maskBytes, 4);
        for (int i = 0; i < payload.size(); ++i)
            frame.append(char(payload[i] ^ maskBytes[i % 4]));
        m_socket.write(frame);
        m_socket.flush();
    }

    // One whole message (fragments joined); empty on failure.
    QByteArray readMessage()
    {
        QByteArray message;
        for (;;) {
            QByteArray head;
            if (!take(2, &head))
                return QByteArray();
            const bool final = quint8(head[0]) & 0x80;
            quint64 length = quint8(head[1]) & 0x7F;
            QByteArray extended;
            if (length == 126 && take(2, &extended))
                length = be16(extended, 0);
            else if (length == 127 && take(8, &extended))
                length = (quint64(be32(extended, 0)) << 32) | be32(extended, 4);
            QByteArray payload;
            if (!take(int(length), &payload))
                return QByteArray();
            message += payload;
            if (final)
                return message;
        }
    }

private:
    // size bytes of the stream; false when the connection ended or brought
    // nothing for the limit of a wait.
    bool take(int size, QByteArray* out)
    {
        while (m_pending.size() < size) {
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(kEventWaitMs))
                return false;
            m_pending += m_socket.readAll();
        }
        *out = m_pending.left(size);
        m_pending.remove(0, size);
        return true;
    }

    QTcpSocket m_socket;
    QByteArray m_pending;
};

// The command ./run.sh prints for starting the program again on its root by
// hand (zav_print_start_command of scripts/build-env.sh) for a screen
// ("window" or "headless"), given the root and the program relative to the
// checkout, as ./run.sh may name them: the one printed line that holds it,
// whole, as a user copies it. Empty when there is not exactly one.
QString byHandLine(const QString& screen, const QString& root)
{
    const QDir checkout(QStringLiteral(ZAV_SOURCE_DIR));
    QProcess shell;
    shell.setWorkingDirectory(checkout.path());
    shell.start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QStringLiteral(". scripts/build-env.sh && zav_print_start_command \"$1\" \"$2\" \"$3\""),
         QStringLiteral("by-hand"), checkout.relativeFilePath(root),
         checkout.relativeFilePath(QStringLiteral(ZAV_EXECUTABLE)), screen});
    if (!shell.waitForFinished(kEventWaitMs) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return QString();
    QStringList commands;
    for (const QString& line : QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("ZAV_ROOT=")))
            commands.append(line);
    return commands.size() == 1 ? commands.first() : QString();
}

// scripts/headless.sh with the product in a private device root prepared as
// ./run.sh prepares it, on free ports.
class HeadlessProduct {
public:
    enum class Start {
        Script,      // headless.sh with the program, as ./run.sh starts it
        ByHandLine,  // the line ./run.sh prints for a start by hand, run from another folder
    };

    // chosenDisplay: the X display number given as ZAV_DISPLAY (-1: none);
    // programsFirst: a folder whose programs the script finds before the
    // system's (none when empty).
    static constexpr int kPortAttempts = 5;

    explicit HeadlessProduct(int language, int chosenDisplay = -1, Start start = Start::Script,
                             const QString& programsFirst = QString())
    {
        const QString root = m_root.path();
        QProcess prepare;
        prepare.start(QStringLiteral("bash"),
                      {QStringLiteral(ZAV_SOURCE_DIR "/scripts/prepare-root.sh"), root, QStringLiteral(ZAV_BUILD_DIR)});
        prepare.waitForFinished(kEventWaitMs);
        QFile config(root + QStringLiteral("/home/orva/orva.config"));
        if (config.open(QIODevice::Append))
            config.write("Language=" + QByteArray::number(language) + "\n");
        config.close();

        // Ports picked free may be taken by another program before the
        // script looks at them (tests run side by side): the script then
        // refuses them at once, and the start is tried again on others.
        for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
            if (attempt > 0)
                m_output.clear();
            vncPort = freePort();
            webPort = freePort();
            while (webPort == vncPort)
                webPort = freePort();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("ZAV_ROOT"), root);
            env.insert(QStringLiteral("ZAV_VNC_PORT"), QString::number(vncPort));
            env.insert(QStringLiteral("ZAV_WEB_PORT"), QString::number(webPort));
            // The product's own links listen where the system puts them.
            env.insert(QStringLiteral("ZAV_LIVE_DATA_PORT"), QStringLiteral("0"));
            env.insert(QStringLiteral("ZAV_COMMAND_PORT"), QStringLiteral("0"));
            env.remove(QStringLiteral("ZAV_DISPLAY"));
            if (!programsFirst.isEmpty())
                env.insert(QStringLiteral("PATH"),
                           programsFirst + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
            if (chosenDisplay >= 0)
                env.insert(QStringLiteral("ZAV_DISPLAY"), QStringLiteral(":%1").arg(chosenDisplay));
            m_script.setProcessEnvironment(env);
            m_script.setProcessChannelMode(QProcess::MergedChannels);
            if (start == Start::ByHandLine) {
                byHand = byHandLine(QStringLiteral("headless"), root);
                env.remove(QStringLiteral("ZAV_ROOT"));  // the line names the root itself
                m_script.setProcessEnvironment(env);
                m_script.setWorkingDirectory(m_elsewhere.path());
                m_script.start(QStringLiteral("bash"), {QStringLiteral("-c"), byHand});
            } else {
                m_script.start(QStringLiteral("bash"),
                               {QStringLiteral(ZAV_SOURCE_DIR "/scripts/headless.sh"), QStringLiteral(ZAV_EXECUTABLE)});
            }
            QElapsedTimer timer;
            timer.start();
            const QRegularExpression processes(
                QStringLiteral("Processes: zav (\\d+), Xvfb (\\d+) \\(:(\\d+)\\), "
                               "x11vnc (\\d+), websockify (\\d+)"));
            while (timer.elapsed() < kEventWaitMs && m_script.state() != QProcess::NotRunning) {
                m_script.waitForReadyRead(200);
                m_output += m_script.readAll();
                const QRegularExpressionMatch match = processes.match(QString::fromUtf8(m_output));
                if (match.hasMatch()) {
                    zavPid = match.captured(1).toInt();
                    display = match.captured(3).toInt();
                    for (int group : {1, 2, 4, 5})
                        pids.push_back(match.captured(group).toInt());
                    break;
                }
            }
            if (started() || !portTaken())
                break;
            m_script.waitForFinished(kEventWaitMs);
        }
    }

    ~HeadlessProduct()
    {
        if (m_script.state() != QProcess::NotRunning) {
            m_script.terminate();
            if (!m_script.waitForFinished(kEventWaitMs))
                m_script.kill();
        }
    }

    bool started() const { return zavPid > 0; }
    // The script refused a port another program took after it was picked.
    bool portTaken() const
    {
        return m_output.contains("(ZAV_VNC_PORT) is already in use") ||
               m_output.contains("(ZAV_WEB_PORT) is already in use");
    }
    bool zavRunning() const { return zavPid > 0 && ::kill(zavPid, 0) == 0; }
    QByteArray output()
    {
        m_output += m_script.readAll();
        return m_output;
    }
    QProcess& script() { return m_script; }

    // Waits for a line containing text that appears after this call.
    bool awaitNewOutput(const QByteArray& text)
    {
        const int seen = output().size();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kEventWaitMs) {
            m_script.waitForReadyRead(200);
            if (output().indexOf(text, seen) >= 0)
                return true;
        }
        return false;
    }

    // SIGTERM to the script, as Ctrl+C or a service manager sends it; its
    // exit code, or -1 when it did not end.
    int stop()
    {
        m_script.terminate();
        if (!m_script.waitForFinished(kEventWaitMs))
            return -1;
        output();
        return m_script.exitCode();
    }

    // Waits until the VNC screen shows the menu page; returns the last screen.
    QImage awaitMenuPage(QString* error)
    {
        QImage screen;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kEventWaitMs) {
            RfbClient client;
            if (client.connectTo(vncPort, error)) {
                client.setTrueColour32();
                client.requestFullUpdate();
                if (client.readUpdate(&screen, error)) {
                    const ::testing::AssertionResult menu = showsMenuPage(screen);
                    if (menu)
                        return screen;
                    *error = QString::fromStdString(menu.message());
                }
            }
            QThread::msleep(500);
        }
        return screen;
    }

    // Waits for a line containing text, whenever it came.
    bool awaitOutput(const QByteArray& text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(text)) {
            if (timer.elapsed() >= kEventWaitMs || m_script.state() == QProcess::NotRunning)
                return output().contains(text);
            m_script.waitForReadyRead(200);
        }
        return true;
    }

    quint16 vncPort = 0;
    quint16 webPort = 0;
    int zavPid = 0;
    int display = -1;
    std::vector<int> pids;  // zav, Xvfb, x11vnc, websockify
    QString byHand;         // the line run, when started by hand

private:
    QTemporaryDir m_root;
    QTemporaryDir m_elsewhere;  // the working folder of a start by hand
    QProcess m_script;
    QByteArray m_output;
};

// One product for every case of the suite (one process: SHARED_SUITES in
// CMakeLists.txt), started without a display by the line ./run.sh prints for
// a start by hand, from another folder: every case also shows that the line
// works as printed.
class HeadlessRoute : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (missingHeadlessTool().isEmpty())
            s_product = std::make_unique<HeadlessProduct>(0, -1, HeadlessProduct::Start::ByHandLine);
    }
    static void TearDownTestSuite() { s_product.reset(); }

    void SetUp() override
    {
        const QString missing = missingHeadlessTool();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(s_product->started()) << s_product->byHand.toStdString() << "\n" << s_product->output().constData();
    }

    static std::unique_ptr<HeadlessProduct> s_product;
};

std::unique_ptr<HeadlessProduct> HeadlessRoute::s_product;

// Without a display the line names scripts/headless.sh, and every path in it
// is absolute; the window is built on the virtual screen and the program
// goes on.
TEST_F(HeadlessRoute, TheByHandLineWithoutADisplayServesTheProgramsScreen)
{
    const std::string line = s_product->byHand.toStdString();
    EXPECT_TRUE(s_product->byHand.startsWith(QStringLiteral("ZAV_ROOT=/"))) << line;
    EXPECT_TRUE(s_product->byHand.contains(QStringLiteral("/scripts/headless.sh /"))) << line;
    EXPECT_TRUE(s_product->byHand.endsWith(QStringLiteral(" " ZAV_EXECUTABLE))) << line;
    EXPECT_TRUE(s_product->awaitOutput("[UI] Listening...")) << s_product->output().constData();
    EXPECT_TRUE(s_product->zavRunning()) << s_product->output().constData();
}

TEST_F(HeadlessRoute, VncClientSeesTheMenuPageOnA1024x600Framebuffer)
{
    RfbClient client;
    QString error;
    ASSERT_TRUE(client.connectTo(s_product->vncPort, &error)) << error.toStdString();
    EXPECT_EQ(client.width, kScreenWidth);
    EXPECT_EQ(client.height, kScreenHeight);
    EXPECT_EQ(client.name, QByteArray("zav"));

    const QImage screen = s_product->awaitMenuPage(&error);
    EXPECT_TRUE(showsMenuPage(screen)) << error.toStdString();
    if (qEnvironmentVariableIsSet("ZAV_TEST_SHOT_DIR"))
        screen.save(qEnvironmentVariable("ZAV_TEST_SHOT_DIR") + QStringLiteral("/vnc-menu.png"));
}

TEST_F(HeadlessRoute, MisbehavingClientsLeaveTheProductRunning)
{
    QString error;
    ASSERT_TRUE(showsMenuPage(s_product->awaitMenuPage(&error))) << error.toStdString();

    // A client that never sends SetPixelFormat gets the server's own format.
    {
        RfbClient client;
        ASSERT_TRUE(client.connectTo(s_product->vncPort, &error)) << error.toStdString();
        EXPECT_EQ(client.serverBitsPerPixel, 32);
        client.requestFullUpdate();
        QImage screen;
        EXPECT_TRUE(client.readUpdate(&screen, &error)) << error.toStdString();
    }
    // How long the misbehaving clients give each of their steps: they do not
    // wait for the server, whose answer, or refusal, the test does not ask.
    constexpr int kMisbehavingClientMs = 2000;
    // Garbage after the handshake, garbage instead of one, and a half handshake.
    {
        RfbClient client;
        ASSERT_TRUE(client.connectTo(s_product->vncPort, &error)) << error.toStdString();
        QByteArray junk(64 * 1024, '\0');
        for (char& c : junk)
            c = char(QRandomGenerator::global()->bounded(256));
        client.socket().write(junk);
        client.socket().waitForBytesWritten(kMisbehavingClientMs);
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, s_product->vncPort);
        ASSERT_TRUE(raw.waitForConnected(kEventWaitMs));
        raw.write(junk);
        raw.waitForBytesWritten(kMisbehavingClientMs);
        QTcpSocket half;
        half.connectToHost(QHostAddress::LocalHost, s_product->vncPort);
        ASSERT_TRUE(half.waitForConnected(kEventWaitMs));
        half.write("RFB 003.008\n\x01");
        half.waitForBytesWritten(kMisbehavingClientMs);
        QThread::msleep(500);
    }
    // A flood of connections, most of them dropped at once.
    {
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 200; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(QHostAddress::LocalHost, s_product->vncPort);
        }
        for (auto& socket : flood)
            socket->waitForConnected(kMisbehavingClientMs);
        for (size_t i = 0; i < flood.size(); i += 2)
            flood[i]->write("RFB 003.008\n");
        for (auto& socket : flood)
            socket->abort();
    }

    QThread::msleep(1000);
    EXPECT_TRUE(s_product->zavRunning()) << s_product->output().constData();
    // The screen is still served (x11vnc started again if it had ended).
    EXPECT_TRUE(showsMenuPage(s_product->awaitMenuPage(&error))) << error.toStdString();
    EXPECT_TRUE(s_product->zavRunning());
    EXPECT_FALSE(s_product->output().contains("Segmentation")) << s_product->output().constData();
    // ... and still logging: the network supervision's ping comes round
    // every few seconds (the engine's refusal lines come once a minute).
    EXPECT_TRUE(s_product->awaitNewOutput("would run: ping 8.8.8.8")) << s_product->output().constData();
}

TEST_F(HeadlessRoute, NothingListensOutsideLoopback)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-Hltnp")});
    ASSERT_TRUE(ss.waitForFinished(kEventWaitMs));
    const QStringList lines =
        QString::fromUtf8(ss.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int ours = 0;
    bool vncSeen = false, webSeen = false;
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 4)
            continue;
        const QString local = fields.at(3);
        const QString port = local.mid(local.lastIndexOf(QLatin1Char(':')) + 1);
        bool mine = port == QString::number(s_product->vncPort) || port == QString::number(s_product->webPort) ||
                    port == QString::number(6000 + s_product->display);
        for (int pid : s_product->pids)
            mine = mine || line.contains(QStringLiteral("pid=%1,").arg(pid));
        if (!mine)
            continue;
        ++ours;
        vncSeen = vncSeen || port == QString::number(s_product->vncPort);
        webSeen = webSeen || port == QString::number(s_product->webPort);
        EXPECT_TRUE(local.startsWith(QStringLiteral("127.0.0.1:")) || local.startsWith(QStringLiteral("[::1]:")))
            << line.toStdString();
    }
    EXPECT_TRUE(vncSeen);
    EXPECT_TRUE(webSeen);
    EXPECT_GE(ours, 2);
}

TEST_F(HeadlessRoute, NoVncPageIsServedAndItsWebSocketReachesTheVncServer)
{
    const QByteArray page = httpGet(s_product->webPort, "/vnc.html");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200") || page.startsWith("HTTP/1.0 200")) << page.left(200).constData();
    EXPECT_TRUE(page.contains("noVNC"));

    WebSocketClient socket;
    QString error;
    ASSERT_TRUE(socket.open(s_product->webPort, "/websockify", "binary", &error)) << error.toStdString();
    EXPECT_EQ(socket.readMessage(), QByteArray("RFB 003.008\n"));
}

bool processExists(int pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

bool displayInUse(int display)
{
    return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display));
}

// The script started the product and its servers (their four processes
// known), and the screen it serves shows the menu page.
::testing::AssertionResult servesTheMenuPage(HeadlessProduct& product)
{
    if (!product.started())
        return ::testing::AssertionFailure() << "not started:\n" << product.output().constData();
    QString error;
    if (!showsMenuPage(product.awaitMenuPage(&error)))
        return ::testing::AssertionFailure() << error.toStdString();
    if (product.pids.size() != 4u)
        return ::testing::AssertionFailure() << product.pids.size() << " processes named";
    return ::testing::AssertionSuccess();
}

// A display number well above the ones headless.sh picks by itself.
int freeHighDisplay()
{
    for (int display = 400 + (::getpid() % 200); display < 1000; ++display)
        if (!displayInUse(display))
            return display;
    return -1;
}

TEST(HeadlessScript, TerminationStopsTheProductFirstThenEveryServer)
{
    const QString missing = missingHeadlessTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    // On the display the user chose (ZAV_DISPLAY).
    const int chosen = freeHighDisplay();
    ASSERT_GE(chosen, 0);
    HeadlessProduct product(1, chosen);
    ASSERT_TRUE(servesTheMenuPage(product));
    EXPECT_EQ(product.display, chosen);
    for (int pid : product.pids)
        EXPECT_TRUE(processExists(pid)) << pid;

    EXPECT_EQ(product.stop(), 0) << product.output().constData();
    for (int pid : product.pids)
        EXPECT_FALSE(processExists(pid)) << pid;
    // The product wrote its buffered records on the way out.
    EXPECT_TRUE(product.output().contains("Save - ./data/")) << product.output().constData();
    // Nothing listens on its port: the kernel refuses a connection at once.
    constexpr int kRefusedConnectionMs = 1000;
    QTcpSocket vnc;
    vnc.connectToHost(QHostAddress::LocalHost, product.vncPort);
    EXPECT_FALSE(vnc.waitForConnected(kRefusedConnectionMs));
}

// A server that does not end on SIGTERM (x11vnc, held here as one hung in
// its own clean-up) is killed once its wait runs out, and the X server it
// draws from ends only after it: the stop leaves none of the servers
// running, whatever one of them does. The script runs as on a machine so
// busy that each pause of its waits lasts 2 s (a sleep of its own comes
// first on its PATH): its 5 s are kept by the clock, so the stop still ends
// a few seconds after them, where 50 pauses of a tenth would take 100 s.
TEST(HeadlessScript, AServerHungInItsStopIsKilledAndTheXServerEndsAfterIt)
{
    const QString missing = missingHeadlessTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir busyMachine;
    ASSERT_TRUE(busyMachine.isValid());
    QFile slowSleep(busyMachine.filePath(QStringLiteral("sleep")));
    ASSERT_TRUE(slowSleep.open(QIODevice::WriteOnly));
    slowSleep.write("#!/bin/sh\nexec /bin/sleep 2\n");
    slowSleep.close();
    ASSERT_TRUE(slowSleep.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    HeadlessProduct product(0, -1, HeadlessProduct::Start::Script, busyMachine.path());
    ASSERT_TRUE(servesTheMenuPage(product));
    const int xvfb = product.pids[1];
    const int x11vnc = product.pids[2];

    // Held, x11vnc leaves the SIGTERM of the stop pending, as a hung one
    // ignores it.
    ASSERT_EQ(::kill(x11vnc, SIGSTOP), 0);
    product.script().terminate();
    // Until x11vnc has ended, the X server stands: looked at in this order,
    // an X server gone while x11vnc still runs is one ended before it.
    bool xvfbEndedFirst = false;
    const QDeadlineTimer limit(zav::test::kEventWaitMs);
    while (product.script().state() != QProcess::NotRunning && !limit.hasExpired()) {
        const bool xvfbGone = !processExists(xvfb);
        if (xvfbGone && processExists(x11vnc))
            xvfbEndedFirst = true;
        product.script().waitForFinished(20);
    }
    ::kill(x11vnc, SIGCONT);  // a script that never ended leaves it to the fixture's clean-up
    ASSERT_EQ(product.script().state(), QProcess::NotRunning) << product.output().constData();
    EXPECT_FALSE(xvfbEndedFirst);
    EXPECT_EQ(product.script().exitCode(), 0) << product.output().constData();
    for (int pid : product.pids)
        EXPECT_FALSE(processExists(pid)) << pid;
    EXPECT_TRUE(product.output().contains("headless: x11vnc did not end within 5 s of SIGTERM; killed."))
        << product.output().constData();
    EXPECT_TRUE(zav::test::everyLineHasItsRow(product.output()));
    // Nothing listens on its port: the kernel refuses a connection at once.
    constexpr int kRefusedConnectionMs = 1000;
    QTcpSocket vnc;
    vnc.connectToHost(QHostAddress::LocalHost, product.vncPort);
    EXPECT_FALSE(vnc.waitForConnected(kRefusedConnectionMs));
}

// The pauses, in seconds, of the script's lines "x11vnc ended ...; starting
// it again in N s." in output, in order.
std::vector<int> vncRestartPauses(const QByteArray& output)
{
    static const QRegularExpression line(QStringLiteral("starting it again in (\\d+) s\\."));
    std::vector<int> pauses;
    for (QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(output)); it.hasNext();)
        pauses.push_back(it.next().captured(1).toInt());
    return pauses;
}

// x11vnc ends and another program takes its port before it is started
// again: the script tries again at growing intervals (no storm of restarts),
// the product keeps running, and the screen is served again once the port
// is free.
TEST(HeadlessScript, AnotherProgramOnTheVncPortIsWaitedOutWhileTheProductRuns)
{
    const QString missing = missingHeadlessTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    HeadlessProduct product(0);
    ASSERT_TRUE(servesTheMenuPage(product));

    // The script is held while x11vnc ends and the other program takes the
    // port: its restart of x11vnc comes after that, however long it takes.
    const auto script = static_cast<pid_t>(product.script().processId());
    ASSERT_EQ(::kill(script, SIGSTOP), 0);
    ::kill(product.pids[2], SIGKILL);  // x11vnc
    QTcpServer squatter;
    QElapsedTimer timer;
    timer.start();
    // The port is free once x11vnc has ended.
    while (!squatter.listen(QHostAddress::LocalHost, product.vncPort) && timer.elapsed() < kEventWaitMs)
        QThread::msleep(10);
    ::kill(script, SIGCONT);
    ASSERT_TRUE(squatter.isListening()) << "the port did not come free";
    // x11vnc ended, was started again, could not listen and ended again: the
    // second pause is twice the first, and each one after doubles again up
    // to 30 s.
    ASSERT_TRUE(product.awaitOutput("starting it again in 2 s.")) << product.output().constData();
    const std::vector<int> pauses = vncRestartPauses(product.output());
    ASSERT_GE(pauses.size(), 2u) << product.output().constData();
    EXPECT_EQ(pauses[0], 1) << product.output().constData();
    for (size_t i = 1; i < pauses.size(); ++i)
        EXPECT_EQ(pauses[i], std::min(2 * pauses[i - 1], 30)) << i << "\n" << product.output().constData();
    EXPECT_TRUE(product.zavRunning()) << product.output().constData();

    squatter.close();
    QString error;
    EXPECT_TRUE(showsMenuPage(product.awaitMenuPage(&error))) << error.toStdString();
    EXPECT_TRUE(product.zavRunning());
    EXPECT_EQ(product.stop(), 0) << product.output().constData();
}

// With a display, the line ./run.sh prints for a start by hand names the
// program itself by its absolute path, and works as printed from another
// folder (here with -v, which needs no display; HeadlessRoute runs the line
// of a machine without one).
TEST(HeadlessScript, TheByHandLineWithADisplayStartsTheProgramFromAnyFolder)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString line = byHandLine(QStringLiteral("window"), root.path());
    EXPECT_TRUE(line.startsWith(QStringLiteral("ZAV_ROOT=/"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" " ZAV_EXECUTABLE))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("headless.sh"))) << line.toStdString();
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(elsewhere.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral("bash"), {QStringLiteral("-c"), line + QStringLiteral(" -v")});
    ASSERT_TRUE(program.waitForFinished(kEventWaitMs));
    const QByteArray output = program.readAll();
    EXPECT_EQ(program.exitCode(), 0) << line.toStdString() << "\n" << output.constData();
    EXPECT_TRUE(output.contains("zav, r.")) << output.constData();
}

TEST(HeadlessScript, PortInUseGivesAClearMessageAndStartsNothing)
{
    const QString missing = missingHeadlessTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* variable;
        bool vncTaken;
    };
    for (const Case& c : {Case{"ZAV_VNC_PORT", true}, Case{"ZAV_WEB_PORT", false}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("ZAV_VNC_PORT"), QString::number(c.vncTaken ? taken.serverPort() : freePort()));
        env.insert(QStringLiteral("ZAV_WEB_PORT"), QString::number(c.vncTaken ? freePort() : taken.serverPort()));
        QProcess script;
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(ZAV_SOURCE_DIR "/scripts/headless.sh"), QStringLiteral(ZAV_EXECUTABLE)});
        ASSERT_TRUE(script.waitForFinished(kEventWaitMs));
        const QByteArray output = script.readAll();
        EXPECT_EQ(script.exitCode(), 1) << c.variable;
        EXPECT_TRUE(output.contains("port " + QByteArray::number(taken.serverPort()) + " (" + c.variable +
                                    ") is already in use"))
            << output.constData();
        EXPECT_FALSE(output.contains("Processes:")) << output.constData();
    }
}

TEST(HeadlessScript, ADisplayInUseOrNotANumberGivesAClearMessageAndStartsNothing)
{
    const QString missing = missingHeadlessTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    // The lock file an X server holds while it runs on that display, made
    // only where none stands: a server another run started on a number free
    // a moment ago keeps its own.
    int taken = -1;
    QFile lock;
    for (int tries = 0; tries < 100 && !lock.isOpen(); ++tries) {
        taken = freeHighDisplay();
        ASSERT_GE(taken, 0);
        lock.setFileName(QStringLiteral("/tmp/.X%1-lock").arg(taken));
        lock.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    ASSERT_TRUE(lock.isOpen()) << lock.errorString().toStdString();
    lock.close();
    struct Case {
        QString value;
        QByteArray message;
    };
    const Case cases[] = {
        {QStringLiteral(":%1").arg(taken),
         "display :" + QByteArray::number(taken) + " (ZAV_DISPLAY) is already in use"},
        {QStringLiteral("screen1"), "ZAV_DISPLAY=screen1 is not an X display number"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("ZAV_DISPLAY"), c.value);
        env.insert(QStringLiteral("ZAV_VNC_PORT"), QString::number(freePort()));
        env.insert(QStringLiteral("ZAV_WEB_PORT"), QString::number(freePort()));
        QProcess script;
        script.setProcessEnvironment(env);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(ZAV_SOURCE_DIR "/scripts/headless.sh"), QStringLiteral(ZAV_EXECUTABLE)});
        if (!script.waitForFinished(kEventWaitMs)) {
            ADD_FAILURE() << c.value.toStdString() << ": the script went on";
            script.terminate();  // its own stop takes down what it started
            script.waitForFinished(kEventWaitMs);
        }
        const QByteArray output = script.readAll();
        EXPECT_EQ(script.exitCode(), 1) << c.value.toStdString();
        EXPECT_TRUE(output.contains(c.message)) << output.constData();
        EXPECT_FALSE(output.contains("Processes:")) << output.constData();
    }
    lock.remove();
}

// Headless Chromium opens the noVNC page; its screenshot (through the
// DevTools protocol) shows the product's menu page.
class BrowserRoute : public ::testing::TestWithParam<int> {};

QJsonObject devToolsCall(WebSocketClient& socket, int id, const QByteArray& method, const QJsonObject& params)
{
    QJsonObject call{{QStringLiteral("id"), id},
                     {QStringLiteral("method"), QString::fromLatin1(method)},
                     {QStringLiteral("params"), params}};
    socket.sendText(QJsonDocument(call).toJson(QJsonDocument::Compact));
    for (int i = 0; i < 100; ++i) {
        const QJsonObject answer = QJsonDocument::fromJson(socket.readMessage()).object();
        if (answer.isEmpty())
            break;
        if (answer.value(QStringLiteral("id")).toInt() == id)
            return answer.value(QStringLiteral("result")).toObject();
    }
    return QJsonObject();
}

TEST_P(BrowserRoute, NoVncPageInChromiumShowsTheMenu)
{
    const QString missing = missingHeadlessTool();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
    if (!haveTool("chromium"))
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";

    HeadlessProduct product(GetParam());
    ASSERT_TRUE(product.started()) << product.output().constData();
    QString error;
    ASSERT_TRUE(showsMenuPage(product.awaitMenuPage(&error))) << error.toStdString();

    QTemporaryDir profile;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    const QString url = QStringLiteral("http://127.0.0.1:%1/vnc.html?autoconnect=true&resize=off").arg(product.webPort);
    browser.start(QStringLiteral("chromium"),
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                   QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                   QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path(),
                   QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--window-size=1200,900"), url});
    ASSERT_TRUE(browser.waitForStarted(kEventWaitMs));

    // The browser writes its DevTools port into the profile.
    QElapsedTimer timer;
    timer.start();
    quint16 devToolsPort = 0;
    while (devToolsPort == 0 && timer.elapsed() < kEventWaitMs) {
        QFile portFile(profile.path() + QStringLiteral("/DevToolsActivePort"));
        if (portFile.open(QIODevice::ReadOnly))
            devToolsPort = quint16(portFile.readLine().trimmed().toUInt());
        if (devToolsPort == 0)
            QThread::msleep(200);
    }
    ASSERT_NE(devToolsPort, 0) << browser.readAll().constData();

    const QByteArray listing = httpGet(devToolsPort, "/json/list");
    // The page's own DevTools socket (the list also holds the browser's UI).
    QByteArray pagePath;
    const QJsonArray targets = QJsonDocument::fromJson(listing.mid(listing.indexOf("\r\n\r\n") + 4)).array();
    for (const QJsonValue& target : targets) {
        const QJsonObject object = target.toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("page")) {
            const QString socketUrl = object.value(QStringLiteral("webSocketDebuggerUrl")).toString();
            pagePath = socketUrl.mid(socketUrl.indexOf(QStringLiteral("/devtools/"))).toUtf8();
            break;
        }
    }
    ASSERT_FALSE(pagePath.isEmpty()) << listing.constData();
    WebSocketClient devTools;
    ASSERT_TRUE(devTools.open(devToolsPort, pagePath, QByteArray(), &error)) << error.toStdString();

    // The canvas appears once noVNC has connected and drawn the first frame.
    int id = 0;
    QImage shot;
    QPoint origin;
    bool shown = false;
    timer.restart();
    while (!shown && timer.elapsed() < kEventWaitMs) {
        const QJsonObject where = devToolsCall(
            devTools, ++id, "Runtime.evaluate",
            {{QStringLiteral("expression"),
              QStringLiteral(
                  "(() => { const c = document.querySelector('#noVNC_container canvas') || "
                  "document.querySelector('canvas'); if (!c) return ''; const r = c.getBoundingClientRect(); "
                  "return Math.round(r.left) + ',' + Math.round(r.top) + ',' + c.width; })()")}});
        const QStringList rect = where.value(QStringLiteral("result"))
                                     .toObject()
                                     .value(QStringLiteral("value"))
                                     .toString()
                                     .split(QLatin1Char(','));
        if (rect.size() == 3 && rect.at(2).toInt() == kScreenWidth) {
            origin = QPoint(rect.at(0).toInt(), rect.at(1).toInt());
            const QJsonObject capture = devToolsCall(devTools, ++id, "Page.captureScreenshot", {});
            shot = QImage::fromData(QByteArray::fromBase64(capture.value(QStringLiteral("data")).toString().toLatin1()),
                                    "PNG");
            shown = !shot.isNull() && showsMenuPage(shot.convertToFormat(QImage::Format_RGB32), origin);
        }
        if (!shown)
            QThread::msleep(500);
    }
    if (!shot.isNull() && qEnvironmentVariableIsSet("ZAV_TEST_SHOT_DIR"))
        shot.save(qEnvironmentVariable("ZAV_TEST_SHOT_DIR") +
                  (GetParam() == 0 ? QStringLiteral("/browser-korean.png") : QStringLiteral("/browser-english.png")));
    EXPECT_TRUE(shown) << (shot.isNull() ? "no screenshot"
                                         : showsMenuPage(shot.convertToFormat(QImage::Format_RGB32), origin).message());
    browser.terminate();
    if (!browser.waitForFinished(kEventWaitMs))
        browser.kill();
    // The browser's helper processes outlive it for a moment and still write
    // into the profile: the profile goes once they are gone.
    timer.restart();
    while (processRunsWith(profile.path().toUtf8()) && timer.elapsed() < kEventWaitMs)
        QThread::msleep(100);
    profile.remove();
}

// 0: Korean (the product's default), 1: English.
INSTANTIATE_TEST_SUITE_P(Languages, BrowserRoute, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& language) {
                             return language.param == 0 ? std::string("Korean") : std::string("English");
                         });

}  // namespace
