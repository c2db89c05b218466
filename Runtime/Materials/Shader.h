#pragma once
// The shader asset (class 48): shader text in the description language plus the compiled programs
// beside it ("m_SubProgramBlob", LZ4-compressed). After loading, or when the text is replaced, the
// text is built into the runtime shader; a shader that yields nothing usable draws with the error
// shader's runtime form. The error and clear shaders come from the built-in resources (graphics
// start-up finds the error shader there). The text is the TextAsset part (class 49). The compressed
// blob is kept and decompressed for each parse. Shaders whose programs fail while drawing are
// queued (QueueRevalidate, QueueSwitchToDefault) and re-validated or switched to the default
// between renders, once a frame by the player loop (ProcessPendingShaderChanges).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TextAsset.h"

namespace Glintform {
class LoadedShader;
class Pass;
}  // namespace Glintform

class Shader : public TextAsset, public ShaderBuildOwner {
  VELTO_DECLARE_OBJECT_CLASS(Shader, TextAsset)

 public:
  Shader(MemoryLabel label, ObjectCreationMode mode);
  ~Shader() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void CompleteLoadedData() override;
  /// The name the shader text declares.
  const char* GetName() const override { return m_ShaderName.c_str(); }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Replaces the text and builds it; true when the shader is usable on this device.
  bool SetScriptText(const char* text, size_t length);
  void SetScriptText(const CoreString& text) override { SetScriptText(text.c_str(), text.size()); }
  /// The declared name (a plain text asset has none).
  const char* GetScriptClassName() const override { return m_ShaderName.c_str(); }
  const CoreString& GetScriptText() const { return m_Script; }
  void EnsureParsed();
  void Parse();
  void AfterParse();

  bool IsSupported() const;
  Glintform::LoadedShader* GetLoadedShader() const { return m_LoadedShader; }
  int32_t GetActiveSubShaderIndex() const;
  int32_t FindSubShaderByTag(int32_t tagId, int32_t valueId) const;
  Glintform::Pass* GetPassWithFallback(int32_t subShaderIndex, int32_t& passIndex) const;
  bool GetDisableBatching(float lodFade) const;
  /// The first pass lit as "SHADOWCASTER" (cached at parse), null when none.
  const Glintform::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }

  // ShaderBuildOwner
  /// While this shader is being built, the name its text declares.
  const char* GetShaderName() const override;
  int32_t GetOwnerInstanceId() const override { return GetInstanceID(); }
  bool IsOwnerPersistent() const override { return IsPersistent(); }
  bool GetSubProgramBlobEntry(uint32_t index, const uint8_t*& begin, const uint8_t*& end) const override;

  /// Sets the compressed program blob and its decompressed size (the packer and tests).
  void SetCompressedProgramBlob(const uint8_t* bytes, size_t size, uint32_t decompressedSize);
  const dynamic_array<uint8_t>& GetCompressedProgramBlob() const { return m_CompressedBlob; }
  uint32_t GetDecompressedBlobSize() const { return m_DecompressedSize; }

  ShaderDependencyList& GetDependencies() { return m_Dependencies; }
  bool IsBaked() const { return m_IsBaked; }

  static Shader* GetErrorShader();
  static Shader* GetClearShader();
  static Glintform::LoadedShader* GetDefaultLoadedShader();
  static void ReleaseDefaultLoadedShader();
  static void CleanupModule();
  /// Resolves a name for fallbacks and pass references: among the dependencies only when
  /// baked, else through the name lookup, recording what it found.
  static Shader* FindByName(const char* name, ShaderDependencyList* dependencies, bool dependenciesOnly);

  static void QueueSwitchToDefault(Shader* shader);
  static void QueueRevalidate(Shader* shader);
  static void ProcessPendingShaderChanges();
  /// The instance ids waiting for re-validation and for the switch to the default, in order.
  static const std::vector<int32_t>& GetPendingRevalidations();
  static const std::vector<int32_t>& GetPendingSwitchesToDefault();

  /// How shaders are found by name outside baked dependencies (the name map installs it).
  using NameLookup = Shader* (*)(const char* name);
  static void SetNameLookup(NameLookup lookup);

 private:
  void ClearShadowCasterCache();
  bool DecompressBlob();

  Glintform::LoadedShader* m_LoadedShader = nullptr;
  Glintform::Pass* m_ShadowCasterPass = nullptr;
  int32_t m_ShadowCasterPassIndex = 0;
  CoreString m_ShaderName;
  // The compressed blob stays with the asset (a re-parse or a save keeps its programs); the
  // decompressed form lives only while a parse runs.
  dynamic_array<uint8_t> m_CompressedBlob = dynamic_array<uint8_t>(kMemDynamicArray);
  uint32_t m_DecompressedSize = 0;
  dynamic_array<uint8_t> m_ProgramData = dynamic_array<uint8_t>(kMemDynamicArray);
  ShaderDependencyList m_Dependencies;
  bool m_IsBaked = false;
  bool m_NeedsParse = false;
};

/// Records the shader class's implementation; call before the class registry registers the
/// class list.
void RegisterShaderClasses();
