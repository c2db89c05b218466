// The script host end to end: script behaviours on game objects, their messages in order over
// their life, coroutines in the frame's passes, calls by name, messages and delayed invokes.
//
// Sections: The test scripts; The fixture and the recording modules; Messages over a behaviour's
// life; Coroutines; Calls by name, messages and delayed invokes; Script assets, classes and
// component queries; Frame hooks and the engine modules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/Engine/GameBehaviour.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/WWW.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/ComponentSearch.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameBehaviourPropertyBinding.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/GameScriptCache.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Scripting/ScriptProbes.h"
#include "tests/TestSupport/DeferredBatchDeletion.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ObjectTeardown.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

// --- The test scripts ----------------------------------------------------------------------------

namespace {

// The record of what the scripts and module doubles did, in order. It is global because the engine
// calls script methods with nothing but the object itself. SetUp clears it and Take empties it
// between checks.
std::vector<std::string> g_Events;

// Reaches the native behaviour through the pointer cached in its managed wrapper. The name is that
// of the game object, so events read "A.Awake". A wrapper without a native object gives "?".
std::string NameOf(ManagedObject* self) {
  Object* native = static_cast<Object*>(ScriptingObject::GetCachedNativePtr(self));
  return native ? native->GetName() : "?";
}

void Record(ManagedObject* self, const std::string& what) { g_Events.push_back(NameOf(self) + "." + what); }

bool Contains(const LogCapture& log, const char* text) { return log.Text().find(text) != std::string::npos; }

}  // namespace

namespace TestScripts {

void LifecycleProbe::Awake() { Record(this, "Awake"); }
void LifecycleProbe::OnEnable() { Record(this, "OnEnable"); }
void LifecycleProbe::Start() { Record(this, "Start"); }
// Counts its calls on the managed instance as well as recording them.
void LifecycleProbe::Update() {
  ++updates;
  Record(this, "Update");
}
void LifecycleProbe::LateUpdate() { Record(this, "LateUpdate"); }
void LifecycleProbe::FixedUpdate() { Record(this, "FixedUpdate"); }
void LifecycleProbe::OnDisable() { Record(this, "OnDisable"); }
void LifecycleProbe::OnDestroy() { Record(this, "OnDestroy"); }
void LifecycleProbe::Ping() { Record(this, "Ping"); }
void LifecycleProbe::TakeInt(int32_t value) { Record(this, "TakeInt " + std::to_string(value)); }
// std::to_string writes a float with six decimals, so 7 is recorded as "7.000000".
void LifecycleProbe::TakeFloat(float value) { Record(this, "TakeFloat " + std::to_string(value)); }
void LifecycleProbe::TakeLong(int64_t value) { Record(this, "TakeLong " + std::to_string(value)); }
void LifecycleProbe::TakeText(ManagedString* text) { Record(this, "TakeText " + ScriptingStringToUTF8(text)); }
void LifecycleProbe::TakeTwo(int32_t, int32_t) { Record(this, "TakeTwo"); }
void LifecycleProbe::Tick() { Record(this, "Tick"); }

// The parameter is what makes this message unusable: the class scan reports it and leaves the slot
// empty.
void BadMessages::OnDestroy(int32_t) { Record(this, "OnDestroy"); }
// Yields once per step and records the end after the last one, so it takes count + 1 resumptions
// to finish. Steps(2) records "Steps 0" when started, "Steps 1" at the next resumption and "Steps
// done" at the one after.
CoroutineBody CoroutineProbe::StepsBody(int32_t count) {
  for (int32_t step = 0; step < count; ++step) {
    Record(this, "Steps " + std::to_string(step));
    co_yield nullptr;
  }
  Record(this, "Steps done");
}

CoroutineBody CoroutineProbe::SleepBody(float seconds) {
  Record(this, "Sleep begin");
  co_yield RuntimeApi::New<VeltoEngine::WaitForSeconds>(seconds);
  Record(this, "Sleep end");
}

// Yields another coroutine's enumerator, so it must not go on until that one has run to its end.
CoroutineBody CoroutineProbe::OuterBody() {
  Record(this, "Outer begin");
  co_yield Steps(1);
  Record(this, "Outer end");
}

CoroutineBody CoroutineProbe::AtEndOfFrameBody() {
  co_yield RuntimeApi::New<VeltoEngine::WaitForEndOfFrame>();
  Record(this, "EndOfFrame");
}

CoroutineBody CoroutineProbe::AtFixedStepBody() {
  co_yield RuntimeApi::New<VeltoEngine::WaitForFixedUpdate>();
  Record(this, "FixedStep");
}

CoroutineBody CoroutineProbe::DownloadBody(VeltoEngine::WWW* request) {
  Record(this, "Download begin");
  co_yield request;
  // Records the request's state at the moment of resumption. The native request is used without a
  // null check, which relies on the rule that a WWW without one does not resume its coroutine.
  Record(this, std::string("Download end, ") + (request->nativeRequest->IsDone() ? "done" : "running"));
}

// Waits on a new instruction each time and counts the resumptions, so a repeated or lost one would
// show in the numbers.
CoroutineBody CoroutineProbe::CustomBody() {
  for (int32_t resumed = 1; resumed <= 2; ++resumed) {
    co_yield RuntimeApi::New<CustomWait>();
    Record(this, "Custom " + std::to_string(resumed));
  }
}

CoroutineBody StartCoroutineProbe::StartBody() {
  Record(this, "Start begin");
  co_yield nullptr;
  Record(this, "Start end");
}

void InterfaceProbe::Hit() { Record(this, "Hit"); }
// The presence of these methods matters as much as what they do. They put the behaviour on the
// render-object and GUI lists, give it an audio filter and set its message bits. The audio and
// physics ones are not expected to run in these tests.
void FrameHookProbe::Start() { Record(this, "Start"); }
void FrameHookProbe::OnRenderObject() { Record(this, "OnRenderObject"); }
void FrameHookProbe::OnGUI() { Record(this, "OnGUI"); }
void FrameHookProbe::OnAudioFilterRead(ManagedArrayOf<float>*, int32_t) { Record(this, "OnAudioFilterRead"); }
void FrameHookProbe::OnCollisionEnter() { Record(this, "OnCollisionEnter"); }
void FrameHookProbe::OnTriggerStay() { Record(this, "OnTriggerStay"); }
void ImageFilterProbe::OnRenderImage(ManagedObject* source, ManagedObject* destination) {
  // A dash stands for a null texture, so a call with two null arguments records "OnRenderImage -
  // -".
  Record(this, std::string("OnRenderImage ") + (source ? "source" : "-") + (destination ? " destination" : " -"));
}
// A scriptable object has no game object to take a name from, so its events carry a fixed prefix.
void ProbeSettings::Awake() { g_Events.push_back("settings.Awake"); }
void ProbeSettings::OnEnable() { g_Events.push_back("settings.OnEnable"); }

}  // namespace TestScripts

// --- The fixture and the recording modules -------------------------------------------------------

