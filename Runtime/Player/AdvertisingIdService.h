#pragma once
// Answers requests for the device's advertising identifier and its tracking-enabled flag, from
// managed callbacks (the Application binding) and native listeners (the hardware-statistics
// reporter). The platform query is synchronous, so every request is answered before the request
// call returns. The managed list is main-thread only; the native list is guarded by a mutex.

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"

class IAdsIdListener {
 public:
  virtual ~IAdsIdListener() = default;
  virtual void OnAdvertisingId(const std::string& identifier, bool trackingEnabled, const std::string& error) = 0;
};

/// What the platform answers for the identity: a setting (the host's), empty and not tracking
/// unless set; the platform has no built-in identifier.
struct AdvertisingIdentity {
  std::string identifier;
  bool trackingEnabled = false;
};
void SetAdvertisingIdentitySetting(const AdvertisingIdentity& identity);
/// Fills the identity from the setting; always succeeds.
bool GetAdvertisingIdentity(AdvertisingIdentity& identity);

class AdvertisingIdService {
 public:
  /// Queues a handle to the managed callback, queries, and invokes every queued callback's
  /// "Invoke" with (identifier, tracking flag, error text).
  bool RequestForScript(ScriptingObjectPtr callback);
  bool RequestForListener(IAdsIdListener* listener);

 private:
  void Query();
  void NotifyScriptListeners();
  void InvokeScriptListener(uint32_t handle);
  void NotifyNativeListeners();

  std::string m_Identifier;
  bool m_TrackingEnabled = false;
  std::string m_Error;  // never set on this platform
  std::vector<uint32_t> m_ScriptCallbacks;
  std::vector<IAdsIdListener*> m_NativeListeners;
  std::mutex m_NativeMutex;
};

/// The service, from the start-up callbacks to the shutdown callbacks.
AdvertisingIdService* GetAdvertisingIdService();
