#pragma once
// The material (class 21): a shader bound to saved property values, keywords, a render-queue
// override and a tag map, and the object through which every draw sets up a shader pass. The
// saved half is what asset files hold; the run-time half is a SharedMaterialData record that
// render nodes hold references to, so every change first copies it while others hold it.
// Getters read the record's property sheet, built lazily from the shader's defaults overlaid
// with the saved values. Main thread only; only the shared record is read elsewhere.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Materials/VeltoPropertySheet.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderValues/SharedMaterialData.h"

class Shader;
struct PassContext;
struct ChannelBindings;
namespace Glintform {
class Pass;
}

/// Hide flags of the support materials the engine makes for itself.
constexpr uint32_t kEngineSupportObjectHideFlags = 61;

class Material : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(Material, NamedObject)

 public:
  Material(MemoryLabel label, ObjectCreationMode mode);
  ~Material() override;

  // --- creation ----------------------------------------------------------------------------------
  /// A new run-time material (reset, then woken with mode 4).
  static Material* CreateObject(MemoryLabel label = kMemBaseObject);
  /// Named after the shader, drawing with it, defaults built.
  static Material* CreateFromShader(Shader* shader, uint32_t hideFlags);
  /// The source's name and shader, its saved properties merged in, its settings copied.
  static Material* CreateFromMaterial(const Material& source, uint32_t hideFlags);
  /// The material for empty renderer slots (no shader), made once.
  static Material* GetDefault();
  /// A material of the "Standard" shader (else the error shader), made once.
  static Material* GetDefaultStandardMaterial();
  /// A material private to the renderer (instance id); the same one on a second call.
  static Material* InstantiateForRenderer(Material* material, int32_t rendererInstanceID, bool quiet);
  /// Forgets the two cached default materials (class shut-down).
  static void CleanupClass();

  // --- shader, queue, passes ---------------------------------------------------------------------
  /// The referenced shader, else the error shader.
  Shader* GetShader() const;
  int32_t GetShaderInstanceID() const { return m_Shader.GetInstanceID(); }
  void SetShader(Shader* shader);
  int32_t GetRenderQueue() const;
  int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
  void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
  int32_t GetPassCount() const;
  /// Applies pass `pass` of subshader `subShader`; null (the caller skips the pass) when
  /// either index is out of range or the pass applies nothing.
  const ChannelBindings* SetPass(int32_t pass, PassContext& context, int32_t subShader);
  /// SetPass on the shader's active subshader.
  const ChannelBindings* SetPassOfActiveSubShader(int32_t pass, PassContext& context);
  const ChannelBindings* ApplyPass(Glintform::Pass& pass, PassContext& context);
  /// Tag value id of a tag id, -1 when absent.
  int32_t GetTag(int32_t tagId) const;
  void SetTag(int32_t tagId, int32_t valueId) { m_TagMap[tagId] = valueId; }
  int32_t GetOwnerRenderer() const { return m_OwnerRenderer; }

  // --- properties (ids are FastPropertyName values) ----------------------------------------------
  void SetFloat(int32_t id, float value);
  void SetColor(int32_t id, const Vector4f& color);
  void SetColorComponent(int32_t id, int component, float value);
  /// Texture by instance id (0 clears it).
  void SetTexture(int32_t id, int32_t textureInstanceID);
  void SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset);
  void SetTextureScaleOffsetComponent(int32_t id, int component, float value);
  float GetFloat(int32_t id);
  Vector4f GetVector(int32_t id);
  /// The saved texture's instance id, 0 when absent.
  int32_t GetTexture(int32_t id);
  /// Scale x, scale y, offset x, offset y.
  Vector4f GetTextureScaleAndOffset(int32_t id);
  bool HasProperty(int32_t id);
  void CopyPropertiesFromMaterial(Material& source);

  // --- keywords ----------------------------------------------------------------------------------
  void EnableKeyword(const char* name);
  void DisableKeyword(const char* name);
  /// The enabled keyword names, in ascending byte order.
  void GetShaderKeywords(dynamic_array<CoreString>& out) const;
  const CoreString& GetShaderKeywordString() const { return m_ShaderKeywords; }

  // --- shared data -------------------------------------------------------------------------------
  SharedMaterialData& AcquireSharedMaterialData();
  /// Copies the shared data when anyone else holds it.
  void UnshareMaterialData();
  /// The data brought up to date with one reference added for the caller.
  SharedMaterialData* AcquireBuiltSharedData();
  /// The shared data as it is (null before first use); for inspection.
  const SharedMaterialData* PeekSharedMaterialData() const { return m_SharedData; }
  const ShaderPropertySheet& GetProperties();
  VeltoPropertySheet& GetSavedProperties() { return m_SavedProperties; }
  const VeltoPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
  uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
  void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
  const std::map<int32_t, int32_t>& GetTagMap() const { return m_TagMap; }

  // --- object hooks ------------------------------------------------------------------------------
  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  size_t EstimateMemoryUsage() const override;
  /// Marks the shader and every saved texture as referenced.
  template <class Visitor>
  void MarkDependencies(Visitor&& mark) const {
    mark(m_Shader.GetInstanceID());
    for (const auto& entry : m_SavedProperties.texEnvs) mark(entry.second.texture);
  }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  void BuildShaderDefaults();
  void UpdateStateHashes();
  void ClearPassCaches();
  void ResetPropertySheet();
  void MarkStateHashesStale();
  void NotePropertyChanged(int32_t id);
  void RebuildKeywordString();
  void ParseKeywordString();
  void CopySettingsFrom(Material& source);
  /// What every setter does first: defaults built, data private, values-changed set.
  SharedMaterialData& PrepareForWrite();
  /// The resolved shader (no error-shader substitute), null when none.
  Shader* ResolveShader() const;

  PPtr<Shader> m_Shader;
  int32_t m_CustomRenderQueue = -1;
  int32_t m_OwnerRenderer = 0;
  VeltoPropertySheet m_SavedProperties;
  CoreString m_ShaderKeywords;
  uint32_t m_LightmapFlags = 5;
  SharedMaterialData* m_SharedData = nullptr;
  std::map<int32_t, int32_t> m_TagMap;
};

/// Records the material class's implementation (before the class list registers).
void RegisterMaterialClasses();
