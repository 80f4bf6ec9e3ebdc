#pragma once
// Byte-exact file helpers for tests, on host paths, independent of the code under test.

#include <optional>
#include <string>

namespace vztest {

// Writes the bytes (creating missing parent folders); throws when it cannot, so a broken fixture stops the test.
void WriteBytes(const std::string& hostPath, const std::string& bytes);
// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& hostPath);
bool Exists(const std::string& hostPath);

}  // namespace vztest
