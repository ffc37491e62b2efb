/*
 * Exercises the XML parser through known-answer cases, hostile inputs, navigation and editing
 * calls, and a differential check against Python's expat module and xmllint. The Doc wrapper keeps
 * the parsed text alive beside its tree and frees the tree when it goes out of scope, so most
 * tests only inspect the returned root. Table-driven tests loop over small case structs and tag
 * every failure with the case name. The differential tests print both trees in one shared line
 * format and compare the text; for malformed files they compare only the reported line number.
 */
#include "engine/xml/xml_parser.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A parsed document that owns its buffer and frees its tree.
class Doc {
public:
    // Parsing runs in the body, after m_buffer has taken the text, so the pointer and size handed
    // to xml_parseString refer to storage that lives as long as the Doc.
    explicit Doc(std::string text) : m_buffer(std::move(text))
    {
        m_root = xml_parseString(m_buffer.data(), m_buffer.size());
    }
    // xml_free runs in the destructor body, before the m_buffer member is destroyed, so the tree
    // is released while the buffer it came from still exists.
    ~Doc() { xml_free(m_root); }
    // Copying is deleted because two copies would both call xml_free on the same tree.
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    XML_NODE_s* root() const { return m_root; }
    // The tests treat an empty message as a successful parse.
    std::string error() const { return xml_error(m_root); }
    std::string toXml() const
    {
        // The text comes back in a buffer the caller must release with std::free, so it is copied
        // into a std::string first; a null result becomes an empty string.
        char* text = xml_toXml(m_root);
        std::string result = text ? text : "";
        std::free(text);
        return result;
    }

private:
    std::string m_buffer;
    XML_NODE_s* m_root;
};

// ---------------------------------------------------------------------------
// Known answers

TEST(XmlParser, EmptyBufferIsRootTagMissingOnLineOne)
{
    // Even an empty buffer yields a non-null root, with a null name, that carries the error
    // message.
    Doc doc("");
    ASSERT_NE(doc.root(), nullptr);
    EXPECT_EQ(doc.root()->name, nullptr);
    EXPECT_EQ(doc.error(), "[error near line 1]: root tag missing");
}

TEST(XmlParser, TextOfAnElementSkipsItsChildrenAndOffsetsMarkWhereTheyStood)
{
    // The root's text is the text pieces with the children cut out, and each child's textOffset
    // counts the parent text before it: the first b follows "x" (offset 1), the second follows
    // "xy" (offset 2). Empty elements are written back as start and end tag pairs.
    Doc doc("<a>x<b/>y<b/>z</a>");
    ASSERT_EQ(doc.error(), "");
    XML_NODE_s* a = doc.root();
    EXPECT_STREQ(a->name, "a");
    EXPECT_STREQ(a->text, "xyz");
    XML_NODE_s* first = xml_child(a, "b");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textOffset, 1u);
    // xml_index counts along the same-name chain from its argument: index 1 is the second b, index
    // 2 runs past the end and gives null.
    XML_NODE_s* second = xml_index(first, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->textOffset, 2u);
    EXPECT_EQ(xml_index(first, 2), nullptr);
    EXPECT_EQ(doc.toXml(), "<a>x<b></b>y<b></b>z</a>");
}

TEST(XmlParser, ThreeChainsLinkChildrenByOrderByNameAndWithinAName)
{
    // firstChild and nextInOrder follow document order (b, c, b); nextName links the first node of
    // each distinct name (b to c); nextSameName links later nodes of one name (first b to second
    // b).
    Doc doc("<a><b/><c/><b/></a>");
    XML_NODE_s* b1 = doc.root()->firstChild;
    ASSERT_NE(b1, nullptr);
    XML_NODE_s* c = b1->nextInOrder;
    XML_NODE_s* b2 = c->nextInOrder;
    EXPECT_STREQ(b1->name, "b");
    EXPECT_STREQ(c->name, "c");
    EXPECT_STREQ(b2->name, "b");
    EXPECT_EQ(b2->nextInOrder, nullptr);
    EXPECT_EQ(b1->nextName, c);
    EXPECT_EQ(c->nextName, nullptr);
    EXPECT_EQ(b1->nextSameName, b2);
    EXPECT_EQ(b2->parent, doc.root());
}

