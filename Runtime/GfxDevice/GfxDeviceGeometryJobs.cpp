// Geometry jobs: job-system jobs that write vertices and indices straight into mapped device
// buffers or into one dynamic-VBO chunk, tracked by handles on the device. The device maps
// and publishes on its own thread; the jobs only fill memory.

#include <algorithm>
#include <numeric>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceInternal.h"

namespace {
constexpr uint32_t kReservedJobRecords = 128;
constexpr uint32_t kStackJobCount = 124;

uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
}  // namespace

int32_t GeometryJobTable::AddFence(const JobCompletionToken& token, int32_t users) {
  int32_t index;
  if (!freeFences.empty()) {
    index = freeFences.back();
    freeFences.pop_back();
  } else {
    index = int32_t(fences.size());
    fences.push_back(GeometryJobFence());
  }
  fences[size_t(index)].token = token;
  fences[size_t(index)].users = users;
  return index;
}

void GeometryJobTable::WaitForFence(int32_t fence) {
  if (fence < 0 || size_t(fence) >= fences.size()) return;
  WaitForJobCompletion(fences[size_t(fence)].token);
}

void GeometryJobTable::ReleaseFence(int32_t fence) {
  if (fence < 0 || size_t(fence) >= fences.size()) return;
  GeometryJobFence& f = fences[size_t(fence)];
  if (--f.users > 0) return;
  WaitForJobCompletion(f.token);  // never let a group outlive its fence slot
  f.users = 0;
  freeFences.push_back(fence);
}

template <class HandleOf, class Prepare>
void GfxDevice::RunMappedJobs(GeometryJobFunc function, uint32_t count, HandleOf handleOf, Prepare prepare) {
  GeometryJobTable& table = *m_GeometryJobs;
  table.records.reserve(kReservedJobRecords);

  dynamic_array<JobBatchEntry> jobs(kMemTempAlloc);
  dynamic_array<uint32_t> scheduled(kMemTempAlloc);
  jobs.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const GeometryJobHandle handle = handleOf(i);
    // A job whose handle is not live could never be ended: it is not run.
    if (!table.handles.IsValid(handle)) continue;
    uint32_t index = handle & 0x00FFFFFF;
    if (table.records.size() <= index) table.records.resize_initialized(index + 1);
    EndGeometryJobRecord(index);  // a handle scheduled again first finishes what it had
    void* data = prepare(i, table.records[index]);
    if (!data) continue;
    jobs.push_back({function, data});
    scheduled.push_back(index);
  }
  if (jobs.empty()) return;
  JobCompletionToken token;
  SubmitJobBatch(token, jobs.data(), int(jobs.size()));
  int32_t fence = table.AddFence(token, int32_t(scheduled.size()));
  for (uint32_t index : scheduled) table.records[index].fence = fence;
}

void* GfxDevice::MapRecordedRange(GeometryJobRecord& record, int32_t slot, const BufferWriteRange& range) {
  if (!range.buffer || range.byteSize == 0) return nullptr;
  void* mapped = BeginBufferWrite(range.buffer, range.byteOffset, range.byteSize);
  if (mapped) {
    record.buffers[slot] = range.buffer;
    record.bytes[slot] = range.byteSize;
  }
  return mapped;
}

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                     uint32_t count) {
  if (!function || !instructions || count == 0) return;
  RunMappedJobs(
      function, count, [&](uint32_t i) { return instructions[i].data ? instructions[i].handle : 0u; },
      [&](uint32_t i, GeometryJobRecord& record) -> void* {
        const GeometryJobInstruction& in = instructions[i];
        GeometryJobData& data = *in.data;
        data = GeometryJobData();
        data.userData = in.userData;
        data.vertexData = MapRecordedRange(record, 0, {in.vertexBuffer, in.vertexOffset, in.vertexSize});
        if (data.vertexData) data.vertexSize = in.vertexSize;
        data.indexData = MapRecordedRange(record, 1, {in.indexBuffer, in.indexOffset, in.indexSize});
        if (data.indexData) data.indexSize = in.indexSize;
        return in.data;
      });
}

void GfxDevice::ExecuteBufferWriteJobs(BufferWriteJobFunc function, const BufferWriteJobRequest* requests,
                                       uint32_t count) {
  if (!function || !requests || count == 0) return;
  RunMappedJobs(
      function, count, [&](uint32_t i) { return requests[i].data ? requests[i].handle : 0u; },
      [&](uint32_t i, GeometryJobRecord& record) -> void* {
        const BufferWriteJobRequest& in = requests[i];
        BufferWriteJobData& data = *in.data;
        data = BufferWriteJobData();
        data.userData = in.userData;
        data.rangeCount = std::clamp(in.rangeCount, 0, kMaxBufferWriteRanges);
        for (int32_t r = 0; r < data.rangeCount; ++r) {
          data.mapped[r] = MapRecordedRange(record, r, in.ranges[r]);
          data.mappedSize[r] = data.mapped[r] ? in.ranges[r].byteSize : 0;
        }
        return in.data;
      });
}

void GfxDevice::FinishBufferWriteJob(GeometryJobHandle handle) { GfxDevice::EndGeometryJob(handle); }

