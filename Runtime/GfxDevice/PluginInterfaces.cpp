/*
 * Holds the interface map, the last announced renderer type and a fixed table of plug-in entry
 * points, and sends device and render events through them. Order matters at start-up: the registry
 * is created at -1 and the graphics interface added at 0, because registering without a registry
 * silently does nothing. Device events call plug-ins directly, while render events go through the
 * render-thread device.
 */
#include "Runtime/GfxDevice/PluginInterfaces.h"

#include <map>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace {

using InterfaceMap = std::map<PluginInterfaceGUID, void*, std::less<PluginInterfaceGUID>,
                              StlAllocator<std::pair<const PluginInterfaceGUID, void*>, kMemPermanent>>;
// Null means there is no registry; lookups then answer null and registrations are dropped.
InterfaceMap* s_Registry = nullptr;

int32_t s_PluginRenderer = kRendererNull;

constexpr uint32_t kMaxLoadedPlugins = 64;
// Slots 0 to s_PluginCount - 1 are in use, in load order.
NativeRenderingPlugin s_Plugins[kMaxLoadedPlugins];
uint32_t s_PluginCount = 0;

void* GetInterfaceEntry(PluginInterfaceGUID guid) {
  if (!s_Registry) return nullptr;
  auto found = s_Registry->find(guid);
  return found == s_Registry->end() ? nullptr : found->second;
}

void RegisterInterfaceEntry(PluginInterfaceGUID guid, void* pointer) {
  if (s_Registry) s_Registry->emplace(guid, pointer);  // an existing entry stays
}

PluginInterfaces s_Interfaces = {&GetInterfaceEntry, &RegisterInterfaceEntry};
PluginGraphicsInterface s_GraphicsInterface = {};

void CreateRegistryCallback(void*) { CreatePluginInterfaceRegistry(); }
void DestroyRegistryCallback(void*) { DestroyPluginInterfaceRegistry(); }
void RegisterGraphicsCallback(void*) { RegisterPluginGraphicsInterface(); }

StartupCallbackRegistration s_RegistryRegistration(&CreateRegistryCallback, &DestroyRegistryCallback, -1);
// Needs no shut-down callback: the interface record is static, and its map entry goes when the
// registry is freed.
StartupCallbackRegistration s_GraphicsRegistration(&RegisterGraphicsCallback, nullptr, 0);

}  // namespace

PluginInterfaces& GetPluginInterfaces() { return s_Interfaces; }

void CreatePluginInterfaceRegistry() {
  // The check keeps a second call from leaking the map and losing its entries.
  if (!s_Registry) s_Registry = NewWithLabel<InterfaceMap>(kMemPermanent);
}

void DestroyPluginInterfaceRegistry() {
  DeleteWithLabel(s_Registry, kMemPermanent);
  // Without the reset, later lookups would use freed memory and a new registry could not be
  // created.
  s_Registry = nullptr;
}

void RegisterPluginGraphicsInterface() {
  s_GraphicsInterface.GetRenderer = &GetPluginRendererType;
  s_GraphicsInterface.RegisterDeviceEventCallback = &RegisterDeviceEventCallback;
  s_GraphicsInterface.UnregisterDeviceEventCallback = &UnregisterDeviceEventCallback;
  s_Interfaces.RegisterInterface(kPluginGraphicsInterfaceGUID, &s_GraphicsInterface);
}

void RegisterDeviceEventCallback(PluginDeviceEventCallback callback) {
  GetEngineCallbackLists().graphicsDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(PluginDeviceEventCallback callback) {
  GetEngineCallbackLists().graphicsDeviceEvent.Unregister(callback);
}

int32_t GetPluginRendererType() { return s_PluginRenderer; }

void SendDeviceEvent(int32_t eventType, int32_t rendererType) {
  // Stored before any callback runs, so one that asks for the renderer gets the new value. Other
  // events leave it unchanged.
  if (eventType == kGfxDeviceEventInitialize) s_PluginRenderer = rendererType;
  GetEngineCallbackLists().graphicsDeviceEvent.Invoke(eventType, rendererType);
  // The argument order is the reverse of the engine callbacks'. Both are int32_t, so the compiler
  // would not notice a swap.
  for (uint32_t i = 0; i < s_PluginCount; ++i)
    if (s_Plugins[i].deviceEvent) s_Plugins[i].deviceEvent(rendererType, eventType);
}

bool AddLoadedNativePlugin(const NativeRenderingPlugin& plugin) {
  // The 64th plug-in takes slot 63; a 65th is refused and the table stays unchanged.
  if (s_PluginCount >= kMaxLoadedPlugins) return false;
  s_Plugins[s_PluginCount++] = plugin;
  return true;
}

void ClearLoadedNativePlugins() {
  for (uint32_t i = 0; i < s_PluginCount; ++i) s_Plugins[i] = NativeRenderingPlugin();
  s_PluginCount = 0;
}

uint32_t GetLoadedNativePluginCount() { return s_PluginCount; }

bool IsLoadedNativePluginRenderEvent(NativePluginRenderEventFunc function) {
  if (!function) return false;
  for (uint32_t i = 0; i < s_PluginCount; ++i)
    if (s_Plugins[i].renderEvent == function) return true;
  return false;
}

int32_t QueryNativePluginAudioEffects(uint32_t index, void** definitions) {
  // Returns before the query runs, so `definitions` is left untouched.
  if (index >= s_PluginCount || !s_Plugins[index].audioEffects) return 0;
  return s_Plugins[index].audioEffects(definitions);
}

void BroadcastPluginRenderEvent(int32_t eventId) {
  if (!HasMainGfxDevice()) return;
  GfxDevice* device = GetRenderThreadGfxDevice();
  for (uint32_t i = 0; i < s_PluginCount; ++i)
    if (s_Plugins[i].renderEvent) device->RunPluginEvent(s_Plugins[i].renderEvent, eventId);
}
