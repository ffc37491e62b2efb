#include "engine/xml/xml_parser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Step size of xml_parseStream's reads and growth, and the initial reservation of xml_toXml's
// output.
constexpr std::size_t kBlockBytes = 1024;

// Entity expansion budget of one document: work units (replacement bytes and
// entity-name comparisons) = kExpansionBase + kExpansionPerByte x length.
// An ordinary document uses a small fraction of it.
constexpr std::size_t kExpansionBase = std::size_t(1) << 20;
// Example: a 10,000-byte document gets 1,048,576 + 80,000 = 1,128,576 units; xml_parseString sets
// this from the length after any UTF-16 conversion, and charge deducts from it.
constexpr std::size_t kExpansionPerByte = 8;
// Entities referring to entities referring to entities ...
constexpr int kMaxEntityNesting = 64;

// These texts have no % field, so setErrorAtLine copies them unchanged.
constexpr char kErrExpansion[] = "entity expansion limit exceeded";
constexpr char kErrDepth[] = "elements nested too deeply";
constexpr char kErrOddUtf16[] = "UTF-16 document of odd length";
constexpr char kErrSurrogate[] = "broken UTF-16 surrogate pair";

// The attribute list of every element without attributes: no pairs, and an
// empty flags text.
char* g_emptyAttributes[2] = {nullptr, const_cast<char*>("")};
// Processing-instruction list of a target that has none.
const char* g_emptyInstructions[1] = {nullptr};

// The five predefined entities. Their replacements are character references,
// so a replacement is decoded once more ("&amp;lt;" stays "&lt;").
const char* const kPredefinedEntities[] = {
    "lt;", "&#60;", "gt;", "&#62;", "quot;", "&#34;", "apos;", "&#39;", "amp;", "&#38;",
};
// Ten slots, five name/replacement pairs. newRoot puts them at the front of each root's entity
// list and decodeInto takes the first matching name, so a declaration reusing one of these names
// never takes effect; releaseRootState frees only from this slot count on.
constexpr std::size_t kPredefinedEntitySlots = sizeof(kPredefinedEntities) / sizeof(kPredefinedEntities[0]);

// Decoding modes.
constexpr char kModeText = '&';
// Parameter mode expands only "%name;" (and character references) and keeps "&" references for
// later; CDATA mode expands nothing, so only line ends change.
constexpr char kModeParameter = '%';
constexpr char kModeCdata = 'c';
// The two attribute modes equal the first byte of the " " and "*" strings that declareAttributes
// stores, which is how startTag picks a value's mode from the declared defaults.
constexpr char kModeAttrCdata = ' ';
constexpr char kModeAttrOther = '*';

// The four XML white-space bytes; any other control byte counts as part of a name or of text.
inline bool isWhite(char c)
{
    return c == '\t' || c == '\r' || c == '\n' || c == ' ';
}

template <typename T>
T* allocOrDie(std::size_t count)
{
    // At least one byte is requested, so a zero count still yields a block and a null result can
    // only mean memory ran out.
    void* memory = std::malloc(std::max<std::size_t>(count * sizeof(T), 1));
    if (!memory)
        std::abort();  // out of memory: nothing sensible is left to do
    return static_cast<T*>(memory);
}

template <typename T>
T* reallocOrDie(T* old, std::size_t count)
{
    // Same one-byte floor as allocOrDie, so a zero count never reaches realloc as size 0.
    void* memory = std::realloc(old, std::max<std::size_t>(count * sizeof(T), 1));
    if (!memory)
        std::abort();
    return static_cast<T*>(memory);
}

char* duplicate(std::string_view text)
{
    // Callers release the copy with std::free; xml_toXml hands one to its caller this way.
    char* copy = allocOrDie<char>(text.size() + 1);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

XML_ROOT_s* rootOf(XML_NODE_s* node)
{
    // The parentless top node is taken as the root's node. xml_cut leaves parent set, so a cut
    // subtree still finds the root it came from, with its entities, defaults and error text.
    while (node->parent)
        node = node->parent;
    return reinterpret_cast<XML_ROOT_s*>(node);
}

bool inWorkArea(const XML_ROOT_s* root, const char* text)
{
    // Separates strings pointing into the parsed buffer, which are never freed one by one, from
    // allocated ones. The end is inclusive because root->end is the last byte; a root from xml_new
    // has no work area, so nothing is in it.
    return root->start && text >= root->start && text <= root->end;
}

std::size_t listLength(char** list)
{
    // Counts up to the first null; on an attribute list that is names plus values, twice the pair
    // count, with the flags text just after the null.
    std::size_t n = 0;
    while (list[n])
        ++n;
    return n;
}

// "[error near line %d]: " and the message, its one %s or %c filled in,
// cut to the 127 characters the root keeps.
void setErrorAtLine(XML_ROOT_s* root, long line, const char* format, const char* argument)
{
    std::string message = "[error near line " + std::to_string(line) + "]: ";
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            message += argument ? argument : "";
            ++f;
        } else if (f[0] == '%' && f[1] == 'c') {
            message += argument ? argument[0] : '?';
            ++f;
        } else {
            message += *f;
        }
    }
    // One byte of errorText is kept for the terminator; a longer message is cut, not rejected.
    const std::size_t n = std::min(message.size(), sizeof root->errorText - 1);
    std::memcpy(root->errorText, message.data(), n);
    root->errorText[n] = '\0';
}

// ---------------------------------------------------------------------------
// Parse state

struct Group {
    // First and last child of one name; last lets openElement append to the group without walking
    // it.
    XML_NODE_s* first;
    XML_NODE_s* last;
};

// One element whose end tag has not been seen yet.
struct OpenElement {
    XML_NODE_s* node;
    // Bytes of text gathered so far; a child opened now takes this as its textOffset, which is how
    // writeElement puts it back between the right characters.
    std::size_t textLength = 0;
    std::size_t textCapacity = 0;  // of node->text when we allocated it, else 0
    // Tail of the order chain (nextInOrder), for appending in constant time.
    XML_NODE_s* lastChild = nullptr;
    // First element of the newest name, the tail of the nextName chain that xml_child walks.
    XML_NODE_s* lastGroupFirst = nullptr;
    // Keys are views of names in the work area, terminated before the child opens and never moved,
    // so they stay valid while this element is open.
    std::unordered_map<std::string_view, Group> groups;  // children by name
};

class Parser {
public:
    // length must be at least 1, which xml_parseString checks. The last byte is saved in m_last
    // and replaced by NUL so a string running to the end is still terminated; root->start and
    // root->end let inWorkArea recognise work-area strings later.
    Parser(XML_ROOT_s* root, char* start, std::size_t length)
        : m_root(root), m_start(start), m_limit(start + length - 1), m_last(start[length - 1]), m_counted(start)
    {
        start[length - 1] = '\0';
        root->start = start;
        root->end = m_limit;
    }

    void run();

    // Entity decoding, shared with the DTD step.
    bool decode(char* text, std::size_t length, char mode, char** entities, char** out);

private:
    // Byte at q: the last byte of the work area was replaced by a terminator,
    // so a final ">" is remembered and still seen there. Past the end: 0.
    char at(const char* q) const { return q < m_limit ? *q : (q == m_limit ? m_last : '\0'); }
    // m_limit is the last byte, so eof is true from one past it; reads go through at() so the
    // saved last byte is still seen.
    bool eof(const char* q) const { return q > m_limit; }
    bool startsWith(const char* q, const char* literal) const
    {
        // Reads through at(), so a literal whose last byte is the saved final byte, such as "?>"
        // at the very end, still matches.
        for (; *literal; ++q, ++literal)
            if (eof(q) || at(q) != *literal)
                return false;
        return true;
    }
    // First occurrence of the literal from q on, or null.
    const char* find(const char* q, const char* literal) const
    {
        for (; !eof(q); ++q)
            if (startsWith(q, literal))
                return q;
        return nullptr;
    }
    char* skipWhite(char* q) const
    {
        while (!eof(q) && isWhite(at(q)))
            ++q;
        return q;
    }

    // Line numbers count line ends (LF, CR LF, lone CR) of the document as it
    // was before anything was written into it; counting runs ahead of every
    // write.
    long lineAt(const char* q)
    {
        if (q > m_limit)
            q = m_limit;
        for (; m_counted < q; ++m_counted) {
            const char c = *m_counted;
            if (c == '\n' && !m_previousCr)
                ++m_lines;
            else if (c == '\r')
                ++m_lines;
            m_previousCr = (c == '\r');
        }
        return m_lines;
    }
    void terminate(char* q)
    {
        // Counts through q before writing; at m_limit nothing is written because that byte already
        // holds the terminator.
        lineAt(q + 1);
        if (q < m_limit)
            *q = '\0';
    }
    bool error(const char* q, const char* format, const char* argument = nullptr)
    {
        // Returns false so a handler can end with "return error(...)"; the parse stops there with
        // this message.
        setErrorAtLine(m_root, lineAt(q), format, argument);
        return false;
    }
    // An error found at the end of the document: on the line after a final line end.
    bool errorAtEnd(const char* format, const char* argument = nullptr)
    {
        const long line = lineAt(m_limit) + ((m_last == '\n' || m_last == '\r') ? 1 : 0);
        return errorAtLine(line, format, argument);
    }
    bool errorAtLine(long line, const char* format, const char* argument = nullptr)
    {
        setErrorAtLine(m_root, line, format, argument);
        return false;
    }

