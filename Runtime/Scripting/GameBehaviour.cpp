// Sections: object and component operations; frame hooks; audio filter; binding; calls; coroutines;
// transfer.

#include "Runtime/Scripting/GameBehaviour.h"

#include <cstring>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/GameBehaviourPropertyBinding.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

/// Start runs in the early pass, the pass after a fixed step and the passes after Update and
/// LateUpdate, whichever comes first; due at once.
constexpr int32_t kStartCallMode = kDelayedCallFrameStart | kDelayedCallFixedStep | kDelayedCallFrame;
constexpr float kStartCallDelay = -10.0f;
// Tested as a bit, so it may arrive combined with others: a load mode of 20 (16 + 4) has it set, a
// mode of 4 does not.
constexpr int32_t kLoadModeDidApplyAnimation = 16;
constexpr int32_t kAwakeLoadMode = 4;

/// The managed instance is the secondary block of the behaviour's type tree, so the managed
/// fields' byte offsets point into it.
bool ManagedInstanceBlock(Object& object, const void** base, int32_t* size) {
  // By the virtual class id: an object made on the loading thread has no class bits until it
  // is registered.
  GameBehaviour* behaviour =
      IsDerivedFrom(object.GetClassID(), kGameBehaviourClassID) ? static_cast<GameBehaviour*>(&object) : nullptr;
  ScriptingObjectPtr instance = behaviour ? behaviour->GetInstance() : nullptr;
  // On false the two outputs are left untouched, so a caller must look at the result before using
  // them. This covers an object of another class as well as a behaviour whose script has not been
  // bound.
  if (!instance) return false;
  *base = instance;
  *size = ScriptingClass::GetInstanceSize(behaviour->GetScriptClass());
  return true;
}

// Its address is the key of the pending call: AddToManager schedules it for the behaviour and
// RemoveFromManager cancels by the same pair. A hook may have forced Start earlier, in which case
// CallStart returns at once.
void CallStartCallback(Object* object, void*) { static_cast<GameBehaviour*>(object)->CallStart(); }

/// The delayed-call manager when there is one: cancelling needs none to be made (behaviours
/// leave their managers during shutdown too).
DelayedCallManager* FindDelayedCalls() {
  return dynamic_object_cast<DelayedCallManager>(FindManagerBySlot(kDelayedCallManagerSlot));
}

// The class the method declares, not the class of the object it returned. TryStartCoroutine
// depends on that difference.
ScriptingClassPtr ReturnClass(ScriptingMethodPtr method) {
  return ScriptingType::GetClass(ScriptingMethod::GetReturnType(method));
}

// Zero stands for "nothing to unbox": a null class or a reference type. CallMethodWithArgument
// compares the result with kinds 2 to 13, so zero matches none of them.
int BoxedPrimitiveKind(ScriptingClassPtr klass) {
  return klass && ScriptingClass::IsValueType(klass) ? ScriptingType::GetKind(ScriptingClass::GetType(klass)) : 0;
}

}  // namespace

// The nodes only learn their owner here. They join lists in AddCallbacksToManagers, once the
// script's methods are known.
GameBehaviour::GameBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode),
      m_UpdateNode(this),
      m_FixedUpdateNode(this),
      m_LateUpdateNode(this),
      m_GUINode(this),
      m_RenderObjectNode(this) {}

// OnBeforeDestroy normally has done both already and nulled the cache, so its reference is not
// dropped twice. This covers an object deleted without that step.
GameBehaviour::~GameBehaviour() {
  RemoveFromCallbackLists();
  if (m_ScriptCache) m_ScriptCache->Release();
}

// --- object and component operations -------------------------------------------------------------

void GameBehaviour::OnBeforeDestroy() {
  // A coroutine record must not outlive the list it is linked into.
  StopAllCoroutines();
  RemoveFromCallbackLists();
  if (IAudio* audio = GetAudioInterface()) audio->DeleteAudioObject(m_AudioCustomFilter);
  m_AudioCustomFilter = nullptr;
  // Here, on the main thread, while the GUI is there: a batch deletion destroys the object
  // later, on its own thread, possibly after the GUI has gone at shutdown.
  if (IIMGUI* gui = GetIMGUIInterface(); gui && m_GUIState) gui->DestroyGUIState(m_GUIState);
  m_GUIState = nullptr;
  // m_ScriptMethods points into the cache's own table, so it has to be nulled together with the
  // cache. From then on GetCachedMethod finds nothing, and the destructor sees no reference left
  // to drop.
  if (m_ScriptCache) {
    m_ScriptCache->Release();
    m_ScriptCache = nullptr;
    m_ScriptMethods = nullptr;
  }
  Super::OnBeforeDestroy();
}

bool GameBehaviour::IsGameObjectActive() const { return m_GameObject && m_GameObject->IsActive(); }

// Tells a stored state-machine behaviour from one in use. Callers test it to keep script callbacks
// such as Awake, Update and registry messages from running on the stored object.
bool GameBehaviour::IsUnsharedStateMachineAsset() const {
  return m_ScriptCache && m_ScriptCache->isStateMachineBehaviour && !m_ScriptCache->isSharedBetweenAnimators &&
         IsPersistent();
}

// Decides which script callbacks a load brings. An enabled behaviour on an active GameObject goes
// straight to the base, because AddToManager makes the Awake and OnEnable calls for one that joins
// the managers. What remains is a disabled component, an inactive one, or an object with no
// GameObject.
void GameBehaviour::OnLoadComplete(int32_t mode) {
  if (!GetInstance()) {
    Super::OnLoadComplete(mode);
    return;
  }
  const bool unsharedAsset = IsUnsharedStateMachineAsset();
  if ((mode & kLoadModeDidApplyAnimation) && IsGameObjectActive() && !unsharedAsset)
    if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnDidApplyAnimationProperties)) CallMethod(method);
  if (!unsharedAsset && GetEnabled() && IsGameObjectActive()) {
    Super::OnLoadComplete(mode);
    return;
  }
  // A disabled component on an active GameObject still gets Awake, but not OnEnable. On its first
  // load awakeNow is true and enableNow false; on a second load m_DidAwake is set, both are false
  // and only the base runs.
  const bool awakeNow = !m_DidAwake && !unsharedAsset && IsGameObjectActive();
  bool enableNow = false;
  if (!m_DidAwake && m_ScriptCache) {
    const GameScriptCache& cache = *m_ScriptCache;
    // These objects have no manager to join, so their OnEnable is called from here. The first
    // clause leaves state-machine behaviours out so that the second alone decides for them: shared
    // scripts and non-persistent instances are enabled, a persistent unshared one is not.
    enableNow = (cache.scriptType == kScriptTypeScriptableObject && !cache.isStateMachineBehaviour) ||
                (cache.isStateMachineBehaviour && (cache.isSharedBetweenAnimators || !IsPersistent()));
  }
  if (!awakeNow && !enableNow) {
    Super::OnLoadComplete(mode);
    return;
  }
  CallAwake();
  // Awake is script code and may destroy the object. Once the wrapper no longer points here,
  // neither OnEnable nor the base may run.
  if (!IsInstanceAlive()) return;
  if (enableNow) {
    if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnEnable)) CallMethod(method);
    if (!IsInstanceAlive()) return;
  }
  Super::OnLoadComplete(mode);
}

void GameBehaviour::OnReset() {
  // The player always plays; Reset is an authoring-time message.
}

