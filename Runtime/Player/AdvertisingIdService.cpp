#include "Runtime/Player/AdvertisingIdService.h"

#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/Scripting/ManagedExceptionLogging.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace {

RuntimeStatic<AdvertisingIdService> g_Service(kMemDefault, 16, "", "AdvertisingIdService",
                                              kRuntimeStaticCreateAtStartup);

std::mutex g_SettingMutex;
AdvertisingIdentity g_Setting;

}  // namespace

void SetAdvertisingIdentitySetting(const AdvertisingIdentity& identity) {
  std::lock_guard<std::mutex> lock(g_SettingMutex);
  g_Setting = identity;
}

bool GetAdvertisingIdentity(AdvertisingIdentity& identity) {
  std::lock_guard<std::mutex> lock(g_SettingMutex);
  identity = g_Setting;
  return true;
}

void AdvertisingIdService::Query() {
  AdvertisingIdentity identity;
  GetAdvertisingIdentity(identity);
  m_Identifier = identity.identifier;
  m_TrackingEnabled = identity.trackingEnabled;
}

bool AdvertisingIdService::RequestForScript(ScriptingObjectPtr callback) {
  m_ScriptCallbacks.push_back(CreateScriptingGCHandle(callback));
  Query();
  NotifyScriptListeners();
  return true;
}

bool AdvertisingIdService::RequestForListener(IAdsIdListener* listener) {
  {
    std::lock_guard<std::mutex> lock(m_NativeMutex);
    m_NativeListeners.push_back(listener);
  }
  Query();
  NotifyNativeListeners();
  return true;
}

void AdvertisingIdService::NotifyScriptListeners() {
  // A callback may request again; it is answered by its own call, so take the list first.
  std::vector<uint32_t> callbacks;
  callbacks.swap(m_ScriptCallbacks);
  for (uint32_t handle : callbacks) {
    InvokeScriptListener(handle);
    FreeScriptingGCHandle(handle);
  }
}

void AdvertisingIdService::InvokeScriptListener(uint32_t handle) {
  ScriptingObjectPtr target = GetScriptingGCHandleTarget(handle);
  if (!target) return;
  ScriptingInvocation invocation;
  invocation.InitByObject(target, "Invoke");
  invocation.arguments.AddString(m_Identifier);
  invocation.arguments.AddBoolean(m_TrackingEnabled);
  invocation.arguments.AddString(m_Error);
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
  if (exception) LogManagedException(exception, 0);
}

void AdvertisingIdService::NotifyNativeListeners() {
  std::lock_guard<std::mutex> lock(m_NativeMutex);
  for (IAdsIdListener* listener : m_NativeListeners)
    listener->OnAdvertisingId(m_Identifier, m_TrackingEnabled, m_Error);
  m_NativeListeners.clear();
}

AdvertisingIdService* GetAdvertisingIdService() { return g_Service.Get(); }
