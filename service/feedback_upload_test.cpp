// The feedback upload against the devportal over TLS: the user's texts arrive exactly and keep their size, a
// message too long for one request is refused before sending, and a real kit window learns what really happened.
#include "service/feedback_upload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "kit/messages/window_messages.h"
#include "kit/nbase/message_loop.h"
#include "platform/text/text.h"
#include "service/testing/devportal_client_test.h"
#include "foundation/messages/window_messages.h"

namespace service {
namespace {

using platform::text::WideToAnsi;
using namespace std::chrono_literals;

struct Told {
  WPARAM wParam;
  LPARAM lParam;
};

class FeedbackUploadTest : public testing::DevportalClientTest {
 protected:
  void SetUp() override {
    DevportalClientTest::SetUp();
    window_ = kit::CreateWindowHandle({L"FeedbackForm", L"", [this](UINT message, WPARAM wParam, LPARAM lParam) {
                                         if (message == WM_ZEDAROV_FEEDBACK_SENT) told_.push_back({wParam, lParam});
                                         return LRESULT{0};
                                       }});
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    kit::DestroyWindow(window_);
    DevportalClientTest::TearDown();
  }

  // Starts the upload of the stored message for the window and returns what the window was told; nullopt when it
  // was told nothing (or more than once).
  std::optional<FeedbackResult> Upload() {
    told_.clear();
    platform::ThreadHandle thread = StartFeedbackUpload(client_, window_);
    EXPECT_EQ(thread.Wait(20000), platform::WaitResult::kSignaled);
    loop_.RunUntil([this] { return !told_.empty(); }, 20s);
    loop_.RunUntilIdle();
    if (told_.size() != 1) {
      ADD_FAILURE() << "the window was told " << told_.size() << " times";
      return std::nullopt;
    }
    EXPECT_EQ(told_[0].lParam, 0);
    return static_cast<FeedbackResult>(told_[0].wParam);
  }

  std::string ArrivedContent() const {
    const auto calls = devportal::ClientServiceCalls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.size() == 1 ? calls[0].params.at("content") : std::string();
  }

  nbase::MessageLoop loop_{nbase::LoopContext::kOwn};
  HWND window_ = nullptr;
  std::vector<Told> told_;  // written by the window's procedure, which runs on this thread
};

TEST_F(FeedbackUploadTest, UserTextArrivesExactlyInItsOwnFields) {
  const std::string content = WideToAnsi(L"[软件下载安装][软件名称：微信]下载后 100% 打不开&typeId=9&contact=x");
  const std::string contact = WideToAnsi(L"[微信]a=b&c+d");
  client_.SetFeedback(3, content, contact);

  EXPECT_EQ(Upload(), FeedbackResult::kSent);
  const auto calls = devportal::ClientServiceCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "zqrclient/feedback");
  EXPECT_EQ(calls[0].flags, 1u);
  const std::map<std::string, std::string> expected = {
      {"openid", ""},        {"uuid", client_.Uuid()}, {"softid", "1000"},
      {"typeId", "3"},       {"content", content},      {"contact", contact},
      {"nonce", calls[0].params.at("nonce")},
  };
  EXPECT_EQ(calls[0].params, expected);
}

TEST_F(FeedbackUploadTest, TextKeepsItsSizeAndArrivesUnchanged) {
  const std::string contact = WideToAnsi(L"[QQ]12345678");
  const std::size_t fixed = BuildFeedbackText(client_.Snapshot(), {3, "", contact})->size();
  // As many two-byte characters as one request holds: each costs its two bytes, nothing more.
  const std::size_t longest = (kMaxRequestText - fixed) / 2;
  std::string chinese;
  for (std::size_t i = 0; i < longest; ++i) chinese += WideToAnsi(i % 2 ? L"字" : L"乗");  // 乗 ends in 0x5C
  const std::string structure = "a&b=c+d%e#f\r\nline two\ttab \x7F end";
  for (const std::string& content : {chinese, structure}) {
    SCOPED_TRACE(content.substr(0, 16));
    devportal::ClearClientServiceCalls();
    const FeedbackMessage message{3, content, contact};
    client_.SetFeedback(message.typeId, message.content, message.contact);
    EXPECT_TRUE(FeedbackFits(client_, message));
    EXPECT_EQ(Upload(), FeedbackResult::kSent);
    EXPECT_EQ(ArrivedContent(), content);
  }
  const auto full = BuildFeedbackText(client_.Snapshot(), {3, chinese, contact});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), fixed + chinese.size());
  EXPECT_GE(longest, 460u);
}

TEST_F(FeedbackUploadTest, TooLongMessageIsRefusedBeforeSendingAndKept) {
  const std::string content = WideToAnsi(std::wstring(500, L'字'));
  client_.SetFeedback(1, content, "qq");
  EXPECT_FALSE(FeedbackFits(client_, {1, content, "qq"}));
  EXPECT_TRUE(FeedbackFits(client_, {1, content.substr(0, 800), "qq"}));

  EXPECT_EQ(Upload(), FeedbackResult::kTooLong);
  EXPECT_TRUE(devportal::ClientServiceCalls().empty());
  EXPECT_EQ(client_.FeedbackContent(), content);
  EXPECT_EQ(client_.FeedbackContact(), "qq");
}

TEST_F(FeedbackUploadTest, WindowIsToldWhatHappened) {
  const struct {
    const char* what;
    std::string mode;  // "" well-behaved, "stopped": no server
    std::string content;
    FeedbackResult told;
    std::size_t calls;
  } cases[] = {
      {"sent", "", "text", FeedbackResult::kSent, 1},
      {"service answers 404", "not-found", "text", FeedbackResult::kNotSent, 0},
      {"too long", "", std::string(1024, 'x'), FeedbackResult::kTooLong, 0},
      {"nobody listening", "stopped", "text", FeedbackResult::kNotSent, 0},
  };
  for (const auto& c : cases) {
    devportal::ClearClientServiceCalls();
    if (c.mode == "stopped") {
      server_.Stop();
    } else {
      Aim(c.mode);
    }
    client_.SetFeedback(2, c.content, "contact");
    EXPECT_EQ(Upload(), c.told) << c.what;
    EXPECT_EQ(devportal::ClientServiceCalls().size(), c.calls) << c.what;
  }
}

TEST_F(FeedbackUploadTest, AbandonedUploadNeverTellsTheWindow) {
  // The window gave up on this upload (its stop request) and may have started another: whatever the old one
  // ends with must not reach the window as the new message's outcome.
  client_.SetFeedback(2, "text", "contact");
  client_.Request().SetBaseAddress(server_.TlsUrl("/test/stall?x="));
  platform::ThreadHandle thread = StartFeedbackUpload(client_, window_);
  ASSERT_TRUE(thread);
  thread.RequestStop();
  server_.Stop();  // ends the stalled answer
  ASSERT_EQ(thread.Wait(20000), platform::WaitResult::kSignaled);
  loop_.RunUntilIdle();
  EXPECT_TRUE(told_.empty());
}

TEST(FeedbackTextTest, OnlyWhatChangesTheQueryIsEscaped) {
  const struct {
    std::string value;
    std::string escaped;
  } cases[] = {
      {"%&=+#", "%25%26%3D%2B%23"},
      {std::string("\x00\x1F\x20\x7F", 4), "%00%1F %7F"},
      {"\xD7\xD6\x81\x5C?/;:@", "\xD7\xD6\x81\x5C?/;:@"},  // 字, 乗 and marks a form decoder reads as they are
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeQueryValue(c.value), c.escaped);
  }
}

}  // namespace
}  // namespace service
