#include "support/log_lines.h"

#include <QFile>
#include <QSet>

#include <vector>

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

using RowItem = LogLineRows::RowItem;
using RowForm = LogLineRows::RowForm;

// The forms of a row's text: its characters and placeholders as patternOf
// reads them, with "… " at the start and " …" at the end, which may stand for
// nothing, once taken and once not.
QList<RowForm> rowFormsOf(const QString& text)
{
    QString row = blanksOnce(text);
    const bool head = row.startsWith(QStringLiteral("… "));
    if (head)
        row.remove(0, 2);
    const bool tail = row.endsWith(QStringLiteral(" …"));
    if (tail)
        row.chop(2);
    RowForm middle;
    const auto characters = [&middle](const QString& part) {
        for (const QChar character : part)
            middle.append({RowItem::Character, character});
    };
    int done = 0;
    QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(row);
    while (it.hasNext()) {
        const QRegularExpressionMatch placeholder = it.next();
        characters(row.mid(done, placeholder.capturedStart() - done));
        const QString found = placeholder.captured();
        done = placeholder.capturedEnd();
        if (found.size() != 1 || !found[0].isLetter()) {
            middle.append({RowItem::AnyText, QChar()});
            continue;
        }
        middle.append({RowItem::Number, QChar()});
        const QRegularExpressionMatch counted = kCountedWord.match(row, done, QRegularExpression::NormalMatch,
                                                                   QRegularExpression::AnchoredMatchOption);
        if (counted.hasMatch()) {
            characters(counted.captured(1));
            middle.append({RowItem::OptionalCharacter, QLatin1Char('s')});
            done = counted.capturedEnd();
        }
    }
    characters(row.mid(done));
    QList<RowForm> forms;
    for (const bool withHead : {false, true}) {
        for (const bool withTail : {false, true}) {
            if ((withHead && !head) || (withTail && !tail))
                continue;
            RowForm form;
            if (withHead)
                form << RowItem{RowItem::AnyText, QChar()} << RowItem{RowItem::Character, QLatin1Char(' ')};
            form += middle;
            if (withTail)
                form << RowItem{RowItem::Character, QLatin1Char(' ')} << RowItem{RowItem::AnyText, QChar()};
            forms.append(form);
        }
    }
    return forms;
}

// Whether a row form documents every line a line form prints (see
// log_lines.h). Walks both at once, in one of two ways: a row's placeholders
// cover what the line has in their place, and the line's holes lie under
// them (Covered); or the line's holes take the values the row names, and the
// row's placeholders stand only where the line has holes (Named). A walk
// that let both sides cover each other's texts would find "… (N more since
// the last line)" documenting "foo %s".
class FormMatch {
public:
    // What a walk found at each pair of places, for one walk after another:
    // a place counts for the walk whose number it carries.
    struct Memo {
        std::vector<quint32> walk;
        std::vector<bool> found;
        quint32 walks = 0;
    };

    enum class Way { Covered, Named };

    FormMatch(const QList<LineForm::Item>& line, const RowForm& row, Way way, Memo* memo)
        : m_line(line), m_row(row), m_named(way == Way::Named), m_memo(*memo)
    {
        const size_t places = size_t(line.size() + 1) * size_t(row.size() + 1);
        if (m_memo.walk.size() < places) {
            m_memo.walk.assign(places, 0);
            m_memo.found.assign(places, false);
            m_memo.walks = 0;
        }
        ++m_memo.walks;
    }
    bool matches() { return at(0, 0); }

private:
    bool isCharacter(int i) const { return m_line[i].hole == 0; }
    bool isDigit(int i) const { return isCharacter(i) && m_line[i].character.isDigit(); }
    bool rowIs(int j, RowItem::Kind kind) const { return j < m_row.size() && m_row[j].kind == kind; }