// A component goes by its GameObject's name; m_Name serves only behaviours without one. The m_Name
// pointer is good only until the name is next changed, so keep a copy rather than the pointer.
const char* GameBehaviour::GetName() const { return m_GameObject ? m_GameObject->GetName() : m_Name.c_str(); }

// On a component this renames the whole GameObject, and with it what GetName returns for its other
// behaviours. Null turns into an empty string only for the behaviour's own name; a GameObject is
// handed the null as it is.
void GameBehaviour::SetName(const char* name) {
  if (m_GameObject)
    m_GameObject->SetName(name);
  else
    m_Name = name ? name : "";
}

// The managed fields are part of the type tree and depend on the script, so two behaviours of the
// same native class can have different layouts. The class id alone can't prove the trees equal.
bool GameBehaviour::NeedsTypeTreeComparison(const Object&) const { return true; }

void GameBehaviour::OnWillDestroy() {
  // Script code run from OnDisable or OnDestroy below may ask for the same object's destruction
  // again. The flag is set before any of it runs, so the nested request is reported and ends here.
  if (m_IsDestroying) {
    ErrorString("DestroyImmediate should not be called on the same game object when destroying a GameBehaviour");
    return;
  }
  m_IsDestroying = true;
  // An object that never got Awake gets neither OnDisable nor OnDestroy.
  if (!GetInstance() || !m_DidAwake) return;
  // Scriptable objects are enabled from OnLoadComplete and never join a manager, so their
  // OnDisable comes from here. Components get theirs from RemoveFromManager.
  if (GetScriptType() == kScriptTypeScriptableObject) {
    if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnDisable)) CallMethod(method);
    if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnDisableInternal); method && IsInstanceAlive())
      CallMethod(method);
  }
  // Checked again because OnDisable may have cut the instance loose from this object.
  if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnDestroy); method && IsInstanceAlive()) CallMethod(method);
}

void GameBehaviour::Deactivate(int32_t mode) {
  // Coroutines end on deactivation, not on disabling: RemoveFromManager leaves them running.
  StopAllCoroutines();
  Super::Deactivate(mode);
}

namespace {
/// An argument-less message call on the instance. Messages returning nothing or a reference
/// (the per-frame ones) go straight to the runtime: no invocation record, no box; an escaping
/// exception meets the invocations' policy. False after an exception.
[[gnu::noinline]] bool CallMessageThroughInvocation(const ManagedMethod* method, ScriptingObjectPtr instance,
                                                    int32_t instanceID);
[[gnu::always_inline]] inline bool CallMessage(const ManagedMethod* method, ScriptingObjectPtr instance,
                                               int32_t instanceID) {
  // The local result below has room for one reference only. A method returning a value therefore
  // takes the invocation route.
  if (method->m_ResultKind == kManagedResultNothing || method->m_ResultKind == kManagedResultReference) [[likely]] {
    ScriptingObjectPtr result;
    ScriptingExceptionPtr exception = nullptr;
    // Failure needs both a false return and an exception; a false return with no exception still
    // counts as a completed call. The result itself is dropped.
    if (RuntimeInvokeUnboxed(method, instance, nullptr, &result, &exception) || !exception) [[likely]]
      return true;
    // The id was taken before the call, so nothing here reads the behaviour, which the script may
    // have destroyed.
    HandleEscapedScriptingException(exception, instanceID, true);
    return false;
  }
  return CallMessageThroughInvocation(method, instance, instanceID);
}

// Kept out of line so that the invocation record doesn't add code and stack to the per-frame hooks
// into which CallMessage is expanded.
bool CallMessageThroughInvocation(const ManagedMethod* method, ScriptingObjectPtr instance, int32_t instanceID) {
  ScriptingInvocationNoArgs invocation(MakeScriptingMethod(method));
  invocation.targetObject = instance;
  invocation.instanceIDForException = instanceID;
  ScriptingExceptionPtr exception = nullptr;
  invocation.VirtualInvoke(&exception);
  return exception == nullptr;
}

// What a pass calls in place of the hook once CallUpdateMethod's checks passed: the message on
// the instance, while the instance's wrapper still points at the behaviour.
void CallMessageDirectly(Behaviour* owner, void* target, const void* method, int32_t instanceID) {
  // Target and method come back in the roles CallUpdateMethod gave them in SetDirectCall: the
  // instance first, then its ManagedMethod.
  auto instance = static_cast<ScriptingObjectPtr>(target);
  if (ScriptingObject::GetCachedNativePtr(instance) != static_cast<GameBehaviour*>(owner)) return;
  CallMessage(static_cast<const ManagedMethod*>(method), instance, instanceID);
}
}  // namespace

// Any slot other than the two tested gets the Update node, so pass only the three per-frame slots.
// A wrong one would overwrite Update's direct call.
BehaviourListNode& GameBehaviour::PassNodeFor(int32_t slot) {
  if (slot == kScriptFixedUpdate) return m_FixedUpdateNode;
  if (slot == kScriptLateUpdate) return m_LateUpdateNode;
  return m_UpdateNode;
}

// A direct call holds bare pointers to the instance and to a method from the script cache. It has
// to be cleared before either is replaced or released, or the next pass would call through stale
// pointers.
void GameBehaviour::ClearDirectCalls() {
  m_UpdateNode.ClearDirectCall();
  m_FixedUpdateNode.ClearDirectCall();
  m_LateUpdateNode.ClearDirectCall();
}

void GameBehaviour::SetCachedScriptingObject(ScriptingObject* object) {
  // Before the base swaps the object, so that no node is left holding the previous instance.
  ClearDirectCalls();
  Super::SetCachedScriptingObject(object);
}

// In line in the three passes' hooks.
[[gnu::always_inline]] inline void GameBehaviour::CallUpdateMethod(int32_t slot) {
  // The path of every Update, FixedUpdate and LateUpdate: each field read once.
  ScriptingObjectPtr instance = GetInstance();
  if (!instance || IsUnsharedStateMachineAsset()) return;
  // The first frame can reach a hook before the delayed Start call has run. Start is forced here
  // so that it precedes the first Update, and the instance is read again because Start may have
  // dropped or replaced it.
  if (!m_DidStart) [[unlikely]] {
    CallStart();
    instance = GetInstance();
  }
  if (!instance || ScriptingObject::GetCachedNativePtr(instance) != this) return;
  // A usable cache holds every script message slot; it admits only parameterless methods to
  // these.
  if (!m_ScriptMethods) return;
  // Read only after Start, since a rebinding inside Start replaces the table. The slot is indexed
  // directly, without GetCachedMethod's repeated instance check.
  const ManagedMethod* method = m_ScriptMethods[slot].m_Method;
  if (!method || !IsGameObjectActive()) return;
  // From here on every check but the wrapper's holds until the instance, the cache or some
  // GameObject's activity changes; a state-machine asset's also depends on its persistence.
  if (!m_ScriptCache->isStateMachineBehaviour)
    PassNodeFor(slot).SetDirectCall({&CallMessageDirectly, instance, method, GetInstanceID()});
  // The first pass comes through here and leaves a direct call on the node. Later passes run
  // CallMessageDirectly until something clears it; a state-machine behaviour sets none and repeats
  // the full checks each time.
  CallMessage(method, instance, GetInstanceID());
}

