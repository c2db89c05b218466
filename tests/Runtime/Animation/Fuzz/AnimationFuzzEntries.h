#pragma once
// Fuzz inputs of the animation runtime's readers of asset data: clip sampling over a hostile
// frame stream, and the clip-constant blob check over corrupt offsets and truncation followed by
// sampling of every blob that passes. Each must end without a crash, a hang or a read outside its
// bytes: every reader gets an exact-size copy, so a read beyond the end leaves the allocation.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Animation/Kinevra/AvatarOutputPose.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/BlobCheck.h"
#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/HumanIK.h"
#include "Runtime/Animation/Kinevra/HumanRetarget.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace kinevra::fuzz {

/// A curve store whose stream is the input after a 4-byte header (streamed, sampled, frame and
/// constant counts), sampled forward, at random and backward.
inline bool FuzzClipSampling(const uint8_t* data, size_t size) {
  if (size < 4) return true;
  const uint32_t s = data[0] % 17, d = data[1] % 5, f = data[2] % 8, c = data[3] % 5;
  std::vector<float> sampled(size_t(d) * f, 1.5f), constants(c, 2.5f);
  std::unique_ptr<uint8_t[]> stream(new uint8_t[size - 4 ? size - 4 : 1]);
  if (size > 4) std::memcpy(stream.get(), data + 4, size - 4);
  // The record sits in a block of its own so that its offset pointers reach the heap arrays.
  auto curves = std::make_unique<ClipCurveData>();
  curves->m_StreamSize = uint32_t(size - 4);
  curves->m_Stream = size > 4 ? stream.get() : nullptr;
  curves->m_StreamedCurveCount = s;
  curves->m_SampledCurveCount = d;
  curves->m_FrameCount = int32_t(f);
  curves->m_SampleRate = 30.0f;
  curves->m_SampledValues = sampled.empty() ? nullptr : sampled.data();
  curves->m_ConstantCurveCount = c;
  curves->m_ConstantValues = constants.empty() ? nullptr : constants.data();
  memory::KinevraAllocator alloc;
  StreamedKeyCache* cache = CreateStreamedKeyCache(*curves, int32_t(s + d + c), alloc);
  CurveSampleBuffer* buffer = CreateClipSampleBuffer(*curves, alloc);
  bool sound = true;
  const float times[] = {-1.0f, 0.0f, 0.1f, 0.5f, 1.0f, 3.0f, 0.2f, 1e30f, -1e30f, 0.7f};
  for (float t : times) {
    EvaluateAllCurves(*curves, t, *cache, *buffer);
    for (uint32_t i = 0; i < s + d + c + 1; ++i) EvaluateCurve(*curves, t, *cache, i);
    sound &= cache->cursor >= 0 && uint32_t(cache->cursor) <= curves->m_StreamSize;
  }
  DestroyCurveSampleBuffer(buffer, alloc);
  DestroyStreamedKeyCache(cache, alloc);
  return sound;
}

/// The bytes of a well-formed clip with streamed, sampled and constant curves, value deltas,
/// reference values and motion curves.
inline const std::vector<uint8_t>& SeedClipBlob() {
  static const std::vector<uint8_t> bytes = [] {
    fixtures::ClipDesc d;
    d.streamedCurves = 2;
    d.frames = {{0.0f, {{0, 0, 0, 2, 1}, {1, 1, 0, 0, 0}}}, {0.5f, {{0, 0, 0, 0, 7}}}, {1.0f, {{1, 0, 0, 0, 3}}}};
    d.sampledCurves = 2;
    d.sampleRate = 10.0f;
    d.sampled = {0, 1, 10, 11, 20, 21};
    d.constants = {5, 6, 7};
    d.deltas = std::vector<ValueDelta>(7, ValueDelta{0.0f, 1.0f});
    d.references = std::vector<float>(7, 0.5f);
    d.curveIds = {{0, 0}, {1, 2}, {2, 4}, {6, 5}, {7, 1}, {13, 6}};
    d.looping = true;
    fixtures::BlobBuilder b(1 << 14);
    fixtures::WriteClip(b, d);
    return b.Bytes();
  }();
  return bytes;
}

/// The bytes of a humanoid avatar over a 4-node skeleton.
inline const std::vector<uint8_t>& SeedAvatarBlob() {
  static const std::vector<uint8_t> bytes = [] {
    fixtures::BlobBuilder b(1 << 14);
    fixtures::WriteAvatar(b, fixtures::AvatarDesc{fixtures::SkeletonDesc{{-1, 0, 1, 2}, {100, 101, 555, 108}}, true});
    return b.Bytes();
  }();
  return bytes;
}

