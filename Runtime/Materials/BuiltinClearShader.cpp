/*
 * Lets render-target clears draw with passes of a shader asset by standing in as the current
 * ClearShader. Each call looks the asset up again through Asset and checks it with
 * ClearShaderForm, so nothing loaded is cached here. Install and uninstall share the saved
 * predecessor and the installed flag.
 */
#include "Runtime/Materials/BuiltinClearShader.h"

#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"

namespace {
BuiltinClearShader s_BuiltinClearShader;
ClearShader* s_Replaced = nullptr;
bool s_Installed = false;

// Null for an asset that is missing, unsupported or without subshaders, so callers may ask for the
// active subshader once this succeeds.
Glintform::LoadedShader* ClearShaderForm(Shader* asset) {
  if (!asset || !asset->IsSupported()) return nullptr;
  Glintform::LoadedShader* loaded = asset->GetLoadedShader();
  return loaded && !loaded->subShaders.empty() ? loaded : nullptr;
}
}  // namespace

Shader* BuiltinClearShader::Asset() const { return m_Source ? m_Source() : Shader::GetClearShader(); }

int32_t BuiltinClearShader::GetActivePassCount() const {
  Glintform::LoadedShader* loaded = ClearShaderForm(Asset());
  return loaded ? static_cast<int32_t>(loaded->GetActiveSubShader().passes.size()) : 0;
}

bool BuiltinClearShader::ApplyPass(GfxDevice&, int32_t pass, const ShaderPropertySheet* properties,
                                   const VertexInputAssignment*& inputs) {
  inputs = nullptr;
  Shader* asset = Asset();
  Glintform::LoadedShader* loaded = ClearShaderForm(asset);
  PassContext* context = GetSharedPassContext();
  if (!loaded || !context) return false;
  const std::vector<Glintform::Pass*>& passes = loaded->GetActiveSubShader().passes;
  if (pass < 0 || pass >= static_cast<int32_t>(passes.size())) return false;
  const ShaderSubProgram* vertex = nullptr;
  passes[pass]->ApplyPass(0, properties ? properties : loaded->defaultProperties, *context, asset, pass, &vertex);
  if (!vertex) return false;
  // A vertex subprogram without a GPU program still counts as success, but leaves inputs null.
  inputs = vertex->gpuProgram ? &vertex->inputAssignment : nullptr;
  return true;
}

void InstallBuiltinClearShader() {
  if (s_Installed || !ClearShaderForm(Shader::GetClearShader())) return;
  // Saved before the swap, or the uninstall would put this shader back.
  s_Replaced = GetClearShader();
  SetClearShader(&s_BuiltinClearShader);
  s_Installed = true;
}

void UninstallBuiltinClearShader() {
  if (!s_Installed) return;
  // A shader that someone else has set since then stays in place.
  if (GetClearShader() == &s_BuiltinClearShader) SetClearShader(s_Replaced);
  s_Replaced = nullptr;
  s_Installed = false;
}