void GameBehaviour::Update() { CallUpdateMethod(kScriptUpdate); }
void GameBehaviour::FixedUpdate() { CallUpdateMethod(kScriptFixedUpdate); }
void GameBehaviour::LateUpdate() { CallUpdateMethod(kScriptLateUpdate); }

// CallStart runs either method, so either is enough to need a scheduled Start.
bool GameBehaviour::HasStartMethod() const { return GetCachedMethod(kScriptStart) || GetCachedMethod(kScriptMain); }

// The order is deliberate: Start is scheduled and the lists are joined before any script code
// runs. If Awake or OnEnable then disables the behaviour, RemoveFromManager finds both in place
// and can undo them.
void GameBehaviour::AddToManager() {
  if (!GetInstance() || IsUnsharedStateMachineAsset()) return;
  // Scheduled on each enabling, even when Start has already run; CallStart then returns on
  // m_DidStart. Awake below still precedes Start, which only comes with a later pass or hook.
  if (HasStartMethod())
    GetDelayedCallManager().ScheduleCall(&CallStartCallback, this, nullptr, nullptr, kStartCallMode, kStartCallDelay);
  AddCallbacksToManagers();
  // Only the first enabling brings Awake. A later one goes straight on to OnEnable.
  if (!m_DidAwake) {
    CallAwake();
    // Awake may have destroyed or disabled the behaviour, and CallAwake itself disables it after
    // an exception. OnEnable must not follow then, nor may the hooks be attached.
    if (!IsInstanceAlive() || !GetEnabled()) return;
  }
  if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnEnable); method && IsGameObjectActive()) {
    CallMethod(method);
    if (!IsInstanceAlive() || !GetEnabled()) return;
  }
  // Last, so that a behaviour which disabled itself above does not end up with an image filter
  // that its removal has already passed by.
  AttachFrameHooks();
}

// Only lists whose message the script implements are joined, so a script without Update takes no
// part in the Update pass. The order comes from the script asset and applies to the three passes
// alike.
void GameBehaviour::AddCallbacksToManagers() {
  const int32_t order = GetExecutionOrder();
  if (GetCachedMethod(kScriptUpdate)) GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
  if (GetCachedMethod(kScriptFixedUpdate)) GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
  if (GetCachedMethod(kScriptLateUpdate)) GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
  if (GetCachedMethod(kScriptOnRenderObject))
    if (CameraListManager* render = GetCameraListManager()) render->AddRenderObjectNode(m_RenderObjectNode);
  if (GetCachedMethod(kScriptOnGUI)) {
    if (IIMGUI* gui = GetIMGUIInterface()) {
      // The mask is stored before the node joins the list, so it is set by the time the GUI first
      // visits this behaviour.
      m_GUIDisplayMask = gui->GetDisplayMaskForClass(GetScriptClass());
      gui->AddToScriptGUIList(m_GUINode);
    } else {
      PrintLog("%s", "OnGUI function detected on GameBehaviour, but not called, because IMGUI module is stripped.\n");
    }
  }
}

Camera* GameBehaviour::FindCamera() const {
  return m_GameObject ? static_cast<Camera*>(m_GameObject->QueryComponentDerivedFrom(kCameraClassID)) : nullptr;
}

void GameBehaviour::AttachFrameHooks() {
  if (ScriptingMethodPtr renderImage = GetCachedMethod(kScriptOnRenderImage)) {
    if (Camera* camera = FindCamera()) {
      const CoreScriptingClasses& core = GetCoreScriptingClasses();
      // The pair of context and callback identifies the filter: RemoveFromManager passes the same
      // two to take it off the camera.
      ImageFilter filter;
      filter.context = this;
      filter.callback = &RenderImageFilter;
      // Both flags come from attributes on the script's own method. When a core attribute class
      // was not found the flag is simply false, and the filter is still added.
      filter.afterOpaque = core.imageEffectOpaque && ScriptingMethod::HasAttribute(renderImage, core.imageEffectOpaque);
      filter.convertsToLDR = core.imageEffectTransformsToLDR &&
                             ScriptingMethod::HasAttribute(renderImage, core.imageEffectTransformsToLDR);
      camera->AddImageFilter(filter);
    }
  }
  // For a script with an audio callback this is also what first creates the filter; see
  // GetOrCreateAudioCustomFilter.
  SetAudioFilterBypass(false);
}

// Takes out all five nodes without asking which were joined, so it doesn't depend on the script
// cache, which may be gone or replaced by now.
void GameBehaviour::RemoveFromCallbackLists() {
  m_UpdateNode.RemoveFromList();
  m_FixedUpdateNode.RemoveFromList();
  m_LateUpdateNode.RemoveFromList();
  m_GUINode.RemoveFromList();
  m_RenderObjectNode.RemoveFromList();
}

void GameBehaviour::RemoveFromManager() {
  // Out of the lists before OnDisable runs, so script code that causes another pass doesn't get
  // this behaviour called from it.
  RemoveFromCallbackLists();
  if (GetCachedMethod(kScriptOnRenderImage))
    if (Camera* camera = FindCamera()) camera->RemoveImageFilter(this, &RenderImageFilter);
  // Mirrors the condition at the top of AddToManager: what was never started there has no
  // OnDisable or pending Start to handle here.
  if (IsUnsharedStateMachineAsset() || !GetInstance()) return;
  // OnDisable goes only to an instance that had its Awake. The second callback needs its own check
  // because the first may destroy the object.
  if (IsInstanceAlive() && m_DidAwake) {
    if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnDisable)) CallMethod(method);
    if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnDisableInternal); method && IsInstanceAlive())
      CallMethod(method);
  }
  // A behaviour disabled before its Start keeps it pending for its next enabling.
  if (IsInstanceAlive() && HasStartMethod())
    if (DelayedCallManager* calls = FindDelayedCalls()) calls->CancelCalls(this, &CallStartCallback);
  // The audio filter is bypassed, not deleted. It is kept for the next enabling and goes in
  // OnBeforeDestroy.
  if (IsInstanceAlive()) SetAudioFilterBypass(true);
}

// Builds a bit mask of the engine messages the script implements. A script with OnCollisionEnter,
// OnCollisionExit and OnTriggerStay gives 2 | 2 | 512 = 514; one without an instance gives 0.
uint32_t GameBehaviour::QueryMessageInterest() {
  if (!GetInstance() || !m_ScriptMethods) return 0;
  struct MessageBit {
    const MessageIdentifier& message;
    uint32_t bit;
  };
  // Related messages share a bit, so a set bit tells that at least one of them is handled, not
  // which. The table holds references, so each messageID is read at the time of the call and not
  // when the table is first built.
  static const MessageBit kBits[] = {{kOnCollisionStay, 1},      {kOnCollisionEnter, 2},    {kOnCollisionExit, 2},
                                     {kOnWillRenderObject, 16},  {kOnAnimatorMove, 64},     {kOnAnimatorIK, 128},
                                     {kOnCollisionEnter2D, 256}, {kOnCollisionExit2D, 256}, {kOnCollisionStay2D, 256},
                                     {kOnTriggerStay, 512}};
  uint32_t mask = 0;
  // A negative id has to be skipped: -1 would index kScriptMessageCount - 1, which belongs to a
  // built-in slot, and report interest in the wrong message.
  for (const MessageBit& entry : kBits)
    if (entry.message.messageID >= 0 && GetCachedMethod(kScriptMessageCount + entry.message.messageID))
      mask |= entry.bit;
  return mask;
}

