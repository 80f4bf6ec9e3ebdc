/*
 * Tests CServiceRequest against fixed vectors and against a test codec that holds the matching
 * private key. The fixture sets a local base address and loads the test public key. The codec,
 * built from the private key, unpacks built addresses and packs replies, so both directions of the
 * format are exercised. Test data is read from the source tree named by the VZ_SOURCE_DIR
 * environment variable.
 */
#include "service/service_request.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text/text.h"
#include "service/base64.h"
#include "service/checksums.h"
#include "service/testing/fake_service_codec.h"

namespace service {
namespace {

using service::testing::FakeServiceCodec;

std::string ReadTestData(const std::string& name) {
  // Read in binary so that PEM and JSON bytes arrive unchanged.
  std::ifstream in(std::filesystem::path(std::getenv("VZ_SOURCE_DIR")) / "service" / "testdata" / name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Json::Value Vectors() {
  Json::Value root;
  std::istringstream in(ReadTestData("test_vectors.json"));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void.
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
  return root;
}

// Request texts are ANSI (code page 936) bytes; the vectors hold them as UTF-8.
std::string Ansi(const std::string& utf8) { return platform::text::WideToAnsi(platform::text::Utf8ToWide(utf8)); }

// Everything after the first "?v_=", that is, the payload still escaped.
std::string ValueOf(const std::string& url) { return url.substr(url.find("?v_=") + 4); }

class ServiceRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    request_.SetBaseAddress("https://127.0.0.1:47443/");
    request_.SetServiceKey(ReadTestData("test_service_public.pem"));
  }

  CServiceRequest request_;
  // Dereferenced without a check: the test private key must load.
  FakeServiceCodec codec_ = *FakeServiceCodec::FromPrivateKeyPem(ReadTestData("test_service_private.pem"));
};

TEST_F(ServiceRequestTest, BuildsTheKnownAddresses) {
  const Json::Value vectors = Vectors();
  const std::string nonce = vectors["nonce"].asString();
  for (const auto& v : vectors["requests_deterministic"]) {
    std::string url;
    // The texts become ANSI bytes first, because the CRC and the payload cover those bytes.
    ASSERT_TRUE(request_.BuildRequestUrl(v["flags"].asUInt(), nonce, Ansi(v["text"].asString()), url));
    EXPECT_EQ(url, v["url_after_base"].asString()) << v["text"].asString();
  }
}

TEST_F(ServiceRequestTest, EncryptedChecksumOpensWithThePrivateKey) {
  std::string url;
  // Flags 7 set all three bits, so the encrypted block replaces the clear CRC. The query counted
  // below is "softid=1000&version=103&type=1&nonce=123456784242", 49 bytes.
  ASSERT_TRUE(request_.BuildRequestUrl(7, "123456784242", "/client/queryversion?softid=1000&version=103&type=1", url));
  EXPECT_EQ(url.rfind("/client/queryversion?v_=", 0), 0u);
  // flags, a 128-byte block, 49 scrambled query bytes
  EXPECT_EQ(Base64Decode(testing::PercentDecode(ValueOf(url))).size(), 4u + 128 + 49);
  // Random padding changes the block on every run, so the check decrypts with the private key
  // instead of comparing a fixed address.
  auto unpacked = codec_.UnpackRequest(ValueOf(url));
  ASSERT_TRUE(unpacked);
  EXPECT_TRUE(unpacked->checked);
  EXPECT_EQ(unpacked->query, "softid=1000&version=103&type=1&nonce=123456784242");
  EXPECT_EQ(unpacked->params["nonce"], "123456784242");

  CServiceRequest withoutKey;
  // With no key text, the encrypted check cannot be built and no address is produced.
  EXPECT_FALSE(withoutKey.BuildRequestUrl(7, "1", "/p?a=1", url));
  EXPECT_TRUE(withoutKey.BuildRequestUrl(3, "1", "/p?a=1", url));  // no key needed for a plain check
}

TEST_F(ServiceRequestTest, RefusesTextsAndAddressesAboveTheirLimits) {
  std::string url;
  const std::string path = "/p?a=";
  // Path and query count together. 1023 bytes is the last accepted length and 1024 is refused.
  EXPECT_TRUE(request_.BuildRequestUrl(1, "1", path + std::string(1023 - path.size(), 'x'), url));
  EXPECT_FALSE(request_.BuildRequestUrl(1, "1", path + std::string(1024 - path.size(), 'x'), url));
  // An address above 5124 characters is never fetched.
  EXPECT_FALSE(request_.HttpGet("/" + std::string(5124, 'x'), url));
}

TEST_F(ServiceRequestTest, DecodesTheKnownReplies) {
  const Json::Value vectors = Vectors();
  for (const auto& v : vectors["reply_vectors"]) {
    SCOPED_TRACE(v["body"].asString().substr(0, 24));
    ServiceReply reply;
    // Decoded as the answer to a request with a plain check, so that unsigned replies are tried too.
    const bool ok = request_.DecodeReply(kFlagScramble | kFlagPlainCheck, v["nonce"].asString(), v["body"].asString(), reply);
    // A null "expect" marks a reply that must be refused, and "why" names the rule that refuses
    // it.
    if (v["expect"].isNull()) {
      EXPECT_FALSE(ok) << v["why"].asString();
      continue;
    }
    ASSERT_TRUE(ok);
    const std::string expected = v["expect"].asString();
    // The expected text may carry a note after " (", cut off here. A FAILED anywhere in it means a
    // failure answer.
    EXPECT_EQ(reply.text, expected.substr(0, expected.find(" (")));
    EXPECT_EQ(reply.failureAnswer, expected.find("FAILED") != std::string::npos);
  }
}

// Replies that must not pass as a verified answer to a request whose checksum went RSA-encrypted.
TEST_F(ServiceRequestTest, SignedRequestsAcceptOnlySignedRepliesOrFailures) {
  const std::string nonce = "77";
  const std::string text = "{\"status\":\"SUCCESS\"}";
  struct Case {
    const char* what;
    std::string body;
    bool ok;
    bool failureAnswer;
  };
  // A freshly generated 1024-bit key stands for a signer whose key the client does not hold.
  const FakeServiceCodec stranger = FakeServiceCodec::Generate(1024);
  const std::string signedBody = codec_.PackReply(7, text, nonce);
  std::string tampered = Base64Decode(signedBody);
  // Changes one byte near the end of the signed reply, so the recovered CRC no longer matches.
  tampered[tampered.size() - 3] ^= 0x01;
  // Only signed replies with nonce 77 and failure answers pass. Plain-check and unchecked replies
  // fail because the request used the encrypted check.
  const Case cases[] = {
      {"signed", signedBody, true, false},
      {"signed, not scrambled", codec_.PackReply(4, text, nonce), true, false},
      {"plain check", codec_.PackReply(3, text, nonce), false, false},
      {"no check", codec_.PackReply(0, text, nonce), false, false},
      {"signed by another key", stranger.PackReply(7, text, nonce), false, false},
      {"tampered text", Base64Encode(tampered), false, false},
      {"other nonce", codec_.PackReply(7, text, "78"), false, false},
      {"nonce as prefix", codec_.PackReply(7, text, "777"), false, false},
      {"failure in clear", "{\"status\":\"FAILED\"}", true, true},
      {"signed failure, other nonce", codec_.PackReply(7, "{\"status\":\"FAILED\"}", "1"), true, true},
      {"nested failure, other nonce", codec_.PackReply(7, "{\"status\":\"SUCCESS\",\"x\":{\"status\":\"FAILED\"}}", "1"),
       true, true},
      {"short", Base64Encode("\x07\x00"), false, false},
      {"block cut", Base64Encode(std::string("\x07\x00\x00\x00", 4) + std::string(100, 'x')), false, false},
      {"three bytes", codec_.PackReply(7, "", nonce).substr(0, 4), false, false},
      {"cut inside the block", signedBody.substr(0, 100), false, false},
      {"cut inside the text", signedBody.substr(0, signedBody.size() - 8), false, false},
  };
  // Every case is decoded as the answer to a flags-7 request with nonce 77.
  for (const auto& c : cases) {
    ServiceReply reply;
    EXPECT_EQ(request_.DecodeReply(7, nonce, c.body, reply), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(reply.failureAnswer, c.failureAnswer) << c.what;
    }
  }
}

TEST_F(ServiceRequestTest, ReplyBlocksFollowTheKeySize) {
  // A 2048-bit key gives 256-byte blocks, the largest FromPem accepts, so neither direction may
  // assume 128.
  const FakeServiceCodec wide = FakeServiceCodec::Generate(2048);
  CServiceRequest request;
  request.SetServiceKey(wide.PublicKeyPem());
  std::string url;
  ASSERT_TRUE(request.BuildRequestUrl(7, "9", "/p?a=1", url));
  auto unpacked = wide.UnpackRequest(ValueOf(url));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->params["a"], "1");
  ServiceReply reply;
  ASSERT_TRUE(request.DecodeReply(7, "9", wide.PackReply(7, "{\"status\":\"SUCCESS\"}", "9"), reply));
  EXPECT_EQ(reply.text, "{\"status\":\"SUCCESS\"}");
}

TEST_F(ServiceRequestTest, ChecksTheReplyTextAndItsEcho) {
  // flags 2: the CRC in clear, then the text as given (echo included)
  auto pack = [](const std::string& text) {
    const std::uint32_t crc = Crc32(text);
    return Base64Encode(std::string("\x02\x00\x00\x00", 4) +
                        std::string{static_cast<char>(crc), static_cast<char>(crc >> 8), static_cast<char>(crc >> 16),
                                    static_cast<char>(crc >> 24)} +
                        text);
  };
  struct Case {
    std::string text;
    bool ok;
    std::string reply;
  };
  // The NUL case passes its length, 21, because a bare literal would stop at the NUL.
  const Case cases[] = {
      {"{\"s\":1}{\"nonce\":\"5\"}", true, "{\"s\":1}"},
      {"{\"nonce\":\"5\"}", true, ""},
      {"{\"s\":1}{\"nonce\":\"5\"}\r\n", true, "{\"s\":1}"},  // bytes after the echo are left alone
      {std::string("{\"s\":1}\0{\"nonce\":\"5\"}", 21), false, ""},
      {"no object at all", false, ""},
      {"{\"s\":1}{\"nonc\":\"5\"}", false, ""},
      {"{\"s\":1}{\"nonce\":\"5\"", false, ""},
      {"{\"nonce\":\"5\"}{\"s\":1}", false, ""},  // the echo must be the last object
  };
  for (const auto& c : cases) {
    ServiceReply reply;
    // No case holds the failure marker, so none may come back flagged.
    EXPECT_EQ(request_.DecodeReply(kFlagPlainCheck, "5", pack(c.text), reply), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(reply.text, c.reply);
      EXPECT_FALSE(reply.failureAnswer);
    }
  }
}

}  // namespace
}  // namespace service