    bool startTag(char*& p);
    bool endTag(char*& p);
    bool doctype(char*& p);
    void characterData(char* text, std::size_t length, char mode);
    bool openElement(char* name, char** attributes);
    void closeElement();
    bool internalDtd(char* s, char* e);
    bool declareEntity(char*& q, char* e, std::vector<char*>& parameterEntities);
    bool declareAttributes(char*& q, char* e);
    void processingInstruction(char* s, char* e);
    bool charge(std::size_t units)
    {
        // A failed charge zeroes the budget, so any later charge in the same document fails too.
        if (units > m_root->expansionBudget) {
            m_root->expansionBudget = 0;
            return false;
        }
        m_root->expansionBudget -= units;
        return true;
    }
    bool refersBack(const char* name, const char* value, char** entities, bool* budgetExceeded);

    struct Sink;
    bool decodeInto(Sink& sink, const char* in, std::size_t length, char mode, char** entities, int depth);

    XML_ROOT_s* m_root;
    char* m_start;
    char* m_limit;
    // Real last byte of the work area, whose slot now holds the terminator; at() returns it at
    // m_limit.
    char m_last;
    // Next byte lineAt has not counted; each write happens only after counting has passed the byte
    // written.
    char* m_counted;
    long m_lines = 1;
    bool m_previousCr = false;
    std::vector<OpenElement> m_open;
    // Pairs in root->entities and pairs its block can hold: newRoot starts with the five
    // predefined pairs in a 13-slot block, room for six pairs plus the terminating null.
    std::size_t m_entityCount = kPredefinedEntitySlots / 2;
    std::size_t m_entityCapacity = kPredefinedEntitySlots / 2 + 1;
};

// Where decoded bytes go: in place over the text being decoded as long as
// they fit behind the reader, else into an allocated buffer.
struct Parser::Sink {
    char* base;         // start of the in-place text
    const char* guard;  // first byte the top-level reader has not consumed
    std::size_t written = 0;
    std::string heap;
    bool onHeap = false;

    void put(char c)
    {
        // Writes in place only strictly before guard, the first input byte not yet read, so no
        // output overwrites input still to be decoded; the first byte that would reach guard moves
        // what was written to heap, and everything after goes there too.
        if (!onHeap) {
            if (base + written < guard) {
                base[written++] = c;
                return;
            }
            heap.assign(base, written);
            onHeap = true;
        }
        heap.push_back(c);
    }
    std::size_t size() const { return onHeap ? heap.size() : written; }
    char* data() { return onHeap ? heap.data() : base; }
};

