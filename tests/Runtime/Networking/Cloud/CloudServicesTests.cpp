// The cloud web services end to end over the loopback peer: the manager and its handlers, the
// session handler's blocks, the dispatcher's batches with their headers, retries, pauses and
// expiry, and the handler's saved and downloaded files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Curl/WWWConnection.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "tests/Runtime/Networking/Cloud/CloudPeerSupport.h"
#include "tests/Runtime/Networking/Cloud/CloudTestSupport.h"

using namespace VeltoEngine::CloudWebService;

namespace {

// Each case gets a new fixture object, and with it a new documents folder, clocks and manager,
// while the loopback peer and its request log are shared by the suite. A case usually starts the
// producer and the dispatcher, queues events, and runs frames until the peer's log, the dispatcher
// and the archive folder agree that the work is done. Time moves when a case sets the clock, so
// retry waits and flush timers can be checked to the second.
class CloudServices : public HierarchyTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(s_Peer.Start(false)) << "the loopback peer did not start"; }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  void SetUp() override {
    HierarchyTest::SetUp();
    manager = CreateManagerForTests<CloudWebServicesManager>(kCloudWebServicesManagerSlot);
  }
  void TearDown() override {
    DestroyObject(manager);  // shuts every handler down before the objects go
    HierarchyTest::TearDown();
  }

  // Initialize succeeds once per handler until it is shut down, so a case should call this once
  // and keep the handler; a second call would fail the expectation.
  CloudServiceHandler* Analytics(const char* project = "proj") {
    CloudServiceHandler* handler = manager->GetServiceHandler(kCloudServiceAnalytics);
    EXPECT_TRUE(handler->Initialize(project));
    return handler;
  }
  /// The path with a mark of this case's run, so that repeated runs count afresh.
  std::string Unique(const std::string& path) {
    // The mark goes first in the query because PeerRequests matches by prefix. In run 4,
    // "/seq?key=retry" becomes "/seq?run=4&key=retry", which still begins the logged
    // "/seq?run=4&key=retry&codes=500,500,200". Put at the end, it would break that match.
    const size_t query = path.find('?');
    const std::string run = "run=" + std::to_string(m_Run);
    if (query == std::string::npos) return path + "?" + run;
    return path.substr(0, query + 1) + run + "&" + path.substr(query + 1);
  }
  ServiceConfig Config(const std::string& path) {
    ServiceConfig config;
    config.eventUrl = s_Peer.Url(Unique(path));
    return config;
  }
  std::vector<PeerRequest> Requests(const std::string& path) { return PeerRequests(s_Peer, Unique(path)); }
  // The flags used here are 0 for an event that waits in its block, 1 for one that sends the block
  // without waiting for it to fill, and 2 for one whose block is written to disk at once but stays
  // open. Release gives up this function's own reference, so the event must not be used after it.
  static void Queue(CloudServiceHandler& handler, const std::string& text, uint32_t flags = 0) {
    CloudEvent* event = CloudEvent::Create(text, flags);
    EXPECT_TRUE(handler.QueueEvent(event));
    event->Release();
  }
  /// What tools/velto-hash prints for the bytes.
  static std::string VeltoHash(const std::string& bytes) {
    // The tool reads a file, so the bytes go through one in the process's temporary folder. The
    // same name is reused, so each call overwrites the last input.
    const std::string path = ProcessTempDir() + "hash-input";
    WriteText(path, bytes);
    FILE* pipe = ::popen((std::string(VELTO_HASH_TOOL) + " " + path).c_str(), "r");
    // popen starts a shell, so a tool that is not there shows up as "<no output>" below; this
    // branch means that the pipe itself could not be opened. Both texts fail the caller's
    // comparison with a readable message.
    if (!pipe) return "<no tool>";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line).substr(0, 32) : "<no output>";
  }
  // Plain files are not counted, since is_directory() adds 0 for them. The archive folder must
  // exist, as it does after Initialize, because the iterator throws on a missing path.
  static size_t BlockFolders(const std::string& archive) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(archive)) count += entry.is_directory();
    return count;
  }
  /// Runs frames (the player loop's cloud hook) until the condition holds.
  bool FramesUntil(const std::function<bool()>& condition) {
    // The condition is tested before the first frame, so no frame runs if it already holds. Frames
    // do not move the manual clock: a case that expects a retry or a pause to end must advance the
    // clock first.
    return WaitUntil(condition, [] { GetPlayerLoopHooks().cloudWebServicesUpdate(); });
  }

  // This and the next three members are built before SetUp and destroyed after TearDown, so the
  // folder, the test mode and both clocks are in place for as long as the manager and its handlers
  // live.
  DocumentsFolderScope documents{"cloud-documents"};
  ServiceTestModeScope testMode;
  ManualWallClock wall;
  ManualClock clock;
  CloudWebServicesManager* manager = nullptr;
  // The counter is static and the fixture is built anew for each case, so the number differs
  // between cases and also between repeats of one case within a process.
  const int m_Run = ++s_Runs;
  static inline int s_Runs = 0;
  // The log is not cleared between cases, which is why paths carry the run number before they are
  // counted.
  static inline HttpPeer s_Peer;
};

}  // namespace

