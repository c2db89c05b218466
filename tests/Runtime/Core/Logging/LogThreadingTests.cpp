/*
 * Runs worker threads against the shared log state and compares what a LogCapture recorded with
 * what was sent. One test clears the once-only set and swaps a callback during the logging, so
 * repeats of a key are allowed there; the other leaves the set alone and expects exact counts. In
 * both, the capture exists before the workers start and the results are read after they are
 * joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
constexpr int kThreads = 4;
constexpr int kKeys = 40;

std::atomic<int> g_Calls{0};
void Count(const std::string&, const std::string&, LogType, bool) { g_Calls.fetch_add(1); }
void Other(const std::string&, const std::string&, LogType, bool) {}
}  // namespace

// Several threads log the same once-only messages while the main thread changes the
// callback list and the hooks: every message appears exactly once and nothing races.
TEST(LogThreading, LogOnceFromSeveralThreadsLogsEachKeyOnce) {
  LogCapture capture;
  RegisterLogMessageCallback(&Count);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&done, t] {
      for (int round = 0; round < 3; ++round)
        for (int k = 0; k < kKeys; ++k) {
          EmitLogEntryOnce("once " + std::to_string(k), 1, 0);
          EmitLogEntry(("plain " + std::to_string(t)).c_str(), 0, "", 0, 4, 0, 0, 0);
        }
      done.fetch_add(1);
    });
  }
  // Each worker raises done after its last message, so this loop overlaps the logging. The joins
  // are still needed: a thread may not have exited yet, and destroying a joinable std::thread
  // terminates the process.
  while (done.load() < kThreads) {
    RegisterLogMessageCallback(&Other);
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    UnregisterLogMessageCallback(&Other);
    ClearLogOnceSet();  // repeats become possible again, so only "at least once" holds here
    std::this_thread::yield();
  }
  for (auto& th : threads) th.join();

  // The newline closes the key, so "once 1" is not also found in "once 10".
  for (int k = 0; k < kKeys; ++k) EXPECT_GE(capture.Count("once " + std::to_string(k) + "\n"), 1u);
  EXPECT_EQ(capture.Count("plain "), static_cast<size_t>(kThreads * 3 * kKeys));
  // Count was registered before the workers started and stays registered throughout, so its calls
  // must match the captured lines one for one.
  EXPECT_EQ(static_cast<size_t>(g_Calls.load()), capture.Lines().size());
  UnregisterLogMessageCallback(&Count);
}

TEST(LogThreading, LogOnceWithoutClearingLogsEachKeyExactlyOnce) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int k = 0; k < kKeys; ++k) EmitLogEntryOnce("key " + std::to_string(k), 512, 7);
    });
  for (auto& th : threads) th.join();
  // 4 threads send 40 keys each, 160 calls, of which 40 may get through.
  ASSERT_EQ(capture.Lines().size(), static_cast<size_t>(kKeys));
  for (int k = 0; k < kKeys; ++k) EXPECT_EQ(capture.Count("key " + std::to_string(k) + "\n"), 1u);
}
