// Geometry jobs run on job-system workers (four, whatever the machine has) and write into
// memory the device mapped; the device publishes it when a job is ended.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "tests/Runtime/GfxDevice/BufferWriteJobTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

// Atomic because several workers may finish at the same moment. WorkerScope sets it back to 0, so
// each test counts its own jobs.
std::atomic<int> g_JobsRun{0};

struct WorkerScope {
  // The processor count has to be overridden before the queue is created for it to affect the
  // number of workers: five processors give four.
  WorkerScope() {
    g_JobsRun = 0;
    SetProcessorCountOverride(5);
    CreateJobQueue();
  }
  // Takes things down in reverse: the queue goes first, then the override is lifted (0 means
  // none).
  ~WorkerScope() {
    DestroyJobQueue();
    SetProcessorCountOverride(0);
  }
};

// Fills its vertex memory with floats counting up from the user value, and its indices
// with 0, 1, 2, ...
void FillJob(void* raw) {
  // The start value travels inside the pointer-sized user data and is never dereferenced. Either
  // memory pointer may be null, and that part is then skipped, but the job still counts as run.
  GeometryJobData& data = *static_cast<GeometryJobData*>(raw);
  float base = float(reinterpret_cast<intptr_t>(data.userData));
  if (data.vertexData)
    for (uint32_t i = 0; i < data.vertexSize / 4; ++i) static_cast<float*>(data.vertexData)[i] = base + float(i);
  if (data.indexData)
    for (uint32_t i = 0; i < data.indexSize / 2; ++i) static_cast<uint16_t*>(data.indexData)[i] = uint16_t(i);
  g_JobsRun.fetch_add(1);
}

}  // namespace

TEST(GeometryJobs, JobsFillMappedRangesThatEndingPublishes) {
  // Declared before the device in every test here, so the device is destroyed first, while the job
  // queue still exists.
  WorkerScope workers;
  NullDeviceScope device;
  auto* vb = static_cast<NullGfxBuffer*>(device->CreateVertexBuffer());
  auto* ib = static_cast<NullGfxBuffer*>(device->CreateIndexBuffer());
  // Room for four jobs of 64 bytes each. The null data only reserves storage; the jobs provide the
  // contents.
  device->UpdateBuffer(vb, kGfxBufferUsageDynamic, 0, 64 * 4, nullptr, 0);
  device->UpdateBuffer(ib, kGfxBufferUsageDynamic, 0, 32, nullptr, 0);

  constexpr int kJobs = 4;
  GeometryJobData data[kJobs];
  GeometryJobInstruction jobs[kJobs];
  for (int i = 0; i < kJobs; ++i) {
    // Each job has its own handle here, so each one has to be ended by itself.
    jobs[i].handle = device->AllocateGeometryJobHandle();
    jobs[i].data = &data[i];
    jobs[i].userData = reinterpret_cast<void*>(intptr_t(100 * i));
    jobs[i].vertexBuffer = vb;
    jobs[i].vertexOffset = uint32_t(64 * i);
    jobs[i].vertexSize = 64;
  }
  jobs[0].indexBuffer = ib;
  // 32 bytes hold sixteen 16-bit indices, so the last one, at byte 30, must be 15.
  jobs[0].indexSize = 32;
  jobs[3].vertexOffset = 10000;  // past the buffer: the job gets no vertex memory
  device->ScheduleGeometryJobs(&FillJob, jobs, kJobs);
  // The results are read only after this loop, because ending a job is what publishes its mapped
  // range.
  for (int i = 0; i < kJobs; ++i) device->EndGeometryJob(jobs[i].handle);

  // The job without vertex memory is counted too: it ran, but had nothing to fill.
  EXPECT_EQ(g_JobsRun.load(), kJobs);
  EXPECT_EQ(data[3].vertexData, nullptr);
  EXPECT_EQ(data[3].vertexSize, 0u);
  for (int i = 0; i < 3; ++i) {
    // 64 bytes are 16 floats, so the last one, at byte 60, is the start value plus 15. Job 2, for
    // example, runs from 200 at byte 128 to 215 at byte 188.
    EXPECT_EQ(ReadFloat(vb->storage.data(), size_t(64 * i)), float(100 * i)) << i;
    EXPECT_EQ(ReadFloat(vb->storage.data(), size_t(64 * i + 60)), float(100 * i + 15)) << i;
  }
  uint16_t lastIndex;
  std::memcpy(&lastIndex, ib->storage.data() + 30, 2);
  EXPECT_EQ(lastIndex, 15);
  for (const GeometryJobInstruction& job : jobs) EXPECT_FALSE(device->IsGeometryJobHandleValid(job.handle));
}

