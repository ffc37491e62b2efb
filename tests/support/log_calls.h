#pragma once

// The log calls of the product's source, read for the lines they can print:
// the check that every such line has its row in docs/log-lines.md
// (log_calls_test.cpp) reads every source file with LogCallReader.
//
// What counts as a log call: a call of one of the kinds in kLogCallKinds
// (log_calls.cpp), the engine's engLog, kelplib's report and log functions,
// the viewer's ZLOG and Qt's qDebug, the standard printf, and the few
// wrappers of their own that files keep. A call's text is read as the
// compiler would put it together where that can be known from the file: its
// string literals joined, a constant of the file, the literal arguments of
// a printf format, a QString's arg() and the pieces a stream joins (with the
// blanks and quotes qDebug puts in). Whatever it cannot know becomes a hole
// of the line (LineForm): a "%s" of a variable, a "%d", a stream's variable.
// A call whose text holds no word of its own ("%s", "%s: %d") is put
// together from pieces elsewhere, and is marked to be read by hand, as is a
// call that does not give its text where its kind has it. A macro's body is
// read as code of its own ("#define NAME" in place of a function's name); a
// macro that is itself a kind (ZLOG, MFC_REPORT) is read where it is used.
//
// Where a line can go out otherwise, the place is kept as an output of its
// own: the standard output or error named outside a log call (stdout,
// STDERR_FILENO, write(2, ...)), a message route of Qt that no kind reads
// (qCWarning, QMessageLogger), a log function named without a call (calls
// through its address cannot be read).

#include "support/log_lines.h"

#include <QList>
#include <QString>

namespace zav::test {

// One log call of a file.
struct LogCall {
    QString file;      // relative to the checkout
    int line = 0;      // of the call's name
    QString function;  // the function it is written in ("" at file level)
    QString kind;      // the function or macro called, as kLogCallKinds names it
    QString text;      // the call's text argument (or its stream's pieces), as written, blanks once
    // Each line it can print, with the forms a row may document it by (with
    // the line's prefix, and without it where a row may leave it out).
    QList<QList<LineForm>> lines;
    // Whether the reader cannot tell its lines, which are then given by hand
    // (log_calls_test.cpp): some line holds no word of its own (it is put
    // together from pieces elsewhere), or the call does not give its text
    // where its kind has it (a stream's object kept, qDebug() alone).
    bool readByHand = false;

    // How the call's text becomes a line: as it is, after the viewer's
    // "file(line) function: ", or after kelplib's "[<level>][<application>]"
    // (and before a report's "(<module>:<line>)").
    enum class Prefix { None, Viewer, Kelplib, KelplibReport };
    Prefix prefix = Prefix::None;
    QString level;         // kelplib's: MSG, WAR or ERR ("": its caller's choice)
    LineForm application;  // kelplib's
    LineForm module;       // a kelplib report's
};

// A place outside any log call that names the standard output or standard
// error.
struct OtherOutput {
    QString file;
    int line = 0;
    QString function;
    QString statement;  // as written, blanks once
};

class LogCallReader {
public:
    // Reads one file; file is its path relative to the checkout (a viewer
    // line's prefix names it so).
    void read(const QString& file, const QString& source);

    const QList<LogCall>& calls() const { return m_calls; }
    const QList<OtherOutput>& otherOutputs() const { return m_otherOutputs; }

    // The lines a call of the given kind prints for a printf format, in the
    // forms calls() gives (for the lines a call puts together from pieces).
    static QList<QList<LineForm>> linesOfFormat(const LogCall& call, const QString& format);

private:
    QList<LogCall> m_calls;
    QList<OtherOutput> m_otherOutputs;
};

}  // namespace zav::test
