#pragma once
// What native graphics plug-ins see of the engine: a registry of interfaces looked up by
// 128-bit identifier, the graphics interface the engine registers in it (the renderer of
// the device, and registration of device-event callbacks), and the device events
// themselves. The records hold plain C function pointers, so plug-ins built by any
// compiler can call them.
//
// Registration and events run on the main thread during start-up and device creation; no
// locks.

#include <cstdint>

/// A 128-bit interface identifier, ordered by the high half, then the low half.
struct PluginInterfaceGUID {
  uint64_t high;
  uint64_t low;
};

constexpr bool operator<(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}
constexpr bool operator==(const PluginInterfaceGUID& a, const PluginInterfaceGUID& b) {
  return a.high == b.high && a.low == b.low;
}

/// The record handed to plug-ins.
struct PluginInterfaces {
  /// The registered pointer, or null.
  void* (*GetInterface)(PluginInterfaceGUID guid);
  /// Adds the pair when the identifier is new; an existing entry stays as it was.
  void (*RegisterInterface)(PluginInterfaceGUID guid, void* pointer);
};

/// Device event types: 0 the device finished initialising, 1 it is being destroyed.
enum GfxDeviceEventType : int32_t { kGfxDeviceEventInitialize = 0, kGfxDeviceEventShutdown = 1 };

/// A device-event callback: (event type, renderer type).
using PluginDeviceEventCallback = void (*)(int32_t eventType, int32_t rendererType);

/// The graphics interface, registered under kPluginGraphicsInterfaceGUID.
struct PluginGraphicsInterface {
  /// The renderer type last announced with the initialize event; 4 before any.
  int32_t (*GetRenderer)();
  void (*RegisterDeviceEventCallback)(PluginDeviceEventCallback callback);
  void (*UnregisterDeviceEventCallback)(PluginDeviceEventCallback callback);
};

constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID{0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

/// The registry's record. The registry exists from the start-up callbacks (order -1) to
/// shut-down; the graphics interface is registered at order 0.
PluginInterfaces& GetPluginInterfaces();
/// Creates the registry unless it exists / frees it and its entries.
void CreatePluginInterfaceRegistry();
void DestroyPluginInterfaceRegistry();
/// Registers the graphics interface in the registry.
void RegisterPluginGraphicsInterface();

/// Appends to the engine's device-event list; a full list (64) logs "Callback registration
/// failed. Increase kMaxCallback." and stores nothing.
void RegisterDeviceEventCallback(PluginDeviceEventCallback callback);
/// Removes the first entry equal to the callback, keeping the order of the others.
void UnregisterDeviceEventCallback(PluginDeviceEventCallback callback);
/// The renderer type GetRenderer answers.
int32_t GetPluginRendererType();

/// A device event: event 0 stores the renderer type for GetRenderer; then every
/// device-event callback runs in order with (event type, renderer type), then the
/// device-event function of every loaded native plug-in that has one.
void SendDeviceEvent(int32_t eventType, int32_t rendererType);

// Loaded native plug-ins. The player's plug-in loading fills this table in load order; until
// it exists, whoever loads a plug-in registers its entry points here.

/// A plug-in's device-event entry: (renderer type, event type).
using NativePluginDeviceEventFunc = void (*)(int32_t rendererType, int32_t eventType);
/// A plug-in's render-event entry.
using NativePluginRenderEventFunc = void (*)(int32_t eventId);
/// A plug-in's audio-effect query: points `definitions` at its effect definitions, answers their
/// count.
using NativePluginAudioEffectQuery = int32_t (*)(void** definitions);

struct NativeRenderingPlugin {
  NativePluginDeviceEventFunc deviceEvent = nullptr;
  NativePluginRenderEventFunc renderEvent = nullptr;
  NativePluginAudioEffectQuery audioEffects = nullptr;
};

/// Appends a loaded plug-in; false when the table (64 plug-ins) is full.
bool AddLoadedNativePlugin(const NativeRenderingPlugin& plugin);
/// Forgets every loaded plug-in (shut-down).
void ClearLoadedNativePlugins();
uint32_t GetLoadedNativePluginCount();
/// Whether the function is the render-event entry of a loaded plug-in (null never is).
bool IsLoadedNativePluginRenderEvent(NativePluginRenderEventFunc function);
/// The audio effects of loaded plug-in `index` (the audio module asks); 0 for an index out of
/// range or a plug-in without effects.
int32_t QueryNativePluginAudioEffects(uint32_t index, void** definitions);

/// When a main device exists: for every loaded plug-in with a render-event function, in load
/// order, BeforePluginEvent, the function (event id) and AfterPluginEvent on the
/// render-thread device.
void BroadcastPluginRenderEvent(int32_t eventId);
