// Sections: managed classes and the dispatcher's records; calls into managed code; the module;
// creation and registration; display states and event dispatch.

#include "Runtime/IMGUI/IMGUIModule.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/ShaderValues/BuiltinShaderNames.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

// --- managed classes and the dispatcher's records ------------------------------------------------

namespace {

// The managed GUI methods the module calls by name, looked up once per managed domain.
struct IMGUIClassCache {
  // Marks that the lookups ran, not that they succeeded: a name that wasn't found leaves a null
  // member, which every user of the cache tests for.
  bool built = false;
  ScriptingMethodPtr makeMasterEventCurrent;
  ScriptingMethodPtr getTargetAttrValue;
  ScriptingMethodPtr beginGUI;
  ScriptingMethodPtr endGUI;
  ScriptingMethodPtr setMouseMoved;
  ScriptingMethodPtr callWindowDelegate;
  ScriptingClassPtr guiStyle = nullptr;
};
IMGUIClassCache s_Classes;
// Kept outside the cache so that emptying the cache doesn't register the callbacks a second time.
bool s_ClassCallbacksRegistered = false;

ScriptingMethodPtr FindEngineMethod(const char* className, const char* method) {
  return FindScriptingMethod("VeltoEngine.dll", "VeltoEngine", className, method);
}

// The second callback registered here replaces the cache with an empty one, and the next call
// looks everything up again. Callers therefore come back here for each use instead of keeping a
// method pointer of their own.
IMGUIClassCache& GetClassCache() {
  if (!s_ClassCallbacksRegistered) {
    s_ClassCallbacksRegistered = true;
    RegisterModuleScriptingClassCallbacks(
        +[] {}, +[] { s_Classes = IMGUIClassCache{}; });
  }
  if (!s_Classes.built) {
    s_Classes.built = true;
    s_Classes.makeMasterEventCurrent = FindEngineMethod("Event", "Internal_MakeMasterEventCurrent");
    s_Classes.getTargetAttrValue = FindEngineMethod("GUITargetAttribute", "GetGUITargetAttrValue");
    s_Classes.beginGUI = FindEngineMethod("GUIUtility", "BeginGUI");
    s_Classes.endGUI = FindEngineMethod("GUIUtility", "EndGUI");
    s_Classes.setMouseMoved = FindEngineMethod("SendMouseEvents", "SetMouseMoved");
    s_Classes.callWindowDelegate = FindEngineMethod("GUI", "CallWindowDelegate");
    s_Classes.guiStyle = FindScriptingClass("VeltoEngine.dll", "VeltoEngine", "GUIStyle");
  }
  return s_Classes;
}

// One behaviour that ran its layout call for the current event, with the depth it set.
struct GUICallback {
  int32_t depth;
  int32_t instanceID;
};

// What has to outlive a single event. The arrays are indexed by display, while the behaviour list,
// the mouse flag and the callback list are shared by the displays.
struct GUIDispatcher {
  ObjectList<Behaviour> behaviours;
  // Carries a mouse use from one queued event to the next; a repaint clears it.
  bool mouseUsed = false;
  std::vector<GUICallback> callbacks;
  std::array<float, kGUIDisplayCount> lastInputTime{};
  // The latest queued event of each display, from which DoGUIForDisplay makes the repaint event.
  std::vector<InputEvent> lastEvents;
  std::array<GUIFocusRecord, kGUIDisplayCount> focus{};

