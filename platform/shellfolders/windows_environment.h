#pragma once
// The environment a program in the Windows root sees: the variables Windows defines for a user's session, with the
// values Wine gives them in a prefix (prefix_layout.h), names compared without case. The host process's own
// variables (HOME, the host's PATH) are not part of it. A variable set in-process replaces or removes the layout's
// value until the environment is reset.

#include <optional>
#include <string>
#include <string_view>

namespace platform::shellfolders {

// The variable's value, or nullopt when it is not defined.
std::optional<std::wstring> GetEnvironmentVariable(std::wstring_view name);

// Sets a variable for this process; nullopt removes it. An empty name or one holding '=' is refused (false).
bool SetEnvironmentVariable(std::wstring_view name, std::optional<std::wstring> value);

// Forgets every variable set in-process.
void ResetEnvironmentVariables();

// ExpandEnvironmentStringsW: each %NAME% of a defined variable becomes its value (not expanded again); an undefined
// name is kept with its percent signs, and its closing '%' may open the next name, as Windows reads it.
std::wstring ExpandEnvironmentStrings(std::wstring_view text);

}  // namespace platform::shellfolders
