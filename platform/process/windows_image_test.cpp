/*
 * Writes each case's bytes to a file in a temporary folder and checks what ClassifyImage makes of
 * it. The two helpers build an "MZ" header with its e_lfanew field, then lay a signature at a
 * chosen offset. Together the cases show that the file name plays no part, while truncation, a bad
 * offset or any wrong signature byte does. A folder and a missing path close the test.
 */
#include "platform/process/windows_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/file_helpers.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

// A DOS header whose e_lfanew (at 0x3C) says where the PE header is, padded to `size` bytes.
std::string DosHeader(std::uint32_t newHeaderOffset, std::size_t size) {
  // At least two bytes, so the magic fits even when size is smaller. e_lfanew is written only when
  // the header reaches 0x40, so DosHeader(0, 0x30) has no offset field at all. Example: an offset
  // of 0x80 puts the bytes 80 00 00 00 at 0x3C..0x3F, least significant first.
  std::string bytes(std::max<std::size_t>(size, 2), '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  if (bytes.size() >= 0x40) {
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>((newHeaderOffset >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::string WithSignatureAt(std::string bytes, std::size_t at, std::string_view signature) {
  // Grows the text with zeros when the signature runs past its end. DosHeader(0x80, 0x80) is 0x80
  // bytes long, so "PE\0\0" at 0x80 makes it 0x84.
  if (bytes.size() < at + signature.size()) bytes.resize(at + signature.size(), '\0');
  bytes.replace(at, signature.size(), signature);
  return bytes;
}

TEST(WindowsImage, TellsWindowsProgramsByTheirHeadersNotTheirNames) {
  using namespace std::string_literals;
  // The "s" suffix keeps the embedded NUL bytes; a plain literal would stop the signature at "PE".
  const std::string pe = WithSignatureAt(DosHeader(0x80, 0x80), 0x80, "PE\0\0"s);
  struct Case {
    const char* name;
    std::string bytes;
    ImageKind kind;
  };
  const Case cases[] = {
      {"setup.exe", pe, ImageKind::kWindows},
      {"no-extension", pe, ImageKind::kWindows},
      // Packed programs put the PE header inside the DOS header.
      {"packed.exe", WithSignatureAt(DosHeader(0x10, 0x40), 0x10, "PE\0\0"s), ImageKind::kWindows},
      {"cut-before-offset.exe", DosHeader(0, 0x30), ImageKind::kDamaged},
      {"cut-before-header.exe", DosHeader(0x80, 0x7E), ImageKind::kDamaged},
      {"offset-zero.exe", DosHeader(0, 0x40), ImageKind::kDamaged},
      {"offset-past-end.exe", DosHeader(0x7FFFFFF0, 0x40), ImageKind::kDamaged},
      {"wrong-signature.exe", WithSignatureAt(DosHeader(0x80, 0x80), 0x80, "NE\0\0"s), ImageKind::kDamaged},
      // Every byte of both signatures counts: one wrong byte anywhere and it is no Windows program.
      {"second-magic-byte.exe", WithSignatureAt("MX" + DosHeader(0x80, 0x80).substr(2), 0x80, "PE\0\0"s),
       ImageKind::kOther},
      {"second-signature-byte.exe", WithSignatureAt(DosHeader(0x80, 0x80), 0x80, "PX\0\0"s), ImageKind::kDamaged},
      {"third-signature-byte.exe", WithSignatureAt(DosHeader(0x80, 0x80), 0x80, "PE\1\0"s), ImageKind::kDamaged},
      {"fourth-signature-byte.exe", WithSignatureAt(DosHeader(0x80, 0x80), 0x80, "PE\0\1"s), ImageKind::kDamaged},
      {"only-magic.exe", "MZ", ImageKind::kDamaged},
      {"script.exe", "#!/bin/sh\nexit 0\n", ImageKind::kOther},
      {"text.exe", "This program cannot be run in DOS mode.\n", ImageKind::kOther},
      {"empty.exe", "", ImageKind::kOther},
      {"lowercase-magic.exe", WithSignatureAt("mz" + DosHeader(0x80, 0x80).substr(2), 0x80, "PE\0\0"s),
       ImageKind::kOther},
  };
  vztest::TempDir dir;
  for (const Case& c : cases) {
    vztest::WriteBytes(dir.Host(c.name), c.bytes);
    EXPECT_EQ(ClassifyImage(dir.Host(c.name)), c.kind) << c.name;
  }
  // Neither a folder nor a missing path counts as damaged: with no readable file there is nothing
  // to judge.
  std::filesystem::create_directory(dir.Host("folder.exe"));
  EXPECT_EQ(ClassifyImage(dir.Host("folder.exe")), ImageKind::kOther);
  EXPECT_EQ(ClassifyImage(dir.Host("missing.exe")), ImageKind::kOther);
}

}  // namespace
}  // namespace platform
