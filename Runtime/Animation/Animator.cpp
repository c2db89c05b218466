// Sections: life; messages and culling; binding; scripting operations; frame update; recorder
// playback.

#include "Runtime/Animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarAsset.h"
#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/AvatarOutputPose.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Kinevra/FrameMotion.h"
#include "Runtime/Animation/Kinevra/HumanIK.h"
#include "Runtime/Animation/Kinevra/HumanRetarget.h"
#include "Runtime/Animation/Kinevra/ClipValues.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialization/Transfers.h"

using namespace kinevra;
using math::float4;

bool Avatar::IsHuman() const { return kinevra::IsHumanoid(GetConstant()); }

// --- life ----------------------------------------------------------------------------------------

Animator::Animator(MemoryLabel label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}

// The bindings go first, because ClearBindings still releases resources through the owned playable
// that the second call destroys.
Animator::~Animator() {
  ClearBindings();
  DestroyOwnedPlayable();
}

template <class TransferFunction>
void Animator::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(3);
  transfer.Transfer(m_Avatar, "m_Avatar");
  transfer.Transfer(m_Controller, "m_Controller");
  transfer.Transfer(m_CullingMode, "m_CullingMode");
  transfer.Transfer(m_UpdateMode, "m_UpdateMode");
  transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", 0x800000);
  transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", 0x800000);
  if constexpr (TransferFunction::IsSafeRead()) {
    // Data of version 2 or older holds a bool where the update mode is now: m_AnimatePhysics true
    // becomes mode 1, false becomes mode 0. This overrides the m_UpdateMode read above.
    if (transfer.VersionAtMost(2)) {
      bool animatePhysics = false;
      transfer.Transfer(animatePhysics, "m_AnimatePhysics");
      m_UpdateMode = animatePhysics ? 1 : 0;
    }
  }
  transfer.Align();
  transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", 0x800000);
  transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", 0x800000);
  transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER(Animator)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Animator)

void Animator::InitializeClass() {
  RegisterMessageCallback(kAnimatorClassID, kOnTransformChanged, &Animator::HandleTransformChanged,
                          kMessageParameterInt);
  RegisterMessageCallback(kAnimatorClassID, kOnDidAddComponent, &Animator::HandleDidAddComponent,
                          kOnDidAddComponent.parameterType);
  RegisterKinevraRenamedFields();
  StringToHash("");  // builds the CRC-32 table once, before any job hashes
  BuildGenericCurveNames();
}

void Animator::CleanupClass() {}

void RegisterAnimatorClasses() {
  RegisterRuntimeAnimatorControllerClass();
  RegisterAnimatorControllerClass();
  RegisterAvatarAssetClass();
  AddClassImplementation(
      MakeClassImplementation<Animator>(&Animator::InitializeClass, nullptr, &Animator::CleanupClass));
}

// Releases the bindings and the playable before the base class tears down, because both calls may
// still have to Stop the player. When the destructor repeats them, DestroyOwnedPlayable finds a
// null pointer and returns.
void Animator::OnBeforeDestroy() {
  ClearBindings();
  DestroyOwnedPlayable();
  DirectorPlayer::OnBeforeDestroy();
}

void Animator::OnLoadComplete(int32_t mode) {
  DirectorPlayer::OnLoadComplete(mode);
  // Without a controller, the null pointer makes BindController return early instead of collecting
  // clips from an earlier playable. With a controller, SetupControllerPlayable sets the pointer
  // again during the Rebind below.
  m_BoundPlayable = nullptr;
  Rebind();
  InitCulling();
}

void Animator::ResetToDefaults() {
  m_CullingMode = 0;
  m_UpdateMode = 0;
  m_ApplyRootMotion = false;
  m_HasTransformHierarchy = true;
}

void Animator::Deactivate(int32_t mode) {
  // An inactive animator keeps neither bindings nor renderer events. The bindings return with the
  // next Bind once the game object is active, and the renderer tracking with the next InitCulling.
  DirectorPlayer::Deactivate(mode);
  m_AnimatedRenderers.clear();
  ClearBindings();
  UntrackRenderers();
}

void Animator::AddToManager() {
  // Covers the case where the owned playable existed before the component joined the manager.
  // SetupControllerPlayable covers the opposite order, when the playable is made while the
  // component is already in the manager. Both test GetBinding so that the player is not started
  // twice.
  if (m_OwnedPlayable && !GetBinding()) DirectorPlayer::Play(m_OwnedPlayable, nullptr);
  AllocateMemoryRecursive(m_BoundPlayable, m_Context);
}

void Animator::RemoveFromManager() { Stop(); }

void Animator::RegisterPhaseCallbacks(dynamic_array<DirectorPhaseRequest>& requests) {
  requests.push_back({&Animator::PrepareAnimators, GetPreparePhase()});
  requests.push_back({&Animator::EvaluateAnimators, GetEvaluatePhase()});
}

void Animator::ApplyUpdatePhase() {
  // Update mode 1 goes to phase 0 and the other modes to phase 3. Mode 2 therefore runs in the
  // same phase as mode 0 and differs in the time step, which UpdateAnimators takes from the
  // unscaled clock.
  if (GetBinding()) DirectorBinding::SetUpdatePhase(*GetBinding(), uint32_t(m_UpdateMode == 1 ? 0 : 3));
}

void Animator::OnDirectorShutdown() {
  // ClearBindings still releases memory and behaviours through m_BoundPlayable, so the pointer is
  // dropped after it and not before.
  ClearBindings();
  m_BoundPlayable = nullptr;
}

void Animator::SetCullingMode(int32_t mode) {
  m_CullingMode = mode;
  InitCulling();
}

void Animator::SetUpdateMode(int32_t mode) {
  if (mode == m_UpdateMode) return;
  m_UpdateMode = mode;
  // The phases are fixed when the player is bound: bind again in the new ones.
  if (GetBinding() && m_BoundPlayable) DirectorPlayer::Play(m_BoundPlayable, nullptr);
}

// Changing the avatar only clears the bindings; the next Bind, for example in the prepare step,
// rebuilds them. Several changes in a row therefore cost one rebuild. SetController works the same
// way.
void Animator::SetAvatarObject(Object* avatar) {
  m_Avatar.SetInstanceID(avatar ? avatar->GetInstanceID() : 0);
  ClearBindings();
}

void Animator::SetController(RuntimeAnimatorController* controller) {
  m_Controller = PPtr<RuntimeAnimatorController>(controller);
  ClearBindings();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller.Dereference(); }

// --- messages and culling ------------------------------------------------------------------------

void Animator::HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  // Keeps m_AvatarX, the pose from which root motion advances, in step with changes made to the
  // transform from elsewhere. Bit 1 stands for position, 2 for rotation and 8 for scale: flags of
  // 9 copy position and scale and leave the rotation alone. An animator that is not bound ignores
  // the message, as CreateAvatarBindings reads the transform afresh.
  auto& self = *static_cast<Animator*>(receiver);
  AvatarMemory* m = self.m_AvatarBindings.memory;
  Transform* t = self.GetGameObjectPtr() ? self.GetGameObjectPtr()->GetTransform() : nullptr;
  if (!self.IsBound() || !m || !t) return;
  const int64_t flags = data.data.intValue;
  if (flags & 3) {
    Vector3f p;
    Quaternionf q;
    t->GetPositionAndRotation(p, q);
    if (flags & 1) m->m_AvatarX.t = math::F4(p.x, p.y, p.z, 0.0f);
    if (flags & 2) m->m_AvatarX.q = math::F4(q.x, q.y, q.z, q.w);
  }
  if (flags & 8) {
    const Vector3f s = t->GetWorldScale();
    m->m_AvatarX.s = math::F4(s.x, s.y, s.z, 1.0f);
  }
}

void Animator::HandleDidAddComponent(Object* receiver, int32_t, MessageData& data) {
  Object* added = data.data.objectValue;
  // A new renderer changes what decides visibility, so the tracked list is rebuilt; other kinds of
  // component are ignored.
  if (added && dynamic_cast<Renderer*>(added)) static_cast<Animator*>(receiver)->InitCulling();
}

void Animator::UntrackRenderers() {
  // Renderers are held by instance id and looked up again here, so one that was destroyed in the
  // meantime is skipped instead of being reached through an old pointer.
  for (int32_t id : m_TrackedRenderers)
    if (Object* r = InstanceIDToObjectIfLive(id)) r->RemoveEvent(&Animator::OnRendererEvent, this);
  m_TrackedRenderers.clear();
}

namespace {
// Walks the whole subtree and records at most one renderer for each game object.
void CollectRenderers(Transform& transform, dynamic_array<int32_t>& out) {
  if (GameObject* go = transform.GetGameObjectPtr())
    if (Component* renderer = go->QueryComponentDerivedFrom(kRendererClassID)) out.push_back(renderer->GetInstanceID());
  for (int32_t i = 0; i < transform.GetChildCount(); ++i) CollectRenderers(*transform.GetChild(i), out);
}
}  // namespace

// Rebuilds the renderer tracking from scratch. In mode 0 the animator counts as visible and
// listens to no renderer. In the other modes an animator with no renderer below it becomes
// invisible at once, while one that has renderers keeps its present m_Visible until an event
// changes it. An inactive object returns before the old tracking is touched.
void Animator::InitCulling() {
  GameObject* go = GetGameObjectPtr();
  if (!go || !go->IsActive()) return;
  UntrackRenderers();
  if (m_CullingMode == 0) {
    m_Visible = true;
    return;
  }
  if (Transform* t = go->GetTransform()) CollectRenderers(*t, m_TrackedRenderers);
  for (int32_t id : m_TrackedRenderers)
    if (Object* r = InstanceIDToObjectIfLive(id)) r->AddEvent(&Animator::OnRendererEvent, this);
  if (m_TrackedRenderers.empty()) m_Visible = false;
}

// Code 0 makes the animator visible straight away. Codes 1 and 2 recompute visibility from the
// other tracked renderers, and code 2 also takes the sender off the list. With renderers A and B,
// where B is visible, code 1 from A leaves the animator visible.
void Animator::OnRendererEvent(void* userData, Object* renderer, int32_t code) {
  auto* self = static_cast<Animator*>(userData);
  if (code == 0) {
    self->SetVisible(true);
    return;
  }
  if (code == 2) {
    auto& list = self->m_TrackedRenderers;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == renderer->GetInstanceID()) {
        // The order of the tracked ids has no meaning, so the last one fills the gap instead of
        // shifting the rest.
        list[i] = list.back();
        list.pop_back();
        break;
      }
  }
  if (code == 1 || code == 2) {
    bool visible = false;
    // The sender is left out of the search, whatever its own visibility flag says at this moment.
    for (int32_t id : self->m_TrackedRenderers)
      if (auto* r = dynamic_cast<Renderer*>(InstanceIDToObjectIfLive(id)); r && r != renderer && r->GetIsVisible())
        visible = true;
    self->SetVisible(visible);
  }
}

namespace {
float FrameDeltaTime() {
  TimeManager* time = GetTimeManager();
  return time ? float(time->GetDeltaTime()) : 0.0f;
}
}  // namespace

