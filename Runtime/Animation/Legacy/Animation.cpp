// Sections: life; clips and states; playing; the update; culling; network provider.

#include "Runtime/Animation/Legacy/Animation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// Falls back to 0 when there is no time manager, so states can still be initialized without one.
double CurrentTime() {
  TimeManager* time = GetTimeManager();
  return time ? time->GetCurTime() : 0.0;
}

// Stands for the remaining time of a state that does not end by itself; no finite fade length
// reaches it.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// For a state that exists but is not in this component's list, unlike ReportNotFound, where the
// name lookup itself failed.
void ReportNotAttached(const char* name, int32_t instanceID) {
  ErrorStringObject(FormatString("The animation state %s could not be played because it is not attached to the "
                                 "animation component!\nYou have to provide an animation state that is attached to "
                                 "the same animation component.",
                                 name),
                    instanceID);
}

void ReportNotFound(const char* name, int32_t instanceID) {
  ErrorStringObject(FormatString("The animation state %s could not be played because it couldn't be found!\nPlease "
                                 "attach an animation clip with the name '%s' or call this function only for "
                                 "existing animations.",
                                 name, name),
                    instanceID);
}

}  // namespace

Animation::Animation(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {
  // The manager links nodes, not components, so the node needs the way back to its owner.
  m_ManagerNode.owner = this;
}

// Renderers and bound targets hold this object as callback data, so their registrations go first;
// the states are deleted once neither an event nor the manager can reach the component.
Animation::~Animation() {
  UnregisterRendererEvents();
  UnregisterBoundTargetEvents();
  m_ManagerNode.RemoveFromList();
  DestroyStates();
}

// m_States owns the states and m_Queue holds plain pointers to some of them, so both are emptied
// together.
void Animation::DestroyStates() {
  for (AnimationState* state : m_States) DeleteWithLabel(state, kMemAnimation);
  m_States.clear();
  m_Queue.clear();
  ForgetActiveStates();
}

template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(3);
  transfer.Transfer(m_Animation, "m_Animation", 0x800);
  transfer.Transfer(m_Animations, "m_Animations", 0x800);
  transfer.Transfer(m_WrapMode, "m_WrapMode");
  transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
  transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
  if constexpr (TransferFunction::IsSafeRead()) {
    // Data up to version 2 stored a bool in place of the culling type: true becomes 1, false
    // becomes 0. Such data has no m_CullingType, so the transfer below leaves the converted value
    // in place.
    if (transfer.VersionAtMost(2)) {
      bool onlyIfVisible = false;
      transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
      m_CullingType = onlyIfVisible ? 1 : 0;
    }
  }
  // The bools before this leave the stream at an odd byte position; the integer that follows needs
  // it aligned.
  transfer.Align();
  transfer.Transfer(m_CullingType, "m_CullingType");
  // Types 2 and 3 are folded into 1 on reading, as SetCullingType does, so the rest of the class
  // only has to test for 1.
  if constexpr (TransferFunction::IsReading())
    if (m_CullingType == 2 || m_CullingType == 3) m_CullingType = 1;
}

VELTO_INSTANTIATE_TRANSFER(Animation)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Animation)