namespace {

using namespace TestScripts;

/// A fresh object model per case, a settable clock and the frame's passes in the player's order.
class ScriptHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tearing down the previous test may have recorded OnDisable and OnDestroy calls, which must
    // not show up in this one.
    g_Events.clear();
    RegisterScriptingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    GetSettableFrameTimeSource().Reset();
  }
  void TearDown() override {
    // The scripts still run their last messages while the objects are destroyed, so the object
    // model may be cleaned up only after that.
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupObjectModel();
    GetSettableFrameTimeSource().Reset();
  }

  // Makes a game object with a Transform and one script. The object is active, so Awake and
  // OnEnable have already run when this returns. The behaviour pointer is optional and is needed
  // only by tests that call it directly.
  GameObject* Make(const char* name, ScriptingClassPtr klass, GameBehaviour** behaviour = nullptr) {
    GameObject* object = MakeGameObjectWithComponents(name, "Transform", nullptr);
    auto* added = static_cast<GameBehaviour*>(
        AddComponentByClass(*object, kGameBehaviourClassID, reinterpret_cast<ScriptingClass*>(klass), nullptr));
    if (behaviour) *behaviour = added;
    return object;
  }

  /// One frame at the time: early pass, one fixed step, Update, LateUpdate, end of frame.
  void Frame(double time) {
    SettableFrameTimeSource& clock = GetSettableFrameTimeSource();
    // The time is a point on the clock, not a step, so a test passes rising values.
    clock.BeginFrame(time);
    GetDelayedCallManager().Update(kDelayedCallFrameStart);
    clock.SetInFixedStep(true);
    // One fixed step runs per call, however far the clock has moved. The flag around it lets the
    // code that is called tell fixed time from frame time.
    GetFixedBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallFixedStep);
    clock.SetInFixedStep(false);
    GetBehaviourManager().Update();
    // The frame's delayed calls are run here and again after LateUpdate. A coroutine that yields
    // null in the first pass is not taken up by the second, so it moves one step per frame.
    GetDelayedCallManager().Update(kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
    // A marker for the place where rendering would be. It separates the events of the end-of-frame
    // pass from those before it.
    g_Events.push_back("render");
    GetDelayedCallManager().Update(kDelayedCallEndOfFrame);
  }

  // Hands over the events and leaves the record empty, so each check sees just what happened since
  // the one before.
  std::vector<std::string> Take() {
    std::vector<std::string> events;
    events.swap(g_Events);
    return events;
  }
};

using Events = std::vector<std::string>;

/// A render manager with nothing but its render-object list.
class RenderObjectList final : public CameraListManager {
 public:
  void AddCamera(Camera&) override {}
  void RemoveCamera(Camera&) override {}
};

/// GUI and audio modules that record what the behaviour asks of them.
class RecordingGUI final : public IIMGUI {
 public:
  // 6 is binary 110, so bit 2 is set for the display 2 that the tests pass to DoGUI.
  int32_t GetDisplayMaskForClass(ManagedClass*) override { return 6; }
  void AddToScriptGUIList(ObjectListNode<Behaviour>& node) override { list.push_back(node); }
  // The address of a member serves as the state, so the other calls can check that the behaviour
  // hands back exactly what it was given.
  void* CreateGUIState() override { return &state; }
  void DestroyGUIState(void* guiState) override {
    EXPECT_EQ(guiState, &state);
    g_Events.push_back("gui state destroyed");
  }
  int32_t CallScriptGUI(int32_t display, void* guiState, bool, int32_t, const ManagedMethod* onGUI,
                        int32_t instanceID) override {
    EXPECT_EQ(guiState, &state);
    g_Events.push_back("gui " + std::to_string(display) + " " + onGUI->m_Name);
    // The call carries an instance ID, not an object, so the managed wrapper is looked up here
    // before OnGUI is invoked on it.
    ScriptingInvocationNoArgs call(MakeScriptingMethod(onGUI));
    call.targetObject = ScriptingWrapperForInstanceID(instanceID);
    call.InvokeDiscardException();
    // DoGUI passes this number back to its caller, which is how the tests know that the module was
    // asked.
    return 1;
  }
  ObjectList<Behaviour> list;
  int state = 0;
};
class RecordingAudio final : public IAudio {
 public:
  void* CreateCustomFilter(Object& behaviour) override {
    g_Events.push_back(std::string("filter for ") + behaviour.GetName());
    return &filter;
  }
  // The filter and its DSP are also just member addresses. Nothing is allocated, so deleting one
  // needs no more than a record.
  void* GetOrCreateCustomFilterDSP(void*) override { return &dsp; }
  void* GetCustomFilterDSP(void*) override { return &dsp; }
  void DeleteAudioObject(void* object) override {
    // A null object is ignored, so a recorded deletion stands for a filter that was really made.
    if (object) g_Events.push_back("filter deleted");
  }
  void SetDSPBypass(void*, bool bypass) override { g_Events.push_back(bypass ? "bypass on" : "bypass off"); }
  int filter = 0;
  int dsp = 0;
};

}  // namespace

// --- Messages over a behaviour's life ------------------------------------------------------------

TEST_F(ScriptHost, ABehaviourWakesEnablesAndStartsBeforeItsFirstUpdate) {
  Make("A", ClassOf<LifecycleProbe>());
  EXPECT_EQ(Take(), (Events{"A.Awake", "A.OnEnable"})) << "Start waits for the first pass or frame callback";
  Frame(0.1);
  // The fixed step is the first pass to call the script, so Start comes before FixedUpdate and not
  // just before Update.
  EXPECT_EQ(Take(), (Events{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "render"}));
  Frame(0.2);
  EXPECT_EQ(Take(), (Events{"A.FixedUpdate", "A.Update", "A.LateUpdate", "render"}));
}

TEST_F(ScriptHost, LaterPassesCallOnlyWhileTheChecksOfTheFirstStillHold) {
  // From the second frame on the passes call through their slots; what the first call checked
  // still decides: the wrapper pointing at the behaviour and the GameObject being active.
  GameBehaviour* behaviour = nullptr;
  GameObject* object = Make("A", ClassOf<LifecycleProbe>(), &behaviour);
  Frame(0.1);
  Frame(0.2);
  Take();
  ScriptingObjectPtr instance = behaviour->GetInstance();
  // Breaks the link from the wrapper to the behaviour while both still exist. The behaviour stays
  // in the managers' lists, so the silence comes from the check made at each call.
  ScriptingObject::SetCachedNativePtr(instance, nullptr);
  Frame(0.3);
  EXPECT_EQ(Take(), (Events{"render"})) << "a wrapper pointing elsewhere";
  // The link is mended before the GameObject is taken away, so each silent frame has a single
  // cause. The last frame shows that neither change was lasting.
  ScriptingObject::SetCachedNativePtr(instance, behaviour);
  behaviour->SetGameObjectInternal(nullptr);
  Frame(0.4);
  EXPECT_EQ(Take(), (Events{"render"})) << "no GameObject";
  behaviour->SetGameObjectInternal(object);
  Frame(0.5);
  EXPECT_EQ(Take(), (Events{"A.FixedUpdate", "A.Update", "A.LateUpdate", "render"}));
}

