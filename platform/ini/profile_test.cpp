/*
 * Checks the profile calls against the Win32 behaviour they copy. Through the ProfileTest fixture,
 * each test writes p.ini in a fresh temporary folder and names it by its Windows path.
 * Table-driven cases cover reading (names, blanks, quotes, line ends, encodings, cutting), integer
 * parsing, writes that keep the untouched bytes and the file's encoding, the refusal of line
 * breaks, deletes, failed writes, re-reading after an outside change and concurrent writers.
 */
#include "platform/ini/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/fs/last_error.h"
#include "platform/text/text.h"
#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform::ini {
using namespace std::string_literals;

namespace {

// Puts the UTF-16LE mark in front, so that the bytes read as that encoding.
std::string Utf16LeFile(std::wstring_view text) { return "\xFF\xFE" + platform::text::WideToUtf16LeBytes(text); }

class ProfileTest : public ::testing::Test {
 protected:
  // Each call overwrites p.ini, so cases in one loop share a path but each starts from its own
  // bytes.
  std::wstring File(const std::string& bytes) {
    vztest::WriteBytes(dir_.Host("p.ini"), bytes);
    return dir_.Windows("p.ini");
  }
  // "<missing>" lets an expectation fail with a readable value when there is no file.
  std::string Bytes() { return vztest::ReadBytes(dir_.Host("p.ini")).value_or("<missing>"); }

  vztest::TempDir dir_;
};

// Each case is read through both the string form and the buffer form, which must agree on text and
// length.
TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring section, key, defaultValue;
    std::uint32_t size;
    std::wstring expected;
  };
  // A key before any header belongs to no section, and an empty section name finds no header, so
  // that row reads the default. "[b=1" has no ']', so it is a key named "[b". The UTF-16BE row
  // uses the s suffix so its zero bytes stay in the string.
  const Case cases[] = {
      {"plain", "[zedarov]\r\nid=12\r\n", L"zedarov", L"id", L"d", 260, L"12"},
      {"names ignore case", "[ZeDaRoV]\r\nID=5\r\n", L"zedarov", L"Id", L"d", 260, L"5"},
      {"blanks around names and values", "  [ a ]  \r\n\t k \t=  v w \x1A\r\n", L" a ", L"k ", L"d", 260, L"v w"},
      {"only the first matching section", "[a]\r\nx=1\r\n[A]\r\ny=2\r\n", L"a", L"y", L"d", 260, L"d"},
      {"first matching key", "[a]\r\nk=1\r\nK=2\r\n", L"a", L"k", L"d", 260, L"1"},
      {"comment never matches", "[a]\r\n;k=1\r\n", L"a", L";k", L"d", 260, L"d"},
      {"double quotes removed", "[a]\r\nk=\"v v\"\r\n", L"a", L"k", L"d", 260, L"v v"},
      {"single quotes removed", "[a]\r\nk='x'\r\n", L"a", L"k", L"d", 260, L"x"},
      {"unpaired quotes kept", "[a]\r\nk=\"x'\r\n", L"a", L"k", L"d", 260, L"\"x'"},
      {"a lone quote kept", "[a]\r\nk=\"\r\n", L"a", L"k", L"d", 260, L"\""},
      {"empty value is not the default", "[a]\r\nk=\r\n", L"a", L"k", L"d", 260, L""},
      {"key without '=' reads the default", "[a]\r\nk\r\n", L"a", L"k", L"d", 260, L"d"},
      {"default loses trailing spaces", "[a]\r\n", L"a", L"k", L" d  ", 260, L" d"},
      {"cut to size-1", "[a]\r\nk=abcdef\r\n", L"a", L"k", L"d", 4, L"abc"},
      {"default cut too", "", L"a", L"k", L"abcdef", 3, L"ab"},
      {"lines before a section are unreachable", "k=1\r\n[a]\r\n", L"", L"k", L"d", 260, L"d"},
      {"LF line ends", "[a]\nk=v\n", L"a", L"k", L"d", 260, L"v"},
      {"a CR alone ends a line", "[a]\rk=v\rj=w\r", L"a", L"j", L"d", 260, L"w"},
      {"mixed line ends", "[a]\r\nk=1\rj=2\nm=3", L"a", L"j", L"d", 260, L"2"},
      {"a CR alone ends a section header", "[a]\r[b]\rk=v", L"b", L"k", L"d", 260, L"v"},
      {"a CR alone ends a UTF-16 line", Utf16LeFile(L"[a]\rk=中\rj=x"), L"a", L"k", L"d", 260, L"中"},
      {"'[' without ']' is a key", "[a]\r\n[b=1\r\n", L"a", L"[b", L"d", 260, L"1"},
      {"value keeps later '='", "[a]\r\nk=a=b\r\n", L"a", L"k", L"d", 260, L"a=b"},
      {"section name up to the last ']'", "[a]b]\r\nk=1\r\n", L"a]b", L"k", L"d", 260, L"1"},
      {"code page 936 text", "[a]\r\nk=\xD6\xD0\xCE\xC4\r\n", L"a", L"k", L"d", 260, L"中文"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[a]\r\nk=\xE4\xB8\xAD\r\n", L"a", L"k", L"d", 260, L"中"},
      {"UTF-16LE with its mark", Utf16LeFile(L"[a]\r\nk=中\r\n"), L"a", L"k", L"d", 260, L"中"},
      {"UTF-16BE with its mark", "\xFE\xFF\0[\0a\0]\0\n\0k\0=\0v"s, L"a", L"k", L"d", 260, L"v"},
  };
  // The buffer is filled with '#' first, so the wide string built from it matches only when the
  // call put its terminator in the right place; `copied` is size-1 for a cut value.
  for (const auto& c : cases) {
    const std::wstring file = File(c.bytes);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, c.size, file), c.expected) << c.name;
    std::vector<wchar_t> buffer(c.size, L'#');
    const auto copied = GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer.data(), c.size, file);
    EXPECT_EQ(copied, c.expected.size()) << c.name;
    EXPECT_EQ(std::wstring(buffer.data()), c.expected) << c.name;
  }
}

