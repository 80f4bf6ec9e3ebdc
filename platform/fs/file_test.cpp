/*
 * Checks File against the CreateFile behaviour the program expects. It uses a table of every
 * disposition with and without an existing file, Win32 codes for refused opens, reading, writing,
 * seeking and cutting a file, moves, and that the descriptor is close-on-exec according to /proc.
 */
#include "platform/fs/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/fs/last_error.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform::fs {
namespace {

TEST(FileTest, DispositionsFollowCreateFile) {
  struct Case {
    Disposition disposition;
    bool exists;
    bool opens;
    std::uint32_t error;
    std::optional<std::string> contentAfter;  // nullopt: no file
  };
  const Case cases[] = {
      {Disposition::CreateNew, false, true, ERROR_SUCCESS, ""},
      {Disposition::CreateNew, true, false, ERROR_FILE_EXISTS, "old"},
      {Disposition::CreateAlways, false, true, ERROR_SUCCESS, ""},
      {Disposition::CreateAlways, true, true, ERROR_ALREADY_EXISTS, ""},
      {Disposition::OpenExisting, false, false, ERROR_FILE_NOT_FOUND, std::nullopt},
      {Disposition::OpenExisting, true, true, ERROR_SUCCESS, "old"},
      {Disposition::OpenAlways, false, true, ERROR_SUCCESS, ""},
      {Disposition::OpenAlways, true, true, ERROR_ALREADY_EXISTS, "old"},
      {Disposition::TruncateExisting, false, false, ERROR_FILE_NOT_FOUND, std::nullopt},
      {Disposition::TruncateExisting, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    // A new temporary folder for each row keeps the rows from affecting one another.
    vztest::TempDir dir;
    if (c.exists) vztest::WriteBytes(dir.Host("f"), "old");
    // A nonzero last error before each open proves that a successful open sets ERROR_SUCCESS
    // itself.
    SetLastError(12345);
    File file = File::Open(dir.Windows("f"), Access::ReadWrite, c.disposition);
    const auto row = ::testing::Message() << static_cast<int>(c.disposition) << " exists=" << c.exists;
    EXPECT_EQ(file.IsValid(), c.opens) << row;
    EXPECT_EQ(GetLastError(), c.error) << row;
    file.Close();
    // nullopt means no file exists afterwards, so failed opens must not leave a file behind.
    EXPECT_EQ(vztest::ReadBytes(dir.Host("f")), c.contentAfter) << row;
  }
}

TEST(FileTest, RefusalsCarryWin32Codes) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("ro"), "keep");
  std::filesystem::permissions(dir.Host("ro"), std::filesystem::perms::owner_read);
  std::filesystem::create_directory(dir.Host("folder"));
  struct Case {
    const char* name;
    Access access;
    Disposition disposition;
    std::uint32_t error;
  };
  const Case cases[] = {
      {"missing/f", Access::Read, Disposition::OpenExisting, ERROR_PATH_NOT_FOUND},
      {"missing/f", Access::Write, Disposition::CreateAlways, ERROR_PATH_NOT_FOUND},
      {"folder", Access::Read, Disposition::OpenExisting, ERROR_ACCESS_DENIED},
      {"ro", Access::Write, Disposition::OpenExisting, ERROR_ACCESS_DENIED},
      {"ro", Access::Read, Disposition::CreateAlways, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(File::Open(dir.Windows(c.name), c.access, c.disposition).IsValid()) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // The read-only file still opens for reading, and its unchanged content shows that the refused
  // CreateAlways did not truncate it.
  EXPECT_TRUE(File::Open(dir.Windows("ro"), Access::Read, Disposition::OpenExisting).IsValid());
  EXPECT_EQ(vztest::ReadBytes(dir.Host("ro")), "keep");
}

TEST(FileTest, ReadsWritesSeeksAndCuts) {
  vztest::TempDir dir;
  File file = File::Open(dir.Windows("f"), Access::ReadWrite, Disposition::CreateNew);
  ASSERT_TRUE(file);
  // The explicit length of 11 keeps the embedded NUL byte, which Write must pass through.
  ASSERT_TRUE(file.Write(std::string("hello\0world", 11)));
  EXPECT_EQ(file.Size(), 11);
  std::int64_t position = -1;
  ASSERT_TRUE(file.Seek(5, SeekOrigin::Begin, &position));
  EXPECT_EQ(position, 5);
  ASSERT_TRUE(file.SetEndOfFile());
  EXPECT_EQ(file.Size(), 5);

  // After the cut the file holds "hello", so two bytes before the end points at "lo".
  ASSERT_TRUE(file.Seek(-2, SeekOrigin::End));
  char buffer[8] = {};
  // `read` starts at 99 to prove Read resets it, since the second Read must report 0.
  std::size_t read = 99;
  ASSERT_TRUE(file.Read(buffer, read));
  EXPECT_EQ(std::string(buffer, read), "lo");
  ASSERT_TRUE(file.Read(buffer, read));  // at the end: success with nothing read
  EXPECT_EQ(read, 0u);
  // A seek to a negative position fails.
  EXPECT_FALSE(file.Seek(-1, SeekOrigin::Begin));

  File moved = std::move(file);
  // Moving leaves the source invalid, so only `moved` closes the descriptor.
  EXPECT_FALSE(file.IsValid());
  EXPECT_TRUE(moved.Flush());
}

// Descriptors must not leak into the programs we start.
TEST(FileTest, DescriptorsAreCloseOnExec) {
  vztest::TempDir dir;
  vztest::WriteBytes(dir.Host("f"), "x");
  File file = File::Open(dir.Windows("f"), Access::Read, Disposition::OpenExisting);
  ASSERT_TRUE(file);
  int checked = 0;
  // The loop finds the descriptor whose /proc link points at the file, then reads the octal
  // "flags:" value from its fdinfo entry.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) != dir.Host("f")) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    while (info >> key >> flags && key != "flags:") {
    }
    EXPECT_NE(std::stoul(flags, nullptr, 8) & 02000000, 0u);  // O_CLOEXEC
    ++checked;
  }
  // Exactly one open descriptor refers to the file.
  EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace platform::fs
