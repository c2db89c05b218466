// Internal calls of VeltoEngine.Cloud.Service.CloudService over the native cloud-service
// handlers of the cloud web services manager.
#include "Managed/Engine/CloudService.h"

#include <string>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace {

using ManagedCloudService = VeltoEngine::Cloud::Service::CloudService;
using ManagedCloudServiceConfig = VeltoEngine::Cloud::Service::CloudServiceConfig;
using VeltoEngine::CloudWebService::CloudEvent;
using VeltoEngine::CloudWebService::ServiceConfig;
using VeltoEngine::CloudWebService::WWWRestHeaderMap;

// A null managed string becomes an empty std::string, so optional text such as header entries,
// config keys or the callback's method name never reaches ScriptingStringToUTF8 as null. Null and
// empty look the same afterwards, which is why callers test their required arguments first.
std::string CloudText(ManagedString* text) { return text ? ScriptingStringToUTF8(text) : std::string(); }

[[noreturn]] void RaiseNull(const char* message) { RuntimeApi::RaiseNullReferenceException(message); }

// Raises for a null wrapper and for one without a native handler, which is its state after
// InternalDestroy. The reference returned is borrowed: the count taken in InternalCreate belongs
// to the wrapper, not to the caller.
CloudServiceHandler& Handler(ManagedCloudService* self) {
  if (!self || !self->m_Ptr) RaiseNull(ManagedCloudService::kDestroyedMessage);
  return *self->m_Ptr;
}

// A null array converts as an empty list. Null elements are kept as empty strings instead of being
// dropped, so each later element keeps its index.
WWWRestHeaderMap HeaderPairs(ManagedArrayOf<ManagedString*>* pairs) {
  std::vector<std::string> texts;
  if (pairs)
    for (size_t i = 0; i < size_t(pairs->Length()); ++i) texts.push_back(CloudText((*pairs)[i]));
  WWWRestHeaderMap map;
  CloudServiceHandler::ConvertHeaderPairs(texts, map);
  return map;
}

// Starts from a copy of the current configuration, so a setting not assigned below keeps the
// handler's present value. The assigned ones are replaced outright: a null managed string
// overwrites the old text with an empty one.
ServiceConfig ConvertServiceConfig(ManagedCloudServiceConfig* managed, const ServiceConfig& current) {
  ServiceConfig config = current;
  if (!managed) return config;
  config.maxNumberOfEventInRequest = managed->maxNumberOfEventInRequest;
  config.sessionExpiry = managed->sessionExpiry;
  config.continuousRequestLimit = managed->continuousRequestLimit;
  config.continuousRequestPause = managed->continuousRequestPause;
  config.headerKey = CloudText(managed->headerKey);
  config.eventsKey = CloudText(managed->eventsKey);
  config.eventUrl = CloudText(managed->eventUrl);
  // The copied intervals must go before the managed ones are appended. With {5, 10} current and
  // {1, 2} managed the result is {1, 2}, not {5, 10, 1, 2}; a null managed array leaves the list
  // empty.
  config.retryIntervals.clear();
  if (ManagedArrayOf<int32_t>* intervals = managed->networkFailureRetryIntervals)
    for (size_t i = 0; i < size_t(intervals->Length()); ++i) config.retryIntervals.push_back((*intervals)[i]);
  return config;
}

// A missing manager or an unknown type is only logged, and m_Ptr stays as it was. On a wrapper
// whose m_Ptr is still null, the failure then shows as a raise from Handler at the next call.
void CloudService_CUSTOM_InternalCreate(ManagedCloudService* self, int32_t type) {
  CloudWebServicesManager* manager = FindCloudWebServicesManager();
  CloudServiceHandler* handler = manager ? manager->GetServiceHandler(type) : nullptr;
  if (!handler) {
    ErrorString("Unable to initialize CloudServiceHandler");
    return;
  }
  // The wrapper takes its own reference, which InternalDestroy gives back.
  handler->AddRef();
  self->m_Ptr = handler;
}