// The default loses its trailing space but keeps the backslash before it; a zero size returns 0
// and leaves the buffer's first character as it was.
TEST_F(ProfileTest, MissingFileGivesTheDefaultAndZeroSizeCopiesNothing) {
  const std::wstring missing = dir_.Windows("none.ini");
  EXPECT_EQ(GetPrivateProfileString(L"a", L"k", L"dl\\ ", 260, missing), L"dl\\");
  EXPECT_EQ(GetPrivateProfileInt(L"a", L"k", 7, missing), 7u);
  wchar_t buffer[2] = {L'x', L'y'};
  EXPECT_EQ(GetPrivateProfileString(L"a", L"k", L"d", buffer, 0, missing), 0u);
  EXPECT_EQ(buffer[0], L'x');
}

TEST_F(ProfileTest, ReadsIntegers) {
  struct Case {
    const char* value;  // nullptr: the key is missing
    int expected;
  };
  // Leading blanks are skipped and the digits stop at the first other character; an empty value
  // and a missing key both give the default 1000, while "abc" gives 0.
  const Case cases[] = {{"12", 12},  {" 12 ", 12}, {"12abc", 12}, {"abc", 0},   {"-5", -5},   {"+7", 7},
                        {"0x1F", 31}, {"0b101", 5}, {"0o17", 15},  {"", 1000},  {nullptr, 1000}};
  for (const auto& c : cases) {
    // A null value writes a section with no key line at all.
    const std::wstring file = File(c.value ? std::string("[a]\r\nk=") + c.value + "\r\n" : "[a]\r\n");
    // The cast to int lets "-5" compare as -5 after the unsigned return.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(L"a", L"k", 1000, file)), c.expected) << (c.value ? c.value : "-");
  }
}