// Appends code point cp as UTF-8 (up to 21 bits).
template <typename Put>
void putUtf8(unsigned long cp, Put put)
{
    // Example: 0x263A gives 0xE2 0x98 0xBA; values at or above 0x10000 take four bytes.
    if (cp < 0x80) {
        put(char(cp));
    } else if (cp < 0x800) {
        put(char(0xC0 | (cp >> 6)));
        put(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        put(char(0xE0 | (cp >> 12)));
        put(char(0x80 | ((cp >> 6) & 0x3F)));
        put(char(0x80 | (cp & 0x3F)));
    } else {
        put(char(0xF0 | (cp >> 18)));
        put(char(0x80 | ((cp >> 12) & 0x3F)));
        put(char(0x80 | ((cp >> 6) & 0x3F)));
        put(char(0x80 | (cp & 0x3F)));
    }
}

// A character reference at in[0] ("&#65;", "&#x263A;"): its value and length,
// or 0 when it is none (no digits, no ";" right after them, value 0 or beyond
// Unicode); such text stays as it is.
unsigned long characterReference(const char* in, std::size_t length, std::size_t* consumed)
{
    // "&#0;" is the shortest candidate, hence the length test. Only a lowercase x marks
    // hexadecimal: "&#X41;" has no digits right after "#" and yields 0.
    if (length < 4 || in[0] != '&' || in[1] != '#')
        return 0;
    std::size_t i = 2;
    const bool hex = in[2] == 'x';
    if (hex)
        ++i;
    const std::size_t digitsStart = i;
    unsigned long value = 0;
    for (; i < length; ++i) {
        const char c = in[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + unsigned(digit);
        if (value > 0x10FFFF)
            value = 0x110000;  // stays out of range however many digits follow
    }
    // Example: "&#65;" stops at index 4 on ";", so consumed is 5 and the value 65 ("A"); "&#65"
    // without ";" or "&#0;" yields 0.
    if (i == digitsStart || i >= length || in[i] != ';' || value == 0 || value > 0x10FFFF)
        return 0;
    *consumed = i + 1;
    return value;
}

bool Parser::decodeInto(Sink& sink, const char* in, std::size_t length, char mode, char** entities, int depth)
{
    // Replacements are decoded recursively with the same mode and entity list; only depth 0 moves
    // the guard, because nested input is the replacement string, not the buffer being written
    // over.
    const bool topLevel = (depth == 0);
    std::size_t i = 0;
    while (i < length) {
        const char c = in[i];
        // The guard covers the byte just read: c is already held in a local, so its own slot may
        // take output.
        if (topLevel)
            sink.guard = in + i + 1;
        // Character references are tried before entity names in every mode but CDATA, so "&#..."
        // is never looked up as a name; one that does not parse keeps its "&" as text.
        if (mode != kModeCdata && c == '&' && i + 1 < length && in[i + 1] == '#') {
            std::size_t consumed = 0;
            const unsigned long cp = characterReference(in + i, length - i, &consumed);
            if (cp) {
                i += consumed;
                if (topLevel)
                    sink.guard = in + i;
                putUtf8(cp, [&sink](char b) { sink.put(b); });
                continue;
            }
            sink.put(c);
            ++i;
            continue;
        }
        const bool reference = (c == '&' && (mode == kModeText || mode == kModeAttrCdata || mode == kModeAttrOther)) ||
                               (c == '%' && mode == kModeParameter);
        if (reference) {
            std::size_t slot = 0;
            std::size_t nameLength = 0;
            // Linear scan of the name/value pairs; the first name the input begins with wins, and
            // nameLength includes its ";", so "&lt;" consumes four bytes.
            for (; entities[slot]; slot += 2) {
                nameLength = std::strlen(entities[slot]);
                if (nameLength <= length - i - 1 && std::memcmp(in + i + 1, entities[slot], nameLength) == 0)
                    break;
            }
            // Each lookup, matched or not, costs one unit per pair compared plus one, so many
            // references against a long entity list also draw down the budget.
            if (!charge(slot / 2 + 1))
                return false;
            if (entities[slot]) {
                const char* replacement = entities[slot + 1];
                const std::size_t replacementLength = std::strlen(replacement);
                // A reference met 64 levels down and running out of budget both zero the budget
                // and fail, so callers report the expansion-limit message either way.
                if (depth >= kMaxEntityNesting || !charge(replacementLength + 1)) {
                    m_root->expansionBudget = 0;
                    return false;
                }
                i += 1 + nameLength;
                if (topLevel)
                    sink.guard = in + i;
                // Example: "&lt;" resolves to "&#60;", decoded one level down into "<"; a failure
                // at any depth unwinds the whole decode.
                if (!decodeInto(sink, replacement, replacementLength, mode, entities, depth + 1))
                    return false;
                continue;
            }
            // No name matched: the "&" or "%" is kept and the following bytes are read as ordinary
            // text.
            sink.put(c);
            ++i;
            continue;
        }
        // Raw tab, CR and LF become spaces in attribute values; a character reference such as
        // "&#10;" was handled above and stays a real line end.
        if ((mode == kModeAttrCdata || mode == kModeAttrOther) && isWhite(c)) {
            sink.put(' ');
            ++i;
            continue;
        }
        sink.put(c);
        ++i;
    }
    return true;
}

// Decodes length bytes at text (followed by a byte that may be overwritten
// with a terminator). *out is the result: text itself, or an allocated copy
// when the result grew. Returns false when the expansion budget ran out.
bool Parser::decode(char* text, std::size_t length, char mode, char** entities, char** out)
{
    // 1. Line ends: CR LF and lone CR become LF.
    std::size_t n = 0;
    // Compaction in place shortens the text by one byte per CR LF, so later positions no longer
    // match the original; that is why callers count lines before calling decode.
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\r') {
            text[n++] = '\n';
            if (i + 1 < length && text[i + 1] == '\n')
                ++i;
        } else {
            text[n++] = text[i];
        }
    }
    length = n;

    Sink sink{text, text, 0, {}, false};
    if (!decodeInto(sink, text, length, mode, entities, 0))
        return false;

    char* result = sink.data();
    std::size_t size = sink.size();
    // Example: "  a   b " becomes "a b". Only non-CDATA attribute values get this; w never passes
    // r, so it works in place in either buffer.
    if (mode == kModeAttrOther) {
        // Leading spaces go, runs of spaces shrink to one, one trailing space goes.
        std::size_t w = 0;
        for (std::size_t r = 0; r < size; ++r) {
            if (result[r] == ' ' && (w == 0 || result[w - 1] == ' '))
                continue;
            result[w++] = result[r];
        }
        if (w > 0 && result[w - 1] == ' ')
            --w;
        size = w;
    }
    // A heap result is copied to an exact-size malloc'ed string, since the std::string ends with
    // the sink; callers tell it from an in-place result by comparing *out with text.
    if (sink.onHeap) {
        *out = duplicate(std::string_view(result, size));
    } else {
        // size never exceeds the input length, so the terminator lands at most on the byte right
        // after the text, which every caller allows: a closing quote, the next "<" or the "]" of
        // "]]>".
        text[size] = '\0';
        *out = text;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tree building

XML_NODE_s* newNode(char* name)
{
    // The name is stored as given, with no copy and no XML_NAME_ALLOCATED flag; links start null
    // and textOffset 0.
    auto* node = allocOrDie<XML_NODE_s>(1);
    std::memset(node, 0, sizeof *node);
    node->name = name;
    node->attributes = g_emptyAttributes;
    node->text = const_cast<char*>("");
    return node;
}

void freeAttributes(char** attributes)
{
    // The shared empty list is left alone. Each pair's flag byte says whether its name or value
    // was allocated, and strings in the work area are not freed; the flags text and the list block
    // belong to the list.
    if (!attributes || attributes == g_emptyAttributes)
        return;
    const std::size_t pairs = listLength(attributes) / 2;
    const char* flags = attributes[pairs * 2 + 1];
    for (std::size_t i = 0; i < pairs; ++i) {
        if (flags[i] & XML_NAME_ALLOCATED)
            std::free(attributes[i * 2]);
        if (flags[i] & XML_TEXT_ALLOCATED)
            std::free(attributes[i * 2 + 1]);
    }
    std::free(attributes[pairs * 2 + 1]);
    std::free(attributes);
}

bool Parser::openElement(char* name, char** attributes)
{
    // The first start tag names the root node itself instead of adding a child, and m_open
    // restarts with the root as its only entry.
    if (!m_root->node.name) {
        m_root->node.name = name;
        m_root->node.attributes = attributes;
        m_open.clear();
        m_open.push_back(OpenElement{&m_root->node, 0, 0, nullptr, nullptr, {}});
        m_root->current = &m_root->node;
        return true;
    }
    // The root counts as one open element, so at most kXmlMaxDepth elements are open at a time;
    // the attributes are freed here since no node takes them.
    if (m_open.size() >= std::size_t(kXmlMaxDepth)) {
        freeAttributes(attributes);
        return false;
    }
    OpenElement& parent = m_open.back();
    XML_NODE_s* child = newNode(name);
    child->attributes = attributes;
    child->parent = parent.node;
    child->textOffset = parent.textLength;
    // While parsing, offsets only grow: the new child goes at the end of the
    // order chain, at the end of its group, or starts a new group at the end.
    if (parent.lastChild)
        parent.lastChild->nextInOrder = child;
    else
        parent.node->firstChild = child;
    parent.lastChild = child;
    // A repeated name joins its group at the end; a new name gets its own group and is linked as
    // the next group head, so the nextName chain lists the first element of each name in document
    // order.
    auto group = parent.groups.find(std::string_view(name));
    if (group != parent.groups.end()) {
        group->second.last->nextSameName = child;
        group->second.last = child;
    } else {
        if (parent.lastGroupFirst)
            parent.lastGroupFirst->nextName = child;
        parent.lastGroupFirst = child;
        parent.groups.emplace(std::string_view(name), Group{child, child});
    }
    m_open.push_back(OpenElement{child, 0, 0, nullptr, nullptr, {}});
    m_root->current = child;
    return true;
}

void Parser::closeElement()
{
    m_open.pop_back();
    // After the root closes, current is null, which startTag reports as markup outside the root
    // and run's final check accepts as a closed document.
    m_root->current = m_root->current->parent;
}

void Parser::characterData(char* text, std::size_t length, char mode)
{
    (void)mode;
    // Text with no open element (before the root or after it closes) is dropped. length is only
    // tested for zero; the size used is that of the decoded string.
    if (m_open.empty() || length == 0)
        return;
    OpenElement& element = m_open.back();
    XML_NODE_s* node = element.node;
    const std::size_t pieceLength = std::strlen(text);
    // An empty result, for example a lone reference to an entity declared as "", adds nothing, and
    // an allocated one is freed.
    if (pieceLength == 0) {
        if (text < m_start || text > m_limit)
            std::free(text);
        return;
    }
    // decode returns either a pointer into the work area or a fresh block, so the address alone
    // tells which.
    const bool pieceAllocated = (text < m_start || text > m_limit);
    // The first piece is taken by pointer, without copying; textCapacity 0 marks text still in the
    // work area.
    if (element.textLength == 0) {
        if (node->flags & XML_TEXT_ALLOCATED)
            std::free(node->text);
        node->text = text;
        element.textLength = pieceLength;
        element.textCapacity = pieceAllocated ? pieceLength + 1 : 0;
        if (pieceAllocated)
            node->flags |= XML_TEXT_ALLOCATED;
        else
            node->flags &= ~XML_TEXT_ALLOCATED;
        return;
    }
    const std::size_t needed = element.textLength + pieceLength + 1;
    // Text still in the work area cannot grow there, as the bytes after it are other markup, so it
    // is copied out first. Example: 10 bytes in place plus a 5-byte piece need 16, so a 64-byte
    // block is made.
    if (!(node->flags & XML_TEXT_ALLOCATED) || element.textCapacity == 0) {
        const std::size_t capacity = std::max(needed * 2, std::size_t(64));
        char* copy = allocOrDie<char>(capacity);
        std::memcpy(copy, node->text, element.textLength);
        if (node->flags & XML_TEXT_ALLOCATED)
            std::free(node->text);
        node->text = copy;
        element.textCapacity = capacity;
        node->flags |= XML_TEXT_ALLOCATED;
    } else if (needed > element.textCapacity) {
        // Growth at least doubles, so appending many pieces costs amortised linear time.
        element.textCapacity = std::max(needed, element.textCapacity * 2);
        node->text = reallocOrDie(node->text, element.textCapacity);
    }
    std::memcpy(node->text + element.textLength, text, pieceLength + 1);
    element.textLength += pieceLength;
    // The piece was copied with its terminator, so an allocated one can be released.
    if (pieceAllocated)
        std::free(text);
}

// ---------------------------------------------------------------------------
// Markup

struct PendingAttribute {
    // Positions found while the tag is scanned; nothing is written until the whole tag is known.
    char* name;
    char* nameEnd;
    char* value;  // null: no quoted value
    char* valueEnd;
};

bool Parser::startTag(char*& p)
{
    // The name ends at white space, "/" or ">", so in "<a>" it ends at the ">" itself.
    char* d = p + 1;
    // current is null only after the root has closed; before the first tag newRoot points it at
    // the root node.
    if (!m_root->current)
        return error(d, "markup outside of root element");

    char* q = d;
    while (!eof(q) && !isWhite(at(q)) && at(q) != '/' && at(q) != '>')
        ++q;
    char* nameEnd = q;

    std::vector<PendingAttribute> pending;
    for (;;) {
        q = skipWhite(q);
        if (eof(q) || at(q) == '/' || at(q) == '>')
            break;
        PendingAttribute attribute{q, nullptr, nullptr, nullptr};
        while (!eof(q) && !isWhite(at(q)) && at(q) != '=' && at(q) != '/' && at(q) != '>')
            ++q;
        attribute.nameEnd = q;
        // Any run of "=" and white space separates name and value, so "a = 'x'" and "a 'x'" both
        // give a the value x; in "a b", a gets no value and b is read next.
        if (!eof(q) && (at(q) == '=' || isWhite(at(q)))) {
            while (!eof(q) && (at(q) == '=' || isWhite(at(q))))
                ++q;
            const char quote = at(q);
            if (!eof(q) && (quote == '"' || quote == '\'')) {
                attribute.value = ++q;
                while (!eof(q) && at(q) != quote)
                    ++q;
                if (eof(q) || (q == m_limit && m_last != quote)) {
                    const char text[2] = {quote, '\0'};
                    return errorAtEnd("missing %c", text);
                }
                attribute.valueEnd = q++;
            }
        }
        pending.push_back(attribute);
        if (attribute.nameEnd == attribute.name && !attribute.value && q == attribute.nameEnd)
            ++q;  // a stray byte: move on
    }

    // The end of the tag is settled before any write because the terminators written next can land
    // on the "/" or ">" that ended a name.
    bool selfClosing = false;
    char* after;
    if (!eof(q) && at(q) == '/') {
        if (eof(q + 1) || at(q + 1) != '>')
            return error(d, "missing >");
        selfClosing = true;
        after = q + 2;
    } else if (!eof(q) && at(q) == '>') {
        after = q + 1;
    } else {
        return error(d, "missing >");
    }

    // The tag is complete: terminate the names and decode the values in
    // document order.
    terminate(nameEnd);
    char** defaults = nullptr;
    // The declared attribute list of this element name, if any; it gives each value its decoding
    // mode.
    for (char*** entry = m_root->defaultAttrs; *entry; ++entry)
        if (std::strcmp((*entry)[0], d) == 0) {
            defaults = *entry;
            break;
        }
    char** attributes = g_emptyAttributes;
    if (!pending.empty()) {
        const std::size_t pairs = pending.size();
        // Layout: name, value pairs, a null, then a flags text with one byte per pair, each
        // starting as a space. Values start as "" so that an error part-way frees only values
        // already decoded.
        attributes = allocOrDie<char*>(pairs * 2 + 2);
        char* flags = allocOrDie<char>(pairs + 1);
        std::memset(flags, ' ', pairs);
        flags[pairs] = '\0';
        for (std::size_t i = 0; i < pairs; ++i) {
            attributes[i * 2] = pending[i].name;
            attributes[i * 2 + 1] = const_cast<char*>("");
        }
        attributes[pairs * 2] = nullptr;
        attributes[pairs * 2 + 1] = flags;
        // Names and values are cut in address order because line counting only moves forward and
        // must pass each byte before it is overwritten.
        for (std::size_t i = 0; i < pairs; ++i) {
            PendingAttribute& attribute = pending[i];
            terminate(attribute.nameEnd);
            if (!attribute.value) {
                // An empty value of its own (the terminator just written), so
                // that a repeated name still resolves to the first one only.
                attributes[i * 2 + 1] = attribute.nameEnd;
                continue;
            }
            // Undeclared attributes are decoded as CDATA: white space becomes spaces but runs of
            // them are kept.
            char mode = kModeAttrCdata;
            if (defaults)
                for (std::size_t j = 1; defaults[j]; j += 3)
                    if (std::strcmp(defaults[j], attribute.name) == 0) {
                        mode = defaults[j + 2][0];
                        break;
                    }
            const long line = lineAt(attribute.value);
            lineAt(attribute.valueEnd + 1);
            char* decoded = nullptr;
            // A failed decode frees the values decoded so far with the list and reports at the
            // line where the value began.
            if (!decode(attribute.value, std::size_t(attribute.valueEnd - attribute.value), mode, m_root->entities,
                        &decoded)) {
                freeAttributes(attributes);
                return errorAtLine(line, kErrExpansion);
            }
            attributes[i * 2 + 1] = decoded;
            // A value that had to go to the heap is flagged so freeAttributes and xml_setAttr
            // release it.
            if (decoded != attribute.value)
                flags[i] |= char(XML_TEXT_ALLOCATED);
        }
    }
    if (!openElement(d, attributes))
        return error(d, kErrDepth);
    // A self-closing element is closed at once, so it gets no text and what follows goes to its
    // parent.
    if (selfClosing)
        closeElement();
    p = after;
    return true;
}

bool Parser::endTag(char*& p)
{
    // The name runs to white space or ">", and only white space may follow it. A mismatch with the
    // innermost open element, or any end tag after the root has closed, is an error.
    char* name = p + 2;
    char* q = name;
    while (!eof(q) && !isWhite(at(q)) && at(q) != '>')
        ++q;
    char* nameEnd = q;
    q = skipWhite(q);
    if (eof(q) || at(q) != '>')
        return error(q, "missing >");
    // The line is taken before terminate counts further and writes over the byte after the name.
    const long line = lineAt(nameEnd);
    terminate(nameEnd);
    XML_NODE_s* current = m_root->current;
    if (!current || !current->name || std::strcmp(name, current->name) != 0)
        return errorAtLine(line, "unexpected closing tag </%s>", name);
    closeElement();
    p = q + 1;
    return true;
}

bool Parser::doctype(char*& p)
{
    // d + 8 skips "!DOCTYPE". Before any "[" the first ">" ends the declaration; inside the subset
    // only "]" followed by optional white space and ">" ends it, so a "]" or ">" within the
    // declarations does not.
    char* d = p + 1;
    char* q = d + 8;
    char* subset = nullptr;
    for (;; ++q) {
        if (eof(q))
            return error(d, "unclosed <!DOCTYPE");
        const char c = at(q);
        if (!subset) {
            if (c == '>') {
                p = q + 1;
                return true;
            }
            if (c == '[')
                subset = q + 1;
        } else if (c == ']') {
            char* r = skipWhite(q + 1);
            if (!eof(r) && at(r) == '>') {
                // q is at the "]", which internalDtd replaces with a terminator; a failure there
                // is already reported.
                if (!internalDtd(subset, q))
                    return false;
                p = r + 1;
                return true;
            }
        }
    }
}

void Parser::processingInstruction(char* s, char* e)
{
    // e is at the "?" of "?>" and becomes the terminator. Example: "<?app  go now?>" gives target
    // "app" and instruction "go now"; with no white space the instruction is empty.
    terminate(e);
    char* target = s;
    char* instruction = e;
    char* q = s;
    while (q < e && !isWhite(*q))
        ++q;
    if (q < e) {
        terminate(q);
        ++q;
        while (q < e && isWhite(*q))
            ++q;
        instruction = q;
    }
    // The XML declaration itself is not stored; only standalone="yes" (or 'yes', with spaces
    // around "=") is noted, which lets internalDtd read past a parameter-entity reference.
    if (std::strcmp(target, "xml") == 0) {
        const char* standalone = std::strstr(instruction, "standalone");
        if (standalone) {
            standalone += 10;
            standalone += std::strspn(standalone, "\t\r\n ='\"");
            if (std::strncmp(standalone, "yes", 3) == 0)
                m_root->standalone = 1;
        }
        return;
    }
    // Each entry is the target, its instructions in order, a null, then a markers text with one
    // byte per instruction; an entry is created on first use of a target.
    std::size_t i = 0;
    for (; m_root->procInsts[i]; ++i)
        if (std::strcmp(m_root->procInsts[i][0], target) == 0)
            break;
    if (!m_root->procInsts[i]) {
        m_root->procInsts = reallocOrDie(m_root->procInsts, i + 2);
        m_root->procInsts[i + 1] = nullptr;
        char** entry = allocOrDie<char*>(3);
        entry[0] = target;
        entry[1] = nullptr;
        entry[2] = duplicate("");
        m_root->procInsts[i] = entry;
    }
    char** entry = m_root->procInsts[i];
    const std::size_t count = listLength(entry + 1);  // instructions so far
    char* markers = entry[count + 2];
    // Example: the first instruction finds count 0 and markers "" at entry[2]; entry grows to four
    // slots (target, instruction, null, markers) and markers becomes "<" or ">".
    entry = reallocOrDie(entry, count + 4);
    markers = reallocOrDie(markers, count + 2);
    // '<' while no start tag has been seen, '>' from the root's start tag on (instructions inside
    // the root included); writeInstructions puts the two kinds before and after the root element.
    markers[count] = m_root->node.name ? '>' : '<';
    markers[count + 1] = '\0';
    entry[count + 1] = instruction;
    entry[count + 2] = nullptr;
    entry[count + 3] = markers;
    m_root->procInsts[i] = entry;
}

// Does value refer, directly or through other general entities, to name?
bool Parser::refersBack(const char* name, const char* value, char** entities, bool* budgetExceeded)
{
    // Walks every entity value reachable through "&" references from value. Example: with a =
    // "&b;" declared, declaring b as "&a;" reaches a, whose value holds "&b;", so the declaration
    // is circular.
    const std::size_t nameLength = std::strlen(name);
    std::vector<const char*> stack{value};
    std::vector<bool> visited(listLength(entities) / 2, false);
    while (!stack.empty()) {
        const char* text = stack.back();
        stack.pop_back();
        for (const char* s = std::strchr(text, '&'); s; s = std::strchr(s + 1, '&')) {
            // name is stored with its ";", so "&ab;" does not match a name "a;"; character
            // references match no name.
            if (std::strncmp(s + 1, name, nameLength) == 0)
                return true;
            std::size_t slot = 0;
            for (; entities[slot]; slot += 2)
                if (std::strncmp(s + 1, entities[slot], std::strlen(entities[slot])) == 0)
                    break;
            // Both the lookup and each value walked are charged, so a wide web of references runs
            // out the budget here.
            if (!charge(slot / 2 + 1)) {
                *budgetExceeded = true;
                return true;
            }
            // Each entity value is walked at most once, so values that refer to one another many
            // times are not scanned again.
            if (entities[slot] && !visited[slot / 2]) {
                visited[slot / 2] = true;
                if (!charge(std::strlen(entities[slot + 1]) + 1)) {
                    *budgetExceeded = true;
                    return true;
                }
                stack.push_back(entities[slot + 1]);
            }
        }
    }
    return false;
}

bool Parser::declareEntity(char*& q, char* e, std::vector<char*>& parameterEntities)
{
    // q is at "<!ENTITY"; a leading "%" makes a parameter entity. Only an entity with a quoted
    // value is recorded.
    char* declaration = q;
    char* s = q + 8;
    while (s < e && isWhite(*s))
        ++s;
    const bool parameter = (s < e && *s == '%');
    while (s < e && (isWhite(*s) || *s == '%'))
        ++s;
    char* name = s;
    while (s < e && !isWhite(*s))
        ++s;
    char* nameEnd = s;
    while (s < e && isWhite(*s))
        ++s;
    if (nameEnd == name || nameEnd >= e || s >= e || (*s != '"' && *s != '\'')) {
        // An external entity (or nothing usable): skipped up to its ">".
        while (s < e && *s != '>')
            ++s;
        q = s < e ? s + 1 : e;
        return true;
    }
    // An unterminated value runs to e, the end of the subset.
    const char quote = *s;
    char* value = s + 1;
    char* valueEnd = value;
    while (valueEnd < e && *valueEnd != quote)
        ++valueEnd;

    // The name is kept as "name;": the byte after it (white space or the
    // opening quote, both read already) takes the terminator.
    lineAt(nameEnd + 2);
    *nameEnd = ';';
    nameEnd[1] = '\0';

    const long line = lineAt(declaration);
    lineAt(valueEnd < e ? valueEnd + 1 : e);
    char* decoded = nullptr;
    parameterEntities.push_back(nullptr);  // the list handed to decode ends here
    // The value is decoded now in parameter mode against this subset's parameter entities so far:
    // "%name;" and character references expand, while "&name;" is kept for when the entity is
    // used.
    const bool ok = decode(value, std::size_t(valueEnd - value), kModeParameter, parameterEntities.data(), &decoded);
    parameterEntities.pop_back();
    if (!ok)
        return errorAtLine(line, kErrExpansion);

    // Parameter entities live in the local list only; internalDtd frees their heap values when the
    // subset ends.
    if (parameter) {
        parameterEntities.push_back(name);
        parameterEntities.push_back(decoded);
    } else {
        bool budgetExceeded = false;
        // refersBack checks the new value against the general entities declared so far and the new
        // name itself.
        if (refersBack(name, decoded, m_root->entities, &budgetExceeded)) {
            if (decoded != value)
                std::free(decoded);
            if (budgetExceeded)
                return errorAtLine(line, kErrExpansion);
            return errorAtLine(line, "circular entity declaration &%s", name);
        }
        // Example: the first declared entity fits the sixth pair (slots 10 and 11, null at 12);
        // the second doubles capacity to 12 pairs, a 25-slot block.
        if (m_entityCount + 1 > m_entityCapacity) {
            m_entityCapacity *= 2;
            m_root->entities = reallocOrDie(m_root->entities, m_entityCapacity * 2 + 1);
        }
        m_root->entities[m_entityCount * 2] = name;
        m_root->entities[m_entityCount * 2 + 1] = decoded;
        ++m_entityCount;
        m_root->entities[m_entityCount * 2] = nullptr;
    }
    // q goes past the closing quote; the rest of the declaration up to its ">" is passed over by
    // internalDtd's scan.
    q = valueEnd < e ? valueEnd + 1 : e;
    return true;
}

bool Parser::declareAttributes(char*& q, char* e)
{
    // t is the element name after "<!ATTLIST". Example: <!ATTLIST item kind (a|b) "a" note CDATA
    // #IMPLIED> records kind with default "a" in mode "*" and nothing for note.
    char* t = q + 9;
    while (t < e && isWhite(*t))
        ++t;
    if (t >= e)
        return error(t, "unclosed <!ATTLIST");
    char* s = t;
    while (s < e && !isWhite(*s) && *s != '>')
        ++s;
    // An empty list such as "<!ATTLIST item>" declares nothing.
    if (s < e && *s == '>') {
        q = s + 1;
        return true;
    }
    if (s >= e)
        return error(t, "malformed <!ATTLIST");
    terminate(s);

    std::size_t entry = 0;
    // A second ATTLIST for the same element adds to its existing entry.
    for (; m_root->defaultAttrs[entry]; ++entry)
        if (std::strcmp(m_root->defaultAttrs[entry][0], t) == 0)
            break;

    for (++s;;) {
        char* n = s;
        while (n < e && isWhite(*n))
            ++n;
        if (n >= e) {
            q = e;
            return true;
        }
        if (*n == '>') {
            q = n + 1;
            return true;
        }
        char* nameEnd = n;
        while (nameEnd < e && !isWhite(*nameEnd))
            ++nameEnd;
        if (nameEnd >= e)
            return error(t, "malformed <!ATTLIST");
        // A name that no start tag can carry ("=", "/" and ">" end an
        // attribute name there) is not a declaration.
        for (const char* c = n; c < nameEnd; ++c)
            if (*c == '=' || *c == '/' || *c == '>')
                return error(t, "malformed <!ATTLIST");
        terminate(nameEnd);
        s = nameEnd + 1;
        while (s < e && isWhite(*s))
            ++s;
        // A CDATA type gives mode " "; any other type (enumeration, NOTATION, ID and so on) gives
        // "*", which also collapses spaces.
        const bool cdata = (std::size_t(e - s) >= 5 && std::strncmp(s, "CDATA", 5) == 0);
        const char* mode = cdata ? " " : "*";
        if (std::size_t(e - s) >= 8 && std::strncmp(s, "NOTATION", 8) == 0) {
            s += 8;
            while (s < e && isWhite(*s))
                ++s;
        }
        if (s < e && *s == '(') {
            while (s < e && *s != ')')
                ++s;
            if (s >= e)
                return error(t, "malformed <!ATTLIST");
        } else {
            while (s < e && !isWhite(*s))
                ++s;
        }
        while (s < e && (isWhite(*s) || *s == ')'))
            ++s;
        if (std::size_t(e - s) >= 6 && std::strncmp(s, "#FIXED", 6) == 0) {
            s += 6;
            while (s < e && isWhite(*s))
                ++s;
        }
        char* value = nullptr;
        // "#REQUIRED" or "#IMPLIED": for a non-CDATA type the definition is still recorded, with a
        // null default, so its mode applies to values in tags and xml_attr gives null when the
        // attribute is absent.
        if (s < e && *s == '#') {
            while (s < e && !isWhite(*s) && *s != '>')
                ++s;
            if (cdata)
                continue;  // a CDATA attribute without a default: nothing to record
        } else if (s < e && (*s == '"' || *s == '\'')) {
            const char quote = *s;
            char* valueStart = s + 1;
            char* valueEnd = valueStart;
            while (valueEnd < e && *valueEnd != quote)
                ++valueEnd;
            if (valueEnd >= e)
                return error(t, "malformed <!ATTLIST");
            const long line = lineAt(valueStart);
            lineAt(valueEnd + 1);
            // A default is decoded once, here, in its own mode with the general entities declared
            // before it.
            if (!decode(valueStart, std::size_t(valueEnd - valueStart), mode[0], m_root->entities, &value))
                return errorAtLine(line, kErrExpansion);
            s = valueEnd + 1;
        } else {
            return error(t, "malformed <!ATTLIST");
        }

        // First definition for this element: a new entry is added to the null-terminated list.
        if (!m_root->defaultAttrs[entry]) {
            m_root->defaultAttrs = reallocOrDie(m_root->defaultAttrs, entry + 2);
            m_root->defaultAttrs[entry + 1] = nullptr;
            char** list = allocOrDie<char*>(2);
            list[0] = t;
            list[1] = nullptr;
            m_root->defaultAttrs[entry] = list;
        }
        char** list = m_root->defaultAttrs[entry];
        std::size_t used = 1;  // the element name, then (name, default or null, mode) triples
        while (list[used])
            used += 3;
        // Example: an entry with one triple has used 4 and grows to 8 slots: name, the old triple,
        // the new triple and the null.
        list = reallocOrDie(list, used + 4);
        list[used] = n;
        list[used + 1] = value;
        list[used + 2] = const_cast<char*>(mode);
        list[used + 3] = nullptr;
        m_root->defaultAttrs[entry] = list;
    }
}

bool Parser::internalDtd(char* s, char* e)
{
    // The "]" at e becomes the terminator. The scan stops quietly at the end or at an unclosed
    // comment, instruction or markup; only entity and attribute declarations can fail the parse.
    terminate(e);
    std::vector<char*> parameterEntities;  // name;, value pairs; live for this subset only
    bool ok = true;
    char* q = s;
    while (ok) {
        while (q < e && *q != '<' && *q != '%')
            ++q;
        if (q >= e)
            break;
        const std::size_t left = std::size_t(e - q);
        if (left >= 8 && std::strncmp(q, "<!ENTITY", 8) == 0) {
            ok = declareEntity(q, e, parameterEntities);
        } else if (left >= 9 && std::strncmp(q, "<!ATTLIST", 9) == 0) {
            ok = declareAttributes(q, e);
        } else if (left >= 4 && std::strncmp(q, "<!--", 4) == 0) {
            char* end = q + 4;
            while (end + 2 < e && std::strncmp(end, "-->", 3) != 0)
                ++end;
            if (end + 2 >= e)
                break;
            q = end + 3;
        } else if (left >= 2 && std::strncmp(q, "<?", 2) == 0) {
            char* end = q + 2;
            while (end + 1 < e && std::strncmp(end, "?>", 2) != 0)
                ++end;
            if (end + 1 >= e)
                break;
            processingInstruction(q + 2, end);
            q = end + 2;
        } else if (*q == '<') {
            while (q < e && *q != '>')
                ++q;
            if (q >= e)
                break;
            ++q;
        } else {
            // A parameter-entity reference outside a declaration: only a
            // standalone document may be read further.
            if (!m_root->standalone)
                break;
            ++q;
        }
    }
    // Parameter-entity names are in the work area; only values decoded onto the heap are freed.
    for (std::size_t i = 1; i < parameterEntities.size(); i += 2)
        if (!inWorkArea(m_root, parameterEntities[i]))
            std::free(parameterEntities[i]);
    return ok;
}

void Parser::run()
{
    char* p = m_start;
    // Anything before the first "<" is ignored.
    while (!eof(p) && at(p) != '<')
        ++p;
    if (eof(p)) {
        errorAtEnd("root tag missing");
        return;
    }
    for (;;) {
        // p is at "<".
        char* d = p + 1;
        const char c = at(d);
        bool ok;
        // A name starts with a letter, "_", ":" or any byte of 128 or more.
        if (!eof(d) && (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':' ||
                        static_cast<unsigned char>(c) >= 128)) {
            ok = startTag(p);
        } else if (!eof(d) && c == '/') {
            ok = endTag(p);
        } else if (startsWith(d, "!--")) {
            // The first "--" must be followed by ">", so a comment that contains "--" is reported
            // as unclosed.
            const char* end = find(d + 3, "--");
            if (!end || eof(end + 2) || at(end + 2) != '>')
                ok = error(d, "unclosed <!--");
            else {
                p = const_cast<char*>(end) + 3;
                ok = true;
            }
        } else if (startsWith(d, "![CDATA[")) {
            const char* end = find(d + 8, "]]>");
            if (!end) {
                ok = error(d, "unclosed <![CDATA[");
            } else {
                char* content = d + 8;
                char* contentEnd = const_cast<char*>(end);
                // CDATA outside the root, or empty, is dropped. decode's result is not checked:
                // CDATA mode expands and charges nothing, so it cannot fail.
                if (!m_open.empty() && contentEnd > content) {
                    lineAt(contentEnd + 1);
                    char* decoded = nullptr;
                    decode(content, std::size_t(contentEnd - content), kModeCdata, m_root->entities, &decoded);
                    characterData(decoded, std::size_t(contentEnd - content), kModeCdata);
                }
                p = contentEnd + 3;
                ok = true;
            }
        } else if (startsWith(d, "!DOCTYPE")) {
            ok = doctype(p);
        } else if (!eof(d) && c == '?') {
            const char* end = find(d + 1, "?>");
            if (!end) {
                ok = error(d, "unclosed <?");
            } else {
                processingInstruction(d + 1, const_cast<char*>(end));
                p = const_cast<char*>(end) + 2;
                ok = true;
            }
        } else {
            ok = error(d, "unexpected <");
        }
        if (!ok)
            return;

        // Character data up to the next "<"; what follows the last "<" is dropped.
        char* text = p;
        while (!eof(p) && at(p) != '<')
            ++p;
        if (eof(p))
            break;
        // The "<" at p can be overwritten by the decode below; every handler reads from p + 1 on,
        // so that does not matter.
        if (p > text && !m_open.empty()) {
            const long line = lineAt(text);
            lineAt(p + 1);
            char* decoded = nullptr;
            if (!decode(text, std::size_t(p - text), kModeText, m_root->entities, &decoded)) {
                errorAtLine(line, kErrExpansion);
                return;
            }
            characterData(decoded, std::size_t(p - text), kModeText);
        }
    }
    // A document ending with elements still open reports the innermost one.
    if (!m_root->node.name)
        errorAtEnd("root tag missing");
    else if (m_root->current)
        errorAtEnd("unclosed tag <%s>", m_root->current->name);
}

// UTF-16 with a byte-order mark to UTF-8. Returns false (error set) for an
// odd length or a broken surrogate pair.
bool utf16ToUtf8(XML_ROOT_s* root, const char* data, std::size_t length, char** out, std::size_t* outLength)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // FE FF marks big-endian and FF FE little-endian; the first byte alone decides, and the two
    // mark bytes are skipped below.
    const bool bigEndian = bytes[0] == 0xFE;
    if (length % 2 != 0) {
        setErrorAtLine(root, 1, kErrOddUtf16, nullptr);
        return false;
    }
    std::string utf8;
    utf8.reserve(length / 2 * 3);
    long line = 1;
    auto unitAt = [&](std::size_t i) -> unsigned {
        return bigEndian ? unsigned(bytes[i]) << 8 | bytes[i + 1] : unsigned(bytes[i + 1]) << 8 | bytes[i];
    };
    for (std::size_t i = 2; i < length; i += 2) {
        unsigned long cp = unitAt(i);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A high surrogate (D800-DBFF) must be followed by a low one (DC00-DFFF). Example:
            // D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = 0x1F600.
            if (cp > 0xDBFF || i + 2 >= length || unitAt(i + 2) < 0xDC00 || unitAt(i + 2) > 0xDFFF) {
                setErrorAtLine(root, line, kErrSurrogate, nullptr);
                return false;
            }
            cp = 0x10000 + (((cp & 0x3FF) << 10) | (unitAt(i + 2) & 0x3FF));
            i += 2;
        }
        // Lines here count LF units only, for the position of a surrogate error.
        if (cp == '\n')
            ++line;
        putUtf8(cp, [&utf8](char b) { utf8.push_back(b); });
    }
    *out = duplicate(utf8);
    *outLength = utf8.size();
    return true;
}