// May run more than once: a second call finds m_Ptr null and returns, so an explicit destroy
// followed by the finalizer releases the handler once.
void CloudService_CUSTOM_InternalDestroy(ManagedCloudService* self) {
  if (!self || !self->m_Ptr) return;
  CloudServiceHandler* handler = self->m_Ptr;
  // Cleared before the release, so the wrapper never points at a handler whose last reference may
  // just have gone.
  self->m_Ptr = nullptr;
  handler->Release();
}

bool CloudService_CUSTOM_Initialize(ManagedCloudService* self, ManagedString* projectId) {
  // Arguments are tested before the wrapper, so a null project id on a destroyed wrapper raises
  // this message and not the destroyed one. An empty id passes on to the handler.
  if (!projectId) RaiseNull("ProjectId is null");
  return Handler(self).Initialize(CloudText(projectId));
}

bool CloudService_CUSTOM_StartEventHandler(ManagedCloudService* self, ManagedString* sessionInfo, int32_t perBlock,
                                           int32_t interval) {
  if (!sessionInfo) RaiseNull("sessionInfo is null");
  return Handler(self).StartEventHandler(CloudText(sessionInfo), perBlock, interval);
}

bool CloudService_CUSTOM_PauseEventHandler(ManagedCloudService* self, bool flush) {
  return Handler(self).PauseEventHandler(flush);
}
bool CloudService_CUSTOM_StopEventHandler(ManagedCloudService* self) { return Handler(self).StopEventHandler(); }

bool CloudService_CUSTOM_InternalStartEventDispatcher(ManagedCloudService* self, ManagedCloudServiceConfig* config,
                                                      ManagedArrayOf<ManagedString*>* headers) {
  if (!config) RaiseNull("serviceConfig is null");
  // Resolved once, because the same handler supplies the base configuration for the merge and is
  // then started with the result.
  CloudServiceHandler& handler = Handler(self);
  return handler.StartEventDispatcher(ConvertServiceConfig(config, handler.GetConfig()), HeaderPairs(headers));
}

bool CloudService_CUSTOM_PauseEventDispatcher(ManagedCloudService* self) {
  return Handler(self).PauseEventDispatcher();
}
bool CloudService_CUSTOM_StopEventDispatcher(ManagedCloudService* self) { return Handler(self).StopEventDispatcher(); }
void CloudService_CUSTOM_ResetNetworkRetryIndex(ManagedCloudService* self) { Handler(self).ResetNetworkRetryIndex(); }

// The reference from Create is dropped whether or not the event was queued, so a queue that holds
// the event beyond this call needs a reference of its own.
bool CloudService_CUSTOM_QueueEvent(ManagedCloudService* self, ManagedString* eventData, int32_t flags) {
  if (!eventData) RaiseNull("eventData is null");
  CloudServiceHandler& handler = Handler(self);
  // The flags keep their bit pattern in the cast: -1 arrives as 0xFFFFFFFF.
  CloudEvent* event = CloudEvent::Create(CloudText(eventData), uint32_t(flags));
  const bool queued = handler.QueueEvent(event);
  event->Release();
  return queued;
}

// The handle is made only after the null tests and the Handler lookup, since a raise from those
// would leave it with no owner. It then travels with the request, and 0 stands for no target.
bool CloudService_CUSTOM_InternalSaveFileFromServer(ManagedCloudService* self, ManagedString* fileName,
                                                    ManagedString* url, ManagedArrayOf<ManagedString*>* headers,
                                                    ScriptingObjectPtr target, ManagedString* methodName) {
  if (!fileName) RaiseNull("fileName is null");
  if (!url) RaiseNull("url is null");
  CloudServiceHandler& handler = Handler(self);
  // The download keeps its target alive until the callback has run.
  const uint32_t handle = target ? CreateScriptingGCHandle(target) : 0;
  return handler.SaveFileFromServer(CloudText(fileName), CloudText(url), HeaderPairs(headers), handle,
                                    CloudText(methodName));
}

