// The loopback links' port notice: a port held by another process is
// replaced by a free one, told on the screen in the language the translator
// in force gives, and logged in English.
#include "links/loopbackport.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTranslator>

namespace {

// Answers the notice's two texts of the context "LoopbackPort" as a
// translation file would.
class MarkedTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QLatin1String(context) != QLatin1String("LoopbackPort"))
            return QString();
        if (QLatin1String(source) == QLatin1String("live-data link"))
            return QStringLiteral("LINK");
        if (QLatin1String(source) == QLatin1String("Port %1 of the %2 is taken by another program; using port %3"))
            return QStringLiteral("%2: %1 -> %3");
        return QString();
    }
};

TEST(LoopbackPort, AHeldPortIsToldInTheScreensLanguageAndLoggedInEnglish)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const quint16 held = squatter.serverPort();
    zav::test::MessageCapture capture;
    QTcpServer server;
    LoopbackPortNotice notice;
    const quint16 bound = listenOnLoopback(server, held, QT_TRANSLATE_NOOP("LoopbackPort", "live-data link"), &notice);
    ASSERT_NE(bound, 0);
    ASSERT_NE(bound, held);
    const QString english =
        QStringLiteral("Port %1 of the live-data link is taken by another program; using port %2").arg(held).arg(bound);
    EXPECT_TRUE(capture.contains(english));
    EXPECT_EQ(notice.text(), english);  // no translator: the source text
    EXPECT_EQ(notice.logLine(), english);
    MarkedTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Made when it is asked for: a language chosen after the start counts.
    EXPECT_EQ(notice.text(), QStringLiteral("LINK: %1 -> %2").arg(held).arg(bound));
    EXPECT_EQ(notice.logLine(), english);
    QCoreApplication::removeTranslator(&translator);

    // A free port: nothing to tell.
    QTcpServer free;
    LoopbackPortNotice none;
    EXPECT_NE(listenOnLoopback(free, 0, QT_TRANSLATE_NOOP("LoopbackPort", "live-data link"), &none), 0);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.text().isEmpty());
}

}  // namespace
