#include "Runtime/Textures/AsyncUploadManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Files/LoadingServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClasses.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

constexpr int32_t kSlotDone = kAsyncReadDone, kSlotReading = kAsyncReadQueued, kSlotFailed = kAsyncReadFailed,
                  kSlotIdle = kAsyncReadIdle;
constexpr int kPreparedCount = 32;

std::atomic<AsyncUploadManager*> s_Manager{nullptr};
std::atomic<AsyncUploadSettingsQuery> s_SettingsQuery{nullptr};

uint64_t SteadyNanoseconds() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint32_t RoundUpToPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < (1u << 31)) p <<= 1;
  return p;
}

uint64_t RoundUp4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

int32_t LoadCompletion(const AsyncUploadRequest& request) {
  return __atomic_load_n(&request.completion, __ATOMIC_ACQUIRE);
}

void BumpCompletion(AsyncUploadRequest& request) {
  int32_t next = LoadCompletion(request) + 1;
  if (next == 0) next = 1;  // 0 stands for "no upload" in handles
  __atomic_store_n(&request.completion, next, __ATOMIC_RELEASE);
}

// A non-owning record over staged bytes, so the conversion shares the texture's own copy code.
SharedTextureData* WrapStaged(uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t imageSize,
                              int32_t imageCount, int32_t mipCount) {
  SharedTextureData* data = NewSharedGfxData<SharedTextureData>(
      kMemGfxDevice, kMemGfxDevice, width, height, format, imageSize, imageCount, mipCount, false, false, size_t(0));
  const size_t bytes = size_t(uint32_t(imageSize)) * size_t(uint32_t(imageCount));
  data->pixels.assign_external(pixels, bytes, bytes);
  return data;
}

void ConvertStagedRequest(void* userData) {
  AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(userData);
  if (request.width <= 0 || request.height <= 0) return;
  SharedTextureData* source = WrapStaged(request.data, request.width, request.height, request.format,
                                         int32_t(request.chainBytes), request.imageCount, request.mipCount);
  const AsyncUploadImage& p = request.padded;
  SharedTextureData* padded =
      WrapStaged(p.pixels, p.width, p.height, p.format, p.imageSize, request.imageCount, p.mipCount);
  SharedTextureData* scaled = nullptr;
  if (request.uploadKind != kAsyncUploadKindPadOnly) {
    const AsyncUploadImage& s = request.scaled;
    scaled = WrapStaged(s.pixels, s.width, s.height, s.format, s.imageSize, request.imageCount, s.mipCount);
  }
  const int32_t levels = std::max(p.mipCount, scaled ? scaled->mipCount : 1);
  FillUploadCopies(*source, scaled, *padded, levels);
  source->Release(kMemGfxDevice);
  padded->Release(kMemGfxDevice);
  if (scaled) scaled->Release(kMemGfxDevice);
}

uint32_t ImageBytesWithMargin(const AsyncUploadImage& image, int32_t imageCount) {
  return uint32_t(image.imageSize) * uint32_t(imageCount) + uint32_t(GetUncompressedBytesPerPixel(image.format));
}

// The loading side's view of the manager.
class LoadingUploads final : public IAsyncTextureUploads {
 public:
  void Update() override { UpdateAsyncTextureUploads(); }
  AsyncTextureUpload QueryUpload(Object& texture) override {
    const AsyncUploadHandle handle = GetAsyncUploadHandle(texture);
    return {handle.request, uint64_t(uint32_t(handle.completion))};
  }
  uint32_t GetCurrentSequence(const void* record) override {
    return record ? uint32_t(LoadCompletion(*static_cast<const AsyncUploadRequest*>(record))) : 0u;
  }
};
LoadingUploads s_LoadingUploads;

bool RunStep(int32_t timeSliceMs, int32_t bufferMegabytes) {
  AsyncUploadManager* manager = s_Manager.load();
  if (!manager) return false;
  manager->Update(GetRenderThreadGfxDeviceOrMain(), timeSliceMs, bufferMegabytes);
  return !manager->IsIdle();
}

