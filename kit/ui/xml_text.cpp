#include "kit/ui/xml_text.h"

#include "platform/text/text.h"

namespace ui {

std::string MakeParsableXmlText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string parsable = platform::text::WideToUtf8(platform::text::Utf8ToWide(text));
  // Spare terminators: even a reader that overshoots by a whole sequence lands on a NUL inside the buffer.
  parsable.append(4, '\0');
  return parsable;
}

}  // namespace ui