// When a bound animator turns visible while time is moving, it is evaluated at once, so that it
// does not appear in the pose it had when it was last drawn. The other cases only store the flag.
void Animator::SetVisible(bool visible) {
  const bool wasVisible = m_Visible;
  m_Visible = visible;
  if (wasVisible || !visible || !GetBinding() || FrameDeltaTime() == 0.0f) return;
  if (!Bind()) return;
  AvatarMemory* m = m_AvatarBindings.memory;
  // Mode 2 skips the prepare step while the animator is invisible, so the controller has to be
  // stepped here as well. The other modes were prepared all along and need just the evaluation,
  // unless their first one is still due. The flag is read here because the block below sets it to
  // 1.
  const bool prepareToo = m_CullingMode == 2 || (m && m->m_FirstEval);
  if (m) {
    m->m_FirstEval = 1;
    // Marks the stored matrices as out of date, so that EvaluateGlobalPose does not hand them out
    // until WritePose has filled them again.
    m->m_SkeletonPoseOutputReady = 0;
  }
  if (!m_OwnedPlayable) return;
  DirectorBinding::AdvanceTime(*GetBinding(), FrameDeltaTime());
  dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
  entries.push_back({GetBinding(), this, -1, m_OwnedPlayable, 0});
  UpdateAnimators(entries, {prepareToo, true, true});
}

// --- binding -------------------------------------------------------------------------------------

bool Animator::Bind() {
  // Bindings are made on demand: setters that clear them rely on this call to rebuild. The result
  // is false when Rebind could not run, for instance on an inactive game object, and callers then
  // have to leave the bindings alone.
  if (!IsBound()) Rebind();
  // The speed is handed over in each Bind, bound or not before, so a changed m_Speed takes effect
  // at the next prepare step without a rebind.
  if (m_Controller.GetInstanceID() != 0 && m_OwnedPlayable && m_OwnedPlayable->GetWorkspace())
    m_OwnedPlayable->GetWorkspace()->m_Speed = m_Speed;
  return IsBound();
}

// The order matters. The avatar bindings come first because the controller bindings read the
// avatar constant and the exposed transforms. The playable comes last because its memory is
// allocated for the evaluation context that the controller bindings fill.
void Animator::Rebind() {
  GameObject* go = GetGameObjectPtr();
  if (!go || !go->IsActive()) return;
  ClearBindings();
  const AvatarConstant* constant = nullptr;
  if (auto* avatar = dynamic_cast<Avatar*>(m_Avatar.Dereference())) constant = avatar->GetConstant();
  CreateAvatarBindings(constant);
  BindController();
  SetupControllerPlayable();
  m_AnimatedRenderers.clear();
  if (const AnimatorGenericBindings* g = m_ControllerBindings.generic)
    for (uint32_t i = 0; i < g->floatCount; ++i) {
      // Collects the renderers whose float properties are animated. An id is compared with the
      // last one stored, so bindings to A, A, B yield A, B.
      const BoundCurve& c = g->floats[i];
      if (c.targetObject && dynamic_cast<Renderer*>(c.targetObject) &&
          (m_AnimatedRenderers.empty() || m_AnimatedRenderers.back() != c.targetObject->GetInstanceID()))
        m_AnimatedRenderers.push_back(c.targetObject->GetInstanceID());
    }
}

namespace {

// The path hash of a child named `name` below a transform whose path hashes to `parentHash`;
// `top`: a direct child of the candidate, hashed by its name alone.
uint32_t ChildPathHash(uint32_t parentHash, bool top, const char* name) {
  // Inverting the parent's finished CRC undoes its final step, so the checksum can simply
  // continue. From the hash of "Hips", feeding "/" and "Spine" gives the hash of "Hips/Spine"
  // without building that string.
  uint32_t crc = top ? CRC32Begin() : CRC32Update(~parentHash, "/", 1);
  crc = CRC32Update(crc, name, std::strlen(name));
  return CRC32End(crc);
}

// The skeleton nodes below `node` whose paths match a chain of children under `t`; each node's
// search among the children starts after the siblings already matched, wrapping around.
int32_t MatchSkeletonChildren(const SkeletonConstant& s, uint32_t node, const Transform& t, uint32_t hash, bool top) {
  const int32_t childCount = t.GetChildCount();
  int32_t score = 0, matched = 0;
  // Starting at node + 1 relies on the skeleton storing a parent before its children. It also
  // bounds the recursion, because each level starts at a higher node number.
  for (uint32_t c = node + 1; c < s.m_NodeCount && childCount > 0; ++c) {
    if (s.m_Nodes[c].m_Parent != int32_t(node)) continue;
    const uint32_t id = c < s.m_NodeIdCount ? s.m_NodeIds[c] : 0;
    for (int32_t k = 0; k < childCount; ++k) {
      // When skeleton and scene list their children in the same order, each search succeeds at its
      // first try. For nodes A, B, C over children A, B, C, matched is 0, 1 and 2 in turn and k
      // stays 0.
      const Transform* child = t.GetChild((matched + k) % childCount);
      const uint32_t h = ChildPathHash(hash, top, child->GetName());
      if (h != id) continue;
      ++matched;
      // A match counts 1 plus whatever matches below it, so a node whose parent was not found adds
      // nothing. A matched "Hips" with a matched "Spine" under it scores 2.
      score += 1 + MatchSkeletonChildren(s, c, *child, h, false);
      break;
    }
  }
  return score;
}

// Without a transform hierarchy: the name ids among the avatar's first node names that equal a
// direct child's name hash.
int32_t MatchNodeNames(const AvatarConstant& c, const Transform& t) {
  // The count is limited to the shorter of the two sizes, and a missing name table gives a score
  // of 0.
  const uint32_t n = std::min(c.m_AvatarSkeleton->m_NodeCount, c.m_SkeletonNameIDCount);
  const uint32_t* names = c.m_SkeletonNameIDArray.Get();
  int32_t score = 0;
  for (int32_t i = 0; names && i < t.GetChildCount(); ++i) {
    const uint32_t h = ChildPathHash(0, true, t.GetChild(i)->GetName());
    score += int32_t(std::count(names, names + n, h));
  }
  return score;
}

void CollectPreOrder(Transform* t, dynamic_array<Transform*>& out) {
  out.push_back(t);
  for (int32_t i = 0; i < t->GetChildCount(); ++i) CollectPreOrder(t->GetChild(i), out);
}

}  // namespace

Transform* Animator::FindAvatarRoot() {
  GameObject* go = GetGameObjectPtr();
  Transform* self = go ? go->GetTransform() : nullptr;
  const Avatar* avatar = dynamic_cast<const Avatar*>(GetAvatarObject());
  const AvatarConstant* c = avatar ? avatar->GetConstant() : nullptr;
  const SkeletonConstant* s = c ? c->m_AvatarSkeleton.Get() : nullptr;
  // Without a skeleton to compare against, the animator's own transform is the root.
  if (!self || !s || s->m_NodeCount == 0) return self;
  // The candidate under which the most of the avatar's skeleton is found wins, the first on ties;
  // the scan ends once no candidate left could beat it.
  dynamic_array<Transform*> candidates(kMemTempAlloc);
  CollectPreOrder(self, candidates);
  Transform* best = self;
  int32_t bestScore = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // In pre-order, the candidate at index i has at most size - i - 1 transforms below it. With 5
    // transforms and a best score of 3, the scan ends at i = 2, because 5 - 2 is no more than 3.
    if (bestScore >= int32_t(candidates.size() - i)) break;
    Transform* t = candidates[i];
    const int32_t score = m_HasTransformHierarchy ? MatchSkeletonChildren(*s, 0, *t, 0, true) : MatchNodeNames(*c, *t);
    if (score > bestScore) best = t, bestScore = score;
  }
  return best;
}

void Animator::CreateAvatarBindings(const AvatarConstant* constant) {
  AvatarBindings& b = m_AvatarBindings;
  // An animator without a usable avatar gets an empty default constant, so the code after this
  // point can read the constant without a null check. ownsDefaultConstant records that
  // FreeAvatarBindings must destroy it, while an avatar's own constant is just borrowed.
  if (!constant) {
    constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, TransformIdentity(), m_Allocator);
    b.ownsDefaultConstant = true;
  }
  b.constant = constant;
  // Zero means that the memory was built from separate allocations. RestoreRecordedFrame replaces
  // it with a single block and stores the block's size here, and the size then decides how the
  // memory is freed.
  b.memoryBlobSize = 0;
  b.memory = CreateAvatarMemory(m_Allocator);
  b.input = CreateAvatarInput(m_Allocator);
  b.workspace = CreateAvatarWorkspace(constant, m_Allocator);
  const bool human = IsHumanoid(constant);
  b.output = CreateAvatarOutput(constant, m_HasTransformHierarchy && human,
                                human || constant->m_RootMotionBoneIndex != -1 || m_ApplyRootMotion, m_Allocator);
  if (Transform* root = FindAvatarRoot()) {
    if (human && constant->m_AvatarSkeleton.Get())
      b.transformBinding = CreateAvatarTransformBindings(*root, constant, m_Allocator);
    Vector3f p;
    Quaternionf q;
    root->GetPositionAndRotation(p, q);
    const Vector3f s = root->GetWorldScale();
    // The root motion pose starts at the root's place in the world, so the first step moves the
    // object on from where it stands.
    b.memory->m_AvatarX.t = math::F4(p.x, p.y, p.z, 0.0f);
    b.memory->m_AvatarX.q = math::F4(q.x, q.y, q.z, q.w);
    b.memory->m_AvatarX.s = math::F4(s.x, s.y, s.z, 1.0f);
    if (!m_HasTransformHierarchy && constant->m_AvatarSkeleton.Get())
      CollectExposedTransforms(*root, *constant->m_AvatarSkeleton, 0, true);
  }
  b.bound = true;
}

void Animator::CollectExposedTransforms(Transform& t, const SkeletonConstant& skeleton, uint32_t hash, bool top) {
  // The search goes on below a child that matches no skeleton node, and the path hash still
  // includes that child's name. The instance id is stored beside the pointer so that the evaluate
  // step can notice a transform destroyed since binding.
  for (int32_t i = 0; i < t.GetChildCount(); ++i) {
    Transform* child = t.GetChild(i);
    const uint32_t h = ChildPathHash(hash, top, child->GetName());
    const int32_t node = FindSkeletonNodeById(&skeleton, h);
    if (node >= 0) m_AvatarBindings.exposed.push_back({child, node, child->GetInstanceID()});
    CollectExposedTransforms(*child, skeleton, h, false);
  }
}

void Animator::FreeAvatarBindings() {
  AvatarBindings& b = m_AvatarBindings;
  if (b.transformBinding) DestroyAvatarTransformBindings(b.transformBinding, m_Allocator);
  b.exposed.clear_dealloc();
  DestroyAvatarOutput(b.output, m_Allocator);
  DestroyAvatarWorkspace(b.workspace, m_Allocator);
  DestroyAvatarInput(b.input, m_Allocator);
  // A single block is released with one call; memory built piece by piece needs
  // DestroyAvatarMemory to release its parts. Mixing up the two would leak the parts or free
  // addresses inside the block.
  if (b.memoryBlobSize != 0)
    m_Allocator.Deallocate(b.memory);
  else
    DestroyAvatarMemory(b.memory, m_Allocator);
  if (b.ownsDefaultConstant) DestroyAvatarConstant(const_cast<AvatarConstant*>(b.constant), m_Allocator);
  // Resetting the struct also clears bound and memoryBlobSize, which makes the next Bind build
  // everything again.
  b = AvatarBindings{};
}