StartupCallbackRegistration s_Registration([](void*) { CreateAsyncUploadManager(); },
                                           [](void*) { DestroyAsyncUploadManager(); });

}  // namespace

// --- the manager ---------------------------------------------------------------------------------

AsyncUploadManager::AsyncUploadManager() : m_Clock(&SteadyNanoseconds) {
  m_Requests = LockFreeQueue::Create();
  m_Uploads = LockFreeQueue::Create();
  m_FreeNodes = LockFreeQueue::Create();
  m_FreeRequests = LockFreeStack::Create();
  for (int i = 0; i < kPreparedCount; ++i) {
    m_FreeNodes->Enqueue(LockFreeQueue::AllocateNode());
    m_FreeRequests->Push(NewWithLabel<AsyncUploadRequest>(kMemGfxDevice));
  }
}

AsyncUploadManager::~AsyncUploadManager() {
  // Every read must be over before its staging bytes go; what was never read is dropped.
  for (ReadSlot& slot : m_Slots) m_Reader.wait(slot.command);
  auto dropQueue = [&](LockFreeQueue* queue) {
    while (LockFreeQueueNode* node = queue->Dequeue()) {
      auto* request = static_cast<AsyncUploadRequest*>(node->GetPayload());
      if (request && !request->fence.IsEmpty()) GetJobQueue()->WaitForJobCompletion(request->fence);
      if (request) DeleteWithLabel(request, kMemGfxDevice);
      LockFreeQueue::FreeNode(node);
    }
  };
  dropQueue(m_Requests);
  dropQueue(m_Uploads);
  if (m_Deferred) DeleteWithLabel(m_Deferred, kMemGfxDevice);
  for (ReadSlot& slot : m_Slots)
    if (slot.request && slot.command.status.load() != kSlotIdle) {
      if (!slot.request->fence.IsEmpty()) GetJobQueue()->WaitForJobCompletion(slot.request->fence);
      DeleteWithLabel(slot.request, kMemGfxDevice);
    }
  while (LockFreeNode* node = m_FreeRequests->Pop())
    DeleteWithLabel(static_cast<AsyncUploadRequest*>(node), kMemGfxDevice);
  while (LockFreeQueueNode* node = m_FreeNodes->Dequeue()) LockFreeQueue::FreeNode(node);
  LockFreeQueue::Destroy(m_Requests);
  LockFreeQueue::Destroy(m_Uploads);
  LockFreeQueue::Destroy(m_FreeNodes);
  LockFreeStack::Destroy(m_FreeRequests);
  if (m_Ring) FreeMemory(m_Ring, kMemGfxDevice);
}

void AsyncUploadManager::SetClock(Clock clock) { m_Clock = clock ? clock : &SteadyNanoseconds; }

LockFreeQueueNode* AsyncUploadManager::AcquireNode() {
  LockFreeQueueNode* node = m_FreeNodes->Dequeue();
  if (!node) node = LockFreeQueue::AllocateNode();
  node->SetNext(nullptr);
  node->SetPayload(nullptr);
  return node;
}

void AsyncUploadManager::ReleaseNode(LockFreeQueueNode* node) { m_FreeNodes->Enqueue(node); }

AsyncUploadRequest* AsyncUploadManager::AcquireRequest() {
  AsyncUploadRequest* request = static_cast<AsyncUploadRequest*>(m_FreeRequests->Pop());
  if (!request) return NewWithLabel<AsyncUploadRequest>(kMemGfxDevice);
  // A reused record keeps its completion counter: old handles must still see it move on.
  static_cast<AsyncUploadRequestFields&>(*request) = AsyncUploadRequestFields();
  return request;
}

