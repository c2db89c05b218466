#pragma once
// Background uploads of streamed texture pixels (stored beside the serialized file). Loading
// queues a request; the manager reads the bytes through the asynchronous read thread into one
// shared staging ring, converts them on a job worker when the device needs another size, and
// uploads a time-sliced share per frame on the thread that owns the device. One per process,
// made at start-up and drained and freed at shutdown. The ring has the quality level's buffer
// size, grown only for a request that cannot fit (capped) and freed when idle; the upload slice
// is the level's time slice, once a frame from the player loop and while a load integrates.
//
// Update runs on one thread at a time (the device's); requests are queued from any thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/TaggedPtr.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureSettings.h"

class GfxDevice;
class LockFreeQueue;
class LockFreeStack;
struct LockFreeQueueNode;

/// One converted image of a request: where it lies in the staging bytes and its layout.
struct AsyncUploadImage {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  int32_t format = 0;
  int32_t imageSize = 0;  // bytes of one image with its levels
  int32_t mipCount = 1;
};

/// Upload kinds beside the usage value: kind 6 pads without scaling.
enum : int32_t { kAsyncUploadKindPadOnly = 6 };

/// What a request carries, filled by the texture that streams (Texture2D::FillAsyncUploadRequest).
struct AsyncUploadRequestFields {
  TextureID textureId, secondTextureId;
  CoreString path;
  uint64_t offset = 0;
  CoreString name;          // the device debug label
  uint32_t chainBytes = 0;  // one image with its levels, as stored
  int32_t imageCount = 1;   // 6 for a cubemap
  int32_t width = 0, height = 0;
  int32_t format = 0;
  int32_t mipCount = 1;
  int32_t dimension = 2;   // 2 a 2D texture, 4 a cubemap
  int32_t uploadKind = 0;  // the texture's usage value
  uint32_t uploadFlags = 0;
  int32_t colorSpace = 0;
  int32_t textureQuality = 0;
  GLTextureSettings sampling;
  bool needsConversion = false;
  bool secondCopy = false;
  AsyncUploadImage padded, scaled;  // used with needsConversion

  // --- the manager's -----------------------------------------------------------------------------
  uint8_t* data = nullptr;  // the staged stored bytes
  uint32_t stagingBytes = 0;
  uint64_t reservation = 0;  // sequence number of its staging reservation
  JobCompletionToken fence;
  bool jobStarted = false;
};

/// A request record. Records are reused but never freed while the manager lives, so a handle
/// stays safe to ask.
struct AsyncUploadRequest : LockFreeNode, AsyncUploadRequestFields {
  /// Grows by one each time the request finishes; the handle keeps the value it had when
  /// queued (never 0). Written by Update only; read atomically from other threads.
  int32_t completion = 1;
};

/// What a caller keeps of a queued request.
struct AsyncUploadHandle {
  AsyncUploadRequest* request = nullptr;
  int32_t completion = 0;
  bool IsEmpty() const { return request == nullptr; }
};

/// How the manager reads: the asynchronous read thread unless a test installs its own.
struct AsyncUploadReader {
  void (*request)(AsyncReadCommand& command) = &AsyncReadManager::Request;
  void (*wait)(AsyncReadCommand& command) = &AsyncReadManager::WaitForRequest;
};

class AsyncUploadManager {
 public:
  static constexpr int kReadSlotCount = 32;
  /// No staging ring grows beyond this; a request that would need more fails.
  static constexpr uint32_t kMaxStagingBytes = 256u << 20;
  /// Monotonic nanoseconds; tests install their own.
  using Clock = uint64_t (*)();

  AsyncUploadManager();
  ~AsyncUploadManager();
  AsyncUploadManager(const AsyncUploadManager&) = delete;
  AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

