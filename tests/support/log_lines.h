#pragma once

// docs/log-lines.md says every line the product prints has its row there.
// A product test hands what it captured of zav's output to
// everyLineHasItsRow(), which names every line that no row documents.
//
// How a row documents a line: each backticked text in the row's first cell
// (the "line" column; texts in the "why" column do not count) is a pattern
// that must match the whole line, where
//   …                  stands for any text (also none: "… " at the start and
//                      " …" at the end with their blank),
//   <…>                (a word in angle brackets: <path>, <n>) for any text,
//   N M K T n c i      (a letter standing alone, not after "-") for a number;
//                      the plural word after it stands for its singular too
//                      ("N records" for "1 record").
// Runs of blanks count as one blank, and blanks at either end do not count.
// A viewer line may drop its "file(line) function: " prefix, a kelplib line
// its "[MSG][<application>]" prefix, before it is matched: a row may name the
// line with or without it. Empty lines are the version banner's, and pass.
//
// The same rows document the lines a log call of the source can print
// (documents(const LineForm&)): the call's own text with holes where it puts
// in what it has when it runs. A row documents such a form in one of two
// ways: its placeholders cover the form's holes ("…", "<…>", and for a
// number a letter), so that the line matches whatever fills them; or the
// form's holes take values the row names, a word without blanks
// ("==== mxfEventEntry_VUT_CCP() start ====" for "==== %s() start ===="), a
// number ("can_5.dat" for "can_%d.dat") or the function a viewer line names,
// while the row's placeholders stand only where the form has holes. One
// match never mixes the two: "… (N more since the last line)" would
// otherwise document "foo %s".

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace zav::test {

// A line as a log call of the source prints it: its own text, and holes where
// the call puts in what it has when it runs.
class LineForm {
public:
    enum class Hole : char {
        Text = 1,  // any text: a string, a name (without blanks, unless the row has a placeholder there)
        Number,    // a decimal number
        Figure,    // a hexadecimal number or one with a decimal point
        Function,  // the function a viewer line names in its prefix
    };

    LineForm() = default;
    explicit LineForm(const QString& text) { *this << text; }
    LineForm& operator<<(const QString& text);
    LineForm& operator<<(Hole hole);
    LineForm& operator<<(const LineForm& other);

    bool isEmpty() const { return m_items.isEmpty(); }
    // Whether the form's own text holds a letter: a line of none (a "%s" or
    // "%s: %d") is put together from pieces elsewhere.
    bool hasOwnWords() const;
    // The form cut at its line breaks, each line's blanks as one, with no
    // blank at either end; the empty lines left out.
    QList<LineForm> lines() const;
    // The form cut at its line breaks, as they are.
    QList<LineForm> split() const;
    // The text with its holes as <text>, <number>, <figure>, <function>.
    QString toString() const;

    struct Item {
        QChar character;  // when hole is 0
        char hole = 0;    // a Hole, or 0
        bool operator==(const Item& other) const
        {
            return hole == other.hole && (hole != 0 || character == other.character);
        }
    };
    const QList<Item>& items() const { return m_items; }

private:
    QList<Item> m_items;
};

class LogLineRows {
public:
    // The rows of a page written as docs/log-lines.md is.
    static LogLineRows fromMarkdown(const QString& markdown);
    // The rows of the page at path; none when it cannot be read.
    static LogLineRows fromFile(const QString& path);

    int size() const { return m_patterns.size(); }
    bool documents(const QString& line) const;
    // Whether a row documents every line the form prints (see above).
    bool documents(const LineForm& form) const { return !rowOf(form).isEmpty(); }
    // The text of the first row that documents the form; empty when none
    // does.
    QString rowOf(const LineForm& form) const;
    // The lines of output that no row documents, each once, in the order
    // they first came.
    QStringList undocumented(const QByteArray& output) const;

    // A row's text as a sequence of its characters and placeholders.
    struct RowItem {
        enum Kind : char { Character, AnyText, Number, OptionalCharacter };
        Kind kind;
        QChar character;
    };
    using RowForm = QList<RowItem>;

private:
    QList<QRegularExpression> m_patterns;
    // Each row text once or more: "… " at the start and " …" at the end, which
    // may stand for nothing, give it a form with and one without them.
    QList<RowForm> m_forms;
    QStringList m_formTexts;  // the row text of each form
    // Per form, for a quick look before a walk: its characters (a
    // placeholder as U+FFFC), and its longest word of letters (that a line
    // must hold where the row's placeholders cover its holes).
    QStringList m_formCharacters;
    QStringList m_formWords;
};

// Passes when every line of output has its row in the page at doc; else
// names the lines that have none.
::testing::AssertionResult everyLineHasItsRow(const QByteArray& output, const QString& doc);

#ifdef ZAV_SOURCE_DIR
// The same against docs/log-lines.md of this checkout.
inline ::testing::AssertionResult everyLineHasItsRow(const QByteArray& output)
{
    return everyLineHasItsRow(output, QStringLiteral(ZAV_SOURCE_DIR "/docs/log-lines.md"));
}
#endif

}  // namespace zav::test
