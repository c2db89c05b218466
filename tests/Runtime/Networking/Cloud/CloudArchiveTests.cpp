// The cloud services' scheduler, event blocks and their archive folders, batch bodies, and the
// REST layer's header parsing and file downloader.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/Networking/Cloud/CloudJobScheduler.h"
#include "Runtime/Networking/Cloud/EventBlock.h"
#include "Runtime/Networking/Cloud/WWWRestClient.h"
#include "tests/Runtime/Networking/Cloud/CloudTestSupport.h"

using namespace VeltoEngine::CloudWebService;

namespace {

struct JobLog {
  std::mutex lock;
  std::vector<int> order;
  CloudJobScheduler* scheduler = nullptr;
};
struct Job {
  JobLog* log;
  int value;
};
void RecordJob(void* data) {
  Job* job = static_cast<Job*>(data);
  std::lock_guard<std::mutex> lock(job->log->lock);
  job->log->order.push_back(job->value);
}
void PostFollowUp(void* data) {
  Job* job = static_cast<Job*>(data);
  RecordJob(data);
  static Job followUp;
  followUp = {job->log, 100};
  job->log->scheduler->ScheduleJob(&RecordJob, &followUp);
}

std::string ArchiveFolder(const std::string& name) {
  const std::string folder = ProcessTempDir() + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

CloudEvent* Event(const std::string& text, uint32_t flags = 0) { return CloudEvent::Create(text, flags); }

void Add(EventBlock& block, const std::string& text, uint32_t flags = 0) {
  CloudEvent* event = Event(text, flags);
  block.AddEvent(event);
  event->Release();
}

}  // namespace

TEST(CloudJobScheduler, StartsOnceRunsEveryPostedJobInOrderBeforeStopReturns) {
  CloudJobScheduler scheduler;
  EXPECT_FALSE(scheduler.Stop()) << "never started";
  ASSERT_TRUE(scheduler.Start());
  EXPECT_FALSE(scheduler.Start()) << "already running";
  JobLog log;
  log.scheduler = &scheduler;
  Job jobs[10];
  for (int i = 0; i < 10; ++i) {
    jobs[i] = {&log, i};
    scheduler.ScheduleJob(i == 9 ? &PostFollowUp : &RecordJob, &jobs[i]);
  }
  EXPECT_TRUE(scheduler.Stop());
  EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100}))
      << "the follow-up a job posted while stopping ran too";
  EXPECT_FALSE(scheduler.IsRunning());
  EXPECT_TRUE(scheduler.Start()) << "it can start again";
}

TEST(EventBlock, IdIsCreationTimeAndCounterAndNamesTheFolderWithTheHeaderHash) {
  ManualWallClock wall(1700000123);
  EventBlock block;
  Add(block, "{\"a\":1}");
  EXPECT_EQ(block.created, 1700000123u);
  EXPECT_EQ(block.id, uint64_t(1700000123) * 100000u + block.counter);
  const std::string id = std::to_string(block.id);
  EXPECT_EQ(id.substr(0, 10), "1700000123");
  block.sessionHeader = "{\"s\":1}";
  uint64_t first = 0x12345678, second = 0x12345678;
  SpookyHash::Hash128(block.sessionHeader.data(), block.sessionHeader.size(), &first, &second);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(first & 0xFFFFFFFFu));
  EXPECT_EQ(MakeBlockFolderName(block.id, block.sessionHeader), id + "." + hex);
  EventBlock next;
  Add(next, "x");
  EXPECT_EQ(uint16_t(next.counter), uint16_t(block.counter + 1)) << "one process-wide counter";
}