void Animation::InitializeClass() {
  AnimationClip::SetAnimationClipStateCallback(&AnimationState::OnClipChanged);
  CreateAnimationManager();
  CreateAnimationStateNetworkProvider();
  // Older field names are mapped to the ones Transfer asks for. The second mapping leads to the
  // bool that only the branch for version 2 and below reads, so both steps are needed to carry
  // that value into m_CullingType.
  RegisterRenamedSerializedField("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
  RegisterRenamedSerializedField("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass() {
  // The clip callback is cleared before the manager and the provider are destroyed, so a clip
  // change can no longer call into the states during teardown.
  AnimationClip::SetAnimationClipStateCallback(nullptr);
  DestroyAnimationManager();
  DestroyAnimationStateNetworkProvider();
}

void RegisterAnimationClasses() {
  AddClassImplementation(MakeClassImplementation<AnimationClip>(nullptr, nullptr, nullptr));
  AddClassImplementation(
      MakeClassImplementation<Animation>(&Animation::InitializeClass, nullptr, &Animation::CleanupClass));
}

// --- life ----------------------------------------------------------------------------------------

void Animation::OnLoadComplete(int32_t mode) {
  Behaviour::OnLoadComplete(mode);
  // Old registrations are dropped whatever the culling type is. With no states built yet nothing
  // is registered here; BuildAnimationStates does it once the list exists.
  UnregisterRendererEvents();
  if (m_CullingType == 1 && !m_States.empty()) RefreshCulling();
  GameObject* gameObject = GetGameObjectPtr();
  // Automatic play needs one of the mode bits 1, 4 or 8: mode 5 starts the default clip, mode 2
  // does not. The object must also be active.
  if ((mode & (0x1 | 0x4 | 0x8)) && m_PlayAutomatically && gameObject && gameObject->IsActive())
    PlayDefaultAnimation(kPlayStopAll);
}

void Animation::Deactivate(int32_t mode) {
  // States are stopped and the curve bindings released before the base class deactivates, so
  // nothing keeps playing or listening to bound targets meanwhile.
  StopAll();
  ClearBoundCurves();
  Behaviour::Deactivate(mode);
}

void Animation::OnWillDestroy() { m_ManagerNode.RemoveFromList(); }

// Re-evaluates membership instead of just adding: the node is always unlinked first and linked
// again only if every condition holds. It can therefore be called after any change to enabling,
// culling or the state list, and never links twice.
void Animation::AddToManager() {
  m_ManagerNode.RemoveFromList();
  GameObject* gameObject = GetGameObjectPtr();
  if (!GetEnabled() || IsCulled() || !gameObject || !gameObject->IsActive() || m_States.empty()) return;
  if (AnimationManager* manager = GetAnimationManager()) manager->AddAnimation(m_ManagerNode, m_AnimatePhysics);
}

void Animation::RemoveFromManager() { m_ManagerNode.RemoveFromList(); }

void Animation::SetAnimatePhysics(bool animatePhysics) {
  m_AnimatePhysics = animatePhysics;
  // The manager gets the physics flag when the node is added, so a linked node must be added again
  // to change it. An unlinked one passes the new value at its next AddToManager.
  if (m_ManagerNode.IsInList()) AddToManager();
}

void Animation::SetCullingType(int32_t type) {
  m_CullingType = type == 2 || type == 3 ? 1 : type;
  // Both branches end in AddToManager: RefreshCulling gets there through RecomputeVisibility and
  // SetVisible, the other calls it directly.
  if (m_CullingType == 1) {
    RefreshCulling();
  } else {
    UnregisterRendererEvents();
    AddToManager();
  }
}

// --- clips and states ----------------------------------------------------------------------------

void Animation::SetClip(AnimationClip* clip) { m_Animation = PPtr<AnimationClip>(clip); }
AnimationClip* Animation::GetClip() const { return m_Animation.Dereference(); }

// Null is ignored and duplicates are appended. While no state list exists only the reference is
// stored, and BuildAnimationStates creates the state later.
void Animation::AddClip(AnimationClip* clip) {
  if (!clip) return;
  m_Animations.push_back(PPtr<AnimationClip>(clip));
  // A built state list gets the new clip's state at once.
  if (!m_States.empty() && CheckLegacyClip(clip)) {
    auto* state = NewWithLabel<AnimationState>(kMemAnimation);
    // A clip's own wrap mode wins when it is nonzero; otherwise the component's is used.
    // BuildAnimationStates follows the same rule.
    state->Init(clip->GetName(), clip, clip->GetWrapMode() ? clip->GetWrapMode() : m_WrapMode, false, CurrentTime());
    m_States.push_back(state);
    m_DirtyFlags |= 3;
  }
}

// Returns the clip if it may be used and null if not. A null clip passes through without a
// warning; a clip not marked legacy is reported and gets no state, though its reference stays in
// m_Animations.
AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip) {
  if (!clip || clip->IsLegacy()) return clip;
  EmitLogEntry(FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                            clip->GetName(), GetName())
                   .c_str(),
               0, "", 0, kLogModeWarning, clip->GetInstanceID(), 0, 0);
  return nullptr;
}