  GUIDispatcher() {
    // One entry per display from the start, so a repaint can index the vector before any input has
    // arrived.
    for (int32_t d = 0; d < kGUIDisplayCount; ++d) lastEvents.emplace_back(d);
  }
  ~GUIDispatcher() {
    // Between events the record holds the window list. LoadFocus lends it to the display state and
    // StoreFocus takes it back, so it has one holder at a time and is deleted here.
    for (GUIFocusRecord& record : focus) delete record.windows;
  }
};

class IMGUIModule;
IMGUIModule* s_Module = nullptr;
EngineGUIStyleRenderer* s_StyleRenderer = nullptr;
GUIDispatcher* s_Dispatcher = nullptr;
GUISharedControlState* s_Shared = nullptr;
std::array<GUIDisplayState*, kGUIDisplayCount> s_States{};

constexpr int32_t kDisplayStackSize = 128;
int32_t s_DisplayStack[kDisplayStackSize];
// Index of the top entry, -1 while the stack is empty; readers then fall back to display 0.
int32_t s_DisplayTop = -1;

// --- calls into managed code ---------------------------------------------------------------------

// The managed GUI's end after an exception; true when it handled the exception.
bool EndGUIFromException(ScriptingExceptionPtr exception) {
  // Looked up at each call, not through the class cache. Without the method the exception counts
  // as unhandled, and the callers log it.
  ScriptingMethodPtr method = FindEngineMethod("GUIUtility", "EndGUIFromException");
  if (!method) return false;
  ScriptingInvocation end(method);
  end.arguments.AddObject(exception);
  end.logException = false;
  ScriptingExceptionPtr second = nullptr;
  // An exception thrown by the handler itself also counts as unhandled, so the caller still logs
  // the first one.
  return end.InvokeBool(&second) && !second;
}

// The caller must pass a pointer to an exception that starts as null, because the result is read
// from it after the call. A missing method also returns false but leaves the exception untouched,
// so false alone doesn't mean that the window function threw. A zero handle is passed on as a null
// object.
bool CallWindowDelegate(GUIWindowRecord& window, ScriptingExceptionPtr* exception) {
  ScriptingMethodPtr method = GetClassCache().callWindowDelegate;
  if (!method) return false;
  ScriptingInvocation call(method);
  call.arguments.AddObject(window.windowFunction ? GetScriptingGCHandleTarget(window.windowFunction) : nullptr);
  call.arguments.AddInt(window.id);
  call.arguments.AddObject(window.skin ? GetScriptingGCHandleTarget(window.skin) : nullptr);
  call.arguments.AddInt(window.forceRect);
  call.arguments.AddFloat(window.rect.width);
  call.arguments.AddFloat(window.rect.height);
  call.arguments.AddObject(window.style ? GetScriptingGCHandleTarget(window.style) : nullptr);
  call.logException = false;
  call.Invoke(exception);
  return *exception == nullptr;
}

// Runs one OnGUI between the managed BeginGUI and EndGUI, inside the display's clip stack and
// BeginOnGUI/EndOnGUI. The display index isn't checked here; CallScriptGUI does that first.
// Returns whether the event is marked used afterwards.
bool InvokeOnGUI(int32_t display, GUIOwnerState* owner, bool layout, int32_t skinMode, const ManagedMethod* onGUI,
                 int32_t instanceID) {
  GUIDisplayState& state = *s_States[size_t(display)];
  ScriptingObjectPtr target = ScriptingWrapperForInstanceID(instanceID);
  state.clip.Begin(*state.event);
  BeginOnGUI(state, owner);
  IMGUIClassCache& classes = GetClassCache();
  ScriptingExceptionPtr exception = nullptr;
  if (classes.beginGUI) {
    ScriptingInvocation begin(classes.beginGUI);
    begin.arguments.AddInt(skinMode);
    begin.arguments.AddInt(instanceID);
    begin.arguments.AddInt(layout ? 1 : 0);
    begin.logException = false;
    begin.Invoke(&exception);
  }
  // An exception from BeginGUI skips both OnGUI and EndGUI and goes straight to the exception
  // branch below.
  if (!exception) {
    ScriptingInvocationNoArgs call(MakeScriptingMethod(onGUI));
    call.targetObject = target;
    call.instanceIDForException = instanceID;
    call.logException = false;
    call.VirtualInvoke(&exception);
  }
  if (!exception) {
    if (classes.endGUI) {
      ScriptingInvocation end(classes.endGUI);
      end.arguments.AddInt(layout ? 1 : 0);
      end.instanceIDForException = instanceID;
      // A separate variable, so an exception from EndGUI doesn't lead into the exception branch:
      // the clip stack and the owner's state are closed in the normal way.
      ScriptingExceptionPtr endException = nullptr;
      end.Invoke(&endException);
    }
    EndOnGUI(state);
    state.clip.End(*state.event);
  } else {
    const bool handled = EndGUIFromException(exception);
    // An OnGUI that stopped partway may have left clips pushed, so the stack is reset instead of
    // being ended as a balanced one.
    state.clip.Reset();
    EndOnGUI(state);
    // A handled exception falls through to the common return, where a used event still counts. An
    // unhandled one reports false whatever the event's type is.
    if (!handled) {
      LogManagedException(exception, instanceID);
      return false;
    }
  }
  return state.event->type == InputEvent::kUsed;
}

// --- the module ----------------------------------------------------------------------------------

class IMGUIModule final : public IIMGUI {
 public:
  int32_t GetDisplayMaskForClass(ManagedClass* scriptClass) override {
    ScriptingMethodPtr method = GetClassCache().getTargetAttrValue;
    // The fallback 1 has only bit 0 set, which is display 0. An exception and the answer -1 end in
    // the same fallback below.
    if (!scriptClass || !method) return 1;
    ScriptingInvocation call(method);
    call.arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(
        ScriptingClass::GetTypeObject(reinterpret_cast<ScriptingClassPtr>(scriptClass))));
    call.arguments.AddString("OnGUI");
    call.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t mask = call.InvokeInt(&exception);
    return exception || mask == -1 ? 1 : mask;
  }
  void AddToScriptGUIList(ObjectListNode<Behaviour>& node) override {
    // A node without an owner is refused, because DispatchGUIEvent uses the owner of every listed
    // node without testing it.
    if (s_Dispatcher && node.GetOwner()) s_Dispatcher->behaviours.push_back(node);
  }
  // The owner's state leaves the module as a plain pointer; DestroyGUIState and CallScriptGUI cast
  // it back to this same type.
  void* CreateGUIState() override { return new GUIOwnerState(); }
  void DestroyGUIState(void* state) override { delete static_cast<GUIOwnerState*>(state); }
  int32_t CallScriptGUI(int32_t display, void* guiState, bool layoutPass, int32_t skinMode, const ManagedMethod* onGUI,
                        int32_t instanceID) override {
    // InvokeOnGUI indexes and dereferences the display's state without a check, so a bad index or
    // a display without a state has to stop here.
    if (display < 0 || display >= kGUIDisplayCount || !s_States[size_t(display)]) return 0;
    return InvokeOnGUI(display, static_cast<GUIOwnerState*>(guiState), layoutPass, skinMode, onGUI, instanceID) ? 1 : 0;
  }
  ManagedClass* GetGUIStyleClass() override { return GetClassCache().guiStyle; }
};

