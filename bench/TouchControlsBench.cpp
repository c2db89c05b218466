// The on-screen controls as the player's frame runs them: two virtual joysticks (lower left and
// lower right) and four touch buttons, each frame updated by the behaviour passes and then passed
// through the GUI's layout and repaint events, where each draws its textures. The peer draws the
// same textures at the same rectangles with the same colours and material straight through
// Graphics.DrawTexture: what the controls' update, layout and GUI state cost over their draws.
// Drawing goes to the null device: each draw builds its quad into the dynamic buffer; without the
// player's resource file the GUI texture material is absent, so no pass is set on either side.
#include <benchmark/benchmark.h>

#include "Game/Toolkits/Touch/TouchButton.h"
#include "Game/Toolkits/Touch/TouchGestureManager.h"
#include "Game/Toolkits/Touch/VirtualJoystick.h"
#include "Game/Toolkits/Touch/VirtualScreen.h"
#include "Managed/Engine/Event.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Texture.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {
namespace VE = VeltoEngine;
namespace TK = TouchKit;

constexpr int32_t kLayoutEvent = 8;
constexpr double kFrameStep = 1.0 / 64.0;

class BenchScreen : public ScreenManager {
 public:
  int32_t GetWidth() const override { return 1024; }
  int32_t GetHeight() const override { return 768; }
};

double g_ClockSeconds = 0.0;
double BenchClock() { return g_ClockSeconds; }
double g_FrameTime = 0.0;
InputManager* g_Input = nullptr;

/// The frame's behaviour passes with no finger down, as the player runs them.
void UpdateFrame() {
  PublishTouches(nullptr, 0);
  g_ClockSeconds += kFrameStep;
  g_FrameTime += kFrameStep;
  GetSettableFrameTimeSource().BeginFrame(g_FrameTime);
  GetDelayedCallManager().Update(kDelayedCallFrameStart);
  GetBehaviourManager().Update();
  GetDelayedCallManager().Update(kDelayedCallFrame);
  GetLateBehaviourManager().Update();
  GetDelayedCallManager().Update(kDelayedCallEndOfFrame);
  g_Input->NextFrame();
}

/// One GUI event for one script on display 0, as the module's dispatch runs it.
template <class Body>
void Pass(int32_t type, GUIOwnerState& owner, Body&& body) {
  GUIDisplayState& state = *GetGUIDisplayState(0);
  InputEvent event;
  event.type = type;
  VE::Event::Internal_MakeMasterEventCurrent(0);
  state.SetEvent(event);
  state.clip.Begin(*state.event);
  BeginOnGUI(state, &owner);
  VE::GUIUtility::BeginGUI(0, 1, 1);
  body();
  VE::GUIUtility::EndGUI(1);
  EndOnGUI(state);
  state.clip.End(*state.event);
}

struct Controls {
  TK::VirtualJoystick* sticks[2] = {};
  TK::TouchButton* buttons[4] = {};
  GUIOwnerState owners[6];

