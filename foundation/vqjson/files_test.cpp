/*
 * Tests the file side of documents against real files in a fresh temporary host folder, which the
 * code under test sees in Windows form through platform::fs::FromHostPath. Saves are checked byte
 * for byte, loads run over a table of encodings, marks and NULs, and failing paths must return
 * false without touching the tree already loaded.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "foundation/vqjson/vqjson.h"
#include "platform/fs/path_map.h"

namespace VqJsonEx {
namespace {

namespace stdfs = std::filesystem;

// Text that reads as no kind ends on the object attempt, whose error sits at the first character;
// used for an empty file and for a file that starts with a stray U+FEFF.
void ExpectObjectOpenAtStart(const Document& document) {
  EXPECT_EQ(document.LastError().code, ErrorCode::ExpectObjectOpen);
  EXPECT_EQ(document.LastError().line, 1);
  EXPECT_EQ(document.LastError().column, 1);
}

// A fresh host folder per test, named in Windows form (Z:\tmp\...) as the program names files.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // Two random numbers name the folder, so parallel runs do not share it.
    host_ = stdfs::temp_directory_path() / ("vqjson-files-" + std::to_string(random()) + std::to_string(random()));
    stdfs::create_directories(host_);
    // The trailing backslash lets PathOf append names directly.
    folder_ = platform::fs::FromHostPath(host_.string()) + L"\\";
  }
  void TearDown() override { stdfs::remove_all(host_); }

  std::wstring PathOf(const std::wstring& name) const { return folder_ + name; }
  stdfs::path HostOf(const std::string& name) const { return host_ / name; }

  // Binary mode in both helpers, so bytes go to and from the file unchanged.
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(HostOf(name), std::ios::binary) << bytes;
  }
  std::string ReadBytes(const std::string& name) const {
    std::ifstream in(HostOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  stdfs::path host_;
  std::wstring folder_;
};

TEST_F(FilesTest, SaveWritesMarkAndCompactUtf8ThenLoadsBack) {
  Document document;
  document.Member(L"k").SetString(L"v");
  document.Member(L"名").SetString(L"\x1F600\xD800");
  ASSERT_TRUE(document.SaveFile(PathOf(L"list.dat")));
  // The pair is one UTF-8 sequence; a lone surrogate cannot be written and becomes U+FFFD.
  EXPECT_EQ(ReadBytes("list.dat"), "\xEF\xBB\xBF{\"k\":\"v\",\"\xE5\x90\x8D\":\"\xF0\x9F\x98\x80\xEF\xBF\xBD\"}");

  Document loaded;
  ASSERT_TRUE(loaded.LoadFile(PathOf(L"list.dat")));
  EXPECT_EQ(loaded.Find(L"k").GetString(), L"v");
  EXPECT_EQ(loaded.Find(L"名").GetString(), L"\x1F600\xFFFD");

  Document utf8Only;
  // Read without mark handling, the mark becomes U+FEFF before the brace.
  EXPECT_FALSE(utf8Only.LoadUtf8File(PathOf(L"list.dat")));
  ExpectObjectOpenAtStart(utf8Only);
}

TEST_F(FilesTest, SaveCreatesMissingFoldersAndReplacesOldContent) {
  const std::wstring path = PathOf(L"data\\zedarov\\list.dat");
  Document document;
  document.MakeRootArray();
  // Works on a copy of the document's handle, which points at the same root array and grows it to
  // one element.
  Handle(document).Element(0).SetInt(1);
  ASSERT_TRUE(document.SaveFile(path));
  // The element handle has the array as its parent, so SetString replaces the number by a string
  // in place.
  Handle(document).Element(0).SetString(L"x");
  // The second save replaces the first file's content.
  ASSERT_TRUE(document.SaveFile(path));
  EXPECT_EQ(ReadBytes("data/zedarov/list.dat"), "\xEF\xBB\xBF[\"x\"]");
  // Nothing but the file is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(stdfs::directory_iterator(HostOf("data/zedarov")), stdfs::directory_iterator()), 1);
}

// A file with content is there first, to show that a failed save of an empty document still
// empties it.
TEST_F(FilesTest, EmptyDocumentLeavesZeroByteFileThatDoesNotLoad) {
  WriteBytes("list.dat", "\xEF\xBB\xBF[1,2,3]");
  Document empty;
  EXPECT_FALSE(empty.SaveFile(PathOf(L"list.dat")));
  EXPECT_TRUE(stdfs::exists(HostOf("list.dat")));
  EXPECT_EQ(stdfs::file_size(HostOf("list.dat")), 0u);

  Document loaded;
  EXPECT_FALSE(loaded.LoadFile(PathOf(L"list.dat")));
  ExpectObjectOpenAtStart(loaded);
}

TEST_F(FilesTest, FailuresGiveFalse) {
  WriteBytes("plain", "x");
  Document document;
  document.Member(L"a").SetInt(1);
  EXPECT_FALSE(document.SaveFile(L""));
  EXPECT_FALSE(document.SaveFile(PathOf(L"plain\\below.dat")));  // a file stands where the folder should be
  EXPECT_FALSE(document.LoadFile(L""));
  EXPECT_FALSE(document.LoadFile(PathOf(L"missing.dat")));
  EXPECT_FALSE(document.LoadUtf8File(PathOf(L"missing.dat")));
  EXPECT_EQ(document.ToString(), L"{\"a\":1}");  // a file that cannot be read leaves the tree alone
}

// name names the test instance; loads is LoadFile's expected result, and text is what ToString
// gives afterwards, empty when the load fails.
struct LoadCase {
  const char* name;
  std::string bytes;
  bool loads;
  std::wstring text;  // the loaded tree written back
};

class LoadFileTest : public FilesTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFileTest, DecodesByMark) {
  const LoadCase& c = GetParam();
  WriteBytes("in.json", c.bytes);
  Document document;
  EXPECT_EQ(document.LoadFile(PathOf(L"in.json")), c.loads);
  // A failed parse leaves no root, so ToString is empty.
  EXPECT_EQ(document.ToString(), c.text);
}

using namespace std::string_literals;

// Covers each mark, NUL cutting, an odd trailing UTF-16 byte and an empty file: the text stops at
// its first NUL whether or not a whole value comes before it, and FE FF is no mark, so those bytes
// go through code page 936 and fail to parse.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LoadFileTest,
    testing::Values(
        LoadCase{"Utf8Mark", "\xEF\xBB\xBF{\"a\":\"\xE4\xB8\xAD\"}", true, L"{\"a\":\"\x4E2D\"}"},
        LoadCase{"Utf16LeMarkWithPair", "\xFF\xFE{\0\"\0a\0\"\0:\0\"\0\x3D\xD8\x00\xDE\"\0}\0"s, true,
                 L"{\"a\":\"\x1F600\"}"},
        LoadCase{"Utf16LeOddLastByteDropped", "\xFF\xFE[\0\x31\0]\0\x20"s, true, L"[1]"},
        LoadCase{"NoMarkIsCodePage936", "{\"a\":\"\xD6\xD0\"}", true, L"{\"a\":\"\x4E2D\"}"},
        LoadCase{"TextEndsAtNul", "\xEF\xBB\xBF[1]\0garbage"s, true, L"[1]"},
        LoadCase{"NulCutsValue", "{\"a\":1\0}"s, false, L""},
        LoadCase{"Utf16BigEndianIsNotRecognised", "\xFE\xFF\0{\0}"s, false, L""},
        LoadCase{"EmptyFile", "", false, L""}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Without a mark these bytes are taken as UTF-8, where LoadFile would read them as code page 936.
TEST_F(FilesTest, LoadUtf8FileReadsUnmarkedUtf8) {
  WriteBytes("in.json", "{\"a\":\"\xE4\xB8\xAD\"}");
  Document document;
  ASSERT_TRUE(document.LoadUtf8File(PathOf(L"in.json")));
  EXPECT_EQ(document.Find(L"a").GetString(), L"\x4E2D");
}

// The last part of the path is taken as a file name and left uncreated; a second call over
// existing folders still returns true.
TEST_F(FilesTest, CreateParentDirectoriesMakesEveryFolderButNotTheFile) {
  EXPECT_TRUE(CreateParentDirectories(PathOf(L"a\\b\\f.dat")));
  EXPECT_TRUE(stdfs::is_directory(HostOf("a/b")));
  EXPECT_FALSE(stdfs::exists(HostOf("a/b/f.dat")));
  EXPECT_TRUE(CreateParentDirectories(PathOf(L"a\\b\\f.dat")));  // existing folders are fine
  EXPECT_FALSE(CreateParentDirectories(L""));
}

}  // namespace
}  // namespace VqJsonEx