void GameBehaviour::RefreshMessageInterest() {
  // Needed after every binding or release of an instance, because QueryMessageInterest answers
  // from the instance and its method table.
  if (m_GameObject) m_GameObject->UpdateMessageInterest();
}

// --- frame hooks ---------------------------------------------------------------------------------

void GameBehaviour::CallOnRenderObject() {
  if (!GetInstance()) return;
  if (!m_DidStart) CallStart();
  // Looked up after Start, which may have dropped the instance; GetCachedMethod is empty in that
  // case.
  if (ScriptingMethodPtr method = GetCachedMethod(kScriptOnRenderObject); method && IsGameObjectActive())
    CallMethod(method);
}

// Made on first use, so a behaviour that never draws a GUI has no state. Null when there is no GUI
// module; OnBeforeDestroy gives the state back.
void* GameBehaviour::GetOrCreateGUIState() {
  if (!m_GUIState)
    if (IIMGUI* gui = GetIMGUIInterface()) m_GUIState = gui->CreateGUIState();
  return m_GUIState;
}

// Returns 0 when nothing was called. Otherwise the GUI module makes the call itself and its result
// is passed through unchanged.
int32_t GameBehaviour::DoGUI(bool layoutPass, int32_t reserved, int32_t displayIndex) {
  IIMGUI* gui = GetIMGUIInterface();
  ScriptingMethodPtr onGUI = GetCachedMethod(kScriptOnGUI);
  if (!gui || !GetInstance() || !onGUI) return 0;
  if (!m_DidStart) CallStart();
  // Start may have destroyed the behaviour.
  if (!IsInstanceAlive()) return 0;
  return gui->CallScriptGUI(displayIndex, GetOrCreateGUIState(), layoutPass, reserved, onGUI.m_Method, GetInstanceID());
}

void GameBehaviour::RenderImageFilter(Object* context, Object* source, Object* destination) {
  // The cast relies on AttachFrameHooks, which registers this callback only with a behaviour as
  // context.
  auto* behaviour = static_cast<GameBehaviour*>(context);
  if (!behaviour || behaviour->IsUnsharedStateMachineAsset() || !behaviour->GetInstance()) return;
  if (!behaviour->m_DidStart) behaviour->CallStart();
  ScriptingMethodPtr method = behaviour->GetCachedMethod(kScriptOnRenderImage);
  if (!method) return;
  // The method takes two objects, so it can't use the argument-less path of CallMessage. Source
  // and destination go in as wrappers, which are created when the textures have none yet.
  ScriptingInvocation invocation(method);
  invocation.targetObject = behaviour->GetInstance();
  invocation.instanceIDForException = behaviour->GetInstanceID();
  invocation.arguments.AddObject(GetOrCreateScriptingWrapper(source));
  invocation.arguments.AddObject(GetOrCreateScriptingWrapper(destination));
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

// --- audio filter --------------------------------------------------------------------------------

void* GameBehaviour::GetOrCreateAudioCustomFilter() {
  IAudio* audio = GetAudioInterface();
  if (!audio) return nullptr;
  // The conditions apply to creation only. An existing filter is returned even when the GameObject
  // is inactive, so that RemoveFromManager can still bypass it.
  if (!m_AudioCustomFilter) {
    if (!GetCachedMethod(kScriptOnAudioFilterRead) || !IsGameObjectActive()) return nullptr;
    m_AudioCustomFilter = audio->CreateCustomFilter(*this);
    if (!m_AudioCustomFilter) return nullptr;
  }
  return audio->GetOrCreateCustomFilterDSP(m_AudioCustomFilter);
}

// Only looks: unlike GetOrCreateAudioCustomFilter it creates neither the filter nor its DSP, and
// gives null when there is none.
void* GameBehaviour::GetAudioFilterDSP() const {
  IAudio* audio = GetAudioInterface();
  return audio && m_AudioCustomFilter ? audio->GetCustomFilterDSP(m_AudioCustomFilter) : nullptr;
}

void GameBehaviour::SetAudioFilterBypass(bool bypass) {
  IAudio* audio = GetAudioInterface();
  if (!audio) return;
  if (void* dsp = GetOrCreateAudioCustomFilter()) audio->SetDSPBypass(dsp, bypass);
}

// --- binding -------------------------------------------------------------------------------------

ScriptingObjectPtr GameBehaviour::GetInstance() const { return GetCachedScriptingObject(); }

// The check to repeat after each call into script code. The managed object can outlive the native
// one, so a non-null instance isn't enough: its wrapper must still point at this very behaviour.
bool GameBehaviour::IsInstanceAlive() const {
  ScriptingObjectPtr instance = GetInstance();
  return instance && ScriptingObject::GetCachedNativePtr(instance) == this;
}

ScriptingClassPtr GameBehaviour::GetScriptClass() const { return m_ScriptCache ? m_ScriptCache->scriptClass : nullptr; }

int32_t GameBehaviour::GetScriptType() const {
  return m_ScriptCache ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

bool GameBehaviour::IsScriptableObjectScript() const { return GetScriptType() == kScriptTypeScriptableObject; }

GameScript* GameBehaviour::GetGameScript() const { return ToGameScript(m_Script.Dereference()); }

// Zero is the order of a behaviour with no script asset, such as one bound to a bare class.
int32_t GameBehaviour::GetExecutionOrder() const {
  const GameScript* script = GetGameScript();
  return script ? script->GetExecutionOrder() : 0;
}

CoreString GameBehaviour::GetScriptClassName() const {
  // The script as it is in memory; a script not loaded yet is not loaded for a name.
  Object* found = m_Script.GetInstanceID() ? InstanceIDToObjectIfLive(m_Script.GetInstanceID()) : nullptr;
  if (GameScript* script = ToGameScript(found)) return script->GetScriptFullClassName();
  ScriptingClassPtr klass = GetScriptClass();
  if (!klass) return CoreString();
  const char* nameSpace = ScriptingClass::GetNamespace(klass);
  // Without a loaded script the name is put together from the class: namespace "Game.Ui" and class
  // "Menu" give "Game.Ui.Menu", and an empty namespace gives just "Menu" with no leading dot.
  CoreString name = nameSpace;
  if (!name.empty()) name += ".";
  name += ScriptingClass::GetName(klass);
  return name;
}

CoreString GameBehaviour::GetScriptShortClassName() const {
  // The script as it is in memory; a script not loaded yet is not loaded for a name.
  Object* found = m_Script.GetInstanceID() ? InstanceIDToObjectIfLive(m_Script.GetInstanceID()) : nullptr;
  if (GameScript* script = ToGameScript(found)) return CoreString(script->GetClassName());
  ScriptingClassPtr klass = GetScriptClass();
  return klass ? CoreString(ScriptingClass::GetName(klass)) : CoreString();
}

void GameBehaviour::SetScript(int32_t scriptInstanceID, ScriptingObjectPtr instance) {
  // Setting the same script again keeps the instance and its field values. It only warns, and only
  // when no class is bound.
  if (scriptInstanceID == m_Script.GetInstanceID()) {
    ReportMissingScript();
    return;
  }
  // Stored before rebuilding, because GetGameScript and RebuildScriptInstance both find the script
  // through this reference. The old instance is released even when the new script can't be found.
  m_Script.SetInstanceID(scriptInstanceID);
  GameScript* script = GetGameScript();
  RebuildScriptInstance(script ? script->GetManagedClass() : nullptr, instance);
}

void GameBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance) {
  if (!klass) {
    ReportMissingScript();
    return;
  }
  // Going through the script asset also stores its reference in m_Script, which Transfer writes.
  // The direct route at the end does not set it.
  if (GameScript* script = GetScriptingManager().FindScriptForClass(klass)) {
    const int32_t kind = script->GetScriptTypeStatus();
    if (IsUsableScriptType(kind) && script->GetManagedClass()) {
      SetScript(script->GetInstanceID(), instance);
      return;
    }
    if (!IsUsableScriptType(kind))
      ErrorString(
          FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                       "ScriptableObject.",
                       ScriptingClass::GetName(klass)));
    else
      ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
                               ScriptingClass::GetName(klass)));
  }
  RebuildScriptInstance(klass, instance);
}

