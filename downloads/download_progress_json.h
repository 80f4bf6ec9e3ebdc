#pragma once
// The progress text both download managers post to the main window: a compact JSON object whose keys come in
// ascending order (filePath, progress, softid, speed, state). "filePath" is empty except for an installed package,
// where it names the program's shortcut target with every backslash doubled, so that the text survives being
// embedded in a page script's string literal once.

#include <cstdint>
#include <string>
#include <string_view>

// "%dKB/s" up to 1024 bytes per millisecond, "%.1lfMB/S" of the speed / 1024 above (the units' case differs).
std::wstring FormatDownloadSpeed(std::uint32_t bytesPerMs);

std::wstring MakeProgressJson(std::int32_t softId, std::int32_t state, std::int32_t percent, std::wstring_view speed,
                              std::wstring_view installedPath = {});