// Types 1 and 2 are the valid ones; 0, 3 and -1 lie just outside that range and give null. Asking
// again for type 1 must return the same pointer, because callers share one handler and its state.
TEST_F(CloudServices, HandlersAreMadeOncePerTypeAndOnlyForRealTypes) {
  CloudServiceHandler* first = manager->GetServiceHandler(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager->GetServiceHandler(1), first);
  EXPECT_EQ(manager->GetServiceHandler(0), nullptr);
  EXPECT_EQ(manager->GetServiceHandler(3), nullptr);
  EXPECT_EQ(manager->GetServiceHandler(-1), nullptr);
  EXPECT_NE(manager->GetServiceHandler(2), first);
  EXPECT_EQ(GetPlayerLoopHooks().cloudWebServicesUpdate, &CloudWebServicesUpdateHook);
}

TEST_F(CloudServices, InitialiseMakesTheFoldersOnceMovingALegacyFolderAndRefusesUnsafeProjectIds) {
  const std::string legacy = documents.Path() + "/Velto/p/Cloud/Analytics";
  std::filesystem::create_directories(legacy);
  // The file marks the old folder's content: finding it under the new path later proves a move,
  // where a newly made folder would be empty.
  WriteText(legacy + "/config", "kept");
  CloudServiceHandler* handler = manager->GetServiceHandler(1);
  // Besides the empty id, the list has separators, a dot and a space. A refused id must leave the
  // handler uninitialised, or the valid "p" that follows would be turned down as a second call.
  for (const char* bad : {"", "../x", "a/b", "a\\b", "a.b", "p q"}) EXPECT_FALSE(handler->Initialize(bad)) << bad;
  ASSERT_TRUE(handler->Initialize("p"));
  EXPECT_EQ(handler->GetServiceFolder(), documents.Path() + "/Velto/p/Analytics");
  EXPECT_EQ(handler->GetArchiveFolder(), handler->GetServiceFolder() + "/ArchivedEvents");
  EXPECT_TRUE(std::filesystem::is_directory(handler->GetArchiveFolder()));
  EXPECT_EQ(ReadText(handler->GetServiceFolder() + "/config"), "kept") << "the legacy folder moved";
  EXPECT_FALSE(handler->Initialize("other")) << "already initialised";
  EXPECT_EQ(handler->GetServiceFolder(), documents.Path() + "/Velto/p/Analytics");
  EXPECT_TRUE(handler->Shutdown());
  EXPECT_FALSE(handler->Shutdown());
  EXPECT_FALSE(handler->StartEventHandler("{}", 1, 1)) << "not initialised";
}