TEST_F(ScriptHost, BehavioursWakeInOrderAndDisablingRunsOnDisableOnce) {
  GameBehaviour* second = nullptr;
  Make("A", ClassOf<LifecycleProbe>());
  Make("B", ClassOf<DerivedProbe>(), &second);
  EXPECT_EQ(Take(), (Events{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
  second->SetEnabled(false);
  // The second call changes nothing, and the single OnDisable below shows that it is not reported
  // again.
  second->SetEnabled(false);
  EXPECT_EQ(Take(), (Events{"B.OnDisable"}));
  Frame(0.1);
  EXPECT_EQ(Take(), (Events{"A.Start", "A.FixedUpdate", "A.Update", "A.LateUpdate", "render"}))
      << "a behaviour disabled before its Start does not start";
  second->SetEnabled(true);
  EXPECT_EQ(Take(), (Events{"B.OnEnable"})) << "Awake is not repeated";
  Frame(0.2);
  // B's pending Start runs ahead of A's FixedUpdate, although A comes first in the update order.
  // Waiting starts are thus cleared before the pass begins to call its behaviours.
  EXPECT_EQ(Take(), (Events{"B.Start", "A.FixedUpdate", "B.FixedUpdate", "A.Update", "B.Update", "A.LateUpdate",
                            "B.LateUpdate", "render"}));
}

/// Notes the animation binding registered with it.
class RecordingAnimation : public IAnimation {
 public:
  // Keeps a plain pointer. The binding still belongs to the code that registered it, so it may be
  // used only until Unregister.
  void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override {
    registeredClass = classID;
    type = customType;
    registered = binding;
  }
  int32_t registeredClass = 0, type = 0;
  IAnimationBinding* registered = nullptr;
};

TEST_F(ScriptHost, TheClassRegistersItsRenamedFieldsAndAnimatesTheEnabledFlag) {
  const RenamedFieldSet* skin = LookupRenamedField(GetRenamedFieldRegistry(), "GUISkin", "m_CustomStyles");
  ASSERT_NE(skin, nullptr);
  EXPECT_TRUE(skin->Contains("customStyles"));
  const RenamedFieldSet* identifier =
      LookupRenamedField(GetRenamedFieldRegistry(), "GameBehaviour", "m_ScriptingClassIdentifier");
  ASSERT_NE(identifier, nullptr);
  EXPECT_TRUE(identifier->Contains("m_EditorClassIdentifier"));

  EXPECT_EQ(GameBehaviourPropertyBinding::Get(), nullptr) << "no binding without the animation module";
  RecordingAnimation animation;
  // Registering needs an animation interface to register with, so the interface is installed
  // first.
  SetAnimationInterface(&animation);
  GameBehaviourPropertyBinding::Register();
  ASSERT_NE(animation.registered, nullptr);
  EXPECT_EQ(animation.registeredClass, kGameBehaviourClassID);
  EXPECT_EQ(animation.type, 24);
  GameBehaviour* behaviour = nullptr;
  Make("A", ClassOf<LifecycleProbe>(), &behaviour);
  Take();
  const IAnimationBinding& binding = *animation.registered;
  GenericBinding generic;
  // Of the three requests only the enabled flag as a plain value is accepted. A request for an
  // object-reference curve or for another property is turned down.
  EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, generic)) << "no object-reference curve";
  EXPECT_FALSE(binding.GenerateBinding("m_Name", false, generic));
  ASSERT_TRUE(binding.GenerateBinding("m_Enabled", false, generic));
  BoundCurve curve;
  curve.targetObject = behaviour;
  EXPECT_EQ(binding.BindValue(*behaviour, generic, curve), 100001) << "a bool";
  EXPECT_EQ(binding.GetFloatValue(curve), 1.0f);
  // A value this close to zero counts as off, while -0.5 further down counts as on. It is the
  // distance from zero that decides, not the sign.
  binding.SetFloatValue(curve, 0.0005f);
  EXPECT_FALSE(behaviour->GetEnabled());
  EXPECT_EQ(Take(), (Events{"A.OnDisable"})) << "through the behaviour's own path";
  EXPECT_EQ(binding.GetFloatValue(curve), 0.0f);
  binding.SetFloatValue(curve, -0.5f);
  EXPECT_TRUE(behaviour->GetEnabled());
  EXPECT_EQ(Take(), (Events{"A.OnEnable"}));
  // The binding is withdrawn while the interface is still installed. The interface is a local
  // object, so the global pointer to it must be cleared before the test returns.
  GameBehaviourPropertyBinding::Unregister();
  SetAnimationInterface(nullptr);
}

TEST_F(ScriptHost, AnInactiveObjectWakesOnlyWhenActivatedAndDestroyingCallsOnDestroy) {
  // Built by hand because Make adds the script to an active object, which would wake it at once.
  GameObject* object = MakeGameObjectWithComponents("A", "Transform", nullptr);
  object->SetActive(false);
  AddComponentByClass(*object, kGameBehaviourClassID, reinterpret_cast<ScriptingClass*>(ClassOf<LifecycleProbe>()),
                      nullptr);
  EXPECT_TRUE(Take().empty());
  object->SetActive(true);
  EXPECT_EQ(Take(), (Events{"A.Awake", "A.OnEnable"}));
  DestroyObjectChecked(object, 0);
  // OnDisable comes before OnDestroy, so a script can still undo in OnDisable what it set up in
  // OnEnable.
  EXPECT_EQ(Take(), (Events{"A.OnDisable", "A.OnDestroy"}));
}

TEST_F(ScriptHost, TwoBehavioursOfOneClassShareTheirCacheUntilTheLastGoes) {
  GameBehaviour* first = nullptr;
  GameBehaviour* second = nullptr;
  GameObject* a = Make("A", ClassOf<LifecycleProbe>(), &first);
  GameObject* b = Make("B", ClassOf<LifecycleProbe>(), &second);
  // The cache holds what was found out about the class, such as its methods, and is counted by its
  // users. Here that makes 1 + 1 behaviours + 1 for the manager's map = 3.
  GameScriptCache* cache = first->GetScriptCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(second->GetScriptCache(), cache);
  EXPECT_EQ(cache->GetRefCount(), 3) << "two users and the map";
  EXPECT_EQ(cache->scriptType, kScriptTypeBehaviour);
  EXPECT_TRUE(cache->GetMethod(kScriptUpdate));
  EXPECT_TRUE(cache->GetMethod(kScriptStart));
  EXPECT_TRUE(cache->GetMethod(kScriptStartPlain));
  // The hash is copied out now, because the cache itself is gone once both objects have been
  // destroyed.
  const uint32_t hash = cache->classNameHash;
  // The key joins assembly, namespace and class name, so classes of the same name in different
  // namespaces get different keys.
  EXPECT_EQ(MakeScriptClassKey(ClassOf<LifecycleProbe>()), "Assembly-CSharp:TestScripts:LifecycleProbe");
  DestroyObjectChecked(a, 0);
  DestroyObjectChecked(b, 0);
  EXPECT_EQ(GetScriptingManager().FindScriptCache(hash), nullptr) << "the map let go with the last user";
  EXPECT_EQ(MakeScriptClassKey(nullptr), "ClassNotFound");
}

TEST_F(ScriptHost, UnusableClassesAndRejectedMessagesAreReported) {
  // The capture has to begin before the scripts are added, since the class is examined and
  // reported during that call.
  LogCapture log;
  GameBehaviour* bad = nullptr;
  Make("Bad", ClassOf<BadMessages>(), &bad);
  EXPECT_TRUE(Contains(log, "Script error (BadMessages): OnDestroy() can not take parameters."));
  EXPECT_TRUE(Contains(log, "Script error (BadMessages): Update() can not be a coroutine."));
  // A rejected method leaves its slot empty, so the engine later treats the message as not
  // implemented and doesn't call it with the wrong signature.
  EXPECT_FALSE(bad->GetScriptCache()->GetMethod(kScriptOnDestroy));
  EXPECT_FALSE(bad->GetScriptCache()->GetMethod(kScriptUpdate));

  GameBehaviour* abstractOne = nullptr;
  Make("Abstract", ClassOf<AbstractProbe>(), &abstractOne);
  EXPECT_TRUE(
      Contains(log, "The class named 'TestScripts.AbstractProbe' is abstract. The script class can't be abstract!"));
  // The component itself is still attached. It just has no managed instance, so code that takes a
  // behaviour's instance must expect null.
  EXPECT_EQ(abstractOne->GetInstance(), nullptr);
  EXPECT_EQ(abstractOne->GetScriptType(), kScriptTypeAbstract);
  EXPECT_EQ(DescribeScriptTypeError(kScriptTypeNotDerived, ""),
            "The class named 'Unknown' is not derived from GameBehaviour or ScriptableObject!");
}

// --- Coroutines ----------------------------------------------------------------------------------

TEST_F(ScriptHost, CoroutinesStepInTheirPasses) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  // Steps(2) is traced through the whole test: "Steps 0" here, "Steps 1" in the first frame and
  // "Steps done" in the second.
  ASSERT_NE(behaviour->StartCoroutineFromEnumerator(probe->Steps(2)), nullptr);
  EXPECT_EQ(Take(), (Events{"C.Steps 0"})) << "the first step runs inside the start call";
  behaviour->StartCoroutineFromEnumerator(probe->AtEndOfFrame());
  behaviour->StartCoroutineFromEnumerator(probe->AtFixedStep());
  Frame(0.1);
  // The order shows the three passes. The fixed-step wait ends inside the fixed step, the null
  // yield after Update, and the end-of-frame wait after rendering.
  EXPECT_EQ(Take(), (Events{"C.FixedStep", "C.Steps 1", "render", "C.EndOfFrame"}));
  Frame(0.2);
  EXPECT_EQ(Take(), (Events{"C.Steps done", "render"}));
  EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
  // A coroutine that finishes in its first step leaves nothing to wait for or to stop, so there is
  // no handle to return.
  EXPECT_EQ(behaviour->StartCoroutineFromEnumerator(probe->Nothing()), nullptr) << "ended at once";
}