void GameBehaviour::SetInstance(ScriptingObjectPtr instance) {
  if (!instance) {
    // Leaving the managers comes first because OnDisable needs the instance that is about to be
    // released. Nothing is joined again afterwards, as there is no script left to call.
    const bool joined = IsAddedToManager();
    if (joined) RemoveFromManager();
    ReleaseScriptInstance();
    return;
  }
  RebuildScriptInstance(ScriptingObject::GetClass(instance), instance);
}

// Gives this behaviour a new instance of the same script; the source's field values are not
// copied. A source without a script asset is followed by its class instead.
void GameBehaviour::CopyScriptFrom(const GameBehaviour& source) {
  if (source.GetGameScript())
    SetScript(source.m_Script.GetInstanceID(), nullptr);
  else
    SetScriptClass(source.GetScriptClass(), nullptr);
}

// The managers must be left while the old instance and cache still exist, since the nodes,
// OnDisable and the pending Start belong to them. The state is asked again afterwards because
// script code has run in between, in OnDisable or in the constructor.
void GameBehaviour::RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance) {
  if (IsAddedToManager()) RemoveFromManager();
  CreateScriptInstance(klass, instance, GetGameScript());
  if (IsAddedToManager()) AddToManager();
}

void GameBehaviour::ReleaseScriptInstance() {
  // Remembered because the instance is gone by the end, and the GameObject's message interest
  // needs refreshing only if there was one.
  const bool hadInstance = GetInstance() != nullptr;
  ClearDirectCalls();
  if (hadInstance) SetCachedScriptingObject(nullptr);
  // Nulled before the cache is released, since it points into that cache's table.
  m_ScriptMethods = nullptr;
  if (m_ScriptCache) {
    m_ScriptCache->Release();
    m_ScriptCache = nullptr;
  }
  m_TransferCache = nullptr;
  // Comes last, when instance and table are both null, so QueryMessageInterest now answers 0 for
  // this behaviour.
  if (hadInstance) RefreshMessageInterest();
}

// Does not touch the managers, so a behaviour that has joined them must go through
// RebuildScriptInstance. When a script asset is given, its class replaces the klass argument.
void GameBehaviour::CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, GameScript* script) {
  ReleaseScriptInstance();
  if (script) klass = script->GetManagedClass();
  m_ScriptCache = GetOrCreateScriptCache(klass, this);
  // Balanced by the Release in ReleaseScriptInstance, OnBeforeDestroy or the destructor; whichever
  // comes first nulls or ends the pointer.
  m_ScriptCache->Retain();
  // The cache is kept even though the script can't be used, so GetScriptType still tells why.
  // m_ScriptMethods stays null, which makes GetCachedMethod return nothing and the hooks do
  // nothing.
  if (!IsUsableScriptType(m_ScriptCache->scriptType)) {
    WarningStringObject(DescribeScriptTypeError(m_ScriptCache->scriptType, GetScriptClassName().c_str()).c_str(),
                        GetInstanceID());
    return;
  }
  m_ScriptMethods = m_ScriptCache->methods.data();
  m_TransferCache = GetScriptTransferCacheRecord(klass);
  // An object handed in by the caller is only bound; its constructor is not run here.
  if (instance) {
    BindScriptingWrapper(instance, *this);
    RefreshMessageInterest();
    return;
  }
  ScriptingObjectPtr created = ScriptingObject::New(klass);
  if (!created) {
    WarningStringObject(
        FormatString("The script behaviour '%s' could not be instantiated!", GetScriptClassName().c_str()).c_str(),
        GetInstanceID());
    return;
  }
  // Bound before the constructor runs, so that script code in the constructor already reaches this
  // native object through its wrapper.
  BindScriptingWrapper(created, *this);
  RefreshMessageInterest();
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObject::RunConstructor(created, &exception);
  // An exception in the constructor is logged, but the instance stays bound and in use.
  if (exception) LogManagedException(exception, GetInstanceID());
}

void GameBehaviour::ReportMissingScript() {
  // Silent when a class is bound, so callers may use this for any unchanged reference and not only
  // for a missing one.
  if (GetScriptClass()) return;
  const char* name = m_GameObject && *m_GameObject->GetName() ? m_GameObject->GetName() : "<null>";
  WarningStringObject(
      FormatString("The referenced script on this Behaviour (Game Object '%s') is missing!", name).c_str(),
      GetInstanceID());
}

// --- calls ---------------------------------------------------------------------------------------

ScriptingMethodPtr GameBehaviour::GetCachedMethod(int32_t slot) const {
  // A non-null table implies a live cache, as the two are set and cleared together; that is why
  // the cache isn't tested. Slots from kScriptMessageCount upwards are registry messages, at
  // kScriptMessageCount plus the message id.
  if (!m_ScriptMethods || !GetInstance()) return {};
  return m_ScriptCache->GetMethod(slot);
}

bool GameBehaviour::CallMethod(ScriptingMethodPtr method) {
  // True means "no exception", so a missing method, or one that takes parameters and is skipped,
  // also counts as success.
  if (!method || method.m_Method->GetParameterCount() != 0) return true;
  return CallMessage(method.m_Method, GetInstance(), GetInstanceID());
}

bool GameBehaviour::CallMethodByName(const char* name) {
  ScriptingClassPtr klass = GetScriptClass();
  if (!GetInstance() || !klass || !name) return false;
  ScriptingMethodPtr method = ScriptingClass::FindMethodWithFlags(klass, name, 0, kScriptingMethodNoParameters);
  if (!method) return false;
  // The outcome of the call is ignored: the return value tells whether the method was found, not
  // whether it ran without an exception.
  CallMethod(method);
  return true;
}

ScriptingMethodPtr GameBehaviour::FindInstanceMethod(const char* name) const {
  ScriptingClassPtr klass = GetScriptClass();
  if (!GetInstance() || !klass || !name) return {};
  // The parameter count is left open with -1, because CallMethodWithArgument deals with the count
  // itself and reports a mismatch by name.
  return ScriptingClass::FindMethodWithFlags(klass, name, -1, kScriptingMethodInstanceOnly);
}

void GameBehaviour::CallAwake() {
  // Set before the call, so a load or an enabling caused from inside Awake doesn't run it a second
  // time.
  m_DidAwake = true;
  ScriptingMethodPtr method = GetCachedMethod(kScriptAwake);
  // An exception in Awake disables the behaviour. A script without Awake stays enabled.
  if (method && !CallMethod(method)) SetEnabled(false);
}