TEST(EventBlock, WritesLinesAndReadsThemBackAcrossChunks) {
  EventBlock block;
  block.folder = ArchiveFolder("roundtrip");
  block.sessionHeader = "{\"session\":7}";
  block.key = "route";
  Add(block, "{\"a\":1}", 2);
  Add(block, "plain");
  Add(block, "two\r\nlines");  // a line break would split the archived line
  // Lines long enough that the 5000-byte file is read in three chunks, crossing borders.
  std::string longText(1600, 'x');
  for (int i = 0; i < 2; ++i) Add(block, longText + std::to_string(i));
  ASSERT_TRUE(block.Write());
  EXPECT_FALSE(block.dirty);
  const std::string folder = block.folder + "/" + block.name;
  const std::string events = ReadText(folder + "/e");
  EXPECT_EQ(events.substr(0, 34), "(2){\"a\":1}\nplain\ntwo  lines\nxxxxxx");
  EXPECT_GT(events.size(), 3200u);
  EXPECT_EQ(ReadText(folder + "/s"), "{\"session\":7}");
  EXPECT_EQ(ReadText(folder + "/g"), "route");

  EventBlock loaded;
  loaded.folder = block.folder;
  char buffer[2048];
  ASSERT_TRUE(loaded.Load(block.name, buffer, sizeof buffer));
  ASSERT_EQ(loaded.events.size(), 5u);
  EXPECT_EQ(loaded.events[0]->flags, 2u);
  EXPECT_EQ(loaded.events[0]->text, "{\"a\":1}");
  EXPECT_EQ(loaded.events[2]->text, "two  lines");
  EXPECT_EQ(loaded.events[4]->text, longText + "1");
  EXPECT_EQ(loaded.sessionHeader, "{\"session\":7}");
  EXPECT_EQ(loaded.key, "route");
  EXPECT_FALSE(loaded.Load("missing", buffer, sizeof buffer));
  EXPECT_FALSE(loaded.Load(block.name, nullptr, 0) && loaded.events.size() > 0) << "no buffer reads no events";
}

TEST(EventBlock, ArchivedLinePrefixes) {
  struct Case {
    const char* line;
    uint32_t flags;
    const char* text;
  } cases[] = {
      {"(2){\"a\":1}", 2, "{\"a\":1}"},
      {")x", 0, ")x"},
      {"(ab)x", 0, "(ab)x"},
      {"(5)", 5, ""},
      {"(7", 0, "(7"},
      {"plain", 0, "plain"},
      {"(0)(5)x", 0, "(5)x"},
      {"(-1)x", 0, "(-1)x"},
      {"( 5)x", 0, "( 5)x"},
      {"(5x)y", 0, "(5x)y"},
      {"()x", 0, "()x"},
      {"(4294967295)x", 4294967295u, "x"},
      {"(4294967296)x", 0, "(4294967296)x"},
      {"(00000000001)x", 0, "(00000000001)x"},
  };
  for (const Case& c : cases) {
    CloudEventList list;
    list.ParseLine(c.line, std::strlen(c.line));
    ASSERT_EQ(list.size(), 1u) << c.line;
    EXPECT_EQ(list[0]->flags, c.flags) << c.line;
    EXPECT_EQ(list[0]->text, c.text) << c.line;
  }
  CloudEventList empty;
  empty.ParseLine("", 0);
  EXPECT_TRUE(empty.empty());
  CloudEventList partial;
  ArchiveLineReader reader(partial);
  reader.Feed("a\nb", 3);
  reader.Feed("c\nd", 3);
  ASSERT_EQ(partial.size(), 2u) << "a last line without its line feed is dropped";
  EXPECT_EQ(partial[1]->text, "bc");
}

TEST(EventBlock, FlagFreeTextsThatLookLikeAPrefixOrAreEmptyReadBackUnchanged) {
  EventBlock block;
  block.folder = ArchiveFolder("ambiguous");
  const char* texts[] = {"", "(5)x", "(", "plain"};
  for (const char* text : texts) Add(block, text);
  Add(block, "", 3);
  ASSERT_TRUE(block.Write());
  EXPECT_EQ(ReadText(block.folder + "/" + block.name + "/e"), "(0)\n(0)(5)x\n(0)(\nplain\n(3)\n");
  EventBlock loaded;
  loaded.folder = block.folder;
  char buffer[64];
  ASSERT_TRUE(loaded.Load(block.name, buffer, sizeof buffer));
  ASSERT_EQ(loaded.events.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded.events[i]->flags, 0u) << i;
    EXPECT_EQ(loaded.events[i]->text, texts[i]) << i;
  }
  EXPECT_EQ(loaded.events[4]->flags, 3u);
}

TEST(EventBlock, BatchBodiesSkipEmptyTextsAndWriteTheHeaderOnlyWhenThereIsOne) {
  EventBlock block;
  Add(block, "a");
  Add(block, "");
  Add(block, "b");
  std::string body = "unchanged";
  EXPECT_EQ(block.WriteBatchBody(0, "header", "events", body), 0u);
  EXPECT_EQ(body, "unchanged");
  EXPECT_EQ(block.WriteBatchBody(3, "header", "events", body), 2u);
  EXPECT_EQ(body, "{\"events\":[a,b]}");
  EXPECT_EQ(block.WriteBatchBody(2, "header", "events", body), 1u);
  EXPECT_EQ(body, "{\"events\":[a]}");
  block.sessionHeader = "{\"h\":1}";
  block.WriteBatchBody(3, "hd", "ev", body);
  EXPECT_EQ(body, "{\"hd\":{\"h\":1},\"ev\":[a,b]}");
}