TEST_F(ScriptHost, WaitForSecondsAndNestedCoroutinesResumeWhenDue) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  // The clock has just been reset, so the wait is due at 0.25. The frames at 0.1 and 0.2 come too
  // early, and the one at 0.3 is the first to resume it.
  behaviour->StartCoroutineFromEnumerator(probe->Sleep(0.25f));
  behaviour->StartCoroutineFromEnumerator(probe->Outer());
  EXPECT_EQ(Take(), (Events{"C.Sleep begin", "C.Outer begin", "C.Steps 0"}));
  Frame(0.1);
  // The inner coroutine's end resumes the outer one within the same pass, without a further frame
  // of delay.
  EXPECT_EQ(Take(), (Events{"C.Steps done", "C.Outer end", "render"})) << "the outer resumes when the inner ends";
  Frame(0.2);
  EXPECT_EQ(Take(), (Events{"render"}));
  Frame(0.3);
  EXPECT_EQ(Take(), (Events{"C.Sleep end", "render"}));
}

// A yielded WWW resumes its coroutine only once the download has ended (here a refused
// connection); a WWW without a request never resumes it.
TEST_F(ScriptHost, AYieldedWebRequestResumesTheCoroutineOnceItsDownloadEnds) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  // Made without a constructor: the test gives it its native request.
  auto* request = static_cast<VeltoEngine::WWW*>(RuntimeApi::NewObject(ClassOf<VeltoEngine::WWW>()));
  request->nativeRequest = ::WWW::Create("http://127.0.0.1:9/", nullptr, 0, {});
  ASSERT_NE(behaviour->StartCoroutineFromEnumerator(probe->Download(request)), nullptr);
  EXPECT_EQ(Take(), (Events{"C.Download begin"}));
  Events seen;
  // The download ends on its own thread in real time, whatever the frame clock says. The loop
  // therefore polls, for at most 500 frames with a 10 ms pause each, or about five seconds of
  // waiting.
  for (int frame = 1; frame <= 500 && std::find(seen.begin(), seen.end(), "C.Download end, done") == seen.end();
       ++frame) {
    Frame(0.1 * frame);
    // Every event but the render marker is kept, so a second resumption within the final frame
    // would make the comparison below fail.
    for (const std::string& e : Take())
      if (e != "render") seen.push_back(e);
    if (!request->nativeRequest->IsDone()) usleep(10000);
  }
  EXPECT_EQ(seen, (Events{"C.Download end, done"})) << "resumed once, after the end";
  EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());

  auto* empty = static_cast<VeltoEngine::WWW*>(RuntimeApi::NewObject(ClassOf<VeltoEngine::WWW>()));  // no request
  EXPECT_EQ(behaviour->StartCoroutineFromEnumerator(probe->Download(empty)), nullptr) << "dropped, not pending";
  EXPECT_EQ(Take(), (Events{"C.Download begin"}));
  // The loop above may have reached 0.1 * 500 = 50, so 60 still moves the clock forward. The large
  // jump also gives a wait that was wrongly left pending a chance to show itself.
  Frame(60.0);
  EXPECT_EQ(Take(), (Events{"render"})) << "no request: never resumed";
  // The test made this native request itself, so it gives the reference back and clears the field,
  // which leaves the wrapper no stale pointer.
  request->nativeRequest->Release();
  request->nativeRequest = nullptr;
}

// A coroutine stopped while its web request runs is not resumed when the request ends: the
// completion reaches a stopped record, which says so, and the wait's references are dropped.
TEST_F(ScriptHost, AStoppedCoroutineWaitingOnAWebRequestIsNotResumedWhenItEnds) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  // Made without a constructor: the test gives it its native request.
  auto* request = static_cast<VeltoEngine::WWW*>(RuntimeApi::NewObject(ClassOf<VeltoEngine::WWW>()));
  request->nativeRequest = ::WWW::Create("http://127.0.0.1:9/", nullptr, 0, {});
  ScriptingObjectPtr handle = behaviour->StartCoroutineFromEnumerator(probe->Download(request));
  ASSERT_NE(handle, nullptr);
  Take();
  // The coroutine is stopped first and the request allowed to end afterwards. In that order the
  // completion has to deal with a coroutine that is no longer wanted.
  behaviour->StopCoroutineByHandle(CoroutineFromManagedHandle(handle));
  request->nativeRequest->BlockUntilDone();
  // The completion is handled during the next frame, so a capture begun here is early enough to
  // see its message.
  LogCapture log;
  Frame(0.1);
  EXPECT_EQ(Take(), (Events{"render"})) << "never resumed";
  EXPECT_TRUE(Contains(log, "Coroutine continue failure")) << log.Text();
  EXPECT_EQ(GetDelayedCallManager().GetCallCount(), 0u) << "the completion's call is gone";
  request->nativeRequest->Release();
  request->nativeRequest = nullptr;
}

TEST_F(ScriptHost, ACustomYieldInstructionResumesAtTheNextFramesPassAsNullDoes) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  ASSERT_NE(behaviour->StartCoroutineFromEnumerator(probe->Custom()), nullptr);
  // A plain null yield runs beside the custom one as a yardstick. Both must resume in the same
  // pass, in the order in which they were started.
  behaviour->StartCoroutineFromEnumerator(probe->Steps(2));
  Take();
  Frame(0.1);
  EXPECT_EQ(Take(), (Events{"C.Custom 1", "C.Steps 1", "render"})) << "after the Update behaviours, before rendering";
  Frame(0.2);
  // Custom has no yield after its second record, so this resumption also ends it, and the list of
  // active coroutines is empty.
  EXPECT_EQ(Take(), (Events{"C.Custom 2", "C.Steps done", "render"}));
  EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
}