// Builds the list on first need and returns at once when it exists, so the lookups can call it
// freely. States keep the order of m_Animations, minus the references that were missing or
// rejected.
void Animation::BuildAnimationStates() {
  if (!m_States.empty() || m_Animations.empty()) return;
  m_States.reserve(m_Animations.size());
  for (const PPtr<AnimationClip>& reference : m_Animations) {
    AnimationClip* clip = CheckLegacyClip(reference.Dereference());
    if (!clip) continue;
    auto* state = NewWithLabel<AnimationState>(kMemAnimation);
    state->Init(clip->GetName(), clip, clip->GetWrapMode() ? clip->GetWrapMode() : m_WrapMode, false, CurrentTime());
    m_States.push_back(state);
  }
  // Visibility is settled before the final AddToManager, which reads it through IsCulled.
  if (m_CullingType == 1) RefreshCulling();
  m_DirtyFlags |= 1;
  AddToManager();
}

// The first match wins and a null name is compared as an empty one. Queued clones have a suffix in
// their name, so looking up the source's name does not return them.
AnimationState* Animation::GetState(const char* name) {
  BuildAnimationStates();
  for (AnimationState* state : m_States)
    if (std::strcmp(state->GetName(), name ? name : "") == 0) return state;
  return nullptr;
}

// Clones use the same clip as their source but are appended after it, so the source is found
// first.
AnimationState* Animation::GetStateWithClip(const AnimationClip* clip) {
  BuildAnimationStates();
  for (AnimationState* state : m_States)
    if (state->GetClip() == clip) return state;
  return nullptr;
}

// Counts queued clones too, so the number can change between updates.
int32_t Animation::GetStateCount() {
  BuildAnimationStates();
  return int32_t(m_States.size());
}

AnimationState* Animation::GetStateAt(int32_t index) {
  BuildAnimationStates();
  return index >= 0 && index < int32_t(m_States.size()) ? m_States[size_t(index)] : nullptr;
}

// Returns null when the source is not in this component's list; callers turn that into the "not
// attached" error. The clone of "Walk" is named "Walk - Queued Clone" and keeps "Walk" as parent
// name, which IsPlaying relies on.
AnimationState* Animation::CloneAnimationState(AnimationState& source) {
  BuildAnimationStates();
  if (std::find(m_States.begin(), m_States.end(), &source) == m_States.end()) return nullptr;
  auto* clone = NewWithLabel<AnimationState>(kMemAnimation);
  const std::string name = std::string(source.GetName()) + " - Queued Clone";
  clone->Init(name.c_str(), source.GetClip(), source.GetWrapMode(), true, CurrentTime());
  clone->SetParentName(source.GetName());
  clone->SetLayer(source.GetLayer());
  clone->ShareCurves(source);
  // The setup calls above may leave bits in the clone's dirty mask. They are cleared so that the
  // next update does not merge them into m_DirtyFlags; the flag set below is the one meant for a
  // new clone.
  clone->ClearDirtyMask();
  // m_States owns the clone from here on. The append may move the array, so this must not run
  // inside a loop over m_States.
  m_States.push_back(clone);
  m_DirtyFlags |= 2;
  return clone;
}

// Events are dropped even when no curves are bound, but the dirty flag is set only if there was
// something to release.
void Animation::ClearBoundCurves() {
  UnregisterBoundTargetEvents();
  m_BoundTargetGone = false;
  if (m_BoundCurves.empty()) return;
  ForgetActiveStates();
  m_BoundCurves.clear_dealloc();
  m_DirtyFlags |= 1;
}

// Registers once per distinct target, since UnregisterBoundTargetEvents removes one registration
// for each list entry. For targets A, A, B, A the second A is skipped by the cheap comparison with
// the previous one and the last A by the search.
void Animation::RegisterBoundTargetEvents() {
  UnregisterBoundTargetEvents();
  const Object* previous = nullptr;
  for (const AnimationBoundCurve& bound : m_BoundCurves) {
    Object* target = bound.targetObject;
    // Curves of one target sit side by side.
    if (bound.bindType == kLegacyUnbound || !target || target == previous) continue;
    previous = target;
    if (std::find(m_BoundTargets.begin(), m_BoundTargets.end(), target) != m_BoundTargets.end()) continue;
    m_BoundTargets.push_back(target);
    target->AddEvent(&Animation::OnBoundTargetEvent, this);
  }
}