// A handle is good for one use. Ending it again, ending 0 or scheduling with it must all be
// harmless and run nothing.
TEST(GeometryJobs, StaleHandlesAreIgnored) {
  WorkerScope workers;
  NullDeviceScope device;
  GeometryJobHandle handle = device->AllocateGeometryJobHandle();
  device->EndGeometryJob(handle);
  device->EndGeometryJob(handle);  // already ended
  device->EndGeometryJob(0);
  GeometryJobData data;
  GeometryJobInstruction job;
  job.handle = handle;  // stale: the job is not run
  job.data = &data;
  device->ScheduleGeometryJobs(&FillJob, &job, 1);
  device->EndAllGeometryJobs();
  EXPECT_EQ(g_JobsRun.load(), 0);
  GeometryJobHandle fresh = device->AllocateGeometryJobHandle();
  // The low 24 bits name the slot and the rest tells its uses apart, which is how an old handle to
  // a reused slot is recognised.
  EXPECT_NE(fresh, handle);
  EXPECT_EQ(fresh & 0x00FFFFFF, handle & 0x00FFFFFF);  // the slot is reused with a new generation
}

// Jobs with different strides are packed into one chunk. Each job starts at a multiple of its own
// stride, and the chunk's stride is the least common multiple of them all.
TEST(GeometryJobs, DynamicJobsShareOneChunkAtTheCommonStride) {
  WorkerScope workers;
  NullDeviceScope device;
  GeometryJobData data[2];
  GeometryJobInstruction jobs[2];
  jobs[0].handle = device->AllocateGeometryJobHandle();
  jobs[0].data = &data[0];
  jobs[0].userData = reinterpret_cast<void*>(intptr_t(0));
  jobs[0].vertexStride = 12;
  jobs[0].vertexCount = 3;  // 36 bytes
  jobs[0].indexCount = 3;
  // Both jobs share a handle, so a single EndGeometryJob finishes the two of them and releases the
  // chunk.
  jobs[1].handle = jobs[0].handle;
  jobs[1].data = &data[1];
  jobs[1].userData = reinterpret_cast<void*>(intptr_t(1000));
  jobs[1].vertexStride = 16;
  // Job 0 ends at byte 36, and the next multiple of 16 is 48. Two vertices of 16 bytes from there
  // make 80 bytes in all.
  jobs[1].vertexCount = 2;  // starts at 48
  DynamicVBOChunkHandle chunk;
  device->ScheduleDynamicGeometryJobs(&FillJob, jobs, 2, kPrimitiveTriangles, chunk);
  ASSERT_NE(chunk.vbPtr, nullptr);
  const DynamicVBOChunkInfo* info = device->GetDynamicVBO().FindChunkInfo(chunk);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->stride, 48u);         // lcm(12, 16)
  // 80 / 48 is rounded up, so the capacity covers the last, partly filled vertex.
  EXPECT_EQ(info->vertexCapacity, 2u);  // 80 bytes in 48-byte vertices
  EXPECT_EQ(info->indexCapacity, 3u);
  // The chunk stays unreleased while its jobs are outstanding; ending the handle below changes
  // that.
  EXPECT_FALSE(info->released);

  device->EndGeometryJob(jobs[0].handle);
  EXPECT_EQ(g_JobsRun.load(), 2);
  EXPECT_TRUE(info->released);
  EXPECT_EQ(static_cast<uint8_t*>(data[1].vertexData) - static_cast<uint8_t*>(data[0].vertexData), 48);
  // Job 1 asked for no indices, so it gets no index memory, although the chunk has some for job 0.
  EXPECT_EQ(data[1].indexData, nullptr);
  EXPECT_EQ(data[0].vertexCount, 3u);
  const uint8_t* vertices = static_cast<const uint8_t*>(chunk.vbPtr);
  EXPECT_EQ(ReadFloat(vertices, 32), 8.0f);     // job 0, float 8
  EXPECT_EQ(ReadFloat(vertices, 48), 1000.0f);  // job 1 starts here
  // Byte 76 is 28 bytes into job 1, so it holds float 7: 1000 + 7.
  EXPECT_EQ(ReadFloat(vertices, 76), 1007.0f);
}