void GameBehaviour::CallStart() {
  if (m_DidStart) return;
  // Set first, because Start may lead back into a hook that would otherwise force it again.
  m_DidStart = true;
  // Main goes before Start, and either may be a coroutine. Main may destroy the object, hence the
  // check before Start.
  if (ScriptingMethodPtr main = GetCachedMethod(kScriptMain)) InvokeMethodOrCoroutine(main, nullptr);
  if (ScriptingMethodPtr start = GetCachedMethod(kScriptStart); start && IsInstanceAlive())
    InvokeMethodOrCoroutine(start, nullptr);
}

ScriptingObjectPtr GameBehaviour::CallMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                         ScriptingExceptionPtr* exception) {
  *exception = nullptr;
  const int count = ScriptingMethod::GetParameterCount(method);
  ScriptingInvocation invocation(method);
  invocation.targetObject = GetInstance();
  invocation.instanceIDForException = GetInstanceID();
  // The caller gets the exception and logs it; leaving this on would report it twice.
  invocation.logException = false;
  // A method without parameters is called even if an argument was given, which is then ignored.
  if (count == 0) return invocation.Invoke(exception);
  const char* name = ScriptingMethod::GetName(method);
  const CoreString className = GetScriptShortClassName();
  // Only one argument can be passed, so a method with two or more parameters is refused whatever
  // was given, as is a one-parameter method called without an argument.
  if (!argument || count > 1) {
    ErrorStringObject(FormatString("Failed to call function %s of class %s\nCalling function %s with %s but the "
                                   "function requires %d.",
                                   name, className.c_str(), name, argument ? "1 parameter" : "no parameters", count),
                      GetInstanceID());
    return nullptr;
  }

  ScriptingTypePtr parameterType = ScriptingMethod::GetParameterType(method, 0);
  const int k = ScriptingType::GetKind(parameterType);
  ScriptingClassPtr parameterClass = ScriptingType::GetClass(parameterType);
  ScriptingClassPtr argumentClass = ScriptingObject::GetClass(argument);
  const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
  // Converted values live here until the call.
  union {
    double d;
    float f;
    int32_t i;
  } converted = {0.0};
  // From here on an argument is added only when it fits the parameter. If no branch accepts it the
  // count stays 0 and the managed fallback below takes over.
  if (k >= 2 && k <= 13) {
    const int b = BoxedPrimitiveKind(argumentClass);
    void* value = b ? ScriptingObject::Unbox(argument) : nullptr;
    // Equal kinds pass a pointer into the boxed object itself, with no copy.
    if (b == k) {
      invocation.arguments.AddValuePointer(value);
    } else if (k == 13 && (b == 12 || b == 8)) {
      // Kinds 13, 12 and 8 are read as double, float and int32_t and convert into each other: a
      // boxed int 7 for a double parameter arrives as 7.0. Other mixed pairs go to the fallback.
      converted.d = b == 12 ? double(*static_cast<float*>(value)) : double(*static_cast<int32_t*>(value));
      invocation.arguments.AddValuePointer(&converted.d);
    } else if (k == 12 && (b == 13 || b == 8)) {
      converted.f = b == 13 ? float(*static_cast<double*>(value)) : float(*static_cast<int32_t*>(value));
      invocation.arguments.AddValuePointer(&converted.f);
    } else if (k == 8 && (b == 13 || b == 12)) {
      // The cast cuts off the fraction, so 2.9 arrives as 2 and -2.9 as -2.
      converted.i = b == 13 ? int32_t(*static_cast<double*>(value)) : int32_t(*static_cast<float*>(value));
      invocation.arguments.AddValuePointer(&converted.i);
    }
  } else if (k == 14) {
    if (argumentClass == common.string) invocation.arguments.AddObject(argument);
  } else if (k == 28) {
    // No class check here: a parameter of this kind takes the argument whatever its class.
    invocation.arguments.AddObject(argument);
  } else if (k == 17) {
    // Needs exactly the same class, since the method reads the unboxed bytes in its own
    // parameter's layout.
    if (argumentClass == parameterClass) invocation.arguments.AddValuePointer(ScriptingObject::Unbox(argument));
  } else if (k == 18) {
    if (parameterClass && ScriptingClass::IsSubclassOf(argumentClass, parameterClass))
      invocation.arguments.AddObject(argument);
  }
  if (invocation.arguments.GetCount() == 1) return invocation.Invoke(exception);

  // A managed helper gets the instance, the method's name and the argument, and makes the call by
  // name. Its result is handled like a direct call's, so it can still start a coroutine.
  ScriptingInvocation fallback(GetCoreScriptingClasses().setupCoroutineInvokeMember);
  fallback.instanceIDForException = GetInstanceID();
  fallback.logException = false;
  fallback.arguments.AddObject(GetInstance());
  fallback.arguments.AddString(name);
  fallback.arguments.AddObject(argument);
  // Without the helper the result is null and no exception is set, so the caller sees a call that
  // returned nothing.
  if (!fallback.scriptingMethod) return nullptr;
  return fallback.Invoke(exception);
}

Coroutine* GameBehaviour::InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument) {
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr result = CallMethodWithArgument(method, argument, &exception);
  if (exception) {
    LogManagedException(exception, ScriptingObject::GetInstanceID(GetInstance()));
    return nullptr;
  }
  // Null therefore has several meanings: an exception, a method returning nothing, a result that
  // is no enumerator, or a coroutine that ended within its first step.
  return result ? TryStartCoroutine(method, result) : nullptr;
}

void GameBehaviour::HandleMessage(Object* receiver, int32_t messageID, MessageData& data) {
  GameBehaviour& self = *static_cast<GameBehaviour*>(receiver);
  if (self.IsUnsharedStateMachineAsset()) return;
  ScriptingMethodPtr method = self.GetCachedMethod(kScriptMessageCount + messageID);
  if (!method) return;
  // Disabled scripts still receive messages by default. Only those whose options carry the flag
  // are held back.
  if (!self.GetEnabled() &&
      (MessageRegistry::GetMessageOptions(messageID) & MessageIdentifier::kDontSendToDisabledScripts))
    return;
  ScriptingInvocation invocation(method);
  invocation.targetObject = self.GetInstance();
  invocation.instanceIDForException = self.GetInstanceID();
  switch (data.type) {
    case kMessageParameterNone: break;
    case kMessageParameterInt: invocation.arguments.AddInt(int32_t(data.data.intValue)); break;
    case kMessageParameterBool: invocation.arguments.AddBoolean(data.data.boolValue); break;
    case kMessageParameterFloat: invocation.arguments.AddFloat(data.data.floatValue); break;
    case kMessageParameterControllerHit: {
      ScriptingObjectPtr object = data.scriptingObject;
      ScriptingClassPtr expected = ScriptingType::GetClass(ScriptingMethod::GetParameterType(method, 0));
      // The class is compared only for a method with exactly one parameter, and a null object is
      // let through. A mismatch is reported and the call dropped, because the runtime would
      // otherwise get an object of the wrong class.
      if (object && expected && ScriptingMethod::GetParameterCount(method) == 1 &&
          !ScriptingClass::IsSubclassOf(ScriptingObject::GetClass(object), expected)) {
        ErrorString(FormatString("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                 ScriptingMethod::GetName(method), ScriptingClass::GetName(expected),
                                 ScriptingClass::GetName(ScriptingObject::GetClass(object))));
        return;
      }
      invocation.arguments.AddObject(object);
      break;
    }
    case kMessageParameterCollision: {
      // The 3D physics module builds the managed collision of its record.
      ScriptingObjectPtr collision = data.scriptingObject;
      // Built only when the sender hasn't already supplied a managed collision. Without the
      // physics module the method is called with null.
      if (!collision)
        if (IPhysics* physics = GetPhysicsInterface())
          collision = static_cast<ScriptingObjectPtr>(physics->CreateManagedCollision(data.data.pointerValue));
      invocation.arguments.AddObject(collision);
      break;
    }
    case kMessageParameterCollision2D: {
      // The 2D physics module builds the managed collision of its record, only for a method
      // that takes it.
      ScriptingObjectPtr collision = data.scriptingObject;
      if (!collision && ScriptingMethod::GetParameterCount(method) > 0)
        if (IPhysics2D* physics = GetPhysics2DInterface())
          collision = static_cast<ScriptingObjectPtr>(physics->CreateManagedCollision2D(data.data.pointerValue));
      invocation.arguments.AddObject(collision);
      break;
    }
    // Any remaining type is taken to carry an engine object, which is passed as its managed
    // wrapper.
    default: invocation.arguments.AddObject(GetOrCreateScriptingWrapper(data.data.objectValue)); break;
  }
  // The cases above mostly add their argument without asking whether the method takes it. Script
  // methods may leave the parameter out, so a surplus argument has to go before the call.
  invocation.TrimArguments();
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr result = invocation.Invoke(&exception);
  // A message method declared to return an enumerator thereby runs as a coroutine.
  if (result && !exception) self.TryStartCoroutine(method, result);
}