TEST_F(ProfileTest, WritesKeepTheFileAndItsEncoding) {
  struct Write {
    std::wstring section, key, value;
  };
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file yet
    std::vector<Write> writes;
    std::string after;
  };
  // In the CR row, "j=3" keeps its own CR while the new "n=4" takes CR LF. In the last row the
  // final line ends inside a code unit, so the insert encodes it anew from its text: the stray
  // byte is not written back and the CR LF lands on a unit boundary.
  const Case cases[] = {
      {"new file", std::nullopt, {{L"zedarov", L"k", L"v"}}, "[zedarov]\r\nk=v\r\n"},
      {"empty file", "", {{L"zedarov", L"a", L"1"}, {L"zedarov", L"b", L"2"}}, "[zedarov]\r\na=1\r\nb=2\r\n"},
      {"replaced in place, stored spelling kept", "[Zedarov]\r\nKey=1\r\nother=2\r\n",
       {{L"zedarov", L"KEY", L"3"}}, "[Zedarov]\r\nKey=3\r\nother=2\r\n"},
      {"missing section appended", "[a]\r\nx=1\r\n", {{L"b", L"y", L"2"}}, "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
      {"key appended in the first of two sections", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", {{L"a", L"z", L"3"}},
       "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"last line without a line end", "[a]\r\nx=1", {{L"a", L"z", L"3"}}, "[a]\r\nx=1\r\nz=3\r\n"},
      {"comments and other lines kept", "; top\n[a]\n;c\nx = 1\n", {{L"a", L"x", L"2"}}, "; top\n[a]\n;c\nx=2\n"},
      {"key without '=' gets a value", "[a]\r\nflag\r\n", {{L"a", L"flag", L"1"}}, "[a]\r\nflag=1\r\n"},
      {"CR line ends kept", "[a]\rk=1\rj=2\r[b]\r", {{L"a", L"j", L"3"}, {L"a", L"n", L"4"}},
       "[a]\rk=1\rj=3\rn=4\r\n[b]\r"},
      {"code page 936, unmappable becomes '?'", std::nullopt, {{L"a", L"p", L"D:\\中\U0001F600\\"}},
       "[a]\r\np=D:\\\xD6\xD0?\\\r\n"},
      {"UTF-16LE kept", Utf16LeFile(L"[a]\r\n"), {{L"a", L"k", L"中\U0001F600"}},
       Utf16LeFile(L"[a]\r\nk=中\U0001F600\r\n")},
      {"UTF-8 kept", "\xEF\xBB\xBF[a]\r\n", {{L"a", L"k", L"中"}}, "\xEF\xBB\xBF[a]\r\nk=\xE4\xB8\xAD\r\n"},
      // Bytes the conversion cannot carry (code page 936's user-defined area, a cut lead byte, broken UTF-8,
      // an odd UTF-16 tail) stay as they were on the lines the write does not touch.
      {"other lines keep their code page 936 bytes", "[a]\r\nk=1\r\nj=\xFF\xAA\xA1\x80\r\n; \xC0",
       {{L"a", L"k", L"2"}, {L"a", L"z", L"3"}}, "[a]\r\nk=2\r\nj=\xFF\xAA\xA1\x80\r\n; \xC0\r\nz=3\r\n"},
      {"other lines keep their UTF-8 bytes", "\xEF\xBB\xBF[a]\nbad=\xC3(\xFF\n", {{L"a", L"k", L"v"}},
       "\xEF\xBB\xBF[a]\nbad=\xC3(\xFF\nk=v\r\n"},
      {"an odd UTF-16 tail stays", Utf16LeFile(L"[a]\r\nk=1\r\n") + "\x41", {{L"a", L"k", L"2"}},
       Utf16LeFile(L"[a]\r\nk=2\r\n") + "\x41"},
      {"a line end never follows an odd UTF-16 tail", Utf16LeFile(L"[a]\r\nk=1") + "\x41", {{L"a", L"z", L"3"}},
       Utf16LeFile(L"[a]\r\nk=1\r\nz=3\r\n")},
  };
  // Each case gets its own TempDir, so a case without `before` starts with no file at all.
  for (const auto& c : cases) {
    vztest::TempDir dir;
    const std::string host = dir.Host("p.ini");
    if (c.before) vztest::WriteBytes(host, *c.before);
    for (const auto& w : c.writes) {
      EXPECT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, dir.Windows("p.ini"))) << c.name;
    }
    EXPECT_EQ(vztest::ReadBytes(host).value_or("<missing>"), c.after) << c.name;
  }
}