AsyncUploadHandle AsyncUploadManager::QueueRequest(AsyncUploadRequest* request) {
  AsyncUploadHandle handle{request, LoadCompletion(*request)};
  LockFreeQueueNode* node = AcquireNode();
  node->SetPayload(request);
  m_RequestedCount.fetch_add(1, std::memory_order_acq_rel);
  m_Requests->Enqueue(node);
  return handle;
}

bool AsyncUploadManager::IsUploadDone(const AsyncUploadHandle& handle) {
  return !handle.request || LoadCompletion(*handle.request) != handle.completion;
}

bool AsyncUploadManager::IsIdle() const {
  return m_RequestedCount.load() == m_IssuedCount && m_IssuedCount == m_FinishedCount && !m_Ring;
}

void AsyncUploadManager::Update(GfxDevice* device, int32_t timeSliceMs, int32_t bufferMegabytes) {
  RetireReads();
  UploadReady(device, timeSliceMs);
  SizeBuffer(bufferMegabytes);
  IssueReads();
}

void AsyncUploadManager::RetireReads() {
  for (int handled = 0; handled < kReadSlotCount; ++handled) {
    ReadSlot& slot = m_Slots[m_RetireIndex];
    const int32_t status = slot.command.status.load(std::memory_order_acquire);
    if (status == kSlotReading || status == kSlotIdle) return;
    AsyncUploadRequest& request = *slot.request;
    if (status == kSlotDone) {
      if (request.needsConversion) {
        if (!request.jobStarted) {
          request.jobStarted = true;
          if (JobQueue* jobs = GetJobQueue())
            jobs->SubmitJob(request.fence, &ConvertStagedRequest, &request);
          else
            ConvertStagedRequest(&request);
        }
        if (!request.fence.IsEmpty() && !JobQueue::IsJobCompleted(request.fence)) return;
      }
      LockFreeQueueNode* node = AcquireNode();
      node->SetPayload(&request);
      m_Uploads->Enqueue(node);
    } else {
      FailRead(request);
    }
    slot.request = nullptr;
    slot.command.status.store(kSlotIdle, std::memory_order_release);
    m_RetireIndex = (m_RetireIndex + 1) % kReadSlotCount;
  }
}

void AsyncUploadManager::FailRead(AsyncUploadRequest& request) {
  ReleaseStaging(request);
  if (!request.fence.IsEmpty()) GetJobQueue()->WaitForJobCompletion(request.fence);
  PrintLog("async texture load: failed to load %s from %s\n", request.name.c_str(), request.path.c_str());
  Finish(request);
}

void AsyncUploadManager::Finish(AsyncUploadRequest& request) {
  ++m_FinishedCount;
  request.data = nullptr;
  request.fence.Reset();
  BumpCompletion(request);
  m_FreeRequests->Push(&request);
}

void AsyncUploadManager::UploadReady(GfxDevice* device, int32_t timeSliceMs) {
  const uint64_t start = m_Clock();
  const uint64_t budget = uint64_t(std::max(timeSliceMs, 0)) * 1000000u;
  while (m_Clock() - start < budget) {
    LockFreeQueueNode* node = m_Uploads->Dequeue();
    if (!node) return;
    AsyncUploadRequest& request = *static_cast<AsyncUploadRequest*>(node->GetPayload());
    ReleaseNode(node);
    if (!request.fence.IsEmpty()) GetJobQueue()->WaitForJobCompletion(request.fence);
    if (device) Upload(*device, request);
    ReleaseStaging(request);
    Finish(request);
  }
}