TEST_F(CloudServices, ThreeQueuedEventsAreThreePostsWithTheirHeadersAndTheBlockFolderGoes) {
  CloudServiceHandler& handler = *Analytics();
  // Three events fill a block of this limit, so the third one closes it without the 60-second
  // timer or a send-at-once flag.
  ASSERT_TRUE(handler.StartEventHandler("{\"session\":1}", 3, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(Config("/ok?three"), {{"X-Test-Pair", "v"}}));
  const size_t before = Requests("/ok?three").size();
  for (int i = 0; i < 3; ++i) Queue(handler, "{\"e\":" + std::to_string(i) + "}");
  ASSERT_TRUE(FramesUntil([&] {
    // The post count alone is not enough: a request can be in the peer's log before its reply has
    // been handled. Waiting for the idle dispatcher and the empty archive as well makes the final
    // checks stable.
    return Requests("/ok?three").size() == before + 3 && handler.GetDispatcher().IsIdle() &&
           BlockFolders(handler.GetArchiveFolder()) == 0;
  }));
  const std::vector<PeerRequest> posts = Requests("/ok?three");
  for (size_t i = 0; i < 3; ++i) {
    const PeerRequest& post = posts[before + i];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, "{\"header\":{\"session\":1},\"events\":[{\"e\":" + std::to_string(i) + "}]}");
    EXPECT_EQ(post.Header("event_count"), "1");
    // The first attempt counts as 1, so this is the number of times the batch has been sent, not
    // the number of repeats.
    EXPECT_EQ(post.Header("data_retry_count"), "1");
    EXPECT_EQ(post.Header("continuous_request"), std::to_string(i + 1));
    EXPECT_EQ(post.Header("expired_session_dropped"), "0");
    // The block id is the hash of the exact body bytes, so a change in how the body is put
    // together changes the id too.
    EXPECT_EQ(post.Header("data_block_id"), VeltoHash(post.body));
    EXPECT_EQ(post.Header("Content-Type"), "application/json");
    EXPECT_EQ(post.Header("Accept"), "*/*");
    EXPECT_EQ(post.Header("X-Test-Pair"), "v");
  }
  EXPECT_EQ(handler.GetDispatcher().GetContinuousRequests(), 0) << "back to 0 once the archive is empty";
}

TEST_F(CloudServices, FailedBatchesWaitTheRetryIntervalsAndKeepTheirBlockId) {
  CloudServiceHandler& handler = *Analytics();
  ServiceConfig config = Config("/seq?key=retry&codes=500,500,200");
  // The first failure takes the second entry and the next one the third, so the waits are 10 and
  // then 30. The leading 5 is used after a retry index reset.
  config.retryIntervals = {5, 10, 30};
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(config, {}));
  // Set before the event is queued, so that the first failure falls at 100. The batch is then due
  // at 100 + 10 = 110, and after the second failure at 110 + 30 = 140.
  clock.Set(100);
  Queue(handler, "{\"retry\":1}", 1);  // sent at once
  DataDispatcher& dispatcher = handler.GetDispatcher();
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.GetPendingWait() == 10; })) << "the first failure waits 10";
  clock.Set(109);
  // Several frames are run, not one, to give an early retry the chance to show itself before the
  // count is checked.
  for (int i = 0; i < 5; ++i) GetPlayerLoopHooks().cloudWebServicesUpdate();
  EXPECT_EQ(dispatcher.GetPendingWait(), 10) << "not yet at t+9";
  EXPECT_EQ(Requests("/seq?key=retry").size(), 1u);
  clock.Set(110);
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.GetPendingWait() == 30; })) << "posted at t+10, failed again";
  clock.Set(139);
  for (int i = 0; i < 5; ++i) GetPlayerLoopHooks().cloudWebServicesUpdate();
  EXPECT_EQ(Requests("/seq?key=retry").size(), 2u);
  clock.Set(140);
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.IsIdle() && BlockFolders(handler.GetArchiveFolder()) == 0; }));
  const std::vector<PeerRequest> posts = Requests("/seq?key=retry");
  ASSERT_EQ(posts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(posts[i].Header("data_retry_count"), std::to_string(i + 1));
    // A retry repeats the same batch under the same id, which lets a receiver recognise it as one
    // it may already have.
    EXPECT_EQ(posts[i].Header("data_block_id"), posts[0].Header("data_block_id"));
    EXPECT_EQ(posts[i].Header("event_count"), "1");
  }
}