void Animation::UnregisterBoundTargetEvents() {
  for (Object* target : m_BoundTargets) target->RemoveEvent(&Animation::OnBoundTargetEvent, this);
  m_BoundTargets.clear();
}

void Animation::OnBoundTargetEvent(void* userData, Object*, int32_t code) {
  if (code != kObjectEventWillDestroy) return;
  // Every registration goes now (the dying target's own included), so none outlives its target.
  auto& self = *static_cast<Animation*>(userData);
  self.UnregisterBoundTargetEvents();
  // Only recorded here; the curves stay untouched inside the callback. ClearBoundCurves resets it.
  self.m_BoundTargetGone = true;
}

// --- playing -------------------------------------------------------------------------------------

bool Animation::Play(const char* name, int32_t mode) {
  if (mode == kPlayQueue)
    QueueCrossFade(name, 0.0f, false, kPlayStopSameLayer);
  else
    CrossFade(name, 0.0f, mode);
  // The result does not tell whether the name was found; a failed lookup shows up as a logged
  // error.
  return true;
}

void Animation::CrossFade(const char* name, float fadeLength, int32_t mode) {
  if (AnimationState* state = GetState(name))
    CrossFadeState(*state, mode, true, fadeLength);
  else
    ReportNotFound(name ? name : "", GetInstanceID());
}

void Animation::QueueCrossFade(const char* name, float fadeLength, bool playNow, int32_t mode) {
  if (AnimationState* state = GetState(name))
    QueueCrossFadeState(*state, playNow, mode, fadeLength);
  else
    ReportNotFound(name ? name : "", GetInstanceID());
}

void Animation::PlayState(AnimationState& state, int32_t mode) {
  if (mode == kPlayQueue)
    QueueCrossFadeState(state, false, kPlayStopSameLayer, 0.0f);
  else
    CrossFadeState(state, mode, true, 0.0f);
}

// Starts the target and fades or stops the states it replaces: those on its layer, or on all
// layers when the kPlayStopAll bit is set. States elsewhere keep running. Fades of 0.001 or less
// take effect at once, which is how Play with length 0 switches directly.
void Animation::CrossFadeState(AnimationState& target, int32_t mode, bool stopQueued, float fadeLength) {
  const bool allLayers = (mode & kPlayStopAll) != 0;
  bool found = false;
  for (AnimationState* state : m_States) {
    if (state == &target) {
      state->SetEnabled(true);
      if (fadeLength > 0.001f)
        state->SetupFade(false, 1.0f, fadeLength);
      else
        state->SetWeightImmediate(false, 1.0f);
      state->SetAutoFadeOutLength(fadeLength);
      found = true;
    } else if (allLayers || state->GetLayer() == target.GetLayer()) {
      if (fadeLength > 0.001f) {
        state->SetupFade(true, 0.0f, fadeLength);
      } else {
        state->Stop();
        state->SetWeight(0.0f);
      }
    }
  }
  // Also cancels waiting entries on the affected layers. UpdateQueuedAnimations passes false, so
  // starting one entry leaves the rest of the queue waiting.
  if (stopQueued) {
    size_t keep = 0;
    for (size_t i = 0; i < m_Queue.size(); ++i) {
      QueuedAnimation& entry = m_Queue[i];
      if (allLayers || entry.state->GetLayer() == target.GetLayer()) {
        entry.state->Stop();
        // The clone is only marked: UpdateAnimation deletes it later, so the loops and callers
        // that still hold the pointer stay valid.
        entry.state->SetFlag(AnimationState::kRemoveWhenStopped | AnimationState::kMarkedForRemoval, true);
      } else {
        // Kept entries move forward in their order. With queued layers 0, 1, 0 and a target on
        // layer 0, only the middle entry survives, in slot 0, and keep ends as 1.
        m_Queue[keep++] = entry;
      }
    }
    m_Queue.resize_uninitialized(keep);
  }
  if (!found) ReportNotAttached(target.GetName(), GetInstanceID());
}