/// `seed` truncated by the first two input bytes and patched by the rest as (position low,
/// position high, xor) triples.
inline std::vector<uint8_t> Corrupt(const std::vector<uint8_t>& seed, const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = seed;
  if (size >= 2) {
    const size_t cut = size_t(data[0] | (data[1] << 8));
    if (cut && cut < bytes.size()) bytes.resize(cut);
  }
  for (size_t i = 2; i + 3 <= size; i += 3) {
    const size_t at = size_t(data[i] | (data[i + 1] << 8)) % bytes.size();
    bytes[at] ^= data[i + 2];
  }
  return bytes;
}

/// An avatar blob that passes the check is walked: node maps, poses to global, output records.
inline bool WalkAvatar(const std::vector<uint8_t>& bytes) {
  const fixtures::Blob blob(bytes);
  if (!IsAvatarConstantBlobSound(blob.Data(), blob.Size())) return true;
  const AvatarConstant* c = blob.Root<AvatarConstant>();
  memory::KinevraAllocator alloc;
  const SkeletonConstant* s = c->m_AvatarSkeleton.Get();
  if (s && c->m_DefaultPose.Get()) {
    SkeletonPose* g = CreateSkeletonPose(s, alloc);
    SkeletonPoseComputeGlobal(s, c->m_DefaultPose.Get(), g);
    DestroySkeletonPose(g, alloc);
  }
  AvatarConstant* made =
      CreateAvatarConstant(c->m_AvatarSkeleton.Get(), nullptr, nullptr, c->m_Human.Get(), c->m_RootMotionSkeleton.Get(),
                           c->m_RootMotionBoneIndex, c->m_RootMotionBoneX, alloc);
  AvatarOutput* out = CreateAvatarOutput(made, false, true, alloc);
  AvatarWorkspace* w = CreateAvatarWorkspace(made, alloc);
  DestroyAvatarWorkspace(w, alloc);
  DestroyAvatarOutput(out, alloc);
  DestroyAvatarConstant(made, alloc);
  return true;
}

/// The bytes of the rigged humanoid (joint frames, fingers) under a scene root.
inline const std::vector<uint8_t>& SeedRiggedHumanoidBlob() {
  static const std::vector<uint8_t> bytes = [] {
    fixtures::BlobBuilder b(1 << 16);
    fixtures::AvatarDesc d;
    d.skeleton = fixtures::HumanoidAvatarSkeleton();
    d.human = d.riggedHuman = true;
    fixtures::WriteAvatar(b, d);
    return b.Bytes();
  }();
  return bytes;
}

/// A humanoid avatar blob that passes the check is evaluated: a bent muscle pose retargeted
/// with the feet stabilised, every limb goal, hint and the look-at weighted, IK, twist and the
/// avatar output pose, twice (the second time with the first's memory).
inline bool EvaluateHumanoid(const std::vector<uint8_t>& bytes) {
  const fixtures::Blob blob(bytes);
  if (!IsAvatarConstantBlobSound(blob.Data(), blob.Size())) return true;
  const AvatarConstant* c = blob.Root<AvatarConstant>();
  if (!IsHumanoid(c)) return true;
  memory::KinevraAllocator alloc;
  AvatarInput* input = CreateAvatarInput(alloc);
  AvatarMemory* memory = CreateAvatarMemory(alloc);
  AvatarWorkspace* workspace = CreateAvatarWorkspace(c, alloc);
  AvatarOutput* output = CreateAvatarOutput(c, true, true, alloc);
  MusclePose* a = output->m_HumanPoseBaseOutput.Get();
  MusclePose* b = output->m_HumanPoseOutput.Get();
  InitMusclePose(a);
  InitMusclePose(b);
  for (int m = 0; m < kMuscleCount; ++m) a->m_MuscleValues[m] = 0.5f - 0.02f * float(m);
  input->m_DeltaTime = 1.0f / 30.0f;
  input->m_FootIK = 1;
  for (int pass = 0; pass < 2; ++pass) {
    RetargetMusclePose(c, input, output, memory, workspace, pass == 0);
    for (LimbGoal& g : b->m_Goals) {
      g.m_PositionWeight = g.m_RotationWeight = g.m_HintWeight = 1.0f;
      g.m_GoalX.t = g.m_GoalX.t + math::F4(0.1f, -0.2f, 0.05f, 0.0f);
    }
    b->m_LookAtTarget = math::F4(0.0f, 1.5f, 1.0f, 0.0f);
    b->m_LookAtWeights = math::F4(1.0f, 0.5f, 0.5f, 0.5f);
    SolveHumanIK(c, input, output, memory, workspace, pass == 0);
    FinishAvatarPose(c, input, output, memory, workspace);
  }
  DestroyAvatarOutput(output, alloc);
  DestroyAvatarWorkspace(workspace, alloc);
  DestroyAvatarMemory(memory, alloc);
  DestroyAvatarInput(input, alloc);
  return true;
}