// Tells only that the script has the method. HandleMessage may still drop the message for a
// disabled behaviour or a stored state-machine asset.
bool GameBehaviour::CanHandleMessage(Object* receiver, int32_t messageID, MessageData&) {
  return bool(static_cast<GameBehaviour*>(receiver)->GetCachedMethod(kScriptMessageCount + messageID));
}

// --- coroutines ----------------------------------------------------------------------------------

Coroutine* GameBehaviour::TryStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr result) {
  ScriptingClassPtr enumerator = GetScriptingManager().GetCommonClasses().iEnumerator;
  // The declared return type must be the enumerator interface itself. A method declared to return
  // a plain object is not started, even if the object it returns is an enumerator.
  if (!enumerator || ReturnClass(method) != enumerator) return nullptr;
  return CreateCoroutine(result, method);
}

Coroutine* GameBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method) {
  const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
  // Resolved on the enumerator's actual class and kept in the record, so later steps need no
  // lookup.
  ScriptingMethodPtr moveNext = ScriptingObject::GetVirtualMethod(enumerator, common.iEnumeratorMoveNext);
  ScriptingMethodPtr current = ScriptingObject::GetVirtualMethod(enumerator, common.iEnumeratorGetCurrent);
  if (!moveNext || !current) {
    const std::string message =
        method ? FormatString("Coroutine '%s' couldn't be started!", ScriptingMethod::GetName(method))
               : std::string("Coroutine couldn't be started!");
    EmitLogEntry(message.c_str(), 0, "", 0, kLogModeLog, GetInstanceID(), 0, 0);
    return nullptr;
  }
  Coroutine* coroutine = new Coroutine();
  // The creator's own reference keeps the record alive through Run, even if the first step
  // finishes or stops the coroutine.
  coroutine->m_RefCount = 1;
  coroutine->m_Enumerator = enumerator;
  // The record is native memory, so the bare m_Enumerator pointer doesn't keep the managed object
  // alive; the handle does.
  coroutine->m_EnumeratorHandle = CreateScriptingGCHandle(enumerator);
  coroutine->m_StartingMethod = method;
  coroutine->m_MoveNext = moveNext;
  coroutine->m_Current = current;
  coroutine->m_Behaviour = this;
  // Linked before the first step, so that a StopAllCoroutines called from inside that step finds
  // it.
  m_ActiveCoroutines.push_back(coroutine->m_ListNode);
  Coroutine::Run(coroutine);
  // Read before the creator's reference goes. A count of 1 means no wait was left pending, so
  // Release ends the coroutine and the pointer may not be returned. A count of 2 means a pending
  // wait holds the record, which survives with 1.
  const int32_t noted = coroutine->m_RefCount;
  Coroutine::Release(coroutine);
  return noted < 2 ? nullptr : coroutine;
}

ScriptingObjectPtr GameBehaviour::CreateManagedCoroutine(Coroutine* coroutine) {
  if (!coroutine) return nullptr;
  ScriptingClassPtr klass = GetCoreScriptingClasses().coroutine;
  ScriptingObjectPtr handle = klass ? ScriptingObject::New(klass) : nullptr;
  // The coroutine goes on running if no handle could be made; the script merely has nothing to
  // stop it by.
  if (!handle) return nullptr;
  // From now on the record outlasts the coroutine until the handle lets go. Its address goes into
  // the first field after the object header, where CoroutineFromManagedHandle expects it.
  coroutine->m_ReferencedByManaged = 1;
  *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(handle) + sizeof(ManagedObject)) = coroutine;
  return handle;
}

ScriptingObjectPtr GameBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator) {
  if (!IsGameObjectActive()) {
    ErrorStringObject(
        FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()),
        GetInstanceID());
    return nullptr;
  }
  // The empty method marks a coroutine started from an enumerator, which has no name to be
  // reported with. One that ends within its first step yields a null handle.
  return CreateManagedCoroutine(CreateCoroutine(enumerator, ScriptingMethodPtr{}));
}

ScriptingObjectPtr GameBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument) {
  if (!IsGameObjectActive()) {
    ErrorStringObject(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                                   name, GetName()),
                      GetInstanceID());
    return nullptr;
  }
  ScriptingMethodPtr method = FindInstanceMethod(name);
  if (!method) {
    ErrorStringObject(FormatString("Coroutine '%s' couldn't be started!", name), GetInstanceID());
    return nullptr;
  }
  // The named method runs in any case. If it is not a coroutine, the script gets null and no error
  // is logged.
  return CreateManagedCoroutine(InvokeMethodOrCoroutine(method, argument));
}

void GameBehaviour::StopCoroutineByName(const char* name) {
  if (!name) return;
  // A coroutine waiting for time or a frame sits in the delayed calls, while one waiting on
  // another coroutine or an operation is found only in the list below. Both places have to be
  // searched.
  GetDelayedCallManager().CancelCalls(this, &Coroutine::Continue, &Coroutine::MatchMethodName, const_cast<char*>(name));
  for (auto* node = m_ActiveCoroutines.First(); node; node = m_ActiveCoroutines.Next(node)) {
    if (Coroutine::MatchMethodName(node->GetOwner(), const_cast<char*>(name))) {
      Coroutine::Stop(node->GetOwner());
      // Leave at once: Stop takes the node out of the list and may end the record, so the loop
      // can't step on from it.
      return;
    }
  }
}

void GameBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator) {
  if (!enumerator) return;
  GetDelayedCallManager().CancelCalls(this, &Coroutine::Continue, &Coroutine::MatchEnumerator, enumerator);
  for (auto* node = m_ActiveCoroutines.First(); node; node = m_ActiveCoroutines.Next(node)) {
    // Compared by identity: another enumerator object from the same method doesn't match.
    if (node->GetOwner()->m_Enumerator == enumerator) {
      Coroutine::Stop(node->GetOwner());
      return;
    }
  }
}

