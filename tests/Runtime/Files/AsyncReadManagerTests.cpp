/*
 * Drives the asynchronous read manager against memory files that count their opens and can hold a
 * read in progress. A test fills in a command, passes it to Request, blocks in WaitForRequest and
 * then looks at the command's status and buffer. The open counts reveal what the manager's cache
 * of open files did, as the results alone would look the same. The fixture mounts the file system
 * and creates the manager anew for each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "Runtime/Core/Streams/FileCacherRead.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Memory files that count how often each path is opened, and whose reads can be held.
class CountingFileSystem : public MemoryFileSystem {
 public:
  CountingFileSystem() : MemoryFileSystem("count:/") {}
  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override {
    // Only opens for reading count, so writing the files during setup leaves the numbers at zero.
    // The lock is needed because opens can come from the manager's side while a test asks for a
    // count.
    if (mode == kFileOpenRead) {
      std::lock_guard<std::mutex> lock(m_CountMutex);
      ++m_Opens[entry.GetPath()];
    }
    return MemoryFileSystem::Open(entry, mode, flags);
  }
  bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override {
    if (m_Hold.load()) {
      // Set before waiting, so a test that sees it knows that a read is inside this call and will
      // stay there until m_Release is signalled.
      m_Held.store(true);
      m_Release.WaitForSignal();
    }
    return MemoryFileSystem::ReadAt(entry, offset, size, buffer, count);
  }
  int Opens(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_CountMutex);
    // A path that was never opened gets an entry of 0 here.
    return m_Opens[path];
  }
  std::atomic<bool> m_Hold{false};
  std::atomic<bool> m_Held{false};
  Semaphore m_Release;

 private:
  std::mutex m_CountMutex;
  std::map<std::string, int> m_Opens;
};

}  // namespace

class AsyncReads : public FilesTest {
 protected:
  // The handler is mounted before the files are written, since their "count:/" paths go through
  // it. TearDown runs in reverse, so the manager is gone before its files are unmounted.
  void SetUp() override {
    FilesTest::SetUp();
    Front().MountHandler(&m_Files);
    for (int i = 0; i < 7; ++i) {
      std::string path = "count:/f" + std::to_string(i);
      std::string text = "file " + std::to_string(i) + " content";
      WriteBytesToFile(text.data(), text.size(), path.c_str());
    }
    CreateAsyncReadManager();
  }
  void TearDown() override {
    DestroyAsyncReadManager();
    Front().UnmountHandler(&m_Files);
    FilesTest::TearDown();
  }
  // The command lives on this stack frame, so the wait must finish before returning: the manager
  // writes to its status and to the buffer until then.
  int32_t ReadSync(const std::string& path, char* buffer, uint64_t offset, uint64_t size) {
    AsyncReadCommand command;
    command.path = path.c_str();
    command.buffer = buffer;
    command.offset = offset;
    command.size = size;
    AsyncReadManager::Request(command);
    AsyncReadManager::WaitForRequest(command);
    return command.status.load();
  }
  CountingFileSystem m_Files;
};

TEST_F(AsyncReads, ReadsLandInTheBufferAndKeepTheFileOpen) {
  char buffer[8] = {};
  // Offset 5 in "file 1 content" is the digit. The file is 14 bytes long, so the later read of 8
  // bytes at 10 would end at 18 and fails as a whole.
  EXPECT_EQ(ReadSync("count:/f1", buffer, 5, 1), kAsyncReadDone);
  EXPECT_EQ(buffer[0], '1');
  EXPECT_EQ(ReadSync("count:/f1", buffer, 0, 4), kAsyncReadDone);
  EXPECT_EQ(std::string(buffer, 4), "file");
  EXPECT_EQ(m_Files.Opens("count:/f1"), 1);
  EXPECT_EQ(ReadSync("count:/f1", buffer, 10, 8), kAsyncReadFailed);  // runs past the end
  // Closing drops the cached file, so the next read opens it a second time. Closing a path that
  // was never opened is allowed.
  AsyncReadManager::CloseFileSync("count:/f1");
  EXPECT_EQ(ReadSync("count:/f1", buffer, 0, 1), kAsyncReadDone);
  EXPECT_EQ(m_Files.Opens("count:/f1"), 2);
  AsyncReadManager::CloseFileSync("count:/never-opened");
}

TEST_F(AsyncReads, ARangeOutsideTheFileFailsWithoutTouchingTheBuffer) {
  // "file 2 content" is 14 bytes; offsets and sizes near 2^64 must not wrap into range.
  struct Case {
    uint64_t offset, size;
  };
  // In 64 bits, 2^64 - 1 plus 2 wraps to 1, and 2 plus 2^64 - 2 wraps to 0, so a check on the
  // plain sum would let both through. An offset of 2^32 cut to 32 bits would become 0. Offset 14
  // is already the end of the file, and 13 is the last readable byte.
  for (const Case& c :
       {Case{15, 1}, Case{14, 1}, Case{~uint64_t(0), 2}, Case{2, ~uint64_t(0) - 1}, Case{uint64_t(1) << 32, 4}}) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ReadSync("count:/f2", buffer, c.offset, c.size), kAsyncReadFailed) << c.offset << " " << c.size;
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
  }
  char buffer[1] = {};
  EXPECT_EQ(ReadSync("count:/f2", buffer, 13, 1), kAsyncReadDone);
  EXPECT_EQ(ReadSync("count:/f2", nullptr, 0, 4), kAsyncReadFailed);  // no buffer to read into
}

TEST_F(AsyncReads, TheLeastRecentlyUsedOfFiveFilesMakesRoom) {
  char buffer[1];
  // The second round finds all five files open, and leaves f0 as the one unused for longest.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadSync("count:/f" + std::to_string(i), buffer, 0, 1), kAsyncReadDone);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m_Files.Opens("count:/f" + std::to_string(i)), 1);
  EXPECT_EQ(ReadSync("count:/f5", buffer, 0, 1), kAsyncReadDone);  // evicts f0
  // This read makes f1 the most recent, so the next eviction takes f2 instead.
  EXPECT_EQ(ReadSync("count:/f1", buffer, 0, 1), kAsyncReadDone);
  EXPECT_EQ(m_Files.Opens("count:/f1"), 1);
  EXPECT_EQ(ReadSync("count:/f0", buffer, 0, 1), kAsyncReadDone);  // evicts f2
  EXPECT_EQ(m_Files.Opens("count:/f0"), 2);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 6; ++i) ReadSync("count:/f" + std::to_string(i), buffer, 0, 1);
  // Before the loops f3 is the oldest. Reading f2 evicts it, so f3 reopens in the first round, is
  // evicted again by f2 in the second and reopens once more: three opens.
  EXPECT_GE(m_Files.Opens("count:/f3"), 3);  // six files in turn keep reopening
}

TEST_F(AsyncReads, MissingFilesFailEachCommandWithOneMessage) {
  LogCapture log;
  char buffer[1];
  EXPECT_EQ(ReadSync("count:/missing", buffer, 0, 1), kAsyncReadFailed);
  // The failed open is not remembered: the second command tries again and logs its own message.
  EXPECT_EQ(ReadSync("count:/missing", buffer, 0, 1), kAsyncReadFailed);
  int messages = 0;
  for (const std::string& line : log.Lines())
    if (line.find("Could not open file count:/missing for read") != std::string::npos) ++messages;
  EXPECT_EQ(messages, 2);
  EXPECT_EQ(ReadSync("count:/f2", buffer, 0, 1), kAsyncReadDone);  // the slot it tried is free again
}

// WaitForRequest blocks only for a command that is still pending. One that was never requested
// keeps its idle status.
TEST_F(AsyncReads, WaitingOnIdleOrFinishedCommandsReturnsAtOnce) {
  AsyncReadCommand idle;
  AsyncReadManager::WaitForRequest(idle);
  EXPECT_EQ(idle.status.load(), kAsyncReadIdle);
  char buffer[4];
  AsyncReadCommand command;
  command.path = "count:/f3";
  command.buffer = buffer;
  command.size = 4;
  AsyncReadManager::Request(command);
  AsyncReadManager::WaitForRequest(command);
  AsyncReadManager::WaitForRequest(command);
  EXPECT_EQ(command.status.load(), kAsyncReadDone);
  AsyncReadManager::Request(command);  // a finished command may be queued again
  AsyncReadManager::WaitForRequest(command);
  EXPECT_EQ(command.status.load(), kAsyncReadDone);
}

TEST_F(AsyncReads, ShutdownLeavesNoCommandQueued) {
  char held[4], pending[4], late[4];
  AsyncReadCommand first, second, third;
  first.path = "count:/f4";
  first.buffer = held;
  first.size = 4;
  second.path = "count:/f5";
  second.buffer = pending;
  second.size = 4;
  m_Files.m_Hold.store(true);
  AsyncReadManager::Request(first);
  while (!m_Files.m_Held.load()) std::this_thread::yield();
  AsyncReadManager::Request(second);  // waits behind the held read
  // Cleared before the signal, because m_Release is signalled only once: a later read that still
  // saw the hold would wait forever.
  m_Files.m_Hold.store(false);
  // Shutdown runs on its own thread so that this one stays free to release the held read.
  std::thread stopper([] { GetAsyncReadManager()->Shutdown(); });
  m_Files.m_Release.Signal();
  stopper.join();
  EXPECT_EQ(first.status.load(), kAsyncReadDone);
  // Depending on timing, the second command is either read or failed. What counts is that it is
  // not left queued, as a waiter would then never wake.
  EXPECT_NE(second.status.load(), kAsyncReadQueued);
  AsyncReadManager::WaitForRequest(second);
  third.path = "count:/f6";
  third.buffer = late;
  third.size = 4;
  AsyncReadManager::Request(third);
  // After shutdown a request fails inside Request itself, so no wait is needed here.
  EXPECT_EQ(third.status.load(), kAsyncReadFailed);
}

TEST_F(AsyncReads, WaitersOnOtherThreadsAreWokenWithTheirResults) {
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts at a different file and cycles through all seven. That is more than the
      // five kept open, so files are evicted and reopened while other threads wait.
      for (int i = 0; i < 50; ++i) {
        char buffer[6];
        AsyncReadCommand command;
        command.path = ("count:/f" + std::to_string((t + i) % 7)).c_str();
        command.buffer = buffer;
        command.size = 6;
        AsyncReadManager::Request(command);
        AsyncReadManager::WaitForRequest(command);
        if (command.status.load() == kAsyncReadDone && memcmp(buffer, "file ", 5) == 0) done.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 4 threads with 50 reads each; a wrong status or wrong text leaves the sum short.
  EXPECT_EQ(done.load(), 200);
}

TEST_F(AsyncReads, BlockReadersOfSerializedFilesReadAheadThroughTheFront) {
  std::vector<uint8_t> bytes = RandomBytes(20000, 3);
  ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), "count:/blocks"));
  {
    FileCacherRead reader("count:/blocks", 7168);
    EXPECT_EQ(reader.GetFileLength(), bytes.size());
    // 20000 bytes make two blocks of 7168 and a last one of 5664. Block 1 is asked for again after
    // block 2, so going backwards is covered as well.
    for (int64_t index : {0, 1, 2, 1}) {
      uint8_t *start = nullptr, *end = nullptr;
      reader.LockCacheBlock(index, &start, &end);
      size_t expected = std::min<size_t>(7168, bytes.size() - size_t(index) * 7168);
      ASSERT_EQ(size_t(end - start), expected) << index;
      EXPECT_EQ(std::memcmp(start, bytes.data() + index * 7168, expected), 0) << index;
      reader.UnlockCacheBlock(index);
    }
    uint8_t tail[10];
    // Reads the last 10 bytes, from offset 19990, without regard to block boundaries.
    reader.DirectRead(tail, bytes.size() - 10, 10);
    EXPECT_EQ(std::memcmp(tail, bytes.data() + bytes.size() - 10, 10), 0);
  }
  // The reader's file stays cached until the reader goes: one open served every block.
  EXPECT_EQ(m_Files.Opens("count:/blocks"), 1);
}