void Animator::BindController() {
  // The clips come from the controller or, when none is set, from the playable graph that was
  // attached. Clips gathered from the graph are cached in m_ControllerBindings.clips, so whoever
  // changes the graph has to clear that list first, as OnGraphTopologyChanged does.
  RuntimeAnimatorController* controller = m_Controller.Dereference();
  dynamic_array<AnimationClip*> clips(kMemTempAlloc);
  if (controller) {
    const ControllerAnimationSet* set = controller->GetAnimationSet();
    // A controller that has no constant or no animation set leaves the present bindings untouched,
    // because this return comes before they are freed.
    if (!controller->GetControllerConstant() || !set) return;
    clips.assign(set->clips, set->clips + set->clipCount);
  } else if (m_BoundPlayable) {
    if (m_ControllerBindings.clips.empty()) m_BoundPlayable->CollectClips(m_ControllerBindings.clips);
    clips = m_ControllerBindings.clips;
  } else {
    return;
  }
  // Freeing leaves the cached clip list alone, so the clips gathered above remain available for a
  // later call.
  FreeControllerBindings();
  CreateControllerBindings(clips.data(), uint32_t(clips.size()));
  FillEvaluationContext();
}

namespace {
ClipValueBinding* MakeClipValueBinding(const AnimationSetBindings& set, const AnimationSetClip& clip,
                                       memory::Allocator& alloc) {
  // The curve tables stay in the animation set and are only referred to here, so the set has to
  // outlive this record. The rotation orders are the exception: they are converted to 16-bit
  // values in an array of their own, which FreeControllerBindings releases together with the
  // record.
  ClipValueBinding* b = alloc.Construct<ClipValueBinding>(8);
  const AnimationSet& s = *set.set;
  b->m_PositionCount = s.positionCount;
  b->m_PositionCurves = clip.positions;
  b->m_QuaternionCount = s.rotationCount;
  b->m_RotationCurves = clip.rotations;
  b->m_EulerCurves = clip.eulers;
  if (clip.eulerOrders && s.rotationCount) {
    int16_t* orders = alloc.ConstructArray<int16_t>(s.rotationCount);
    for (uint32_t i = 0; i < s.rotationCount; ++i) orders[i] = clip.eulerOrders[i];
    b->m_RotationOrders = orders;
  }
  b->m_ScaleCount = s.scaleCount;
  b->m_ScaleCurves = clip.scales;
  b->m_FloatCount = set.floatCount;
  b->m_FloatCurves = clip.floats;
  b->m_IntCount = set.objectReferenceCount;
  b->m_IntCurves = clip.objectReferences;
  return b;
}
}  // namespace

void Animator::CreateControllerBindings(AnimationClip* const* clips, uint32_t clipCount) {
  ControllerBindings& cb = m_ControllerBindings;
  dynamic_array<AnimatorClipInput> inputs(kMemTempAlloc);
  for (uint32_t i = 0; i < clipCount; ++i) {
    AnimatorClipInput in;
    // A null clip still adds a default input. Inputs, set clips and binding entries are matched by
    // index, so leaving one out would shift the clips after it onto the wrong curves.
    if (AnimationClip* c = clips[i]) {
      in.compiled = c->GetCompiledClip();
      in.bindings = c->GetCompiledBindings();
      in.bindingCount = c->GetCompiledBindingCount();
      in.hasRootMotion = c->HasRootMotionCurves();
      cb.rootMotionCurves = cb.rootMotionCurves || in.hasRootMotion;
    }
    inputs.push_back(in);
  }
  cb.set = CreateAnimationSetBindings(inputs.data(), clipCount, m_Allocator);
  Transform* root = FindAvatarRoot();
  // With a hierarchy, the curves are bound to the transforms below the root. Without one, the
  // animated nodes live in the avatar's skeleton, and the exposed transforms are passed along in
  // the order in which WriteTransforms later visits them.
  if (cb.set && root && m_HasTransformHierarchy) {
    cb.generic = CreateAnimatorGenericBindings(*cb.set, *root, m_AvatarBindings.constant,
                                               m_AllowConstantClipSamplingOptimization, m_Allocator);
  } else if (cb.set && root) {
    dynamic_array<ExposedTransform> exposed(kMemTempAlloc);
    for (const ExposedEntry& e : m_AvatarBindings.exposed) exposed.push_back({e.transform, e.node});
    cb.generic = CreateAnimatorGenericBindingsOptimized(*cb.set, *root, m_AvatarBindings.constant, exposed.data(),
                                                        uint32_t(exposed.size()),
                                                        m_AllowConstantClipSamplingOptimization, m_Allocator);
  }
  if (RuntimeAnimatorController* controller = m_Controller.Dereference(); controller && cb.generic) {
    uint32_t maskCount = 0;
    const SkeletonMask* masks = controller->GetSkeletonMasks(maskCount);
    // The masks are applied once the generic bindings exist, because they are set on that layout.
    SetBindingMasks(*cb.generic, masks, maskCount, m_AvatarBindings.constant, m_Allocator);
  }
  for (uint32_t i = 0; cb.set && cb.set->set && i < clipCount && i < cb.set->set->clipCount; ++i) {
    ClipValueBinding* vb = MakeClipValueBinding(*cb.set, cb.set->set->clips[i], m_Allocator);
    cb.valueBindings.push_back(vb);
    AnimationClipBindingEntry e;
    e.clip = clips[i];
    e.constant = clips[i] ? clips[i]->GetCompiledClip() : nullptr;
    e.curveCount = int32_t(cb.set->set->clips[i].curveBufferSize);
    e.binding = vb;
    cb.entries.push_back(e);
  }
  // The output's values, mask and motion for the bound layout.
  AvatarOutput* out = m_AvatarBindings.output;
  if (!out || !cb.generic) return;
  // CreateAvatarBindings ran before the clips were known. Whether they carry root motion curves is
  // settled only now, so the motion record is released and decided anew.
  if (MotionResult* old = out->m_MotionOutput.Get()) m_Allocator.Deallocate(old);
  out->m_MotionOutput = nullptr;
  const AvatarConstant* constant = m_AvatarBindings.constant;
  if (IsHumanoid(constant) || constant->m_RootMotionBoneIndex != -1 || cb.rootMotionCurves || m_ApplyRootMotion)
    out->m_MotionOutput = m_Allocator.Construct<MotionResult>(16);
  // The value array and its mask have to match the new layout exactly, so the old ones are
  // replaced. The defaults are copied in so that a reader arriving before the first evaluation
  // finds usable values.
  if (ValueArray* v = out->m_DynamicValuesOutput.Get()) DestroyValueArray(v, m_Allocator);
  if (ValueArrayMask* m = out->m_DynamicValuesMask.Get()) DestroyValueArrayMask(m, m_Allocator);
  out->m_DynamicValuesOutput = CreateValueArray(cb.generic->valueConstant, m_Allocator);
  out->m_DynamicValuesMask = CreateValueArrayMask(cb.generic->valueConstant, m_Allocator);
  CopyValueArray(cb.generic->defaultValues, out->m_DynamicValuesOutput.Get());
}

void Animator::FreeControllerBindings() {
  ControllerBindings& cb = m_ControllerBindings;
  // Releases the value bindings before the set whose curve tables they refer to. Afterwards
  // m_Context still points at the released data, so FillEvaluationContext has to run before the
  // next evaluation.
  for (ClipValueBinding* vb : cb.valueBindings) {
    m_Allocator.Deallocate(const_cast<int16_t*>(vb->m_RotationOrders));
    m_Allocator.Deallocate(vb);
  }
  cb.valueBindings.clear();
  cb.entries.clear();
  if (cb.generic) DestroyAnimatorGenericBindings(cb.generic, m_Allocator);
  if (cb.set) DestroyAnimationSetBindings(cb.set, m_Allocator);
  cb.generic = nullptr;
  cb.set = nullptr;
  cb.rootMotionCurves = false;
}

void Animator::FillEvaluationContext() {
  const AnimatorGenericBindings* g = m_ControllerBindings.generic;
  // With nothing bound, the pointers are cleared so that the context does not keep addresses into
  // released bindings.
  if (!g) {
    m_Context.valueLayout = nullptr;
    m_Context.defaultValues = nullptr;
    m_Context.avatar = nullptr;
    m_Context.skeletonBindings = nullptr;
    m_Context.clips = nullptr;
    m_Context.clipCount = 0;
    return;
  }
  m_Context.valueLayout = g->valueConstant;
  m_Context.defaultValues = g->defaultValues;
  m_Context.avatar = m_AvatarBindings.constant;
  m_Context.skeletonBindings = nullptr;
  // This is the address of the vector's own storage: adding an entry later could move it, and the
  // context would have to be filled again.
  m_Context.clips = m_ControllerBindings.entries.data();
  m_Context.clipCount = uint32_t(m_ControllerBindings.entries.size());
  m_Context.gravityWeightIndex = -1;
  m_Context.objectStride = 4;
  // Clips sample only their animated curves when every constant one already holds in the scene.
  m_Context.curveCountsFromList = m_AllowConstantClipSamplingOptimization && g->constantsMatchDefaults;
  const bool human = IsHumanoid(m_AvatarBindings.constant);
  // rootMotion covers the avatars that are not humanoid. A humanoid's motion has its own path, and
  // EvaluateController accepts either flag.
  m_Context.rootMotion =
      !human && (m_AvatarBindings.constant->m_RootMotionBoneIndex != -1 || m_ControllerBindings.rootMotionCurves);
  m_Context.humanoid = human;
  m_Context.noSecondPose = m_AvatarBindings.input ? m_AvatarBindings.input->m_SinglePose != 0 : true;
}

void Animator::SetupControllerPlayable() {
  RuntimeAnimatorController* controller = m_Controller.Dereference();
  if (controller) {
    // The owned playable is made once and kept across rebinds. ReleasePlayableLinks only takes its
    // controller away, and the next call here gives it one again.
    if (!m_OwnedPlayable)
      m_OwnedPlayable = AnimationPlayable::Create<AnimatorControllerPlayable>(m_ControllerAllocator);
    m_OwnedPlayable->SetSteppedByAnimator(true);
    m_OwnedPlayable->SetController(controller);
    m_BoundPlayable = m_OwnedPlayable;
    m_OwnedPlayable->InstantiateBehaviours(this);
    if (IsAddedToManager() && !GetBinding()) DirectorPlayer::Play(m_OwnedPlayable, nullptr);
  } else if (m_BoundPlayable) {
    m_BoundPlayable->InstantiateBehaviours(this);
  }
  // The context is refreshed first, because the memory allocated for the playable tree depends on
  // it.
  FillEvaluationContext();
  AllocateMemoryRecursive(m_BoundPlayable, m_Context);
  if (m_Senders.empty()) CollectSenders();
}

void Animator::CollectSenders() {
  m_Senders.clear();
  if (m_BoundPlayable) m_BoundPlayable->CollectControllerPlayables(m_Senders);
}

// Parameter access and state queries address the first controller playable, even when the graph
// holds several; CrossFade, in contrast, goes to each of them. The list is filled on demand and
// cleared with the playable links, since its pointers lead into the graph.
AnimatorControllerPlayable* Animator::FirstSender() {
  if (!m_BoundPlayable) return nullptr;
  if (m_Senders.empty()) CollectSenders();
  return m_Senders.empty() ? nullptr : m_Senders[0];
}

void Animator::ReleasePlayableLinks() {
  if (m_OwnedPlayable) {
    // The resources are released while the controller is still attached; the playable itself
    // survives for reuse by SetupControllerPlayable.
    ReleaseResourcesRecursive(m_OwnedPlayable);
    m_OwnedPlayable->SetController(nullptr);
  }
  if (m_BoundPlayable) m_BoundPlayable->ReleaseMemory();
  m_Senders.clear();
  if (m_BoundPlayable) m_BoundPlayable->DestroyBehaviours();
}