void AsyncUploadManager::Upload(GfxDevice& device, AsyncUploadRequest& request) {
  const bool mips = request.mipCount > 1;
  auto push = [&](TextureID id, bool hasMips) {
    request.sampling.ApplyOnDevice(device, uint32_t(id.m_ID), request.dimension, hasMips, request.colorSpace, 2);
  };
  if (request.dimension == kTextureDimension2D) {
    auto upload = [&](TextureID id, const uint8_t* bytes, uint32_t byteCount, int32_t width, int32_t height,
                      int32_t mipCount, int32_t format) {
      UploadTextureLevelsToDevice(id, bytes, byteCount, width, height, mipCount, format, request.uploadFlags,
                                  request.uploadKind, request.colorSpace, request.textureQuality, device);
      push(id, mipCount > 1);
    };
    if (!request.needsConversion) {
      upload(request.textureId, request.data, request.chainBytes, request.width, request.height, request.mipCount,
             request.format);
      if (request.secondCopy)
        upload(request.secondTextureId, request.data, request.chainBytes, request.width, request.height,
               request.mipCount, request.format);
    } else if (request.uploadKind == kAsyncUploadKindPadOnly) {
      const AsyncUploadImage& p = request.padded;
      upload(request.textureId, p.pixels, uint32_t(p.imageSize), p.width, p.height, p.mipCount, p.format);
    } else {
      const AsyncUploadImage& s = request.scaled;
      upload(request.textureId, s.pixels, uint32_t(s.imageSize), s.width, s.height, s.mipCount, s.format);
      if (request.secondCopy) {
        const AsyncUploadImage& p = request.padded;
        upload(request.secondTextureId, p.pixels, uint32_t(p.imageSize), p.width, p.height, p.mipCount, p.format);
      }
    }
  } else if (request.dimension == kTextureDimensionCube) {
    const uint64_t total = uint64_t(request.chainBytes) * 6u;
    device.UploadTextureCube(request.textureId, request.data, int32_t(std::min<uint64_t>(total, INT32_MAX)),
                             int32_t(request.chainBytes), request.width, request.format, request.mipCount,
                             request.uploadFlags, request.colorSpace);
    push(request.textureId, mips);
  } else {
    ErrorString("AsyncResourceUpload failed.");
  }
  if (!request.name.empty()) device.SetTextureDebugLabel(request.textureId, request.name.c_str());
}

void AsyncUploadManager::SizeBuffer(int32_t bufferMegabytes) {
  if (m_IssuedCount != m_FinishedCount) return;  // reads in flight write into the ring
  int32_t expected = m_IssuedCount;
  if (m_RequestedCount.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
    if (m_Ring) FreeMemory(m_Ring, kMemGfxDevice);
    m_Ring = nullptr;
    m_Capacity = m_BufferSize = m_WantedBufferSize = 0;
    m_IssuedCount = m_FinishedCount = 0;
    m_ReadPos = m_WritePos = m_DataEnd = 0;
    m_WrapCount = 0;
    return;
  }
  const uint64_t asked = uint64_t(uint32_t(std::max(bufferMegabytes, 0))) * 1048576u;
  m_WantedBufferSize = uint32_t(std::min<uint64_t>(std::max<uint64_t>(m_WantedBufferSize, asked), kMaxStagingBytes));
  if (m_WantedBufferSize > m_BufferSize || !m_Ring) {
    // Only an empty ring is replaced: every earlier reservation has been released.
    if (m_Ring) FreeMemory(m_Ring, kMemGfxDevice);
    m_BufferSize = std::max<uint32_t>(m_WantedBufferSize, 16);
    m_LargestBufferSize = std::max(m_LargestBufferSize, m_BufferSize);
    m_Capacity = RoundUpToPowerOfTwo(m_BufferSize);
    m_Ring = static_cast<uint8_t*>(AllocateMemory(m_Capacity, kMemGfxDevice, 16, __FILE__, __LINE__));
    m_ReadPos = m_WritePos = m_DataEnd = 0;
    m_WrapCount = 0;
  }
}

