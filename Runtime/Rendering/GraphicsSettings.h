#pragma once
// The project-wide manager that names the shaders the renderer needs beyond the scene's own
// materials: the shaders of the built-in deferred passes, shaders every build carries, and the
// shader variant collections prepared at graphics start-up. Its class registration also starts
// and stops the camera list manager. Lives in manager slot 6.

#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"

inline constexpr char kShaderVariantCollectionPPtrTypeName[] = "PPtr<ShaderVariantCollection>";
/// A reference to a shader variant collection (its class is not part of this build).
using ShaderVariantCollectionReference = PPtrByClassID<-1, kShaderVariantCollectionPPtrTypeName>;

/// How one built-in pass gets its shader. The reference is held first in memory; the mode is
/// serialized first.
struct BuiltinShaderSettings {
  ShaderReference m_Shader;
  int32_t m_Mode = 1;

  static const char* GetTypeString() { return "BuiltinShaderSettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
  }
};

/// Per-platform shader options.
struct PlatformShaderSettings {
  bool useScreenSpaceShadows = false;

  static const char* GetTypeString() { return "PlatformShaderSettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
    transfer.Align();
  }
};

/// The built-in shader kinds of GetBuiltinShaderSettings.
enum BuiltinShaderKind : int32_t {
  kBuiltinShaderDeferred = 0,
  kBuiltinShaderDeferredReflections = 1,
  kBuiltinShaderLegacyDeferred = 2,
};

class GraphicsSettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)

 public:
  GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);
  ~GraphicsSettings() override;

  /// Modes back to 1 and the flag cleared; shader references and lists stay.
  void ResetToDefaults() override;

  /// The record of the kind; any kind other than 1 and 2 answers the deferred record.
  const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind) const;
  BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind);
  const dynamic_array<ShaderReference>& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
  dynamic_array<ShaderReference>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
  const dynamic_array<ShaderVariantCollectionReference>& GetPreloadedShaders() const { return m_PreloadedShaders; }
  dynamic_array<ShaderVariantCollectionReference>& GetPreloadedShaders() { return m_PreloadedShaders; }
  const PlatformShaderSettings& GetShaderSettings() const { return m_ShaderSettings; }
  PlatformShaderSettings& GetShaderSettings() { return m_ShaderSettings; }

  /// Warms up each preloaded collection once, in order, skipping empty references.
  void WarmUpPreloadedShaders();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Class callbacks: the camera list manager's start-up and shut-down.
  static void InitializeClass();
  static void CleanupClass();

 private:
  BuiltinShaderSettings m_Deferred;
  BuiltinShaderSettings m_DeferredReflections;
  BuiltinShaderSettings m_LegacyDeferred;
  dynamic_array<ShaderReference> m_AlwaysIncludedShaders{kMemManager};
  dynamic_array<ShaderVariantCollectionReference> m_PreloadedShaders{kMemManager};
  PlatformShaderSettings m_ShaderSettings;
  /// Collections already warmed up.
  dynamic_array<int32_t> m_WarmedUpCollections =
      dynamic_array<int32_t>(kMemManager);  // not {label}: that is a one-element list
};

/// The manager in slot 6, or null.
GraphicsSettings* GetGraphicsSettings();

/// Turns a built-in shader setting into a ready material: null without a shader; null and the
/// error "This custom render path shader needs to have at least %i passes." when the shader's
/// active subshader has fewer passes; otherwise the slot holds a material drawing with the
/// shader (made on first use, re-pointed when it drew with another shader) and the answer is
/// the shader.
Object* PrepareRenderPathMaterial(ShaderReference shader, PPtr<Object>& materialSlot, int32_t requiredPasses);