// A collector that takes the batch and never answers: the web request's stall limit ends the
// post with its time-out, which is a failed request like any other; the batch waits its retry
// interval, goes out again with the same block id, and the events after it follow.
TEST_F(CloudServices, ABatchToAStalledCollectorEndsAtTheStallLimitAndIsRetriedAfterItsWait) {
  // The stall limit is not part of the fixture, so later cases would inherit the small value. The
  // member reads the old limit before it is changed below, and the destructor puts it back even
  // when an ASSERT leaves the case early.
  struct Restore {
    double limit = GetWWWConnectionStallLimit();
    ~Restore() { SetWWWConnectionStallLimit(limit); }
  } restore;
  SetWWWConnectionStallLimit(0.3);
  CloudServiceHandler& handler = *Analytics();
  ServiceConfig config = Config("/seq?key=stalled&ms=20000&codes=stall,200");
  // With two intervals the first failure again takes the second entry, hence the wait of 10 and
  // the clock step from 100 to 110.
  config.retryIntervals = {5, 10};
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(config, {}));
  clock.Set(100);
  Queue(handler, "{\"first\":1}", 1);
  DataDispatcher& dispatcher = handler.GetDispatcher();
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.GetPendingWait() == 10; })) << "the stalled post failed";
  EXPECT_FALSE(dispatcher.IsIdle()) << "the batch is kept";
  EXPECT_EQ(BlockFolders(handler.GetArchiveFolder()), 1u) << "its events stay on disk";
  clock.Set(110);
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.IsIdle() && BlockFolders(handler.GetArchiveFolder()) == 0; }));
  Queue(handler, "{\"next\":2}", 1);
  ASSERT_TRUE(FramesUntil([&] {
    // Three requests are expected in total: the stalled post, its retry and the event queued after
    // them.
    return Requests("/seq?key=stalled&ms=20000&codes=stall,200").size() == 3 && dispatcher.IsIdle() &&
           BlockFolders(handler.GetArchiveFolder()) == 0;
  }));
  const std::vector<PeerRequest> posts = Requests("/seq?key=stalled&ms=20000&codes=stall,200");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0].Header("data_retry_count"), "1");
  EXPECT_EQ(posts[1].Header("data_retry_count"), "2");
  EXPECT_EQ(posts[1].Header("data_block_id"), posts[0].Header("data_block_id"));
  EXPECT_EQ(posts[1].body, posts[0].body);
  EXPECT_NE(posts[2].body.find("\"next\":2"), std::string::npos) << posts[2].body;
  // The attempt count belongs to a batch, so the new one starts at 1 although the batch before it
  // needed two.
  EXPECT_EQ(posts[2].Header("data_retry_count"), "1");
}

TEST_F(CloudServices, RetryWaitsWithoutIntervalsAreSixtySecondsAndAResetGoesBackToTheFirst) {
  CloudServiceHandler& handler = *Analytics();
  // No retryIntervals are set here, so the 60 seconds come from the dispatcher itself. The single
  // 500 answers the second post as well, which makes the repeated wait visible.
  ServiceConfig config = Config("/seq?key=noint&codes=500");
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(config, {}));
  Queue(handler, "{}", 1);
  DataDispatcher& dispatcher = handler.GetDispatcher();
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.GetPendingWait() == 60; }));
  clock.Advance(60);
  ASSERT_TRUE(FramesUntil([&] { return Requests("/seq?key=noint").size() == 2; }));
  EXPECT_EQ(Requests("/seq?key=noint")[1].Header("data_retry_count"), "2");
  // The second wait is 60 again: without intervals the wait does not grow with the number of
  // failures.
  ASSERT_TRUE(FramesUntil([&] { return dispatcher.GetPendingWait() == 60; }));
  // The dispatcher is stopped while a batch is still waiting for its retry, and the stop has to
  // succeed in that state too.
  EXPECT_TRUE(handler.StopEventDispatcher());
}

TEST_F(CloudServices, TheRetryIndexResetShortensAPendingWaitToTheFirstInterval) {
  CloudServiceHandler& handler = *Analytics();
  ServiceConfig config = Config("/seq?key=reset&codes=500");
  config.retryIntervals = {5, 10, 30};
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(config, {}));
  Queue(handler, "{}", 1);
  ASSERT_TRUE(FramesUntil([&] { return handler.GetDispatcher().GetPendingWait() == 10; }));
  // The reset acts on the wait in progress, not just on the next failure: 10 becomes 5. The clock
  // has not moved since the failure, so advancing it by 5 is enough to send the second post.
  handler.ResetNetworkRetryIndex();
  EXPECT_EQ(handler.GetDispatcher().GetPendingWait(), 5);
  clock.Advance(5);
  ASSERT_TRUE(FramesUntil([&] { return Requests("/seq?key=reset").size() == 2; }));
  EXPECT_TRUE(handler.StopEventDispatcher());
}

