/*
 * These tests drive the process-wide plug-in tables: the interface registry, the engine's
 * device-event list and the loaded native plug-ins. The callbacks append a line of text to one
 * shared vector, and comparing that whole vector checks who was called, in what order and with
 * which arguments. Since this state outlives a test, the cases that add callbacks or plug-ins hold
 * a PluginScope, which starts with an empty record and removes the additions on exit.
 */
#include "Runtime/GfxDevice/PluginInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {

std::vector<std::string> g_Calls;

void FirstCallback(int32_t event, int32_t renderer) {
  g_Calls.push_back("first " + std::to_string(event) + " " + std::to_string(renderer));
}
void SecondCallback(int32_t event, int32_t) { g_Calls.push_back("second " + std::to_string(event)); }
void ThirdCallback(int32_t event, int32_t) { g_Calls.push_back("third " + std::to_string(event)); }
// Takes the renderer first and the event second, the reverse of the callbacks above, so one
// initialize event records "first 0 8" but "plugin 8 0".
void PluginDeviceEvent(int32_t renderer, int32_t event) {
  g_Calls.push_back("plugin " + std::to_string(renderer) + " " + std::to_string(event));
}

// Must point to a live device before PluginRenderEvent runs, because that function dereferences it
// unchecked.
GfxDevice* g_EventDevice = nullptr;
void PluginRenderEvent(int32_t eventId) {
  // The device's cached state was forgotten before the plug-in runs.
  g_Calls.push_back("render " + std::to_string(eventId) + " cull " +
                    std::to_string(g_EventDevice->GetForcedCullMode()));
  // Dirties the cached state on purpose: the next plug-in still records -1 only if the device
  // forgets this value between the two calls.
  g_EventDevice->SetForcedCullMode(kCullFront);
}

// Leaves the engine's device-event list and the plug-in table as it found them.
struct PluginScope {
  PluginScope() { g_Calls.clear(); }
  ~PluginScope() {
    auto& list = GetEngineCallbackLists().graphicsDeviceEvent;
    // The same function can be registered several times, as the limit test does, so each one is
    // removed until none is left.
    for (auto* f : {&FirstCallback, &SecondCallback, &ThirdCallback})
      while (list.IsRegistered(f)) list.Unregister(f);
    ClearLoadedNativePlugins();
  }
};

}  // namespace