uint32_t AsyncUploadManager::StagingBytesFor(const AsyncUploadRequest& request) const {
  uint64_t bytes = uint64_t(request.chainBytes) * uint64_t(uint32_t(request.imageCount)) +
                   uint64_t(GetUncompressedBytesPerPixel(request.format));
  if (request.needsConversion) {
    bytes = RoundUp4(bytes) + ImageBytesWithMargin(request.padded, request.imageCount);
    if (request.uploadKind != kAsyncUploadKindPadOnly)
      bytes = RoundUp4(bytes) + ImageBytesWithMargin(request.scaled, request.imageCount);
  }
  bytes = RoundUp4(bytes);
  return bytes > kMaxStagingBytes ? UINT32_MAX : uint32_t(bytes);
}

bool AsyncUploadManager::Reserve(AsyncUploadRequest& request, uint32_t size) {
  if (!m_Ring || size > m_Capacity) return false;
  const bool empty = m_ReadPos == m_WritePos && m_WrapCount == 0;
  if (empty) m_ReadPos = m_WritePos = 0;
  uint32_t start = 0;
  if (m_WrapCount > 0) {
    // The live bytes run from the read position to the recorded end, then from 0 to the
    // write position; one byte stays free so that a full ring never looks empty.
    const uint32_t room = m_ReadPos > m_WritePos ? m_ReadPos - m_WritePos - 1 : 0;
    if (size > room) return false;
    start = m_WritePos;
  } else {
    const uint32_t atEnd = m_Capacity - m_WritePos;
    const uint32_t atStart = empty ? m_Capacity : (m_ReadPos > 0 ? m_ReadPos - 1 : 0);
    if (size <= atEnd) {
      start = m_WritePos;
    } else if (size <= atStart) {
      m_DataEnd = m_WritePos;
      m_WrapCount = 1;
      start = 0;
    } else {
      return false;
    }
  }
  m_WritePos = start + size;
  if (m_Reservations.empty()) m_ReservationBase = m_ReservationBase + m_ReservationHead, m_ReservationHead = 0;
  request.reservation = m_ReservationBase + m_Reservations.size();
  m_Reservations.push_back(Reservation{start, size, false});
  request.stagingBytes = size;
  request.data = m_Ring + start;
  return true;
}

void AsyncUploadManager::ReleaseStaging(AsyncUploadRequest& request) {
  if (!request.stagingBytes) return;
  request.stagingBytes = 0;
  const uint64_t index = request.reservation - m_ReservationBase;
  if (index >= m_Reservations.size()) return;
  m_Reservations[size_t(index)].released = true;
  // The read position moves only over the oldest reservations, in the order they were made.
  while (m_ReservationHead < m_Reservations.size() && m_Reservations[m_ReservationHead].released) {
    const Reservation& done = m_Reservations[m_ReservationHead++];
    // The first reservation at 0 after bytes at the end: the read position crosses the wrap.
    if (done.start == 0 && m_ReadPos != 0 && m_WrapCount > 0) --m_WrapCount;
    m_ReadPos = done.start + done.size;
  }
  if (m_ReservationHead == m_Reservations.size()) {
    m_ReservationBase += m_Reservations.size();
    m_Reservations.clear();
    m_ReservationHead = 0;
  }
}