struct DecodeCase {
    const char* name;
    const char* document;
    const char* text;
};

TEST(XmlParser, DecodesReferencesAndLineEnds)
{
    // References the parser cannot resolve (zero, an unknown name, a missing semicolon, an
    // uppercase X, a value past the Unicode range) stay as literal text rather than failing. An
    // escaped ampersand decodes only once, CDATA keeps markup raw but still has its line ends
    // normalised, and comments and instructions drop out of the joined text. Declared entities may
    // refer to other entities, and a parameter entity may be used inside an entity value.
    const DecodeCase cases[] = {
        {"predefined", "<a>&lt;&gt;&amp;&apos;&quot;</a>", "<>&'\""},
        {"decimal and hex", "<a>&#65;&#x263A;&#x1F600;</a>", "A\xE2\x98\xBA\xF0\x9F\x98\x80"},
        {"zero stays", "<a>&#0;</a>", "&#0;"},
        {"unknown entity stays", "<a>&nope;</a>", "&nope;"},
        {"no semicolon stays", "<a>&#65 x</a>", "&#65 x"},
        {"upper X is no reference", "<a>&#X41;</a>", "&#X41;"},
        {"beyond unicode stays", "<a>&#x110000;</a>", "&#x110000;"},
        {"crlf", "<a>1\r\n2\r3</a>", "1\n2\n3"},
        {"amp is decoded once", "<a>&amp;lt;</a>", "&lt;"},
        {"cdata keeps markup", "<a><![CDATA[<b>&amp;]]></a>", "<b>&amp;"},
        {"cdata normalises line ends", "<a><![CDATA[x\r\ny]]></a>", "x\ny"},
        {"pieces join", "<a>1<!--c-->2<?p i?>3</a>", "123"},
        {"declared entity", "<!DOCTYPE a [<!ENTITY e \"x&amp;y\">]><a>[&e;]</a>", "[x&y]"},
        {"nested entities", "<!DOCTYPE a [<!ENTITY i \"in\"><!ENTITY o \"(&i;)\">]><a>&o;</a>", "(in)"},
        {"parameter entity in a value", "<!DOCTYPE a [<!ENTITY % p \"P\"><!ENTITY e \"%p;!\">]><a>&e;</a>", "P!"},
    };
    for (const DecodeCase& c : cases) {
        Doc doc(c.document);
        EXPECT_EQ(doc.error(), "") << c.name;
        EXPECT_STREQ(doc.root()->text, c.text) << c.name;
    }
}

struct AttributeCase {
    const char* name;
    const char* document;
    const char* attribute;
    const char* value;  // null: none
};

