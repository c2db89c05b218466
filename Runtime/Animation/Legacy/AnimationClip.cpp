#include "Runtime/Animation/Legacy/AnimationClip.h"

#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
AnimationClip::StateCallback g_StateCallback = nullptr;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

template <class Curves>
void Widen(const Curves& curves, float& start, float& stop) {
  for (const auto& c : curves) {
    const std::pair<float, float> range = c.curve.GetTimeRange();
    start = std::min(start, range.first);
    stop = std::max(stop, range.second);
  }
}
}  // namespace

void AnimationStateListNode::RemoveFromList() {
  if (!link) return;
  *link = next;
  if (next) next->link = link;
  next = nullptr;
  link = nullptr;
}

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CachedRange(kInfinity, -kInfinity) {}

AnimationClip::~AnimationClip() {
  if (g_StateCallback) g_StateCallback(nullptr, m_States);
  while (m_States) m_States->RemoveFromList();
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
    if (!(m_SampleRate > 0.0f) || !std::isfinite(m_SampleRate)) m_SampleRate = 60.0f;
    NotifyChanged();
  }
}

VELTO_INSTANTIATE_TRANSFER(AnimationClip)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AnimationClip)

void AnimationClip::SetAnimationClipStateCallback(StateCallback callback) { g_StateCallback = callback; }

void AnimationClip::SetSampleRate(float rate) {
  m_SampleRate = rate;
  NotifyChanged();
}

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

void AnimationClip::NotifyChanged() {
  m_CachedRange = {kInfinity, -kInfinity};
  if (g_StateCallback) g_StateCallback(this, m_States);
}

std::pair<float, float> AnimationClip::GetRange() {
  if (m_CachedRange.first != kInfinity || m_CachedRange.second != -kInfinity) return m_CachedRange;
  float start = kInfinity, stop = -kInfinity;
  Widen(m_RotationCurves, start, stop);
  Widen(m_EulerCurves, start, stop);
  Widen(m_PositionCurves, start, stop);
  Widen(m_ScaleCurves, start, stop);
  Widen(m_FloatCurves, start, stop);
  const float interval = m_SampleRate > 0.0f ? 1.0f / m_SampleRate : 0.0f;
  for (const PPtrCurve& c : m_PPtrCurves) {
    if (c.keys.empty()) continue;
    start = std::min(start, c.keys.front().time);
    stop = std::max(stop, c.keys.back().time + interval);
  }
  if (!m_Events.empty()) {
    start = std::min(start, m_Events.front().time);
    stop = std::max(stop, m_Events.back().time);
  }
  if (start == kInfinity && stop == -kInfinity) {
    start = 0.0f;
    stop = 1.0f;
  }
  m_CachedRange = {start, stop};
  return m_CachedRange;
}

float AnimationClip::GetLength() {
  if (m_ClipConstant) return m_ClipConstant->m_StopTime - m_ClipConstant->m_StartTime;
  const std::pair<float, float> r = GetRange();
  return r.second - r.first;
}
