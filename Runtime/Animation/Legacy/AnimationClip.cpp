/*
 * Keeps a clip's events, time range and list of playing states, and bakes its curves into one
 * table of samples for the animator. Reading a stored clip repairs the event order and sample
 * rate, drops the cached range and, for a clip that is not legacy, goes on to compile. Compiling
 * takes its time span from the cached range, so that cache has to be dropped after a change and
 * before a compile. The baked block and its bindings belong to the clip; a clip constant set from
 * elsewhere is used but not freed here.
 */
#include "Runtime/Animation/Legacy/AnimationClip.h"

#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Animation/Kinevra/HumanClip.h"
#include "Runtime/Animation/Kinevra/RootMotion.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {
AnimationClip::StateCallback g_StateCallback = nullptr;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Callers start from +infinity and -infinity, so the first range replaces both ends and an empty
// array changes nothing.
template <class Curves>
void Widen(const Curves& curves, float& start, float& stop) {
  for (const auto& c : curves) {
    const std::pair<float, float> range = c.curve.GetTimeRange();
    start = std::min(start, range.first);
    stop = std::max(stop, range.second);
  }
}
}  // namespace

// Since link addresses whatever points at this node, the list head or the previous node's next,
// both cases unlink alike. Removing B from A, B, C writes C into A.next and makes C.link address
// A.next. A second call finds a null link and does nothing.
void AnimationStateListNode::RemoveFromList() {
  if (!link) return;
  *link = next;
  if (next) next->link = link;
  next = nullptr;
  link = nullptr;
}

// The inverted range marks the cache as empty; GetRange computes it on first use.
AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CachedRange(kInfinity, -kInfinity) {}

// The callback runs first, while the list is still whole; nodes it leaves behind are then
// unlinked. The loop advances only because the head node's link addresses m_States, which code
// that inserts nodes must keep true.
AnimationClip::~AnimationClip() {
  if (g_StateCallback) g_StateCallback(nullptr, m_States);
  while (m_States) m_States->RemoveFromList();
  FreeCompiledCurves();
}

template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Legacy, "m_Legacy");
  transfer.Align();
  transfer.Transfer(m_RotationCurves, "m_RotationCurves");
  transfer.Transfer(m_EulerCurves, "m_EulerCurves");
  transfer.Transfer(m_PositionCurves, "m_PositionCurves");
  transfer.Transfer(m_ScaleCurves, "m_ScaleCurves");
  transfer.Transfer(m_FloatCurves, "m_FloatCurves");
  transfer.Transfer(m_SampleRate, "m_SampleRate");
  transfer.Transfer(m_WrapMode, "m_WrapMode");
  transfer.Transfer(m_Events, "m_Events");
  if constexpr (TransferFunction::IsReading()) {
    // Stored events need not be in time order; firing them relies on it.
    std::stable_sort(m_Events.begin(), m_Events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    // The negated test also catches NaN, which fails every comparison. This comes before the
    // compile below, which divides by the rate.
    if (!(m_SampleRate > 0.0f) || !std::isfinite(m_SampleRate)) m_SampleRate = 60.0f;
    // Must precede the compile: a range cached before this read would otherwise set the span that
    // is sampled.
    NotifyChanged();
    if (!m_Legacy) CompileForAnimator();
  }
}

VELTO_INSTANTIATE_TRANSFER(AnimationClip)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AnimationClip)

void AnimationClip::SetAnimationClipStateCallback(StateCallback callback) { g_StateCallback = callback; }

// The range depends on the rate, because an object-reference curve ends one sample interval after
// its last key.
void AnimationClip::SetSampleRate(float rate) {
  m_SampleRate = rate;
  NotifyChanged();
}

// The binary search relies on the events already being in time order. With events at 0.5, 1 and 1,
// a new one at 1 goes in last.
void AnimationClip::AddEvent(const AnimationEvent& event) {
  auto at = std::upper_bound(m_Events.begin(), m_Events.end(), event.time,
                             [](float t, const AnimationEvent& e) { return t < e.time; });
  m_Events.insert(at, event);
  NotifyChanged();
}

void AnimationClip::ClearEvents() {
  m_Events.clear();
  NotifyChanged();
}