TEST(XmlParser, AttributesDecodeByTheirDeclaredType)
{
    // Without a declaration, tab and line feed in a value become spaces. A declared non-CDATA type
    // also trims the ends and collapses runs of spaces, while CDATA keeps them. Declared defaults
    // fill missing attributes, an explicit value wins over a default, #IMPLIED supplies nothing, a
    // repeated name keeps its first value, and a later ATTLIST for the same element adds to the
    // earlier one.
    const AttributeCase cases[] = {
        {"tab and LF become spaces", "<a v=\"1\t2\n3\"/>", "v", "1 2 3"},
        {"single quotes", "<a v='x\"y'/>", "v", "x\"y"},
        {"empty without quotes", "<a v/>", "v", ""},
        {"first of a repeated name", "<a v='1' v='2'/>", "v", "1"},
        {"absent", "<a v='1'/>", "w", nullptr},
        {"entity in value", "<a v='&lt;&#65;'/>", "v", "<A"},
        {"non-CDATA collapses spaces", "<!DOCTYPE a [<!ATTLIST a t NMTOKENS #IMPLIED>]><a t='  x   y  '/>", "t", "x y"},
        {"CDATA keeps spaces", "<!DOCTYPE a [<!ATTLIST a t CDATA #IMPLIED>]><a t='  x   y  '/>", "t", "  x   y  "},
        {"declared default", "<!DOCTYPE a [<!ATTLIST a d CDATA 'dflt'>]><a/>", "d", "dflt"},
        {"own value beats default", "<!DOCTYPE a [<!ATTLIST a d CDATA 'dflt'>]><a d='own'/>", "d", "own"},
        {"implied has no value", "<!DOCTYPE a [<!ATTLIST a d NMTOKEN #IMPLIED>]><a/>", "d", nullptr},
        {"second attribute list extends the first",
         "<!DOCTYPE a [<!ATTLIST a d CDATA 'one'><!ATTLIST a e CDATA 'two'>]><a/>", "e", "two"},
        {"fixed default", "<!DOCTYPE a [<!ATTLIST a f CDATA #FIXED 'ff'>]><a/>", "f", "ff"},
        {"enumeration skipped", "<!DOCTYPE a [<!ATTLIST a g (x|y) 'y'>]><a/>", "g", "y"},
    };
    for (const AttributeCase& c : cases) {
        Doc doc(c.document);
        EXPECT_EQ(doc.error(), "") << c.name;
        const char* value = xml_attr(doc.root(), c.attribute);
        // ASSERT_NE returns from the whole test on a null value, so EXPECT_STREQ is never handed a
        // null pointer.
        if (!c.value)
            EXPECT_EQ(value, nullptr) << c.name;
        else {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_STREQ(value, c.value) << c.name;
        }
    }
}

struct ErrorCase {
    const char* name;
    const char* document;
    const char* error;
};

TEST(XmlParser, EveryRejectedDocumentNamesItsErrorAndLine)
{
    const ErrorCase cases[] = {
        {"no markup", "just text", "[error near line 1]: root tag missing"},
        {"second root", "<a/>\n<b/>", "[error near line 2]: markup outside of root element"},
        {"missing quote", "<a\nx='1>\n", "[error near line 3]: missing '"},
        {"missing >", "<a x='1'/ >", "[error near line 1]: missing >"},
        {"end tag without >", "<a></a", "[error near line 1]: missing >"},
        {"mismatch", "<a><b>\n</a>", "[error near line 2]: unexpected closing tag </a>"},
        {"comment", "<a>\n\n<!-- x </a>", "[error near line 3]: unclosed <!--"},
        {"double dash in comment", "<a><!-- a -- b --></a>", "[error near line 1]: unclosed <!--"},
        {"cdata", "<a><![CDATA[ x", "[error near line 1]: unclosed <![CDATA["},
        {"doctype", "<!DOCTYPE a [ <!ENTITY", "[error near line 1]: unclosed <!DOCTYPE"},
        {"instruction", "<a><? x", "[error near line 1]: unclosed <?"},
        {"bad lt", "<a>\r\n\r\n<1/></a>", "[error near line 3]: unexpected <"},
        {"unclosed", "<a><b>\n", "[error near line 2]: unclosed tag <b>"},
        {"unclosed without final line end", "<a>\n<b>", "[error near line 2]: unclosed tag <b>"},
        {"circular", "<!DOCTYPE a [<!ENTITY x \"&y;\"><!ENTITY y \"&x;\">]><a/>",
         "[error near line 1]: circular entity declaration &y;"},
        {"self reference", "<!DOCTYPE a [<!ENTITY x \"a&x;\">]><a/>",
         "[error near line 1]: circular entity declaration &x;"},
        {"empty attlist", "<!DOCTYPE a [<!ATTLIST ]><a/>", "[error near line 1]: unclosed <!ATTLIST"},
        {"attlist without default", "<!DOCTYPE a [<!ATTLIST a b CDATA junk>]><a/>",
         "[error near line 1]: malformed <!ATTLIST"},
        {"attlist open parenthesis", "<!DOCTYPE a [<!ATTLIST a b (x|y 'x'>]><a/>",
         "[error near line 1]: malformed <!ATTLIST"},
    };
    for (const ErrorCase& c : cases) {
        Doc doc(c.document);
        EXPECT_EQ(doc.error(), c.error) << c.name;
    }
}

