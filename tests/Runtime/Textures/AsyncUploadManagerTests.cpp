// The asynchronous upload manager: reads through a fake read service that the cases complete,
// the time slice (on a fake clock), the staging ring's size and growth, retirement in slot
// order, read failures, the conversion to scaled and padded copies, draining at shutdown, and
// requests queued from another thread while the device thread updates.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Reads are kept until the case completes them from an in-memory file.
struct FakeReads {
  // The commands are borrowed, not copied, so each must stay alive until it is completed. The
  // members are static because the hooks are plain static functions with no object to reach, and
  // they outlast a case, which is why SetUp resets them.
  static inline std::vector<AsyncReadCommand*> pending;
  static inline std::vector<uint8_t> file;
  static inline bool failing = false;
  // High-water mark of pending, taken at each request, so a case can tell how full the ring got
  // even after the reads have been completed.
  static inline size_t mostInFlight = 0;

  static void Reset(size_t fileSize) {
    pending.clear();
    failing = false;
    mostInFlight = 0;
    file.resize(fileSize);
    // The shift term tells neighbouring 256-byte blocks apart. i * 7 alone repeats every 256
    // bytes, so bytes 0 and 256 would both be 0; with the term byte 256 is 1792 + 1, which is 1 as
    // a byte.
    for (size_t i = 0; i < fileSize; ++i) file[i] = uint8_t(i * 7 + (i >> 8));
  }
  static void Request(AsyncReadCommand& command) {
    pending.push_back(&command);
    mostInFlight = std::max(mostInFlight, pending.size());
  }
  static void Complete(AsyncReadCommand& command) {
    // The offset is tested first so that the subtraction cannot wrap, and the two are not added,
    // as that sum could overflow. A 64-byte read starting 10 bytes before the end fails because 64
    // > 10.
    const bool inside = command.offset <= file.size() && command.size <= file.size() - command.offset;
    if (inside && !failing) std::memcpy(command.buffer, file.data() + command.offset, size_t(command.size));
    // Stored after the copy, because a reader that sees the done status may use the buffer at
    // once.
    command.status.store(inside && !failing ? kAsyncReadDone : kAsyncReadFailed);
  }
  // Stands in for blocking on one read by completing it on the spot. A command that is no longer
  // pending was completed earlier and needs nothing. The return right after the erase matters,
  // since the erase shifts the remaining entries.
  static void Wait(AsyncReadCommand& command) {
    for (size_t i = 0; i < pending.size(); ++i)
      if (pending[i] == &command) {
        Complete(command);
        pending.erase(pending.begin() + long(i));
        return;
      }
  }
  static void CompleteAll() {
    for (AsyncReadCommand* command : pending) Complete(*command);
    pending.clear();
  }
  // Completes one read out of turn. The index must be below pending.size(), and later entries move
  // down by one afterwards.
  static void CompleteOnly(size_t index) {
    Complete(*pending[index]);
    pending.erase(pending.begin() + long(index));
  }
};

bool LogHas(const LogCapture& log, const std::string& text) { return log.Text().find(text) != std::string::npos; }

// Every call of the clock moves it on by the step.
struct FakeClock {
  static inline uint64_t now = 0;
  static inline uint64_t step = 0;
  // Steps before it returns, so the first reading is already one step past now. With a step of 0
  // time stands still.
  static uint64_t Read() { return now += step; }
};

class AsyncUploadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReads::Reset(8u << 20);
    // A stopped clock keeps the time slice from running out, so a case that is not about time does
    // not depend on how fast it runs. A case that wants time to pass sets the step itself.
    FakeClock::now = 0, FakeClock::step = 0;
    manager = std::make_unique<AsyncUploadManager>();
    AsyncUploadReader reader;
    reader.request = &FakeReads::Request;
    reader.wait = &FakeReads::Wait;
    manager->SetReader(reader);
    manager->SetClock(&FakeClock::Read);
  }
  void TearDown() override {
    // Emptied before the manager is destroyed, so pending does not carry command pointers past the
    // manager's lifetime.
    FakeReads::CompleteAll();
    manager.reset();
  }

  /// A 2D RGBA32 request of one level, read from the fake file at the offset.
  AsyncUploadHandle Queue(int32_t id, int32_t width, int32_t height, uint64_t offset = 0, const char* name = "tex") {
    AsyncUploadRequest* request = manager->AcquireRequest();
    request->textureId = TextureID(id);
    // Set on every request although this helper leaves secondCopy alone. The offset of 1000 keeps
    // it apart from the first ids in use, so an unexpected upload to it would stand out.
    request->secondTextureId = TextureID(id + 1000);
    request->path = "/data/stream.resS";
    request->offset = offset;
    request->name = name;
    request->width = width, request->height = height;
    request->format = kTexFormatRGBA32;
    // One level at four bytes per texel: 4 x 4 gives 64 bytes, 256 x 256 gives 262144.
    request->chainBytes = uint32_t(width * height * 4);
    return manager->QueueRequest(request);
  }
  // What an upload read at the offset should contain. Offset plus size must stay within the 8 MB
  // fake file, as the iterators are not checked.
  std::vector<uint8_t> FileBytes(uint64_t offset, size_t size) const {
    return std::vector<uint8_t>(FakeReads::file.begin() + long(offset), FakeReads::file.begin() + long(offset + size));
  }

  UploadRecordingDevice device;
  std::unique_ptr<AsyncUploadManager> manager;
};

TEST_F(AsyncUploadManagerTest, ReadsThenUploadsOnALaterPassAndFreesTheRingWhenIdle) {
  const AsyncUploadHandle handle = Queue(5, 4, 4, 64);
  manager->Update(&device, 2, 4);
  ASSERT_EQ(FakeReads::pending.size(), 1u);
  EXPECT_EQ(FakeReads::pending[0]->size, 64u);
  EXPECT_EQ(FakeReads::pending[0]->offset, 64u);
  // The last argument of Update is the ring size in megabytes, so 4 gives 4194304 bytes although
  // the read needs just 64.
  EXPECT_EQ(manager->GetRingCapacity(), 4u << 20);
  EXPECT_TRUE(device.uploads.empty());
  // Issuing the read is not enough: the handle turns done in the pass that uploads.
  EXPECT_FALSE(AsyncUploadManager::IsUploadDone(handle));

  FakeReads::CompleteAll();
  manager->Update(&device, 2, 4);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].id, TextureID(5));
  EXPECT_EQ(device.uploads[0].bytes, FileBytes(64, 64));
  EXPECT_EQ(device.sampled, std::vector<TextureID>{TextureID(5)});
  EXPECT_EQ(device.labels, std::vector<std::string>{"tex"});
  EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
  // Nothing is left after the pass's uploads, so its sizing step already freed the ring.
  EXPECT_EQ(manager->GetBufferSize(), 0u);
  EXPECT_TRUE(manager->IsIdle());
}

TEST_F(AsyncUploadManagerTest, EachPassUploadsOnlyWithinItsTimeSlice) {
  struct Case {
    int32_t sliceMs;
    size_t uploadsPerPass;
  };
  // The cases share one manager, so each round has to end idle or its leftovers would count in the
  // next. With readings one millisecond apart, the expected uploads are one fewer than the slice
  // for 2 and 5, and none for 0.
  for (const Case& c : {Case{0, 0}, Case{2, 1}, Case{5, 4}}) {
    SCOPED_TRACE(c.sliceMs);
    device.uploads.clear();
    for (int32_t i = 0; i < 6; ++i) Queue(10 + i, 4, 4, uint64_t(i) * 64);
    manager->Update(&device, c.sliceMs, 4);  // issues the six reads
    FakeReads::CompleteAll();
    // Set after the pass that issues the reads, so time passes for the upload passes but not for
    // that one.
    FakeClock::step = 1000000;  // each clock reading is one millisecond later
    manager->Update(&device, c.sliceMs, 4);
    EXPECT_EQ(device.uploads.size(), c.uploadsPerPass);
    // Reads are retired and issued even when nothing may be uploaded.
    Queue(20, 4, 4);
    manager->Update(&device, c.sliceMs, 4);
    // The six earlier reads are completed and gone from pending, so the single entry is the
    // request just queued.
    EXPECT_EQ(FakeReads::pending.size(), 1u);
    FakeReads::CompleteAll();
    FakeClock::step = 0;  // drain what is left
    manager->Update(&device, 1, 4);
    manager->Update(&device, 1, 4);
    // Six requests from the start of the round plus the one queued later, whichever pass uploaded
    // them.
    EXPECT_EQ(device.uploads.size(), 7u);
    EXPECT_TRUE(manager->IsIdle());
  }
}

