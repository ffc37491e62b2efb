#include "support/log_calls.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace zav::test {

namespace {

using Hole = LineForm::Hole;

// ---- Tokens -------------------------------------------------------------------

struct Token {
    enum Kind { String, Character, Identifier, Number, Punctuation };
    Kind kind;
    QString text;  // a string's or character's value, decoded
    int line;
    int macro = -1;  // the macro whose body it is in (its index among the file's), or -1
};

// The value of the escape sequence at source[*i] (just after its backslash);
// *i ends after it.
QString escapeAt(const QString& source, int* i)
{
    const QChar c = source[*i];
    ++*i;
    switch (c.unicode()) {
    case 'n':
        return QStringLiteral("\n");
    case 't':
        return QStringLiteral("\t");
    case 'r':
        return QStringLiteral("\r");
    case 'a':
    case 'b':
    case 'f':
    case 'v':
        return QStringLiteral(" ");
    case 'x': {
        int value = 0;
        while (*i < source.size() && isxdigit(source[*i].toLatin1()))
            value = value * 16 + QString(source[(*i)++]).toInt(nullptr, 16);
        return QString(QChar(value));
    }
    default:
        if (c >= QLatin1Char('0') && c <= QLatin1Char('7')) {
            int value = c.unicode() - '0';
            for (int n = 0;
                 n < 2 && *i < source.size() && source[*i] >= QLatin1Char('0') && source[*i] <= QLatin1Char('7'); ++n)
                value = value * 8 + (source[(*i)++].unicode() - '0');
            return QString(QChar(value));
        }
        return QString(c);  // \\ \" \' \?
    }
}

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

std::vector<Token> tokenize(const QString& source, QStringList* macros);

// The tokens of the body of a macro that the preprocessor line directive
// defines (#define NAME body, #define NAME(parameters) body), which begins
// on line firstLine: those of code of its own, between two ";", each marked
// with the macro; none for any other preprocessor line. Its name is added to
// macros.
std::vector<Token> macroBody(const QString& directive, int firstLine, QStringList* macros)
{
    static const QRegularExpression kDefine(QStringLiteral(R"(^#\s*define\s+(\w+)(\([^)]*\))?)"));
    const QRegularExpressionMatch define = kDefine.match(directive);
    if (!define.hasMatch())
        return {};
    const int macro = macros->size();
    macros->append(define.captured(1));
    QString body = directive.mid(define.capturedEnd());
    body.replace(QStringLiteral("\\\n"), QStringLiteral(" \n"));  // continuations keep their lines
    const int bodyLine = firstLine + directive.leftRef(define.capturedEnd()).count(QLatin1Char('\n'));
    QStringList none;
    std::vector<Token> tokens{{Token::Punctuation, QStringLiteral(";"), bodyLine, macro}};
    for (Token& token : tokenize(body, &none)) {
        token.line += bodyLine - 1;
        token.macro = macro;
        tokens.push_back(std::move(token));
    }
    tokens.push_back({Token::Punctuation, QStringLiteral(";"), tokens.back().line, macro});
    return tokens;
}

// The file's tokens without comments; string literals that follow each other
// are one. Of its preprocessor lines only the bodies of its macros
// (macroBody), whose names are put in macros.
std::vector<Token> tokenize(const QString& source, QStringList* macros)
{
    static const QStringList kPunctuation{
        QStringLiteral("<<="), QStringLiteral(">>="), QStringLiteral("..."), QStringLiteral("::"), QStringLiteral("<<"),
        QStringLiteral(">>"),  QStringLiteral("->"),  QStringLiteral("&&"),  QStringLiteral("||"), QStringLiteral("=="),
        QStringLiteral("!="),  QStringLiteral("<="),  QStringLiteral(">="),  QStringLiteral("++"), QStringLiteral("--"),
        QStringLiteral("+="),  QStringLiteral("-=")};
    std::vector<Token> tokens;
    tokens.reserve(size_t(source.size() / 4));
    int line = 1;
    bool lineStart = true;
    const int end = source.size();
    int i = 0;
    const auto add = [&](Token::Kind kind, const QString& text) {
        if (kind == Token::String && !tokens.empty() && tokens.back().kind == Token::String)
            tokens.back().text += text;
        else
            tokens.push_back({kind, text, line});
        lineStart = false;
    };
    while (i < end) {
        const QChar c = source[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            lineStart = true;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('/') && i + 1 < end && source[i + 1] == QLatin1Char('/')) {
            while (i < end && source[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < end && source[i + 1] == QLatin1Char('*')) {
            const int close = source.indexOf(QLatin1String("*/"), i + 2);
            const int stop = close < 0 ? end : close + 2;
            line += source.midRef(i, stop - i).count(QLatin1Char('\n'));
            i = stop;
        } else if (c == QLatin1Char('#') && lineStart) {
            // A preprocessor line, with its continuations.
            const int start = i;
            const int firstLine = line;
            while (i < end && source[i] != QLatin1Char('\n')) {
                if (source[i] == QLatin1Char('\\') && i + 1 < end && source[i + 1] == QLatin1Char('\n')) {
                    ++line;
                    ++i;
                }
                ++i;
            }
            for (Token& token : macroBody(source.mid(start, i - start), firstLine, macros))
                tokens.push_back(std::move(token));
        } else if (isIdentifierStart(c)) {
            int stop = i;
            while (stop < end && isIdentifierPart(source[stop]))
                ++stop;
            const QString word = source.mid(i, stop - i);
            const bool prefix = word == QLatin1String("u8") || word == QLatin1String("u") ||
                                word == QLatin1String("U") || word == QLatin1String("L");
            const bool raw = word == QLatin1String("R") || word == QLatin1String("u8R") ||
                             word == QLatin1String("uR") || word == QLatin1String("UR") || word == QLatin1String("LR");
            if (raw && stop < end && source[stop] == QLatin1Char('"')) {
                const int open = source.indexOf(QLatin1Char('('), stop);
                const QString delimiter = QLatin1Char(')') + source.mid(stop + 1, open - stop - 1) + QLatin1Char('"');
                const int close = source.indexOf(delimiter, open);
                add(Token::String, source.mid(open + 1, close - open - 1));
                line += source.midRef(i, close - i).count(QLatin1Char('\n'));
                i = close + delimiter.size();
            } else if (prefix && stop < end &&
                       (source[stop] == QLatin1Char('"') || source[stop] == QLatin1Char('\''))) {
                i = stop;  // the literal follows
            } else {
                add(Token::Identifier, word);
                i = stop;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString value;
            ++i;
            while (i < end && source[i] != c) {
                if (source[i] == QLatin1Char('\\')) {
                    ++i;
                    value += escapeAt(source, &i);
                } else {
                    value += source[i++];
                }
            }
            ++i;
            add(c == QLatin1Char('"') ? Token::String : Token::Character, value);
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < end && source[i + 1].isDigit())) {
            int stop = i;
            while (stop < end && (isIdentifierPart(source[stop]) || source[stop] == QLatin1Char('.') ||
                                  source[stop] == QLatin1Char('\'') ||
                                  ((source[stop] == QLatin1Char('+') || source[stop] == QLatin1Char('-')) &&
                                   QStringLiteral("eEpP").contains(source[stop - 1]))))
                ++stop;
            add(Token::Number, source.mid(i, stop - i));
            i = stop;
        } else {
            // The texts of punctuation are shared, not copied for each.
            static QHash<QChar, QString> s_single;
            const QString* punctuation = nullptr;
            if (i + 1 < end && QStringLiteral(":<>-&|=!+.").contains(c))
                for (const QString& candidate : kPunctuation)
                    if (candidate[0] == c && source.midRef(i, candidate.size()) == candidate) {
                        punctuation = &candidate;
                        break;
                    }
            if (!punctuation) {
                auto found = s_single.find(c);
                if (found == s_single.end())
                    found = s_single.insert(c, QString(c));
                punctuation = &found.value();
            }
            add(Token::Punctuation, *punctuation);
            i += punctuation->size();
        }
    }
    return tokens;
}

// ---- The kinds of log call --------------------------------------------------

struct CallKind {
    const char* name;
    const char* file;  // a wrapper of one file's own; null: a call of that name anywhere
    int textArgument;  // the text's argument; -1: the pieces of a stream (ZLOG() << ...)
    bool printf;       // the text is a printf format, the arguments after it its values
    LogCall::Prefix prefix;
    const char* level;  // kelplib's level; null: read from levelArgument
    int levelArgument;
    const char* application;  // kelplib's application, where the call names it
    int applicationArgument;
    const char* object;  // a member function's: the object it is called on
};

using Prefix = LogCall::Prefix;

// Every function or macro through which the product prints a line.
const CallKind kLogCallKinds[] = {
    // The engine's lines, and the platform's.
    {"engLog", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    {"engLogLimited", nullptr, 1, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    {"util_print", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    // The standard output and error.
    {"printf", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    {"fprintf", nullptr, 1, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    // The viewer's lines (ZLOG: "file(line) function: "), and Qt's.
    {"ZLOG", nullptr, -1, false, Prefix::Viewer, nullptr, -1, nullptr, -1, nullptr},
    {"qDebug", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    {"qInfo", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    {"qWarning", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    {"qCritical", nullptr, 0, true, Prefix::None, nullptr, -1, nullptr, -1, nullptr},
    // kelplib's lines, "[<level>][<application>]text", and its reports,
    // "[ERR][<application>]text(<module>:<line>)".
    {"measure_log", nullptr, 0, true, Prefix::Kelplib, "MSG", -1, nullptr, -1, nullptr},
    {"measure_fail", nullptr, 1, true, Prefix::Kelplib, "MSG", -1, nullptr, -1, nullptr},
    {"measure_logError", nullptr, 0, true, Prefix::Kelplib, "ERR", -1, nullptr, -1, nullptr},
    {"mfcKernel_printf", nullptr, 1, true, Prefix::Kelplib, nullptr, 0, nullptr, -1, nullptr},
    {"mfcKernel_vprintf", nullptr, 1, true, Prefix::Kelplib, nullptr, 0, nullptr, -1, nullptr},
    {"mfcKernel_log", nullptr, 1, false, Prefix::Kelplib, nullptr, 0, nullptr, -1, nullptr},
    {"mhSys_printLog", nullptr, 2, false, Prefix::Kelplib, nullptr, 0, nullptr, 1, nullptr},
    {"MFC_REPORT", nullptr, 0, false, Prefix::KelplibReport, nullptr, 1, nullptr, -1, nullptr},
    {"MFC_REPORT_AS", nullptr, 1, false, Prefix::KelplibReport, nullptr, 2, nullptr, -1, nullptr},
    {"mfcKernel_reportError", nullptr, 0, false, Prefix::KelplibReport, nullptr, 1, nullptr, -1, nullptr},
    // Wrappers of one file's own.
    {"log", "doreriv/code/device/mpgps.cpp", 1, false, Prefix::Kelplib, nullptr, 0, "GPS", -1, nullptr},
    {"logError", "doreriv/code/device/mpserial.cpp", 0, false, Prefix::Kelplib, "ERR", -1, "mpSerial", -1, nullptr},
    // The collection server's session lines, "m_log.event(line)" and
    // "m_log.frame(makeLine)".
    {"event", "zav/status_viewer/sync/syncprotocol.cpp", 0, false, Prefix::None, nullptr, -1, nullptr, -1, "m_log"},
    {"frame", "zav/status_viewer/sync/syncprotocol.cpp", 0, false, Prefix::None, nullptr, -1, nullptr, -1, "m_log"},
};

// Names that print to the standard output or error when a statement names
// them outside a log call: the standard files, the functions that print to
// them alone, and Qt's message routes that no kind reads.
const QStringList kOutputNames{QStringLiteral("stdout"),         QStringLiteral("stderr"),
                               QStringLiteral("STDOUT_FILENO"),  QStringLiteral("STDERR_FILENO"),
                               QStringLiteral("cout"),           QStringLiteral("cerr"),
                               QStringLiteral("clog"),           QStringLiteral("puts"),
                               QStringLiteral("putchar"),        QStringLiteral("perror"),
                               QStringLiteral("vprintf"),        QStringLiteral("vfprintf"),
                               QStringLiteral("dprintf"),        QStringLiteral("vdprintf"),
                               QStringLiteral("syslog"),         QStringLiteral("qFatal"),
                               QStringLiteral("qCDebug"),        QStringLiteral("qCInfo"),
                               QStringLiteral("qCWarning"),      QStringLiteral("qCCritical"),
                               QStringLiteral("QMessageLogger"), QStringLiteral("qt_message_output")};

// Calls that name an output and print nothing to it.
const QStringList kQuietOutputCalls{QStringLiteral("fflush"), QStringLiteral("dup2"), QStringLiteral("setvbuf")};

// The values an expression may have: the line it puts in, once per
// alternative (a "?:" between texts), and whether it is a QString (qDebug
// quotes those).
struct Value {
    LineForm form;
    bool qstring = false;
};
using Values = QList<Value>;

// At most this many alternatives of one text are followed.
constexpr int kMostAlternatives = 64;

Values holeValue(Hole hole, bool qstring = false)
{
    LineForm form;
    form << hole;
    return {{form, qstring}};
}

Values textValue(const QString& text, bool qstring = false)
{
    return {{LineForm(text), qstring}};
}

// The alternatives of a followed by those of b.
Values joined(const Values& a, const Values& b, const QString& between = QString())
{
    Values result;
    for (const Value& x : a)
        for (const Value& y : b) {
            if (result.size() >= kMostAlternatives)
                return result;
            LineForm form = x.form;
            form << between << y.form;
            result.append({form, x.qstring || y.qstring});
        }
    return result;
}

// Whether a form is all text (a printf format or arg() template must be).
bool isText(const LineForm& form)
{
    for (const LineForm::Item& item : form.items())
        if (item.hole != 0)
            return false;
    return true;
}

QString textOf(const LineForm& form)
{
    QString text;
    for (const LineForm::Item& item : form.items())
        text += item.character;
    return text;
}

// A conversion of a printf format: %[flags][width][.precision][length]letter.
const QRegularExpression kConversion(
    QStringLiteral(R"(%([-+ #0]*)(\d+|\*)?(?:\.(\d+|\*))?(hh|h|ll|l|j|z|t|L|q)?([diouxXeEfFgGaAcspn%]))"));

// The hole a conversion puts in for a value it is not told.
Values holeOf(QChar conversion)
{
    if (QStringLiteral("diu").contains(conversion))
        return holeValue(Hole::Number);
    if (QStringLiteral("xXoaAeEfFgG").contains(conversion))
        return holeValue(Hole::Figure);
    return holeValue(Hole::Text);
}

// The text a printf format prints, each conversion with valueOf(the index
// of its value among the values, its letter).
Values printfText(const QString& format, const std::function<Values(int, QChar)>& valueOf)
{
    Values lines = textValue(QString());
    int done = 0;
    int next = 0;
    QRegularExpressionMatchIterator it = kConversion.globalMatch(format);
    while (it.hasNext()) {
        const QRegularExpressionMatch conversion = it.next();
        lines = joined(lines, textValue(format.mid(done, conversion.capturedStart() - done)));
        done = conversion.capturedEnd();
        const QChar letter = conversion.captured(5)[0];
        if (letter == QLatin1Char('%')) {
            lines = joined(lines, textValue(QStringLiteral("%")));
            continue;
        }
        // A "*" width or precision takes a value of its own first.
        next += int(conversion.captured(2) == QLatin1String("*")) + int(conversion.captured(3) == QLatin1String("*"));
        const int argument = next++;
        if (letter != QLatin1Char('n'))
            lines = joined(lines, valueOf(argument, letter));
    }
    return joined(lines, textValue(format.mid(done)));
}

// One file's tokens and what the reader knows of them.
class FileReader {
public:
    FileReader(const QString& file, const QString& source) : m_file(file), m_tokens(tokenize(source, &m_macros))
    {
        findConstants();
        findFunctions();
    }

    void read(QList<LogCall>* calls, QList<OtherOutput>* outputs);

private:
    // ---- Token ranges [begin, end) ----

    const Token& token(int i) const { return m_tokens[size_t(i)]; }
    int tokenCount() const { return int(m_tokens.size()); }

    bool isPunctuation(int i, const char* text) const
    {
        return i >= 0 && i < tokenCount() && token(i).kind == Token::Punctuation &&
               token(i).text == QLatin1String(text);
    }
    bool isIdentifier(int i, const char* text = nullptr) const
    {
        return i >= 0 && i < tokenCount() && token(i).kind == Token::Identifier &&
               (!text || token(i).text == QLatin1String(text));
    }

    // How token i changes the bracket depth: +1 for an opening bracket, -1
    // for a closing one, 0 for anything else.
    int bracketStep(int i) const
    {
        if (token(i).kind != Token::Punctuation)
            return 0;
        const QString& p = token(i).text;
        if (p == QLatin1String("(") || p == QLatin1String("[") || p == QLatin1String("{"))
            return 1;
        if (p == QLatin1String(")") || p == QLatin1String("]") || p == QLatin1String("}"))
            return -1;
        return 0;
    }

    // The index after the bracket that closes the one at open.
    int closing(int open) const
    {
        int depth = 0;
        for (int i = open; i < tokenCount(); ++i) {
            const int step = bracketStep(i);
            depth += step;
            if (step < 0 && depth == 0)
                return i + 1;
        }
        return tokenCount();
    }

    // The ranges between the separators sep at bracket depth 0 in [begin, end).
    QList<QPair<int, int>> split(int begin, int end, const char* sep) const
    {
        QList<QPair<int, int>> parts;
        int depth = 0;
        int start = begin;
        for (int i = begin; i < end; ++i) {
            const int step = bracketStep(i);
            depth += step;
            if (step == 0 && depth == 0 && isPunctuation(i, sep)) {
                parts.append({start, i});
                start = i + 1;
            }
        }
        if (start < end || !parts.isEmpty())
            parts.append({start, end});
        return parts;
    }

    // The arguments of the call whose "(" is at open.
    QList<QPair<int, int>> arguments(int open) const
    {
        const int close = closing(open) - 1;
        if (close == open + 1)
            return {};
        return split(open + 1, close, ",");
    }

    QString written(int begin, int end) const
    {
        QStringList words;
        for (int i = begin; i < end; ++i) {
            const Token& at = token(i);
            if (at.kind == Token::String)
                words.append(QLatin1Char('"') + at.text + QLatin1Char('"'));
            else if (at.kind == Token::Character)
                words.append(QLatin1Char('\'') + at.text + QLatin1Char('\''));
            else
                words.append(at.text);
        }
        return words.join(QLatin1Char(' ')).simplified();
    }

    // ---- Constants and functions ----

    // Names given a text, or a table of texts, in the file:
    //   NAME = "text";  NAME[] = "text";  NAME = QStringLiteral("text");
    //   NAME[...] = {"text", "text", nullptr};
    void findConstants()
    {
        for (int i = 0; i + 2 < tokenCount(); ++i) {
            if (token(i).kind != Token::Identifier)
                continue;
            int at = i + 1;
            if (isPunctuation(at, "["))
                at = closing(at);
            if (!isPunctuation(at, "="))
                continue;
            ++at;
            QStringList texts;
            if (at < tokenCount() && token(at).kind == Token::String && isStatementEnd(at + 1)) {
                texts.append(token(at).text);
            } else if ((isIdentifier(at, "QStringLiteral") || isIdentifier(at, "QLatin1String") ||
                        isIdentifier(at, "QString")) &&
                       isPunctuation(at + 1, "(") && at + 2 < tokenCount() && token(at + 2).kind == Token::String &&
                       isPunctuation(at + 3, ")") && isStatementEnd(at + 4)) {
                texts.append(token(at + 2).text);
            } else if (isPunctuation(at, "{")) {
                const int close = closing(at) - 1;
                bool table = close > at + 1;
                for (const auto& part : split(at + 1, close, ",")) {
                    if (part.second == part.first + 1 && token(part.first).kind == Token::String)
                        texts.append(token(part.first).text);
                    else if (!(part.second == part.first + 1 && isIdentifier(part.first, "nullptr")))
                        table = false;
                }
                if (!table || !isStatementEnd(close + 1))
                    texts.clear();
            }
            if (!texts.isEmpty() && declaredConstant(i))
                m_constants[token(i).text].append({i, texts});
        }
    }

    // Whether the statement that names the token at i declares it constant:
    // constexpr, or const where no "*" comes after the const (a pointer to
    // constant characters may point elsewhere later).
    bool declaredConstant(int i) const
    {
        bool pointer = false;
        for (int at = i - 1; at >= 0 && !isPunctuation(at, ";") && !isPunctuation(at, "{") && !isPunctuation(at, "}") &&
                             !isPunctuation(at, "(");
             --at) {
            if (isIdentifier(at, "constexpr") || (isIdentifier(at, "const") && !pointer))
                return true;
            pointer = pointer || isPunctuation(at, "*");
        }
        return false;
    }

    bool isStatementEnd(int i) const { return isPunctuation(i, ";") || isPunctuation(i, ","); }

    // The texts the name stands for where it is used at token i: the
    // nearest of its definitions before, else the first after.
    QStringList constantAt(const QString& name, int i) const
    {
        const auto found = m_constants.constFind(name);
        if (found == m_constants.constEnd())
            return {};
        const QPair<int, QStringList>* chosen = &found->first();
        for (const auto& definition : *found)
            if (definition.first < i)
                chosen = &definition;
        return chosen->second;
    }

    // The function each token is written in: a "{" after "name(...)" (and
    // const, override, noexcept) opens one; a lambda's or a statement's
    // stays in the function around it.
    void findFunctions()
    {
        static const QStringList kStatements{
            QStringLiteral("if"),    QStringLiteral("for"),    QStringLiteral("while"),  QStringLiteral("switch"),
            QStringLiteral("catch"), QStringLiteral("return"), QStringLiteral("sizeof"), QStringLiteral("decltype")};
        struct Scope {
            int function;   // the function it is in, -1: none
            bool fileOnly;  // an unnamed namespace, or inside one
        };
        QList<Scope> open;
        m_functionAt.assign(size_t(tokenCount()), -1);
        for (int i = 0; i < tokenCount(); ++i) {
            const Scope current = open.isEmpty() ? Scope{-1, false} : open.last();
            m_functionAt[size_t(i)] = current.function;
            if (isPunctuation(i, "}")) {
                if (!open.isEmpty()) {
                    if (current.function >= 0 &&
                        (open.size() < 2 || open[open.size() - 2].function != current.function))
                        m_functionInfos[current.function].end = i;
                    open.removeLast();
                }
                continue;
            }
            if (!isPunctuation(i, "{"))
                continue;
            Scope scope = current;
            if (isIdentifier(i - 1, "namespace")) {
                scope.fileOnly = true;
                open.append(scope);
                continue;
            }
            int before = i - 1;
            while (isIdentifier(before, "const") || isIdentifier(before, "override") ||
                   isIdentifier(before, "noexcept") || isIdentifier(before, "final"))
                --before;
            if (isPunctuation(before, ")") && current.function < 0) {
                int depth = 0;
                int at = before;
                for (; at >= 0; --at) {
                    if (isPunctuation(at, ")"))
                        ++depth;
                    else if (isPunctuation(at, "(") && --depth == 0)
                        break;
                }
                if (isIdentifier(at - 1) && !kStatements.contains(token(at - 1).text)) {
                    Function function;
                    function.name = token(at - 1).text;
                    int scopeAt = at - 2;
                    for (; isPunctuation(scopeAt, "::") && isIdentifier(scopeAt - 1); scopeAt -= 2)
                        function.name = token(scopeAt - 1).text + QStringLiteral("::") + function.name;
                    function.open = at;
                    function.begin = i;
                    function.end = tokenCount();
                    function.fileOnly = !function.name.contains(QStringLiteral("::")) &&
                                        (current.fileOnly || isIdentifier(scopeAt, "static") ||
                                         isIdentifier(scopeAt - 1, "static") || isIdentifier(scopeAt - 2, "static"));
                    for (const auto& parameter : split(at + 1, before, ",")) {
                        // Its name: the last before a default value.
                        QString name;
                        for (int t = parameter.first; t < parameter.second && !isPunctuation(t, "="); ++t)
                            if (token(t).kind == Token::Identifier)
                                name = token(t).text;
                        function.parameters.append(name);
                    }
                    scope.function = m_functionInfos.size();
                    m_functionInfos.append(function);
                }
            }
            open.append(scope);
        }
    }

    // The function token i is in ("#define NAME" in a macro's body).
    QString functionName(int i) const
    {
        if (token(i).macro >= 0)
            return QStringLiteral("#define ") + m_macros[token(i).macro];
        const int function = m_functionAt[size_t(i)];
        return function < 0 ? QString() : m_functionInfos[function].name;
    }

    // ---- Values ----

    Values evaluate(int begin, int end) const;
    Values evaluatePrimary(int begin, int end) const;
    Values valuesOfName(const QString& name, int i) const;
    Values evaluateCall(const QString& name, int open) const;
    Values applyArg(const Values& templates, int open) const;
    Values printfValues(const Values& formats, const QList<QPair<int, int>>& values) const;

    // ---- Calls ----

    // The kind of log call the name at token i is, or null: a kind's name
    // in this file, on the kind's object where it names one, and not in
    // another namespace than std.
    const CallKind* kindAt(int i) const;
    // Whether a macro of that name is a kind of log call, read where it is
    // used (its body only passes on the lines of those calls).
    bool isKindMacro(int macro) const;
    // Whether the name at token at, before a "(", declares or defines a
    // function rather than calling it: a type or a name comes before a
    // function's name, an operator or a statement's start before a call.
    bool declaredAt(int at) const;
    // Whether the name at token i names a way out to the standard output or
    // error outside a log call: an output's name, a log function named
    // without a call (its address taken: calls through it cannot be read), a
    // write() to file number 1 or 2.
    bool namesAnOutput(int i) const;

    // A call of the kind whose name is at token at, with its place.
    LogCall callAt(const CallKind& kind, int at) const;
    void readCall(const CallKind& kind, int at, QList<LogCall>* calls, std::vector<bool>* inCall) const;
    void readStream(const CallKind& kind, int at, QList<LogCall>* calls, std::vector<bool>* inCall) const;
    // A call of the kind at token at that does not give its text where the
    // kind has it: its lines are to be given by hand.
    void addUnread(const CallKind& kind, int at, QList<LogCall>* calls, std::vector<bool>* inCall) const;
    QString levelOf(const CallKind& kind, const QList<QPair<int, int>>& arguments) const;
    void addCall(LogCall call, const Values& texts, QList<LogCall>* calls) const;

    // A function defined in the file: its name, where its "(" and its body
    // are, its parameters' names, and whether only the file can call it.
    struct Function {
        QString name;
        int open = 0;
        int begin = 0;
        int end = 0;
        QStringList parameters;
        bool fileOnly = false;
    };

    const QString m_file;
    QStringList m_macros;  // the names of the file's macros, before its tokens (which name them)
    const std::vector<Token> m_tokens;
    QHash<QString, QList<QPair<int, QStringList>>> m_constants;
    QList<Function> m_functionInfos;
    std::vector<int> m_functionAt;  // per token: its function in m_functionInfos, or -1
    mutable int m_depth = 0;        // of the parameters followed to the calls that give them

    // A call of the function a log call is in, whose arguments give the
    // function's parameters their values while the log call is read for it:
    // the values of two parameters then come from one call, not each from
    // any.
    struct Binding {
        int function = -1;
        QList<QPair<int, int>> arguments;
    };
    mutable Binding m_binding;

    // The calls in the file of the function, each with its arguments (only
    // those with one for each parameter).
    QList<QList<QPair<int, int>>> callsOf(int function) const;
    // The values the log call's text takes: once for each call of the
    // function it is in that gives a parameter it names, when only the file
    // calls that function.
    Values boundValues(int at, const std::function<Values()>& read) const;
};

Values FileReader::evaluate(int begin, int end) const
{
    if (begin >= end)
        return textValue(QString());
    // cond ? a : b
    {
        int depth = 0;
        for (int i = begin; i < end; ++i) {
            const int step = bracketStep(i);
            depth += step;
            if (step == 0 && depth == 0 && isPunctuation(i, "?")) {
                int nested = 0;
                for (int j = i + 1; j < end; ++j) {
                    if (isPunctuation(j, "?"))
                        ++nested;
                    else if (isPunctuation(j, ":") && nested-- == 0) {
                        // "text ? text : \"\"" only keeps a null text from
                        // the format: the text it is.
                        if (written(begin, i) == written(i + 1, j) && j + 2 == end &&
                            token(j + 1).kind == Token::String && token(j + 1).text.isEmpty())
                            return evaluate(i + 1, j);
                        Values values = evaluate(i + 1, j);
                        values += evaluate(j + 1, end);
                        return values.mid(0, kMostAlternatives);
                    }
                }
                return holeValue(Hole::Text);
            }
        }
    }
    // a + b
    const QList<QPair<int, int>> terms = split(begin, end, "+");
    if (terms.size() > 1) {
        Values values = evaluate(terms.first().first, terms.first().second);
        for (int t = 1; t < terms.size(); ++t)
            values = joined(values, evaluate(terms[t].first, terms[t].second));
        return values;
    }
    return evaluatePrimary(begin, end);
}

Values FileReader::evaluatePrimary(int begin, int end) const
{
    const Token& first = token(begin);
    int at = begin + 1;
    Values head;
    if (first.kind == Token::String || first.kind == Token::Character || first.kind == Token::Number) {
        head = textValue(first.text);
    } else if (isPunctuation(begin, "(")) {
        at = closing(begin);
        head = evaluate(begin + 1, at - 1);
    } else if (first.kind == Token::Identifier) {
        // A name, maybe qualified (QString::number).
        QString name = first.text;
        while (isPunctuation(at, "::") && isIdentifier(at + 1)) {
            name += QStringLiteral("::") + token(at + 1).text;
            at += 2;
        }
        if (isPunctuation(at, "(")) {
            const int after = closing(at);
            head = evaluateCall(name, at);
            at = after;
        } else if (name == QLatin1String("__FILE__")) {
            head = textValue(m_file);
        } else if (name == QLatin1String("__LINE__")) {
            head = holeValue(Hole::Number);
        } else if (name == QLatin1String("Q_FUNC_INFO") || name == QLatin1String("__PRETTY_FUNCTION__")) {
            head = holeValue(Hole::Function);
        } else if (name == QLatin1String("__func__") || name == QLatin1String("__FUNCTION__")) {
            const QString function = functionName(begin).section(QStringLiteral("::"), -1);
            head = function.isEmpty() ? holeValue(Hole::Text) : textValue(function);
        } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
            head = textValue(name);
        } else {
            const QStringList texts = constantAt(name, begin);
            if (!texts.isEmpty() && isPunctuation(at, "[")) {
                at = closing(at);  // an entry of a table of texts: any of them
            }
            if (!texts.isEmpty() && (at == end || isPunctuation(at, "."))) {
                for (const QString& text : texts)
                    head += textValue(text);
            } else if (at == end && !name.contains(QStringLiteral("::"))) {
                head = valuesOfName(name, begin);
            } else {
                return holeValue(Hole::Text);
            }
        }
    } else {
        return holeValue(Hole::Text);
    }
    // .arg(...) after a text; anything else makes the value unknown.
    while (at < end) {
        if (isPunctuation(at, ".") && isIdentifier(at + 1, "arg") && isPunctuation(at + 2, "(")) {
            const int after = closing(at + 2);
            head = applyArg(head, at + 2);
            at = after;
            continue;
        }
        return holeValue(Hole::Text);
    }
    return head;
}

// What a name that is no constant stands for at token i: a buffer the
// function wrote with snprintf before, the texts of those writes; a
// parameter of a function only the file calls, what the file's calls give
// it; else any text.
Values FileReader::valuesOfName(const QString& name, int i) const
{
    const int function = m_functionAt[size_t(i)];
    if (function < 0 || m_depth > 3)
        return holeValue(Hole::Text);
    const Function& info = m_functionInfos[function];
    Values values;
    for (int at = info.begin; at < i; ++at) {
        if ((isIdentifier(at, "snprintf") || isIdentifier(at, "sprintf")) && isPunctuation(at + 1, "(")) {
            const QList<QPair<int, int>> args = arguments(at + 1);
            const int format = isIdentifier(at, "snprintf") ? 2 : 1;
            if (args.size() > format && written(args[0].first, args[0].second) == name) {
                ++m_depth;
                values += printfValues(evaluate(args[format].first, args[format].second), args.mid(format + 1));
                --m_depth;
            }
        }
    }
    if (!values.isEmpty())
        return values.mid(0, kMostAlternatives);
    const int parameter = info.parameters.indexOf(name);
    if (parameter < 0 || !info.fileOnly)
        return holeValue(Hole::Text);
    if (m_binding.function == function) {
        // The call site the line is read for gives the value.
        const QPair<int, int> given = m_binding.arguments[parameter];
        const Binding outer = m_binding;
        m_binding = Binding();
        ++m_depth;
        values = evaluate(given.first, given.second);
        --m_depth;
        m_binding = outer;
        return values;
    }
    for (const QList<QPair<int, int>>& args : callsOf(function)) {
        ++m_depth;
        values += evaluate(args[parameter].first, args[parameter].second);
        --m_depth;
    }
    if (values.isEmpty())
        return holeValue(Hole::Text);
    return values.mid(0, kMostAlternatives);
}

QList<QList<QPair<int, int>>> FileReader::callsOf(int function) const
{
    const Function& info = m_functionInfos[function];
    QList<QList<QPair<int, int>>> calls;
    for (int at = 0; at + 1 < tokenCount(); ++at) {
        if (!isIdentifier(at, info.name.toLatin1().constData()))
            continue;
        // name(...), name<T>(...), object.name(...)
        int open = at + 1;
        if (isPunctuation(open, "<")) {
            for (int depth = 0; open < tokenCount(); ++open) {
                if (isPunctuation(open, "<"))
                    ++depth;
                else if (isPunctuation(open, ">") && --depth == 0)
                    break;
            }
            ++open;
        }
        if (!isPunctuation(open, "(") || open == info.open)
            continue;
        const QList<QPair<int, int>> args = arguments(open);
        if (args.size() == info.parameters.size())
            calls.append(args);
    }
    return calls;
}

Values FileReader::boundValues(int at, const std::function<Values()>& read) const
{
    const int function = m_functionAt[size_t(at)];
    if (function < 0 || !m_functionInfos[function].fileOnly || m_binding.function >= 0)
        return read();
    const QList<QList<QPair<int, int>>> calls = callsOf(function);
    if (calls.isEmpty())
        return read();
    Values values;
    for (const QList<QPair<int, int>>& call : calls) {
        m_binding = Binding{function, call};
        values += read();
    }
    m_binding = Binding();
    return values.mid(0, kMostAlternatives);
}

// The value of a call of the function name whose "(" is at open: a text
// made of its argument, a number, a printf format's text, or any text.
Values FileReader::evaluateCall(const QString& name, int open) const
{
    const QList<QPair<int, int>> args = arguments(open);
    static const QStringList kTexts{QStringLiteral("QStringLiteral"),
                                    QStringLiteral("QLatin1String"),
                                    QStringLiteral("QString"),
                                    QStringLiteral("QString::fromUtf8"),
                                    QStringLiteral("QString::fromLatin1"),
                                    QStringLiteral("QString::fromLocal8Bit"),
                                    QStringLiteral("QString::fromStdString"),
                                    QStringLiteral("QByteArray"),
                                    QStringLiteral("QByteArrayLiteral"),
                                    QStringLiteral("tr"),
                                    QStringLiteral("QObject::tr")};
    if (kTexts.contains(name) && args.size() >= 1) {
        Values values = evaluate(args.first().first, args.first().second);
        for (Value& value : values)
            value.qstring = true;
        return values;
    }
    if (name == QLatin1String("QString::number")) {
        const bool hex = args.size() >= 2 && token(args[1].first).text == QLatin1String("16");
        return holeValue(hex ? Hole::Figure : Hole::Number, true);
    }
    if (name == QLatin1String("QString::asprintf") && !args.isEmpty()) {
        Values values = printfValues(evaluate(args.first().first, args.first().second), args.mid(1));
        for (Value& value : values)
            value.qstring = true;
        return values;
    }
    if (name == QLatin1String("QLatin1Char") && args.size() == 1)
        return evaluate(args.first().first, args.first().second);
    return holeValue(Hole::Text);
}

// QString::arg: the lowest %N of the text takes the value (each %N of the
// same number), or of several values the lowest numbers one each; with a
// number's width and base after it (arg(n, 2, 16, '0')) one value.
Values FileReader::applyArg(const Values& templates, int open) const
{
    const QList<QPair<int, int>> args = arguments(open);
    QList<Values> values;
    const bool numberWithFormat = args.size() >= 2 && token(args[1].first).kind == Token::Number;
    if (numberWithFormat) {
        const bool hex = args.size() >= 3 && token(args[2].first).text == QLatin1String("16");
        values.append(hex ? holeValue(Hole::Figure) : evaluate(args.first().first, args.first().second));
    } else {
        for (const auto& arg : args)
            values.append(evaluate(arg.first, arg.second));
    }
    static const QRegularExpression kMarker(QStringLiteral("%(\\d{1,2})"));
    Values result;
    for (const Value& value : templates) {
        Values current{value};
        for (const Values& with : values) {
            Values next;
            for (const Value& text : current) {
                // The lowest marker among the text's characters.
                const QList<LineForm::Item>& items = text.form.items();
                int lowest = 100;
                for (int i = 0; i + 1 < items.size(); ++i)
                    if (items[i].hole == 0 && items[i].character == QLatin1Char('%') && items[i + 1].hole == 0 &&
                        items[i + 1].character.isDigit()) {
                        int number = items[i + 1].character.digitValue();
                        if (i + 2 < items.size() && items[i + 2].hole == 0 && items[i + 2].character.isDigit())
                            number = number * 10 + items[i + 2].character.digitValue();
                        lowest = qMin(lowest, number);
                    }
                for (const Value& filling : with) {
                    if (next.size() >= kMostAlternatives)
                        break;
                    if (lowest == 100) {
                        next.append(text);  // no marker: the value is not shown
                        continue;
                    }
                    const QString marker = QStringLiteral("%") + QString::number(lowest);
                    LineForm form;
                    for (int i = 0; i < items.size(); ++i) {
                        bool here = items[i].hole == 0 && items[i].character == QLatin1Char('%');
                        for (int m = 1; here && m < marker.size(); ++m)
                            here = i + m < items.size() && items[i + m].hole == 0 &&
                                   items[i + m].character == marker[m];
                        // "%1" is not the start of "%10".
                        if (here && i + marker.size() < items.size() && items[i + marker.size()].hole == 0 &&
                            items[i + marker.size()].character.isDigit())
                            here = false;
                        if (here) {
                            form << filling.form;
                            i += marker.size() - 1;
                        } else if (items[i].hole != 0) {
                            form << Hole(items[i].hole);
                        } else {
                            form << QString(items[i].character);
                        }
                    }
                    next.append({form, true});
                }
            }
            current = next;
        }
        result += current;
    }
    return result.mid(0, kMostAlternatives);
}

// A printf format's lines: its conversions take the values' texts where
// they are known, else a hole of their kind.
Values FileReader::printfValues(const Values& formats, const QList<QPair<int, int>>& values) const
{
    Values result;
    for (const Value& format : formats) {
        if (!isText(format.form)) {
            result.append(format);  // a format put together elsewhere: as it is
            continue;
        }
        result += printfText(textOf(format.form), [&](int argument, QChar kind) {
            if (argument >= values.size())
                return holeOf(kind);
            const Values given = evaluate(values[argument].first, values[argument].second);
            const bool literal = std::all_of(given.cbegin(), given.cend(),
                                             [](const Value& value) { return isText(value.form); });
            if (kind == QLatin1Char('s') || kind == QLatin1Char('c') ||
                (literal && QStringLiteral("diu").contains(kind)))
                return given;
            return holeOf(kind);
        });
    }
    return result.mid(0, kMostAlternatives);
}

// The level a kelplib call prints: named by the kind, or by the level its
// argument gives (MD_LOG_ERR, 0x80000000, ...); "" when the call's caller
// chooses it.
QString FileReader::levelOf(const CallKind& kind, const QList<QPair<int, int>>& args) const
{
    if (kind.level)
        return QLatin1String(kind.level);
    if (kind.levelArgument < 0 || kind.levelArgument >= args.size())
        return QString();
    const QString level = written(args[kind.levelArgument].first, args[kind.levelArgument].second);
    if (kind.prefix == Prefix::KelplibReport) {
        // A report's error code: a warning's is "WAR", no error's prints nothing.
        if (level.contains(QLatin1String("MD_ERR_NONE")))
            return QStringLiteral("-");
        if (level.contains(QLatin1String("MD_ERR_WARNING")))
            return QStringLiteral("WAR");
        if (level.startsWith(QLatin1String("MD_ERR_")))
            return QStringLiteral("ERR");
        return QString();
    }
    if (level.contains(QLatin1String("ERR")) || level.contains(QLatin1String("0x80000000")) ||
        level.contains(QLatin1String("Error")))
        return QStringLiteral("ERR");
    if (level.contains(QLatin1String("WAR")) || level.contains(QLatin1String("0x40000000")))
        return QStringLiteral("WAR");
    if (level.contains(QLatin1String("MSG")) || level.contains(QLatin1String("0x20000000")) ||
        level.contains(QLatin1String("LogLevel")))
        return QStringLiteral("MSG");
    return QString();
}

// The lines of one text of a call, in the forms a row may document each by.
QList<QList<LineForm>> linesOf(const LogCall& call, const LineForm& text)
{
    QList<QList<LineForm>> lines;
    const QList<LineForm> cut = text.split();
    for (int n = 0; n < cut.size(); ++n) {
        // Blanks count once, and not at a line's ends: a text's first line
        // is cut so after its prefix is put before it.
        const QList<LineForm> bare = cut[n].lines();
        if (bare.isEmpty())
            continue;
        const LineForm& line = n == 0 ? cut[n] : bare.first();
        QList<LineForm> forms;
        if (n > 0 || call.prefix == Prefix::None) {
            forms.append(bare.first());
        } else if (call.prefix == Prefix::Viewer) {
            // With its file named, with its function named after a "… ",
            // and without its prefix.
            LineForm prefixed(call.file + QStringLiteral("("));
            prefixed << Hole::Number << QStringLiteral(") ") << Hole::Function << QStringLiteral(": ") << line;
            LineForm function;
            function << Hole::Text << QStringLiteral(" ") << Hole::Function << QStringLiteral(": ") << line;
            forms << prefixed << function << bare.first();
        } else {
            LineForm prefixed(QStringLiteral("["));
            if (call.level.isEmpty())
                prefixed << Hole::Text;
            else
                prefixed << call.level;
            prefixed << QStringLiteral("][") << call.application << QStringLiteral("]") << line;
            if (call.prefix == Prefix::KelplibReport)
                prefixed << QStringLiteral("(") << call.module << QStringLiteral(":") << Hole::Number
                         << QStringLiteral(")");
            forms << prefixed;
            // A row may leave out a message's "[MSG][<application>]".
            if (call.prefix == Prefix::Kelplib && call.level != QLatin1String("ERR") &&
                call.level != QLatin1String("WAR"))
                forms << bare.first();
        }
        for (LineForm& form : forms)
            form = form.lines().value(0);
        lines.append(forms);
    }
    return lines;
}

void FileReader::addCall(LogCall call, const Values& texts, QList<LogCall>* calls) const
{
    QSet<QString> seen;
    for (const Value& text : texts) {
        for (const LineForm& line : text.form.lines())
            if (!line.hasOwnWords())
                call.readByHand = true;
        for (const QList<LineForm>& line : linesOf(call, text.form))
            if (!seen.contains(line.first().toString())) {
                seen.insert(line.first().toString());
                call.lines.append(line);
            }
    }
    // A call that prints empty lines only (or nothing) prints them from
    // texts of its own; none known is a text from elsewhere.
    if (call.lines.isEmpty())
        call.readByHand = std::any_of(texts.cbegin(), texts.cend(),
                                      [](const Value& text) { return !isText(text.form); }) ||
                          texts.isEmpty();
    calls->append(call);
}

// A call of a kind that takes its text as an argument, whose name is at
// token at.
void FileReader::readCall(const CallKind& kind, int at, QList<LogCall>* calls, std::vector<bool>* inCall) const
{
    const int open = at + 1;
    const int after = closing(open);
    const QList<QPair<int, int>> args = arguments(open);
    if (kind.name == QLatin1String("fprintf") && !args.isEmpty()) {
        const QString stream = written(args[0].first, args[0].second);
        if (stream != QLatin1String("stderr") && stream != QLatin1String("stdout"))
            return;  // a file's
    }
    if (kind.textArgument >= args.size()) {
        addUnread(kind, at, calls, inCall);
        return;
    }
    LogCall call = callAt(kind, at);
    call.level = levelOf(kind, args);
    if (call.level == QLatin1String("-"))
        return;  // a report of no error prints nothing
    const QPair<int, int> text = args[kind.textArgument];
    call.text = written(text.first, text.second);
    if (kind.application) {
        call.application << QLatin1String(kind.application);
    } else if (kind.applicationArgument >= 0 && kind.applicationArgument < args.size()) {
        const Values names = evaluate(args[kind.applicationArgument].first, args[kind.applicationArgument].second);
        call.application = names.size() == 1 ? names.first().form : LineForm();
        if (call.application.isEmpty())
            call.application << Hole::Text;
    } else {
        call.application << Hole::Text;
    }
    if (kind.prefix == Prefix::KelplibReport) {
        // MFC_REPORT names the file's own module (kSourceModule); the others
        // take it as an argument.
        const int moduleArgument = kind.name == QLatin1String("MFC_REPORT_AS")           ? 0
                                   : kind.name == QLatin1String("mfcKernel_reportError") ? 2
                                                                                         : -1;
        const QStringList own = constantAt(QStringLiteral("kSourceModule"), at);
        Values modules = moduleArgument >= 0 && moduleArgument < args.size()
                             ? evaluate(args[moduleArgument].first, args[moduleArgument].second)
                         : own.size() == 1 ? textValue(own.first())
                                           : holeValue(Hole::Text);
        call.module = modules.size() == 1 ? modules.first().form : LineForm();
        if (call.module.isEmpty())
            call.module << Hole::Text;
    }
    const Values texts = boundValues(at, [&] {
        const Values values = evaluate(text.first, text.second);
        return kind.printf ? printfValues(values, args.mid(kind.textArgument + 1)) : values;
    });
    addCall(call, texts, calls);
    for (int i = at; i < after; ++i)
        (*inCall)[size_t(i)] = true;
}

// A stream, "ZLOG() << a << b;" or "qDebug().noquote() << a;": its pieces
// with a blank between each two (none after nospace()), a QString's in
// quotes unless noquote() (ZLOG's are not).
void FileReader::readStream(const CallKind& kind, int at, QList<LogCall>* calls, std::vector<bool>* inCall) const
{
    int i = at + 3;  // after "name ( )"
    bool quote = kind.prefix != Prefix::Viewer;
    bool space = true;
    while (isPunctuation(i, ".") && isIdentifier(i + 1) && isPunctuation(i + 2, "(")) {
        const QString modifier = token(i + 1).text;
        if (modifier == QLatin1String("noquote"))
            quote = false;
        else if (modifier == QLatin1String("quote"))
            quote = true;
        else if (modifier == QLatin1String("nospace"))
            space = false;
        else if (modifier == QLatin1String("space"))
            space = true;
        i = closing(i + 2);
    }
    int end = i;
    for (int depth = 0; end < tokenCount(); ++end) {
        if (isPunctuation(end, "(") || isPunctuation(end, "[") || isPunctuation(end, "{"))
            ++depth;
        else if (isPunctuation(end, ")") || isPunctuation(end, "]") || isPunctuation(end, "}"))
            --depth;
        else if (depth == 0 && isPunctuation(end, ";"))
            break;
    }
    LogCall call = callAt(kind, at);
    QStringList pieces;
    const QList<QPair<int, int>> parts = split(i, end, "<<");
    for (const auto& piece : parts)
        if (piece.first != piece.second)
            pieces.append(written(piece.first, piece.second));
    const Values texts = boundValues(at, [&] {
        Values line = textValue(QString());
        bool first = true;
        for (const auto& piece : parts) {
            if (piece.first == i && piece.second == i)
                continue;  // before the first "<<"
            Values values = evaluate(piece.first, piece.second);
            if (quote)
                for (Value& value : values)
                    if (value.qstring) {
                        LineForm quoted(QStringLiteral("\""));
                        quoted << value.form << QStringLiteral("\"");
                        value.form = quoted;
                    }
            line = joined(line, values, first || !space ? QString() : QStringLiteral(" "));
            first = false;
        }
        return line;
    });
    call.text = pieces.join(QStringLiteral(" << "));
    addCall(call, texts, calls);
    for (int t = at; t < end; ++t)
        (*inCall)[size_t(t)] = true;
}

const CallKind* FileReader::kindAt(int i) const
{
    if (token(i).kind != Token::Identifier)
        return nullptr;
    if (isPunctuation(i - 1, "::") && isIdentifier(i - 2) && !isIdentifier(i - 2, "std"))
        return nullptr;
    const bool member = isPunctuation(i - 1, ".") || isPunctuation(i - 1, "->");
    for (const CallKind& kind : kLogCallKinds) {
        if (token(i).text != QLatin1String(kind.name) || (kind.file && m_file != QLatin1String(kind.file)))
            continue;
        if (member != (kind.object != nullptr) || (member && !isIdentifier(i - 2, kind.object)))
            continue;
        return &kind;
    }
    return nullptr;
}

bool FileReader::isKindMacro(int macro) const
{
    for (const CallKind& kind : kLogCallKinds)
        if (m_macros[macro] == QLatin1String(kind.name) && !kind.object &&
            (!kind.file || m_file == QLatin1String(kind.file)))
            return true;
    return false;
}

bool FileReader::declaredAt(int at) const
{
    if (isPunctuation(at - 1, ".") || isPunctuation(at - 1, "->"))
        return false;
    const int before = !isPunctuation(at - 1, "::") ? at - 1 : isIdentifier(at - 2) ? at - 3 : at - 2;
    if (isIdentifier(before) && !isIdentifier(before, "return") && !isIdentifier(before, "else") &&
        !isIdentifier(before, "do"))
        return true;
    return (isPunctuation(before, "*") || isPunctuation(before, "&")) && isIdentifier(before - 1);
}

bool FileReader::namesAnOutput(int i) const
{
    if (token(i).kind != Token::Identifier)
        return false;
    if (kOutputNames.contains(token(i).text))
        return true;
    // printf also names a format's kind in an attribute: format(printf, 1, 2).
    const bool archetype = isPunctuation(i - 1, "(") &&
                           (isIdentifier(i - 2, "format") || isIdentifier(i - 2, "__format__"));
    if (kindAt(i) && !isPunctuation(i + 1, "(") && !archetype)
        return true;
    return token(i).text == QLatin1String("write") && isPunctuation(i + 1, "(") && i + 2 < tokenCount() &&
           token(i + 2).kind == Token::Number &&
           (token(i + 2).text == QLatin1String("1") || token(i + 2).text == QLatin1String("2")) &&
           isPunctuation(i + 3, ",");
}

LogCall FileReader::callAt(const CallKind& kind, int at) const
{
    LogCall call;
    call.file = m_file;
    call.line = token(at).line;
    call.function = functionName(at);
    call.kind = QLatin1String(kind.name);
    call.prefix = kind.prefix;
    return call;
}

void FileReader::addUnread(const CallKind& kind, int at, QList<LogCall>* calls, std::vector<bool>* inCall) const
{
    const int after = closing(at + 1);
    LogCall call = callAt(kind, at);
    call.text = written(at + 1, after);
    call.readByHand = true;
    calls->append(call);
    for (int i = at; i < after; ++i)
        (*inCall)[size_t(i)] = true;
}

void FileReader::read(QList<LogCall>* calls, QList<OtherOutput>* outputs)
{
    std::vector<bool> inCall(size_t(tokenCount()), false);
    for (int at = 0; at < tokenCount(); ++at) {
        const CallKind* kind = kindAt(at);
        if (!kind || !isPunctuation(at + 1, "(") || declaredAt(at))
            continue;
        if (token(at).macro >= 0 && isKindMacro(token(at).macro))
            continue;
        const bool stream = isPunctuation(at + 2, ")") && (isPunctuation(at + 3, "<<") || isPunctuation(at + 3, "."));
        if (stream)
            readStream(*kind, at, calls, &inCall);
        else if (kind->textArgument >= 0)
            readCall(*kind, at, calls, &inCall);
        else
            addUnread(*kind, at, calls, &inCall);
    }
    // Outputs named outside the calls read.
    int statementStart = 0;
    for (int at = 0; at < tokenCount(); ++at) {
        if (isPunctuation(at, ";") || isPunctuation(at, "{") || isPunctuation(at, "}")) {
            statementStart = at + 1;
            continue;
        }
        if (inCall[size_t(at)] || !namesAnOutput(at))
            continue;
        int statementEnd = at;
        while (statementEnd < tokenCount() && !isPunctuation(statementEnd, ";") && !isPunctuation(statementEnd, "{") &&
               !isPunctuation(statementEnd, "}"))
            ++statementEnd;
        bool quiet = false;
        for (int t = statementStart; t < statementEnd && !quiet; ++t)
            quiet = token(t).kind == Token::Identifier && kQuietOutputCalls.contains(token(t).text);
        if (!quiet)
            outputs->append({m_file, token(at).line, functionName(at), written(statementStart, statementEnd)});
        at = statementEnd - 1;
    }
}

}  // namespace

void LogCallReader::read(const QString& file, const QString& source)
{
    FileReader(file, source).read(&m_calls, &m_otherOutputs);
}

QList<QList<LineForm>> LogCallReader::linesOfFormat(const LogCall& call, const QString& format)
{
    // The format read as a printf format of a call that names no value.
    QList<QList<LineForm>> lines;
    for (const Value& text : printfText(format, [](int, QChar letter) { return holeOf(letter); }))
        lines += linesOf(call, text.form);
    return lines;
}

}  // namespace zav::test