TEST(XmlParser, AnErrorKeepsWhatWasBuiltBeforeIt)
{
    // Parsing stops at the </a> that does not match the open <c>, yet b with its text and c with
    // its attribute are already linked under the root and stay readable.
    Doc doc("<a><b>text</b><c x='1'>more</a>");
    EXPECT_EQ(doc.error(), "[error near line 1]: unexpected closing tag </a>");
    XML_NODE_s* b = xml_child(doc.root(), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->text, "text");
    XML_NODE_s* c = xml_child(doc.root(), "c");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(xml_attr(c, "x"), "1");
}

TEST(XmlParser, ErrorTextIsCutTo127Characters)
{
    // A 300-character tag name pushes the message past its limit; it is cut to exactly 127
    // characters while still starting with the line prefix and the message.
    const std::string longName(300, 'n');
    Doc doc("<" + longName + ">");
    EXPECT_EQ(doc.error().size(), 127u);
    EXPECT_EQ(doc.error().rfind("[error near line 1]: unclosed tag <nnn", 0), 0u);
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(XmlParser, BillionLaughsFailsQuicklyWithBoundedMemory)
{
    // l0 is "lol" and each of l1 to l9 holds ten references to the one before, so the single &l9;
    // in the root would expand to 10^9 copies of l0, about 3 GB of text.
    std::string document = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
        document += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string ten;
            for (int k = 0; k < 10; ++k)
                ten += "&l" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">";
    document += "]><l>&l9;</l>";
    const auto started = std::chrono::steady_clock::now();
    Doc doc(document);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(doc.error(), "[error near line 1]: entity expansion limit exceeded");
    // Whatever text was kept when the limit was hit must stay under 4 MiB (4 << 20 bytes).
    EXPECT_LT(std::strlen(doc.root()->text), std::size_t(4) << 20);
    // Not a timing assertion of the parser's speed: an unbounded expansion
    // would take minutes and gigabytes, the bounded one milliseconds.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
}

TEST(XmlParser, QuadraticBlowupInAttributesIsBounded)
{
    // One 20000-character entity referenced 5000 times in a single attribute value would expand to
    // 100 million characters; the limit must stop it even though the entities nest only one level
    // deep.
    const std::string big(20000, 'x');
    std::string document = "<!DOCTYPE a [<!ENTITY b \"" + big + "\">]><a v=\"";
    for (int i = 0; i < 5000; ++i)
        document += "&b;";
    document += "\"/>";
    Doc doc(document);
    EXPECT_EQ(doc.error(), "[error near line 1]: entity expansion limit exceeded");
}

TEST(XmlParser, NestingIsBounded)
{
    std::string deep;
    // With kXmlMaxDepth + 10 open tags, the depth error must be reported rather than an unclosed
    // tag; kXmlMaxDepth - 1 levels, opened and closed, must parse cleanly.
    for (int i = 0; i < kXmlMaxDepth + 10; ++i)
        deep += "<e>";
    Doc doc(deep);
    EXPECT_EQ(doc.error(), "[error near line 1]: elements nested too deeply");

    std::string fine;
    for (int i = 0; i < kXmlMaxDepth - 1; ++i)
        fine += "<e>";
    for (int i = 0; i < kXmlMaxDepth - 1; ++i)
        fine += "</e>";
    Doc ok(fine);
    EXPECT_EQ(ok.error(), "");
}

TEST(XmlParser, ManySiblingsAreFreedWithoutDeepRecursion)
{
    // 200000 siblings form one long nextInOrder chain; parsing it and freeing it in the Doc
    // destructor must not recurse once per sibling, or the stack would run out.
    std::string wide = "<a>";
    for (int i = 0; i < 200000; ++i)
        wide += "<b/>";
    wide += "</a>";
    Doc doc(wide);
    EXPECT_EQ(doc.error(), "");
}

// Writes the byte order mark (FE FF for big-endian, FF FE for little-endian), then each code unit
// as two bytes in that order. Units are copied as given, so a lone surrogate can be planted on
// purpose.
std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (char16_t unit : text) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

TEST(XmlParser, Utf16WithByteOrderMarkParsesLikeItsUtf8Form)
{
    for (bool bigEndian : {false, true}) {
        // The character above U+FFFF is stored as a surrogate pair and must come out as four UTF-8
        // bytes, the two-byte attribute character as its two UTF-8 bytes, and the CR LF in the
        // text as one LF.
        Doc doc(utf16(u"<a x=\"\u00e9\">\U0001F600\r\n<b/></a>", bigEndian));
        EXPECT_EQ(doc.error(), "");
        EXPECT_STREQ(doc.root()->name, "a");
        EXPECT_STREQ(xml_attr(doc.root(), "x"), "\xC3\xA9");
        EXPECT_STREQ(doc.root()->text, "\xF0\x9F\x98\x80\n");
        EXPECT_NE(xml_child(doc.root(), "b"), nullptr);
    }
}

TEST(XmlParser, BrokenUtf16IsAnErrorNotAnOverRead)
{
    // Mark plus "<a/>" is 10 bytes; the extra '<' makes 11. The other cases are a high surrogate
    // followed by '<', a lone low surrogate, and a high surrogate as the last unit, which must be
    // caught without reading past the buffer.
    std::string odd = utf16(u"<a/>", false);
    odd.push_back('<');
    EXPECT_EQ(Doc(odd).error(), "[error near line 1]: UTF-16 document of odd length");

    EXPECT_EQ(Doc(utf16(std::u16string(u"<a>") + char16_t(0xD83D) + u"</a>", false)).error(),
              "[error near line 1]: broken UTF-16 surrogate pair");
    EXPECT_EQ(Doc(utf16(std::u16string(u"<a>") + char16_t(0xDE00) + u"</a>", true)).error(),
              "[error near line 1]: broken UTF-16 surrogate pair");
    EXPECT_EQ(Doc(utf16(std::u16string(u"<a/>") + char16_t(0xD83D), true)).error(),
              "[error near line 1]: broken UTF-16 surrogate pair");
}

// ---------------------------------------------------------------------------
// Navigation, instructions, writing

TEST(XmlParser, GetWalksNamesAndIndexes)
{
    // The variadic path alternates a child name and an index and ends with -1 or an empty name.
    // "Alarm", 1 picks the second Alarm and "Key", -1 stops at its first Key (text 2); "Key", 1,
    // "" reaches its second Key (text 3). An index past the last Alarm, or a null start, gives
    // null.
    Doc doc("<r><Alarm><Key>1</Key></Alarm><Alarm><Key>2</Key><Key>3</Key></Alarm></r>");
    XML_NODE_s* key = xml_get(doc.root(), "Alarm", 1, "Key", -1);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->text, "2");
    XML_NODE_s* third = xml_get(doc.root(), "Alarm", 1, "Key", 1, "");
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->text, "3");
    EXPECT_EQ(xml_get(doc.root(), "Alarm", 2, "Key", -1), nullptr);
    EXPECT_EQ(xml_get(nullptr, "Alarm", 0, ""), nullptr);
}

