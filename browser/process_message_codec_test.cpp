#include "browser/process_message_codec.h"

#include <gtest/gtest.h>

namespace {

// What arrives from another process is checked before it becomes a message: anything but the agreed parameter
// shape, or an argument of a kind that does not cross, is no message at all.
TEST(ProcessMessageCodec, RefusesParametersOfAnyOtherShape) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"('https://h/', [<b'f'>, <b'{}'>, <int32 7>])", true},
      {"('u', [<'text'>])", false},
      {"('', @av [])", true},
      {"('u', [<true>, <2.5>])", true},
      {"('u', [<int64 7>])", false},
      {"('u', [<['a']>])", false},
      {"(['a'],)", false},
      {"('u', 'x')", false},
      {"@av []", false},
  };
  for (const Case& c : cases) {
    GVariant* parameters = g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr);
    ASSERT_NE(parameters, nullptr) << c.text;
    EXPECT_EQ(cefrt::DecodeProcessMessage("CallRequest", parameters) != nullptr, c.accepted) << c.text;
    g_variant_unref(parameters);
  }
  EXPECT_EQ(cefrt::DecodeProcessMessage("CallRequest", nullptr), nullptr);
}

TEST(ProcessMessageCodec, KeepsNameSenderKindsAndUnicodeText) {
  auto message = CefProcessMessage::Create(L"CallRequest");
  message->set_sender_url("https://127.0.0.1:4/p");
  auto args = message->GetArgumentList();
  args->SetString(0, std::wstring(L"澄川 \U0001F600 a\0b", 8));
  args->SetInt(1, -2147483647 - 1);
  args->SetBool(2, true);
  args->SetDouble(3, 0.5);
  GVariant* wire = g_variant_ref_sink(cefrt::EncodeProcessMessage(*message));
  auto back = cefrt::DecodeProcessMessage("CallRequest", wire);
  g_variant_unref(wire);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetName(), L"CallRequest");
  EXPECT_EQ(back->sender_url(), "https://127.0.0.1:4/p");
  EXPECT_TRUE(back->GetArgumentList()->IsEqual(args));
  // A kind that cannot cross makes the whole message unsendable.
  args->SetList(4, CefListValue::Create());
  EXPECT_EQ(cefrt::EncodeProcessMessage(*message), nullptr);
}

}  // namespace