TEST_F(ProfileTest, RefusesLineBreaksThatWouldAddLines) {
  struct Case {
    const char* name;
    std::wstring section, key, value;
  };
  const Case cases[] = {
      {"LF in the value", L"zedarov", L"zedarov_download_path", L"D:\\下载\nuuid=stray"},
      {"CR in the value", L"zedarov", L"zedarov_download_path", L"D:\\a\ruuid=stray"},
      {"CR LF in the value", L"zedarov", L"zedarov_download_path", L"D:\\a\r\n[other]"},
      {"a leading line break", L"zedarov", L"zedarov_download_path", L"\nuuid=stray"},
      {"a trailing line break", L"zedarov", L"zedarov_download_path", L"D:\\a\n"},
      {"LF in the key", L"zedarov", L"k\nuuid", L"1"},
      {"CR in the key", L"zedarov", L"k\r[x]", L"1"},
      {"LF in the section", L"zedarov]\nuuid=stray\n[zedarov", L"k", L"1"},
      {"CR in a new section's name", L"new\ruuid=stray", L"k", L"1"},
  };
  // Every case starts from this file, and after its refusal a good write must leave exactly one
  // key with the new value.
  const std::string before = "[zedarov]\r\nzedarov_download_path=D:\\dl\r\n";
  for (const auto& c : cases) {
    const std::wstring file = File(before);
    // The last error is cleared first, so the check shows that the refusal itself set it.
    platform::SetLastError(platform::ERROR_SUCCESS);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file)) << c.name;
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(Bytes(), before) << c.name;
    // A later good write must not bring the refused text back.
    EXPECT_TRUE(WritePrivateProfileString(L"zedarov", L"zedarov_download_path", L"E:\\dl", file)) << c.name;
    EXPECT_EQ(Bytes(), "[zedarov]\r\nzedarov_download_path=E:\\dl\r\n") << c.name;
  }
  // A refused write to a missing file creates none, because the check runs before anything is
  // loaded.
  EXPECT_FALSE(WritePrivateProfileString(L"a", L"k", L"1\n2", dir_.Windows("new.ini")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Host("new.ini")));
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  const std::wstring file = File("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
  // Names given in another case still find the section and the key.
  EXPECT_TRUE(DeletePrivateProfileKey(L"A", L"X", file));
  EXPECT_EQ(Bytes(), "[a]\r\ny=2\r\n[b]\r\nz=3\r\n");
  EXPECT_TRUE(DeletePrivateProfileSection(L"a", file));
  EXPECT_EQ(Bytes(), "[b]\r\nz=3\r\n");
}

TEST_F(ProfileTest, FailedWritesChangeNothing) {
  // A missing folder fails with ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(WritePrivateProfileString(L"a", L"k", L"v", dir_.Windows("missing/p.ini")));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);

  // An empty file name is refused before any file is touched.
  EXPECT_FALSE(WritePrivateProfileString(L"a", L"k", L"v", L""));

  const std::wstring file = File("[a]\r\nk=1\r\n");
  // With the file made read-only, the write must fail with ERROR_ACCESS_DENIED, and both the bytes
  // and a later read must still show the old value.
  std::filesystem::permissions(dir_.Host("p.ini"), std::filesystem::perms::owner_read);
  EXPECT_FALSE(WritePrivateProfileString(L"a", L"k", L"2", file));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(Bytes(), "[a]\r\nk=1\r\n");
  EXPECT_EQ(GetPrivateProfileString(L"a", L"k", L"d", 260, file), L"1");
}

TEST_F(ProfileTest, EveryCallSeesTheFileAsItIsNow) {
  const std::wstring file = File("[a]\r\nk=1\r\n");
  EXPECT_EQ(GetPrivateProfileString(L"a", L"k", L"d", 260, file), L"1");
  vztest::WriteBytes(dir_.Host("p.ini"), "[a]\r\nk=2\r\n");  // another process writes
  EXPECT_EQ(GetPrivateProfileString(L"a", L"k", L"d", 260, file), L"2");
}

// Four threads each add 20 keys to one section; t*100+k names them k0 to k19, k100 to k119 and so
// on, so no two threads share a key. Every key reads back only if each read-modify-write runs
// whole under the lock.
TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
  const std::wstring file = File("");
  constexpr int kThreads = 4;
  constexpr int kKeysEach = 20;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int k = 0; k < kKeysEach; ++k) {
        WritePrivateProfileString(L"s", L"k" + std::to_wstring(t * 100 + k), std::to_wstring(k), file);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeysEach; ++k) {
      // Compared as unsigned, since GetPrivateProfileInt returns a 32-bit unsigned value.
      EXPECT_EQ(GetPrivateProfileInt(L"s", L"k" + std::to_wstring(t * 100 + k), -1, file), static_cast<unsigned>(k));
    }
  }
}

}  // namespace
}  // namespace platform::ini