TEST(XmlParser, InstructionsBeforeAndAfterTheRootAreWrittenBack)
{
    // The xml declaration sets standalone in the root record, reached by viewing the root node as
    // an XML_ROOT_s, and is not written back. xml_pi returns a null-terminated list of contents
    // for one target, gathering the instruction before the root and the one inside it. On writing,
    // instructions before the root come first, and the one from inside r is written after the
    // root, beside the trailing one, each on its own line.
    Doc doc("<?xml version='1.0' standalone='yes'?><?style a?><r><?style b?></r><?tail?>");
    EXPECT_EQ(doc.error(), "");
    EXPECT_EQ(reinterpret_cast<XML_ROOT_s*>(doc.root())->standalone, 1);
    const char** style = xml_pi(doc.root(), "style");
    ASSERT_NE(style[0], nullptr);
    EXPECT_STREQ(style[0], "a");
    EXPECT_STREQ(style[1], "b");
    EXPECT_EQ(style[2], nullptr);
    EXPECT_EQ(xml_pi(doc.root(), "none")[0], nullptr);
    EXPECT_EQ(doc.toXml(), "<?style a?>\n<r></r>\n<?style b?>\n<?tail?>");
}

TEST(XmlParser, WritingEscapesTextAndAttributesAndAddsDefaults)
{
    // Writing turns tab, LF and CR in attribute values into hex references and a double quote into
    // &quot;; in text, <, & and > are escaped and CR becomes &#xD;, while a double quote and tab
    // stay literal. The declared default d is written with its value escaped again, and the
    // implied i, which has no value, is left out.
    Doc doc(
        "<!DOCTYPE r [<!ATTLIST r d CDATA 'x&amp;y' i NMTOKEN #IMPLIED>]>"
        "<r a='q&quot;&#9;&#10;&#13;'>&lt;&amp;&gt;&#13;\"\t</r>");
    ASSERT_EQ(doc.error(), "");
    EXPECT_EQ(doc.toXml(), "<r a=\"q&quot;&#x9;&#xA;&#xD;\" d=\"x&amp;y\">&lt;&amp;&gt;&#xD;\"\t</r>");
}