// Does not itself rebuild the compiled curves: they keep their old samples until
// CompileForAnimator runs again.
void AnimationClip::NotifyChanged() {
  m_CachedRange = {kInfinity, -kInfinity};
  if (g_StateCallback) g_StateCallback(this, m_States);
}

std::pair<float, float> AnimationClip::GetRange() {
  // One end that differs from the empty mark is enough to show that a range is cached.
  if (m_CachedRange.first != kInfinity || m_CachedRange.second != -kInfinity) return m_CachedRange;
  float start = kInfinity, stop = -kInfinity;
  Widen(m_RotationCurves, start, stop);
  Widen(m_EulerCurves, start, stop);
  Widen(m_PositionCurves, start, stop);
  Widen(m_ScaleCurves, start, stop);
  Widen(m_FloatCurves, start, stop);
  const float interval = m_SampleRate > 0.0f ? 1.0f / m_SampleRate : 0.0f;
  // The last reference is held for one sample, so it has a duration of its own: at 60 samples per
  // second a last key at 1.0 ends the curve at about 1.017. Keys are taken to be in time order, as
  // only the first and last are read.
  for (const PPtrCurve& c : m_PPtrCurves) {
    if (c.keys.empty()) continue;
    start = std::min(start, c.keys.front().time);
    stop = std::max(stop, c.keys.back().time + interval);
  }
  if (!m_Events.empty()) {
    start = std::min(start, m_Events.front().time);
    stop = std::max(stop, m_Events.back().time);
  }
  // Still inverted means that nothing contributed; without this the length would come out as minus
  // infinity.
  if (start == kInfinity && stop == -kInfinity) {
    start = 0.0f;
    stop = 1.0f;
  }
  m_CachedRange = {start, stop};
  return m_CachedRange;
}

void AnimationClip::FreeCompiledCurves() {
  if (!m_OwnedCompiled) return;
  // The constant sits at the start of the owned block, so equal addresses mean that the clip plays
  // its own block. It is unset before the memory goes, so no getter returns a freed pointer; a
  // constant from elsewhere stays set.
  if (m_ClipConstant == m_OwnedCompiled) SetClipConstant(nullptr);
  FreeMemory(m_OwnedCompiled, kMemAnimation);
  m_OwnedCompiled = nullptr;
  m_OwnedBindings.clear();
}

namespace {
// Rounds 20 up to 32 and leaves 16 as it is.
constexpr size_t RoundUpTo16(size_t size) { return (size + 15) & ~size_t(15); }

/// One curve set of a clip as the compiler samples it: its binding, its values at a time and,
/// for a curve of the animator's own (a muscle, goal, root or motion value), its fixed curve id.
struct CompiledCurveSource {
  // The compiler fills these by position in brace lists, so the member order matters. One of the
  // three curve pointers is set, and count must equal the number of floats Sample writes: 3, 4 or
  // 1.
  GenericBinding binding;
  uint32_t count;
  const AnimationCurveVector3* vector = nullptr;
  const AnimationCurveQuaternion* quaternion = nullptr;
  const AnimationCurve* scalar = nullptr;
  int32_t curveId = -1;
  void Sample(float time, float* out) const {
    if (vector) {
      const Vector3f v = vector->EvaluateClamp(time);
      out[0] = v.x, out[1] = v.y, out[2] = v.z;
    } else if (quaternion) {
      const Quaternionf q = quaternion->EvaluateClamp(time);
      out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    } else {
      out[0] = scalar->EvaluateClamp(time);
    }
  }
};

// One binding covers the whole property, so a position has one binding but three values in a
// sample row.
GenericBinding CompiledTransformBinding(const CoreString& path, uint32_t attribute) {
  GenericBinding b;
  b.path = AnimationPathHash(path.c_str());
  b.attribute = attribute;
  b.classID = uint16_t(kTransformClassID);
  return b;
}

/// The binding of one of the animator's own curves: attribute the fixed curve id, as the binding
/// cache makes it for the same path, class and attribute name.
GenericBinding CompiledAnimatorBinding(const CoreString& path, int32_t curveId) {
  GenericBinding b;
  b.path = AnimationPathHash(path.c_str());
  b.attribute = uint32_t(curveId);
  b.classID = uint16_t(kAnimatorClassID);
  b.customType = kAnimatorAttributeBindingType;
  return b;
}

/// The boundary records of a compiled clip from its first and last rows of samples: each
/// curve's start and stop value and, for the humanoid, the body and feet at the start and the
/// start pose relative to the stop pose (transforms stop⁻¹ ∘ start, values start − stop).
void SetCompiledBoundaries(kinevra::ClipConstant& clip, const float* first, const float* last, uint32_t curveCount,
                           kinevra::ValueDelta* deltas) {
  for (uint32_t i = 0; i < curveCount; ++i) deltas[i] = {first[i], last[i]};
  clip.m_ValueDeltaCount = curveCount;
  clip.m_ValueDeltas = deltas;
  // Both poses are rebuilt from the sampled rows rather than the source curves, so they agree with
  // what is played back.
  kinevra::MusclePose start, stop;
  kinevra::InitMusclePose(&start);
  kinevra::InitMusclePose(&stop);
  kinevra::MusclePoseFromCurveValues(clip, first, curveCount, &start);
  kinevra::MusclePoseFromCurveValues(clip, last, curveCount, &stop);
  clip.m_StartX = start.m_BodyX;
  clip.m_LeftFootStartX = start.m_Goals[0].m_GoalX;
  clip.m_RightFootStartX = start.m_Goals[1].m_GoalX;
  kinevra::InitMusclePose(&clip.m_DeltaPose);
  kinevra::SubtractMusclePoses(&clip.m_DeltaPose, &start, &stop);
}
}  // namespace