// Also null when the ID belongs to an object of another type, since the cast then fails. Every
// caller tests the result.
GameBehaviour* LiveBehaviour(int32_t instanceID) {
  // By id, so that a behaviour destroyed by an earlier OnGUI of the same event is skipped.
  return dynamic_cast<GameBehaviour*>(InstanceIDToObjectIfLive(instanceID));
}

bool CallBehaviour(GameBehaviour& behaviour, bool layout, int32_t display) {
  return behaviour.DoGUI(layout, 0, display) != 0;
}

// Moves the display's focus and windows into the state for the length of one event. Each path that
// comes after it must reach StoreFocus, or the window list stays with the state and the next event
// starts without it.
void LoadFocus(GUIDisplayState& state, GUIFocusRecord& record) {
  state.keyboardControl = record.keyboardControl;
  state.focusShown = record.focusShown;
  state.windows = record.windows;
  record.windows = nullptr;
}

void StoreFocus(GUIDisplayState& state, GUIFocusRecord& record) {
  record.keyboardControl = state.keyboardControl;
  record.focusShown = state.focusShown;
  record.windows = state.windows;
  state.windows = nullptr;
  // Runs after the window list went back to the record, so it sees a state without windows.
  GUIWindows::ReleaseHandles(state);
}

void RecordLastInputTime(const InputEvent& event) {
  // Other events, such as drags, leave the time as it was. The dispatcher is used unchecked below;
  // DispatchQueuedGUIEvents has tested it before calling.
  if (event.type != InputEvent::kMouseDown && event.type != InputEvent::kMouseUp && event.type != InputEvent::kKeyDown)
    return;
  const int32_t d = event.displayIndex;
  if (d < 0 || d >= kGUIDisplayCount) return;
  const TimeManager* time = GetTimeManager();
  s_Dispatcher->lastInputTime[size_t(d)] = time ? float(time->GetRealtimeSinceStartup()) : 0.0f;
}