TEST(XmlParser, EditingBuildsAndRelinksTrees)
{
    // Children given the same text offset go after those already there, and setting the text after
    // the first three children does not reorder them.
    XML_NODE_s* root = xml_new("r");
    XML_NODE_s* b1 = xml_addChild(root, "b", 0);
    XML_NODE_s* c = xml_addChild(root, "c", 0);
    XML_NODE_s* b0 = xml_addChild(root, "b", 0);  // same offset: after the others
    xml_setText(root, "xyz");
    XML_NODE_s* first = xml_addChild(root, "a", 0);
    ASSERT_NE(first, nullptr);
    // Offsets 0: b1, c, b0, a in insertion order.
    EXPECT_EQ(root->firstChild, b1);
    EXPECT_EQ(b1->nextSameName, b0);
    EXPECT_EQ(xml_child(root, "a"), first);
    // Setting k to null removes it, so only m is left and written.
    xml_setAttr(b1, "k", "v");
    xml_setFlag(b1, XML_DUPLICATED);
    xml_setAttr(b1, strdup("m"), strdup("w"));
    xml_setAttr(b1, "k", nullptr);
    EXPECT_EQ(xml_attr(b1, "k"), nullptr);
    EXPECT_STREQ(xml_attr(b1, "m"), "w");
    char* text = xml_toXml(root);
    // All four children have offset 0, so the root's text "xyz" is written after every child.
    EXPECT_STREQ(text, "<r><b m=\"w\"></b><c></c><b></b><a></a>xyz</r>");
    std::free(text);

    // xml_cut unlinks b1 from every chain: firstChild moves on to c, the b chain now starts at b0,
    // and the cut node's nextInOrder is cleared. It stays allocated and must be freed on its own.
    XML_NODE_s* cut = xml_cut(b1);
    EXPECT_EQ(root->firstChild, c);
    EXPECT_EQ(xml_child(root, "b"), b0);
    EXPECT_EQ(cut->nextInOrder, nullptr);
    // Offset 3 is the end of "xyz", so this b is written after the text and joins b0's same-name
    // chain.
    XML_NODE_s* late = xml_addChild(root, "b", 3);
    text = xml_toXml(root);
    EXPECT_STREQ(text, "<r><c></c><b></b><a></a>xyz<b></b></r>");
    std::free(text);
    EXPECT_EQ(b0->nextSameName, late);
    xml_free(cut);
    xml_free(root);
}

