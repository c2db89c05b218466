#include "Runtime/Materials/ShaderModule.h"

#include <climits>
#include <string>

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Materials/ShaderTags.h"

namespace {
bool s_GlobalsInitialized = false;

void InitializeCallback(void*) { InitializeShaderModule(); }
void CleanupCallback(void*) { CleanupShaderModule(); }
// After the built-in keywords' own table entry (order 0, below the device in ShaderValues).
StartupCallbackRegistration s_ShaderModuleRegistration(&InitializeCallback, &CleanupCallback, 1);
}  // namespace

void InitializeShaderModule() { InitializeShaderTags(); }

void CleanupShaderModule() {
  RestoreCurrentShaderName(std::string());
  CleanupShaderTags();
}

void InitializeShaderModuleGlobals() {
  if (s_GlobalsInitialized) return;
  s_GlobalsInitialized = true;
  Glintform::SetGlobalMaximumLOD(INT_MAX);
}

void CleanupShaderModuleGlobals() {
  s_GlobalsInitialized = false;
  RestoreCurrentShaderName(std::string());
}
