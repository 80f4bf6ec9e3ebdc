/*
 * Tests the pipe offer against an in-process named-pipe server that answers on a helper thread. It
 * checks the request bytes for plain, empty, single-unit and surrogate-pair command lines, which
 * replies count as acceptance, and that a missing or silent sibling is refused.
 */
#include "shell/sibling_pipe_offer.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/ipc/ipc_test_fixture.h"
#include "platform/ipc/named_pipe_server.h"

namespace {

using namespace std::chrono_literals;
using platform::ipc::NamedPipeServer;
using SiblingPipeOfferTest = platform::ipc::RuntimeFolderTest;

TEST(SiblingRequestTest, IsTheCommandLineInUtf16LittleEndian) {
  EXPECT_EQ(BuildSiblingRequest(L"abc"), std::string("a\0b\0c\0", 6));
  EXPECT_EQ(BuildSiblingRequest(L""), std::string("\0\0", 2));
  EXPECT_EQ(BuildSiblingRequest(L"澄"), std::string("\x84\x6f", 2));
  EXPECT_EQ(BuildSiblingRequest(L"\U0001F600"), std::string("\x3d\xd8\x00\xde", 4));
}

// A sibling that records the request and answers with `reply` (nothing at all when it is empty).
std::string OfferTo(const std::string& reply, std::wstring_view commandLine, bool* accepted) {
  // The server listens before the offer starts, so the offer's zero-wait connection finds it.
  NamedPipeServer sibling;
  EXPECT_TRUE(sibling.Listen(kResidentSiblingPipe));
  std::string request;
  std::thread peer([&] {
    platform::ipc::SocketStream client = sibling.Accept(10s);
    request = client.ReadSome(4096, 10s).value_or("");
    if (!reply.empty()) client.Write(reply, 10s);
    client.ReadSome(1, 10s);  // held open until the offer gives up
  });
  *accepted = OfferToResidentSibling(commandLine);
  peer.join();
  return request;
}

TEST_F(SiblingPipeOfferTest, OnlyAnExactOkIsATaker) {
  struct Case { std::string reply; bool taken; };
  const Case cases[] = {{"OK", true},  {std::string("OK\0", 3), true}, {"OKX", false},
                        {"ok", false}, {"O", false},                  {std::string("\0OK", 3), false},
                        {"\xff\xfe\x01", false}};
  for (const Case& c : cases) {
    // Starts at the opposite of the expected answer, so the check below proves that the offer
    // itself set it.
    bool accepted = !c.taken;
    EXPECT_EQ(OfferTo(c.reply, L"-page=update", &accepted), std::string("-\0p\0a\0g\0e\0=\0u\0p\0d\0a\0t\0e\0", 24));
    EXPECT_EQ(accepted, c.taken) << c.reply;
  }
}

TEST_F(SiblingPipeOfferTest, NoSiblingOrOneThatNeverAnswersIsNoTaker) {
  EXPECT_FALSE(OfferToResidentSibling(L"x"));
  bool accepted = true;
  // With an empty reply the peer writes nothing, so the offer's read waits the full
  // kSiblingReplyTimeout (5000 ms) and then returns false; the peer is still blocked in its
  // one-byte read until the offer's side closes.
  OfferTo("", L"x", &accepted);  // waits out the reply time limit
  EXPECT_FALSE(accepted);
}

}  // namespace