TEST(XmlParser, FilesAndStreamsOwnTheirBuffers)
{
    // A missing file gives null rather than a root carrying an error.
    EXPECT_EQ(xml_parseFile("/nonexistent/policy.info"), nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("big.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(std::string(3000, ' ').c_str());
        file.write("<big>");
        file.write(std::string(2000, 'x').c_str());
        file.write("</big>");
    }
    XML_NODE_s* root = xml_parseFile(path.toLocal8Bit().constData());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(xml_error(root)), "");
    EXPECT_EQ(std::strlen(root->text), 2000u);
    EXPECT_EQ(reinterpret_cast<XML_ROOT_s*>(root)->dataLength, -1);
    xml_free(root);

    // The stream is closed right after parsing, and the tree is still read afterwards.
    std::FILE* stream = std::fopen(path.toLocal8Bit().constData(), "rb");
    ASSERT_NE(stream, nullptr);
    root = xml_parseStream(stream);
    std::fclose(stream);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "big");
    xml_free(root);
}

// ---------------------------------------------------------------------------
// Against an independent parser

// One line per item, the same in C++ and in the Python script below:
//   E name / A name=value / T text / /E   (\ \n \r \t escaped)
std::string escapeDump(const std::string& text)
{
    // Backslash is doubled so an escaped line end and a literal backslash followed by n stay
    // distinct; the mapping matches the Python esc function.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes the node's own attributes in stored order, then defaults from the root's defaultAttrs
// lists, each an element name followed by triples starting with an attribute name and its default.
// A default is printed only when xml_attr returns that very pointer, so an element's own value of
// the same name suppresses it. Children follow in document order.
void dump(XML_NODE_s* node, XML_ROOT_s* root, std::string& out)
{
    out += "E " + escapeDump(node->name) + "\n";
    std::vector<std::string> seen;
    for (std::size_t i = 0; node->attributes[i]; i += 2) {
        out += "A " + escapeDump(node->attributes[i]) + "=" + escapeDump(node->attributes[i + 1]) + "\n";
        seen.push_back(node->attributes[i]);
    }
    for (std::size_t i = 0; root->defaultAttrs[i]; ++i) {
        char** list = root->defaultAttrs[i];
        if (std::strcmp(list[0], node->name) != 0)
            continue;
        for (std::size_t j = 1; list[j]; j += 3)
            if (list[j + 1] && xml_attr(node, list[j]) == list[j + 1])
                out += "A " + escapeDump(list[j]) + "=" + escapeDump(list[j + 1]) + "\n";
    }
    out += "T " + escapeDump(node->text) + "\n";
    for (XML_NODE_s* child = node->firstChild; child; child = child->nextInOrder)
        dump(child, root, out);
    out += "/E\n";
}

// For each file named on the command line, expat's start, end and character callbacks build a
// nested tree whose text pieces are joined and printed in dump's format, framed by a FILE line and
// END, or an ERROR line with expat's line number.
const char* const kExpatDump = R"PY(
import sys, xml.parsers.expat as expat
def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r').replace('\t', '\\t')
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    p = expat.ParserCreate()
    p.ordered_attributes = True
    out = []
    stack = []
    def start(name, attrs):
        node = {'name': name, 'attrs': attrs, 'text': [], 'children': []}
        if stack: stack[-1]['children'].append(node)
        stack.append(node)
        out.append(node) if len(stack) == 1 else None
    def end(name):
        stack.pop()
    def chars(data):
        if stack: stack[-1]['text'].append(data)
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    def write(node, lines):
        lines.append('E ' + esc(node['name']))
        a = node['attrs']
        for i in range(0, len(a), 2):
            lines.append('A ' + esc(a[i]) + '=' + esc(a[i + 1]))
        lines.append('T ' + esc(''.join(node['text'])))
        for c in node['children']: write(c, lines)
        lines.append('/E')
    print('FILE ' + path)
    try:
        p.Parse(data, True)
        lines = []
        write(out[0], lines)
        print('\n'.join(lines))
    except expat.ExpatError as e:
        print('ERROR line %d' % e.lineno)
    print('END')
)PY";

struct ExpatResult {
    std::string tree;   // the dump of a well-formed document
    int errorLine = 0;  // line of the first error, 0 when well-formed
};

