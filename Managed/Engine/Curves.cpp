// The curve, gradient and rect-offset handles' finalizers and the internal calls over their
// native records.
#include "Managed/Engine/Curves.h"

#include <algorithm>

#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// Harmless after an explicit Cleanup, since FreeRecord has cleared the pointer by then.
void AnimationCurve::Finalize() { Cleanup(); }
void Gradient::Finalize() { Cleanup(); }
void RectOffset::Finalize() {
  // An offset with a source style borrows that style's record, so only one that owns its record
  // cleans up.
  if (!m_SourceStyle) Cleanup();
}

ManagedString* RectOffset::ToStringBody() {
  // The order left, right, top, bottom has to agree with the placeholders of kFormat. The getters
  // raise if the record is already gone.
  const int32_t values[4] = {get_left(), get_right(), get_top(), get_bottom()};
  return TextFormat::FormatInts(kFormat, values, 4);
}

}  // namespace VeltoEngine

namespace {

using VeltoEngine::AnimationCurve;
using VeltoEngine::RectOffset;

// Init reinterprets the managed key array as native keys. The assertion compares sizes only, so
// the fields must also be kept in the same order on both sides.
static_assert(sizeof(VeltoEngine::Keyframe) == sizeof(NativeFloatCurve::Keyframe), "keys are copied as they are");

// One template serves every handle type: the return type follows what m_Ptr points to. A null
// handle and one whose record was freed raise alike.
template <class Handle>
auto& GetRef(Handle* self) {
  if (!self || !self->m_Ptr) RaiseNullReferenceException("GetRef");
  return *self->m_Ptr;
}

// The record is freed and the handle cleared: a call after the finalizer's Cleanup raises
// instead of reading freed memory.
template <class Handle>
void FreeRecord(Handle* self) {
  if (!self || !self->m_Ptr) return;
  delete self->m_Ptr;
  self->m_Ptr = nullptr;
}

// The handle is tested before anything is allocated, so the raise cannot leak a curve.
void AnimationCurve_CUSTOM_Init(AnimationCurve* self, ManagedArrayOf<VeltoEngine::Keyframe>* keys) {
  if (!self) RaiseNullReferenceException("GetRef");
  auto* curve = new NativeFloatCurve(kMemDynamicArray);
  curve->InvalidateCache();
  // Stored before the keys are looked at, so a null array still leaves a usable curve without
  // keys.
  self->m_Ptr = curve;
  if (!keys) return;
  const auto* first = reinterpret_cast<const NativeFloatCurve::Keyframe*>(keys->Data());
  NativeFloatCurve::KeyframeContainer& list = curve->GetKeys();
  // The keys are copied, so later changes to the managed array do not reach the curve.
  list.assign(first, first + keys->Length());
  // Stripping has to precede the sort: a NaN time, for one, would break the strict ordering that
  // std::sort requires.
  curve->StripInvalidKeys();
  curve->InvalidateCache();
  // Keys given at times 2, 0, 1 end up as 0, 1, 2. The sort is not stable, so keys with equal
  // times may change places.
  std::sort(list.begin(), list.end(),
            [](const NativeFloatCurve::Keyframe& a, const NativeFloatCurve::Keyframe& b) { return a.time < b.time; });
  // The list was reordered through a reference, behind the curve's back, so anything cached from
  // the earlier order must be dropped.
  curve->InvalidateCache();
}
void AnimationCurve_CUSTOM_Cleanup(AnimationCurve* self) { FreeRecord(self); }
float AnimationCurve_CUSTOM_Evaluate(AnimationCurve* self, float time) { return GetRef(self).Evaluate(time); }

void Gradient_CUSTOM_Init(VeltoEngine::Gradient* self) {
  if (!self) RaiseNullReferenceException("GetRef");
  // The leading colons pick the native gradient; without them the name would be easy to confuse
  // with the managed handle of the same name.
  self->m_Ptr = new ::Gradient();
}
void Gradient_CUSTOM_Cleanup(VeltoEngine::Gradient* self) { FreeRecord(self); }

void RectOffset_CUSTOM_Init(RectOffset* self) {
  if (!self) RaiseNullReferenceException("GetRef");
  self->m_Ptr = new RectOffsetRecord();
}
// An offset over a style's record never frees it: the style does.
void RectOffset_CUSTOM_Cleanup(RectOffset* self) {
  if (self && !self->m_SourceStyle) FreeRecord(self);
}
int32_t RectOffset_Get_Custom_PropLeft(RectOffset* self) { return GetRef(self).left; }
// The write goes straight into the record, so on an offset over a style's record it changes the
// style itself.
void RectOffset_Set_Custom_PropLeft(RectOffset* self, int32_t value) { GetRef(self).left = value; }
int32_t RectOffset_Get_Custom_PropRight(RectOffset* self) { return GetRef(self).right; }
void RectOffset_Set_Custom_PropRight(RectOffset* self, int32_t value) { GetRef(self).right = value; }
int32_t RectOffset_Get_Custom_PropTop(RectOffset* self) { return GetRef(self).top; }
void RectOffset_Set_Custom_PropTop(RectOffset* self, int32_t value) { GetRef(self).top = value; }
int32_t RectOffset_Get_Custom_PropBottom(RectOffset* self) { return GetRef(self).bottom; }
void RectOffset_Set_Custom_PropBottom(RectOffset* self, int32_t value) { GetRef(self).bottom = value; }
// Computed on each read and not stored: left 4 and right 6 give 10.
int32_t RectOffset_Get_Custom_PropHorizontal(RectOffset* self) {
  const RectOffsetRecord& record = GetRef(self);
  return record.left + record.right;
}
int32_t RectOffset_Get_Custom_PropVertical(RectOffset* self) {
  const RectOffsetRecord& record = GetRef(self);
  return record.top + record.bottom;
}

// Without a tag manager the answer is 0. The id is looked up as unsigned, so -1 is searched for as
// 4294967295.
int32_t SortingLayer_CUSTOM_GetLayerValueFromID(int32_t id) {
  const TagManager* tags = GetTagManager();
  return tags ? tags->SortingLayerIndexFromID(uint32_t(id)) : 0;
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.AnimationCurve::Init", AnimationCurve_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.AnimationCurve::Cleanup", AnimationCurve_CUSTOM_Cleanup);
VELTO_INTERNAL_CALL("VeltoEngine.AnimationCurve::Evaluate", AnimationCurve_CUSTOM_Evaluate);
VELTO_INTERNAL_CALL("VeltoEngine.Gradient::Init", Gradient_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.Gradient::Cleanup", Gradient_CUSTOM_Cleanup);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::Init", RectOffset_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::Cleanup", RectOffset_CUSTOM_Cleanup);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::get_left", RectOffset_Get_Custom_PropLeft);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::set_left", RectOffset_Set_Custom_PropLeft);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::get_right", RectOffset_Get_Custom_PropRight);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::set_right", RectOffset_Set_Custom_PropRight);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::get_top", RectOffset_Get_Custom_PropTop);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::set_top", RectOffset_Set_Custom_PropTop);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::get_bottom", RectOffset_Get_Custom_PropBottom);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::set_bottom", RectOffset_Set_Custom_PropBottom);
// The two sums have no setters, because a total does not say how to split it between the sides.
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::get_horizontal", RectOffset_Get_Custom_PropHorizontal);
VELTO_INTERNAL_CALL("VeltoEngine.RectOffset::get_vertical", RectOffset_Get_Custom_PropVertical);
VELTO_INTERNAL_CALL("VeltoEngine.SortingLayer::GetLayerValueFromID", SortingLayer_CUSTOM_GetLayerValueFromID);