TEST_F(ScriptHost, SetupCoroutineHelpers) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  ManagedObject* steps = probe->Steps(1);
  auto* enumerator = static_cast<System::Collections::IEnumerator*>(steps);
  // There is nowhere to write the result, so the call is refused before the enumerator moves. The
  // first step is still to come for the valid call below.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { VeltoEngine::SetupCoroutine::InvokeMoveNext(enumerator, nullptr); }));
  EXPECT_EQ(Take(), Events{}) << "raised before touching the enumerator";
  // Starts at a value that is neither 0 nor 1, so both answers are seen to be written.
  uint8_t result = 7;
  VeltoEngine::SetupCoroutine::InvokeMoveNext(enumerator, &result);
  EXPECT_EQ(result, 1);
  VeltoEngine::SetupCoroutine::InvokeMoveNext(enumerator, &result);
  // One yield means one true answer. The second call runs the body to its end and reports false.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Take(), (Events{"C.Steps 0", "C.Steps done"}));

  GameBehaviour* life = nullptr;
  Make("L", ClassOf<LifecycleProbe>(), &life);
  Take();
  // A null argument means a call without arguments, while the boxed value in the next call goes to
  // the method's one parameter.
  VeltoEngine::SetupCoroutine::InvokeMember(life->GetInstance(), MakeManagedString("Ping"), nullptr);
  const int64_t big = 9;
  VeltoEngine::SetupCoroutine::InvokeMember(life->GetInstance(), MakeManagedString("TakeLong"),
                                            RuntimeApi::Box(ClassOf<int64_t>(), &big));
  EXPECT_EQ(Take(), (Events{"L.Ping", "L.TakeLong 9"}));
}

TEST_F(ScriptHost, StopCoroutineByNameByHandleAndAllOfThem) {
  GameBehaviour* behaviour = nullptr;
  Make("C", ClassOf<CoroutineProbe>(), &behaviour);
  auto* probe = static_cast<CoroutineProbe*>(behaviour->GetInstance());
  const int32_t five = 5;
  // A coroutine started by name takes one boxed argument. This one makes it Steps(5), long enough
  // to be still running when it is stopped.
  ScriptingObjectPtr count = RuntimeApi::Box(ClassOf<int32_t>(), &five);
  ASSERT_NE(behaviour->StartCoroutineByName("Steps", count), nullptr);
  ScriptingObjectPtr handle = behaviour->StartCoroutineFromEnumerator(probe->Sleep(1.0f));
  ASSERT_NE(handle, nullptr);
  Take();
  behaviour->StopCoroutineByName("Steps");
  behaviour->StopCoroutineByHandle(CoroutineFromManagedHandle(handle));
  EXPECT_TRUE(behaviour->GetActiveCoroutines().empty());
  Frame(0.1);
  // 2.0 lies beyond the end of the one-second sleep, so the silence proves that the wait was
  // dropped and is not merely unfinished.
  Frame(2.0);
  EXPECT_EQ(Take(), (Events{"render", "render"}));
  behaviour->StartCoroutineFromEnumerator(probe->Steps(3));
  behaviour->StartCoroutineFromEnumerator(probe->Steps(3));
  behaviour->StopAllCoroutines();
  Frame(2.1);
  // Each coroutine ran its first step inside its start call, before the stop. Nothing more follows
  // in the frame.
  EXPECT_EQ(Take(), (Events{"C.Steps 0", "C.Steps 0", "render"}));
  LogCapture log;
  // An unknown name is reported in the log and answered with null. It raises no exception.
  EXPECT_EQ(behaviour->StartCoroutineByName("NoSuchRoutine", nullptr), nullptr);
  EXPECT_TRUE(Contains(log, "Coroutine 'NoSuchRoutine' couldn't be started!"));
}

TEST_F(ScriptHost, AStartCoroutineRunsItsFirstStepBeforeTheFirstUpdate) {
  Make("S", ClassOf<StartCoroutineProbe>());
  Frame(0.1);
  Frame(0.2);
  // The null yield made during Start is not resumed by the delayed-call passes later in that same
  // frame. The rest of the body waits for the next one.
  EXPECT_EQ(Take(), (Events{"S.Start begin", "render", "S.Start end", "render"}));
}

// --- Calls by name, messages and delayed invokes -------------------------------------------------

TEST_F(ScriptHost, CallsByNameMatchTheOneArgumentToTheParameter) {
  GameBehaviour* behaviour = nullptr;
  GameObject* object = Make("A", ClassOf<LifecycleProbe>(), &behaviour);
  Take();
  const int32_t seven = 7;
  // Conversion to an integer cuts off the fraction and does not round: -2.9 arrives as -2, and 0.5
  // arrives as 0.
  const double negative = -2.9;
  const float half = 0.5f;
  // Each case calls one method with one boxed argument. The parameter's type decides the
  // conversion, and Ping, which takes no parameter, is called with the argument dropped.
  struct Case {
    const char* method;
    ScriptingObjectPtr argument;
    const char* expected;
  } cases[] = {
      {"Ping", RuntimeApi::Box(ClassOf<int32_t>(), &seven), "A.Ping"},
      {"TakeInt", RuntimeApi::Box(ClassOf<double>(), &negative), "A.TakeInt -2"},
      {"TakeFloat", RuntimeApi::Box(ClassOf<int32_t>(), &seven), "A.TakeFloat 7.000000"},
      {"TakeInt", RuntimeApi::Box(ClassOf<float>(), &half), "A.TakeInt 0"},
      {"TakeLong", RuntimeApi::Box(ClassOf<int32_t>(), &seven), "A.TakeLong 7"},
      {"TakeText", CreateScriptingString("hi"), "A.TakeText hi"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SendMessageToBehaviours(*object, c.method, c.argument)) << c.method;
    EXPECT_EQ(Take(), (Events{c.expected})) << c.method;
  }
  LogCapture log;
  // True means that a behaviour has a method of that name, not that it ran. With the wrong number
  // of arguments the call is only reported, and no event is recorded.
  EXPECT_TRUE(SendMessageToBehaviours(*object, "TakeTwo", RuntimeApi::Box(ClassOf<int32_t>(), &seven)));
  EXPECT_TRUE(Contains(log, "Calling function TakeTwo with 1 parameter but the function requires 2."));
  EXPECT_TRUE(SendMessageToBehaviours(*object, "TakeInt", nullptr));
  EXPECT_TRUE(Contains(log, "Calling function TakeInt with no parameters but the function requires 1."));
  EXPECT_TRUE(Take().empty());
  // No script on the object has the method, and that is the one case here that answers false.
  EXPECT_FALSE(SendMessageToBehaviours(*object, "NoSuchMethod", nullptr));
}