// Plays a clone rather than the state itself, so a state can be queued while it is playing, or
// several times over.
void Animation::QueueCrossFadeState(AnimationState& state, bool playNow, int32_t mode, float fadeLength) {
  AnimationState* clone = CloneAnimationState(state);
  if (!clone) {
    ReportNotAttached(state.GetName(), GetInstanceID());
    return;
  }
  // The clone serves one playback; with this flag it is removed after it stops instead of piling
  // up in m_States.
  clone->SetFlag(AnimationState::kRemoveWhenStopped, true);
  if (playNow)
    CrossFadeState(*clone, mode, true, fadeLength);
  else
    m_Queue.push_back(QueuedAnimation{mode, 0, fadeLength, clone});
}

// False means nothing was started. A missing default clip is silent, while a clip that has no
// state in the list is logged. GetStateWithClip builds the states if needed, so this works right
// after loading.
bool Animation::PlayDefaultAnimation(int32_t mode) {
  AnimationClip* clip = m_Animation.Dereference();
  if (!clip) return false;
  if (AnimationState* state = GetStateWithClip(clip)) {
    PlayState(*state, mode);
    return true;
  }
  EmitLogEntry("Default clip could not be found in attached animations list.", 0, "", 0, kLogModeLog, GetInstanceID(),
               0, 0);
  return false;
}

void Animation::StopAll() {
  for (AnimationState* state : m_States) state->Stop();
  // Without this, waiting entries would start at the next update, since stopped states leave no
  // remaining time to wait for.
  m_Queue.clear();
}

bool Animation::IsPlaying(const char* name) {
  AnimationState* state = GetState(name);
  if (state && state->IsEnabled()) return true;
  // A queued playback runs under the clone's name, so clones are matched by parent name: "Walk"
  // counts as playing while its clone is enabled.
  for (AnimationState* s : m_States)
    if (s->IsClone() && s->IsEnabled() && std::strcmp(s->GetParentName(), name ? name : "") == 0) return true;
  return false;
}

// Being const, it does not build the state list; a component whose list is not built yet reports
// false.
bool Animation::IsPlayingAny() const {
  for (AnimationState* state : m_States)
    if (state->IsEnabled()) return true;
  return false;
}

// Applies the current state times without advancing them. Dirty bits are collected from all states
// first, so the sample sees pending changes, and it is skipped when no enabled state with a clip
// has a weight above 0.0001.
void Animation::Sample() {
  bool any = false;
  for (AnimationState* state : m_States) {
    m_DirtyFlags |= uint32_t(state->GetDirtyMask());
    state->ClearDirtyMask();
    any |= state->GetClip() && state->IsEnabled() && state->GetWeight() > 0.0001f;
  }
  if (any) SampleInternal();
}

// --- the update ----------------------------------------------------------------------------------

void Animation::GetQueueTimes(int32_t layer, float& allStates, float& layerStates) const {
  // Starting from 0 means that with no enabled state nothing is left to wait for. It also hides
  // negative remainders of states already past their end.
  allStates = 0.0f;
  layerStates = 0.0f;
  for (AnimationState* state : m_States) {
    if (!state->IsEnabled()) continue;
    const int32_t wrap = state->GetWrapMode();
    // Only default and clamp wrapping reach an end; other modes count as endless. The remainder is
    // measured in the state's own time: range end 2.0 at time 1.5 gives 0.5.
    const float remaining = wrap == kWrapDefault || wrap == kWrapClamp
                                ? float(double(state->GetRange().second) - state->GetTime())
                                : kInfinity;
    allStates = std::max(allStates, remaining);
    if (state->GetLayer() == layer) layerStates = std::max(layerStates, remaining);
  }
}