bool CloudService_CUSTOM_SaveFile(ManagedCloudService* self, ManagedString* fileName, ManagedString* data) {
  if (!fileName) RaiseNull("fileName is null");
  if (!data) RaiseNull("data is null");
  return Handler(self).SaveFile(CloudText(fileName), CloudText(data));
}

// A failed restore gives a null string, while a file restored with no contents still goes through
// string creation, so the two cases take separate paths.
ManagedString* CloudService_CUSTOM_RestoreFile(ManagedCloudService* self, ManagedString* fileName) {
  if (!fileName) RaiseNull("fileName is null");
  std::string contents;
  if (!Handler(self).RestoreFile(CloudText(fileName), contents)) return nullptr;
  return CreateScriptingStringFromUTF8(contents.data(), contents.size());
}

ManagedString* CloudService_Get_Custom_PropServiceFolderName(ManagedCloudService* self) {
  const std::string& folder = Handler(self).GetServiceFolder();
  return CreateScriptingStringFromUTF8(folder.data(), folder.size());
}

// The managed method is found by name on the target and must accept file name, tag, changed flag
// and status in exactly this order. With no object behind the handle, or no method of that name,
// the report is dropped silently.
void InvokeDownloadCallback(uint32_t target, const std::string& method, const std::string& fileName,
                            const std::string& eTag, bool changed, int32_t status) {
  ScriptingObjectPtr object = GetScriptingGCHandleTarget(target);
  if (!object) return;
  ScriptingInvocation invocation;
  invocation.InitByObject(object, method.c_str());
  if (!invocation.scriptingMethod) return;
  invocation.arguments.AddString(fileName);
  invocation.arguments.AddString(eTag);
  invocation.arguments.AddBoolean(changed);
  invocation.arguments.AddInt(status);
  // The exception is caught in a local that is not read here, so it does not reach the download
  // code through this function.
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

// Installed once the managed engine's internal calls are: downloads reach managed targets.
const bool s_DownloadCallbackInstalled = [] {
  // Pairs the invoker with the function that frees handles such as those made by
  // InternalSaveFileFromServer. The bool exists only so that the lambda runs during static
  // initialisation.
  SetCloudDownloadCallback(CloudDownloadCallback{&InvokeDownloadCallback, &FreeScriptingGCHandle});
  return true;
}();

}  // namespace

// Covers wrappers that were never destroyed explicitly.
void VeltoEngine::Cloud::Service::CloudService::Finalize() { InternalDestroy(); }

// The quoted name is what ties a function to its managed method, so a renamed managed method needs
// the same change here.
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::InternalCreate", CloudService_CUSTOM_InternalCreate);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::InternalDestroy", CloudService_CUSTOM_InternalDestroy);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::Initialize", CloudService_CUSTOM_Initialize);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::StartEventHandler", CloudService_CUSTOM_StartEventHandler);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::PauseEventHandler", CloudService_CUSTOM_PauseEventHandler);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::StopEventHandler", CloudService_CUSTOM_StopEventHandler);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::InternalStartEventDispatcher",
                    CloudService_CUSTOM_InternalStartEventDispatcher);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::PauseEventDispatcher",
                    CloudService_CUSTOM_PauseEventDispatcher);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::StopEventDispatcher",
                    CloudService_CUSTOM_StopEventDispatcher);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::ResetNetworkRetryIndex",
                    CloudService_CUSTOM_ResetNetworkRetryIndex);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::QueueEvent", CloudService_CUSTOM_QueueEvent);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::InternalSaveFileFromServer",
                    CloudService_CUSTOM_InternalSaveFileFromServer);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::SaveFile", CloudService_CUSTOM_SaveFile);
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::RestoreFile", CloudService_CUSTOM_RestoreFile);
// A property is bound under its getter's name, with the get_ prefix.
VELTO_INTERNAL_CALL("VeltoEngine.Cloud.Service.CloudService::get_serviceFolderName",
                    CloudService_Get_Custom_PropServiceFolderName);
