#pragma once
// The one call the program makes into the catalogue page: RefreshSoftState('<progress JSON>'). The text goes into
// the script as a JavaScript string literal that hands the page exactly the text's characters: quotes,
// backslashes, line breaks, U+2028/U+2029 and "</" are escaped, so no text can end the literal or the script.

#include <string>
#include <string_view>

std::wstring EscapeForScriptLiteral(std::wstring_view text);
std::wstring MakeRefreshSoftStateScript(std::wstring_view progressJson);
