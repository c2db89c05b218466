// The cameras' renderer-culling jobs: block split per list, survivors in list order with the
// later blocks' moved behind block 0's, every list culled, with and without workers.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Lighting/RendererCulling.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

/// `count` renderers along x (from -20 in steps of 1, wrapping every 40) in layers 0..2.
struct RendererRow {
  // Nodes and bounds are parallel arrays: index i means the same renderer in both, and the culling
  // results are such indices. The nodes hold raw pointers, which stay valid while the vectors grow
  // because each renderer has its own allocation, but the row must outlive every job using it.
  explicit RendererRow(int count) {
    for (int i = 0; i < count; ++i) {
      renderers.push_back(std::make_unique<SceneTestRenderer>(Vector3f(float(i % 40) - 20.0f, 0, 0), uint32_t(i % 3)));
      SceneNode node;
      node.renderer = renderers.back().get();
      node.layer = uint32_t(i % 3);
      nodes.push_back(node);
      bounds.push_back(renderers.back()->GetWorldAABB());
    }
  }
  std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
};

/// Keeps layers 0 and 1 on the positive side of x = 0.
CullingParameters HalfSpaceParameters() {
  CullingParameters parameters;
  // Normal +x at distance 0, so the positive x side is the inside.
  const Plane plane(1, 0, 0, 0);
  SetCullingPlanes(parameters, &plane, 1);
  // Bits 0 and 1 are set, so every third renderer, the ones in layer 2, drops out whatever its
  // position.
  parameters.cullingMask = 0b011;
  return parameters;
}

// The reference answer: one plain loop with the same two tests. It yields ascending indices, so
// comparing against it also checks the order in which the blocks were joined.
std::vector<int32_t> Expected(const RendererRow& row, const CullingParameters& parameters, int32_t count) {
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < count; ++i)
    if (row.nodes[size_t(i)].layer != 2 && IntersectAABBPlanes(row.bounds[size_t(i)], parameters.planes, 1))
      expected.push_back(i);
  return expected;
}

std::vector<int32_t> Survivors(const CullResults& results, int32_t list) {
  return std::vector<int32_t>(results.surviving[list].begin(), results.surviving[list].end());
}

}  // namespace

TEST(RendererCulling, BlocksHoldAtLeast256RenderersAndAtMost16) {
  struct Case {
    // 300 renderers are over 256 and become two blocks of 150, while exactly 256 stay in one; the
    // 256 decides when to split and is not the smallest block size. With no workers nothing is
    // split. With 15 workers the count reaches its limit of 16, and 100000 / 16 = 6250.
    int count, workers, blocks, firstSize;
  } cases[] = {{300, 4, 2, 150}, {256, 4, 1, 256}, {300, 0, 1, 300}, {100000, 4, 10, 10000}, {100000, 15, 16, 6250}};
  for (const Case& c : cases) {
    // Sized for the largest block count, since the function writes into the caller's array.
    BlockRange blocks[16];
    EXPECT_EQ(PrepareRendererCullingBlocks(blocks, c.count, c.workers), c.blocks) << c.count << " on " << c.workers;
    EXPECT_EQ(blocks[0].rangeSize, c.firstSize) << c.count << " on " << c.workers;
  }
}

TEST(RendererCulling, LaterBlocksSurvivorsFollowBlockZeros) {
  RendererRow row(1000);
  // The three sources share the same arrays but differ in length, so a list culled with another
  // list's count would give a wrong result.
  CullingParameters parameters = HalfSpaceParameters();
  parameters.sources[kCullingSourceScene] = {row.nodes.data(), row.bounds.data(), 300};
  parameters.sources[kCullingSourceCameraIntermediate] = {row.nodes.data(), row.bounds.data(), 1000};
  parameters.sources[kCullingSourceExtraB] = {row.nodes.data(), row.bounds.data(), 7};
  EXPECT_EQ(CountNonEmptyRendererLists(parameters), 3);
  for (bool withWorkers : {false, true}) {
    if (withWorkers) CreateJobQueue();
    CullResults results;
    JobCompletionToken fence;
    ScheduleRendererCullingJobs(fence, JobCompletionToken(), parameters, results);
    // Without a job queue the culling is done inside the schedule call and leaves no fence. With
    // workers the fence is set, and the results may be read only after the wait.
    EXPECT_EQ(fence.IsEmpty(), !withWorkers);
    WaitForJobCompletion(fence);
    EXPECT_EQ(Survivors(results, kCullingSourceScene), Expected(row, parameters, 300));
    EXPECT_EQ(Survivors(results, kCullingSourceCameraIntermediate), Expected(row, parameters, 1000));
    EXPECT_EQ(Survivors(results, kCullingSourceExtraB), Expected(row, parameters, 7));
    EXPECT_TRUE(results.surviving[kCullingSourceRegistryIntermediate].empty());
    // The queue is taken down only after the wait, when no job can still be using the parameters
    // or results.
    if (withWorkers) DestroyJobQueue();
  }
}

