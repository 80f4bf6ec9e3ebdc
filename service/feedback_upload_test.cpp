// The feedback upload against the devportal over TLS: the user's texts arrive exactly, a message too long for
// one request is refused before sending, and the window learns what really happened.
#include "service/feedback_upload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/text/text.h"
#include "service/testing/devportal_client_test.h"

namespace service {
namespace {

using platform::text::WideToAnsi;

class FeedbackUploadTest : public testing::DevportalClientTest {
 protected:
  // Starts the upload of the stored message and returns what the window is told.
  FeedbackResult Upload() {
    std::promise<FeedbackResult> told;
    auto result = told.get_future();
    platform::ThreadHandle thread = StartFeedbackUpload(client_, [&told](FeedbackResult r) { told.set_value(r); });
    EXPECT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(thread.Wait(20000), platform::WaitResult::kSignaled);
    return result.get();
  }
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

TEST_F(FeedbackUploadTest, TooLongMessageIsRefusedBeforeSendingAndKept) {
  const std::string content = WideToAnsi(std::wstring(200, L'字'));
  client_.SetFeedback(1, content, "qq");
  EXPECT_FALSE(FeedbackFits(client_, {1, content, "qq"}));
  EXPECT_TRUE(FeedbackFits(client_, {1, content.substr(0, 200), "qq"}));

  EXPECT_EQ(Upload(), FeedbackResult::kTooLong);
  EXPECT_TRUE(devportal::ClientServiceCalls().empty());
  EXPECT_EQ(client_.FeedbackContent(), content);
  EXPECT_EQ(client_.FeedbackContact(), "qq");
}

TEST_F(FeedbackUploadTest, UnreachableServiceIsNotReportedAsSent) {
  client_.SetFeedback(2, "text", "contact");
  Aim("not-found");
  EXPECT_EQ(Upload(), FeedbackResult::kNotSent);
  server_.Stop();
  EXPECT_EQ(Upload(), FeedbackResult::kNotSent);
}

TEST_F(FeedbackUploadTest, AbandonedUploadNeverTellsTheWindow) {
  // The window gave up on this upload (its stop request) and may have started another: whatever the old one
  // ends with must not reach the window as the new message's outcome.
  client_.SetFeedback(2, "text", "contact");
  client_.Request().SetBaseAddress(server_.TlsUrl("/test/stall?x="));
  std::atomic<bool> told{false};
  platform::ThreadHandle thread = StartFeedbackUpload(client_, [&told](FeedbackResult) { told = true; });
  ASSERT_TRUE(thread);
  thread.RequestStop();
  server_.Stop();  // ends the stalled answer
  ASSERT_EQ(thread.Wait(20000), platform::WaitResult::kSignaled);
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace service