void Animator::ClearBindings() {
  InvokeEvent(3);
  // The pose job reads the avatar bindings on another thread, so it has to finish before they are
  // freed.
  WaitForJobCompletion(m_PoseJobFence);
  FreeAvatarBindings();
  m_ControllerBindings.clips.clear();
  FreeControllerBindings();
  ReleasePlayableLinks();
  // A component outside the manager has no reason to stay bound to the director. One that is still
  // inside keeps its player, because the next prepare step binds it again.
  if (!IsAddedToManager()) Stop();
  FillEvaluationContext();
}

void Animator::DestroyOwnedPlayable() {
  if (!m_OwnedPlayable) return;
  // The player is stopped before its tree goes, so that the director does not keep a root that no
  // longer exists.
  if (GetBinding() && m_BoundPlayable == m_OwnedPlayable) Stop();
  ReleaseResourcesRecursive(m_OwnedPlayable);
  m_OwnedPlayable->DestroyTree(m_ControllerAllocator);
  // m_BoundPlayable may be a second pointer to the same tree and would dangle if it were kept.
  if (m_BoundPlayable == m_OwnedPlayable) m_BoundPlayable = nullptr;
  m_OwnedPlayable = nullptr;
}

// Runs before the bindings are replaced, while the layout still tells which value belongs to which
// property. Floats and object references are written with their last animated values, transforms
// with their defaults.
void Animator::WriteBackBoundValues() {
  const AnimatorGenericBindings* g = m_ControllerBindings.generic;
  const AvatarOutput* out = m_AvatarBindings.output;
  if (!g || !out || !out->m_DynamicValuesOutput.Get()) return;
  SetGenericFloatPropertyValues(*g, *out->m_DynamicValuesOutput);
  SetGenericPPtrPropertyValues(*g, *out->m_DynamicValuesOutput);
  if (g->defaultValues) SetTransformPropertyValues(*g, *g->defaultValues, nullptr);
}

void Animator::OnGraphTopologyChanged(const DirectorFrameState&, Playable*, int32_t) {
  // An owned playable without a controller has been released by ReleasePlayableLinks and waits for
  // the next bind, so there is nothing to refresh.
  if ((m_OwnedPlayable && !m_OwnedPlayable->GetController()) || !m_BoundPlayable) return;
  if (m_BoundPlayable->HasGraphChanged()) {
    WriteBackBoundValues();
    // Emptying the cached clips makes BindController gather them from the changed graph. The
    // avatar half of the bindings does not depend on the graph and stays, which makes this cheaper
    // than a full Rebind.
    m_ControllerBindings.clips.clear();
    FreeControllerBindings();
    ReleasePlayableLinks();
    BindController();
    SetupControllerPlayable();
  } else if (!IsBound()) {
    WriteBackBoundValues();
    Rebind();
  }
  AllocateMemoryRecursive(m_BoundPlayable, m_Context);
}

// --- scripting operations ------------------------------------------------------------------------

uint32_t Animator::StringToHash(const char* name) { return kinevra::StringToHash(name); }

int32_t Animator::SetTriggerByHash(uint32_t id) {
  AnimatorControllerPlayable* s = FirstSender();
  // Without a controller playable the result is kParameterNoPlayable. The calls by hash return
  // their result without logging; the calls by name go through ByName, which does log.
  return s ? s->SetTrigger(id) : kParameterNoPlayable;
}

int32_t Animator::ResetTriggerByHash(uint32_t id) {
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->ResetTrigger(id) : kParameterNoPlayable;
}

int32_t Animator::SetFloatByHash(uint32_t id, float value) {
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->SetFloat(id, value) : kParameterNoPlayable;
}

int32_t Animator::GetFloatByHash(uint32_t id, float& value) {
  // The output is set first, so a failed read leaves 0 rather than whatever the caller had in the
  // variable.
  value = 0.0f;
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->GetFloat(id, value) : kParameterNoPlayable;
}

int32_t Animator::SetIntegerByHash(uint32_t id, int32_t value) {
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->SetInteger(id, value) : kParameterNoPlayable;
}

int32_t Animator::GetIntegerByHash(uint32_t id, int32_t& value) {
  value = 0;
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->GetInteger(id, value) : kParameterNoPlayable;
}

int32_t Animator::SetBoolByHash(uint32_t id, bool value) {
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->SetBool(id, value) : kParameterNoPlayable;
}

int32_t Animator::GetBoolByHash(uint32_t id, bool& value) {
  value = false;
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->GetBool(id, value) : kParameterNoPlayable;
}

void Animator::ReportParameterError(int32_t result, const char* name) const {
  // Results other than these three have no text and log nothing. A call by name on an animator
  // without a controller is therefore silent and shows up just in the returned code.
  const char* format = result == kParameterMismatchType        ? "Parameter type '%s' does not match."
                       : result == kParameterNotFound          ? "Parameter '%s' does not exist."
                       : result == kParameterControlledByCurve ? "Parameter '%s' is controlled by a curve."
                                                               : nullptr;
  if (format) WarningStringObject(FormatString(format, name ? name : "").c_str(), GetInstanceID());
}

namespace {
// Shared body of the calls by name: hashes the name, runs the matching call by hash and reports a
// failure under the name, which the hash alone could not give back.
template <class Call>
int32_t ByName(const Animator& animator, const char* name, Call call) {
  const int32_t r = call(Animator::StringToHash(name));
  if (r != kParameterOK) animator.ReportParameterError(r, name);
  return r;
}
}  // namespace

int32_t Animator::SetFloat(const char* name, float value) {
  return ByName(*this, name, [&](uint32_t id) { return SetFloatByHash(id, value); });
}
float Animator::GetFloat(const char* name) {
  float v = 0.0f;
  ByName(*this, name, [&](uint32_t id) { return GetFloatByHash(id, v); });
  return v;
}
int32_t Animator::SetInteger(const char* name, int32_t value) {
  return ByName(*this, name, [&](uint32_t id) { return SetIntegerByHash(id, value); });
}
int32_t Animator::GetInteger(const char* name) {
  int32_t v = 0;
  ByName(*this, name, [&](uint32_t id) { return GetIntegerByHash(id, v); });
  return v;
}
int32_t Animator::SetBool(const char* name, bool value) {
  return ByName(*this, name, [&](uint32_t id) { return SetBoolByHash(id, value); });
}
bool Animator::GetBool(const char* name) {
  bool v = false;
  ByName(*this, name, [&](uint32_t id) { return GetBoolByHash(id, v); });
  return v;
}
int32_t Animator::SetTrigger(const char* name) {
  return ByName(*this, name, [&](uint32_t id) { return SetTriggerByHash(id); });
}
int32_t Animator::ResetTrigger(const char* name) {
  return ByName(*this, name, [&](uint32_t id) { return ResetTriggerByHash(id); });
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int32_t layer) {
  AnimatorStateInfo info;
  // Index 0 asks for the current state and 1 for the next one. Without a controller playable the
  // caller gets a default record and no error.
  if (AnimatorControllerPlayable* s = FirstSender()) s->GetAnimatorStateInfo(layer, 0, info);
  return info;
}

AnimatorStateInfo Animator::GetNextStateInfo(int32_t layer) {
  AnimatorStateInfo info;
  if (AnimatorControllerPlayable* s = FirstSender()) s->GetAnimatorStateInfo(layer, 1, info);
  return info;
}

bool Animator::IsInTransition(int32_t layer) {
  AnimatorControllerPlayable* s = FirstSender();
  return s && s->IsInTransition(layer);
}

int32_t Animator::GetLayerCount() {
  AnimatorControllerPlayable* s = FirstSender();
  return s ? s->GetLayerCount() : 0;
}

void Animator::Play(uint32_t stateHash, int32_t layer, float normalizedTime) {
  // Playing a state is a cross-fade of zero length.
  CrossFade(stateHash, 0.0f, layer, normalizedTime);
}

void Animator::CrossFade(uint32_t stateHash, float duration, int32_t layer, float normalizedTime) {
  // State changes are accepted only for a controller set on the animator itself; a graph attached
  // from outside is left alone.
  if (m_Controller.GetInstanceID() == 0 || !m_OwnedPlayable) return;
  if (m_Senders.empty()) CollectSenders();
  for (AnimatorControllerPlayable* s : m_Senders) s->GotoState(layer, stateHash, normalizedTime, duration, 0.0f);
}

// Runs prepare and evaluate at once for this one animator. A temporary binding carries deltaTime,
// so the director's own clock for the player does not move. The force flag lets a disabled
// animator through as well.
void Animator::UpdateImmediate(float deltaTime) {
  Bind();
  DirectorBinding binding;
  DirectorBinding::Init(binding);
  DirectorBinding::AdvanceTime(binding, deltaTime);
  dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
  entries.push_back({&binding, this, -1, m_BoundPlayable, 0});
  UpdateAnimators(entries, {true, true, true});
}

// --- frame update --------------------------------------------------------------------------------

namespace {

float StepDelta(const dynamic_array<DirectorPlayerEntry>& entries) {
  // The first entry's step stands for the whole batch, so the entries passed together have to
  // share one clock. A previous time of 10.0 and a time of 10.5 give 0.5; an empty batch gives 0.
  if (entries.empty() || !entries[0].binding) return 0.0f;
  const DirectorFrameState& s = entries[0].binding->frameState;
  return float(s.time - s.previousTime);
}

float UnscaledDelta() {
  TimeManager* time = GetTimeManager();
  return time ? float(time->GetUnscaledDeltaTime()) : 0.0f;
}

/// One job group over the animators, then a full wait.
Animator::GroupRunner s_GroupRunner = nullptr;

// The wait at the end matters: the callers read the results on the main thread straight
// afterwards, and the next group builds on them. A runner installed with SetGroupRunner takes over
// the whole group and has to finish it before it returns.
void RunGroup(JobForEachFunc function, dynamic_array<Animator*>& animators) {
  if (animators.empty()) return;
  if (s_GroupRunner) {
    s_GroupRunner(function, animators.data(), unsigned(animators.size()));
    return;
  }
  JobCompletionToken token;
  SubmitParallelForJob(token, function, animators.data(), int32_t(animators.size()));
  WaitForJobCompletion(token);
}

// Forbids immediate destruction for as long as the guard lives, so that code called during a pass
// cannot delete objects the loops still hold. Restoring the earlier value, rather than plain
// false, lets guards nest.
class DestroyGuard {
 public:
  DestroyGuard() : m_Previous(IsDestroyImmediateForbidden()) { SetDestroyImmediateForbidden(true); }
  ~DestroyGuard() { SetDestroyImmediateForbidden(m_Previous); }
  DestroyGuard(const DestroyGuard&) = delete;
  DestroyGuard& operator=(const DestroyGuard&) = delete;

 private:
  bool m_Previous;
};

}  // namespace

void Animator::SetGroupRunner(GroupRunner runner) { s_GroupRunner = runner; }

void Animator::PrepareAnimators(dynamic_array<DirectorPlayerEntry>& entries) {
  UpdateAnimators(entries, {true, false, false});
}

void Animator::EvaluateAnimators(dynamic_array<DirectorPlayerEntry>& entries) {
  UpdateAnimators(entries, {false, true, false});
}