// Many more jobs than workers, each with its own handle and chunk, all finished by one call.
// Drawing the chunks afterwards shows that each was released with its own data intact.
TEST(GeometryJobs, EndAllFinishesEveryOutstandingJob) {
  WorkerScope workers;
  NullDeviceScope device;
  constexpr int kJobs = 32;
  GeometryJobData data[kJobs];
  GeometryJobInstruction jobs[kJobs];
  DynamicVBOChunkHandle chunks[kJobs];
  for (int i = 0; i < kJobs; ++i) {
    jobs[i].handle = device->AllocateGeometryJobHandle();
    jobs[i].data = &data[i];
    jobs[i].vertexStride = 16;
    jobs[i].vertexCount = 4;
    device->ScheduleDynamicGeometryJobs(&FillJob, &jobs[i], 1, kPrimitiveQuads, chunks[i]);
  }
  // Has to come before the draws, which read what the jobs wrote.
  device->EndAllGeometryJobs();
  EXPECT_EQ(g_JobsRun.load(), kJobs);
  VertexInputAssignment assignment;
  assignment.Assign(kVertexInputPosition, kShaderChannelVertex);
  for (int i = 0; i < kJobs; ++i) device->GetDynamicVBO().DrawChunk(chunks[i], assignment, 1, nullptr, nullptr, 0);
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), size_t(kJobs));
  for (const NullDrawRecord& d : draws) {
    EXPECT_EQ(d.ranges[0].indexCount, 6u);               // one quad as two triangles
    EXPECT_EQ(ReadFloat(d.GetDrawnVertex(0), 4), 1.0f);  // vertex 0's second float
    EXPECT_FALSE(d.outOfRange);
  }
}