TEST_F(CloudServices, BatchModeSendsABlockInOneRequestAndSingleModeUsesTheKeyRoute) {
  CloudServiceHandler& handler = *Analytics();
  ServiceConfig config = Config("/ok?batch");
  // Zero means no split: the whole block goes into one request. With the default, the three-event
  // case above gets one request per event.
  config.maxNumberOfEventInRequest = 0;
  ASSERT_TRUE(handler.StartEventHandler("", 5, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(config, {}));
  // The texts e1 to e5 are not valid JSON on purpose of the check below: event text is joined with
  // commas as it stands, without being parsed or quoted.
  for (int i = 1; i <= 5; ++i) Queue(handler, "e" + std::to_string(i));
  ASSERT_TRUE(FramesUntil([&] { return Requests("/ok?batch").size() == 1 && handler.GetDispatcher().IsIdle(); }));
  // Held by value, because Requests returns a temporary vector and a reference to its element
  // would dangle after this line.
  const PeerRequest post = Requests("/ok?batch")[0];
  EXPECT_EQ(post.body, "{\"events\":[e1,e2,e3,e4,e5]}") << "no header member for an empty header";
  EXPECT_EQ(post.Header("event_count"), "5");
}

TEST_F(CloudServices, ArchivedBlocksAreSentExpiredOnesDroppedAndCountedInTheNextBatch) {
  CloudServiceHandler& handler = *Analytics();
  const std::string archive = handler.GetArchiveFolder();
  // Builds a block folder as a former run would leave it: "e" holds one event per line and "s" the
  // session header.
  auto archived = [&](const char* name, int64_t age) {
    std::filesystem::create_directories(archive + "/" + name);
    WriteText(archive + "/" + name + "/e", std::string("{\"from\":\"") + name + "\"}\n");
    WriteText(archive + "/" + name + "/s", "{\"old\":1}");
    // This has to come last, since creating files in the folder updates its modification time, and
    // the block's age is judged by that time.
    SetModificationTime(archive + "/" + name, wall.Now() - age);
  };
  archived("1.00000001", 31 * 86400);  // older than the default expiry of 30 days
  std::filesystem::create_directories(archive + "/3.00000003");
  WriteText(archive + "/3.00000003/d", "");  // already sent: deleted unsent
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(Config("/ok?archived"), {}));
  ASSERT_TRUE(FramesUntil([&] { return handler.GetDispatcher().IsIdle() && BlockFolders(archive) == 0; }));
  EXPECT_EQ(Requests("/ok?archived").size(), 0u) << "nothing of them was sent";
  Queue(handler, "{\"now\":1}", 1);
  ASSERT_TRUE(FramesUntil([&] { return Requests("/ok?archived").size() == 1; }));
  // Two folders were deleted unsent, yet the count is 1: the one marked "d" had already been sent
  // and is not a loss. Once reported the count starts again, so the archived post below carries 0.
  EXPECT_EQ(Requests("/ok?archived")[0].Header("expired_session_dropped"), "1");
  // A fresh archived block is sent as it is, once the next block is done.
  archived("2.00000002", 60);
  // A new event gives the idle dispatcher a block to send, after which it turns to the archive and
  // finds the old one.
  Queue(handler, "{\"again\":1}", 1);
  ASSERT_TRUE(FramesUntil([&] {
    return Requests("/ok?archived").size() == 3 && handler.GetDispatcher().IsIdle() && BlockFolders(archive) == 0;
  }));
  int archivedPosts = 0;
  for (const PeerRequest& post : Requests("/ok?archived")) {
    // The archived post is found by its body, so the case does not depend on its place among the
    // three. The body carries the header from the block's own "s" file, not the running session's.
    if (post.body != "{\"header\":{\"old\":1},\"events\":[{\"from\":\"2.00000002\"}]}") continue;
    ++archivedPosts;
    EXPECT_EQ(post.Header("expired_session_dropped"), "0");
  }
  EXPECT_EQ(archivedPosts, 1);
}

