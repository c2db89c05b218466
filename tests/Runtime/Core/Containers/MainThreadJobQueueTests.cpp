/*
 * Checks a queue that lets threads post jobs which only the main thread runs. Jobs are either
 * plain functions with stored arguments or objects derived from MessageLoopJob, and the queue
 * destroys them whether or not they run. Its list nodes are kept after a pass for later posts, so
 * the node count reflects the largest backlog so far. The results go into globals that each test
 * must reset first.
 */
#include "Runtime/Core/Containers/MainThreadJobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport/LogCapture.h"

namespace {

std::vector<int> g_Ran;
int g_NextJob = 0;
// The number is taken when the job runs, not when it is posted, so g_Ran holds the running count
// of executed jobs.
void RecordJob() { g_Ran.push_back(g_NextJob++); }

std::string g_Text;
bool g_Flag = false;
void RecordArguments(const std::string& text, bool flag) {
  g_Text = text;
  g_Flag = flag;
}

// A job that records who posted it and its sequence number, and counts its destruction.
std::atomic<int> g_Destroyed{0};
// The log belongs to the test and must outlive the queue, since the job keeps only a pointer to
// it.
class TaggedJob final : public MessageLoopJobTypes::MessageLoopJob {
 public:
  TaggedJob(std::vector<std::vector<int>>* log, int poster, int sequence)
      : m_Log(log), m_Poster(poster), m_Sequence(sequence) {}
  ~TaggedJob() override { ++g_Destroyed; }
  // No lock is needed on the log, because jobs run on the main thread alone.
  void Run() override { (*m_Log)[m_Poster].push_back(m_Sequence); }

 private:
  std::vector<std::vector<int>>* m_Log;
  int m_Poster;
  int m_Sequence;
};

// The records above are shared by every case of the program; each case starts them empty.
void ResetRecords() {
  g_Ran.clear();
  g_NextJob = 0;
  g_Text.clear();
  g_Flag = false;
  g_Destroyed = 0;
}

}  // namespace

TEST(MainThreadJobQueue, ExistsOnceTheRuntimeIsInitialised) {
  ResetRecords();
  MainThreadJobQueue* queue = GetMainThreadJobQueue();
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->GetNodeCount(), 8u);
  // The text and the flag are stored with the job and passed to the function when RunAll reaches
  // it.
  queue->Post(&RecordArguments, "granted", true);
  queue->RunAll();
  EXPECT_EQ(g_Text, "granted");
  EXPECT_TRUE(g_Flag);
}

TEST(MainThreadJobQueue, JobsPostedElsewhereRunInOrderInOnePassAndNodesAreKept) {
  ResetRecords();
  MainThreadJobQueue queue(8);
  std::thread poster([&queue] {
    for (int i = 0; i < 100; ++i) queue.Post(&RecordJob);
  });
  // Joining before the first pass makes all 100 jobs pending at once, which is what drives the
  // node count to 100.
  poster.join();
  EXPECT_TRUE(g_Ran.empty());
  queue.RunAll();
  ASSERT_EQ(g_Ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(g_Ran[i], i);
  EXPECT_EQ(queue.GetNodeCount(), 100u);  // 92 made beyond the 8 prepared
  EXPECT_EQ(queue.GetFreeNodeCount(), 100u);

  // Reposting reuses the kept nodes.
  for (int i = 0; i < 50; ++i) queue.Post(&RecordJob);
  queue.RunAll();
  EXPECT_EQ(g_Ran.size(), 150u);
  EXPECT_EQ(queue.GetNodeCount(), 100u);
}

TEST(MainThreadJobQueue, ConcurrentPostersEachKeepTheirOrder) {
  ResetRecords();
  constexpr int kPosters = 4;
  constexpr int kJobs = 2000;
  MainThreadJobQueue queue(8);
  std::vector<std::vector<int>> log(kPosters);
  std::atomic<int> finished{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    // The poster's number is captured by value because p changes as the loop goes on; the rest is
    // shared by reference.
    posters.emplace_back([&, p] {
      for (int i = 0; i < kJobs; ++i) queue.Post(MessageLoopJobTypes::CreateJob<TaggedJob>(&log, p, i));
      ++finished;
    });
  }
  // The main thread keeps running passes while the posters work.
  while (finished.load() < kPosters) queue.RunAll();
  for (auto& t : posters) t.join();
  // The loop above can end with jobs posted after its last pass began, so one more pass collects
  // them.
  queue.RunAll();
  for (int p = 0; p < kPosters; ++p) {
    ASSERT_EQ(log[p].size(), size_t(kJobs)) << p;
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(log[p][i], i);
  }
  // 8000 destructions for 4 posters with 2000 jobs each: none leaked and none destroyed twice.
  EXPECT_EQ(g_Destroyed.load(), kPosters * kJobs);
}

TEST(MainThreadJobQueue, RunAllOffTheMainThreadRunsNothing) {
  ResetRecords();
  MainThreadJobQueue queue(8);
  queue.Post(&RecordJob);
  LogCapture log;
  std::thread other([&queue] { queue.RunAll(); });
  other.join();
  EXPECT_TRUE(g_Ran.empty());
  // The refused call logs one message and leaves the job queued, so the main thread can still run
  // it below.
  EXPECT_EQ(log.Lines().size(), 1u);
  queue.RunAll();
  EXPECT_EQ(g_Ran.size(), 1u);
}

TEST(MainThreadJobQueue, JobsLeftAtDestructionAreFreedWithoutRunning) {
  ResetRecords();
  std::vector<std::vector<int>> log(1);
  {
    // Five jobs exceed the two prepared nodes, so the destructor has to deal with prepared and
    // added nodes alike.
    MainThreadJobQueue queue(2);
    for (int i = 0; i < 5; ++i) queue.Post(MessageLoopJobTypes::CreateJob<TaggedJob>(&log, 0, i));
  }
  EXPECT_TRUE(log[0].empty());
  EXPECT_EQ(g_Destroyed.load(), 5);
}
