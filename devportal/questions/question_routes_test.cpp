// The devportal's question catalogue: what the feedback window asks is answered from the catalogue file, anything
// the program would never send is refused, and a test can make answers odd, late or missing.
#include "devportal/questions/question_routes.h"

#include <gtest/gtest.h>

#include <jsoncpp/json/reader.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "devportal/test_post.h"
#include "foundation/net/curl_global.h"
#include "foundation/net/http_client.h"

namespace devportal {
namespace {

using namespace std::chrono_literals;

constexpr const char* kJson = "application/json";
const std::string kCategories = "/norvasen/QuestionCatList.jhtml";
const std::string kQuestions = "/norvasen/getQuestionWithCat.jhtml";

class QuestionRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Curl's global setup must succeed before any client request runs.
    ASSERT_TRUE(CurlGlobalInit());
    // Calls are process-wide and outlive earlier tests, so each test starts from an empty record.
    ClearQuestionCalls();
    ServerOptions options = LoopbackOptions();
    // -1 starts no plain-HTTP listener; only TLS is used here.
    options.plainPort = -1;
    server_ = std::make_unique<PortalServer>(options);
    server_->AddRoutes(RegisterQuestionRoutes);
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override {
    // Otherwise a held handler keeps a server worker waiting up to a minute while the server is
    // destroyed. Releasing also empties any plan left over for the next test.
    ReleaseHeldQuestionReplies();
    server_.reset();
  }

  // The HTTP status of a POST (0 when none came); `reply` gets the body of a 200 answer.
  int Post(const std::string& target, const std::string& contentType = kJson, const std::string& body = "",
           std::string* reply = nullptr) {
    return PostToPortal(*server_, target, contentType, body, reply);
  }

  static Json::Value List(const std::string& reply) {
    Json::Value root;
    std::istringstream in(reply);
    Json::CharReaderBuilder builder;
    std::string errors;
    // A parse failure shows the raw reply; a reply without "list" yields a null value whose size
    // is 0.
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << reply;
    return root["list"];
  }

  std::unique_ptr<PortalServer> server_;
};

TEST_F(QuestionRoutesTest, AnswersTheCategoriesAndTheQuestionsOfEach) {
  std::string reply;
  ASSERT_EQ(Post(kCategories + "?siteId=592398", kJson, "", &reply), 200);
  const Json::Value categories = List(reply);
  ASSERT_EQ(categories.size(), 12u) << "more than the ten the window shows";
  EXPECT_EQ(categories[0]["name"].asString(), "下载安装");
  EXPECT_TRUE(categories[0]["id"].isInt());

  // The id is an int in the reply, and asString turns it into the query text.
  ASSERT_EQ(Post(kQuestions + "?catId=" + categories[2]["id"].asString(), kJson, "", &reply), 200);
  const Json::Value questions = List(reply);
  ASSERT_GE(questions.size(), 2u);
  EXPECT_EQ(questions[0]["title"].asString(), "卸载后还有残留文件怎么办？");
  EXPECT_FALSE(questions[0]["content"].asString().empty());

  ASSERT_EQ(Post(kQuestions + "?catId=99999", kJson, "", &reply), 200);
  EXPECT_EQ(List(reply).size(), 0u) << "a category it does not know has no questions";
}

TEST_F(QuestionRoutesTest, RefusesWhatTheProgramNeverSends) {
  const struct {
    std::string target;
    std::string contentType;
    std::string body;
  } cases[] = {
      {kCategories + "?siteId=592398", "text/plain", ""},
      {kCategories + "?siteId=592398", "", ""},
      {kCategories + "?siteId=592398", kJson, "{}"},
      {kCategories, kJson, ""},
      {kCategories + "?siteId=x", kJson, ""},
      {kCategories + "?siteId=1&extra=2", kJson, ""},
      {kQuestions + "?catId=", kJson, ""},
      {kQuestions + "?catId=1&catId=2", kJson, ""},
      {kQuestions + "?siteId=1", kJson, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Post(c.target, c.contentType, c.body), 400) << c.target << " " << c.contentType << " " << c.body;
  }
  // Refused requests are recorded too, one per case.
  EXPECT_EQ(QuestionCalls().size(), std::size(cases));
}

TEST_F(QuestionRoutesTest, PlannedAnswersComeInTurnLateOrOnlyWhenLetGo) {
  // Four entries are spent in order: a 200 whose list is not a list, a 500, the catalogue's answer
  // 300 ms late, and the catalogue's answer held back.
  PlanQuestionReplies({{200, "{\"list\":\"not a list\"}"}, {500, "down"}, {0, "", 300ms}, {0, "", 0ms, true}});
  std::string reply;
  EXPECT_EQ(Post(kQuestions + "?catId=101", kJson, "", &reply), 200);
  EXPECT_EQ(reply, "{\"list\":\"not a list\"}");
  // With no reply pointer the 500 body is not read; only the status is checked.
  EXPECT_EQ(Post(kQuestions + "?catId=101"), 500);

  const auto started = std::chrono::steady_clock::now();
  // The third request goes to the categories route, because plans apply to either route.
  EXPECT_EQ(Post(kCategories + "?siteId=1", kJson, "", &reply), 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_EQ(List(reply).size(), 12u);

  std::atomic<int> heldStatus{0};
  std::thread held([&] { heldStatus = Post(kCategories + "?siteId=1"); });
  // Recorded on arrival, answered only once let go.
  while (QuestionCalls().size() < 4) std::this_thread::sleep_for(10ms);
  // The extra 200 ms gives a held reply the chance to come out early, which would set heldStatus
  // and fail the next check.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(heldStatus, 0);
  // After release the held request gets the catalogue's own 200.
  ReleaseHeldQuestionReplies();
  held.join();
  EXPECT_EQ(heldStatus, 200);
}

}  // namespace
}  // namespace devportal
