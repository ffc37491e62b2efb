// Fuzz target: the engine's XML parser. Parses the input in place, walks and
// writes the tree, and checks that a well-formed document written back as XML
// parses again, without error, to the same text.
#include "engine/xml/xml_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void walk(XML_NODE_s* node, int depth)
{
    for (XML_NODE_s* child = node->firstChild; child; child = child->nextInOrder) {
        (void)xml_attr(child, "id");
        (void)xml_index(xml_child(node, child->name), 1);
        if (depth < 64)
            walk(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> buffer(data, data + size);
    XML_NODE_s* root = xml_parseString(buffer.data(), buffer.size());
    if (!root)
        std::abort();
    walk(root, 0);
    (void)xml_pi(root, "xml-stylesheet");
    const bool wellFormed = xml_error(root)[0] == '\0';
    char* text = xml_toXml(root);
    if (wellFormed && text && text[0]) {
        std::string again(text);
        XML_NODE_s* second = xml_parseString(again.data(), again.size());
        if (xml_error(second)[0] != '\0')
            std::abort();  // what the writer produced must be well-formed
        char* textAgain = xml_toXml(second);
        if (std::strcmp(text, textAgain) != 0)
            std::abort();  // writing is stable
        std::free(textAgain);
        xml_free(second);
    }
    std::free(text);
    xml_free(root);
    return 0;
}