// Starts each queued entry once the longest remaining time is no more than its fade length, so the
// fade overlaps the end of what is playing. Entries with kPlayStopAll wait for all layers, the
// others for their own layer.
void Animation::UpdateQueuedAnimations(bool& needsSample) {
  // GetQueueTimes never returns less than 0, so -1 marks times not yet computed. They are shared
  // between entries until the layer changes or an entry starts.
  float allStates = -1.0f, layerStates = -1.0f;
  int32_t computedLayer = std::numeric_limits<int32_t>::min();
  for (size_t i = 0; i < m_Queue.size();) {
    // A copy, because the entry is erased below before its values are used.
    QueuedAnimation entry = m_Queue[i];
    const int32_t layer = entry.state->GetLayer();
    float compare;
    if (entry.mode == kPlayStopAll) {
      if (allStates < 0.0f) {
        GetQueueTimes(layer, allStates, layerStates);
        computedLayer = layer;
      }
      compare = allStates;
    } else {
      if (layer != computedLayer || layerStates < 0.0f) {
        GetQueueTimes(layer, allStates, layerStates);
        computedLayer = layer;
      }
      compare = layerStates;
    }
    // With 0.5 left, a fade of 0.5 starts now and one of 0.3 waits. When nothing is playing the
    // remainder is 0, so even a zero fade starts. An endless state blocks the entry until it is
    // stopped.
    if (entry.fadeLength >= compare) {
      m_Queue.erase(m_Queue.begin() + ptrdiff_t(i));
      CrossFadeState(*entry.state, entry.mode, false, entry.fadeLength);
      needsSample = true;
      // The started clone is now enabled and others may have stopped, so the times are computed
      // afresh. This makes two entries on one layer play in turn: the second now waits for the
      // first.
      allStates = layerStates = -1.0f;
    } else {
      ++i;
    }
  }
}

// Advances every state, starts queued entries, then samples at most once. The order matters: the
// queue compares against times that are already advanced, and a state started by it is part of the
// same sample.
void Animation::UpdateAnimation(double time) {
  bool needsSample = false;
  dynamic_array<AnimationState*> stopped(kMemTempAlloc);
  for (size_t i = 0; i < m_States.size();) {
    AnimationState* state = m_States[i];
    // States that ended in this update are kept for one last sample; those about to be deleted are
    // left out.
    if (state->IsEnabled() && state->UpdateAnimationState(this, time) && !state->IsMarkedForRemoval())
      stopped.push_back(state);
    if (state->GetClip() && state->IsEnabled() && state->GetWeight() > 0.0001f) needsSample = true;
    m_DirtyFlags |= uint32_t(state->GetDirtyMask());
    state->ClearDirtyMask();
    if (state->IsMarkedForRemoval()) {
      // The index is not advanced after an erase, as the next state has moved into this slot.
      m_States.erase(m_States.begin() + ptrdiff_t(i));
      stopped.erase(std::remove(stopped.begin(), stopped.end(), state), stopped.end());
      DeleteWithLabel(state, kMemAnimation);
      m_DirtyFlags |= 2;
      ForgetActiveStates();
    } else {
      ++i;
    }
  }
  UpdateQueuedAnimations(needsSample);
  // Setup and cleanup bracket the sample, and the sample is forced, because these states may no
  // longer be enabled and would otherwise not cause one.
  for (AnimationState* state : stopped) state->SetupFinalSample();
  if (!stopped.empty()) needsSample = true;
  if (needsSample) SampleInternal();
  for (AnimationState* state : stopped) state->CleanupFinalSample();
}

// --- culling -------------------------------------------------------------------------------------

void Animation::UnregisterRendererEvents() {
  for (Renderer* renderer : m_Renderers) renderer->RemoveEvent(&Animation::OnRendererEvent, this);
  m_Renderers.clear();
}

namespace {
// Walks the object and all its descendants depth first, taking at most one renderer from each.
void CollectRenderers(Transform& transform, dynamic_array<Renderer*>& out) {
  if (GameObject* go = transform.GetGameObjectPtr())
    if (Component* renderer = go->QueryComponentDerivedFrom(kRendererClassID))
      out.push_back(static_cast<Renderer*>(renderer));
  for (int32_t i = 0; i < transform.GetChildCount(); ++i) CollectRenderers(*transform.GetChild(i), out);
}
}  // namespace

// The renderer list is a snapshot of the hierarchy at this moment; renderers added later are not
// tracked until the next refresh.
void Animation::RefreshCulling() {
  UnregisterRendererEvents();
  GameObject* gameObject = GetGameObjectPtr();
  if (gameObject && gameObject->GetTransform()) CollectRenderers(*gameObject->GetTransform(), m_Renderers);
  for (Renderer* renderer : m_Renderers) renderer->AddEvent(&Animation::OnRendererEvent, this);
  RecomputeVisibility();
}

// One visible renderer is enough. With no renderers the result is not visible.
void Animation::RecomputeVisibility() {
  bool visible = false;
  for (Renderer* renderer : m_Renderers) visible |= renderer->GetIsVisible();
  SetVisible(visible);
}