void GameBehaviour::StopCoroutineByHandle(Coroutine* coroutine) {
  if (!coroutine) return;
  GetDelayedCallManager().CancelCalls(this, &Coroutine::Continue, &Coroutine::MatchRecord, coroutine);
  // A record that already ended (kept for its handle) has nothing left to stop.
  if (coroutine->m_Finished) return;
  Coroutine::Stop(coroutine);
}

void GameBehaviour::StopAllCoroutines() {
  if (m_ActiveCoroutines.empty()) return;
  // Cancelled before the records are stopped, so no delayed call is left to step a coroutine that
  // has lost its owner. The loop below starts from the first node each time, since each Stop
  // unlinks one.
  if (DelayedCallManager* calls = FindDelayedCalls()) calls->CancelCalls(this, &Coroutine::Continue);
  while (auto* node = m_ActiveCoroutines.First()) Coroutine::Stop(node->GetOwner());
}

// --- transfer ------------------------------------------------------------------------------------

template <class TransferFunction>
void GameBehaviour::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapTransfer()) {
    // Read into a copy: a changed reference rebinds the script before its fields are read.
    PPtrByClassID<115, kGameScriptPPtrTypeName> script = m_Script;
    // Reference, name and alignment come in the same order in both branches and ahead of the
    // managed fields. Changing it on one side would make stored data unreadable by the other.
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    if (script.GetInstanceID() == m_Script.GetInstanceID())
      ReportMissingScript();
    else if (GetInstance())
      m_Script = script;  // bound by the loader before its fields are read
    else
      SetScript(script.GetInstanceID(), nullptr);
  } else {
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
  }
  ScriptingObjectPtr instance = GetInstance();
  // Managed fields can be transferred only through an instance. Without one just the base fields,
  // the script reference and the name are handled.
  if (!instance) return;
  ScriptingClassPtr klass = GetScriptClass();
  if constexpr (TransferFunction::IsWriting()) {
    TransferScriptingObjectWrite(transfer, instance, klass, m_TransferCache);
  } else if constexpr (TransferFunction::IsTypeTreeBuild()) {
    TransferScriptingObjectGenerateTypeTree(transfer, instance, klass, m_TransferCache);
  } else if constexpr (TransferFunction::IsRemapTransfer()) {
    TransferScriptingObjectRemapPPtrs(transfer, instance, klass, m_TransferCache);
  } else if constexpr (TransferFunction::IsSafeRead()) {
    // The more particular kinds of reading are tested before the plain one, so a transfer that
    // answers to both gets its own routine.
    TransferScriptingObjectSafeRead(transfer, instance, klass, m_TransferCache);
  } else if constexpr (TransferFunction::IsSwappedRead()) {
    TransferScriptingObjectReadSwapped(transfer, instance, klass);
  } else if constexpr (TransferFunction::IsReading()) {
    TransferScriptingObjectRead(transfer, instance, klass, m_TransferCache);
  }
}

void GameBehaviour::BindLoadedScript(int32_t scriptInstanceID, GameScript& script) {
  // A script already resolved is not resolved again, so behaviours sharing one script do this work
  // once.
  if (!script.GetScriptCache()) script.ResolveClass();
  // Set directly and not through SetScript. When Transfer then reads the same reference it finds
  // nothing changed, keeps this instance and fills in its fields.
  m_Script.SetInstanceID(scriptInstanceID);
  CreateScriptInstance(script.GetManagedClass(), nullptr, &script);
}

namespace {

/// The loader's binder: a behaviour produced from a file gets its script's instance before its
/// fields are read.
void BindBehaviourFromFile(Object& behaviour, int32_t scriptInstanceID, Object* script) {
  // Without a usable script the behaviour is left unbound, and Transfer then tries SetScript with
  // the reference it reads.
  if (!script || !IsDerivedFrom(behaviour.GetClassID(), kGameBehaviourClassID) ||
      !IsDerivedFrom(script->GetClassID(), kGameScriptClassID))
    return;
  static_cast<GameBehaviour&>(behaviour).BindLoadedScript(scriptInstanceID, static_cast<GameScript&>(*script));
}

/// Components added by class get the managed class before they are attached.
bool BindAddedComponent(Component& component, ScriptingClass* klass, CoreString*) {
  if (klass && IsDerivedFrom(component.GetClassID(), kGameBehaviourClassID))
    static_cast<GameBehaviour&>(component).SetScriptClass(reinterpret_cast<ScriptingClassPtr>(klass));
  // Always true: a native component or a null class is no error. A script that failed to bind
  // shows as a behaviour without an instance.
  return true;
}

}  // namespace

namespace {
void CallOnRenderObjectOf(Behaviour& behaviour) {
  // The render list hands over plain Behaviour references, so the class is tested before the cast.
  if (IsDerivedFrom(behaviour.GetClassID(), kGameBehaviourClassID))
    static_cast<GameBehaviour&>(behaviour).CallOnRenderObject();
}
}  // namespace

void GameBehaviour::InitializeClass() {
  RegisterMessageTarget(kGameBehaviourClassID, &HandleMessage, &CanHandleMessage);
  // Fields stored under their older names.
  RegisterRenamedSerializedField("GUISkin", "customStyles", "m_CustomStyles");
  RegisterRenamedSerializedField("GameBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
  GameBehaviourPropertyBinding::Register();
  // These hooks let the render list, the file loader and component creation reach GameBehaviour
  // through function pointers. CleanupClass clears the same three.
  SetRenderObjectCall(&CallOnRenderObjectOf);
  SetBehaviourScriptBinder(&BindBehaviourFromFile);
  SetScriptComponentBinder(&BindAddedComponent);
}

void GameBehaviour::CleanupClass() {
  GameBehaviourPropertyBinding::Unregister();
  SetRenderObjectCall(nullptr);
  SetBehaviourScriptBinder(nullptr);
  SetScriptComponentBinder(nullptr);
}

// Transfer is a template defined in this file, so its versions have to be instantiated here for
// code elsewhere to link against them.
VELTO_INSTANTIATE_TRANSFER(GameBehaviour)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GameBehaviour)

ScriptingArrayPtr QueryRequiredComponentTypes(ScriptingClassPtr klass) {
  ScriptingMethodPtr helper = GetCoreScriptingClasses().attributeHelperEngineGetRequiredComponents;
  if (!klass || !helper) return nullptr;
  ScriptingInvocation invocation(helper);
  invocation.arguments.AddObject(ScriptingClass::GetTypeObject(klass));
  ScriptingExceptionPtr exception = nullptr;
  ScriptingObjectPtr result = invocation.Invoke(&exception);
  // Null covers a null class, a missing helper and an exception alike. The cast relies on the
  // managed helper returning an array.
  return exception ? nullptr : static_cast<ScriptingArrayPtr>(result);
}

void RegisterScriptingClasses() {
  AddClassImplementation(
      MakeClassImplementation<GameBehaviour>(&GameBehaviour::InitializeClass, nullptr, &GameBehaviour::CleanupClass));
  AddClassImplementation(MakeClassImplementation<TextAsset>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<GameScript>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<AssemblyManager>(nullptr, nullptr, nullptr));
  // Installed as a query so that code working with type-tree offsets can get at the managed fields
  // without knowing GameBehaviour.
  SetManagedInstanceBlockQuery(&ManagedInstanceBlock);
}