  Controls() {
    auto* gestures = RuntimeApi::New<VE::GameObject>(MakeManagedString("Gestures"));
    gestures->AddComponentGeneric<TK::TouchGestureManager>();
    const TK::JoystickAnchor anchors[2] = {TK::JoystickAnchor::LowerLeft, TK::JoystickAnchor::LowerRight};
    for (int i = 0; i < 2; ++i) {
      sticks[i] =
          RuntimeApi::New<VE::GameObject>(MakeManagedString("Stick"))->AddComponentGeneric<TK::VirtualJoystick>();
      sticks[i]->areaTexture = RuntimeApi::New<VE::Texture2D>(64, 64);
      sticks[i]->touchTexture = RuntimeApi::New<VE::Texture2D>(32, 32);
      sticks[i]->set_JoyAnchor(anchors[i]);
    }
    const VE::Vector2 offsets[4] = {{-250, -10}, {-370, -10}, {-250, -70}, {-370, -70}};
    for (int i = 0; i < 4; ++i) {
      buttons[i] = RuntimeApi::New<VE::GameObject>(MakeManagedString("Button"))->AddComponentGeneric<TK::TouchButton>();
      buttons[i]->activeTexture = RuntimeApi::New<VE::Texture2D>(100, 50);
      buttons[i]->set_NormalTexture(RuntimeApi::New<VE::Texture2D>(100, 50));
      buttons[i]->set_Anchor(TK::ButtonAnchor::LowerRight);
      buttons[i]->set_Offset(offsets[i]);
    }
    UpdateFrame();  // the first frame starts them
  }
  /// Each control's OnGUI in its own layout and repaint events.
  void Draw() {
    for (int i = 0; i < 2; ++i) {
      TK::VirtualJoystick* stick = sticks[i];
      for (int32_t type : {kLayoutEvent, int32_t(InputEvent::kRepaint)})
        Pass(type, owners[i], [stick] { stick->OnGUI(); });
    }
    for (int i = 0; i < 4; ++i) {
      TK::TouchButton* button = buttons[i];
      for (int32_t type : {kLayoutEvent, int32_t(InputEvent::kRepaint)})
        Pass(type, owners[2 + i], [button] { button->OnGUI(); });
    }
  }
};

void BM_TwoJoysticksFourButtonsFrame(benchmark::State& state) {
  Controls controls;
  for (auto _ : state) {
    UpdateFrame();
    controls.Draw();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoJoysticksFourButtonsFrame);

VE::InternalDrawTextureArguments Draw(VE::Rect screen, VE::Texture* texture, VE::Color color, VE::Material* material) {
  VE::InternalDrawTextureArguments arguments{};
  arguments.screenRect = screen;
  arguments.texture = texture;
  arguments.sourceRect = VE::Rect{0, 0, 1, 1};
  arguments.color = VE::Color32::FromColor(color);
  arguments.mat = material;
  return arguments;
}

/// The same textures, rectangles, colours and material, drawn directly (the controls' rectangles
/// are on the virtual screen, which on 1024 x 768 is the screen itself).
void BM_SameTexturesDrawnDirectly(benchmark::State& state) {
  Controls controls;
  VE::InternalDrawTextureArguments draws[8] = {};
  int n = 0;
  VE::Material* blend = VE::GUI::get_blendMaterial();
  for (TK::VirtualJoystick* stick : controls.sticks) {
    draws[n++] = Draw(stick->areaRect, stick->areaTexture, stick->areaColor, blend);
    draws[n++] = Draw(stick->KnobRect(), stick->touchTexture, stick->touchColor, blend);
  }
  for (TK::TouchButton* button : controls.buttons)
    draws[n++] = Draw(button->buttonRect, button->currentTexture, button->currentColor, blend);
  for (auto _ : state)
    for (int i = 0; i < n; ++i) VE::Graphics::DrawTexture(draws[i]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SameTexturesDrawnDirectly);
}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"TouchControlsBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("Assembly-CSharp.dll")};
  SetScriptingAssemblyImages(images, 2);
  RegisterPlayerClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  GetScriptingManager();
  SetTimeSinceStartupClock(&BenchClock);
  GetSettableFrameTimeSource().Reset();
  Object* time = CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
  Object* input = CreateObjectFromClassID(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  input->ResetToDefaults();
  SetManagerInSlot(kInputManagerSlot, static_cast<GameManager*>(input));
  g_Input = static_cast<InputManager*>(input);
  SetScreenManagerFactory([]() -> ScreenManager* { return new BenchScreen(); });
  CreateScreenManager();
  SetMainGfxDevice(CreateGfxDeviceNull());
  CreateIMGUIModule();
  SetPlayModeActive(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetPlayModeActive(false);
  DestroyIMGUIModule();
  DestroyMainGfxDevice();
  SetManagerInSlot(kInputManagerSlot, nullptr);
  SetManagerInSlot(kTimeManagerSlot, nullptr);
  SetManagerInSlot(kTagManagerSlot, nullptr);
  ReleaseScreenManager();
  SetScreenManagerFactory(nullptr);
  ShutdownTouchInput();
  ShutdownScriptingRuntime();
  return 0;
}