// The repaint's projection, clip texture and clip-texture matrix go to the main device and the
// shared pass context; the GUI draws into the screen.
void InstallDeviceClipHooks() {
  GUIClipDrawingHooks& hooks = GetGUIClipDrawingHooks();
  // This hook doubles as the mark that the hooks are installed: if it is set, none of the three is
  // replaced.
  if (hooks.setProjection) return;
  hooks.getTargetSize = +[](float& width, float& height) {
    // Without a screen manager the two sizes keep the values the caller gave them.
    if (ScreenManager* screen = GetScreenManagerPtr()) {
      width = float(screen->GetWidth());
      height = float(screen->GetHeight());
    }
  };
  hooks.setProjection = +[](const Matrix4x4f& projection, float width, float height) {
    GfxDevice* device = GetMainGfxDevice();
    if (!device) return;
    device->SetViewport(RectInt{0, 0, int32_t(width), int32_t(height)});
    Matrix4x4f adjusted = projection;
    ApplyHalfTexelOffset(false, adjusted, true);
    device->SetProjectionMatrix(adjusted);
    device->SetViewMatrix(Matrix4x4f::identity);
    // The clip matrix set next is read against the clip texture: publish it for whatever
    // material draws the styles, not only once as a side effect of making the GUI materials.
    GetGUIClipTexture();
  };
  hooks.setClipTextureMatrix = +[](const Matrix4x4f& matrix) {
    static int s_Index = -1;
    // A found index is kept for later calls. If the lookup fails, the matrix is skipped for this
    // call.
    if (s_Index < 0 && !FindBuiltinMatrix("_GUIClipTextureMatrix", s_Index)) return;
    if (GfxDevice* device = GetMainGfxDevice()) device->GetBuiltinParamValues().SetMatrixParam(s_Index, matrix);
  };
}

// The player loop's mouse messages to scene objects: the managed dispatch, by name, which the
// loop runs only when the build uses mouse events; the GUI tells it when it used the mouse.
void SendMouseEventsByName(int32_t skipRenderTextureCameras) {
  ScriptingMethodPtr method = GetCoreScriptingClasses().sendMouseEventsDoSendMouseEvents;
  if (!method) return;
  ScriptingInvocation call(method);
  call.arguments.AddInt(skipRenderTextureCameras);
  ScriptingExceptionPtr exception = nullptr;
  call.Invoke(&exception);
}

}  // namespace

// --- creation and registration -------------------------------------------------------------------

void CreateIMGUIModule() {
  // A second creation does nothing, so the hooks, states and dispatcher exist once.
  if (s_Module) return;
  s_Module = new IMGUIModule();
  SetIMGUIInterface(s_Module);
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  hooks.guiRepaint = &DoGUIForDisplay;
  hooks.guiInputEvents = &DispatchQueuedGUIEvents;
  // A function that is already in the slot is kept; DestroyIMGUIModule likewise clears the slot
  // only if it holds this one.
  if (!GetPlayerLoopServices().sendMouseEvents) GetPlayerLoopServices().sendMouseEvents = &SendMouseEventsByName;
  InstallDeviceClipHooks();
  // With another renderer in place s_StyleRenderer stays null, so the destruction neither removes
  // nor deletes a renderer that the module didn't make.
  if (!GetGUIStyleRenderer()) {
    s_StyleRenderer = new EngineGUIStyleRenderer();
    SetGUIStyleRenderer(s_StyleRenderer);
  }
  // The first hook hands an exception back through its pointer, and the second ends the managed
  // GUI with it. The log gets instance ID 0 because the hook receives nothing but the exception.
  GUIWindows::GetWindowCallHooks() = {&CallWindowDelegate, +[](ScriptingExceptionPtr exception) {
                                        if (!EndGUIFromException(exception)) LogManagedException(exception, 0);
                                      }};
  s_Dispatcher = new GUIDispatcher();
  s_Shared = new GUISharedControlState();
  // Every display state is built with the shared control state, which is why that one is created
  // first and deleted after them.
  for (int32_t d = 0; d < kGUIDisplayCount; ++d) s_States[size_t(d)] = new GUIDisplayState(d, *s_Shared);
  SetMakeMasterEventCurrentFunction(+[](int32_t display) {
    // The method is fetched when the function runs, so it's looked up anew after the class cache
    // was emptied.
    if (ScriptingMethodPtr method = GetClassCache().makeMasterEventCurrent) {
      ScriptingInvocation call(method);
      call.arguments.AddInt(display);
      ScriptingExceptionPtr exception = nullptr;
      call.Invoke(&exception);
    }
  });
}

