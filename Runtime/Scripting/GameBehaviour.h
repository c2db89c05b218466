#pragma once
// The script behaviour (class 114): the native component standing for every managed script, a
// script component on a GameObject or (without one) a scriptable object. It binds its script
// asset, the shared message cache of the script's class and one managed instance, joins the
// per-frame managers and calls the script's messages in their fixed order over its life:
// Awake, OnEnable, Start, FixedUpdate, Update, LateUpdate, OnDisable, OnDestroy; it runs the
// script's coroutines and the engine messages sent to it. Its serialized fields, after its own,
// are the managed instance's (Runtime/Scripting/Serialization).
//
// It binds through its GameScript (or a class alone) to the shared GameScriptCache of its class:
// the kind and 28 fixed message slots, then one per registered engine message, so per-frame
// calls read a slot. Awake and OnEnable run when it joins its managers, Start through a delayed
// call due at once (or inline before its first frame callback); coroutines and named invokes are
// delayed calls keyed by the behaviour's instance id, so deactivation or destruction ends them.
// The loader binds a behaviour to its (already read) script before its fields are read
// (SetBehaviourScriptBinder); components added by class bind through the component binder.
// Frame hooks join where their owners keep them: OnRenderObject in the render manager's list
// (CameraListManager::AddRenderObjectNode, walked after each camera through the call installed
// with SetRenderObjectCall), OnRenderImage as an image filter of the GameObject's camera, the
// camera events through CameraScriptCallbacks.h, OnGUI and OnAudioFilterRead through the GUI and
// audio module interfaces (ModuleInterfaces.h; without a module OnGUI only prints its console
// line). Its message interest (QueryMessageInterest) is its supported-message mask, redone when
// its instance changes. It keeps what every Update reads in its first fields, and the behaviour
// managers fetch the next behaviour's game object and wrapper ahead of its call.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct Coroutine;
struct GameScriptCache;
struct MessageData;
struct ScriptTransferCacheRecord;
class GameScript;

inline constexpr char kGameScriptPPtrTypeName[] = "PPtr<GameScript>";