TEST_F(CloudServices, ArchivedBlocksOlderThanTheOneBeingWrittenAreAllSentWhateverTheListingOrder) {
  CloudServiceHandler& handler = *Analytics();
  const std::string archive = handler.GetArchiveFolder();
  constexpr int kOlder = 16;
  for (int k = 1; k <= kOlder; ++k) {
    // The names run from "1.00000001" to "16.00000006"; the remainder keeps the part after the dot
    // at eight digits.
    const std::string name = std::to_string(k) + ".0000000" + std::to_string(k % 10);
    std::filesystem::create_directories(archive + "/" + name);
    WriteText(archive + "/" + name + "/e", "{\"older\":" + std::to_string(k) + "}\n");
    WriteText(archive + "/" + name + "/s", "{}");
    SetModificationTime(archive + "/" + name, wall.Now() - 60);
  }
  // A persisted event: the producer writes its block out at once and keeps writing to it.
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  Queue(handler, "{\"open\":1}", 2);
  // The open block must be on disk before the dispatcher starts, or its scan could finish without
  // ever meeting it and the case would prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return handler.GetProducer().GetPendingJobs() == 0; }));
  ASSERT_EQ(BlockFolders(archive), size_t(kOlder) + 1);
  // The file system lists folders in any order; the scan still reaches every older block before
  // it meets the producer's.
  ASSERT_TRUE(handler.StartEventDispatcher(Config("/ok?older"), {}));
  // Each older block holds one event, so 16 blocks give 16 posts. The archive never empties here,
  // because the producer's open block must be left alone.
  EXPECT_TRUE(FramesUntil([&] {
    return Requests("/ok?older").size() == size_t(kOlder) && handler.GetDispatcher().IsIdle();
  })) << Requests("/ok?older").size()
      << " of the older blocks sent";
  EXPECT_EQ(BlockFolders(archive), 1u) << "only the producer's block is left";
}

TEST_F(CloudServices, PersistedEventsAreWrittenAtOnceAndStopWritesTheBlockWithoutSendingIt) {
  CloudServiceHandler& handler = *Analytics();
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  SessionEventHandler& producer = handler.GetProducer();
  for (int i = 0; i < 3; ++i) Queue(handler, "{\"p\":" + std::to_string(i) + "}", 2);
  ASSERT_TRUE(WaitUntil([&] { return producer.GetPendingJobs() == 0; }));
  EXPECT_EQ(BlockFolders(handler.GetArchiveFolder()), 1u) << "written at once, no dispatcher running";
  // Either return value of the second start passes as long as the producer is still running. That
  // the old settings stay in force shows further down: a limit of 1 would have closed the block,
  // and the "s" file still holds "{}" instead of the new header.
  EXPECT_FALSE(handler.StartEventHandler("{\"new\":1}", 1, 1) && producer.GetState() != SessionEventHandler::kRunning)
      << "a start while running keeps the old header and limits";
  // This event has no persist flag, so the stop below is what has to bring it to disk.
  Queue(handler, "{\"p\":3}");
  ASSERT_TRUE(WaitUntil([&] { return producer.GetPendingJobs() == 0; }));
  EXPECT_TRUE(handler.StopEventHandler());
  // Checked without waiting: the stop must return only after the block has been written and left.
  EXPECT_EQ(producer.GetCurrentSlot(), SessionEventHandler::kNoBlock);
  const auto folder = *std::filesystem::directory_iterator(handler.GetArchiveFolder());
  const std::string events = ReadText(folder.path().string() + "/e");
  // An event with flags is stored with them in front, as in "(2)"; one with flags 0 has no prefix.
  // All four lines being in one file shows that persisting does not close the block.
  EXPECT_EQ(events, "(2){\"p\":0}\n(2){\"p\":1}\n(2){\"p\":2}\n{\"p\":3}\n");
  EXPECT_EQ(ReadText(folder.path().string() + "/s"), "{}");
}

TEST_F(CloudServices, TheFlushTimerClosesABlockFromTheFrameThatFirstSawItArmed) {
  CloudServiceHandler& handler = *Analytics();
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 60));
  SessionEventHandler& producer = handler.GetProducer();
  // Nine events stay one short of the limit of 10, so the timer is the only thing left that can
  // close the block.
  for (int i = 0; i < 9; ++i) Queue(handler, "{}");
  ASSERT_TRUE(WaitUntil([&] { return producer.GetPendingJobs() == 0; }));
  clock.Set(10);
  // The 60 seconds run from this frame and not from the moment of queueing: 10 + 60 = 70, so the
  // frame at 69 must leave the block open and the one at 70 must close it.
  GetPlayerLoopHooks().cloudWebServicesUpdate();  // sees the timer armed at 10
  clock.Set(69);
  GetPlayerLoopHooks().cloudWebServicesUpdate();
  EXPECT_NE(producer.GetCurrentSlot(), SessionEventHandler::kNoBlock);
  clock.Set(70);
  GetPlayerLoopHooks().cloudWebServicesUpdate();
  // The scheduler thread leaves the current slot before it writes the closed block.
  EXPECT_TRUE(WaitUntil([&] {
    return producer.GetCurrentSlot() == SessionEventHandler::kNoBlock && BlockFolders(handler.GetArchiveFolder()) == 1u;
  })) << "closed and archived";
}