/// The bytes of a controller of two layers over one state machine of two states, one of them
/// playing a 1D blend tree, with transitions, conditions and parameters of every kind.
inline const std::vector<uint8_t>& SeedControllerBlob() {
  static const std::vector<uint8_t> bytes = [] {
    fixtures::ControllerDesc d;
    d.parameters = {{11, kFloatType, 0.5f}, {12, kBoolType, 1.0f}, {13, kIntType, 3.0f}, {14, kTriggerType, 0.0f}};
    fixtures::BlendNodeDesc root;
    root.paramX = 11;
    root.children = {1, 2};
    root.thresholds = {0, 1};
    fixtures::BlendNodeDesc a, c;
    a.clip = 0, c.clip = 1;
    fixtures::StateDesc idle{100, 1.0f, {{root, a, c}}, {{1, 0.1f, 0.9f, true, {{3, 11, 0.25f}, {1, 12}}}}};
    fixtures::StateDesc run{200, 2.0f, {}, {{0, 0.2f}}};
    d.stateMachines = {{0, 2, {idle, run}, {{0, 0.2f, 0.0f, false, {{6, 13, 3.0f}}}}}};
    d.layers = {{0, 0, 0, 1.0f}, {0, 1, 1, 0.5f, true, true}};
    fixtures::BlobBuilder b(1 << 14);
    fixtures::WriteController(b, d);
    return b.Bytes();
  }();
  return bytes;
}

/// A controller blob that passes the check has every blend tree evaluated with its parameters.
inline bool WalkController(const std::vector<uint8_t>& bytes) {
  const fixtures::Blob blob(bytes);
  if (!IsControllerConstantBlobSound(blob.Data(), blob.Size())) return true;
  const ControllerConstant& c = *blob.Root<ControllerConstant>();
  memory::KinevraAllocator alloc;
  BlendTreeWorkspaceSet* set = CreateBlendTreeWorkspaceSet(1, 64, 64, alloc);
  const BlendTreeInput in{c.m_ValueLayout.Get(), c.m_DefaultValues.Get()};
  for (uint32_t m = 0; m < c.m_StateMachineCount; ++m) {
    const StateMachineConstant& sm = *c.m_StateMachineArray[m];
    for (uint32_t s = 0; s < sm.m_StateCount; ++s) {
      const StateConstant& state = *sm.m_States[s];
      for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
        EvaluateBlendTree(*state.m_BlendTrees[t], in, set->m_Outputs[0], set->m_Workspaces[0], {});
    }
  }
  DestroyBlendTreeWorkspaceSet(set, alloc);
  return true;
}

/// The seed clip, avatar, humanoid and controller blobs, corrupted by the input, then checked; a
/// blob that passes is sampled, walked or evaluated.
inline bool FuzzKinevraBlobWalk(const uint8_t* data, size_t size) {
  WalkAvatar(Corrupt(SeedAvatarBlob(), data, size));
  EvaluateHumanoid(Corrupt(SeedRiggedHumanoidBlob(), data, size));
  WalkController(Corrupt(SeedControllerBlob(), data, size));
  const std::vector<uint8_t> bytes = Corrupt(SeedClipBlob(), data, size);
  const fixtures::Blob blob(bytes);
  if (!IsClipConstantBlobSound(blob.Data(), blob.Size())) return true;
  const ClipConstant& clip = *blob.Root<ClipConstant>();
  memory::KinevraAllocator alloc;
  const ClipCurveData* curves = clip.m_CurveData.Get();
  bool sound = true;
  if (curves) {
    StreamedKeyCache* cache = CreateStreamedKeyCache(*curves, int32_t(ClipCurveData::CurveCount(*curves)), alloc);
    CurveSampleBuffer* buffer = CreateClipSampleBuffer(*curves, alloc);
    for (float t : {0.0f, 0.3f, 0.9f, 0.1f, 2.5f}) {
      EvaluateAllCurves(*curves, t, *cache, *buffer);
      ClipSampleInput in;
      in.m_PreviousTime = t * 0.5f;
      in.m_Time = t;
      MotionResult m;
      EvaluateGenericRootMotion(clip, in, m, *cache);
      sound &= uint32_t(cache->cursor) <= curves->m_StreamSize;
    }
    DestroyCurveSampleBuffer(buffer, alloc);
    DestroyStreamedKeyCache(cache, alloc);
  }
  return sound;
}

}  // namespace kinevra::fuzz
