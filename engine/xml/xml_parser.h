#pragma once

// The engine's small non-validating XML parser.
//
// A document is parsed in one pass, in place: the parser writes terminators
// into the document buffer and decodes texts where they stand, so names,
// attribute values and texts of the tree point into that buffer unless
// decoding made them longer (then they are allocated and flagged). A UTF-16
// document (byte-order mark FE FF or FF FE) is converted to UTF-8 first; any
// other document is taken byte for byte.
//
// Tree shape. The children of one element are chained three ways:
//   firstChild -> nextInOrder -> ...      all children in document order
//   firstChild -> nextName -> ...         the first element of each name
//   group first -> nextSameName -> ...    the elements of one name, in order
// Positions are textOffset values: the length of the parent's text at the
// point where the child starts, so a parent's text can be interleaved with
// its children again (xml_toXml).
//
// Limits (a hostile document fails with an error in bounded time and memory):
// at most kXmlMaxDepth nested elements, and entity expansion is charged
// against a budget that grows with the document's size.
//
// Ownership: everything a tree refers to belongs to its root and is released
// by xml_free(root). Trees are independent: separate documents may be parsed
// and used on different threads.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::uint16_t XML_NAME_ALLOCATED = 0x80;  // name is released with the node
inline constexpr std::uint16_t XML_TEXT_ALLOCATED = 0x40;  // text is released with the node
inline constexpr std::uint16_t XML_DUPLICATED = 0x20;      // next xml_setAttr hands over name and value

inline constexpr int kXmlMaxDepth = 1024;  // nesting of elements
inline constexpr int kXmlErrorTextBytes = 128;

struct XML_NODE_s {
    char* name;              // none for a root that has not seen its start tag
    char** attributes;       // name, value, ..., null, then a text of one flag byte per pair
    char* text;              // character data directly inside, never null
    std::size_t textOffset;  // length of the parent's text where this element starts
    XML_NODE_s* nextSameName;
    XML_NODE_s* nextName;
    XML_NODE_s* nextInOrder;
    XML_NODE_s* firstChild;
    XML_NODE_s* parent;  // none for the root
    std::uint16_t flags;
};

// The root element extended by the document's state.
struct XML_ROOT_s {
    XML_NODE_s node;      // must stay first: a root is also a node
    XML_NODE_s* current;  // receives the next child or text while parsing
    char* data;           // the document buffer as handed to the parser
    int dataLength;       // -1: the tree owns data; 0: the caller does
    char* utf8;           // UTF-8 conversion of a UTF-16 document, or null
    char* start;          // work area (data or utf8)
    char* end;
    char** entities;       // "name;", replacement, ..., null
    char*** defaultAttrs;  // per element name: name, (attr, default or null, mode)..., null
    char*** procInsts;     // per target: target, instructions..., null, markers
    std::uint16_t standalone;
    char errorText[kXmlErrorTextBytes];
    // Work left for entity expansion before the document is refused.
    std::size_t expansionBudget;
};

XML_NODE_s* xml_parseFile(const char* path);
XML_NODE_s* xml_parseFd(int fd);
XML_NODE_s* xml_parseStream(std::FILE* stream);
// Parses the caller's writable buffer in place; the buffer must outlive the
// tree. Always returns a root; xml_error() tells whether it is well-formed.
XML_NODE_s* xml_parseString(char* buffer, std::size_t length);

XML_NODE_s* xml_child(XML_NODE_s* node, const char* name);
XML_NODE_s* xml_index(XML_NODE_s* node, int n);
// Walks (name, index) pairs, ended by a null or empty name or a negative index:
//   xml_get(root, "Alarm", 1, "Key", -1)  -> the Key of the second Alarm
XML_NODE_s* xml_get(XML_NODE_s* node, ...);
XML_NODE_s* xml_vget(XML_NODE_s* node, std::va_list args);
const char* xml_attr(XML_NODE_s* node, const char* name);
const char** xml_pi(XML_NODE_s* node, const char* target);
const char* xml_error(XML_NODE_s* node);
// The element and its subtree as XML text (for a root with its processing
// instructions). The caller releases the text with free().
char* xml_toXml(XML_NODE_s* node);
void xml_free(XML_NODE_s* node);

XML_NODE_s* xml_new(const char* name);
XML_NODE_s* xml_addChild(XML_NODE_s* parent, const char* name, std::size_t offset);
XML_NODE_s* xml_insert(XML_NODE_s* node, XML_NODE_s* parent, std::size_t offset);
XML_NODE_s* xml_setText(XML_NODE_s* node, const char* text);
XML_NODE_s* xml_setAttr(XML_NODE_s* node, const char* name, const char* value);
XML_NODE_s* xml_setFlag(XML_NODE_s* node, std::uint16_t flag);
XML_NODE_s* xml_cut(XML_NODE_s* node);