// Code 0 needs no scan, since one visible renderer decides. Code 1 needs a full one, as others may
// still be visible. Code 2 drops the renderer from the list, so UnregisterRendererEvents will not
// touch it afterwards.
void Animation::OnRendererEvent(void* userData, Object* renderer, int32_t code) {
  auto* self = static_cast<Animation*>(userData);
  if (code == 0) {
    self->SetVisible(true);
  } else if (code == 1) {
    self->RecomputeVisibility();
  } else if (code == 2) {
    auto& list = self->m_Renderers;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == renderer) {
        // The last entry fills the gap; the order of the list carries no meaning.
        list[i] = list.back();
        list.pop_back();
        break;
      }
  }
}

void Animation::SetVisible(bool visible) {
  // Must be stored before AddToManager, which decides on linking from it.
  m_Visible = visible;
  const bool wasLinked = m_ManagerNode.IsInList();
  AddToManager();
  // A component that has just been linked again is updated at once instead of showing its old pose
  // until the manager's next pass. One that was already linked gets no extra update.
  if (!wasLinked && m_ManagerNode.IsInList()) UpdateAnimation(CurrentTime());
}

// --- network provider ----------------------------------------------------------------------------

namespace {

// Exchanges states as 12-byte records: the enabled flag in byte 0, the weight as a float at offset
// 4 and the time as a float at offset 8. Records are matched to states by index alone, so both
// ends need the same states in the same order.
class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider {
 public:
  int32_t GetNetworkStateCount(Object& animation) override {
    return static_cast<Animation&>(animation).GetStateCount();
  }
  void RetrieveNetworkState(Object& object, uint8_t* buffer, int32_t count) override {
    auto& animation = static_cast<Animation&>(object);
    // The caller's buffer must hold count * 12 bytes. If there are fewer states, the remaining
    // records are left unwritten.
    const int32_t n = std::min(count, animation.GetStateCount());
    for (int32_t i = 0; i < n; ++i) {
      AnimationState& state = *animation.GetStateAt(i);
      uint8_t* record = buffer + size_t(i) * 12;
      // Bytes 1 to 3 of the record are not written and keep whatever the buffer held.
      record[0] = state.IsEnabled() ? 1 : 0;
      const float weight = state.GetWeight(), time = float(state.GetTime());
      // Copied bytewise because a byte buffer gives no promise of float alignment. The time has
      // been narrowed from double to float.
      std::memcpy(record + 4, &weight, 4);
      std::memcpy(record + 8, &time, 4);
    }
  }
  void ApplyNetworkState(Object& object, const uint8_t* buffer, size_t bytes, int32_t count) override {
    auto& animation = static_cast<Animation&>(object);
    // Remote input: never more records than the states or the bytes hold.
    const int64_t n = std::min<int64_t>({int64_t(count), int64_t(animation.GetStateCount()), int64_t(bytes / 12)});
    // With a count of 5, three states and 30 bytes, n is 2, because 30 / 12 rounds down. A
    // negative count applies nothing.
    for (int64_t i = 0; i < n; ++i) {
      AnimationState& state = *animation.GetStateAt(int32_t(i));
      const uint8_t* record = buffer + size_t(i) * 12;
      float weight, time;
      std::memcpy(&weight, record + 4, 4);
      std::memcpy(&time, record + 8, 4);
      state.SetEnabled(record[0] != 0);
      state.SetWeight(weight);
      state.SetTime(time);
    }
  }
};

}  // namespace

// Does nothing when a provider is already set, so a repeated call neither leaks nor replaces it.
void CreateAnimationStateNetworkProvider() {
  if (GetAnimationStateNetworkProvider()) return;
  SetAnimationStateNetworkProvider(NewWithLabel<AnimationStateNetworkProvider>(kMemPhysics));
}

void DestroyAnimationStateNetworkProvider() {
  IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
  if (!provider) return;
  // The global pointer is cleared before the delete, so no one can fetch a provider that is being
  // destroyed. The label must match the one used at creation.
  SetAnimationStateNetworkProvider(nullptr);
  DeleteWithLabel(provider, kMemPhysics);
}
