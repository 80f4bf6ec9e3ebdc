#include "shell/native_message.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ipc/test_child.h"
#include "testing/temp_dir.h"

namespace {

constexpr std::size_t kNoTimeLimit = std::string::npos;

// `input` as a stream whose time runs out after its first `inTime` bytes (the rest comes too late).
NativeByteReader ReaderOver(std::string input, std::size_t* consumed = nullptr, std::size_t inTime = kNoTimeLimit) {
  auto buffer = std::make_shared<std::string>(std::move(input));
  auto at = std::make_shared<std::size_t>(0);
  return [buffer, at, consumed, inTime](std::size_t count) -> std::optional<std::string> {
    const std::size_t limit = std::min(buffer->size(), inTime);
    std::string chunk = buffer->substr(*at, std::min(count, limit - *at));
    *at += chunk.size();
    if (consumed) *consumed = *at;
    if (chunk.size() < count && limit < buffer->size()) return std::nullopt;
    return chunk;
  };
}

TEST(NativeMessageTest, DecodesFramesByteForByte) {
  struct Case { std::string input; std::wstring expected; std::size_t inTime = kNoTimeLimit; };
  const Case cases[] = {
      {std::string("\x02\0\0\0hi", 6), L"hi"},
      {std::string("\x02\0\0\0hi-rest", 11), L"hi"},
      {std::string("\x03\0\0\0\xE4\x80\x41", 7), std::wstring{0xE4, 0x80, L'A'}},  // bytes, not UTF-8
      {std::string("\x0A\0\0\0abcd", 8), L"abcd"},                                 // cut short by the end
      {std::string("\0\0\0\0", 4), L""},
      {std::string("\x02\0\0", 3), L""},
      {std::string(), L""},
      // Out of time: unlike the end of input, a late body gives nothing, not the part that came in time.
      {std::string("\x04\0\0\0abcd", 8), L"", 6},
      {std::string("\x04\0\0\0abcd", 8), L"", 2},
      {std::string("\x04\0\0\0abcd", 8), L"abcd", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNativeMessageFrom(ReaderOver(c.input, nullptr, c.inTime)), c.expected) << c.inTime;
  }
}

TEST(NativeMessageTest, AHugeLengthReadsNothingMore) {
  std::size_t consumed = 0;
  std::string input("\x01\x00\x10\x00", 4);  // 1 MiB + 1
  input += std::string(64, 'x');
  EXPECT_EQ(ReadNativeMessageFrom(ReaderOver(input, &consumed)), L"");
  EXPECT_EQ(consumed, 4u);
  std::string atLimit("\x00\x00\x10\x00", 4);
  atLimit += std::string(kMaxNativeMessageBytes, 'y');
  EXPECT_EQ(ReadNativeMessageFrom(ReaderOver(atLimit)).size(), kMaxNativeMessageBytes);
}

TEST(NativeMessageTest, ReplyIsLengthTextAndCrLf) {
  EXPECT_EQ(FrameNativeMessageReply("OK"), std::string("\x02\0\0\0OK\r\n", 8));
  EXPECT_EQ(FrameNativeMessageReply(std::string(258, 'a')).substr(0, 4), std::string("\x02\x01\0\0", 4));
}

// The real streams of a real process: the reply bytes are exact and a closed or silent input never hangs.
class NativeMessageProcessTest : public ::testing::Test {
 protected:
  std::string Record() {
    std::ifstream in(folder_ + "/record", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  vztest::TempDir dir_;
  std::string folder_ = dir_.Host();
};

TEST_F(NativeMessageProcessTest, AnswersAFramedMessageExactly) {
  platform::ipc::TestChild child;
  ASSERT_TRUE(child.Start(platform::ipc::TestProgramFolder() + "/shell_test_instance", {"native", folder_ + "/record"}));
  child.WriteRaw(std::string("\x05\0\0\0 1 -x", 9));
  child.CloseInput();
  EXPECT_EQ(child.ReadLine(), std::string("\x02\0\0\0OK\r", 7));
  ASSERT_TRUE(child.Wait().has_value());
  EXPECT_EQ(Record(), " 1 -x");
}

// A browser that sent its message and went away: the reply finds nobody, and the start-up still goes on with the
// message instead of dying on the broken pipe.
TEST_F(NativeMessageProcessTest, AReplyToAPeerThatLeftDoesNotEndTheProcess) {
  platform::ipc::TestChild child;
  ASSERT_TRUE(child.Start(platform::ipc::TestProgramFolder() + "/shell_test_instance", {"native", folder_ + "/record"}));
  child.CloseOutput();
  child.WriteRaw(std::string("\x03\0\0\0abc", 7));
  child.CloseInput();
  auto status = child.Wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(Record(), "abc");
}

// A writer that dribbles its message a byte at a time, each byte well within any per-byte wait, never gets it read:
// the whole message has one deadline.
TEST_F(NativeMessageProcessTest, AMessageTrickledPastTheDeadlineGivesNothing) {
  platform::ipc::TestChild child;
  ASSERT_TRUE(child.Start(platform::ipc::TestProgramFolder() + "/shell_test_instance", {"native", folder_ + "/record"}));
  constexpr int kBodyBytes = 40;  // 10 s at the pace below, twice the deadline
  ASSERT_TRUE(child.WriteRaw(std::string("\x28\0\0\0", 4)));
  for (int sent = 0; sent < kBodyBytes; ++sent) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!child.WriteRaw("a")) break;  // the reader gave up and ended
  }
  child.CloseInput();
  ASSERT_TRUE(child.Wait().has_value());
  EXPECT_EQ(child.ReadLine(std::chrono::milliseconds(100)), std::nullopt);
  EXPECT_EQ(Record(), "");
}

TEST_F(NativeMessageProcessTest, ClosedOrSilentInputGivesNoMessageAndNoReply) {
  for (bool closeInput : {true, false}) {
    platform::ipc::TestChild child;
    ASSERT_TRUE(child.Start(platform::ipc::TestProgramFolder() + "/shell_test_instance", {"native", folder_ + "/record"}));
    if (closeInput) child.CloseInput();
    auto status = child.Wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(child.ReadLine(std::chrono::milliseconds(100)), std::nullopt);
    EXPECT_EQ(Record(), "");
  }
}

}  // namespace
