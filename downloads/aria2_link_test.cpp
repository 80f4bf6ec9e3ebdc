// How links, magnets, thunder links and torrent paths become engine tasks, and how info hashes compare.
#include "downloads/aria2_link.h"

#include <gtest/gtest.h>

#include <string>

#include "service/base64.h"

namespace {

// Widens each char unchanged, so it suits only ASCII text like the links and base64 here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Each link is classified, then named with the kind it was given; a None kind always gets an empty
// name.
TEST(EngineLinkTest, KindsAndFileNames) {
  const std::wstring hash = L"0123456789abcdef0123456789abcdef01234567";
  // The quoted torrent path keeps its closing quote in the name, as no quote is stripped there; a
  // thunder link is None until DecodeThunderLink unwraps it.
  struct Case {
    std::wstring link;
    EngineLinkKind kind;
    std::wstring fileName;
  } cases[] = {
      {L"http://h/path/setup.exe", EngineLinkKind::Http, L"setup.exe"},
      {L"HTTPS://h/a/b/pack.zip", EngineLinkKind::Http, L"pack.zip"},
      {L"https://h/dl/setup.exe?token=1/2#frag", EngineLinkKind::Http, L"setup.exe"},
      {L"http://h/dir/", EngineLinkKind::Http, L""},
      {L"magnet:?xt=urn:btih:" + hash, EngineLinkKind::Magnet, L"[METADATA]" + hash},
      // The tracker's "host:port" after the hash must not be taken for it.
      {L"magnet:?dn=x&xt=urn:btih:" + hash + L"&tr=udp://t.example:6969/announce", EngineLinkKind::Magnet,
       L"[METADATA]" + hash},
      {L"magnet:?xt=urn:btih:" + hash.substr(1), EngineLinkKind::None, L""},
      {L"magnet:?xt=urn:sha1:" + hash, EngineLinkKind::None, L""},
      {L"Z:\\tmp\\x\\demo.torrent", EngineLinkKind::Torrent, L"demo.torrent"},
      {L"\"Z:\\tmp\\x\\demo.torrent\"", EngineLinkKind::Torrent, L"demo.torrent\""},
      {L"Z:\\tmp\\x\\demo.torrent.txt", EngineLinkKind::None, L""},
      {L"http://h/demo.torrent", EngineLinkKind::Http, L"demo.torrent"},
      {L"ftp://h/setup.exe", EngineLinkKind::None, L""},
      {L"thunder://QUFodHRwOi8vaC9hLmV4ZVpa", EngineLinkKind::None, L""},
      {L"", EngineLinkKind::None, L""},
  };
  for (const Case& c : cases) {
    // Narrows the link to bytes so a failure names its case.
    SCOPED_TRACE(std::string(c.link.begin(), c.link.end()));
    EXPECT_EQ(ClassifyEngineLink(c.link), c.kind);
    EXPECT_EQ(EngineFileNameForLink(c.kind, c.link), c.fileName);
  }
}

// Wrapped links decode with either case of scheme and a trailing slash; a missing AA or ZZ, an
// empty inner link, or no thunder scheme all give empty.
TEST(EngineLinkTest, ThunderLinksUnwrap) {
  const std::string inner = "http://h/files/setup.exe";
  struct Case {
    std::wstring link;
    std::wstring expected;
  } cases[] = {
      {L"thunder://" + Wide(service::Base64Encode("AA" + inner + "ZZ")), Wide(inner)},
      {L"THUNDER://" + Wide(service::Base64Encode("AA" + inner + "ZZ")) + L"/", Wide(inner)},
      {L"thunder://" + Wide(service::Base64Encode(inner)), L""},
      {L"thunder://" + Wide(service::Base64Encode("AA" + inner)), L""},
      {L"thunder://" + Wide(service::Base64Encode("AAZZ")), L""},
      {Wide(inner), L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link.begin(), c.link.end()));
    EXPECT_EQ(DecodeThunderLink(c.link), c.expected);
  }
}

// The failing cases: a 1 is outside base32, where only 2–7 are digits, a g is outside hex, and 8
// digits match neither length.
TEST(EngineLinkTest, InfoHashesInEveryFormTheStandardAllows) {
  // One hash in lower hex, upper hex, upper and lower base32.
  const std::wstring hex = L"ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d30";
  struct Case {
    std::wstring hash;
    std::wstring expected;
  } cases[] = {
      {hex, hex},
      {L"CE4B0E8E5E7A02C5B5FBC0B9F6A4F8E2EE1A6D30", hex},
      {L"ZZFQ5DS6PIBMLNP3YC47NJHY4LXBU3JQ", hex},
      {L"zzfq5ds6pibmlnp3yc47njhy4lxbu3jq", hex},
      {L"ZZFQ5DS6PIBMLNP3YC47NJHY4LXBU3J1", L""},
      {L"ce4b0e8e5e7a02c5b5fbc0b9f6a4f8e2ee1a6d3g", L""},
      {L"ce4b0e8e", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hash.begin(), c.hash.end()));
    EXPECT_EQ(NormalizeInfoHash(c.hash), c.expected);
  }
  // A base32 hash inside a magnet is normalized the same way, and the dn field after it is not
  // read into it.
  EXPECT_EQ(MagnetInfoHash(L"magnet:?xt=urn:btih:ZZFQ5DS6PIBMLNP3YC47NJHY4LXBU3JQ&dn=a"), hex);
}

}  // namespace