void AsyncUploadManager::IssueReads() {
  if (!m_Ring) return;
  for (;;) {
    AsyncUploadRequest* request = m_Deferred;
    m_Deferred = nullptr;
    if (!request) {
      LockFreeQueueNode* node = m_Requests->Dequeue();
      if (!node) return;
      request = static_cast<AsyncUploadRequest*>(node->GetPayload());
      ReleaseNode(node);
    }
    ReadSlot& slot = m_Slots[m_IssueIndex];
    const uint32_t needed = StagingBytesFor(*request);
    if (needed == UINT32_MAX) {
      // Larger than any ring may grow: it can never be staged. It counts as issued so the
      // idle test still balances.
      ErrorString("Texture data too large for asynchronous upload");
      ++m_IssuedCount;
      PrintLog("async texture load: failed to load %s from %s\n", request->name.c_str(), request->path.c_str());
      Finish(*request);
      continue;
    }
    if (needed >= m_BufferSize) m_WantedBufferSize = std::max(m_WantedBufferSize, needed);
    if (slot.command.status.load(std::memory_order_acquire) != kSlotIdle || !Reserve(*request, needed)) {
      m_Deferred = request;
      return;
    }
    if (request->needsConversion) {
      uint8_t* next = request->data + RoundUp4(uint64_t(request->chainBytes) * uint32_t(request->imageCount) +
                                               uint32_t(GetUncompressedBytesPerPixel(request->format)));
      request->padded.pixels = next;
      if (request->uploadKind != kAsyncUploadKindPadOnly)
        request->scaled.pixels = next + RoundUp4(ImageBytesWithMargin(request->padded, request->imageCount));
    }
    slot.request = request;
    slot.command.path = request->path;
    slot.command.buffer = request->data;
    slot.command.size = uint64_t(request->chainBytes) * uint64_t(uint32_t(request->imageCount));
    slot.command.offset = request->offset;
    slot.command.kind = kAsyncReadKindRead;
    slot.command.status.store(kSlotReading, std::memory_order_release);
    ++m_IssuedCount;
    m_IssueIndex = (m_IssueIndex + 1) % kReadSlotCount;
    m_Reader.request(slot.command);
  }
}

void AsyncUploadManager::Drain(GfxDevice* device) {
  // Each pass waits for the reads, retires them, uploads everything ready and issues what
  // fits; two passes in a row that change nothing (a reader that never answers) end the drain
  // rather than hang.
  int32_t stalled = 0;
  while (!IsIdle() && stalled < 2) {
    for (ReadSlot& slot : m_Slots) m_Reader.wait(slot.command);
    const int32_t finished = m_FinishedCount, issued = m_IssuedCount;
    const uint32_t wanted = m_WantedBufferSize, size = m_BufferSize;
    Update(device, INT32_MAX / 1000000, 0);
    const bool moved =
        finished != m_FinishedCount || issued != m_IssuedCount || wanted != m_WantedBufferSize || size != m_BufferSize;
    stalled = moved ? 0 : stalled + 1;
  }
}

// --- process-wide access -------------------------------------------------------------------------

AsyncUploadManager* GetAsyncUploadManager() { return s_Manager.load(); }

void CreateAsyncUploadManager() {
  if (s_Manager.load()) return;
  s_Manager.store(NewWithLabel<AsyncUploadManager>(kMemGfxDevice));
  SetAsyncUploadStep(&RunStep);
  SetAsyncTextureUploads(&s_LoadingUploads);
}

void DestroyAsyncUploadManager() {
  AsyncUploadManager* manager = s_Manager.load();
  if (!manager) return;
  manager->Drain(GetRenderThreadGfxDeviceOrMain());
  SetAsyncUploadStep(nullptr);
  if (GetAsyncTextureUploads() == &s_LoadingUploads) SetAsyncTextureUploads(nullptr);
  s_Manager.store(nullptr);
  DeleteWithLabel(manager, kMemGfxDevice);
}

void SetAsyncUploadSettingsQuery(AsyncUploadSettingsQuery query) { s_SettingsQuery.store(query); }

void GetAsyncUploadSettings(int32_t& timeSliceMs, int32_t& bufferMegabytes) {
  timeSliceMs = 2;
  bufferMegabytes = 4;
  if (AsyncUploadSettingsQuery query = s_SettingsQuery.load()) query(timeSliceMs, bufferMegabytes);
}

void UpdateAsyncTextureUploads() {
  GfxDevice* device = GetMainGfxDeviceForUploads();
  if (!device) return;
  int32_t slice = 0, megabytes = 0;
  GetAsyncUploadSettings(slice, megabytes);
  device->UpdateAsyncUploads(slice, megabytes);
}

AsyncUploadHandle GetAsyncUploadHandle(Object& object) {
  if (!IsDerivedFrom(object.GetClassID(), kTexture2DClassID)) return {};
  return static_cast<Texture2D&>(object).GetAsyncUploadHandle();
}