// The prepare half steps the controllers on the main thread, evaluates the graphs in parallel,
// then sends events and state messages and applies root motion on the main thread again. The
// evaluate half poses the visible animators in jobs, with IK callbacks between the groups, and
// writes properties last. The two halves choose their animators separately: an invisible animator
// may be prepared, yet it is not evaluated.
void Animator::UpdateAnimators(dynamic_array<DirectorPlayerEntry>& entries, const UpdateFlags& flags) {
  const float dt = StepDelta(entries);
  // Mode 2 takes the unscaled frame time, so such an animator keeps running when the game's time
  // is slowed or paused.
  auto stepTime = [&](const Animator& a) { return a.m_UpdateMode == 2 ? UnscaledDelta() : dt; };
  if (flags.prepare) {
    dynamic_array<Animator*> kept(kMemTempAlloc);
    for (DirectorPlayerEntry& e : entries) {
      auto* a = dynamic_cast<Animator*>(e.player);
      if (!a) continue;
      if (auto* root = dynamic_cast<AnimationPlayable*>(e.root); root && root != a->m_BoundPlayable) {
        // Another graph has taken the place of the animator's own controller, so the controller is
        // dropped and the owned playable destroyed. ClearBindings comes before m_BoundPlayable
        // changes, because it has to release the old graph and not the new one.
        if (a->m_OwnedPlayable && a->m_BoundPlayable == a->m_OwnedPlayable && root != a->m_OwnedPlayable) {
          a->m_Controller = PPtr<RuntimeAnimatorController>();
          a->ClearBindings();
          a->m_BoundPlayable = root;
          ReleaseResourcesRecursive(a->m_OwnedPlayable);
          a->m_OwnedPlayable->DestroyTree(a->m_ControllerAllocator);
          a->m_OwnedPlayable = nullptr;
        }
        a->m_BoundPlayable = root;
      }
      if (!flags.force && !a->GetEnabled()) continue;
      // Bind also rebuilds bindings that a setter has cleared since the last frame. An animator
      // that still cannot be bound sits this step out.
      if (!a->Bind()) continue;
      const AvatarMemory* m = a->m_AvatarBindings.memory;
      // Mode 2 leaves out invisible animators, except for the one preparation that m_FirstEval
      // asks for. The other modes go on stepping while invisible, so their state machines and
      // events keep pace.
      if (a->m_CullingMode != 2 || (m && m->m_FirstEval) || a->m_Visible) kept.push_back(a);
    }
    for (Animator* a : kept) {
      AvatarInput& input = *a->m_AvatarBindings.input;
      const float step = stepTime(*a);
      input.m_DeltaTime = step;
      const bool playback = a->InPlayback();
      if (playback) {
        if (a->m_RecorderMode == 2 && a->m_Speed < 0.0f) a->PlaybackSeek(step);
        // In playback the step is the time left between the restored frame and the requested
        // moment. It is used once and set to 0, so a later update without a new seek does not move
        // the animator again.
        input.m_DeltaTime = a->m_PendingStep;
        a->m_PendingStep = 0.0f;
      }
      input.m_LinearVelocityBlending = a->m_LinearVelocityBlending;
      // The pose job may still be reading the memory that the steps below change.
      WaitForJobCompletion(a->m_PoseJobFence);
      if (a->m_AvatarBindings.memory) a->m_AvatarBindings.memory->m_SkeletonPoseOutputReady = 0;
      if (AnimatorControllerPlayable* owned = a->m_OwnedPlayable) {
        if (flags.force || playback) {
          // A forced or playback step marks the first evaluation if it has a time step or the
          // animator is disabled. While the mark is 0, SendStateMachineMessages sends nothing for
          // this controller.
          if (ControllerMemory* cm = owned->GetControllerMemory())
            if (cm->m_FirstEval == 0 && (input.m_DeltaTime != 0.0f || !a->GetEnabled())) cm->m_FirstEval = 1;
          owned->UpdateStateMachines(input.m_DeltaTime);
        } else {
          // The controller steps here rather than in the director's prepare walk, so a culled
          // animator's controller does not advance.
          DirectorFrameState frame;
          frame.time = input.m_DeltaTime;
          owned->UpdateController(frame, false);
        }
        AllocateMemoryRecursive(owned, a->m_Context);
      }
    }
    dynamic_array<Animator*> bound(kMemTempAlloc);
    for (Animator* a : kept)
      if (a->IsBound()) bound.push_back(a);
    RunGroup(&Animator::PrepareJob, bound);
    {
      DestroyGuard guard;
      for (Animator* a : bound) {
        a->FireAnimationEvents();
        // An event method can change the avatar or the controller and so clear the bindings; the
        // test is repeated before the state messages.
        if (a->IsBound()) a->SendStateMachineMessages(kStateEnter | kStateExit | kStateUpdate);
      }
    }
    for (Animator* a : bound) {
      a->ApplyRootMotionStep();
      for (AnimatorControllerPlayable* s : a->m_Senders)
        if (s->GetController()) s->EndFirstEvaluation();
      // A culled animator's one first preparation is spent: the evaluate step that would clear
      // the flag does not run while it is invisible.
      if (a->m_CullingMode == 2 && !a->m_Visible && a->m_AvatarBindings.memory)
        a->m_AvatarBindings.memory->m_FirstEval = 0;
    }
  }
  if (flags.evaluate) {
    dynamic_array<Animator*> all(kMemTempAlloc), humans(kMemTempAlloc);
    int32_t layers = 0;
    for (DirectorPlayerEntry& e : entries) {
      auto* a = dynamic_cast<Animator*>(e.player);
      // Invisible animators drop out here, in each culling mode; their transforms keep the last
      // pose written.
      if (!a || (!flags.force && !a->GetEnabled()) || !a->IsBound() || !a->m_Visible) continue;
      all.push_back(a);
      // Exposed transforms destroyed since binding are dropped here, on the main thread.
      for (ExposedEntry& x : a->m_AvatarBindings.exposed)
        if (x.transform && InstanceIDToObjectIfLive(x.instanceID) != x.transform) x.transform = nullptr;
      for (AnimatorControllerPlayable* s : a->m_Senders) layers = std::max(layers, s->GetLayerCount());
      if (IsHumanoid(a->m_AvatarBindings.constant)) {
        humans.push_back(a);
        if (AvatarWorkspace* w = a->m_AvatarBindings.workspace) {
          // The first solve runs for each humanoid, with the feet flag set. The layer loop below
          // clears the flag and asks for further solves just where a layer has its IK pass on.
          w->m_IKOnFeet = 1;
          w->m_IKWanted = 1;
        }
      }
      a->m_WriteWanted = true;
    }
    // The groups run one after the other because each needs the result of the one before. The pose
    // is written before the layer loop, so scripts called for IK already see this frame's
    // transforms.
    if (!humans.empty()) {
      RunGroup(&Animator::HumanPoseJob, humans);
      RunGroup(&Animator::IKJob, humans);
      RunGroup(&Animator::WriteJob, humans);
    }
    // The loop runs to the largest layer count found among the animators. With a humanoid of 1
    // layer beside one of 3, it runs three times, and the comparison with m_LayerCount keeps the
    // first out of layers 1 and 2.
    for (int32_t layer = 0; layer < layers; ++layer) {
      bool any = false;
      for (Animator* a : humans) {
        bool marked = false;
        for (AnimatorControllerPlayable* s : a->m_Senders) {
          if (!a->IsBound() || !s->IsValid()) continue;
          const ControllerConstant* c = s->GetConstant();
          if (c && uint32_t(layer) < c->m_LayerCount && c->m_LayerArray[uint32_t(layer)]->m_IKPass) {
            a->OnAnimatorIKPass(layer);
            marked = true;
            // One callback serves the whole animator for this layer, so a second controller with
            // the same layer marked does not repeat it.
            break;
          }
        }
        if (AvatarWorkspace* w = a->m_AvatarBindings.workspace) {
          w->m_IKOnFeet = 0;
          // The groups below take all humanoids, and a 0 here makes IKJob skip those that had no
          // callback on this layer.
          w->m_IKWanted = marked ? 1 : 0;
        }
        a->m_WriteWanted = a->m_WriteWanted || marked;
        any = any || marked;
      }
      if (any) {
        RunGroup(&Animator::IKJob, humans);
        RunGroup(&Animator::WriteJob, humans);
      }
    }
    // WriteJob clears m_WriteWanted when it writes, so this pass handles just the animators not
    // written yet, such as those that are not humanoid.
    RunGroup(&Animator::WriteJob, all);
    DestroyGuard guard;
    for (Animator* a : all) {
      GameObject* go = a->GetGameObjectPtr();
      // Writing one animator's properties can deactivate the object of another, so activity is
      // tested right before each write.
      if (!go || !go->IsActive()) continue;
      a->WriteProperties(stepTime(*a), dt);
    }
  }
}

void Animator::PrepareJob(void* data, unsigned index) {
  Animator& a = *static_cast<Animator**>(data)[index];
  a.EvaluateController();
  // No events are gathered when this step was started from inside an event method; otherwise such
  // a call could keep feeding itself.
  if (a.m_BoundPlayable && !(a.m_StepFlags & kStepFiringEvents))
    a.m_BoundPlayable->CollectAnimationEvents(a.m_PendingEvents, 1.0f);
}