// With the margin an image takes 262148 bytes. Three take 786444, while four would take 1048592,
// which is 16 more than the 1048576 of the ring.
TEST_F(AsyncUploadManagerTest, ReadsInFlightNeverPassTheStagingBufferSize) {
  // Five 256 KB images through a 1 MB ring: three fit at once (each keeps a 4-byte margin).
  std::vector<AsyncUploadHandle> handles;
  for (int32_t i = 0; i < 5; ++i) handles.push_back(Queue(30 + i, 256, 256, uint64_t(i) << 18));
  int passes = 0;
  // The pass limit turns a manager that stops making progress into a failed check instead of an
  // endless loop.
  while (!manager->IsIdle() && passes < 20) {
    manager->Update(&device, 1, 1);
    EXPECT_LE(FakeReads::pending.size(), 3u);
    FakeReads::CompleteAll();
    ++passes;
  }
  // The check inside the loop is an upper bound. This one also demands that three reads really
  // were in flight together, so issuing them one at a time would fail here.
  EXPECT_EQ(FakeReads::mostInFlight, 3u);
  EXPECT_EQ(manager->GetLargestBufferSize(), 1u << 20);
  ASSERT_EQ(device.uploads.size(), 5u);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(device.uploads[size_t(i)].id, TextureID(30 + i));
    EXPECT_EQ(device.uploads[size_t(i)].bytes, FileBytes(uint64_t(i) << 18, 256 * 256 * 4));
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handles[size_t(i)]));
  }
}

TEST_F(AsyncUploadManagerTest, ASixMegabyteTextureGrowsTheRingAndUploadsOverSeveralFrames) {
  const AsyncUploadHandle handle = Queue(40, 1024, 1536);  // 6 MB of RGBA32
  manager->Update(&device, 2, 4);
  EXPECT_TRUE(FakeReads::pending.empty());  // does not fit the 4 MB ring yet
  EXPECT_EQ(manager->GetRingCapacity(), 4u << 20);
  manager->Update(&device, 2, 4);
  ASSERT_EQ(FakeReads::pending.size(), 1u);
  EXPECT_EQ(manager->GetRingCapacity(), 8u << 20);
  // The size includes the 4-byte margin, 6291460 bytes in all, while the capacity above has gone
  // up to 8 MB to hold it.
  EXPECT_EQ(manager->GetBufferSize(), 6u * 1048576u + 4u);
  FakeReads::CompleteAll();
  manager->Update(&device, 2, 4);
  ASSERT_EQ(device.uploads.size(), 1u);
  EXPECT_EQ(device.uploads[0].bytes, FileBytes(0, 6u << 20));
  EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
}

TEST_F(AsyncUploadManagerTest, ARequestLargerThanTheRingCapFailsWithoutGrowingIt) {
  LogCapture log;
  AsyncUploadRequest* request = manager->AcquireRequest();
  request->name = "huge";
  request->path = "/data/huge.resS";
  request->width = request->height = 16384;
  request->format = kTexFormatRGBA32;
  // 16384 x 16384 x 4 is exactly 2^30, so this is 1073741820 and still fits 32 bits. The 4-byte
  // margin brings the need back to 2^30.
  request->chainBytes = 16384u * 16384u * 4u - 4u;
  const AsyncUploadHandle handle = manager->QueueRequest(request);
  manager->Update(&device, 2, 4);
  manager->Update(&device, 2, 4);
  // Done means finished, not succeeded: a request that fails also releases whoever waits on its
  // handle.
  EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
  EXPECT_TRUE(FakeReads::pending.empty());
  EXPECT_LE(manager->GetLargestBufferSize(), AsyncUploadManager::kMaxStagingBytes);
  EXPECT_TRUE(LogHas(log, "async texture load: failed to load huge from /data/huge.resS"));
}