void DestroyIMGUIModule() {
  if (!s_Module) return;
  SetMakeMasterEventCurrentFunction(nullptr);
  // The renderer is taken out of its global slot before it's deleted, so the slot doesn't keep a
  // dangling pointer.
  if (s_StyleRenderer && GetGUIStyleRenderer() == s_StyleRenderer) SetGUIStyleRenderer(nullptr);
  delete s_StyleRenderer;
  s_StyleRenderer = nullptr;
  ForgetGUIResources();
  GUIWindows::GetWindowCallHooks() = {};
  for (GUIDisplayState*& state : s_States) {
    delete state;
    state = nullptr;
  }
  delete s_Dispatcher;
  s_Dispatcher = nullptr;
  delete s_Shared;
  s_Shared = nullptr;
  PlayerLoopHooks& hooks = GetPlayerLoopHooks();
  if (hooks.guiRepaint == &DoGUIForDisplay) hooks.guiRepaint = nullptr;
  if (hooks.guiInputEvents == &DispatchQueuedGUIEvents) hooks.guiInputEvents = nullptr;
  if (GetPlayerLoopServices().sendMouseEvents == &SendMouseEventsByName)
    GetPlayerLoopServices().sendMouseEvents = nullptr;
  SetIMGUIInterface(nullptr);
  delete s_Module;
  s_Module = nullptr;
  // Entries left by events that were still open must not become the current display of a module
  // created later.
  s_DisplayTop = -1;
}

bool IsIMGUIModuleCreated() { return s_Module != nullptr; }

void RegisterIMGUIModule() {
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  lists.reserved.Register(+[] {});
  lists.initialize.Register(&CreateIMGUIModule);
  lists.cleanup.Register(&DestroyIMGUIModule);
}

// --- display states and event dispatch -----------------------------------------------------------

GUIDisplayState* GetGUIDisplayState(int32_t display) {
  if (display < 0 || display >= kGUIDisplayCount) return nullptr;
  return s_States[size_t(display)];
}

GUIDisplayState* GetCurrentGUIDisplayState() {
  return GetGUIDisplayState(s_DisplayTop >= 0 ? s_DisplayStack[s_DisplayTop] : 0);
}

float GetGUILastInputTime() {
  const int32_t display = s_DisplayTop >= 0 ? s_DisplayStack[s_DisplayTop] : 0;
  return s_Dispatcher ? s_Dispatcher->lastInputTime[size_t(display)] : 0.0f;
}

bool PushGUIDisplay(int32_t display) {
  // With 128 entries the top index is 127, and 127 + 1 fails the test. Nothing is stored then, so
  // a caller that got false must not pop.
  if (s_DisplayTop + 1 >= kDisplayStackSize) {
    ErrorString("GUI display stack overflow: more than 128 nested GUI events.");
    return false;
  }
  s_DisplayStack[++s_DisplayTop] = display;
  return true;
}

void PopGUIDisplay() {
  if (s_DisplayTop >= 0) --s_DisplayTop;
}

void DispatchQueuedGUIEvents() {
  InputEventQueue* queue = GetInputEventQueue();
  if (!s_Dispatcher || !queue) return;
  // Copied before the loop, so an event that is used and removed below still feeds the repaint. A
  // display without a queued event keeps its earlier one.
  for (int32_t d = 0; d < kGUIDisplayCount; ++d)
    if (InputEvent* last = queue->FindLastForDisplay(d)) s_Dispatcher->lastEvents[size_t(d)] = *last;
  std::vector<int32_t> used;
  const int32_t count = queue->GetCount();
  // The count is taken once, so events queued by an OnGUI wait for the next call. The second test
  // ends the loop if the queue has shrunk meanwhile.
  for (int32_t i = 0; i < count && i < queue->GetCount(); ++i) {
    InputEvent copy = queue->GetAt(i);
    if (copy.type == InputEvent::kMouseMove) continue;
    // Must come before the dispatch, which may change the copy's type to used; the type test would
    // then miss it. The OnGUI calls of this event also read the new time.
    RecordLastInputTime(copy);
    DispatchGUIEvent(copy, true);
    if (copy.type == InputEvent::kUsed) used.push_back(i);
  }
  // Removed from the back so that the remaining indices stay right: with 1 and 3 used, removing 1
  // first would move event 3 to index 2.
  for (auto it = used.rbegin(); it != used.rend(); ++it)
    if (*it < queue->GetCount()) queue->RemoveAt(*it);
}