TEST_F(ScriptHost, SendMessageUpwardsAndBroadcastReachTheHierarchy) {
  GameObject* root = Make("Root", ClassOf<LifecycleProbe>());
  GameObject* child = Make("Child", ClassOf<DerivedProbe>());
  GameObject* grandchild = Make("Grandchild", ClassOf<LifecycleProbe>());
  // Builds the chain Root, Child, Grandchild. A broadcast visits it from the top down, and a
  // message sent upwards climbs from its start to the root.
  child->GetTransform()->SetParent(root->GetTransform(), 0);
  grandchild->GetTransform()->SetParent(child->GetTransform(), 0);
  Take();
  EXPECT_TRUE(BroadcastMessageFromScripting(*root, "Ping", nullptr, 0));
  EXPECT_EQ(Take(), (Events{"Root.Ping", "Child.Ping", "Grandchild.Ping"}));
  EXPECT_TRUE(SendMessageUpwardsFromScripting(*grandchild, "Ping", nullptr, 0));
  EXPECT_EQ(Take(), (Events{"Grandchild.Ping", "Child.Ping", "Root.Ping"}));
  // Deactivating the middle object silences the grandchild too, because an object counts as active
  // only while its parents are.
  child->SetActive(false);
  Take();
  EXPECT_TRUE(BroadcastMessageFromScripting(*root, "Ping", nullptr, 0));
  EXPECT_EQ(Take(), (Events{"Root.Ping"})) << "inactive objects receive nothing";
}

TEST_F(ScriptHost, InvokeAndInvokeRepeatingRunOnTheFrameClockUntilCancelled) {
  GameBehaviour* behaviour = nullptr;
  Make("A", ClassOf<LifecycleProbe>(), &behaviour);
  // Gets Start out of the way and sets the clock to 0, so that the delays below count from a known
  // time.
  Frame(0.0);
  Take();
  InvokeDelayedFromScripting(*behaviour, "Ping", 0.15f, 0.0f);
  InvokeDelayedFromScripting(*behaviour, "Tick", 0.05f, 0.1f);
  EXPECT_TRUE(IsInvokingFromScripting(*behaviour, "Tick"));
  EXPECT_FALSE(IsInvokingFromScripting(*behaviour, "Nothing"));
  // Picks out the two delayed methods and drops the update messages and render markers, which are
  // of no interest here.
  auto pings = [] {
    Events calls;
    for (const std::string& event : g_Events)
      if (event == "A.Ping" || event == "A.Tick") calls.push_back(event);
    g_Events.clear();
    return calls;
  };
  // Due times fall between frames: Tick at 0.05 and every 0.1 after, Ping once at 0.15.
  Frame(0.1);
  EXPECT_EQ(pings(), (Events{"A.Tick"}));
  Frame(0.2);
  Events second = pings();
  // Ping is due at 0.15 and so is the second Tick, at 0.05 + 0.1. Which of them runs first is left
  // open, so the pair is sorted before it is compared.
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, (Events{"A.Ping", "A.Tick"}));
  CancelInvokeFromScripting(*behaviour, "Tick");
  // Ping was used up by its single run and Tick has just been cancelled, so nothing remains for
  // this behaviour.
  EXPECT_FALSE(IsInvokingAnyFromScripting(*behaviour));
  Frame(0.3);
  EXPECT_TRUE(pings().empty());
  {
    // The refusal arrives as a managed exception, and this scope keeps it from being treated as
    // fatal.
    FatalScriptingExceptionsScope nonFatal(false);
    bool raised = false;
    try {
      InvokeDelayedFromScripting(*behaviour, "Tick", 0.0f, 0.000001f);
    } catch (const ManagedException&) {
      raised = true;
    }
    EXPECT_TRUE(raised) << "a repeat rate of at most 0.00001 is refused";
  }
  // The refused call must not leave a half-registered repeat behind.
  EXPECT_FALSE(IsInvokingAnyFromScripting(*behaviour));
}

// --- Script assets, classes and component queries ------------------------------------------------

TEST_F(ScriptHost, ScriptAssetsNameTheirClassAndShareItsCache) {
  // Makes the asset that names the script class. It has to exist before the behaviour below is
  // added, so that the new behaviour can be bound to it.
  GameScript* script = CreateGameScript(ClassOf<LifecycleProbe>());
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(std::string(script->GetScriptFullClassName().c_str()), "TestScripts.LifecycleProbe");
  EXPECT_EQ(std::string(script->GetAssemblyName().c_str()), "Assembly-CSharp.dll");
  EXPECT_EQ(script->GetManagedClass(), ClassOf<LifecycleProbe>());
  EXPECT_EQ(script->GetScriptTypeStatus(), kScriptTypeBehaviour);
  EXPECT_EQ(GetScriptingManager().FindScriptForClass(ClassOf<LifecycleProbe>()), script);
  EXPECT_EQ(GetScriptingManager().FindScriptByClassName("LifecycleProbe"), script);
  GameBehaviour* behaviour = nullptr;
  Make("A", ClassOf<LifecycleProbe>(), &behaviour);
  EXPECT_EQ(behaviour->m_Script.GetInstanceID(), script->GetInstanceID()) << "bound through its script";
  EXPECT_EQ(behaviour->GetScriptCache(), script->GetScriptCache());
  // The ID is copied while the asset still exists, since the lookups below happen after it has
  // been destroyed.
  const int32_t id = script->GetInstanceID();
  DestroyObject(script);
  // The lookup by class must not hand out the dead asset, and the call also clears its ID from the
  // manager's set.
  EXPECT_EQ(GetScriptingManager().FindScriptForClass(ClassOf<LifecycleProbe>()), nullptr);
  EXPECT_EQ(GetScriptingManager().GetScriptIDs().count(id), 0u) << "a dead id leaves the set";
  TextAsset* text =
      static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
  EXPECT_STREQ(text->GetScriptClassName(), "");
  EXPECT_TRUE(text->SetScript(CoreString("abc"), true));
  EXPECT_EQ(std::string(text->GetScript().c_str()), "abc");
  DestroyObject(text);
}

TEST_F(ScriptHost, TheManagerMapsClassesBothWays) {
  AssemblyManager& manager = GetScriptingManager();
  EXPECT_EQ(manager.ClassIDForClass(manager.GetCommonClasses().floatClass), kScriptingSingleClassID);
  // A script class has no native class of its own, so this exact lookup gives -1.
  // ClassIDForScriptingClass answers differently for the same class and gives the behaviour's ID.
  EXPECT_EQ(manager.ClassIDForClass(ClassOf<LifecycleProbe>()), -1);
  EXPECT_EQ(manager.ClassIDForClass(ClassOf<VeltoEngine::GameBehaviour>()), kGameBehaviourClassID);
  EXPECT_EQ(manager.GetClassForClassID(kTransformClassID), ClassOf<VeltoEngine::Transform>());
  EXPECT_EQ(manager.GetClassForClassID(kRectTransformClassID), ClassOf<VeltoEngine::RectTransform>());
  // The tag manager's class and its two bases have no managed class: the object's stands in.
  EXPECT_EQ(manager.GetClassForClassID(TagManager::kClassID), ClassOf<VeltoEngine::Object>())
      << "a native class without a managed one maps to its nearest base's";
}