class GameBehaviour : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(GameBehaviour, Behaviour)

 public:
  GameBehaviour(MemoryLabel label, ObjectCreationMode mode);
  ~GameBehaviour() override;

  // --- object and component operations -----------------------------------------------------------
  /// Leaves every list and releases the cache.
  void OnBeforeDestroy() override;
  /// Awake (and for scriptable objects OnEnable) as the behaviour's state asks, then joins.
  void OnLoadComplete(int32_t mode) override;
  /// The script's parameterless "Reset" (never in the player, where play mode is always on).
  void OnReset() override;
  const char* GetName() const override;
  void SetName(const char* name) override;
  /// Layouts differ per script class, so copies compare type trees first.
  bool NeedsTypeTreeComparison(const Object& other) const override;
  /// OnDestroy (after Awake; scriptable objects get OnDisable first).
  void OnWillDestroy() override;
  /// Stops every coroutine, then leaves the managers.
  void Deactivate(int32_t mode) override;
  /// A new or no instance: the passes' direct calls are dropped first.
  void SetCachedScriptingObject(ScriptingObject* object) override;

  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  /// Schedules Start, joins the lists, Awake (once), OnEnable.
  void AddToManager() override;
  /// Leaves the lists, OnDisable, cancels a pending Start.
  void RemoveFromManager() override;
  /// The supported-message mask: which engine messages the script implements (collisions 1
  /// and 2, OnWillRenderObject 16, the animator's 64 and 128, 2D collisions 256, OnTriggerStay
  /// 512); 0 without instance.
  uint32_t QueryMessageInterest() override;

  // --- binding -----------------------------------------------------------------------------------
  /// Binds to a script asset, optionally with an existing managed instance; an unchanged
  /// reference only reports a missing script.
  void SetScript(int32_t scriptInstanceID, ScriptingObjectPtr instance = nullptr);
  /// Binds to a managed class (through its script asset when there is one).
  void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
  /// Takes an existing instance as its own (its class's binding); null releases the instance.
  void SetInstance(ScriptingObjectPtr instance);
  /// Binds a behaviour being produced from a file to its (possibly still queued) script.
  void BindLoadedScript(int32_t scriptInstanceID, GameScript& script);
  /// Gives a clone its source's script.
  void CopyScriptFrom(const GameBehaviour& source);
  void RebuildScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance);
  void ReportMissingScript();

  ScriptingObjectPtr GetInstance() const;
  /// The instance exists and its wrapper still points here (false once a script destroyed
  /// the behaviour during a call).
  bool IsInstanceAlive() const;
  ScriptingClassPtr GetScriptClass() const;
  ScriptingClassPtr GetManagedClass() const { return GetScriptClass(); }
  /// The cache's kind, -1 without cache.
  int32_t GetScriptType() const;
  bool IsScriptableObjectScript() const;
  GameScriptCache* GetScriptCache() const { return m_ScriptCache; }
  GameScript* GetGameScript() const;
  /// "Namespace.Class" (the class alone without namespace); empty without script or class.
  CoreString GetScriptClassName() const;
  CoreString GetScriptShortClassName() const;
  int32_t GetExecutionOrder() const;

  // --- calls -------------------------------------------------------------------------------------
  /// Calls a parameterless method on the instance; false when it raised.
  bool CallMethod(ScriptingMethodPtr method);
  /// A parameterless method (static or instance) of the script class or its bases.
  bool CallMethodByName(const char* name);
  /// An instance method of any parameter count of the script class or its bases.
  ScriptingMethodPtr FindInstanceMethod(const char* name) const;
  /// The method of a cache slot (null without instance).
  ScriptingMethodPtr GetCachedMethod(int32_t slot) const;
  void CallAwake();
  /// Main then Start, once.
  void CallStart();
  void CallUpdateMethod(int32_t slot);
  /// After a camera rendered: the Start call when due, then "OnRenderObject" when the
  /// GameObject is active.
  void CallOnRenderObject();
  /// The GUI module's call for one GUI event: 0 without instance or "OnGUI"; else the Start
  /// call when due and the module's answer for the OnGUI call.
  int32_t DoGUI(bool layoutPass, int32_t reserved, int32_t displayIndex);
  /// The GUI module's record for this behaviour, made on first use (null without module).
  void* GetOrCreateGUIState();
  /// The camera's image-filter callback: "OnRenderImage" with the wrappers of the two
  /// render textures.
  static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);

  // --- audio filter ------------------------------------------------------------------------------
  /// The DSP of the custom filter feeding "OnAudioFilterRead", the filter made on demand when
  /// the class has the method and the GameObject is active; null without audio module.
  void* GetOrCreateAudioCustomFilter();
  /// The DSP of an existing filter; makes nothing.
  void* GetAudioFilterDSP() const;
  void SetAudioFilterBypass(bool bypass);
  /// Calls the method with zero or one argument matched to its parameter; the exception
  /// comes back through the out-slot.
  ScriptingObjectPtr CallMethodWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                            ScriptingExceptionPtr* exception);
  /// CallMethodWithArgument, starting a coroutine from an enumerator result; exceptions are
  /// logged. The started record, or null.
  Coroutine* InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);

  /// The registered engine-message target of class 114.
  static void HandleMessage(Object* receiver, int32_t messageID, MessageData& data);
  static bool CanHandleMessage(Object* receiver, int32_t messageID, MessageData& data);

  // --- coroutines --------------------------------------------------------------------------------
  Coroutine* CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method);
  ScriptingObjectPtr StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
  ScriptingObjectPtr StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
  Coroutine* TryStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr result);
  ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
  void StopCoroutineByName(const char* name);
  void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
  void StopCoroutineByHandle(Coroutine* coroutine);
  void StopAllCoroutines();
  ObjectList<Coroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

  bool GetUseGUILayout() const { return m_UseGUILayout; }
  /// The displays whose GUI events reach this behaviour's OnGUI, bit n for display n.
  int32_t GetGUIDisplayMask() const { return m_GUIDisplayMask; }
  void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
  bool DidAwake() const { return m_DidAwake; }
  bool DidStart() const { return m_DidStart; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();

  PPtrByClassID<115, kGameScriptPPtrTypeName> m_Script;
  CoreString m_Name;

 private:
  void CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, GameScript* script);
  void ReleaseScriptInstance();
  void AddCallbacksToManagers();
  void RemoveFromCallbackLists();
  bool HasStartMethod() const;
  /// An unshared state-machine asset: never joins, never hears messages.
  bool IsUnsharedStateMachineAsset() const;
  bool IsGameObjectActive() const;
  /// The image filter on the GameObject's camera and the audio filter's bypass, after OnEnable.
  void AttachFrameHooks();
  /// The camera of the GameObject, or null.
  class Camera* FindCamera() const;
  /// Recomputes the GameObject's message interest after the instance changed.
  void RefreshMessageInterest();
  /// The node of the pass that calls the message of a cache slot (Update, FixedUpdate, LateUpdate).
  BehaviourListNode& PassNodeFor(int32_t slot);
  void ClearDirectCalls();

  // What every Update reads comes first, next to the base's fields, so that a pass touches
  // as few of the object's cache lines as it can.
  GameScriptCache* m_ScriptCache = nullptr;
  const ScriptingMethodPtr* m_ScriptMethods = nullptr;
  bool m_DidAwake = false;
  bool m_DidStart = false;
  bool m_UseGUILayout = true;
  bool m_IsDestroying = false;
  int32_t m_GUIDisplayMask = 1;
  BehaviourListNode m_UpdateNode;
  BehaviourListNode m_FixedUpdateNode;
  BehaviourListNode m_LateUpdateNode;
  ObjectListNode<Behaviour> m_GUINode;
  ObjectListNode<Behaviour> m_RenderObjectNode;
  ScriptTransferCacheRecord* m_TransferCache = nullptr;
  ObjectList<Coroutine> m_ActiveCoroutines;
  void* m_GUIState = nullptr;
  void* m_AudioCustomFilter = nullptr;
};

/// The component types a script class requires (its RequireComponent attributes and its
/// bases'), from the engine's managed helper: a managed array of type objects, or null (also
/// when the helper is missing or raised, which is logged).
ScriptingArrayPtr QueryRequiredComponentTypes(ScriptingClassPtr klass);

/// Adds the class's implementation to the registry (before the registry is set up) and lets
/// type trees of script behaviours take the managed instance as their secondary block.
void RegisterScriptingClasses();