// Evaluates the playable graph into the avatar output and derives the root motion of the step. The
// deltas are cleared first, because the early returns below leave them as the result: no movement,
// and the identity rotation with w = 1.
void Animator::EvaluateController() {
  std::fill(m_DeltaPosition, m_DeltaPosition + 3, 0.0f);
  std::fill(m_Velocity, m_Velocity + 3, 0.0f);
  std::fill(m_AngularVelocity, m_AngularVelocity + 3, 0.0f);
  m_DeltaRotation[0] = m_DeltaRotation[1] = m_DeltaRotation[2] = 0.0f;
  m_DeltaRotation[3] = 1.0f;
  AvatarInput& input = *m_AvatarBindings.input;
  input.m_FootIK = m_OwnedPlayable && m_Controller.GetInstanceID() != 0 && m_OwnedPlayable->GetAnyFootIK();
  AvatarOutput& out = *m_AvatarBindings.output;
  AnimationOutputBuffers view;
  view.m_Values = out.m_DynamicValuesOutput.Get();
  view.m_Mask = out.m_DynamicValuesMask.Get();
  view.m_Motion = out.m_MotionOutput.Get();
  view.m_SecondPose = out.m_HumanPoseOutput.Get();
  if (!input.m_SinglePose) view.m_Pose = out.m_HumanPoseBaseOutput.Get();
  AnimationPlayable* root = m_OwnedPlayable ? m_OwnedPlayable : m_BoundPlayable;
  // Without a graph or a bound value layout there is nothing to evaluate into.
  if (!root || !view.m_Values || !view.m_Mask) return;
  root->PrepareEvaluation(m_Context, nullptr);
  // The outputs are cleared before the graph blends into them and completed after it, so nothing
  // is left over from the previous step.
  ClearOutputs(m_Context, view);
  PlayableEvaluationState state;
  state.avatarInput = &input;
  root->Evaluate(m_Context, state, view);
  FinishOutputs(m_Context, input, view);
  // Root motion of the step: a humanoid's delta is first corrected so the pivot between its feet
  // stays planted, then the deltas are given in the avatar's frame and advance m_AvatarX.
  const AvatarConstant* constant = m_AvatarBindings.constant;
  AvatarMemory& memory = *m_AvatarBindings.memory;
  if (view.m_Motion && m_AvatarBindings.workspace)
    ComputeRootDeltaAndPivot(constant, &input, &memory, m_AvatarBindings.workspace, &out);
  const bool human = IsHumanoid(constant);
  if (!view.m_Motion || !(human || m_Context.rootMotion)) return;
  MotionResult& mr = *view.m_Motion;
  // Humanoid motion is stored for a body of unit scale, and the human scale brings it to the size
  // of this avatar. Other avatars use 1.
  const float h = human ? constant->m_Human->m_HumanScale : 1.0f;
  if (human) {
    mr.m_TargetX.t = mr.m_TargetX.t * h;
    // Target matching edits the motion record itself, so it has to run before the deltas below are
    // read from it.
    MatchTargetStep(mr, h);
    m_TargetMatch.interrupted = false;
  }
  const float4 q = IsBound() ? math::Normalize(memory.m_AvatarX.q) : math::QuatIdentity();
  const float4 s = memory.m_AvatarX.s;
  // The delta is scaled by the avatar's scale and the human scale, then turned by its rotation. A
  // forward delta of 0.5 with avatar scale 2 and human scale 1 becomes 1 unit along the direction
  // the avatar faces. The rotation is the one before this step, since m_AvatarX advances only
  // further down.
  const float4 d = math::QuatRotate(q, MotionDeltaPosition(mr) * s * h);
  const float4 dq = math::Normalize(MotionDeltaRotation(mr));
  const float4 v = math::QuatRotate(q, math::Xyz(mr.m_Velocity) * s * h);
  const float4 w = math::QuatRotate(q, math::Xyz(mr.m_AngularVelocity));
  m_DeltaPosition[0] = d.x, m_DeltaPosition[1] = d.y, m_DeltaPosition[2] = d.z;
  m_Velocity[0] = v.x, m_Velocity[1] = v.y, m_Velocity[2] = v.z;
  m_AngularVelocity[0] = w.x, m_AngularVelocity[1] = w.y, m_AngularVelocity[2] = w.z;
  m_DeltaRotation[0] = dq.x, m_DeltaRotation[1] = dq.y, m_DeltaRotation[2] = dq.z, m_DeltaRotation[3] = dq.w;
  ApplyRootDeltaToAvatarX(constant, &out, &memory);
  if (!human) return;
  // Where the match target and the pivot lie in the world after the step.
  const TransformX& A = memory.m_AvatarX;
  const float4 target = A.t + math::QuatRotate(A.q, mr.m_TargetX.t * A.s);
  const float4 targetRotation = math::Normalize(math::QuatMul(A.q, mr.m_TargetX.q));
  const float4 pivot = A.t + math::QuatRotate(A.q, A.s * (memory.m_Pivot * h));
  std::copy_n(&target.x, 3, m_PredictedTargetPosition);
  std::copy_n(&targetRotation.x, 4, m_PredictedTargetRotation);
  std::copy_n(&pivot.x, 3, m_PivotPosition);
}

void Animator::MatchTarget(const float position[3], const float rotation[4], int32_t target,
                           const float positionWeights[3], float rotationWeight, float startNormalizedTime,
                           float targetNormalizedTime) {
  AnimatorStateInfo info;
  // Matching needs the animator's own controller and a valid state in layer 0. Otherwise the
  // request is dropped and an earlier match stays as it was.
  if (!m_AvatarBindings.input || !m_OwnedPlayable || !m_OwnedPlayable->GetAnimatorStateInfo(0, 0, info)) return;
  TargetMatch& m = m_TargetMatch;
  std::copy_n(position, 3, m.position);
  std::copy_n(rotation, 4, m.rotation);
  std::copy_n(positionWeights, 3, m.positionWeights);
  m.rotationWeight = rotationWeight;
  m.startTime = startNormalizedTime;
  // The state is remembered so that MatchTargetStep can tell when layer 0 has left it.
  m.stateHash = int32_t(info.m_FullPathHash);
  m.interrupted = false;
  m_AvatarBindings.input->m_TargetIndex = target;
  m_AvatarBindings.input->m_TargetTime = targetNormalizedTime;
}

void Animator::MatchTargetStep(MotionResult& mr, float h) {
  TargetMatch& match = m_TargetMatch;
  // The match breaks off when layer 0 is in a transition or no longer in the state it began in.
  if (match.startTime >= 0.0f) {
    AnimatorStateInfo info;
    const bool transition = m_OwnedPlayable && m_OwnedPlayable->IsInTransition(0);
    const bool matched = IsBound() && m_OwnedPlayable && m_Controller.GetInstanceID() != 0 &&
                         m_OwnedPlayable->IsValidLayerIndex(0) && m_OwnedPlayable->GetAnimatorStateInfo(0, 0, info) &&
                         (int32_t(info.m_NameHash) == match.stateHash || int32_t(info.m_PathHash) == match.stateHash ||
                          int32_t(info.m_FullPathHash) == match.stateHash);
    if (transition || !matched) match.interrupted = true;
  }
  // A negative start time means that no match is running.
  if (!IsBound() || !m_ControllerBindings.generic || match.startTime < 0.0f) return;
  const AvatarInput& input = *m_AvatarBindings.input;
  float t = 0.0f, length = 1.0f;
  AnimatorStateInfo info;
  const ControllerConstant* c = m_OwnedPlayable ? m_OwnedPlayable->GetConstant() : nullptr;
  if (c && c->m_LayerCount >= 1 && m_OwnedPlayable->GetAnimatorStateInfo(0, 0, info))
    t = info.m_NormalizedTime, length = info.m_Length;
  // The match waits until the state has reached the start of its time range.
  if (t < match.startTime) return;
  // The share of the remaining correction this step makes; a step that cannot be measured (no
  // length and no time) makes none.
  float f = 1.0f;
  if (!match.interrupted) {
    const float remaining = std::max(input.m_TargetTime - t, 0.0f);
    if (remaining != 0.0f) {
      // The step is turned into normalized time and divided by what is left until the target time.
      // With a length of 1 s, a target at 0.75, t at 0.25 and a step of 0.25 s, the share is 0.5;
      // at t = 0.5 the same step gives 1 and completes the match. An interrupted match keeps f at
      // 1 and so makes the whole correction at once.
      const float share = input.m_DeltaTime / length / remaining;
      f = share > 0.0f ? std::min(share, 1.0f) : 0.0f;
    }
  }
  // The avatar target the match moves: the clip's, or with an interrupted match the pose's.
  TransformX source = mr.m_TargetX;
  // Target 0 is the avatar's root, 1 the body, and 2 to 5 select the pose's goals 0 to 3.
  const int32_t k = input.m_TargetIndex;
  const MusclePose* poseB = m_AvatarBindings.output ? m_AvatarBindings.output->m_HumanPoseOutput.Get() : nullptr;
  if (match.interrupted) {
    if (k == 0)
      source = TransformX{};
    else if (k == 1 && poseB)
      source = poseB->m_BodyX;
    else if (k >= 2 && k <= 5 && poseB)
      source = poseB->m_Goals[k - 2].m_GoalX;
  }
  // A goal's rotation is brought to the axes in which the caller gives the target rotation.
  if (k >= 2 && k <= 5) source.q = math::Normalize(math::QuatMul(source.q, GoalAxisRotation(k - 2)));
  // The avatar after the uncorrected step, and the correction that moves the target onto the
  // match's position and rotation.
  const TransformX D = MotionDeltaX(mr);
  const TransformX& A = m_AvatarBindings.memory->m_AvatarX;
  // P, Q and S are the place, rotation and scale the avatar would have after this step without a
  // correction.
  const float4 P = A.t + math::QuatRotate(A.q, A.s * (D.t * h));
  const float4 Q = math::Normalize(math::QuatMul(A.q, D.q));
  const float4 S = A.s * D.s;
  const float4 goal = math::F4(match.position[0], match.position[1], match.position[2], 0.0f);
  // The wanted world position is expressed in the avatar's frame after the step, so it can be
  // compared directly with the target's position in that frame.
  const float4 local = math::QuatRotate(math::QuatConj(Q), goal - P) / S;
  const float4 weights =
      math::F4(f * match.positionWeights[0], f * match.positionWeights[1], f * match.positionWeights[2], 0.0f);
  // Dividing by the human scale brings the error back to the motion's own units. With all scales
  // 1, a target at 1 that should lie at 2, f = 0.5 and a weight of 1, the step is moved by 0.5.
  const float4 e = (local - source.t) * (1.0f / h) * weights * D.s;
  TransformX corrected = D;
  corrected.t = D.t + math::QuatRotate(D.q, e);
  const float4 goalRotation = math::F4(match.rotation[0], match.rotation[1], match.rotation[2], match.rotation[3]);
  float4 R = math::QuatMul(math::Normalize(math::QuatMul(math::QuatConj(Q), goalRotation)), math::QuatConj(source.q));
  // q and -q are the same rotation; choosing the one with positive w makes the blend below take
  // the shorter way round.
  if (R.w < 0.0f) R = R * -1.0f;
  const float a = f * match.rotationWeight;
  // Blends from no rotation to R by the weight and normalizes the result. A weight of 0 gives (0,
  // 0, 0, 1), a weight of 1 gives R itself.
  const float4 C = math::Normalize(math::F4(a * R.x, a * R.y, a * R.z, 1.0f + a * (R.w - 1.0f)));
  corrected.q = math::Normalize(math::QuatMul(D.q, C));
  SetMotionFromDelta(mr, corrected);
  // A full share completes the match, and the negative start time ends it.
  if (f >= 1.0f) match.startTime = -1.0f, match.stateHash = -1;
}

void Animator::HumanPoseJob(void* data, unsigned index) {
  Animator& a = *static_cast<Animator**>(data)[index];
  AvatarBindings& b = a.m_AvatarBindings;
  if (!b.input || !b.output || !b.memory || !b.workspace) return;
  // One muscle pose serves both A and B unless a controller with several layers blends into B.
  bool singlePose = true;
  if (!b.input->m_SinglePose && a.m_Controller.GetInstanceID() != 0 && a.m_OwnedPlayable &&
      a.m_OwnedPlayable->GetConstant())
    singlePose = a.m_OwnedPlayable->GetConstant()->m_LayerCount == 1;
  RetargetMusclePose(b.constant, b.input, b.output, b.memory, b.workspace, singlePose);
}

void Animator::IKJob(void* data, unsigned index) {
  Animator& a = *static_cast<Animator**>(data)[index];
  AvatarBindings& b = a.m_AvatarBindings;
  // m_IKWanted is set on the main thread before each group, so one job list can serve all
  // humanoids while some of them sit the pass out.
  if (!b.input || !b.output || !b.memory || !b.workspace || !b.workspace->m_IKWanted) return;
  SolveHumanIK(b.constant, b.input, b.output, b.memory, b.workspace, b.workspace->m_IKOnFeet != 0);
  FinishAvatarPose(b.constant, b.input, b.output, b.memory, b.workspace);
}