TEST_F(ScriptHost, ComponentsAreFoundByNativeClassScriptClassAndInterface) {
  // The objects form the chain Root, Child, Hidden with the last one inactive. Their scripts
  // differ, so each query below can be told apart by what it finds.
  GameBehaviour* rootBehaviour = nullptr;
  GameObject* root = Make("Root", ClassOf<DerivedProbe>(), &rootBehaviour);
  GameBehaviour* childBehaviour = nullptr;
  GameObject* child = Make("Child", ClassOf<InterfaceProbe>(), &childBehaviour);
  GameObject* hidden = Make("Hidden", ClassOf<LifecycleProbe>());
  child->GetTransform()->SetParent(root->GetTransform(), 0);
  hidden->GetTransform()->SetParent(child->GetTransform(), 0);
  hidden->SetActive(false);
  auto typeOf = [](ScriptingClassPtr klass) { return ScriptingClass::GetTypeObject(klass); };

  ComponentSearchRequest request;
  request.gameObject = root;
  request.singleResult = true;
  request.type = typeOf(ClassOf<LifecycleProbe>());
  // Root carries a DerivedProbe, so the match also accepts a class derived from the requested one.
  EXPECT_EQ(GetComponentOfTypeFromScripting(request), rootBehaviour->GetInstance()) << "a base script class";
  request.type = typeOf(ClassOf<IProbeTarget>());
  EXPECT_EQ(GetComponentOfTypeFromScripting(request), nullptr) << "the object alone";
  request.recursive = true;
  EXPECT_EQ(GetComponentOfTypeFromScripting(request), childBehaviour->GetInstance()) << "an interface, in children";
  EXPECT_EQ(GetComponentFastPathFromScripting(*child, typeOf(ClassOf<IProbeTarget>())), childBehaviour->GetInstance());

  // Root's own script gives the 1 of the first case, and including inactive objects adds Hidden's
  // to make 2. The 4 components are a Transform and a script on each of the two active objects.
  // Searching parents from Hidden finds the scripts of Child and Root.
  struct Case {
    ScriptingClassPtr klass;
    bool includeInactive;
    int32_t direction;
    GameObject* from;
    int32_t expected;
  } cases[] = {
      {ClassOf<LifecycleProbe>(), false, 0, root, 1},  // the hidden subtree is skipped
      {ClassOf<LifecycleProbe>(), true, 0, root, 2},
      {ClassOf<VeltoEngine::Component>(), false, 0, root, 4},        // every component, transforms included
      {ClassOf<VeltoEngine::GameBehaviour>(), false, 1, hidden, 2},  // an inactive start is skipped, parents follow
      {ClassOf<LifecycleProbe>(), true, 0, hidden, 1},               // a children search starts at the object itself
      {ClassOf<LifecycleProbe>(), true, 7, root, 0},                 // no such direction
  };
  for (const Case& c : cases) {
    ComponentSearchRequest all;
    all.gameObject = c.from;
    all.type = typeOf(c.klass);
    all.recursive = true;
    all.includeInactive = c.includeInactive;
    all.searchDirection = c.direction;
    // Asks for an array of the requested type, so the object returned may be read as an array.
    all.typedResultArray = true;
    auto* array = reinterpret_cast<ScriptingArrayPtr>(GetComponentOfTypeFromScripting(all));
    EXPECT_EQ(ScriptingArray::GetLength(array), c.expected) << ScriptingClass::GetName(c.klass) << " " << c.direction;
  }
  // A request without an object or a type raises an exception, so callers can't take a forgotten
  // field for an empty result.
  EXPECT_THROW(GetComponentOfTypeFromScripting(ComponentSearchRequest{}), ManagedException);
}

TEST_F(ScriptHost, ObjectServicesFindDestroyAndCreateByManagedType) {
  GameObject* shown = Make("Shown", ClassOf<LifecycleProbe>());
  GameObject* hidden = Make("Hidden", ClassOf<LifecycleProbe>());
  hidden->SetActive(false);
  auto typeOf = [](ScriptingClassPtr klass) { return ScriptingClass::GetTypeObject(klass); };
  // A script class is mapped to its native base here, which is what a search through the native
  // objects needs.
  EXPECT_EQ(ClassIDForScriptingClass(ClassOf<LifecycleProbe>()), kGameBehaviourClassID);
  EXPECT_EQ(ClassIDForScriptingClass(ClassOf<VeltoEngine::Component>()), kComponentClassID);

  ScriptingObjectPtr settings = CreateScriptableObjectFromType(typeOf(ClassOf<ProbeSettings>()), true);
  ASSERT_NE(settings, nullptr);
  EXPECT_NE(std::find(g_Events.begin(), g_Events.end(), "settings.OnEnable"), g_Events.end())
      << "a scriptable object gets Awake and OnEnable when it is made";
  // A search limited to the scene leaves out inactive objects. The search for all objects below
  // also finds the hidden one, which makes 2.
  ScriptingArrayPtr scripts =
      FindObjectsOfTypeFromScripting(typeOf(ClassOf<VeltoEngine::GameBehaviour>()), kFindObjectsInScene);
  EXPECT_EQ(ScriptingArray::GetLength(scripts), 1) << "the inactive object's behaviour is skipped";
  EXPECT_EQ(ScriptingArray::GetLength(
                FindObjectsOfTypeFromScripting(typeOf(ClassOf<VeltoEngine::ScriptableObject>()), kFindObjectsInScene)),
            1)
      << "a scriptable object has no game object and is kept";
  EXPECT_EQ(
      ScriptingArray::GetLength(FindObjectsOfTypeFromScripting(typeOf(ClassOf<LifecycleProbe>()), kFindObjectsAll)), 2);

  LogCapture log;
  // A type that isn't an engine object gives null together with a log line, unlike a search that
  // simply finds nothing.
  EXPECT_EQ(FindObjectsOfTypeFromScripting(typeOf(GetScriptingManager().GetCommonClasses().string), kFindObjectsAll),
            nullptr);
  EXPECT_TRUE(
      Contains(log, "FindAllObjectsOfType: The type has to be derived from VeltoEngine.Object. Type is String."));
  // With a script of this name present the lookup succeeds, so the failure that follows is about
  // the base class and not about an unknown name.
  CreateGameScript(ClassOf<LifecycleProbe>());
  EXPECT_EQ(CreateScriptableObjectByName("LifecycleProbe"), nullptr);
  EXPECT_TRUE(Contains(
      log,
      "Instance of LifecycleProbe couldn't be created. The the script class needs to derive from ScriptableObject."));
  // A scene object is not an asset. The call only logs, and the object is used again below.
  UnloadAssetFromScripting(shown);
  EXPECT_TRUE(Contains(log, "UnloadAsset can only be used on assets;"));

  EXPECT_NE(GetComponentByNameFromScripting(*shown, "Transform"), nullptr);
  EXPECT_NE(GetComponentByNameFromScripting(*shown, "LifecycleProbe"), nullptr) << "through its script";
  EXPECT_EQ(GetComponentByNameFromScripting(*shown, "InterfaceProbe"), nullptr);

  GameObject* child = Make("Child", ClassOf<LifecycleProbe>());
  GameObject* grandchild = Make("Grandchild", ClassOf<LifecycleProbe>());
  child->GetTransform()->SetParent(shown->GetTransform(), 0);
  grandchild->GetTransform()->SetParent(child->GetTransform(), 0);
  // The ID outlives the object, so the test can ask for it after the destruction without touching
  // a dead pointer.
  const int32_t grandchildID = grandchild->GetInstanceID();
  Take();
  // With a delay of 0 the object still lives until a later pass, but its scripts are disabled at
  // once. Frame then runs the pass that completes the destruction.
  DestroyFromScripting(shown->GetInstanceID(), 0.0f);
  EXPECT_EQ(Take(), (Events{"Shown.OnDisable", "Child.OnDisable"}))
      << "the grandchild stays enabled until the destruction";
  Frame(0.1);
  EXPECT_EQ(InstanceIDToObjectIfLive(grandchildID), nullptr);
}