void DoGUIForDisplay(int32_t display) {
  if (!s_Dispatcher || display < 0 || display >= kGUIDisplayCount) return;
  InputEvent copy = s_Dispatcher->lastEvents[size_t(display)];
  // Only the copy becomes a repaint; the stored event keeps its type for the next one.
  copy.type = InputEvent::kRepaint;
  copy.displayIndex = display;
  DispatchGUIEvent(copy, false);
}

// Runs one event through the behaviours: those without layout, then the layout calls that collect
// depths, then the real calls in depth order. Every exit after LoadFocus stores the focus and pops
// the display. The source gets back nothing but the final type, by which the queue loop recognises
// a used event.
void DispatchGUIEvent(InputEvent& source, bool fromQueue) {
  if (!s_Dispatcher) return;
  const int32_t d = source.displayIndex;
  GUIDisplayState* statePtr = GetGUIDisplayState(d);
  if (!statePtr) return;
  GUIDispatcher& dispatcher = *s_Dispatcher;
  GUIDisplayState& state = *statePtr;
  GUIFocusRecord& focus = dispatcher.focus[size_t(d)];
  state.SetEvent(source);
  // A refused push returns before the focus is loaded, so there is nothing to store or pop.
  if (!PushGUIDisplay(d)) return;
  InputEvent& event = *state.event;
  LoadFocus(state, focus);
  state.pixelsPerPoint = 1.0f;
  state.clip.pixelsPerPoint = 1.0f;

  // The source isn't touched on this path, so an event without receivers stays in the queue.
  if (dispatcher.behaviours.empty()) {
    StoreFocus(state, focus);
    dispatcher.mouseUsed = false;
    PopGUIDisplay();
    return;
  }

  // Kept aside because event.type becomes 8 during the layout calls and may be marked used by a
  // handler.
  const int32_t entryType = event.type;
  int32_t tabDirection = 0;
  // Either character counts as a tab; the direction comes from the shift modifier alone, so 25
  // without shift still steps forward.
  if (entryType == InputEvent::kKeyDown && (event.character == 9 || event.character == 25))
    tabDirection = (event.modifiers & InputEvent::kShift) ? -1 : 1;

  // Receivers, walked safely: every node moves to a private list first and back to the end of
  // the behaviour list on its turn, so one unregistered meanwhile is skipped and one registered
  // meanwhile waits for the next event.
  std::vector<int32_t> layoutList;
  bool usedImmediately = false;
  ObjectList<Behaviour> pending;
  pending.SpliceBack(dispatcher.behaviours);
  while (ObjectListNode<Behaviour>* node = pending.PopFront()) {
    // Relinked before its OnGUI runs: a behaviour that unregisters itself in that call must not be
    // put back afterwards.
    dispatcher.behaviours.push_back(*node);
    auto* behaviour = static_cast<GameBehaviour*>(node->GetOwner());
    // Bit d stands for display d: mask 5, binary 101, receives events of displays 0 and 2.
    if (!(behaviour->GetGUIDisplayMask() & (1 << d))) continue;
    if (behaviour->GetUseGUILayout()) {
      layoutList.push_back(behaviour->GetInstanceID());
    } else if (!usedImmediately) {
      usedImmediately = CallBehaviour(*behaviour, false, d);
    }
  }

  // Read before the layout calls, so a window that turns modal during them changes the order from
  // the next event on.
  const bool modal = state.windows && state.windows->HasModalWindow();
  dispatcher.callbacks.clear();
  if (!layoutList.empty()) {
    event.type = 8;
    GUIWindows::HandleEvent(state);
    for (int32_t id : layoutList) {
      GameBehaviour* behaviour = LiveBehaviour(id);
      if (!behaviour) continue;
      CallBehaviour(*behaviour, true, d);
      // The depth lives in the display state, so it has to be read before the next behaviour's
      // call can set another.
      dispatcher.callbacks.push_back({state.depth, id});
    }
    state.clip.Begin(event);
    GUIWindows::EndWindows(state);
    state.clip.End(event);
    // Equal depths keep their registration order: depths 0, -1, 0 become -1 followed by the two
    // zeros as registered.
    std::stable_sort(dispatcher.callbacks.begin(), dispatcher.callbacks.end(),
                     [](const GUICallback& a, const GUICallback& b) { return a.depth < b.depth; });
    // This also wipes a used mark left by a behaviour without layout; usedImmediately remembers
    // it, and the mark is set again further down.
    event.type = entryType;
  }
  // A copy, because an event dispatched from inside an OnGUI would clear and refill the
  // dispatcher's own list.
  const std::vector<GUICallback> callbacks = dispatcher.callbacks;

  auto drawWindows = [&](void (*step)(GUIDisplayState&)) {
    state.clip.Begin(event);
    step(state);
    state.clip.End(event);
  };

  bool used = usedImmediately;
  if (!fromQueue) {
    state.mouseUsed = 0;
    dispatcher.mouseUsed = false;
    GUIWindows::HandleEvent(state);
    bool windowsDrawn = false;
    // Largest depth first, so the smallest is drawn last and ends on top.
    for (size_t k = callbacks.size(); k-- > 0;) {
      if (GameBehaviour* behaviour = LiveBehaviour(callbacks[k].instanceID)) CallBehaviour(*behaviour, true, d);
      // Windows are drawn once, before the next behaviour whose depth is below 1. Sorted depths
      // -1, 0, 2 draw as 2, windows, 0, -1. The test follows the call, so one behaviour comes
      // before the windows even when all depths are below 1.
      if (!windowsDrawn && (k == 0 || callbacks[k - 1].depth < 1)) {
        drawWindows(&GUIWindows::EndWindows);
        windowsDrawn = true;
      }
    }
    // Drawn after every behaviour, so a modal window covers them all.
    if (modal) drawWindows(&GUIWindows::DrawModal);
  } else {
    state.mouseUsed = dispatcher.mouseUsed ? 1 : 0;
    if (!used) {
      bool windowsHadEvent = false;
      for (size_t k = 0; k < callbacks.size() && !used; ++k) {
        const bool last = k + 1 == callbacks.size();
        // Windows get the event once: before everyone if one is modal, otherwise before the first
        // behaviour of depth 1 or more, or before the last one. With depths 0 and 2 the order is
        // 0, windows, 2.
        const bool windowsTurn = !windowsHadEvent && ((modal && k == 0) || (!modal && callbacks[k].depth >= 1) || last);
        if (windowsTurn) {
          windowsHadEvent = true;
          GUIWindows::HandleEvent(state);
        }
        // Noted before the behaviour runs, which still gets its call when a window used the event;
        // the loop then ends after it.
        const bool windowsUsed = event.type == InputEvent::kUsed;
        if (GameBehaviour* behaviour = LiveBehaviour(callbacks[k].instanceID))
          used = CallBehaviour(*behaviour, true, d) || windowsUsed;
        if (windowsTurn) GUIWindows::EndWindows(state);
      }
    }
    // A click that nothing used drops the keyboard focus.
    if (entryType == InputEvent::kMouseDown && !used) state.keyboardControl = 0;
    if ((entryType == InputEvent::kMouseDown || entryType == InputEvent::kMouseUp) && used) state.mouseUsed = 1;
  }
  // Needed because the entry type was put back after the layout calls.
  if (used) event.type = InputEvent::kUsed;

  // The focus order follows the sorted callbacks, smallest depth first. Behaviours destroyed
  // during the event are left out.
  if (tabDirection != 0 && !used && !callbacks.empty()) {
    std::vector<GUIOwnerState*> owners;
    for (const GUICallback& callback : callbacks)
      if (GameBehaviour* behaviour = LiveBehaviour(callback.instanceID))
        if (auto* owner = static_cast<GUIOwnerState*>(behaviour->GetOrCreateGUIState())) owners.push_back(owner);
    state.keyboardControl = NextKeyboardControl(owners, tabDirection > 0);
  }

  StoreFocus(state, focus);
  dispatcher.mouseUsed = state.mouseUsed != 0;
  if (dispatcher.mouseUsed)
    if (ScriptingMethodPtr method = GetClassCache().setMouseMoved) {
      ScriptingInvocation call(method);
      ScriptingExceptionPtr exception = nullptr;
      call.Invoke(&exception);
    }
  source.type = event.type;
  PopGUIDisplay();
}
