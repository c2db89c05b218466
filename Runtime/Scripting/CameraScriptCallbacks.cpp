/*
 * Forwards the three camera events to static managed methods, passing the camera's wrapper as the
 * only argument. One static host object is handed to the camera code on install and withdrawn on
 * uninstall.
 */
#include "Runtime/Scripting/CameraScriptCallbacks.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

class ManagedCameraEvents final : public CameraScriptHost {
 public:
  bool IsScriptingAvailable() const override { return RuntimeApi::IsInitialized(); }
  // A raising listener is logged against the camera; rendering goes on.
  void Invoke(CameraScriptEvent event, Camera& camera) override {
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Any event other than pre-cull and pre-render selects the post-render method.
    const ScriptingMethodPtr method = event == kCameraFireOnPreCull     ? core.cameraFireOnPreCull
                                      : event == kCameraFireOnPreRender ? core.cameraFireOnPreRender
                                                                        : core.cameraFireOnPostRender;
    // The slot is null when the engine assembly lacks the method; the event is then dropped.
    if (method.IsNull()) return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(&camera));
    invocation.instanceIDForException = camera.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
  }
};

ManagedCameraEvents s_CameraEvents;

}  // namespace

void InstallCameraScriptCallbacks() { SetCameraScriptHost(&s_CameraEvents); }
// Withdraws whichever host is set, without checking that it is this one.
void UninstallCameraScriptCallbacks() { SetCameraScriptHost(nullptr); }