void Animator::FireAnimationEvents() {
  // Events gathered while firing is switched off are thrown away instead of being saved up. The
  // same happens when an event method triggers another update, which keeps event firing from
  // nesting.
  if (!m_FireEvents || !m_BoundPlayable || (m_StepFlags & kStepFiringEvents)) {
    m_PendingEvents.clear();
    return;
  }
  m_StepFlags |= kStepFiringEvents;
  dynamic_array<AnimationEventRecord> events(kMemTempAlloc);
  // The records move to a local list first, because an event method can call back into the
  // animator and clear m_PendingEvents during the loop.
  events.swap(m_PendingEvents);
  for (const AnimationEventRecord& r : events) {
    // An event method may have cleared the bindings, and the remaining records belong to the old
    // ones.
    if (!IsBound()) break;
    // A clip that did not advance has passed no event.
    if (!r.clip || r.time == r.previousTime) continue;
    AnimatorStateInfo info;
    info.m_NameHash = r.stateHashes[0];
    info.m_PathHash = r.stateHashes[1];
    info.m_FullPathHash = r.stateHashes[2];
    info.m_NormalizedTime = r.normalizedTime;
    info.m_Length = r.length;
    info.m_Speed = r.speed;
    info.m_SpeedMultiplier = r.speedMultiplier;
    info.m_TagHash = r.tagHash;
    info.m_Loop = r.looping;
    AnimatorClipInfoRecord clipInfo{r.clipInstanceID, r.weight};
    ::FireAnimationEvents(*r.clip, this, &info, &clipInfo, r.effectiveSpeed < 0.0f, r.previousTime, r.time);
  }
  m_PendingEvents.clear();
  m_PendingEvents.shrink_to_fit();
  m_StepFlags &= ~kStepFiringEvents;
}

bool Animator::SendStateMachineMessages(uint32_t mask) {
  if (!m_BoundPlayable) return false;
  // Works on a copy, because a message can lead to a rebind that clears or refills m_Senders.
  dynamic_array<AnimatorControllerPlayable*> senders(m_Senders);
  bool any = false;
  for (AnimatorControllerPlayable* s : senders) {
    const ControllerConstant* c = s->GetConstant();
    const ControllerMemory* cm = s->GetControllerMemory();
    // A controller without behaviours has nobody to tell, and one whose first evaluation has not
    // been marked yet has no state change to report.
    if (!c || !s->HasBehaviours() || !cm || cm->m_FirstEval == 0) continue;
    for (uint32_t i = 0; i < c->m_StateMachineCount; ++i) {
      const StateMachineOutput* o = s->GetStateMachineOutput(i);
      if (!o) continue;
      // Several layers can share one state machine, and each of them gets its own messages with
      // its own state record.
      for (uint32_t j = 0; j < c->m_LayerCount; ++j) {
        // Each message can run script code that unbinds the animator or invalidates the playable,
        // so both are tested again before the memory is read.
        if (!IsBound() || !s->IsValid()) return any;
        if (c->m_LayerArray[j]->m_StateMachineIndex != i) continue;
        const StateMachineMemory& m = *s->GetControllerMemory()->m_StateMachineMemory[i];
        // An exit among the current events means that a transition has just ended. The state that
        // was current is then found in m_ExitStateIndex, and the one that was next has become the
        // current one. The bit is read before the mask is applied, so the indices are right even
        // when the caller did not ask for exit messages.
        const bool exitBit = (uint32_t(o->m_CurrentEventMode) & kStateExit) != 0;
        const uint32_t cur = uint32_t(o->m_CurrentEventMode) & mask;
        const uint32_t next = uint32_t(o->m_NextEventMode) & mask;
        auto send = [&](uint32_t bits, int32_t state) {
          AnimatorStateInfo info;
          if (!s->GetStateInfo(int32_t(j), state, info)) return;
          // Sends the requested bits one at a time from the lowest up. The call stands on the left
          // of the || so that it still runs after an earlier message was handled.
          for (uint32_t bit = 1; bit <= kStateIK; bit <<= 1)
            if (bits & bit) any = s->SendStateMessage(info, int32_t(j), bit) || any;
        };
        if (cur) send(cur, exitBit ? m.m_ExitStateIndex : m.m_CurrentStateIndex);
        if (next) send(next, exitBit ? m.m_CurrentStateIndex : m.m_NextStateIndex);
      }
    }
  }
  return any;
}

// Calls the method on each enabled script of the game object that declares it. The result says
// that such a method exists and was called, not that it succeeded: an exception is discarded and
// still counts.
bool Animator::SendToScripts(const char* method, const int32_t* layer) {
  GameObject* go = GetGameObjectPtr();
  if (!go) return false;
  bool any = false;
  // The count is read anew in each round, because a called script can add or remove components.
  for (int32_t i = 0; i < go->GetComponentCount(); ++i) {
    auto* behaviour = dynamic_cast<GameBehaviour*>(&go->GetComponentAtIndex(i));
    if (!behaviour || !behaviour->GetInstance() || !behaviour->GetEnabled()) continue;
    ScriptingMethodPtr m = FindCachedInstanceMethod(behaviour->GetScriptClass(), method);
    if (!m) continue;
    ScriptingInvocation invocation(m);
    invocation.targetObject = behaviour->GetInstance();
    invocation.instanceIDForException = behaviour->GetInstanceID();
    if (layer) invocation.arguments.AddInt(*layer);
    invocation.InvokeDiscardException();
    any = true;
  }
  return any;
}

void Animator::ApplyRootMotionStep() {
  // Marks the span in which ApplyBuiltinRootMotion has an effect; outside it that call returns at
  // once.
  m_StepFlags |= kStepRootMotion;
  GameObject* go = GetGameObjectPtr();
  Transform* t = go ? go->GetTransform() : nullptr;
  const AvatarOutput* out = m_AvatarBindings.output;
  const AnimatorGenericBindings* g = m_ControllerBindings.generic;
  auto writeRootChannels = [&] {
    if (t && g && out && out->m_DynamicValuesOutput.Get() && HasRootTransformValues(*g, m_ApplyRootMotion))
      SetRootTransformValues(*g, *out->m_DynamicValuesOutput, *t, m_ApplyRootMotion);
  };
  AvatarMemory* memory = m_AvatarBindings.memory;
  if (InPlayback()) {
    // Playback takes the pose straight from the restored memory and does not call the scripts'
    // move handlers.
    if (m_ApplyRootMotion && t && memory) {
      const float4 q = math::Normalize(memory->m_AvatarX.q);
      t->SetPosition(Vector3f(memory->m_AvatarX.t.x, memory->m_AvatarX.t.y, memory->m_AvatarX.t.z));
      t->SetRotation(Quaternionf(q.x, q.y, q.z, q.w));
    }
    writeRootChannels();
  } else {
    // A script that declares OnAnimatorMove, or a state behaviour that handles the move, takes
    // over the motion, and then neither the built-in motion nor the root channels are applied.
    // Both kinds are asked in any case, because the second call stands before the ||.
    bool handled = SendToScripts("OnAnimatorMove", nullptr);
    {
      DestroyGuard guard;
      handled = SendStateMachineMessages(kStateMove) || handled;
    }
    if (!handled) {
      if (m_ApplyRootMotion) ApplyBuiltinRootMotion();
      writeRootChannels();
    }
    if (IsBound() && t && memory) {
      Vector3f p;
      Quaternionf q;
      t->GetPositionAndRotation(p, q);
      // m_AvatarX was advanced during the evaluation, whatever then happened to the transform.
      // Reading it back makes the next step start from the real place: if x went from 0 to 0.5 in
      // memory but root motion is off, it returns to 0 here and the difference does not build up.
      memory->m_AvatarX.t = math::F4(p.x, p.y, p.z, 0.0f);
      memory->m_AvatarX.q = math::F4(q.x, q.y, q.z, q.w);
    }
  }
  m_StepFlags &= ~kStepRootMotion;
}

void Animator::ApplyBuiltinRootMotion() {
  if (InPlayback() || !(m_StepFlags & kStepRootMotion)) return;
  GameObject* go = GetGameObjectPtr();
  Transform* t = go ? go->GetTransform() : nullptr;
  AvatarMemory* memory = m_AvatarBindings.memory;
  if (!t || !memory) return;
  // No physics body takes the motion in this build, so the transform does.
  const bool still = std::all_of(m_Velocity, m_Velocity + 3, [](float v) { return v == 0.0f; }) &&
                     std::all_of(m_AngularVelocity, m_AngularVelocity + 3, [](float v) { return v == 0.0f; });
  if (m_ControllerBindings.rootMotionCurves && still) return;
  const float4 q = math::Normalize(memory->m_AvatarX.q);
  // Sets the absolute pose, because EvaluateController has already added this step's delta to
  // m_AvatarX; adding m_DeltaPosition as well would move the object twice.
  t->SetPosition(Vector3f(memory->m_AvatarX.t.x, memory->m_AvatarX.t.y, memory->m_AvatarX.t.z));
  t->SetRotation(Quaternionf(q.x, q.y, q.z, q.w));
}

void Animator::OnAnimatorIKPass(int32_t layer) {
  // kStepIK is set just while the IK callbacks run, scripts first and state behaviours after them.
  m_StepFlags |= kStepIK;
  SendToScripts("OnAnimatorIK", &layer);
  {
    DestroyGuard guard;
    SendStateMachineMessages(kStateIK);
  }
  m_StepFlags &= ~kStepIK;
}

void Animator::WriteJob(void* data, unsigned index) {
  Animator& a = *static_cast<Animator**>(data)[index];
  // Taking the request makes repeated groups harmless: an animator written in an earlier group is
  // skipped until something asks for it again.
  if (!a.m_WriteWanted) return;
  a.m_WriteWanted = false;
  a.WritePose();
}

void Animator::WritePose() {
  const AvatarOutput* out = m_AvatarBindings.output;
  const AnimatorGenericBindings* g = m_ControllerBindings.generic;
  if (!out || !g || !out->m_DynamicValuesOutput.Get()) return;
  // With a hierarchy, the humanoid skeleton is written first and the generic curves after it.
  // Without one, the pose is computed as matrices, and just the exposed transforms receive it.
  if (m_HasTransformHierarchy) {
    if (m_AvatarBindings.transformBinding && out->m_SkeletonPoseOutput.Get())
      SetSkeletonTransforms(*m_AvatarBindings.transformBinding, *out->m_SkeletonPoseOutput, 1);
    GameObject* go = GetGameObjectPtr();
    SetTransformPropertyValues(*g, *out->m_DynamicValuesOutput, m_ApplyRootMotion && go ? go->GetTransform() : nullptr);
  } else if (m_AvatarBindings.memory && out->m_MatrixPoseOutput.Get()) {
    WriteMatrixPose(*out->m_MatrixPoseOutput, *out->m_DynamicValuesOutput, *g);
    // From here on EvaluateGlobalPose can return the stored matrices instead of building a pose.
    m_AvatarBindings.memory->m_SkeletonPoseOutputReady = 1;
  }
}