// The values checked below show what the job writes: 1000 times the range index, plus the
// request's user value, plus the word's position in the range. Word 1 of range 0 in request 0 is
// therefore 1, and word 0 of its range 1 is 1000.
TEST(BufferWriteJobs, EachRequestMapsItsRangesAndFinishingCommitsThemAndFreesTheHandle) {
  WorkerScope workers;
  NullDeviceScope device;
  auto* vb = static_cast<NullGfxBuffer*>(device->CreateVertexBuffer());
  auto* ib = static_cast<NullGfxBuffer*>(device->CreateIndexBuffer());
  device->UpdateBuffer(vb, kGfxBufferUsageDynamic, 0, 64, nullptr, 0);
  device->UpdateBuffer(ib, kGfxBufferUsageDynamic, 0, 16, nullptr, 0);

  BufferWriteJobData data[2];
  BufferWriteJobRequest requests[2];
  for (int i = 0; i < 2; ++i) {
    requests[i].handle = device->AllocateGeometryJobHandle();
    requests[i].data = &data[i];
    requests[i].userData = reinterpret_cast<void*>(intptr_t(100 * i));
  }
  // The first request writes three ranges; its third lies past the buffer and is not mapped.
  requests[0].ranges[0] = {vb, 0, 8};
  requests[0].ranges[1] = {ib, 4, 4};
  // Bytes 60 to 67 would run past the 64-byte buffer. It starts inside, but a range is mapped
  // whole or not at all.
  requests[0].ranges[2] = {vb, 60, 8};
  requests[0].rangeCount = 3;
  requests[1].ranges[0] = {vb, 32, 4};
  requests[1].rangeCount = 1;
  device->ExecuteBufferWriteJobs(&CountWordsJob, requests, 2);
  for (const BufferWriteJobRequest& request : requests) device->FinishBufferWriteJob(request.handle);

  // The refused range keeps its place in the count with a null pointer and size 0, so range
  // indices in the job still match those in the request.
  EXPECT_EQ(data[0].rangeCount, 3);
  EXPECT_EQ(data[0].mapped[2], nullptr);
  EXPECT_EQ(data[0].mappedSize[2], 0u);
  EXPECT_EQ(WordAt(vb->storage.data(), 0), 0u);
  EXPECT_EQ(WordAt(vb->storage.data(), 4), 1u);
  EXPECT_EQ(WordAt(vb->storage.data(), 8), 0u);  // outside every range
  // The index range starts at byte 4, so the word before it must stay untouched.
  EXPECT_EQ(WordAt(ib->storage.data(), 0), 0u);
  EXPECT_EQ(WordAt(ib->storage.data(), 4), 1000u);
  EXPECT_EQ(WordAt(vb->storage.data(), 32), 100u);
  for (const BufferWriteJobRequest& request : requests) EXPECT_FALSE(device->IsGeometryJobHandleValid(request.handle));
}

// One request has a stale handle and the other has no data record; neither may run.
TEST(BufferWriteJobs, StaleHandlesAndMissingDataAreNotRun) {
  WorkerScope workers;
  NullDeviceScope device;
  GeometryJobHandle stale = device->AllocateGeometryJobHandle();
  device->FinishBufferWriteJob(stale);
  device->FinishBufferWriteJob(stale);  // already finished
  device->FinishBufferWriteJob(0);
  BufferWriteJobData data;
  data.rangeCount = -7;  // a mark the device overwrites when it takes the record
  BufferWriteJobRequest requests[2];
  requests[0].handle = stale;
  requests[0].data = &data;
  requests[1].handle = device->AllocateGeometryJobHandle();  // live, but no data record
  requests[1].rangeCount = 99;
  device->ExecuteBufferWriteJobs(&CountWordsJob, requests, 2);
  // A null job function is passed over as well, with the same requests.
  device->ExecuteBufferWriteJobs(nullptr, requests, 2);
  // The handle is still live although its request was not run, so it has to be given back.
  device->FinishBufferWriteJob(requests[1].handle);
  EXPECT_EQ(data.rangeCount, -7) << "the stale request's record was never taken";
}

TEST(BufferWriteJobs, MoreRangesThanTheLimitAreCutToTheLimit) {
  WorkerScope workers;
  NullDeviceScope device;
  auto* vb = static_cast<NullGfxBuffer*>(device->CreateVertexBuffer());
  device->UpdateBuffer(vb, kGfxBufferUsageDynamic, 0, 16, nullptr, 0);
  BufferWriteJobData data;
  BufferWriteJobRequest request;
  request.handle = device->AllocateGeometryJobHandle();
  request.data = &data;
  // Only as many ranges are filled as the request can hold; the count set below claims five more.
  for (int32_t r = 0; r < kMaxBufferWriteRanges; ++r) request.ranges[r] = {vb, uint32_t(4 * r), 4};
  request.rangeCount = kMaxBufferWriteRanges + 5;
  device->ExecuteBufferWriteJobs(&CountWordsJob, &request, 1);
  device->FinishBufferWriteJob(request.handle);
  EXPECT_EQ(data.rangeCount, kMaxBufferWriteRanges);
  // Byte 12 is where range 3 begins. It is the last one kept, so the limit is four and the word is
  // 3 x 1000 = 3000.
  EXPECT_EQ(WordAt(vb->storage.data(), 12), uint32_t(kMaxBufferWriteRanges - 1) * 1000u);
}