TEST_F(AsyncUploadManagerTest, ReadsRetireInSlotOrder) {
  Queue(50, 4, 4, 0);
  Queue(51, 4, 4, 64);
  manager->Update(&device, 2, 4);
  ASSERT_EQ(FakeReads::pending.size(), 2u);
  // Index 1 is the read of texture 51. Uploading it now would put it ahead of 50, so the next pass
  // must upload nothing.
  FakeReads::CompleteOnly(1);  // the later slot is done, the first still reading
  manager->Update(&device, 2, 4);
  EXPECT_TRUE(device.uploads.empty());
  FakeReads::CompleteAll();
  manager->Update(&device, 2, 4);
  ASSERT_EQ(device.uploads.size(), 2u);
  EXPECT_EQ(device.uploads[0].id, TextureID(50));
  EXPECT_EQ(device.uploads[1].id, TextureID(51));
}

TEST_F(AsyncUploadManagerTest, AFailedReadPrintsTheNameThenThePathAndStillFinishes) {
  LogCapture log;
  const AsyncUploadHandle handle = Queue(60, 4, 4, 0, "Rocks");
  manager->Update(&device, 2, 4);
  // Failure is decided when a read completes, not when it is requested, so setting this after the
  // pass that issued the read is early enough.
  FakeReads::failing = true;
  FakeReads::CompleteAll();
  manager->Update(&device, 2, 4);
  EXPECT_TRUE(device.uploads.empty());
  EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
  EXPECT_TRUE(LogHas(log, "async texture load: failed to load Rocks from /data/stream.resS"));
  manager->Update(&device, 2, 4);
  EXPECT_TRUE(manager->IsIdle());
}

TEST_F(AsyncUploadManagerTest, AConvertedRequestUploadsTheScaledCopyAndThePaddedCopyToTheSecondId) {
  AsyncUploadRequest* request = manager->AcquireRequest();
  request->textureId = TextureID(70);
  request->secondTextureId = TextureID(71);
  request->path = "/data/stream.resS";
  request->width = 3, request->height = 3;
  request->format = kTexFormatRGBA32;
  // 3 x 3 texels of four bytes. Both copies below are 4 x 4, which is where their 64 bytes come
  // from.
  request->chainBytes = 36;
  request->needsConversion = request->secondCopy = true;
  request->padded = {nullptr, 4, 4, kTexFormatRGBA32, 64, 1};
  request->scaled = {nullptr, 4, 4, kTexFormatRGBA32, 64, 1};
  const AsyncUploadHandle handle = manager->QueueRequest(request);
  manager->Update(&device, 2, 4);
  FakeReads::CompleteAll();
  manager->Update(&device, 2, 4);
  ASSERT_EQ(device.uploads.size(), 2u);
  EXPECT_EQ(device.uploads[0].id, TextureID(70));
  EXPECT_EQ(device.uploads[1].id, TextureID(71));
  const std::vector<uint8_t> source = FileBytes(0, 36);
  // The second upload is the padded copy. Its texel (3, 1) lies past the last source column, so x
  // is held at 2 and it must equal source texel 1 * 3 + 2 = 5, that is bytes 20 to 23.
  const std::vector<uint8_t>& padded = device.uploads[1].bytes;
  ASSERT_EQ(padded.size(), 64u);
  // The 3 x 3 image in the top-left corner, its last column and row repeated.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(padded[size_t((y * 4 + x) * 4 + c)], source[size_t((std::min(y, 2) * 3 + std::min(x, 2)) * 4 + c)]);
  EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
}

TEST_F(AsyncUploadManagerTest, DrainFinishesEveryRequestAtShutdown) {
  std::vector<AsyncUploadHandle> handles;
  for (int32_t i = 0; i < 3; ++i) handles.push_back(Queue(80 + i, 512, 512, uint64_t(i) << 20));
  manager->Update(&device, 0, 1);  // a 1 MB ring: one read in flight, two waiting
  // Nothing in this case completes a read by hand, so the drain has to get there through the
  // reader's wait function.
  manager->Drain(&device);
  for (const AsyncUploadHandle& handle : handles) EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
  EXPECT_EQ(device.uploads.size(), 3u);
  EXPECT_TRUE(manager->IsIdle());
}

