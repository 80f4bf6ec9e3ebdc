#pragma once
// A fresh folder for one test, removed with everything in it when the object goes away. Links inside are removed,
// never followed.

#include <filesystem>
#include <string>
#include <string_view>

namespace vztest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Host path of a name inside the folder ("a/b.txt"), as a UTF-8 string.
  std::string Host(std::string_view relative = {}) const;
  // The same name in the program's Windows form ("Z:\tmp\vz-test-…\a\b.txt").
  std::wstring Windows(std::string_view relative = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vztest