  /// A record from the free list (or a new one), reset.
  AsyncUploadRequest* AcquireRequest();
  /// Queues the record; the handle tells when it finished.
  AsyncUploadHandle QueueRequest(AsyncUploadRequest* request);
  /// One pass: retire reads, upload within the slice, size the ring, issue reads. A null
  /// device finishes ready requests without uploading them.
  void Update(GfxDevice* device, int32_t timeSliceMs, int32_t bufferMegabytes);
  static bool IsUploadDone(const AsyncUploadHandle& handle);
  /// Waits for every read in flight, then updates until nothing is left (shutdown).
  void Drain(GfxDevice* device);

  void SetReader(const AsyncUploadReader& reader) { m_Reader = reader; }
  void SetClock(Clock clock);

  uint32_t GetBufferSize() const { return m_BufferSize; }
  uint32_t GetRingCapacity() const { return m_Capacity; }
  uint32_t GetLargestBufferSize() const { return m_LargestBufferSize; }
  bool IsIdle() const;

 private:
  struct ReadSlot {
    AsyncReadCommand command;
    AsyncUploadRequest* request = nullptr;
  };
  struct Reservation {
    uint32_t start = 0, size = 0;
    bool released = false;
  };

  void RetireReads();
  void UploadReady(GfxDevice* device, int32_t timeSliceMs);
  void SizeBuffer(int32_t bufferMegabytes);
  void IssueReads();
  void Upload(GfxDevice& device, AsyncUploadRequest& request);
  void Finish(AsyncUploadRequest& request);
  void FailRead(AsyncUploadRequest& request);
  uint32_t StagingBytesFor(const AsyncUploadRequest& request) const;
  bool Reserve(AsyncUploadRequest& request, uint32_t size);
  void ReleaseStaging(AsyncUploadRequest& request);
  LockFreeQueueNode* AcquireNode();
  void ReleaseNode(LockFreeQueueNode* node);

  AsyncUploadReader m_Reader;
  Clock m_Clock;
  std::atomic<int32_t> m_RequestedCount{0};
  int32_t m_IssuedCount = 0, m_FinishedCount = 0;
  uint32_t m_BufferSize = 0, m_WantedBufferSize = 0, m_LargestBufferSize = 0;
  LockFreeQueue* m_Requests = nullptr;
  LockFreeQueue* m_Uploads = nullptr;
  LockFreeQueue* m_FreeNodes = nullptr;
  LockFreeStack* m_FreeRequests = nullptr;
  AsyncUploadRequest* m_Deferred = nullptr;
  ReadSlot m_Slots[kReadSlotCount];
  int32_t m_IssueIndex = 0, m_RetireIndex = 0;

  // The staging ring and its reservations, released strictly in the order they were made.
  uint8_t* m_Ring = nullptr;
  uint32_t m_Capacity = 0;
  uint32_t m_ReadPos = 0, m_WritePos = 0, m_DataEnd = 0;
  int32_t m_WrapCount = 0;
  dynamic_array<Reservation> m_Reservations = dynamic_array<Reservation>(kMemGfxDevice);
  size_t m_ReservationHead = 0;
  uint64_t m_ReservationBase = 0;  // sequence number of m_Reservations[0]
};

/// The process's manager (null before start-up and after shutdown).
AsyncUploadManager* GetAsyncUploadManager();
void CreateAsyncUploadManager();
/// Drains the outstanding requests through the main device, then frees the manager.
void DestroyAsyncUploadManager();

/// The current quality level's "asyncUploadTimeSlice" (milliseconds) and
/// "asyncUploadBufferSize" (megabytes); the quality settings install the query. Without one
/// the project's quality data apply: 2 and 4.
using AsyncUploadSettingsQuery = void (*)(int32_t& timeSliceMs, int32_t& bufferMegabytes);
void SetAsyncUploadSettingsQuery(AsyncUploadSettingsQuery query);
void GetAsyncUploadSettings(int32_t& timeSliceMs, int32_t& bufferMegabytes);
/// Runs the device's upload step with the current settings (the player loop, once a frame).
void UpdateAsyncTextureUploads();
/// The upload handle of a Texture2D (or derived) object, else empty.
class Object;
AsyncUploadHandle GetAsyncUploadHandle(Object& object);
