#pragma once
// Skin and global.xml text as it may be handed to TinyXML. TinyXML steps over a UTF-8 sequence by the length its
// lead byte announces, so a sequence cut short by the end of the text walks it past the terminator into whatever
// memory follows. Before parsing, the text is cut at its first NUL (nothing after it is XML) and every ill-formed
// sequence is replaced by U+FFFD, so each lead byte is followed by exactly the bytes it announces.

#include <string>
#include <string_view>

namespace ui {

std::string MakeParsableXmlText(std::string_view text);

}  // namespace ui