void Animator::WriteMatrixPose(MatrixPose& pose, const ValueArray& values, const AnimatorGenericBindings& g) {
  const AvatarConstant* c = m_AvatarBindings.constant;
  const SkeletonConstant* skeleton = c ? c->m_AvatarSkeleton.Get() : nullptr;
  if (!skeleton || skeleton->m_NodeCount == 0 || pose.m_Count < skeleton->m_NodeCount) return;
  // The human skeleton's nodes already hold the avatar output pose; every other node takes its
  // animated values, each missing one from the default pose.
  const bool human = IsHumanoid(c);
  const int32_t* toHuman = human ? c->m_HumanSkeletonReverseIndexArray.Get() : nullptr;
  const uint32_t toHumanCount = toHuman ? c->m_HumanSkeletonReverseIndexCount : 0;
  const SkeletonPose* defaults = c->m_DefaultPose.Get();
  // Node 0 is left to the end, since its place comes from root motion and not from curves.
  for (uint32_t i = 1; i < skeleton->m_NodeCount; ++i) {
    if (i < toHumanCount && toHuman[i] >= 0) continue;
    TransformX x = defaults && i < defaults->m_Count ? defaults->m_X[i] : TransformX{};
    if (i < g.skeletonNodeCount) {
      // Each node has three consecutive indices, for position, rotation and scale; node 4 uses
      // entries 12, 13 and 14. A negative index means that this part is not animated and keeps the
      // default pose's value.
      const int32_t* v = g.skeletonNodeValues + size_t(i) * 3;
      if (v[0] >= 0 && uint32_t(v[0]) < values.m_PositionCount) x.t = values.m_PositionValues[v[0]];
      if (v[1] >= 0 && uint32_t(v[1]) < values.m_QuaternionCount) x.q = values.m_QuaternionValues[v[1]];
      if (v[2] >= 0 && uint32_t(v[2]) < values.m_ScaleCount) x.s = values.m_ScaleValues[v[2]];
    }
    pose.m_X[i] = TransformToMatrix(x);
  }
  // The root of an avatar that is not humanoid is placed by m_AvatarX, so the matrices below come
  // out in world space.
  if (!human) pose.m_X[0] = TransformToMatrix(m_AvatarBindings.memory->m_AvatarX);
  // Source and destination are the same pose: local matrices become global ones in place. The
  // local matrices are gone afterwards.
  MatrixPoseComputeGlobal(skeleton, &pose, &pose);
  WriteTransforms(pose, g);
}

void Animator::WriteTransforms(const MatrixPose& pose, const AnimatorGenericBindings& g) {
  if (pose.m_Count == 0) return;
  using math::F4;
  // The matrices are stored by column, so column c starts at 4 * c; column 3, the translation, is
  // read from elements 12, 13 and 14.
  auto column = [](const Matrix44& m, int c) { return F4(m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2], 0.0f); };
  // The inverse of node 0's rotation and scale (rows of the adjugate over the determinant).
  const Matrix44& root = pose.m_X[0];
  const float4 r0 = column(root, 0), r1 = column(root, 1), r2 = column(root, 2), t0 = column(root, 3);
  const float det = math::Dot3(r0, math::Cross3(r1, r2));
  float4 inv[3] = {F4(1, 0, 0, 0), F4(0, 1, 0, 0), F4(0, 0, 1, 0)};
  // A root flattened by a scale near zero has no usable inverse, and the identity set above stays
  // in place.
  if (std::fabs(det) >= 1e-6f) {
    const float k = 1.0f / det;
    inv[0] = math::Cross3(r1, r2) * k, inv[1] = math::Cross3(r2, r0) * k, inv[2] = math::Cross3(r0, r1) * k;
  }
  auto apply = [&](float4 v) { return F4(math::Dot3(inv[0], v), math::Dot3(inv[1], v), math::Dot3(inv[2], v), 0.0f); };
  auto unit = [](float4 v, float4 fallback, float& length) {
    length = math::Length3(v);
    return length < 1e-6f ? fallback : v * (1.0f / length);
  };
  for (size_t i = 0; i < m_AvatarBindings.exposed.size(); ++i) {
    const ExposedEntry& e = m_AvatarBindings.exposed[i];
    if (!e.transform || e.node < 0 || uint32_t(e.node) >= pose.m_Count) continue;
    const Matrix44& m = pose.m_X[size_t(e.node)];
    // Exposed transforms are direct or deeper children in the scene, yet their position is given
    // relative to node 0, so the root's translation is removed before its rotation and scale are
    // undone.
    const float4 p = apply(column(m, 3) - t0);
    const float4 b0 = apply(column(m, 0)), b1 = apply(column(m, 1)), b2 = apply(column(m, 2));
    float sx, sy, unused;
    const float4 x = unit(b0, F4(1, 0, 0, 0), sx);
    // Takes the part of the second axis that is perpendicular to the first, so that shear does not
    // reach the quaternion. The third axis is their cross product and always right-handed, so a
    // mirrored matrix shows up as a negative scale: columns (2,0,0), (0,3,0) and (0,0,-1) give the
    // scale 2, 3, -1 and no rotation.
    const float4 y = unit(b1 - x * math::Dot3(b1, x), F4(0, 1, 0, 0), unused);
    sy = math::Dot3(b1, y);
    const float4 z = math::Cross3(x, y);
    const float4 q = FrameToQuaternion(x, y, z);
    e.transform->StorePositionPending(Vector3f(p.x, p.y, p.z));
    e.transform->StoreRotationPending(Quaternionf(q.x, q.y, q.z, q.w));
    // The scale flags are matched to the exposed entries by index. A destroyed transform is
    // therefore set to null in its entry and not erased, which would shift the flags of those
    // after it.
    if (i < g.exposedCount && g.exposedScaleFlags && g.exposedScaleFlags[i])
      e.transform->StoreScalePending(Vector3f(sx, sy, math::Dot3(b2, z)));
  }
}

// Builds the avatar's default pose in global space, with the root of an avatar that is not
// humanoid at its present m_AvatarX. The two working poses belong to the given allocator and are
// released before returning.
void Animator::FillGlobalPose(MatrixPose& out, memory::Allocator& alloc) const {
  const AvatarConstant* c = m_AvatarBindings.constant;
  const SkeletonConstant* skeleton = c ? c->m_AvatarSkeleton.Get() : nullptr;
  const SkeletonPose* defaults = c ? c->m_DefaultPose.Get() : nullptr;
  if (!skeleton || out.m_Count == 0) return;
  SkeletonPose* local = CreateSkeletonPose(skeleton, alloc);
  if (defaults) CopySkeletonPose(defaults, local);
  if (!IsHumanoid(c) && m_AvatarBindings.memory && local->m_Count > 0)
    local->m_X[0] = m_AvatarBindings.memory->m_AvatarX;
  MatrixPose* matrices = CreateMatrixPose(skeleton, alloc);
  SkeletonPoseToMatrices(local, matrices);
  MatrixPoseComputeGlobal(skeleton, matrices, &out);
  DestroyMatrixPose(matrices, alloc);
  DestroySkeletonPose(local, alloc);
}

const MatrixPose* Animator::EvaluateGlobalPose(memory::Allocator& alloc, bool& made) const {
  made = false;
  const AvatarOutput* out = m_AvatarBindings.output;
  const MatrixPose* pose = out ? out->m_MatrixPoseOutput.Get() : nullptr;
  if (!pose) return nullptr;
  // The stored pose is returned only when WritePose has filled it since the last step; made stays
  // false and the animator remains its owner. Otherwise a default pose is built, made becomes true
  // and the caller has to destroy it with the same allocator.
  if (m_AvatarBindings.memory && m_AvatarBindings.memory->m_SkeletonPoseOutputReady) return pose;
  MatrixPose* fresh = CreateMatrixPose(m_AvatarBindings.constant->m_AvatarSkeleton.Get(), alloc);
  FillGlobalPose(*fresh, alloc);
  made = true;
  return fresh;
}

void Animator::WriteProperties(float stepTime, float dt) {
  const AvatarOutput* out = m_AvatarBindings.output;
  const AnimatorGenericBindings* g = m_ControllerBindings.generic;
  if (g && out && out->m_DynamicValuesOutput.Get()) {
    SetGenericFloatPropertyValues(*g, *out->m_DynamicValuesOutput);
    // Setting a float property can reach code that clears the bindings, so the animator is tested
    // again before the object references are written.
    if (IsBound()) SetGenericPPtrPropertyValues(*g, *out->m_DynamicValuesOutput);
  }
  GameObject* go = GetGameObjectPtr();
  // The jobs have only stored the new transform values; the changes are announced here, on the
  // main thread, once they are complete.
  if (go && go->GetTransform() && (m_HasTransformHierarchy || m_AvatarBindings.constant))
    SendTransformChanges(*go->GetTransform());
  // Records after the frame is finished, so the stored memory matches what was shown. The recorded
  // step includes the speed: a speed of 2 and a step of 0.25 advance the recording by 0.5.
  if (m_RecorderMode == 2 && m_Speed >= 0.0f && m_Controller.GetInstanceID() != 0 && m_OwnedPlayable &&
      m_AvatarBindings.memory)
    m_Recorder.Record(*m_AvatarBindings.memory, m_OwnedPlayable->GetControllerMemory(), m_Speed * stepTime,
                      GetInstanceID());
  // An update without elapsed time leaves the flag set, so the next one that moves time still
  // counts as the first.
  if (m_AvatarBindings.memory && dt != 0.0f) m_AvatarBindings.memory->m_FirstEval = 0;
}

// --- recorder playback ---------------------------------------------------------------------------

void Animator::PlaybackSeek(float stepTime) {
  const float x = m_Recorder.CursorTime() + stepTime;
  // A failed restore must not leave an old step pending, or the animator would advance from a
  // frame that was not restored.
  if (!RestoreRecordedFrame(x)) m_PendingStep = 0.0f;
}

bool Animator::RestoreRecordedFrame(float x) {
  const AvatarPlayback::SeekResult r = m_Recorder.Seek(x);
  if (!r.avatarMemory || !m_AvatarBindings.memory) {
    m_PendingStep = 0.0f;
    return false;
  }
  AvatarBindings& b = m_AvatarBindings;
  // The first restore turns the separately allocated memory into one block, into which recorded
  // frames can then be copied as plain bytes. The old memory is destroyed only after the copy
  // exists, so a failure here leaves the animator as it was.
  if (b.memoryBlobSize == 0) {
    size_t size = 0;
    AvatarMemory* blob = CopyAvatarMemoryBlob(*b.memory, m_Allocator, &size);
    if (!blob) return false;
    DestroyAvatarMemory(b.memory, m_Allocator);
    b.memory = blob;
    b.memoryBlobSize = size;
    if (m_OwnedPlayable) m_OwnedPlayable->CompactMemory();
  }
  m_RecorderTime = x;
  OffsetBlobWriter::Buffer blob;
  WriteAvatarMemoryBlob(*r.avatarMemory, blob);
  // memoryBlobSize acts as the capacity. A frame of 480 bytes goes into a block of 512 and the
  // size stays 512; a frame of 600 gets a new block, and 600 becomes the capacity.
  if (blob.size() <= b.memoryBlobSize) {
    std::memcpy(b.memory, blob.data(), blob.size());
  } else {
    auto* grown = static_cast<AvatarMemory*>(m_Allocator.Allocate(blob.size(), 16));
    if (!grown) {
      // The recorded frame does not fit: the animator keeps its current memory and playback
      // stops.
      WarningStringObject("Could not play back Animator. Frame allocation has failed.", GetInstanceID());
      m_RecorderMode = 0;
      m_PendingStep = 0.0f;
      return false;
    }
    // The old block is released only once the larger one is there, which lets the failure branch
    // above keep using it.
    m_Allocator.Deallocate(b.memory);
    b.memory = grown;
    std::memcpy(b.memory, blob.data(), blob.size());
    b.memoryBlobSize = blob.size();
  }
  // Recorded frames seldom fall exactly on the requested time, so the rest is simulated in the
  // next prepare step: x = 1.25 with a frame at 1.0 leaves 0.25.
  m_PendingStep = x - r.time;
  // The controller goes back to the same frame as the avatar, so that the pending step starts with
  // both in agreement.
  if (m_OwnedPlayable && r.controllerMemory) m_OwnedPlayable->RestoreMemory(*r.controllerMemory);
  return true;
}