TEST_F(CloudServices, SavedFilesAreRestoredAndUnsafeNamesRefused) {
  CloudServiceHandler& handler = *Analytics();
  EXPECT_TRUE(handler.SaveFile("empty", ""));
  std::string text;
  // Saving an empty text succeeds, but restoring it reports false, so a caller cannot tell an
  // empty file from a missing one by the result.
  EXPECT_FALSE(handler.RestoreFile("empty", text)) << "an empty file restores nothing";
  EXPECT_TRUE(handler.SaveFile("config", "{\"a\":1}"));
  EXPECT_TRUE(handler.RestoreFile("config", text));
  EXPECT_EQ(text, "{\"a\":1}");
  // The strings are std::string so that the last name keeps its embedded zero byte; the explicit
  // length 3 stops it from being cut to "a".
  for (const std::string& bad : std::vector<std::string>{"", "../escape", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(handler.SaveFile(bad, "x")) << bad;
    EXPECT_FALSE(handler.RestoreFile(bad, text)) << bad;
    EXPECT_FALSE(handler.SaveFileFromServerNative(bad, s_Peer.Url("/ok"), {})) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(documents.Path() + "/Velto/escape"));
}

TEST_F(CloudServices, DownloadsRunOneAtATimeAndReportTheirETagChange) {
  struct Listener : CloudServiceListener {
    void OnFileDownloaded(const std::string& name, const std::string& eTag, bool changed, int32_t status) override {
      seen.push_back(name + "|" + eTag + "|" + (changed ? "changed" : "same") + "|" + std::to_string(status));
    }
    void OnFileRestored(const std::string&, const std::string&, bool) override {}
    std::vector<std::string> seen;
  } listener;
  CloudServiceHandler& handler = *Analytics();
  handler.SetListener(&listener);
  ASSERT_TRUE(handler.SaveFile("tagged", "previous"));
  ASSERT_TRUE(handler.SaveFileFromServerNative("fresh", s_Peer.Url("/etag"), {}));
  // The tag in If-None-Match equals the one the peer serves at this path, so the reply is 304
  // without a new body, reported as "same".
  ASSERT_TRUE(handler.SaveFileFromServerNative("tagged", s_Peer.Url("/etag"), {{"If-None-Match", "\"v1\""}}));
  ASSERT_TRUE(handler.SaveFileFromServerNative("plain", s_Peer.Url("/ok"), {}));
  // No frame has run since the first call, so all three downloads still count, whether started or
  // waiting.
  EXPECT_EQ(handler.GetDownloadCount(), 3u);
  ASSERT_TRUE(FramesUntil([&] { return listener.seen.size() == 3; }));
  EXPECT_EQ(listener.seen[0], "fresh|\"v1\"|changed|200");
  EXPECT_EQ(listener.seen[1], "tagged|\"v1\"|same|304");
  // A reply without an ETag gives an empty tag and counts as changed, as there is nothing to
  // compare.
  EXPECT_EQ(listener.seen[2], "plain||changed|200");
  EXPECT_EQ(ReadText(handler.GetServiceFolder() + "/fresh"), "tagged body");
  EXPECT_EQ(ReadText(handler.GetServiceFolder() + "/tagged"), "previous") << "a 304 never writes the saved file";
  // The listener is a local of this case while the handler lives until TearDown, so the pointer
  // must be taken back before the listener goes.
  handler.SetListener(nullptr);
}

TEST_F(CloudServices, EditorAnalyticsHandlersLeaveTheUpdateListAndHandlersOutliveManagedReleases) {
  CloudServiceHandler* editor = manager->GetServiceHandler(2);
  ASSERT_TRUE(editor->Initialize("proj"));
  // True from Update asks for removal from the list of handlers updated each frame; the handler
  // itself stays in the manager.
  EXPECT_TRUE(editor->Update()) << "type 2 leaves the update list";
  CloudServiceHandler* analytics = Analytics();
  analytics->AddRef();
  analytics->Release();
  EXPECT_TRUE(analytics->IsInitialized()) << "the map's reference keeps it";
  EXPECT_EQ(manager->GetServiceHandler(1), analytics);
}

TEST_F(CloudServices, EventUrlsMustBeHttpsOrLoopbackInTestMode) {
  CloudServiceHandler& handler = *Analytics();
  ServiceConfig config;
  config.eventUrl = "http://10.1.2.3/x";
  EXPECT_FALSE(handler.StartEventDispatcher(config, {}));
  config.eventUrl = "https://stats.example.com/x";
  EXPECT_TRUE(handler.StartEventDispatcher(config, {})) << "accepted; nothing is queued, nothing is sent";
  EXPECT_TRUE(handler.StopEventDispatcher());
}

TEST_F(CloudServices, ABatchPastTheContinuousLimitWaitsThePauseAndRestartsTheCount) {
  CloudServiceHandler& handler = *Analytics();
  ServiceConfig config = Config("/ok?limit");
  config.continuousRequestLimit = 2;
  config.continuousRequestPause = 60;
  ASSERT_TRUE(handler.StartEventHandler("{}", 3, 60));
  ASSERT_TRUE(handler.StartEventDispatcher(config, {}));
  for (int i = 0; i < 3; ++i) Queue(handler, "{\"n\":" + std::to_string(i) + "}");
  DataDispatcher& dispatcher = handler.GetDispatcher();
  // The two conditions together show that the limit of 2 was reached: two posts went out, and the
  // pending wait of 60 is the pause, not a retry, since no request failed.
  ASSERT_TRUE(FramesUntil([&] { return Requests("/ok?limit").size() == 2 && dispatcher.GetPendingWait() == 60; }))
      << "the third batch is held";
  clock.Advance(59);
  for (int i = 0; i < 5; ++i) GetPlayerLoopHooks().cloudWebServicesUpdate();
  EXPECT_EQ(dispatcher.GetPendingWait(), 60);
  clock.Advance(1);
  ASSERT_TRUE(FramesUntil([&] { return Requests("/ok?limit").size() == 3 && dispatcher.IsIdle(); }));
  const std::vector<PeerRequest> posts = Requests("/ok?limit");
  EXPECT_EQ(posts[1].Header("continuous_request"), "2");
  // The pause starts the count afresh, so the third post carries 1 where an unbroken run would
  // give 3.
  EXPECT_EQ(posts[2].Header("continuous_request"), "1");
  // The header text "{}" still yields a header member; it is left out just for an empty text.
  EXPECT_EQ(posts[2].body, "{\"header\":{},\"events\":[{\"n\":2}]}");
}

TEST_F(CloudServices, APauseWithFlushClosesTheBlockAndAPauseWithoutOneHoldsTheTimer) {
  CloudServiceHandler& handler = *Analytics();
  SessionEventHandler& producer = handler.GetProducer();
  ASSERT_TRUE(handler.StartEventHandler("{}", 10, 5));
  Queue(handler, "{\"a\":1}");
  ASSERT_TRUE(WaitUntil([&] { return producer.GetPendingJobs() == 0; }));
  EXPECT_TRUE(handler.PauseEventHandler(false));
  EXPECT_FALSE(handler.PauseEventHandler(false)) << "already paused";
  // A jump of 100 is far past the flush time of 5, so a timer that still ran while paused would
  // close the block in the next frame.
  clock.Advance(100);
  GetPlayerLoopHooks().cloudWebServicesUpdate();
  EXPECT_NE(producer.GetCurrentSlot(), SessionEventHandler::kNoBlock) << "the timer does not run while paused";
  EXPECT_TRUE(handler.StartEventHandler("{}", 10, 5)) << "resumes";
  EXPECT_TRUE(handler.PauseEventHandler(true));
  // This wait runs no frames, so the flush timer cannot be what closes the block: the pause with
  // flush has to do it.
  EXPECT_TRUE(WaitUntil([&] {
    return producer.GetCurrentSlot() == SessionEventHandler::kNoBlock && BlockFolders(handler.GetArchiveFolder()) == 1u;
  })) << "closed and archived";
}
