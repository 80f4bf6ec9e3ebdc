/*
 * Checks ParseImageDescriptor against a table of skin descriptor strings. Each row pairs a string
 * with the descriptor it should yield, or with nullopt when the text must be refused whole. File
 * builds a descriptor that holds only a picture path, with every other field at its default. With
 * copies such a descriptor and applies one change, so each expected value names only what differs
 * from the defaults. The loop compares presence first and compares whole descriptors only when
 * both hold one.
 */
#include "kit/render/image_descriptor.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

// One table row: the descriptor text and the parse result it must give, where nullopt marks text
// that must be refused.
struct DescriptorCase {
  const wchar_t* text;
  std::optional<ImageDescriptor> expected;
};

ImageDescriptor File(const wchar_t* file) {
  ImageDescriptor d;
  d.file = file;
  return d;
}

// Captureless lambdas convert to this function pointer, so a table row can state its changes
// inline on a copy of the File value.
ImageDescriptor With(ImageDescriptor d, void (*change)(ImageDescriptor&)) {
  change(d);
  return d;
}

TEST(ImageDescriptorTest, ParsesTheSkinsForms) {
  const DescriptorCase cases[] = {
      // A plain path is stretched over the control, spaces and backslashes kept as written.
      {L"skin/images/logo.png", File(L"skin/images/logo.png")},
      {L"  skin\\images\\my logo.png ", File(L"skin\\images\\my logo.png")},
      {L"file='./skin/images/img_loading.png' sourcescale='true' source='0,0,230,280'",
       With(File(L"./skin/images/img_loading.png"), [](ImageDescriptor& d) { d.source = ui::UiRect{0, 0, 230, 280}; })},
      {L"file=\"a.png\" dest=\"2,3,18,19\" fade=\"128\"", With(File(L"a.png"),
                                                              [](ImageDescriptor& d) {
                                                                d.dest = ui::UiRect{2, 3, 18, 19};
                                                                d.fade = 128;
                                                              })},
      // Missing trailing corner values are 0.
      {L"file='s.png' corner='14,14'", With(File(L"s.png"), [](ImageDescriptor& d) { d.corner = {14, 14, 0, 0}; })},
      {L"file='t.png' xtiled='true' ytiled='false'", With(File(L"t.png"), [](ImageDescriptor& d) { d.xtiled = true; })},
      {L"file='t.png' ytiled", With(File(L"t.png"), [](ImageDescriptor& d) { d.ytiled = true; })},
      // Unknown keys are skipped, the rest applies.
      {L"file='a.png' hole='1,2' fade='0'", With(File(L"a.png"), [](ImageDescriptor& d) { d.fade = 0; })},
      // Refused whole: nothing to draw, or a value that cannot be read.
      {L"", std::nullopt},
      {L"   ", std::nullopt},
      {L"source='0,0,1,1'", std::nullopt},
      {L"file='a.png", std::nullopt},
      {L"file='a.png' fade='256'", std::nullopt},
      {L"file='a.png' fade='-1'", std::nullopt},
      {L"file='a.png' source='1,2,3,4,5'", std::nullopt},
      {L"file='a.png' source='1,x'", std::nullopt},
      {L"file='a.png' source='0,0,99999999999,1'", std::nullopt},
      {L"file='a.png' corner='-1,0,0,0'", std::nullopt},
      {L"file='a.png' xtiled='yes'", std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace names a failing row by its length and its index, found by pointer difference
    // within the array, instead of printing the wide text.
    SCOPED_TRACE(testing::Message() << "descriptor: " << std::wstring(c.text).size() << " chars, case "
                                    << (&c - cases));
    const auto parsed = ParseImageDescriptor(c.text);
    // ASSERT ends the test at the first mismatch in presence, so the dereference of expected below
    // never meets an empty optional.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected);
    }
  }
}

}  // namespace
}  // namespace kit