void GfxDevice::ScheduleDynamicGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                            uint32_t count, int32_t renderMode, DynamicVBOChunkHandle& chunk) {
  chunk = DynamicVBOChunkHandle();
  if (!function || !instructions || count == 0) return;
  GeometryJobTable& table = *m_GeometryJobs;
  if (!table.handles.IsValid(instructions[0].handle)) return;

  struct Placement {
    uint32_t vertexOffset;
    uint32_t indexOffset;
  };
  Placement onStack[kStackJobCount];
  dynamic_array<Placement> onHeap(kMemTempAlloc);
  Placement* placement = onStack;
  if (count > kStackJobCount) {
    onHeap.resize_uninitialized(count);
    placement = onHeap.data();
  }

  // One vertex area for all jobs, each starting at a multiple of its own stride; the
  // chunk's stride is the least common multiple of theirs.
  uint32_t commonStride = 1;
  for (uint32_t i = 0; i < count; ++i)
    if (instructions[i].vertexStride > 0) commonStride = std::lcm(commonStride, instructions[i].vertexStride);
  uint64_t vertexBytes = 0;
  uint64_t indexTotal = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const GeometryJobInstruction& in = instructions[i];
    uint32_t start = AlignUp(uint32_t(vertexBytes), in.vertexStride);
    placement[i].vertexOffset = start;
    placement[i].indexOffset = uint32_t(indexTotal);
    vertexBytes = uint64_t(start) + uint64_t(in.vertexStride) * in.vertexCount;
    indexTotal += in.indexCount;
  }
  uint64_t chunkVertices = (vertexBytes + commonStride - 1) / commonStride;

  bool granted = false;
  if ((chunkVertices > 0 || indexTotal > 0) && chunkVertices <= 0xFFFFFFFFu && indexTotal <= 0xFFFFFFFFu) {
    granted = GetDynamicVBO().GetChunk(commonStride, uint32_t(chunkVertices), uint32_t(indexTotal), renderMode, &chunk);
  }
  uint32_t firstIndex = instructions[0].handle & 0x00FFFFFF;
  if (table.records.size() <= firstIndex) table.records.resize_initialized(firstIndex + 1);
  EndGeometryJobRecord(firstIndex);
  GeometryJobRecord& record = table.records[firstIndex];
  if (granted) {
    record.hasChunk = true;
    record.chunk = chunk;
    record.chunkVertexCount = uint32_t(chunkVertices);
    record.chunkIndexCount = uint32_t(indexTotal);
  }

  dynamic_array<JobBatchEntry> jobs(kMemTempAlloc);
  jobs.reserve(count);
  uint8_t* vertexBase = granted ? static_cast<uint8_t*>(chunk.vbPtr) : nullptr;
  uint16_t* indexBase = granted ? static_cast<uint16_t*>(chunk.ibPtr) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const GeometryJobInstruction& in = instructions[i];
    if (!in.data) continue;
    GeometryJobData& data = *in.data;
    data.userData = in.userData;
    bool hasVertices = vertexBase && in.vertexCount > 0;
    bool hasIndices = indexBase && in.indexCount > 0;
    data.vertexData = hasVertices ? vertexBase + placement[i].vertexOffset : nullptr;
    data.indexData = hasIndices ? indexBase + placement[i].indexOffset : nullptr;
    data.vertexCount = hasVertices ? in.vertexCount : 0;
    data.indexCount = hasIndices ? in.indexCount : 0;
    data.vertexSize = hasVertices ? in.vertexCount * in.vertexStride : 0;
    data.indexSize = hasIndices ? in.indexCount * 2 : 0;
    jobs.push_back({function, in.data});
  }
  if (jobs.empty()) return;
  JobCompletionToken token;
  SubmitJobBatch(token, jobs.data(), int(jobs.size()));
  record.fence = table.AddFence(token, 1);
}

void GfxDevice::EndGeometryJobRecord(uint32_t index) {
  GeometryJobTable& table = *m_GeometryJobs;
  if (index >= table.records.size()) return;
  GeometryJobRecord& record = table.records[index];
  bool waited = false;
  for (int32_t r = 0; r < kMaxBufferWriteRanges; ++r) {
    if (!record.buffers[r]) continue;
    if (!waited) table.WaitForFence(record.fence);
    waited = true;
    CommitBufferWrite(record.buffers[r], record.bytes[r]);
  }
  if (record.hasChunk) {
    table.WaitForFence(record.fence);
    if (m_DynamicVBO && m_DynamicVBO->IsChunkValid(record.chunk))
      m_DynamicVBO->ReleaseChunk(record.chunk, record.chunkVertexCount, record.chunkIndexCount);
  }
  if (record.fence >= 0) table.ReleaseFence(record.fence);
  record = GeometryJobRecord();
}

void GfxDevice::EndGeometryJob(GeometryJobHandle handle) {
  GeometryJobTable& table = *m_GeometryJobs;
  if (!table.handles.IsValid(handle)) return;
  table.handles.Release(handle);
  EndGeometryJobRecord(handle & 0x00FFFFFF);
}

void GfxDevice::EndAllGeometryJobs() {
  for (uint32_t i = 0; i < m_GeometryJobs->records.size(); ++i) EndGeometryJobRecord(i);
}