TEST(EventBlock, DeleteFolderOfAGoneFolderSucceedsAndTheFailureReportIsJsonRelativeToThePersistentPath) {
  EventBlock block;
  block.folder = ArchiveFolder("deletes");
  EXPECT_TRUE(block.DeleteFolder("never-there"));
  block.sessionHeader = "{\"h\":1}";
  block.name = "12.ab\"cd";
  block.eDeleted = false;
  block.eLocked = true;
  block.sDeleted = true;
  block.sLocked = false;
  EventBlock::SetReportPathPrefix(ProcessTempDir());
  std::string body;
  block.WriteDeleteFailureBody("header", "events", body);
  EXPECT_EQ(body,
            "{\"header\":{\"h\":1},\"events\":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{"
            "\"path\":\"deletes\",\"folder\":\"12.ab\\\"cd\",\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":1},"
            "{\"name\":\"s\",\"result\":1,\"locked\":0}]}}]}");
  EventBlock::SetReportPathPrefix(std::string());
}

TEST(EventBlock, ResetKeepsFolderOwnerAndSlot) {
  EventBlock block;
  block.folder = "f";
  block.slot = 3;
  Add(block, "a");
  block.name = "n";
  block.inUse = block.taken = true;
  block.Reset();
  EXPECT_EQ(block.folder, "f");
  EXPECT_EQ(block.slot, 3);
  EXPECT_TRUE(block.events.empty());
  EXPECT_TRUE(block.name.empty());
  EXPECT_EQ(block.id, 0u);
  EXPECT_FALSE(block.inUse || block.taken || block.dirty);
}

TEST(RestClient, ParseResponseHeaders) {
  struct Case {
    const char* text;
    const char* error;
    int32_t status;
  } cases[] = {
      {"Content-Type: a\r\nETag: x\r\n", nullptr, 200},
      {"HTTP/1.1 404 Not Found\r\nA: b\r\n", nullptr, 404},
      {"", nullptr, 200},
      {"HTTP/1.1 200 OK\r\n", "500 broke", 500},
      {"HTTP/1.1 200 OK\r\n", "no digits", 0},
      {"A:b\r\n", nullptr, 200},
  };
  for (const Case& c : cases) {
    WWWRestHeaderMap map;
    int32_t status = -1;
    ParseResponseHeaders(c.text, map, status, c.error);
    EXPECT_EQ(status, c.status) << c.text;
  }
  WWWRestHeaderMap map;
  int32_t status = 0;
  ParseResponseHeaders("Content-Type: a\r\nETag: x\r\nA:b\r\n", map, status, nullptr);
  EXPECT_EQ(map.size(), 2u) << "a colon without a space is no header";
  EXPECT_EQ(map["CONTENT-TYPE"], "a\r");
  EXPECT_EQ(map["ETAG"], "x\r");
}

TEST(RestClient, FileDownloaderCreatesItsFileAndASuccessWithoutBodyEmptiesIt) {
  const std::string folder = ArchiveFolder("downloads");
  RestFileDownloader downloader;
  EXPECT_FALSE(downloader.SetFilePath(folder)) << "a folder";
  const std::string path = folder + "/saved";
  ASSERT_TRUE(downloader.SetFilePath(path));
  EXPECT_EQ(ReadText(path), "") << "created empty";
  WriteText(path, "old");
  const uint8_t nothing = 0;
  EXPECT_EQ(downloader.OnData(&nothing, 0), 0u);
  downloader.OnSuccess();
  EXPECT_TRUE(downloader.IsDone());
  EXPECT_FALSE(downloader.HasFailed());
  EXPECT_EQ(ReadText(path), "") << "opened for writing, so emptied";
  downloader.Reset();
  EXPECT_FALSE(downloader.IsDone());
}

TEST(RestClient, OnlyHttpsOrLoopbackHttpInTestModeIsUsed) {
  struct Case {
    const char* url;
    bool normal, test;
  } cases[] = {
      {"https://stats.example.com/x", true, true},
      {"http://127.0.0.1:80/x", false, true},
      {"http://127.9.0.1/x", false, true},
      {"http://localhost:9/x", false, true},
      {"http://[::1]:9/x", false, true},
      {"http://10.0.0.1/x", false, false},
      {"http://127.0.0.1.example.com/", false, false},
      {"http://user@127.0.0.1/", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAllowedServiceUrl(c.url), c.normal) << c.url;
    ServiceTestModeScope test;
    EXPECT_EQ(IsAllowedServiceUrl(c.url), c.test) << c.url;
  }
}