// --- Frame hooks and the engine modules ----------------------------------------------------------

TEST_F(ScriptHost, FrameHooksJoinTheRenderListAndTheModulesThatArePresent) {
  // The factory pairs the function that makes the manager with the one that deletes it, so both
  // have to stay installed until the manager has been stopped.
  SetCameraListManagerFactory({[]() -> CameraListManager* { return new RenderObjectList(); },
                               [](CameraListManager* manager) { delete manager; }});
  StartCameraListManager();
  RecordingGUI gui;
  RecordingAudio audio;
  // Modules are found through global pointers. They are installed before the script is added,
  // because enabling it is when it joins their lists and asks for its filter.
  SetIMGUIInterface(&gui);
  SetAudioInterface(&audio);
  GameBehaviour* behaviour = nullptr;
  GameObject* object = Make("A", ClassOf<FrameHookProbe>(), &behaviour);
  EXPECT_EQ(Take(), (Events{"filter for A", "bypass off"})) << "the audio filter is made on enabling";
  ASSERT_NE(GetCameraListManager(), nullptr);
  EXPECT_EQ(GetCameraListManager()->GetRenderObjectCount(), 1u);
  EXPECT_EQ(gui.list.size(), 1u);

  GetCameraListManager()->RunRenderObjectCalls();
  // The render callback arrives before any frame has run, so the pending Start is made up for
  // first.
  EXPECT_EQ(Take(), (Events{"A.Start", "A.OnRenderObject"})) << "Start runs first, once";
  EXPECT_EQ(behaviour->DoGUI(false, 0, 2), 1);
  EXPECT_EQ(Take(), (Events{"gui 2 OnGUI", "A.OnGUI"}));
  EXPECT_NE(behaviour->GetAudioFilterDSP(), nullptr);

  object->SetActive(false);
  // Disabling only bypasses the filter and keeps it. It is deleted with the behaviour, so enabling
  // again need not make a new one.
  EXPECT_EQ(Take(), (Events{"bypass on"}));
  EXPECT_EQ(GetCameraListManager()->GetRenderObjectCount(), 0u) << "a disabled behaviour leaves the list";
  EXPECT_TRUE(gui.list.empty());
  GetCameraListManager()->RunRenderObjectCalls();
  EXPECT_TRUE(Take().empty());
  DestroyObjectChecked(object, 0);
  EXPECT_EQ(Take(), (Events{"filter deleted", "gui state destroyed"}));

  // The object is gone by now and has given back its filter and GUI state, so the modules can be
  // withdrawn. They are locals, and the global pointers must not outlive them.
  SetIMGUIInterface(nullptr);
  SetAudioInterface(nullptr);
  StopCameraListManager();
  SetCameraListManagerFactory({});
}

// A batch deletion cleans its objects up at once and deletes them later on its own thread, at
// shutdown after the GUI has gone: the behaviour's GUI state goes back when it is cleaned up.
TEST_F(ScriptHost, ABatchDeletedBehaviourGivesItsGUIStateBackBeforeTheGUIGoes) {
  RecordingGUI gui;
  SetIMGUIInterface(&gui);
  GameBehaviour* behaviour = nullptr;
  GameObject* object = Make("A", ClassOf<FrameHookProbe>(), &behaviour);
  // The first GUI call makes the behaviour take a GUI state, without which there would be nothing
  // to give back.
  EXPECT_EQ(behaviour->DoGUI(false, 0, 2), 1);
  Take();
  // While this exists, destroying an object cleans it up but puts off the actual deletion until
  // DeleteCleanedUp is called.
  DeferredBatchDeletion batch;
  DestroyObjectChecked(object, 0);
  const Events cleanup = Take();
  // Exactly one return is expected. None would leave the state behind, and two would free it
  // twice.
  EXPECT_EQ(std::count(cleanup.begin(), cleanup.end(), "gui state destroyed"), 1);
  SetIMGUIInterface(nullptr);
  // The actual deletion runs with no GUI installed and must make no further call to it.
  batch.DeleteCleanedUp();
  EXPECT_TRUE(Take().empty());
}

TEST_F(ScriptHost, WithoutTheModulesOnGUIIsReportedAndNothingElseIsAsked) {
  LogCapture log;
  GameBehaviour* behaviour = nullptr;
  Make("A", ClassOf<FrameHookProbe>(), &behaviour);
  EXPECT_TRUE(
      Contains(log, "OnGUI function detected on GameBehaviour, but not called, because IMGUI module is stripped."));
  // A missing module is answered with 0 or null, so callers need not check for the module
  // themselves.
  EXPECT_EQ(behaviour->DoGUI(false, 0, 0), 0);
  EXPECT_EQ(behaviour->GetOrCreateAudioCustomFilter(), nullptr);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ScriptHost, TheMessageMaskSaysWhichEngineMessagesTheScriptImplements) {
  GameObject* hooks = Make("A", ClassOf<FrameHookProbe>());
  GameObject* plain = Make("B", ClassOf<LifecycleProbe>());
  // 0x3F7 covers the ten lowest bits except bit 3. Of those, the two handlers on the script set
  // bit 1 (2) and bit 9 (512).
  EXPECT_EQ(hooks->GetMessageInterest() & 0x3F7u, 2u | 512u) << "OnCollisionEnter and OnTriggerStay";
  EXPECT_EQ(plain->GetMessageInterest() & 0x3F7u, 0u);
  EXPECT_EQ(QueryRequiredComponentTypes(nullptr), nullptr);
}

namespace {
/// The host with the rendering doubles installed, so that cameras get a render loop (the
/// camera class joins the class world through the camera tests' environment, which this
/// program compiles too).
class ScriptHostWithCamera : public ScriptHost {
 protected:
  // As a member it is set up before SetUp runs and taken down after TearDown, so the doubles are
  // there for the whole life of the objects.
  RenderingTestServices services;
};
}  // namespace

TEST_F(ScriptHostWithCamera, OnRenderImageIsAnImageFilterOfTheGameObjectsCamera) {
  // The camera is on the object before the script is added, because the script looks for it when
  // it is enabled.
  GameObject* object = MakeGameObjectWithComponents("A", "Transform", "Camera", nullptr);
  auto* camera = static_cast<Camera*>(object->QueryComponentDerivedFrom(kCameraClassID));
  ASSERT_NE(camera, nullptr);
  auto* loop = static_cast<RecordingRenderLoop*>(camera->GetRenderLoop());
  ASSERT_NE(loop, nullptr);
  AddComponentByClass(*object, kGameBehaviourClassID, reinterpret_cast<ScriptingClass*>(ClassOf<ImageFilterProbe>()),
                      nullptr);
  ASSERT_EQ(loop->filters.size(), 1u);
  // Copied out of the list, because deactivating the object below removes the entry.
  const ImageFilter filter = loop->filters[0];
  EXPECT_FALSE(filter.afterOpaque);
  EXPECT_FALSE(filter.convertsToLDR);
  // Calls the filter as the render loop would, with the context it was registered with. That
  // context must lead back to the behaviour, and the recorded name shows that it does.
  filter.callback(filter.context, nullptr, nullptr);
  EXPECT_EQ(Take(), (Events{"A.OnRenderImage - -"}));
  object->SetActive(false);
  EXPECT_TRUE(loop->filters.empty()) << "a disabled behaviour leaves the camera";
}