// The root's node starts as current so the first start tag is accepted; its name comes from that
// tag when parsing (newRoot(nullptr)) or from xml_new. The entity list holds the predefined pairs
// with a null at slot 10.
XML_ROOT_s* newRoot(const char* name)
{
    auto* root = allocOrDie<XML_ROOT_s>(1);
    std::memset(root, 0, sizeof *root);
    root->node.name = const_cast<char*>(name);
    root->node.attributes = g_emptyAttributes;
    root->node.text = const_cast<char*>("");
    root->current = &root->node;
    const std::size_t slots = kPredefinedEntitySlots + 1;
    root->entities = allocOrDie<char*>(kPredefinedEntitySlots + 3);  // room for one more pair
    for (std::size_t i = 0; i < kPredefinedEntitySlots; ++i)
        root->entities[i] = const_cast<char*>(kPredefinedEntities[i]);
    root->entities[slots - 1] = nullptr;
    root->defaultAttrs = allocOrDie<char**>(1);
    root->defaultAttrs[0] = nullptr;
    root->procInsts = allocOrDie<char**>(1);
    root->procInsts[0] = nullptr;
    // The base budget only; xml_parseString adds the per-byte share once the length is known.
    root->expansionBudget = kExpansionBase;
    return root;
}

void releaseRootState(XML_ROOT_s* root)
{
    // Declared entities start at slot 10; their names lie in the work area, their values only when
    // decoded in place.
    for (std::size_t i = kPredefinedEntitySlots; root->entities[i]; i += 2)
        if (!inWorkArea(root, root->entities[i + 1]))
            std::free(root->entities[i + 1]);
    std::free(root->entities);
    for (std::size_t i = 0; root->defaultAttrs[i]; ++i) {
        char** list = root->defaultAttrs[i];
        for (std::size_t j = 1; list[j]; j += 3)
            if (list[j + 1] && !inWorkArea(root, list[j + 1]))
                std::free(list[j + 1]);
        std::free(list);
    }
    std::free(root->defaultAttrs);
    for (std::size_t i = 0; root->procInsts[i]; ++i) {
        char** entry = root->procInsts[i];
        const std::size_t count = listLength(entry + 1);
        std::free(entry[count + 2]);
        std::free(entry);
    }
    std::free(root->procInsts);
    // Only a buffer read by xml_parseFd or xml_parseStream (dataLength -1) is freed; one passed to
    // xml_parseString stays the caller's. utf8 holds a converted UTF-16 document, or is null.
    if (root->dataLength == -1)
        std::free(root->data);
    std::free(root->utf8);
}

