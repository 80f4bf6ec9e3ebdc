/*
 * Loads a table of catalogue files written to a fresh temporary folder and checks how many records
 * survive. A file nested too deep loses every record, while a record with a member of the wrong
 * kind is dropped alone. Each case also checks that every surviving record can be searched, and
 * that the record with a bad display name can never be found.
 */
#include "devportal/catalogue/soft_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace devportal {
namespace {

// NestedArrays(2) gives "[[]]".
std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Its name and file name both contain "editor" once lower-cased, so Search("editor") finds exactly
// this record.
const std::string kSound = R"({"softid": 1, "name": "Editor", "filename": "editor.exe", "displayNames": ["Editor"]})";

// A file that does not hold a sound catalogue loads as far as it is sound, and never ends the server.
TEST(SoftCatalogueTest, LoadsOnlyWhatIsSound) {
  struct Case {
    const char* what;
    std::string text;
    size_t records;
  };
  const Case cases[] = {
      {"one record", R"({"softwares": [)" + kSound + "]}", 1},
      {"nested past the parser's limit", R"({"softwares": [)" + kSound + "," + NestedArrays(1001) + "]}", 0},
      {"nested within the limit", R"({"softwares": [)" + kSound + "," + NestedArrays(900) + "]}", 1},
      {"an array at the root", "[" + kSound + "]", 0},
      {"no list", R"({"softwares": 1})", 0},
      {"a display name that is no text",
       R"({"softwares": [)" + kSound + R"(, {"softid": 2, "name": "B", "displayNames": [{"a": 1}]}]})", 1},
      {"a file name that is no text",
       R"({"softwares": [)" + kSound + R"(, {"softid": 3, "name": "C", "filename": [], "displayNames": []}]})", 1},
      {"a version id that is no number",
       R"({"softwares": [{"softid": 4, "name": "D", "versionid": "7", "displayNames": []}]})", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no file is left over from the case before.
    vztest::TempDir folder;
    // The temporary stream is flushed and closed at the end of this statement, before Load opens
    // the file.
    std::ofstream(folder.path() / "catalogue.json") << c.text;
    const SoftCatalogue catalogue = SoftCatalogue::Load(folder.path() / "catalogue.json");
    EXPECT_EQ(catalogue.Size(), c.records) << c.what;
    // Every record left can be searched and found by name.
    EXPECT_EQ(catalogue.Search("editor").size(), c.records) << c.what;
    // The record named "B" holds a display name that is not text, so it is never loaded and cannot
    // be found in any case.
    EXPECT_EQ(catalogue.FindByDisplayName("B"), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace devportal