bool AnimationClip::CompileForAnimator() {
  std::vector<CompiledCurveSource> sources;
  for (const Vector3Curve& c : m_PositionCurves)
    if (c.curve.GetKeyCount() > 0)
      sources.push_back({CompiledTransformBinding(c.path, kAnimatorPosition), 3, &c.curve});
  for (const QuaternionCurve& c : m_RotationCurves)
    if (c.curve.GetKeyCount() > 0)
      sources.push_back({CompiledTransformBinding(c.path, kAnimatorRotation), 4, nullptr, &c.curve});
  for (const Vector3Curve& c : m_ScaleCurves)
    if (c.curve.GetKeyCount() > 0) sources.push_back({CompiledTransformBinding(c.path, kAnimatorScale), 3, &c.curve});
  // The animator's own curves (muscles, limb goals, the body's root and the motion), by their
  // fixed names; the first curve of a name is the one the clip plays.
  bool taken[kinevra::kClipCurveIdCount] = {};
  // A curve without keys is passed over before its name is marked as taken, so a later curve of
  // the same name can still be used.
  for (const FloatCurve& c : m_FloatCurves) {
    if (c.classID != kAnimatorClassID || c.curve.GetKeyCount() == 0) continue;
    const int32_t id = kinevra::GenericCurveIdForHash(AnimationPathHash(c.attribute.c_str()));
    if (id < 0 || id >= kinevra::kClipCurveIdCount || taken[id]) continue;
    taken[id] = true;
    CompiledCurveSource source{CompiledAnimatorBinding(c.path, id), 1};
    source.scalar = &c.curve;
    source.curveId = id;
    sources.push_back(source);
  }
  if (sources.empty()) return false;
  // Counts floats, not curves. One position, one rotation and one muscle curve give 3 + 4 + 1 = 8
  // values per row but only 3 bindings.
  uint32_t curveCount = 0;
  for (const CompiledCurveSource& source : sources) curveCount += source.count;

  // The range also spans events and the curves that are not sampled here, so an event after the
  // last key lengthens the table.
  const std::pair<float, float> range = GetRange();
  // One row per sample step plus the closing one: 1 second at 60 gives 61 rows. Doubles keep the
  // product below from overflowing before it is compared with the limit, and the negated test
  // rejects NaN.
  const double frames = std::ceil(double(range.second - range.first) * double(m_SampleRate)) + 1.0;
  if (!(frames >= 1.0) || frames * curveCount > double(kMaxCompiledSamples)) {
    const std::string message = "The animation clip '" + std::string(GetName()) +
                                "' is too long to sample for the animator; it plays without motion";
    WarningStringObject(message.c_str(), GetInstanceID());
    return false;
  }
  const int32_t frameCount = int32_t(frames);
  const size_t sampleCount = size_t(frameCount) * curveCount;
  // Each section starts at a multiple of 16 within a 16-aligned block, in the order constant,
  // curve data, deltas, samples.
  const size_t curveDataAt = RoundUpTo16(sizeof(kinevra::ClipConstant));
  const size_t deltasAt = curveDataAt + RoundUpTo16(sizeof(kinevra::ClipCurveData));
  const size_t samplesAt = deltasAt + RoundUpTo16(curveCount * sizeof(kinevra::ValueDelta));
  const size_t size = samplesAt + sampleCount * sizeof(float);

  // The early returns above leave the previous compiled curves in place; from here on the clip's
  // own block is gone, even if the new one is rejected.
  FreeCompiledCurves();
  auto* block = static_cast<uint8_t*>(AllocateMemory(size, kMemAnimation, 16, __FILE__, __LINE__));
  // The block is later released as raw memory with no destructor calls, so these structs must not
  // own anything.
  auto* constant = new (block) kinevra::ClipConstant();
  auto* data = new (block + curveDataAt) kinevra::ClipCurveData();
  auto* deltas = reinterpret_cast<kinevra::ValueDelta*>(block + deltasAt);
  auto* samples = reinterpret_cast<float*>(block + samplesAt);
  // 0 is a valid column, so -1 marks a curve the clip does not have.
  for (int32_t& id : constant->m_CurveIds) id = -1;
  bool rootMotion = false;
  uint32_t curveIndex = 0;
  // Assigns each source its first column in a row: after a position and a rotation, a muscle curve
  // gets column 7. The sampling loop walks the sources in the same order, which keeps columns and
  // ids matched.
  for (const CompiledCurveSource& source : sources) {
    if (source.curveId >= 0) {
      constant->m_CurveIds[source.curveId] = int32_t(curveIndex);
      // Motion and root curves move the character as a whole.
      rootMotion = rootMotion || source.curveId < kinevra::kGoalCurveId;
    }
    curveIndex += source.count;
  }
  constant->m_StartTime = range.first;
  constant->m_StopTime = range.second;
  constant->m_Looping = m_WrapMode == kWrapLoop ? 1 : 0;
  constant->m_CurveData = data;
  data->m_SampledCurveCount = curveCount;
  data->m_FrameCount = frameCount;
  data->m_SampleRate = m_SampleRate;
  data->m_BeginTime = range.first;
  data->m_SampledArraySize = uint32_t(sampleCount);
  data->m_SampledValues = samples;
  for (int32_t frame = 0; frame < frameCount; ++frame) {
    // Clamps the closing row to the stop time. A range of 0 to 0.99 at 10 samples per second has
    // 11 rows, the last taken at 0.99 instead of 1.0.
    const float time = std::min(range.first + float(frame) / m_SampleRate, range.second);
    float* row = samples + size_t(frame) * curveCount;
    for (const CompiledCurveSource& source : sources) {
      source.Sample(time, row);
      row += source.count;
    }
  }
  // Needs the samples filled in. With a single frame the first and last rows are the same, so
  // start and stop values are equal.
  SetCompiledBoundaries(*constant, samples, samples + size_t(frameCount - 1) * curveCount, curveCount, deltas);
  // The compiled block is read like a stored one; it passes the same check before anything
  // samples it.
  if (!kinevra::IsClipConstantBlobSound(block, size)) {
    // The clip does not refer to the new block yet, so freeing it here leaves no pointer behind.
    FreeMemory(block, kMemAnimation);
    const std::string message =
        "The animation clip '" + std::string(GetName()) + "' did not compile for the animator; it plays without motion";
    ErrorStringObject(message.c_str(), GetInstanceID());
    return false;
  }
  m_OwnedCompiled = block;
  // All bindings are added before data() is taken, as growing the array can move its storage.
  for (const CompiledCurveSource& source : sources) m_OwnedBindings.push_back(source.binding);
  SetClipConstant(constant, m_OwnedBindings.data(), uint32_t(m_OwnedBindings.size()), rootMotion);
  return true;
}

float AnimationClip::GetLength() {
  // Compiled curves keep the span they were sampled over, even if the source curves have changed
  // since.
  if (m_ClipConstant) return m_ClipConstant->m_StopTime - m_ClipConstant->m_StartTime;
  const std::pair<float, float> r = GetRange();
  return r.second - r.first;
}
