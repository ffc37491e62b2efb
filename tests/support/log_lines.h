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

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace zav::test {

class LogLineRows {
public:
    // The rows of a page written as docs/log-lines.md is.
    static LogLineRows fromMarkdown(const QString& markdown);
    // The rows of the page at path; none when it cannot be read.
    static LogLineRows fromFile(const QString& path);

    int size() const { return m_patterns.size(); }
    bool documents(const QString& line) const;
    // The lines of output that no row documents, each once, in the order
    // they first came.
    QStringList undocumented(const QByteArray& output) const;

private:
    QList<QRegularExpression> m_patterns;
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