TEST_F(AsyncUploadManagerTest, RequestsQueuedFromAnotherThreadAllFinishThroughTheReadThread) {
  char path[] = "/tmp/velto-async-upload-XXXXXX";
  // mkstemp writes the chosen name over the X characters, so path must be a writable array, and it
  // holds the real name from here on.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "wb");
  // The requests read at offsets up to 15 * 64 = 960, well within these 4096 bytes. As every byte
  // is the same, the check on the contents holds in whatever order the uploads arrive.
  std::vector<uint8_t> bytes(64 * 64, 0x5A);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  const bool ownsFileSystem = !GetFileSystem();
  if (ownsFileSystem) CreateFileSystem();
  CreateAsyncReadManager();
  manager->SetReader(AsyncUploadReader());
  manager->SetClock(nullptr);

  constexpr int kCount = 48;
  // Sized before the thread starts, so the producer fills separate elements and the vector does
  // not reallocate under it.
  std::vector<AsyncUploadHandle> handles(kCount);
  std::atomic<int> queued{0};
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      AsyncUploadRequest* request = manager->AcquireRequest();
      request->textureId = TextureID(100 + i);
      request->path = path;
      request->offset = uint64_t(i % 16) * 64;
      request->width = request->height = 4;
      request->format = kTexFormatRGBA32;
      request->chainBytes = 64;
      handles[size_t(i)] = manager->QueueRequest(request);
      // Counted after QueueRequest has returned, so a count of kCount means that the last request
      // is in the queue too.
      queued.fetch_add(1);
    }
  });
  // The device thread updates while requests arrive, however the two threads are scheduled: it
  // stops only once the producer has queued every request, and the drain then finishes them
  // (it waits on the read thread, never on time).
  for (bool allQueued = false; !allQueued;) {
    // Read before the update, so at least one update runs after the last request was seen as
    // queued.
    allQueued = queued.load() == kCount;
    manager->Update(&device, 1000, 1);
    if (!allQueued) std::this_thread::yield();
  }
  manager->Drain(&device);
  // Joined before the handles are read, since the producer writes them.
  producer.join();
  EXPECT_EQ(device.uploads.size(), size_t(kCount));
  for (const Upload& upload : device.uploads) EXPECT_EQ(upload.bytes, std::vector<uint8_t>(64, 0x5A));
  for (const AsyncUploadHandle& handle : handles) EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle));
  // Torn down in the reverse order of creation, after the drain has finished the requests. The
  // file system is destroyed only if this case made it.
  DestroyAsyncReadManager();
  if (ownsFileSystem) DestroyFileSystem();
  std::remove(path);
}

// Keeps the arguments of each frame step instead of uploading, so the case sees the settings that
// were chosen.
class StepRecordingDevice : public GfxDeviceNull {
 public:
  void UpdateAsyncUploads(int32_t timeSliceMs, int32_t bufferMegabytes) override {
    steps.emplace_back(timeSliceMs, bufferMegabytes);
  }
  std::vector<std::pair<int32_t, int32_t>> steps;
};

TEST(AsyncUploadSettings, TheFrameStepUsesTheQualityLevelsValuesOrTheProjectsTwoAndFour) {
  StepRecordingDevice device;
  SetMainGfxDevice(&device);
  UpdateAsyncTextureUploads();
  // The query fills both values through its references. The step before it ran with no query set
  // and must fall back to 2 ms and 4 MB.
  SetAsyncUploadSettingsQuery([](int32_t& slice, int32_t& megabytes) { slice = 7, megabytes = 16; });
  UpdateAsyncTextureUploads();
  SetAsyncUploadSettingsQuery(nullptr);
  // The device lives on this stack frame, so the global pointer must be cleared before it goes out
  // of scope.
  SetMainGfxDevice(nullptr);
  EXPECT_EQ(device.steps, (std::vector<std::pair<int32_t, int32_t>>{{2, 4}, {7, 16}}));
}

}  // namespace