TEST(PluginInterfaces, InterfacesAreFoundByTheirFullIdentifierAndTheFirstRegistrationStays) {
  // Registrations stay for the process and devices of other cases set the renderer, so this
  // runs in a fresh process.
  RunInFreshProcess([] {
    PluginInterfaces& registry = GetPluginInterfaces();
    auto* graphics = static_cast<PluginGraphicsInterface*>(registry.GetInterface(kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);  // registered by the start-up callbacks
    EXPECT_EQ(graphics->GetRenderer(), kRendererNull);

    int first = 0, second = 0;
    const PluginInterfaceGUID mine{0x7CBA0A9CA4DDB544ull, 1};  // differs only in the low half
    EXPECT_EQ(registry.GetInterface(mine), nullptr);
    registry.RegisterInterface(mine, &first);
    // A second registration under the same identifier is ignored, so the lookup below still yields
    // the address of first.
    registry.RegisterInterface(mine, &second);
    EXPECT_EQ(registry.GetInterface(mine), &first);
    EXPECT_EQ(registry.GetInterface(kPluginGraphicsInterfaceGUID), graphics);
    // The high half decides the order, so {1, 9} sorts before {2, 0} although 9 is greater than 0;
    // the low half only breaks ties. The extra parentheses keep the macro from splitting its
    // argument at the commas inside the braces.
    EXPECT_TRUE((PluginInterfaceGUID{1, 9} < PluginInterfaceGUID{2, 0}));
    EXPECT_TRUE((PluginInterfaceGUID{2, 0} < PluginInterfaceGUID{2, 1}));
  });
}

TEST(PluginInterfaces, DeviceEventsReachCallbacksThenPluginsAndSetTheRenderer) {
  PluginScope scope;
  auto* graphics =
      static_cast<PluginGraphicsInterface*>(GetPluginInterfaces().GetInterface(kPluginGraphicsInterfaceGUID));
  ASSERT_NE(graphics, nullptr);
  graphics->RegisterDeviceEventCallback(&FirstCallback);
  graphics->RegisterDeviceEventCallback(&SecondCallback);
  graphics->RegisterDeviceEventCallback(&ThirdCallback);
  graphics->UnregisterDeviceEventCallback(&SecondCallback);
  graphics->UnregisterDeviceEventCallback(&SecondCallback);  // no longer there: nothing changes
  NativeRenderingPlugin plugin;
  plugin.deviceEvent = &PluginDeviceEvent;
  ASSERT_TRUE(AddLoadedNativePlugin(plugin));

  SendDeviceEvent(kGfxDeviceEventInitialize, kRendererOpenGLES2);
  EXPECT_EQ(graphics->GetRenderer(), kRendererOpenGLES2);
  SendDeviceEvent(kGfxDeviceEventShutdown, kRendererOpenGLES3);
  EXPECT_EQ(graphics->GetRenderer(), kRendererOpenGLES2);  // only the initialize event sets it
  // Callbacks run in registration order, without the unregistered second one, and plug-ins follow.
  // The shutdown event still hands its own renderer, 11, to the receivers, though the stored one
  // stays at 8.
  const std::vector<std::string> expected = {"first 0 8",  "third 0", "plugin 8 0",
                                             "first 1 11", "third 1", "plugin 11 1"};
  EXPECT_EQ(g_Calls, expected);
}

TEST(PluginInterfaces, SixtyFifthDeviceEventCallbackIsRefused) {
  PluginScope scope;
  auto& list = GetEngineCallbackLists().graphicsDeviceEvent;
  const uint32_t before = list.GetCount();
  // Repeats are not merged: each registration takes a slot, so filling from the current count
  // reaches the limit whatever was registered before.
  for (uint32_t i = before; i < kMaxCallback; ++i) RegisterDeviceEventCallback(&FirstCallback);
  EXPECT_EQ(list.GetCount(), kMaxCallback);
  LogCapture log;
  RegisterDeviceEventCallback(&SecondCallback);
  EXPECT_EQ(list.GetCount(), kMaxCallback);
  EXPECT_FALSE(list.IsRegistered(&SecondCallback));
  EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
}

TEST(PluginInterfaces, RenderEventsRunInLoadOrderAroundForgottenDeviceState) {
  PluginScope scope;
  NativeRenderingPlugin withEvent, without;
  withEvent.renderEvent = &PluginRenderEvent;
  AddLoadedNativePlugin(withEvent);
  // A plug-in with no render event is passed over, so event 7 gives two records from three loaded
  // plug-ins.
  AddLoadedNativePlugin(without);
  AddLoadedNativePlugin(withEvent);
  BroadcastPluginRenderEvent(3);  // no main device yet
  EXPECT_TRUE(g_Calls.empty());

  NullDeviceScope device;
  g_EventDevice = device.device;
  device->SetForcedCullMode(kCullBack);
  device->BroadcastPluginEvent(7);
  EXPECT_EQ(device->GetForcedCullMode(), kCullUnknown);  // forgotten after the plug-in too
  device->RunPluginEvent(&PluginRenderEvent, 9);
  const std::vector<std::string> expected = {"render 7 cull -1", "render 7 cull -1", "render 9 cull -1"};
  EXPECT_EQ(g_Calls, expected);
  // The device is destroyed at the end of this test, so the global must not keep its address.
  g_EventDevice = nullptr;
}

TEST(PluginInterfaces, AudioEffectQueriesAnswerZeroOutOfRangeOrWithoutAQuery) {
  PluginScope scope;
  // Being static, this can be used in the lambda below without a capture, and only a lambda
  // without captures converts to a plain function pointer.
  static int s_Definition = 0;
  NativeRenderingPlugin withEffects, without;
  withEffects.audioEffects = [](void** definitions) {
    *definitions = &s_Definition;
    return int32_t(2);
  };
  AddLoadedNativePlugin(without);
  AddLoadedNativePlugin(withEffects);
  void* definitions = nullptr;
  // The index follows load order. Plug-in 0 has no query, so the answer is zero and the output
  // pointer keeps its null.
  EXPECT_EQ(QueryNativePluginAudioEffects(0, &definitions), 0);
  EXPECT_EQ(definitions, nullptr);
  EXPECT_EQ(QueryNativePluginAudioEffects(1, &definitions), 2);
  EXPECT_EQ(definitions, &s_Definition);
  // With two plug-ins loaded, index 2 is the first one out of range.
  EXPECT_EQ(QueryNativePluginAudioEffects(2, &definitions), 0);
}
