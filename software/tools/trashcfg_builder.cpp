// Builds a rule library file from its readable XML: trashcfg_builder <rules.xml> <trashcfg.dat> [key 0-255].
// The XML must parse as a whole, as the scan would refuse it otherwise; the output is written next to its final
// name and renamed over it, so a failed build never leaves a half-written library behind.
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "software/residual_rules.h"
#include "software/vq_dat_lib_content.h"

namespace {

constexpr unsigned kDefaultKey = 0x5A;

bool ReadFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool ParseKey(const char* text, unsigned& key) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0' || value > 255) return false;
  key = static_cast<unsigned>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned key = kDefaultKey;
  if ((argc != 3 && argc != 4) || (argc == 4 && !ParseKey(argv[3], key))) {
    std::cerr << "usage: trashcfg_builder <rules.xml> <trashcfg.dat> [key 0-255]\n";
    return 2;
  }
  std::string xml;
  if (!ReadFile(argv[1], xml)) {
    std::cerr << "trashcfg_builder: cannot read " << argv[1] << "\n";
    return 1;
  }
  TiXmlDocument document;
  if (!ParseResidualLibrary(xml, document)) {
    std::cerr << "trashcfg_builder: " << argv[1] << " is not well-formed XML (" << document.ErrorDesc() << ")\n";
    return 1;
  }
  const std::string bytes = EncodeDatLib(xml, static_cast<std::uint8_t>(key));
  VqDatLibContent check;
  if (!DecodeDatLibBytes(bytes, check) || check.Text() != xml) {
    std::cerr << "trashcfg_builder: the encoded library does not read back\n";
    return 1;
  }
  if (!WriteFileReplacing(argv[2], bytes)) {
    std::cerr << "trashcfg_builder: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