void releaseNode(XML_NODE_s* node)
{
    freeAttributes(node->attributes);
    if (node->flags & XML_TEXT_ALLOCATED)
        std::free(node->text);
    if (node->flags & XML_NAME_ALLOCATED)
        std::free(node->name);
    // A parentless node is a root, whose tables go with it; cut nodes keep their parent and are
    // not taken for roots.
    if (!node->parent)
        releaseRootState(reinterpret_cast<XML_ROOT_s*>(node));
    std::free(node);
}

// ---------------------------------------------------------------------------
// Writing

void escape(std::string& out, const char* text, std::size_t length, bool attribute)
{
    // &, <, > and CR are always escaped, since the parser would turn a raw CR into LF. The quote,
    // LF and tab are escaped only in attribute values, where the quote delimits the value and the
    // parser would turn raw LF and tab into spaces.
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#xD;";
            break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        case '\n':
            if (attribute)
                out += "&#xA;";
            else
                out += c;
            break;
        case '\t':
            if (attribute)
                out += "&#x9;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

void writeAttribute(std::string& out, const char* name, const char* value)
{
    out += ' ';
    out += name;
    out += "=\"";
    escape(out, value, std::strlen(value), true);
    out += '"';
}

void writeElement(std::string& out, XML_NODE_s* node, XML_ROOT_s* root)
{
    // A root with no name (nothing parsed) writes nothing. Every element gets a start and an end
    // tag, even when empty.
    if (!node->name)
        return;
    out += '<';
    out += node->name;
    // Only the first of a repeated attribute name is written: xml_attr returns the first value, so
    // a later pair fails the pointer comparison.
    for (std::size_t i = 0; node->attributes[i]; i += 2)
        if (xml_attr(node, node->attributes[i]) == node->attributes[i + 1])
            writeAttribute(out, node->attributes[i], node->attributes[i + 1]);
    // Declared defaults are written when the element has no attribute of that name, which xml_attr
    // shows by returning the default's own pointer; null defaults are skipped.
    for (std::size_t i = 0; root->defaultAttrs[i]; ++i) {
        char** list = root->defaultAttrs[i];
        if (std::strcmp(list[0], node->name) != 0)
            continue;
        for (std::size_t j = 1; list[j]; j += 3)
            if (list[j + 1] && xml_attr(node, list[j]) == list[j + 1])
                writeAttribute(out, list[j], list[j + 1]);
        break;
    }
    out += '>';
    const std::size_t textLength = std::strlen(node->text);
    std::size_t offset = 0;
    for (XML_NODE_s* child = node->firstChild; child; child = child->nextInOrder) {
        // Text is split at each child's textOffset, clamped to the text and never moving back.
        // Example: text "hello world" with one child at offset 6 writes "hello ", the child, then
        // "world".
        const std::size_t until = std::max(offset, std::min(child->textOffset, textLength));
        escape(out, node->text + offset, until - offset, false);
        offset = until;
        writeElement(out, child, root);
    }
    escape(out, node->text + offset, textLength - offset, false);
    out += "</";
    out += node->name;
    out += '>';
}

void writeInstructions(std::string& out, XML_ROOT_s* root, char marker)
{
    // Marker '<' writes instructions before the root with a line end after each, '>' after the
    // root with a line end before each.
    for (std::size_t i = 0; root->procInsts[i]; ++i) {
        char** entry = root->procInsts[i];
        const std::size_t count = listLength(entry + 1);
        const char* markers = entry[count + 2];
        for (std::size_t j = 0; j < count; ++j) {
            if (markers[j] != marker)
                continue;
            const char* instruction = entry[j + 1];
            if (marker == '>')
                out += '\n';
            out += "<?";
            out += entry[0];
            if (*instruction)
                out += ' ';
            out += instruction;
            out += "?>";
            if (marker == '<')
                out += '\n';
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public interface

XML_NODE_s* xml_new(const char* name)
{
    // The name is not copied, so it has to outlive the tree; the root has no work area and only
    // the predefined entities.
    return &newRoot(name)->node;
}

XML_NODE_s* xml_parseString(char* buffer, std::size_t length)
{
    // The buffer is parsed in place and written into, and the tree points into it, so it must live
    // as long as the tree; dataLength 0 marks it as the caller's. The root is returned even on
    // error, with the message in xml_error.
    XML_ROOT_s* root = newRoot(nullptr);
    root->data = buffer;
    root->dataLength = 0;
    if (length == 0 || !buffer) {
        setErrorAtLine(root, 1, "root tag missing", nullptr);
        return &root->node;
    }
    char* work = buffer;
    std::size_t workLength = length;
    const auto first = static_cast<unsigned char>(buffer[0]);
    // A first byte of FE or FF marks UTF-16; the tree then points into root->utf8 and the caller's
    // buffer is only read.
    if (first == 0xFE || first == 0xFF) {
        if (!utf16ToUtf8(root, buffer, length, &root->utf8, &workLength))
            return &root->node;
        work = root->utf8;
        if (workLength == 0) {
            setErrorAtLine(root, 1, "root tag missing", nullptr);
            return &root->node;
        }
    }
    // The budget grows with the length actually parsed, which after UTF-16 conversion is the UTF-8
    // length.
    root->expansionBudget = kExpansionBase + kExpansionPerByte * workLength;
    Parser parser(root, work, workLength);
    parser.run();
    return &root->node;
}

XML_NODE_s* xml_parseFd(int fd)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        return nullptr;
    // A reported size of zero or less reads nothing and gives the "root tag missing" error.
    const std::size_t size = status.st_size > 0 ? std::size_t(status.st_size) : 0;
    char* data = static_cast<char*>(std::malloc(size ? size : 1));
    if (!data)
        return nullptr;
    std::size_t got = 0;
    // Reads until size bytes, end of file or an error; EINTR retries the read.
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the parser works on what could be read
        got += std::size_t(n);
    }
    // After parsing, the buffer is marked as owned by the root so xml_free releases it.
    XML_NODE_s* node = xml_parseString(data, got);
    auto* root = reinterpret_cast<XML_ROOT_s*>(node);
    root->data = data;
    root->dataLength = -1;
    return node;
}

XML_NODE_s* xml_parseFile(const char* path)
{
    if (!path)
        return nullptr;
    // The descriptor is closed once parsing is done, as the tree only uses the copy read into
    // memory.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    XML_NODE_s* node = xml_parseFd(fd);
    ::close(fd);
    return node;
}

XML_NODE_s* xml_parseStream(std::FILE* stream)
{
    if (!stream)
        return nullptr;
    // Example: a 2,500-byte stream reads 1,024 (capacity 2,048), 1,024 (3,072), then 452, a short
    // read that ends the loop with length 2,500. Each full block adds one block of capacity, so
    // the next read always fits.
    std::size_t capacity = kBlockBytes;
    std::size_t length = 0;
    char* data = static_cast<char*>(std::malloc(capacity));
    if (!data)
        return nullptr;
    for (;;) {
        const std::size_t n = std::fread(data + length, 1, kBlockBytes, stream);
        length += n;
        if (n < kBlockBytes)
            break;
        capacity += kBlockBytes;
        char* grown = static_cast<char*>(std::realloc(data, capacity));
        if (!grown) {
            std::free(data);
            return nullptr;
        }
        data = grown;
    }
    XML_NODE_s* node = xml_parseString(data, length);
    auto* root = reinterpret_cast<XML_ROOT_s*>(node);
    root->data = data;
    root->dataLength = -1;
    return node;
}

XML_NODE_s* xml_child(XML_NODE_s* node, const char* name)
{
    // Walks the nextName chain, which holds the first element of each name and starts at
    // firstChild, so the first child of that name is returned.
    if (!node || !name)
        return nullptr;
    XML_NODE_s* child = node->firstChild;
    while (child && std::strcmp(child->name, name) != 0)
        child = child->nextName;
    return child;
}

XML_NODE_s* xml_index(XML_NODE_s* node, int n)
{
    // n 0 gives the node itself, n 2 the third of its name; past the end or negative gives null.
    for (; node && n > 0; --n)
        node = node->nextSameName;
    return n < 0 ? nullptr : node;
}

XML_NODE_s* xml_vget(XML_NODE_s* node, std::va_list args)
{
    while (node) {
        // Arguments are name, index pairs ended by a null or empty name. A negative index returns
        // that child at once and ignores any further arguments. Example: xml_get(root, "a", 0,
        // "b", 2, "") gives the third b of the first a.
        const char* name = va_arg(args, const char*);
        if (!name || !*name)
            return node;
        const int index = va_arg(args, int);
        node = xml_child(node, name);
        if (index < 0)
            return node;
        node = xml_index(node, index);
    }
    return nullptr;
}

XML_NODE_s* xml_get(XML_NODE_s* node, ...)
{
    std::va_list args;
    va_start(args, node);
    XML_NODE_s* result = xml_vget(node, args);
    va_end(args);
    return result;
}

const char* xml_attr(XML_NODE_s* node, const char* name)
{
    if (!node || !name || !node->attributes)
        return nullptr;
    // Own attributes come first (the first of a repeated name); then the element's declared
    // default, which is null for a declaration without one.
    for (std::size_t i = 0; node->attributes[i]; i += 2)
        if (std::strcmp(node->attributes[i], name) == 0)
            return node->attributes[i + 1];
    if (!node->name)
        return nullptr;
    XML_ROOT_s* root = rootOf(node);
    for (std::size_t i = 0; root->defaultAttrs[i]; ++i) {
        char** list = root->defaultAttrs[i];
        if (std::strcmp(list[0], node->name) != 0)
            continue;
        for (std::size_t j = 1; list[j]; j += 3)
            if (std::strcmp(list[j], name) == 0)
                return list[j + 1];
        return nullptr;
    }
    return nullptr;
}

const char** xml_pi(XML_NODE_s* node, const char* target)
{
    // The instructions of the node's document under this target as a null-terminated list, or the
    // shared empty list.
    if (!node || !target)
        return g_emptyInstructions;
    XML_ROOT_s* root = rootOf(node);
    for (std::size_t i = 0; root->procInsts[i]; ++i)
        if (std::strcmp(root->procInsts[i][0], target) == 0)
            return const_cast<const char**>(root->procInsts[i] + 1);
    return g_emptyInstructions;
}

const char* xml_error(XML_NODE_s* node)
{
    if (!node)
        return "";
    return rootOf(node)->errorText;
}

char* xml_toXml(XML_NODE_s* node)
{
    // The result is malloc'ed and is the caller's to free. From a root, the document's
    // instructions frame the element; from any other node only its element is written.
    if (!node)
        return nullptr;
    XML_ROOT_s* root = rootOf(node);
    std::string out;
    out.reserve(kBlockBytes);
    const bool isRoot = !node->parent;
    if (isRoot)
        writeInstructions(out, root, '<');
    writeElement(out, node, root);
    if (isRoot)
        writeInstructions(out, root, '>');
    return duplicate(out);
}

void xml_free(XML_NODE_s* node)
{
    if (!node)
        return;
    // Post-order without recursion: the node, its subtree and every element
    // after it in its parent's order.
    XML_NODE_s* const stop = node->parent;
    XML_NODE_s* current = node;
    while (current) {
        // firstChild is cleared before descending, so when the walk climbs back the parent looks
        // childless and is released. After xml_cut nextInOrder is null, so only the cut node and
        // its subtree are freed.
        if (current->firstChild) {
            XML_NODE_s* child = current->firstChild;
            current->firstChild = nullptr;
            current = child;
            continue;
        }
        XML_NODE_s* next = current->nextInOrder;
        XML_NODE_s* parent = current->parent;
        releaseNode(current);
        if (next)
            current = next;
        else if (parent != stop)
            current = parent;
        else
            current = nullptr;
    }
}

XML_NODE_s* xml_addChild(XML_NODE_s* parent, const char* name, std::size_t offset)
{
    if (!parent || !name)
        return nullptr;
    // The name is not copied; offset is the position in the parent's text where the child goes.
    return xml_insert(newNode(const_cast<char*>(name)), parent, offset);
}

namespace {

// The name chain follows from the order chain: the first element of each name,
// in document order.
void relinkNameChain(XML_NODE_s* parent)
{
    // Rebuilt from the order chain by comparing names, quadratic in the number of children.
    std::vector<XML_NODE_s*> firsts;
    for (XML_NODE_s* child = parent->firstChild; child; child = child->nextInOrder) {
        child->nextName = nullptr;
        bool seen = false;
        for (XML_NODE_s* first : firsts)
            if (std::strcmp(first->name, child->name) == 0) {
                seen = true;
                break;
            }
        if (!seen) {
            if (!firsts.empty())
                firsts.back()->nextName = child;
            firsts.push_back(child);
        }
    }
}

}  // namespace

XML_NODE_s* xml_insert(XML_NODE_s* node, XML_NODE_s* parent, std::size_t offset)
{
    // node is taken to be in no chain (new, or cut); its three sibling links are reset before it
    // is linked.
    node->nextSameName = node->nextName = node->nextInOrder = nullptr;
    node->textOffset = offset;
    node->parent = parent;
    XML_NODE_s* head = parent->firstChild;
    if (!head) {
        parent->firstChild = node;
        return node;
    }
    // Order chain: after the last child whose offset is at most the new one.
    if (head->textOffset <= offset) {
        XML_NODE_s* at = head;
        while (at->nextInOrder && at->nextInOrder->textOffset <= offset)
            at = at->nextInOrder;
        node->nextInOrder = at->nextInOrder;
        at->nextInOrder = node;
    } else {
        node->nextInOrder = head;
        parent->firstChild = node;
    }
    // Group of the same name: after its last element with offset at most the
    // new one, or as its new first element.
    XML_NODE_s* first = head;
    while (first && std::strcmp(first->name, node->name) != 0)
        first = first->nextName;
    // The group is found through the old nextName chain from the old head; a node with no group,
    // or placed before its group's first element, heads the group.
    if (first && first->textOffset <= offset) {
        XML_NODE_s* at = first;
        while (at->nextSameName && at->nextSameName->textOffset <= offset)
            at = at->nextSameName;
        node->nextSameName = at->nextSameName;
        at->nextSameName = node;
    } else {
        node->nextSameName = first;
    }
    // The group head may have changed, so the nextName chain is rebuilt from the order chain.
    relinkNameChain(parent);
    return node;
}

XML_NODE_s* xml_cut(XML_NODE_s* node)
{
    if (!node)
        return nullptr;
    XML_NODE_s* parent = node->parent;
    // parent is kept, so the cut node still reaches its old root; the node and its subtree stay
    // allocated.
    if (parent) {
        if (parent->firstChild == node) {
            parent->firstChild = node->nextInOrder;
        } else {
            XML_NODE_s* at = parent->firstChild;
            while (at && at->nextInOrder != node)
                at = at->nextInOrder;
            if (at)
                at->nextInOrder = node->nextInOrder;
        }
        // The element before it in its group skips over it; when it headed the group,
        // relinkNameChain makes the next one of that name the head.
        for (XML_NODE_s* child = parent->firstChild; child; child = child->nextInOrder)
            if (child->nextSameName == node)
                child->nextSameName = node->nextSameName;
        relinkNameChain(parent);
    }
    node->nextSameName = node->nextName = node->nextInOrder = nullptr;
    return node;
}

XML_NODE_s* xml_setText(XML_NODE_s* node, const char* text)
{
    if (!node)
        return nullptr;
    // The new text is not copied; an allocated old text is freed and XML_TEXT_ALLOCATED cleared,
    // so the new text is not freed with the node.
    if (node->flags & XML_TEXT_ALLOCATED)
        std::free(node->text);
    node->flags &= ~XML_TEXT_ALLOCATED;
    node->text = const_cast<char*>(text ? text : "");
    return node;
}

XML_NODE_s* xml_setFlag(XML_NODE_s* node, std::uint16_t flag)
{
    if (node)
        node->flags |= flag;
    return node;
}

XML_NODE_s* xml_setAttr(XML_NODE_s* node, const char* name, const char* value)
{
    if (!node || !name)
        return node;
    // XML_DUPLICATED on the node means name and value were malloc'ed and pass to the node; it
    // applies to this call only and is cleared here.
    const bool handOver = (node->flags & XML_DUPLICATED) != 0;
    node->flags &= ~XML_DUPLICATED;
    std::size_t count = listLength(node->attributes);  // names and values
    std::size_t l = 0;
    while (l < count && std::strcmp(node->attributes[l], name) != 0)
        l += 2;
    if (l == count) {
        if (!value) {
            if (handOver)
                std::free(const_cast<char*>(name));
            return node;
        }
        // A new pair: the list is rebuilt with room for it, and the old list and flags are freed
        // unless they are the shared empty list.
        const char* oldFlags = node->attributes[count + 1];
        char** grown = allocOrDie<char*>(count + 4);
        std::memcpy(grown, node->attributes, count * sizeof(char*));
        char* flags = allocOrDie<char>(count / 2 + 2);
        std::memcpy(flags, oldFlags, count / 2);
        // The space base keeps each flag byte non-zero, so the flags stay one string.
        flags[count / 2] = handOver ? char(XML_NAME_ALLOCATED | XML_TEXT_ALLOCATED | ' ') : ' ';
        flags[count / 2 + 1] = '\0';
        grown[count] = const_cast<char*>(name);
        grown[count + 1] = const_cast<char*>(value);
        grown[count + 2] = nullptr;
        grown[count + 3] = flags;
        if (node->attributes != g_emptyAttributes) {
            std::free(node->attributes[count + 1]);
            std::free(node->attributes);
        }
        node->attributes = grown;
        return node;
    }
    // The name matched a stored pair: a handed-over name is freed and the stored one kept, and an
    // allocated old value is freed.
    char* flags = node->attributes[count + 1];
    if (handOver)
        std::free(const_cast<char*>(name));  // the stored name stays
    if (flags[l / 2] & XML_TEXT_ALLOCATED)
        std::free(node->attributes[l + 1]);
    if (value) {
        node->attributes[l + 1] = const_cast<char*>(value);
        if (handOver)
            flags[l / 2] |= char(XML_TEXT_ALLOCATED);
        else
            flags[l / 2] &= char(~XML_TEXT_ALLOCATED);
        return node;
    }
    // Remove the pair and its flags entry.
    if (flags[l / 2] & XML_NAME_ALLOCATED)
        std::free(node->attributes[l]);
    // Example: three pairs (count 6), removing the second (l 2) moves slots 4 and 5 to 2 and 3,
    // then puts the null at 4 and the flags at 5.
    std::memmove(node->attributes + l, node->attributes + l + 2, (count - l - 2) * sizeof(char*));
    node->attributes[count - 2] = nullptr;
    node->attributes[count - 1] = flags;
    std::memmove(flags + l / 2, flags + l / 2 + 1, count / 2 - l / 2);  // moves the terminator too
    return node;
}
