/*
 * Tests map areas in the fixture's runtime folder. Two SharedMemory objects of one name stand for
 * two processes, each with its own open of the file, which is also what makes their flock locks
 * conflict.
 */
#include "platform/ipc/shared_memory.h"

#include <sys/stat.h>

#include <thread>

#include "platform/ipc/ipc_test_fixture.h"

namespace platform::ipc {
namespace {

using SharedMemoryTest = RuntimeFolderTest;

TEST_F(SharedMemoryTest, OpenNeverCreates) {
  SharedMemory area;
  // Open passes no O_CREAT, so no file appears.
  EXPECT_FALSE(area.Open(L"UrlSharedMemory"));
  EXPECT_FALSE(std::filesystem::exists(runtime_ + "/shm-UrlSharedMemory"));
}

TEST_F(SharedMemoryTest, TextIsSharedBetweenMappingsOfOneName) {
  SharedMemory writer, reader;
  ASSERT_TRUE(writer.Create(L"UrlSharedMemory"));
  ASSERT_TRUE(reader.Open(L"UrlSharedMemory"));
  EXPECT_TRUE(reader.IsEmpty());
  writer.WriteText("magnet:?xt=urn:btih:abc");
  EXPECT_EQ(reader.ReadText(), "magnet:?xt=urn:btih:abc");
  // A Clear through one mapping shows in the other, since both map the same file shared.
  reader.Clear();
  EXPECT_TRUE(writer.IsEmpty());
  EXPECT_EQ(writer.ReadText(), "");

  struct stat info {};
  ASSERT_EQ(stat((runtime_ + "/shm-UrlSharedMemory").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The created file was grown to exactly kSize.
  EXPECT_EQ(info.st_size, 256);
}

TEST_F(SharedMemoryTest, LongTextsAreCutTo255BytesAndZeroTerminated) {
  SharedMemory area;
  ASSERT_TRUE(area.Create(L"GidSharedMemory"));
  area.WriteText(std::string(300, 'x'));
  EXPECT_EQ(area.ReadText(), std::string(255, 'x'));
  // The shorter write ends with its own zero at byte 5, so the x's left behind it are never read.
  area.WriteText("short");
  EXPECT_EQ(area.ReadText(), "short");
}

TEST_F(SharedMemoryTest, NamesMustBePlain) {
  SharedMemory area;
  for (const wchar_t* bad : {L"", L"../x", L"a/b", L"a\\b"}) EXPECT_FALSE(area.Create(bad));
}

TEST_F(SharedMemoryTest, TheWriterLockExcludesASecondWriter) {
  SharedMemory first, second;
  ASSERT_TRUE(first.Create(L"GidSharedMemory"));
  ASSERT_TRUE(second.Open(L"GidSharedMemory"));
  std::string seen;
  std::thread other;
  {
    SharedMemory::ExclusiveLock held(first);
    ASSERT_TRUE(held.IsHeld());
    // The second object has its own open file, so its try-lock fails while the first one holds the
    // lock.
    EXPECT_FALSE(SharedMemory::ExclusiveLock(second, SharedMemory::LockWait::kTry).IsHeld());
    other = std::thread([&] {
      SharedMemory::ExclusiveLock mine(second);
      seen = second.ReadText();
    });
    // The pause lets the thread reach its blocking lock; either way the write happens before the
    // first lock is released, so the thread reads the new text.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.WriteText("written under the first lock");
  }
  other.join();
  EXPECT_EQ(seen, "written under the first lock");
}

}  // namespace
}  // namespace platform::ipc
