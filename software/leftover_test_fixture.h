#pragma once
// A temporary Windows root for leftover tests: the program folder with its rule library, C:\ with a user "tester",
// and the registry hives, all removed afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"
#include "testing/fake_program.h"

namespace leftovers_test {

class LeftoverFixture : public ::testing::Test {
 public:
  LeftoverFixture();
  ~LeftoverFixture() override;

  // Writes the library file the scan reads, encoded from `xml`.
  void WriteLibrary(std::string_view xml, std::uint8_t key = 0x5A);
  // A rule library with one program (id 700, "Demo") in group 12, whose install check is
  // HKEY_CURRENT_USER\Software\Demo "InstallDir", and whose body is `osElements`.
  static std::string OneProgramLibrary(std::string_view osElements, bool withCheck = true);

  // Host path of "C:\<relative>" ('\' or '/' separators) and the same in Windows form.
  std::string Host(std::string_view windowsRelative) const;
  static std::wstring CPath(std::string_view windowsRelative);
  void MakeFile(std::string_view windowsRelative, std::string_view bytes = "x");
  void MakeFolder(std::string_view windowsRelative);
  bool Exists(std::string_view windowsRelative) const;

  static void SetString(platform::registry::HKEY root, const std::wstring& subKey, const std::wstring& name,
                        const std::wstring& text, platform::registry::REGSAM view = 0);
  static void SetDword(platform::registry::HKEY root, const std::wstring& subKey, const std::wstring& name,
                       std::uint32_t value, platform::registry::REGSAM view = 0);

  vztest::FakeProgramFolder program_;
};

}  // namespace leftovers_test