    // Whether the line from item i on matches the row from item j on.
    bool at(int i, int j)
    {
        const int lineEnd = m_line.size();
        const int rowEnd = m_row.size();
        if (i == lineEnd && j == rowEnd)
            return true;
        const size_t place = size_t(i) * size_t(rowEnd + 1) + size_t(j);
        if (m_memo.walk[place] != m_memo.walks) {
            m_memo.walk[place] = m_memo.walks;
            m_memo.found[place] = false;  // a walk that comes back here meanwhile finds no match
            m_memo.found[place] = step(i, j);
        }
        return m_memo.found[place];
    }

    bool step(int i, int j)
    {
        const int lineEnd = m_line.size();
        if (rowIs(j, RowItem::AnyText))
            return at(i, j + 1) || (i < lineEnd && (!m_named || !isCharacter(i)) && at(i + 1, j));
        if (rowIs(j, RowItem::OptionalCharacter))
            return at(i, j + 1) ||
                   (i < lineEnd && isCharacter(i) && m_line[i].character == m_row[j].character && at(i + 1, j + 1));
        if (rowIs(j, RowItem::Number)) {
            // The row's number stands for the line's digits and numbers there.
            for (int k = i; k < lineEnd && (isDigit(k) || m_line[k].hole == char(LineForm::Hole::Number));) {
                ++k;
                if (at(k, j + 1))
                    return true;
            }
        }
        if (i == lineEnd)
            return false;
        if (isCharacter(i))
            return rowIs(j, RowItem::Character) && m_row[j].character == m_line[i].character && at(i + 1, j + 1);
        return m_named && holeTakes(i, j);
    }

    // The hole at i takes the row's items from j to k (a value the row names).
    bool holeTakes(int i, int j)
    {
        const auto hole = LineForm::Hole(m_line[i].hole);
        const int rowEnd = m_row.size();
        if (hole == LineForm::Hole::Text && at(i + 1, j))
            return true;  // an empty text
        if (hole == LineForm::Hole::Number || hole == LineForm::Hole::Figure) {
            for (int k = j; k < rowEnd && rowIs(k, RowItem::Character); ++k) {
                const QChar c = m_row[k].character;
                const bool fits = hole == LineForm::Hole::Number
                                      ? c.isDigit()
                                      : c.isDigit() || QStringLiteral("abcdefABCDEF.").contains(c);
                if (!fits)
                    return false;
                if (at(i + 1, k + 1))
                    return true;
            }
            return false;
        }
        // A text or a function: what the row names, a text without blanks,
        // beginning and ending with characters of the row's own; a
        // placeholder may stand inside it.
        for (int k = j; k < rowEnd; ++k) {
            const RowItem& item = m_row[k];
            if (item.kind == RowItem::AnyText && k == j)
                return false;
            if (hole == LineForm::Hole::Text && item.kind == RowItem::Character && item.character == QLatin1Char(' '))
                return false;
            if (item.kind != RowItem::AnyText && (k + 1 == rowEnd || m_row[k + 1].kind != RowItem::AnyText) &&
                at(i + 1, k + 1))
                return true;
        }
        return false;
    }

    const QList<LineForm::Item>& m_line;
    const RowForm& m_row;
    const bool m_named;
    Memo& m_memo;
};

// The longest word of letters in text.
QString longestWord(const QString& text)
{
    QString longest;
    int start = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && text[i].isLetter();
        if (letter && start < 0)
            start = i;
        if (!letter && start >= 0) {
            if (i - start > longest.size())
                longest = text.mid(start, i - start);
            start = -1;
        }
    }
    return longest;
}

constexpr QChar kPlaceholderCharacter(0xFFFC);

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

LineForm& LineForm::operator<<(const QString& text)
{
    for (const QChar character : text)
        m_items.append({character, 0});
    return *this;
}

LineForm& LineForm::operator<<(Hole hole)
{
    m_items.append({QChar(), char(hole)});
    return *this;
}

LineForm& LineForm::operator<<(const LineForm& other)
{
    m_items += other.m_items;
    return *this;
}

bool LineForm::hasOwnWords() const
{
    for (const Item& item : m_items)
        if (item.hole == 0 && item.character.isLetter())
            return true;
    return false;
}

