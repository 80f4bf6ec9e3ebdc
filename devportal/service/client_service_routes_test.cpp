// The signed requests of the service client against the devportal's client service, over TLS verified with the
// devportal's test CA.
#include "devportal/service/client_service_routes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "devportal/portal_server.h"
#include "devportal/test_certificates.h"
#include "platform/thread/thread_handle.h"
#include "platform/text/text.h"
#include "service/client_service.h"
#include "service/service_request.h"

namespace devportal {
namespace {

using service::CServiceRequest;
using service::ServiceReply;

class ClientServiceRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearClientServiceCalls();
    server_.AddRoutes(RegisterClientServiceRoutes);
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override { server_.Stop(); }

  // A request layer as the client object sets it up (the default key is the devportal's), aimed at a mode.
  CServiceRequest Client(const std::string& mode = "", const char* ca = "ca.pem") const {
    CServiceRequest request = service::CClientService().Request();
    request.SetBaseAddress(server_.TlsUrl(mode.empty() ? "/" : "/mode/" + mode + "/"));
    request.SetCaBundleFile(CertificateFile(ca).string());
    return request;
  }

  PortalServer server_{LoopbackOptions()};
};

TEST_F(ClientServiceRoutesTest, SignedCallsGetVerifiedAnswersOrFailures) {
  struct Case {
    std::string mode;
    bool ok;
    bool failureAnswer;
  };
  const Case cases[] = {
      {"", true, false},
      {"failed", true, true},
      {"unsigned", false, false},
      {"unchecked", false, false},
      {"tampered", false, false},
      {"wrong-nonce", false, false},
      {"other-key", false, false},
      {"not-found", false, false},
      {"failed-success", true, true},
      {"cut-short", false, false},
      {"oversized", false, false},
  };
  SetClientServiceDate("2031-07-08");
  for (const auto& c : cases) {
    ServiceReply reply;
    EXPECT_EQ(Client(c.mode).Request(7, "/client/getinitparams?softid=1000", &reply), c.ok) << c.mode;
    if (c.ok) {
      EXPECT_EQ(reply.failureAnswer, c.failureAnswer) << c.mode;
    }
    if (c.ok && !c.failureAnswer) {
      EXPECT_EQ(reply.text, "{\"status\":\"SUCCESS\",\"initparams\":{\"curdate\":\"2031-07-08\"}}");
    }
  }
  SetClientServiceDate("2024-03-05");
}

TEST_F(ClientServiceRoutesTest, EventsArriveAsTheServiceReadsThem) {
  const std::string detail = platform::text::WideToAnsi(L"启动程序");
  // A user's text arrives encoded (its '&', '=' and '%' cannot add fields); the program's own labels as they are.
  const std::string text = "/zqrclient/reportlog?openid=&uuid=dXEWQfo1APFTZXEO&softid=1000&etid=2&eid=5&detail=" +
                           detail + "&keyword=a%26b%3Dc%25%D6%D0&cid=0";
  // The raw answer is traced to standard error: standard output carries the native-messaging reply.
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool sent = Client().Request(1, text);
  const std::string errorText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(sent);
  EXPECT_NE(errorText.find("服务器返回的Base64数据:: "), std::string::npos);
  const auto calls = ClientServiceCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "zqrclient/reportlog");
  EXPECT_EQ(calls[0].flags, 1u);
  EXPECT_EQ(calls[0].params.at("detail"), "\xC6\xF4\xB6\xAF\xB3\xCC\xD0\xF2");
  EXPECT_EQ(calls[0].params.at("keyword"), "a&b=c%\xD6\xD0");
  EXPECT_EQ(calls[0].params.at("cid"), "0");
  EXPECT_EQ(calls[0].params.at("uuid"), "dXEWQfo1APFTZXEO");
  EXPECT_FALSE(calls[0].params.at("nonce").empty());
}

TEST_F(ClientServiceRoutesTest, TransportFailuresAreFailures) {
  ServiceReply reply;
  // A certificate of a CA nobody configured, a missing path, and a server that is gone.
  EXPECT_FALSE(Client("", "untrusted-ca.pem").Request(7, "/client/getinitparams?softid=1", &reply));
  EXPECT_FALSE(Client().Request(1, "/client/nothing-here"));
  std::string body;
  EXPECT_FALSE(Client().HttpGet(server_.TlsUrl("/test/status/404"), body));
  EXPECT_TRUE(Client().HttpGet(server_.TlsUrl("/test/bytes?n=10"), body));
  EXPECT_EQ(body.size(), 10u);
  // Answers cut off on the way or larger than any service answer, announced or not.
  const std::string limit = std::to_string(service::kMaxReplyBytes);
  const std::string over = std::to_string(service::kMaxReplyBytes + 1);
  EXPECT_FALSE(Client().HttpGet(server_.TlsUrl("/test/truncated?n=100&claim=200"), body));
  EXPECT_FALSE(Client().HttpGet(server_.TlsUrl("/test/chunked?n=100&drop=1"), body));
  EXPECT_TRUE(Client().HttpGet(server_.TlsUrl("/test/bytes?n=" + limit), body));
  EXPECT_FALSE(Client().HttpGet(server_.TlsUrl("/test/bytes?n=" + over), body));
  EXPECT_FALSE(Client().HttpGet(server_.TlsUrl("/test/chunked?n=" + over), body));
  const std::string base = server_.TlsUrl("/");
  server_.Stop();
  CServiceRequest gone = Client();
  gone.SetBaseAddress(base);
  EXPECT_FALSE(gone.Request(1, "/zqrclient/reportlog?a=1"));
}

// A window that gives up on an upload asks its thread to stop: the transfer ends then, not when the service
// finally answers (the stalled route holds its reply, or the rest of it, for a minute).
TEST_F(ClientServiceRoutesTest, AStopRequestEndsAStalledTransfer) {
  for (const std::string stall : {"/test/stall", "/test/stall?after=10"}) {
    const CServiceRequest request = Client();
    const std::string address = server_.TlsUrl(stall);
    auto result = std::make_shared<std::atomic<int>>(-1);
    platform::ThreadHandle thread = platform::ThreadHandle::Create([request, address, result] {
      std::string body;
      *result = request.HttpGet(address, body);
    });
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread.Wait(200), platform::WaitResult::kTimeout) << stall;
    thread.RequestStop();
    EXPECT_EQ(thread.Wait(20000), platform::WaitResult::kSignaled) << stall;
    EXPECT_EQ(*result, 0) << stall;
  }
}

}  // namespace
}  // namespace devportal
