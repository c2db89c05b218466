#pragma once
// The render-target clears' shader (GraphicsHelper.h) drawn with the built-in clear shader asset
// ("Internal-Clear.shader", 8 passes): pass (clear flags AND 7) of its active subshader, applied
// against the shared pass context. Graphics start-up installs it in place of the host's own.

#include "Runtime/Textures/GraphicsHelper.h"

class Shader;

class BuiltinClearShader : public ClearShader {
 public:
  /// Where the asset comes from (the built-in resources by default).
  using AssetSource = Shader* (*)();
  explicit BuiltinClearShader(AssetSource source = nullptr) : m_Source(source) {}

  /// Passes of the clear shader asset's active subshader; 0 without the asset.
  int32_t GetActivePassCount() const override;
  /// Applies the pass on the main device; false without the asset or a vertex program.
  bool ApplyPass(GfxDevice& device, int32_t pass, const ShaderPropertySheet* properties,
                 const VertexInputAssignment*& inputs) override;

 private:
  Shader* Asset() const;
  AssetSource m_Source;
};

/// Installs the built-in clear shader when the clear shader asset loads, keeping the one it
/// replaces; the uninstall puts that one back.
void InstallBuiltinClearShader();
void UninstallBuiltinClearShader();
