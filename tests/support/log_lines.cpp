#include "support/log_lines.h"

#include <QFile>
#include <QSet>

namespace zav::test {

namespace {

// What a row's text may stand for: any text, or a number (a letter after
// "-" is a command's option).
const QRegularExpression kPlaceholder(QStringLiteral("…|<[^<>]+>|(?<![-A-Za-z0-9_])[NMKTnci](?![A-Za-z0-9_])"));
// The plural word after a number ("N records"), whose singular the line
// has for one.
const QRegularExpression kCountedWord(QStringLiteral("( [A-Za-z]+)s(?![A-Za-z])"));
const QRegularExpression kBacktickedText(QStringLiteral("`([^`]+)`"));
// The viewer's "file(line) function: " (the function may end in " const")
// and kelplib's "[MSG][<application>]".
const QRegularExpression kViewerPrefix(QStringLiteral(R"(^zav/status_viewer/\S+\(\d+\) .*?\)(?: const)?:(?: |$))"));
const QRegularExpression kKelplibPrefix(QStringLiteral(R"(^\[MSG\]\[[^\]]*\])"));

QString blanksOnce(const QString& text)
{
    return text.simplified();
}

QRegularExpression patternOf(const QString& text)
{
    QString row = blanksOnce(text);
    // "… " at the start and " …" at the end may stand for nothing, blank
    // included: the line's ends are trimmed.
    QString head;
    QString tail;
    if (row.startsWith(QStringLiteral("… "))) {
        head = QStringLiteral("(?:.* )?");
        row.remove(0, 2);
    }
    if (row.endsWith(QStringLiteral(" …"))) {
        tail = QStringLiteral("(?: .*)?");
        row.chop(2);
    }
    QString pattern = head;
    int done = 0;
    QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(row);
    while (it.hasNext()) {
        const QRegularExpressionMatch placeholder = it.next();
        pattern += QRegularExpression::escape(row.mid(done, placeholder.capturedStart() - done));
        const QString found = placeholder.captured();
        done = placeholder.capturedEnd();
        if (found.size() != 1 || !found[0].isLetter()) {
            pattern += QStringLiteral(".*");
            continue;
        }
        pattern += QStringLiteral(R"(\d+)");
        // "N records" reads "1 record" for one.
        const QRegularExpressionMatch counted = kCountedWord.match(row, done, QRegularExpression::NormalMatch,
                                                                   QRegularExpression::AnchoredMatchOption);
        if (counted.hasMatch()) {
            pattern += QRegularExpression::escape(counted.captured(1)) + QStringLiteral("s?");
            done = counted.capturedEnd();
        }
    }
    pattern += QRegularExpression::escape(row.mid(done)) + tail;
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

}  // namespace

LogLineRows LogLineRows::fromMarkdown(const QString& markdown)
{
    LogLineRows rows;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|')))
            continue;
        QRegularExpressionMatchIterator it = kBacktickedText.globalMatch(line.section(QLatin1Char('|'), 1, 1));
        while (it.hasNext())
            rows.m_patterns.append(patternOf(it.next().captured(1)));
    }
    return rows;
}

LogLineRows LogLineRows::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LogLineRows();
    return fromMarkdown(QString::fromUtf8(file.readAll()));
}

bool LogLineRows::documents(const QString& line) const
{
    const QString whole = blanksOnce(line);
    if (whole.isEmpty())
        return true;
    QStringList forms{whole};
    for (const QRegularExpression* prefix : {&kViewerPrefix, &kKelplibPrefix}) {
        const QRegularExpressionMatch match = prefix->match(whole);
        if (match.hasMatch())
            forms.append(whole.mid(match.capturedEnd()).trimmed());
    }
    for (const QRegularExpression& pattern : m_patterns)
        for (const QString& form : forms)
            if (pattern.match(form).hasMatch())
                return true;
    return false;
}

QStringList LogLineRows::undocumented(const QByteArray& output) const
{
    QStringList lines;
    QSet<QString> seen;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (seen.contains(line))
            continue;
        seen.insert(line);
        if (!documents(line))
            lines.append(line);
    }
    return lines;
}

::testing::AssertionResult everyLineHasItsRow(const QByteArray& output, const QString& doc)
{
    const LogLineRows rows = LogLineRows::fromFile(doc);
    if (rows.size() == 0)
        return ::testing::AssertionFailure() << doc.toStdString() << " holds no rows";
    const QStringList missing = rows.undocumented(output);
    if (missing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing.size() << " kind(s) of line without a row in " << doc.toStdString()
                                         << ":\n"
                                         << missing.join(QLatin1Char('\n')).toStdString();
}

}  // namespace zav::test
