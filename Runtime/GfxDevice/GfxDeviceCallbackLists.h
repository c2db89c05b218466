#pragma once
// The device layer's two static callback lists, empty at start-up, through which subsystems
// refresh what they keep of the device when it is re-created (a device started after an
// earlier one of this process): first every cache of device objects is dropped, then the
// device resources that subsystems own are rebuilt. Main thread.

#include "Runtime/Core/Callbacks/CallbackList.h"

struct GfxDeviceCallbackLists {
  CallbackList<void()> dropDeviceCaches;
  CallbackList<void()> rebuildDeviceResources;
};
GfxDeviceCallbackLists& GetGfxDeviceCallbackLists();
/// Runs both lists in order (StartGraphicsDevice does when the device is re-created).
void RunGfxDeviceRecreatedCallbacks();
