/*
 * Tests the process message codec in two ways. One round trip through encoder and decoder must
 * keep the name, the origin and every argument kind. A table of hand-built byte strings must be
 * refused or accepted by the decoder. Raw, Text and Origin build those bytes the way Writer does,
 * so the last check can compare the encoder's output byte for byte.
 */
#include "browser/process_message_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

GVariant* Wire(const std::string& bytes) {
  // Sunk so the test owns the reference it later drops.
  return g_variant_ref_sink(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1));
}

std::string BytesOf(GVariant* wire) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_variant_get_fixed_array(wire, &size, 1));
  return std::string(data, size);
}

template <typename T>
std::string Raw(T value) {
  std::string bytes(sizeof(T), '\0');
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

std::string Text(const std::string& text) { return Raw<uint32_t>(static_cast<uint32_t>(text.size())) + text; }

// url "u", process 1, document 2, frame 3, main frame
std::string Origin() { return Text("u") + Raw<uint64_t>(1) + Raw<uint64_t>(2) + Raw<int64_t>(3) + Raw<uint8_t>(1); }

TEST(ProcessMessageCodec, KeepsNameOriginKindsAndUnicodeText) {
  auto message = CefProcessMessage::Create(L"CallRequest");
  auto args = message->GetArgumentList();
  // On a 32-bit wchar_t this is eight characters: the emoji counts as one, and the count keeps the
  // NUL and the b after it.
  args->SetString(0, std::wstring(L"澄川 \U0001F600 a\0b", 8));
  // The int32 minimum, written this way because 2147483648 on its own is not an int literal.
  args->SetInt(1, -2147483647 - 1);
  args->SetBool(2, true);
  args->SetDouble(3, 0.5);
  args->SetString(4, L"");
  // A process number using all 64 bits and a negative frame exercise both fixed-width fields.
  const cefrt::MessageOrigin origin{"https://127.0.0.1:4/p", 0xFEDCBA9876543210u, 7, -5, true};
  GVariant* wire = g_variant_ref_sink(cefrt::EncodeProcessMessage(*message, origin));
  auto back = cefrt::DecodeProcessMessage("CallRequest", wire);
  g_variant_unref(wire);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->message->GetName(), L"CallRequest");
  EXPECT_EQ(back->origin.url, origin.url);
  EXPECT_EQ(back->origin.process, origin.process);
  EXPECT_EQ(back->origin.document, origin.document);
  EXPECT_EQ(back->origin.frame, origin.frame);
  EXPECT_TRUE(back->origin.main_frame);
  EXPECT_TRUE(back->message->GetArgumentList()->IsEqual(args));
  // A kind that cannot cross makes the whole message unsendable.
  args->SetList(5, CefListValue::Create());
  EXPECT_EQ(cefrt::EncodeProcessMessage(*message, origin), nullptr);
}

// What arrives from another process is checked before it becomes a message: anything but the agreed form (cut
// short, with bytes left over, a kind or flag out of range, another variant type) is no message at all.
TEST(ProcessMessageCodec, RefusesAnythingButTheAgreedForm) {
  // Count 3, then a string "f", the int 7 and the flag false, matching the message built at the
  // end.
  const std::string args = Raw<uint32_t>(3) + "s" + Text("f") + "i" + Raw<int32_t>(7) + "b" + Raw<uint8_t>(0);
  // Origin() is 30 bytes (4+1 for the url, then 8, 8, 8 and 1), so cutting it at 9 leaves the url
  // and one byte of the process number.
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"whole", Origin() + args, true},
      {"no arguments", Origin() + Raw<uint32_t>(0), true},
      {"nothing", "", false},
      {"cut in the origin", Origin().substr(0, 9), false},
      {"cut in a text", Origin() + Raw<uint32_t>(1) + "s" + Raw<uint32_t>(5) + "abc", false},
      {"fewer arguments than counted", Origin() + Raw<uint32_t>(4) + args.substr(4), false},
      {"bytes left over", Origin() + args + "x", false},
      {"unknown kind", Origin() + Raw<uint32_t>(1) + "l" + Raw<uint32_t>(0), false},
      {"flag other than 0 or 1", Origin() + Raw<uint32_t>(1) + "b" + Raw<uint8_t>(2), false},
      {"main-frame flag other than 0 or 1", Text("u") + std::string(24, '\0') + Raw<uint8_t>(7) + Raw<uint32_t>(0),
       false},
      {"a count far beyond the bytes", Origin() + Raw<uint32_t>(0xFFFFFFFF), false},
  };
  // The "fewer arguments" case drops the real count and claims 4, so the fourth tag read runs off
  // the end. The count of 0xFFFFFFFF fails the same way at its first tag.
  for (const Case& c : cases) {
    GVariant* wire = Wire(c.bytes);
    EXPECT_EQ(cefrt::DecodeProcessMessage("CallRequest", wire).has_value(), c.accepted) << c.what;
    g_variant_unref(wire);
  }
  // A string variant is of type "s", not the byte string the decoder requires.
  GVariant* text = g_variant_ref_sink(g_variant_new_string("x"));
  EXPECT_FALSE(cefrt::DecodeProcessMessage("CallRequest", text).has_value());
  g_variant_unref(text);
  EXPECT_FALSE(cefrt::DecodeProcessMessage("CallRequest", nullptr).has_value());
  // The agreed form is the one the encoder writes.
  auto message = CefProcessMessage::Create(L"x");
  message->GetArgumentList()->SetString(0, L"f");
  message->GetArgumentList()->SetInt(1, 7);
  message->GetArgumentList()->SetBool(2, false);
  // Brace order fills url, process, document, frame and main_frame, matching Origin().
  GVariant* written = g_variant_ref_sink(cefrt::EncodeProcessMessage(*message, {"u", 1, 2, 3, true}));
  EXPECT_EQ(BytesOf(written), Origin() + args);
  g_variant_unref(written);
}

}  // namespace