// The parameters' user culling callback filters each block's survivors last, on the workers.
TEST(RendererCulling, TheUserCallbackFiltersEveryBlockLast) {
  RendererRow row(1000);
  CullingParameters parameters = HalfSpaceParameters();
  parameters.sources[kCullingSourceScene] = {row.nodes.data(), row.bounds.data(), 1000};
  std::atomic<int> calls{0};  // the blocks run on several workers
  // The jobs receive a pointer to this local counter, so the test must wait for them before the
  // counter goes out of scope.
  parameters.userCullingData = &calls;
  // The callback filters the index array in place and returns how many it kept. `kept` never
  // passes `i`, so no index is overwritten before it is read: {3, 4, 7, 8} becomes {4, 8, ...}
  // with a result of 2.
  parameters.userCullingCallback = [](const SceneNode*, const AABB*, int32_t* indices, size_t count, void* data) {
    ++*static_cast<std::atomic<int>*>(data);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
      if (indices[i] % 2 == 0) indices[kept++] = indices[i];
    return kept;
  };
  std::vector<int32_t> expected;
  for (int32_t i : Expected(row, parameters, 1000))
    if (i % 2 == 0) expected.push_back(i);
  CreateJobQueue();
  CullResults results;
  JobCompletionToken fence;
  ScheduleRendererCullingJobs(fence, JobCompletionToken(), parameters, results);
  WaitForJobCompletion(fence);
  EXPECT_EQ(Survivors(results, kCullingSourceScene), expected);
  // 1000 renderers are well over 256, so with workers there is more than one block and the
  // callback runs more than once.
  EXPECT_GE(calls, 2) << "once per block";
  DestroyJobQueue();
}

TEST(RendererCulling, NoRenderersSchedulesNothing) {
  CullingParameters parameters = HalfSpaceParameters();
  CullResults results;
  JobCompletionToken fence;
  // The queue is running here, so an empty fence can only mean that no job was scheduled, not that
  // the work was done on the spot.
  CreateJobQueue();
  ScheduleRendererCullingJobs(fence, JobCompletionToken(), parameters, results);
  EXPECT_TRUE(fence.IsEmpty());
  DestroyJobQueue();
}

TEST(RendererCulling, CompactingMovesEachBlocksSurvivorsBehindTheEarlierOnes) {
  BlockRange blocks[3] = {};
  blocks[0].startIndex = 0;
  blocks[1].startIndex = 4;
  blocks[2].startIndex = 8;
  // Each block writes its survivors from its own start index; -1 fills the slots after them. Block
  // 0's two stay, 5 moves from slot 4 to 2, and 9, 10, 11 move from slots 8 to 10 into 3 to 5,
  // making 6 in all.
  int32_t indices[12] = {1, 2, -1, -1, 5, -1, -1, -1, 9, 10, 11, -1};
  const size_t kept[3] = {2, 1, 3};
  ASSERT_EQ(CompactBlockSurvivors(indices, blocks, kept, 3), 6u);
  const int32_t expected[6] = {1, 2, 5, 9, 10, 11};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(indices[i], expected[i]) << i;
  // With zero blocks there is no block 0 to count either, so the total must be 0.
  EXPECT_EQ(CompactBlockSurvivors(indices, blocks, kept, 0), 0u);
}