QList<LineForm> LineForm::split() const
{
    QList<LineForm> lines{LineForm()};
    for (const Item& item : m_items) {
        if (item.hole == 0 && item.character == QLatin1Char('\n'))
            lines.append(LineForm());
        else
            lines.last().m_items.append(item);
    }
    return lines;
}

QList<LineForm> LineForm::lines() const
{
    QList<LineForm> lines;
    LineForm line;
    const auto endLine = [&lines, &line] {
        while (!line.m_items.isEmpty() && line.m_items.last() == Item{QLatin1Char(' '), 0})
            line.m_items.removeLast();
        if (!line.m_items.isEmpty())
            lines.append(line);
        line.m_items.clear();
    };
    for (const Item& item : m_items) {
        if (item.hole == 0 && item.character == QLatin1Char('\n')) {
            endLine();
            continue;
        }
        if (item.hole == 0 && item.character.isSpace()) {
            // Blanks once, none at the line's start.
            if (!line.m_items.isEmpty() && !(line.m_items.last() == Item{QLatin1Char(' '), 0}))
                line.m_items.append({QLatin1Char(' '), 0});
            continue;
        }
        line.m_items.append(item);
    }
    endLine();
    return lines;
}

QString LineForm::toString() const
{
    QString text;
    for (const Item& item : m_items) {
        switch (Hole(item.hole)) {
        case Hole::Text:
            text += QStringLiteral("<text>");
            break;
        case Hole::Number:
            text += QStringLiteral("<number>");
            break;
        case Hole::Figure:
            text += QStringLiteral("<figure>");
            break;
        case Hole::Function:
            text += QStringLiteral("<function>");
            break;
        default:
            text += item.character;
        }
    }
    return text;
}

LogLineRows LogLineRows::fromMarkdown(const QString& markdown)
{
    LogLineRows rows;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|')))
            continue;
        QRegularExpressionMatchIterator it = kBacktickedText.globalMatch(line.section(QLatin1Char('|'), 1, 1));
        while (it.hasNext()) {
            const QString text = it.next().captured(1);
            rows.m_patterns.append(patternOf(text));
            for (const RowForm& form : rowFormsOf(text)) {
                rows.m_forms.append(form);
                rows.m_formTexts.append(text);
                QString characters;
                QString own;
                for (const RowItem& item : form) {
                    const bool character = item.kind == RowItem::Character;
                    characters += character || item.kind == RowItem::OptionalCharacter ? item.character
                                                                                       : kPlaceholderCharacter;
                    own += character ? item.character : kPlaceholderCharacter;
                }
                rows.m_formCharacters.append(characters);
                rows.m_formWords.append(longestWord(own));
            }
        }
    }
    return rows;
}

QString LogLineRows::rowOf(const LineForm& form) const
{
    const QList<LineForm::Item>& line = form.items();
    // The line's characters (a hole as U+FFFC), and its longest word.
    QString characters;
    for (const LineForm::Item& item : line)
        characters += item.hole == 0 ? item.character : kPlaceholderCharacter;
    const QString word = longestWord(characters);
    FormMatch::Memo memo;
    for (int r = 0; r < m_forms.size(); ++r) {
        const RowForm& row = m_forms[r];
        // Most rows part from a line at their first characters.
        if (!line.isEmpty() && !row.isEmpty() && line.first().hole == 0 && row.first().kind == RowItem::Character &&
            line.first().character != row.first().character)
            continue;
        // Where the row's placeholders cover the line's holes, the line has
        // each of the row's words; where the line's holes take what the row
        // names, the row has each of the line's.
        if (characters.contains(m_formWords[r]) && FormMatch(line, row, FormMatch::Way::Covered, &memo).matches())
            return m_formTexts[r];
        if (m_formCharacters[r].contains(word) && FormMatch(line, row, FormMatch::Way::Named, &memo).matches())
            return m_formTexts[r];
    }
    return QString();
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
