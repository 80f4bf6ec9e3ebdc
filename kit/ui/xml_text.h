#pragma once
// Skin and global.xml text as it may be handed to TinyXML. TinyXML steps over a UTF-8 sequence by the length its
// lead byte announces, so a sequence cut short by the end of the text walks it past the terminator into whatever
// memory follows. Before parsing, the text is cut at its first NUL (nothing after it is XML) and every ill-formed
// sequence is replaced by U+FFFD, so each lead byte is followed by exactly the bytes it announces.

#include <string>
#include <string_view>

namespace ui {

std::string MakeParsableXmlText(std::string_view text);

// Whether elements in `text` nest more than `limit` deep. TinyXML parses (and frees) each element level in a
// nested call, so a document nested deeply enough runs the stack out; this counts without recursing, reading tags
// the way TinyXML reads them: quoted attribute values may hold '>' and "/>", comments, CDATA sections, the
// declaration and other markup nest nothing, an end tag closes one level. In the declaration the parser honours
// quotes only around the values of its own attributes (version, encoding, standalone).
bool XmlNestsDeeperThan(std::string_view text, int limit);

}  // namespace ui