// FILE starts a record under that path, ERROR stores the number after its 11-character prefix, END
// closes the record, and any other line inside a record is added to its tree. Lines outside a
// record, such as the trailing empty one from split, are ignored.
std::map<std::string, ExpatResult> runExpat(const QStringList& files)
{
    bool ok = false;
    const QString output = zav::test::runPython(QString::fromLatin1(kExpatDump), files, &ok);
    // A failed run is reported but not fatal, so whatever output exists is still parsed.
    EXPECT_TRUE(ok) << output.toStdString();
    std::map<std::string, ExpatResult> results;
    std::string current;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const std::string text = line.toStdString();
        if (text.rfind("FILE ", 0) == 0)
            current = text.substr(5);
        else if (text.rfind("ERROR line ", 0) == 0)
            results[current].errorLine = std::atoi(text.c_str() + 11);
        else if (text == "END")
            current.clear();
        else if (!current.empty())
            results[current].tree += text + "\n";
    }
    return results;
}

std::string readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

QStringList filesIn(const QString& folder)
{
    QStringList files;
    const QDir dir(folder);
    // Files are sorted by name, so they always run in the same order.
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

TEST(XmlParserDifferential, WellFormedDocumentsGiveTheSameTreeAsExpat)
{
    const QStringList files = filesIn(QStringLiteral(ZAV_TEST_DATA_DIR "/differential"));
    // A floor on the file count keeps an empty or misplaced data folder from passing with nothing
    // checked.
    ASSERT_GE(files.size(), 10);
    const auto expat = runExpat(files);
    for (const QString& file : files) {
        const std::string path = file.toStdString();
        ASSERT_TRUE(expat.count(path)) << path;
        // The data itself must be well-formed for expat before the two trees are compared.
        ASSERT_EQ(expat.at(path).errorLine, 0) << path << " is not well-formed for expat";
        Doc doc(readFile(file));
        ASSERT_EQ(doc.error(), "") << path;
        std::string ours;
        dump(doc.root(), reinterpret_cast<XML_ROOT_s*>(doc.root()), ours);
        EXPECT_EQ(ours, expat.at(path).tree) << path;
    }
}

TEST(XmlParserDifferential, MalformedDocumentsAreRejectedOnTheSameLineAsExpat)
{
    const QStringList files = filesIn(QStringLiteral(ZAV_TEST_DATA_DIR "/errors"));
    ASSERT_GE(files.size(), 8);
    const auto expat = runExpat(files);
    for (const QString& file : files) {
        const std::string path = file.toStdString();
        ASSERT_TRUE(expat.count(path)) << path;
        const int expatLine = expat.at(path).errorLine;
        ASSERT_GT(expatLine, 0) << path << " is well-formed for expat";
        Doc doc(readFile(file));
        const std::string error = doc.error();
        ASSERT_NE(error, "") << path;
        // The number is read just after the fixed prefix; atoi stops at the closing bracket.
        const int ourLine = std::atoi(error.c_str() + std::strlen("[error near line "));
        EXPECT_EQ(ourLine, expatLine) << path << ": " << error;
    }
}

// Each written document is saved under a temporary name and checked with xmllint --noout through
// Python's subprocess; the script exits with xmllint's status, which the test expects runPython to
// report through ok.
TEST(XmlParserDifferential, XmllintAcceptsWhatTheWriterProduces)
{
    const QStringList files = filesIn(QStringLiteral(ZAV_TEST_DATA_DIR "/differential"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& file : files) {
        Doc doc(readFile(file));
        const std::string written = doc.toXml();
        const QString out = folder.filePath(QStringLiteral("written_%1").arg(QFileInfo(file).fileName()));
        {
            QFile f(out);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(written.data(), qint64(written.size()));
        }
        bool ok = false;
        const QString result = zav::test::runPython(
            QStringLiteral("import subprocess,sys; r=subprocess.run(['xmllint','--noout',sys.argv[1]]);"
                           " sys.exit(r.returncode)"),
            {out}, &ok);
        EXPECT_TRUE(ok) << file.toStdString() << ": " << result.toStdString() << "\n" << written;
    }
}

}  // namespace
