// Humanoid evaluation: 100 rigged humanoids per frame, each retargeted from a moving muscle pose
// with its feet stabilised, solved for four weighted limb goals, its twist distributed and its
// avatar pose written, as jobs on the job system's 1, 2 and 8 workers; against glm computing the
// same 24-bone local-to-global chain and a two-bone IK per limb in a plain loop on one thread, in
// one run.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/Kinevra/AvatarOutputPose.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/HumanIK.h"
#include "Runtime/Animation/Kinevra/HumanRetarget.h"
#include "Runtime/Animation/Kinevra/HumanTables.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace fx = kinevra::fixtures;
using namespace kinevra;

namespace {

constexpr int kHumanoids = 100;
constexpr float kFrameTime = 1.0f / 60.0f;

struct Humanoid {
  memory::KinevraAllocator alloc;
  AvatarInput* input = nullptr;
  AvatarMemory* memory = nullptr;
  AvatarWorkspace* workspace = nullptr;
  AvatarOutput* output = nullptr;
  float phase = 0.0f;
  Humanoid(const AvatarConstant* constant, float phaseOffset) : phase(phaseOffset) {
    input = CreateAvatarInput(alloc);
    memory = CreateAvatarMemory(alloc);
    workspace = CreateAvatarWorkspace(constant, alloc);
    output = CreateAvatarOutput(constant, true, true, alloc);
    InitMusclePose(output->m_HumanPoseBaseOutput.Get());
    InitMusclePose(output->m_HumanPoseOutput.Get());
    input->m_DeltaTime = kFrameTime;
    input->m_FootIK = 1;
  }
  ~Humanoid() {
    DestroyAvatarOutput(output, alloc);
    DestroyAvatarWorkspace(workspace, alloc);
    DestroyAvatarMemory(memory, alloc);
    DestroyAvatarInput(input, alloc);
  }
};

struct Crowd {
  fx::Blob blob;
  const AvatarConstant* constant = nullptr;
  std::vector<std::unique_ptr<Humanoid>> humanoids;
  float time = 0.0f;
  Crowd() {
    // The avatar skeleton is a scene root holding the rigged human skeleton.
    fx::AvatarDesc d;
    d.skeleton = fx::HumanoidAvatarSkeleton();
    d.human = d.riggedHuman = true;
    fx::BlobBuilder b;
    fx::WriteAvatar(b, d);
    blob = b.Finish();
    constant = blob.Root<AvatarConstant>();
    for (int i = 0; i < kHumanoids; ++i) humanoids.push_back(std::make_unique<Humanoid>(constant, 0.1f * float(i)));
  }
};

Crowd* g_Crowd = nullptr;

// One humanoid's frame: muscles swinging with time, the retarget with foot stabilisation, the
// four limb goals pulled a little off the pose, IK with twist and the avatar pose.
void HumanoidJob(void* data, unsigned index) {
  Crowd& crowd = *static_cast<Crowd*>(data);
  Humanoid& h = *crowd.humanoids[index];
  MusclePose* a = h.output->m_HumanPoseBaseOutput.Get();
  const float t = crowd.time + h.phase;
  for (int m = 0; m < kMuscleCount; ++m) a->m_MuscleValues[m] = 0.4f * std::sin(t + 0.3f * float(m));
  a->m_BodyX.t = math::F4(0.0f, 1.0f, 0.0f, 0.0f);
  RetargetMusclePose(crowd.constant, h.input, h.output, h.memory, h.workspace, true);
  MusclePose* b = h.output->m_HumanPoseOutput.Get();
  for (int g = 0; g < kGoalCount; ++g) {
    LimbGoal& goal = b->m_Goals[g];
    goal.m_GoalX.t = goal.m_GoalX.t + math::F4(0.02f * std::sin(t), 0.03f, 0.01f, 0.0f);
    goal.m_PositionWeight = 1.0f;
    goal.m_RotationWeight = 0.5f;
  }
  SolveHumanIK(crowd.constant, h.input, h.output, h.memory, h.workspace, true);
  FinishAvatarPose(crowd.constant, h.input, h.output, h.memory, h.workspace);
}

void BM_HumanoidFrame(benchmark::State& state) {
  CreateJobQueue(int(state.range(0)));
  {
    Crowd crowd;
    g_Crowd = &crowd;
    for (auto _ : state) {
      crowd.time += kFrameTime;
      JobCompletionToken token;
      SubmitParallelForJob(token, &HumanoidJob, &crowd, kHumanoids);
      WaitForJobCompletion(token);
    }
    benchmark::DoNotOptimize(crowd.humanoids[0]->output->m_SkeletonPoseOutput->m_X[5].t.x);
    state.SetItemsProcessed(int64_t(state.iterations()) * kHumanoids);
    g_Crowd = nullptr;
  }
  DestroyJobQueue();
}

// The peer: per humanoid, the 24 bones' local transforms made matrices and chained to global,
// then per limb the two-bone solve (law of cosines about the hint plane) rotating the top and
// middle joints, all with glm on one thread.
void BM_GlmChainAndTwoBoneIK(benchmark::State& state) {
  const fx::SkeletonDesc skeleton = fx::HumanoidSkeleton();
  const size_t n = skeleton.parents.size();
  struct Limb {
    int top, middle, end;
  };
  const Limb limbs[4] = {{2, 4, 6}, {3, 5, 7}, {14, 16, 18}, {15, 17, 19}};
  std::vector<glm::vec3> localT(n, glm::vec3(0.0f, 0.1f, 0.0f));
  std::vector<glm::quat> localQ(n, glm::quat(1, 0, 0, 0));
  std::vector<glm::mat4> global(n);
  float time = 0.0f;
  for (auto _ : state) {
    time += kFrameTime;
    for (int h = 0; h < kHumanoids; ++h) {
      const float t = time + 0.1f * float(h);
      for (size_t i = 0; i < n; ++i)
        localQ[i] = glm::normalize(glm::quat(1.0f, 0.2f * std::sin(t + float(i)), 0.1f, 0.0f));
      for (size_t i = 0; i < n; ++i) {
        glm::mat4 m = glm::mat4_cast(localQ[i]);
        m[3] = glm::vec4(localT[i], 1.0f);
        const int32_t p = skeleton.parents[i];
        global[i] = p < 0 ? m : global[size_t(p)] * m;
      }
      for (const Limb& l : limbs) {
        const glm::vec3 a(global[size_t(l.top)][3]), b(global[size_t(l.middle)][3]), c(global[size_t(l.end)][3]);
        const glm::vec3 goal = c + glm::vec3(0.02f * std::sin(t), 0.03f, 0.01f);
        const float ab = glm::length(b - a), bc = glm::length(c - b);
        const float ag = glm::clamp(glm::length(goal - a), 1e-4f, ab + bc - 1e-4f);
        const float cosB = glm::clamp((ab * ab + bc * bc - ag * ag) / (2.0f * ab * bc), -1.0f, 1.0f);
        const float cosNow = glm::clamp(glm::dot(glm::normalize(a - b), glm::normalize(c - b)), -1.0f, 1.0f);
        const glm::vec3 axis = glm::normalize(glm::cross(c - a, glm::vec3(0, 0, 1)) + glm::vec3(1e-6f));
        const glm::quat bend = glm::angleAxis(std::acos(cosNow) - std::acos(cosB), axis);
        const glm::vec3 reached = a + bend * (c - a);
        const glm::quat aim(glm::normalize(reached - a), glm::normalize(goal - a));
        localQ[size_t(l.middle)] = glm::normalize(bend * localQ[size_t(l.middle)]);
        localQ[size_t(l.top)] = glm::normalize(aim * localQ[size_t(l.top)]);
      }
      benchmark::DoNotOptimize(localQ[5]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kHumanoids);
}

}  // namespace

BENCHMARK(BM_HumanoidFrame)->ArgName("workers")->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlmChainAndTwoBoneIK)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
