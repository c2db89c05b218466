// Sections: the serialized shapes of the saved properties and the tag map; creation; shader, queue,
// passes; shared data; properties; keywords; object hooks.

#include "Runtime/Materials/Material.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Hash/MurmurHash2.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderPropertyLookup.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

// Both statics are created on first request and are plain pointers without a counted reference.
// The destructor clears the one that points at the dying material, so a later getter call creates
// a fresh one instead of returning a dangling pointer.
Material* s_DefaultMaterial = nullptr;
Material* s_DefaultStandardMaterial = nullptr;
// Both hash helpers below share this seed. The hashes live in SharedMaterialData and Transfer does
// not store them.
constexpr uint32_t kStateHashSeed = 0x9747B28Cu;

// A string literal cannot be a template argument, so the type name needs a named array that can be
// passed to PPtrByClassID.
inline constexpr char kTexturePPtrTypeName[] = "PPtr<Texture>";
using TextureReference = PPtrByClassID<kTextureClassID, kTexturePPtrTypeName>;

// --- the serialized shapes of the saved properties and the tag map -------------------------------

/// A property map as stored: "map" of "pair" elements in the stored order.
template <class T>
struct SerializedMap : std::vector<T> {};

// Wraps the string one level deeper than a plain key, so the stored path to a property's name is
// first.name.
struct SerializedPropertyName {
  CoreString name;
  static const char* GetTypeString() { return "FastPropertyName"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(name, "name");
    // A string may end on any byte, so the stream is padded before the value that follows. Reading
    // and writing share this method and therefore stay in step.
    transfer.Align();
  }
};

// The strings here name the stored type and fields, independently of the C++ names. Changing one
// changes the data layout. The texture travels as an object reference, while VeltoTexEnv holds a
// bare instance ID.
struct SerializedTexEnv {
  TextureReference m_Texture;
  Vector2f m_Scale = Vector2f(1.0f, 1.0f);
  Vector2f m_Offset = Vector2f(0.0f, 0.0f);
  static const char* GetTypeString() { return "VeltoTexEnv"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
  }
};

// The runtime keeps colours as Vector4f. ToSerialized and FromSerialized map x, y, z, w to r, g,
// b, a in that order.
struct SerializedColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  static const char* GetTypeString() { return CommonString::ColorRGBA; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(r, "r");
    transfer.Transfer(g, "g");
    transfer.Transfer(b, "b");
    transfer.Transfer(a, "a");
  }
};

template <class Value>
struct SerializedPropertyPair {
  SerializedPropertyName first;
  // The braces value-initialise the member, so a float starts at 0 instead of being indeterminate.
  Value second{};
  static const char* GetTypeString() { return CommonString::pair; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
  }
};

// Here the keys are bare strings, so the pair aligns after each one itself. In
// SerializedPropertyPair the name type does that for the key.
struct SerializedStringPair {
  CoreString first;
  CoreString second;
  static const char* GetTypeString() { return CommonString::pair; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Align();
    transfer.Transfer(second, "second");
    transfer.Align();
  }
};

struct SerializedSavedProperties {
  SerializedMap<SerializedPropertyPair<SerializedTexEnv>> m_TexEnvs;
  SerializedMap<SerializedPropertyPair<float>> m_Floats;
  SerializedMap<SerializedPropertyPair<SerializedColor>> m_Colors;
  static const char* GetTypeString() { return "VeltoPropertySheet"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(2);
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
  }
};

/// The saved maps in name order, as files list them.
SerializedSavedProperties ToSerialized(const VeltoPropertySheet& saved) {
  // Each id is written as its name and looked up again by name in FromSerialized, so stored data
  // does not depend on how ids are numbered.
  SerializedSavedProperties out;
  VeltoPropertySheet::SortedList<VeltoTexEnv> envs;
  saved.SortedTexEnvs(envs);
  for (const auto& [id, env] : envs) {
    SerializedPropertyPair<SerializedTexEnv> pair;
    pair.first.name = FastPropertyName::GetName(id);
    pair.second.m_Texture = TextureReference(env.texture);
    pair.second.m_Scale = env.scale;
    pair.second.m_Offset = env.offset;
    out.m_TexEnvs.push_back(pair);
  }
  VeltoPropertySheet::SortedList<float> floats;
  saved.SortedFloats(floats);
  for (const auto& [id, value] : floats) {
    SerializedPropertyPair<float> pair;
    pair.first.name = FastPropertyName::GetName(id);
    pair.second = value;
    out.m_Floats.push_back(pair);
  }
  VeltoPropertySheet::SortedList<Vector4f> colors;
  saved.SortedColors(colors);
  for (const auto& [id, value] : colors) {
    SerializedPropertyPair<SerializedColor> pair;
    pair.first.name = FastPropertyName::GetName(id);
    // Plain copy of the four components, with no colour-space conversion.
    pair.second = SerializedColor{value.x, value.y, value.z, value.w};
    out.m_Colors.push_back(pair);
  }
  return out;
}

/// Refills each map from the stored entries; the first entry of a name wins.
void FromSerialized(const SerializedSavedProperties& in, VeltoPropertySheet& saved) {
  // Clearing first makes the stored entries replace the map, so a property missing from them does
  // not survive from the previous contents.
  saved.texEnvs.clear();
  for (const auto& pair : in.m_TexEnvs) {
    // An entry without a name has no property to belong to and is dropped. The float and colour
    // loops do the same.
    if (pair.first.name.empty()) continue;
    VeltoTexEnv env;
    env.texture = pair.second.m_Texture.GetInstanceID();
    env.scale = pair.second.m_Scale;
    env.offset = pair.second.m_Offset;
    // emplace leaves an existing key alone, which is what gives the first of two equal names
    // precedence. Assigning through operator[] would give it to the last.
    saved.texEnvs.emplace(FastPropertyName::IdForName(pair.first.name.c_str()), env);
  }
  saved.floats.clear();
  for (const auto& pair : in.m_Floats)
    if (!pair.first.name.empty())
      saved.floats.emplace(FastPropertyName::IdForName(pair.first.name.c_str()), pair.second);
  saved.colors.clear();
  for (const auto& pair : in.m_Colors) {
    if (pair.first.name.empty()) continue;
    const SerializedColor& c = pair.second;
    saved.colors.emplace(FastPropertyName::IdForName(pair.first.name.c_str()), Vector4f(c.r, c.g, c.b, c.a));
  }
}

/// Hash of the values the shadow-caster pass's programs read, with the keywords.
uint32_t ComputeProgramValuesHash(const Glintform::Pass& pass, const ShaderKeywordSet& keywords,
                                  const ShaderPropertySheet* first, const ShaderPropertySheet* second) {
  std::vector<float> values;
  // Two 64-bit keyword words make 4 floats and each property adds 4 more. With three properties
  // the buffer holds 4 + 12 = 16 floats, so 64 bytes are hashed.
  values.reserve(pass.usedProperties.size() * 4 + 4);
  for (int word = 0; word < 2; ++word) {
    uint64_t bits = keywords.bits[word];
    float pieces[2];
    // The bits are copied, not converted. A numeric conversion to float would round, for example
    // turning 16777217 into 16777216, and different keyword sets could then hash alike.
    std::memcpy(pieces, &bits, sizeof(bits));
    values.push_back(pieces[0]);
    values.push_back(pieces[1]);
  }
  // Only the values go into the buffer, not the ids, so their order carries the meaning. Hashes
  // are comparable between materials only when they come from the same property list.
  for (uint32_t id : pass.usedProperties) {
    PropertyLocation location;
    const Vector4f& v = ShaderPropertyLookup::GetVector(first, second, int32_t(id), location);
    values.insert(values.end(), {v.x, v.y, v.z, v.w});
  }
  return MurmurHash2(values.data(), values.size() * sizeof(float), kStateHashSeed);
}

// Hashes one float per listed property, in list order, so two ids give 8 bytes. With no ids the
// result is the fixed value 0, which all materials of a shader without property-driven state then
// share.
uint32_t ComputeShaderStateHash(const std::vector<int32_t>& ids, const ShaderPropertySheet* first,
                                const ShaderPropertySheet* second) {
  if (ids.empty()) return 0;
  std::vector<float> values(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    PropertyLocation location;
    values[i] = ShaderPropertyLookup::GetFloat(first, second, ids[i], location);
  }
  return MurmurHash2(values.data(), values.size() * sizeof(float), kStateHashSeed);
}

// Null when there is no shared pass context. UpdateStateHashes passes the result on as the second
// sheet either way.
const ShaderPropertySheet* GlobalSheet() {
  PassContext* context = GetSharedPassContext();
  return context ? &context->properties : nullptr;
}

}  // namespace

// SerializedMap derives from vector only to be a distinct type. This specialisation gives it the
// "map" type string while the container base handles the elements. It stands outside the unnamed
// namespace because a specialisation must be declared in a namespace enclosing its primary
// template.
template <class T>
struct SerializeTraits<SerializedMap<T>> : ContainerSerializeTraitsBase<SerializedMap<T>, T> {
  static const char* GetTypeString() { return CommonString::map; }
};

Material::Material(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Gives up this material's reference if OnBeforeDestroy has not already done so. That hook nulls
// the pointer, so the block is not released twice.
Material::~Material() {
  if (m_SharedData) m_SharedData->Release();
  m_SharedData = nullptr;
  if (s_DefaultMaterial == this) s_DefaultMaterial = nullptr;
  if (s_DefaultStandardMaterial == this) s_DefaultStandardMaterial = nullptr;
}

// --- creation ------------------------------------------------------------------------------------

Material* Material::CreateObject(MemoryLabel label) {
  // dynamic_cast of a null pointer yields null, so the single test below covers both a failed
  // creation and an object of another class.
  Material* material =
      dynamic_cast<Material*>(CreateObjectFromClassID(kMaterialClassID, 0, label, kCreateObjectDefault));
  if (!material) return nullptr;
  material->ResetToDefaults();
  material->OnLoadComplete(kLoadCompleteAfterCopy);
  return material;
}

// CreateObject has already built a sheet before the shader is known, so the defaults are built
// again once m_Shader is set. With a null shader the reference id is 0 and the build falls back to
// the error shader.
Material* Material::CreateFromShader(Shader* shader, uint32_t hideFlags) {
  Material* material = CreateObject(kMemBaseObject);
  if (!material) return nullptr;
  material->SetHideFlags(hideFlags);
  if (shader) material->SetName(shader->GetName());
  material->m_Shader = PPtr<Shader>(shader ? shader->GetInstanceID() : 0);
  material->AcquireSharedMaterialData().shader = shader;
  material->BuildShaderDefaults();
  return material;
}

Material* Material::CreateFromMaterial(const Material& source, uint32_t hideFlags) {
  Material* material = CreateObject(kMemBaseObject);
  if (!material) return nullptr;
  material->SetHideFlags(hideFlags);
  material->SetName(source.GetName());
  material->m_Shader = source.m_Shader;
  material->AcquireSharedMaterialData().shader = source.ResolveShader();
  material->m_SavedProperties.MergeMissing(source.m_SavedProperties);
  // Must follow the shader and saved-property assignments above, because the build reads both.
  material->BuildShaderDefaults();
  // The cast is needed because CopySettingsFrom calls AcquireSharedMaterialData on the source,
  // which may create its block. The source's settings are otherwise only read.
  material->CopySettingsFrom(const_cast<Material&>(source));
  return material;
}

// A failed creation leaves the static null, so the next call tries again.
Material* Material::GetDefault() {
  if (!s_DefaultMaterial) {
    s_DefaultMaterial = CreateObject(kMemBaseObject);
    if (s_DefaultMaterial) s_DefaultMaterial->SetHideFlags(kEngineSupportObjectHideFlags);
  }
  return s_DefaultMaterial;
}

// The shader is chosen once, on the first successful call. If "Standard" cannot be found then, the
// cached material keeps the error shader even when "Standard" turns up later.
Material* Material::GetDefaultStandardMaterial() {
  if (!s_DefaultStandardMaterial) {
    Shader* shader = Shader::FindByName("Standard", nullptr, false);
    if (!shader) shader = Shader::GetErrorShader();
    s_DefaultStandardMaterial = CreateFromShader(shader, kEngineSupportObjectHideFlags);
  }
  return s_DefaultStandardMaterial;
}

// Gives a renderer its own copy and is idempotent per renderer. The copy records the renderer's
// instance ID, so passing it in again with the same ID returns it unchanged, while another
// renderer's ID produces a further copy.
Material* Material::InstantiateForRenderer(Material* material, int32_t rendererInstanceID, bool quiet) {
  if (!material) material = GetDefaultStandardMaterial();
  if (!material) return nullptr;
  if (material->m_OwnerRenderer == rendererInstanceID) return material;
  // This only reports. The copy is still made outside play mode, and `quiet` suppresses just the
  // message.
  if (!quiet && !IsPlayModeActive())
    ErrorStringObject(
        "Instantiating material due to calling renderer.material during edit mode. This will leak materials into "
        "the scene. You most likely want to use renderer.sharedMaterial instead.",
        rendererInstanceID);
  SharedMaterialData& source = material->AcquireSharedMaterialData();
  // Building first means the block copied below already holds a complete sheet, and the saved
  // properties copied at the end match it.
  if (!source.Has(SharedMaterialData::kDefaultsBuilt)) material->BuildShaderDefaults();
  // Procedural materials clone through their own class (sharing textures and package).
  Material* copy = material->GetClassID() == kProceduralMaterialClassID
                       ? static_cast<ProceduralMaterial*>(material)->Clone()
                       : CreateObject(kMemBaseObject);
  if (!copy) return nullptr;
  copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
  copy->m_Shader = material->m_Shader;
  copy->m_OwnerRenderer = rendererInstanceID;
  // Creation gave the copy a block of its own, so that reference is released before the pointer is
  // replaced. Skipping this would leak the block.
  if (copy->m_SharedData) copy->m_SharedData->Release();
  copy->m_SharedData = nullptr;
  // The block is duplicated rather than referenced, so later writes to the instance do not touch
  // the source's values.
  if (material->m_SharedData)
    copy->m_SharedData = NewWithLabel<SharedMaterialData>(kMemMaterial, kMemMaterial, *material->m_SharedData);
  copy->CopySettingsFrom(*material);
  copy->m_SavedProperties = material->m_SavedProperties;
  return copy;
}

// Forgets both materials without destroying them, so the getters create new ones if they are
// called afterwards.
void Material::CleanupClass() {
  s_DefaultMaterial = nullptr;
  s_DefaultStandardMaterial = nullptr;
}

// --- shader, queue, passes -----------------------------------------------------------------------

Shader* Material::ResolveShader() const { return m_Shader.Dereference(); }

// The variant for drawing and for building defaults, with the error shader standing in for a
// missing one. Code that must know whether the material has a shader of its own uses
// ResolveShader, which can return null.
Shader* Material::GetShader() const {
  Shader* shader = ResolveShader();
  return shader ? shader : Shader::GetErrorShader();
}

// The saved properties are kept across the change, so values set under the old shader are applied
// over the new shader's defaults during the build.
void Material::SetShader(Shader* shader) {
  m_Shader = PPtr<Shader>(shader ? shader->GetInstanceID() : 0);
  BuildShaderDefaults();
  // Any earlier custom queue is overwritten with the new shader's own. A shader with queue 3000
  // leaves 3000 here. A null or unloaded shader leaves -1, which makes GetRenderQueue ask the
  // shader each time.
  m_CustomRenderQueue = shader && shader->GetLoadedShader() ? shader->GetLoadedShader()->renderQueue : -1;
  ClearPassCaches();
}

// Zero counts as a custom queue, since only negative values defer to the shader. The final 2000
// equals the initial renderQueue of LoadedShader.
int32_t Material::GetRenderQueue() const {
  if (m_CustomRenderQueue >= 0) return m_CustomRenderQueue;
  Shader* shader = GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  return loaded ? loaded->renderQueue : 2000;
}

int32_t Material::GetPassCount() const {
  Shader* shader = GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  // GetActiveSubShader indexes the vector without a check, so the empty case has to be caught
  // first.
  if (!loaded || loaded->subShaders.empty()) return 0;
  return int32_t(loaded->GetActiveSubShader().passes.size());
}

// The pass index counts within the given subshader. Negative indices are rejected before the
// size_t casts, which would turn them into huge values. A null result covers a bad index as well
// as a shader without a loaded form.
const ChannelBindings* Material::SetPass(int32_t pass, PassContext& context, int32_t subShader) {
  Shader* shader = GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  if (!loaded || subShader < 0 || subShader >= int32_t(loaded->subShaders.size())) return nullptr;
  const Glintform::SubShader& sub = *loaded->subShaders[size_t(subShader)];
  if (pass < 0 || pass >= int32_t(sub.passes.size())) return nullptr;
  return ApplyPass(*sub.passes[size_t(pass)], context);
}

const ChannelBindings* Material::SetPassOfActiveSubShader(int32_t pass, PassContext& context) {
  Shader* shader = GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  // The 0 used without a loaded form is only a filler, because SetPass repeats that test and
  // returns null.
  return SetPass(pass, context, loaded ? loaded->activeSubShader : 0);
}

// Brings the shared block up to date, then applies the pass with the material's keywords merged
// into the context. The steps run in dependency order: sheet, hashes, then the changed flag.
const ChannelBindings* Material::ApplyPass(Glintform::Pass& pass, PassContext& context) {
  // The context is shared with other draws, so its keywords are put back after the pass. Otherwise
  // this material's keywords would leak into whatever is drawn next.
  const ShaderKeywordSet saved = context.keywords;
  SharedMaterialData* data = &AcquireSharedMaterialData();
  if (!data->Has(SharedMaterialData::kDefaultsBuilt)) BuildShaderDefaults();
  if (m_SharedData->Has(SharedMaterialData::kHashesStale)) UpdateStateHashes();
  if (m_SharedData->Has(SharedMaterialData::kValuesChanged)) ClearPassCaches();
  // Fetched again because BuildShaderDefaults and UpdateStateHashes unshare, and that can replace
  // the block the earlier pointer referred to.
  data = m_SharedData;
  // A union, so a material can add keywords but not switch off one the context has enabled.
  // Context bits 0101 with material bits 0010 select variants for 0111.
  context.keywords.bits[0] |= data->keywords.bits[0];
  context.keywords.bits[1] |= data->keywords.bits[1];
  if (GfxDevice* device = GetMainGfxDevice()) device->GetFrameStats().AddSetPassCall();
  // stateHash is the key under which UpdateStateHashes prepared the pass's device states, which is
  // why stale hashes are settled before this call.
  const ChannelBindings* result = pass.ApplyPass(data->stateHash, &data->properties, context);
  context.keywords = saved;
  return result;
}

// Returns -1 for a tag the material does not set itself. The shader's tags are not consulted.
int32_t Material::GetTag(int32_t tagId) const {
  auto found = m_TagMap.find(tagId);
  return found == m_TagMap.end() ? -1 : found->second;
}

// --- shared data ---------------------------------------------------------------------------------

SharedMaterialData& Material::AcquireSharedMaterialData() {
  // A new block starts without kDefaultsBuilt, which is what makes the callers' checks trigger a
  // build.
  if (!m_SharedData) m_SharedData = NewWithLabel<SharedMaterialData>(kMemMaterial, kMemMaterial);
  return *m_SharedData;
}

// Copy-on-write. With a count of 2, this material moves to a copy and the other holder keeps the
// old block with a count of 1. References or pointers obtained from AcquireSharedMaterialData
// before this call may no longer refer to the material's block, so fetch them again afterwards.
void Material::UnshareMaterialData() {
  if (!m_SharedData || m_SharedData->GetRefCount() == 1) return;
  SharedMaterialData* copy = NewWithLabel<SharedMaterialData>(kMemMaterial, kMemMaterial, *m_SharedData);
  m_SharedData->Release();
  m_SharedData = copy;
}

// Hands out a reference the caller must release. While it is held, the count is above 1, so a
// later property or keyword write moves the material to a copy and the holder's values stay as
// they were.
SharedMaterialData* Material::AcquireBuiltSharedData() {
  AcquireSharedMaterialData();
  if (!m_SharedData->Has(SharedMaterialData::kDefaultsBuilt)) BuildShaderDefaults();
  if (m_SharedData->Has(SharedMaterialData::kHashesStale)) UpdateStateHashes();
  if (m_SharedData->Has(SharedMaterialData::kValuesChanged)) ClearPassCaches();
  m_SharedData->AddRef();
  return m_SharedData;
}

// The reference lasts only as long as the current block. A later write or rebuild may replace it.
// Not const, because the first read may build the sheet.
const ShaderPropertySheet& Material::GetProperties() {
  if (!AcquireSharedMaterialData().Has(SharedMaterialData::kDefaultsBuilt)) BuildShaderDefaults();
  return m_SharedData->properties;
}

// Rebuilds the sheet from the shader's defaults and lays the saved values over them. The unshare
// comes first so that other holders of the old block do not see the sheet change.
void Material::BuildShaderDefaults() {
  Shader* shader = GetShader();
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  // Returns without setting kDefaultsBuilt, so a block that was not built yet is tried again on
  // the next access.
  if (!loaded) return;
  UnshareMaterialData();
  SharedMaterialData& data = AcquireSharedMaterialData();
  if (loaded->defaultProperties)
    data.properties.CopyFrom(*loaded->defaultProperties);
  else
    data.properties.Clear();
  // Runs while the sheet holds nothing but shader defaults. Moved after the next line, it would be
  // given a sheet already mixed with saved values.
  m_SavedProperties.AddMissingFromSheet(data.properties);
  m_SavedProperties.ApplyToSheet(data.properties);
  data.shader = shader;
  // Must precede UpdateStateHashes, which returns early while this flag is unset.
  data.Set(SharedMaterialData::kDefaultsBuilt);
  UpdateStateHashes();
}

// Recomputes two hashes: one over the values and keywords the shadow-caster programs use, one over
// the properties that drive render state.
void Material::UpdateStateHashes() {
  UnshareMaterialData();
  SharedMaterialData& data = AcquireSharedMaterialData();
  data.Clear(SharedMaterialData::kHashesStale);
  data.shadowCasterHash = 0;
  // Without a shader reference nothing is hashed: the shadow hash stays 0 and stateHash keeps its
  // previous value. The stale flag is already cleared, so this is not repeated for each pass.
  if (m_Shader.GetInstanceID() == 0 || !data.Has(SharedMaterialData::kDefaultsBuilt)) return;
  Shader* shader = data.shader ? data.shader : GetShader();
  Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  if (!loaded) return;
  const ShaderPropertySheet* global = GlobalSheet();
  if (const Glintform::Pass* caster = shader->GetShadowCasterPass())
    data.shadowCasterHash = ComputeProgramValuesHash(*caster, data.keywords, &data.properties, global);
  data.stateHash = ComputeShaderStateHash(loaded->statePropertyIds, &data.properties, global);
  // Covers the normal passes of every subshader, not just the active one, so a later SetPass on
  // another subshader also finds states under this hash. Use and grab passes are skipped.
  for (Glintform::SubShader* sub : loaded->subShaders)
    for (Glintform::Pass* pass : sub->passes)
      if (pass->GetKind() == Glintform::kPassNormal)
        pass->state.PrepareDeviceStates(data.stateHash, &data.properties, global);
}

void Material::ClearPassCaches() {
  // Only resets the flag that PrepareForWrite, ResetPropertySheet and CopyPropertiesFromMaterial
  // set. The sheet and hashes are left as they are.
  if (m_SharedData) m_SharedData->Clear(SharedMaterialData::kValuesChanged);
}

// Leaves an empty sheet marked as unbuilt, so the next access rebuilds it. It also guarantees that
// m_SharedData exists, which ResetToDefaults relies on.
void Material::ResetPropertySheet() {
  UnshareMaterialData();
  SharedMaterialData& data = AcquireSharedMaterialData();
  data.properties.Clear();
  data.Clear(SharedMaterialData::kDefaultsBuilt);
  data.Set(SharedMaterialData::kValuesChanged);
}

void Material::MarkStateHashesStale() {
  // Defers the work: several changes in a row cost one recomputation, at the next ApplyPass or
  // AcquireBuiltSharedData.
  if (m_SharedData) m_SharedData->Set(SharedMaterialData::kHashesStale);
}

// Every property setter gets its sheet here. The build has to come before the write, since a later
// build refills the sheet from the shader and would discard the new value. The unshare keeps the
// write out of blocks held elsewhere.
SharedMaterialData& Material::PrepareForWrite() {
  if (!AcquireSharedMaterialData().Has(SharedMaterialData::kDefaultsBuilt)) BuildShaderDefaults();
  UnshareMaterialData();
  SharedMaterialData& data = AcquireSharedMaterialData();
  data.Set(SharedMaterialData::kValuesChanged);
  return data;
}

// Marks the hashes stale only when the property feeds one of them. A colour read by the main pass
// alone triggers no rehash. Setters call this after PrepareForWrite, so the flag lands on the
// block that was written.
void Material::NotePropertyChanged(int32_t id) {
  Shader* shader = ResolveShader();
  if (!shader || !m_SharedData || !m_SharedData->Has(SharedMaterialData::kDefaultsBuilt)) return;
  m_SharedData->shader = shader;
  bool stale = false;
  if (const Glintform::Pass* caster = shader->GetShadowCasterPass()) {
    const auto& ids = caster->usedProperties;
    stale = std::find(ids.begin(), ids.end(), uint32_t(id)) != ids.end();
  }
  if (!stale)
    if (const Glintform::LoadedShader* loaded = shader->GetLoadedShader())
      stale = std::find(loaded->statePropertyIds.begin(), loaded->statePropertyIds.end(), id) !=
              loaded->statePropertyIds.end();
  if (stale) m_SharedData->Set(SharedMaterialData::kHashesStale);
}

// --- properties ----------------------------------------------------------------------------------

void Material::SetFloat(int32_t id, float value) {
  // The saved map is updated only where it already has the id, while the sheet is written either
  // way. A value for an id missing from the map lasts until the next BuildShaderDefaults refills
  // the sheet, and Transfer does not store it.
  if (auto found = m_SavedProperties.floats.find(id); found != m_SavedProperties.floats.end()) found->second = value;
  PrepareForWrite().properties.SetFloat(id, false, value);
  NotePropertyChanged(id);
}

void Material::SetColor(int32_t id, const Vector4f& color) {
  if (auto found = m_SavedProperties.colors.find(id); found != m_SavedProperties.colors.end()) found->second = color;
  PrepareForWrite().properties.SetVector(id, color, false);
  NotePropertyChanged(id);
}

void Material::SetColorComponent(int32_t id, int component, float value) {
  // Rejected before either store is touched, so the saved colour and the sheet cannot diverge over
  // a bad index.
  if (component < 0 || component > 3) return;
  if (auto found = m_SavedProperties.colors.find(id); found != m_SavedProperties.colors.end())
    found->second[component] = value;
  PrepareForWrite().properties.SetVectorComponent(id, component, Vector4f(0, 0, 0, 0), false, value);
  NotePropertyChanged(id);
}

void Material::SetTexture(int32_t id, int32_t textureInstanceID) {
  if (auto found = m_SavedProperties.texEnvs.find(id); found != m_SavedProperties.texEnvs.end())
    found->second.texture = textureInstanceID;
  SharedMaterialData& data = PrepareForWrite();
  Shader* shader = ResolveShader();
  // Without a loaded shader of its own, the material only records the id in an existing saved
  // entry. The sheet is left for the next build to fill.
  if (shader && shader->GetLoadedShader()) {
    ShaderTextureSource source;
    // Id 0 and an id that does not resolve both reach the sheet as a null source, though the saved
    // entry keeps the unresolved id.
    const bool bound = textureInstanceID != 0 && ResolveTexEnvTexture(textureInstanceID, source);
    data.properties.SetTexture(id, bound ? &source : nullptr);
  }
  NotePropertyChanged(id);
}

void Material::SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset) {
  if (auto found = m_SavedProperties.texEnvs.find(id); found != m_SavedProperties.texEnvs.end()) {
    found->second.scale = scale;
    found->second.offset = offset;
  }
  PrepareForWrite().properties.SetTextureScaleOffset(id, scale.x, scale.y, offset.x, offset.y);
  NotePropertyChanged(id);
}

void Material::SetTextureScaleOffsetComponent(int32_t id, int component, float value) {
  if (component < 0 || component > 3) return;
  if (auto found = m_SavedProperties.texEnvs.find(id); found != m_SavedProperties.texEnvs.end()) {
    VeltoTexEnv& env = found->second;
    // Components 0 and 1 are the scale, 2 and 3 the offset, matching the order
    // SetTextureScaleAndOffset passes to the sheet. Component 2 therefore writes offset.x.
    float* parts[4] = {&env.scale.x, &env.scale.y, &env.offset.x, &env.offset.y};
    *parts[component] = value;
  }
  PrepareForWrite().properties.SetTextureScaleOffsetComponent(id, component, value);
  NotePropertyChanged(id);
}

float Material::GetFloat(int32_t id) {
  const ShaderPropertySheet& sheet = GetProperties();
  const int index = sheet.FindFloat(id);
  // A missing property reads as 0, the same as one set to 0. HasProperty tells them apart.
  return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

Vector4f Material::GetVector(int32_t id) {
  const ShaderPropertySheet& sheet = GetProperties();
  const int index = sheet.FindVector(id);
  return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(0, 0, 0, 0);
}

int32_t Material::GetTexture(int32_t id) {
  // Called for its side effect: a first build may add entries to the saved map, which is searched
  // next. The id comes from that map because the sheet is given a resolved source instead.
  GetProperties();
  auto found = m_SavedProperties.texEnvs.find(id);
  if (found == m_SavedProperties.texEnvs.end() || found->second.texture == 0) return 0;
  return found->second.texture;
}

// Looks in three places: the sheet's record, the saved entry, then the identity of scale 1 and
// offset 0. A saved scale of (2, 2) and offset of (0.5, 0) comes back as (2, 2, 0.5, 0).
Vector4f Material::GetTextureScaleAndOffset(int32_t id) {
  const ShaderPropertySheet& sheet = GetProperties();
  if (const ShaderTextureRecord* record = sheet.FindTextureValue(id); record && record->scaleOffsetOffset >= 0) {
    Vector4f value;
    // scaleOffsetOffset is a byte offset into the raw value buffer. memcpy reads the four floats
    // without assuming the alignment a Vector4f pointer would need. A negative offset means the
    // record has none.
    std::memcpy(&value, sheet.GetValueBuffer() + record->scaleOffsetOffset, sizeof(float) * 4);
    return value;
  }
  auto found = m_SavedProperties.texEnvs.find(id);
  if (found != m_SavedProperties.texEnvs.end())
    return Vector4f(found->second.scale.x, found->second.scale.y, found->second.offset.x, found->second.offset.y);
  return Vector4f(1, 1, 0, 0);
}

bool Material::HasProperty(int32_t id) { return GetProperties().HasProperty(id); }

// Takes over values and settings but not the shader reference, so the sheet may hold properties
// this material's shader does not declare.
void Material::CopyPropertiesFromMaterial(Material& source) {
  if (&source != this) m_SavedProperties = source.m_SavedProperties;
  UnshareMaterialData();
  const ShaderPropertySheet& sheet = source.GetProperties();
  SharedMaterialData& data = AcquireSharedMaterialData();
  if (&source != this) data.properties.CopyFrom(sheet);
  data.Set(SharedMaterialData::kValuesChanged);
  // Marks the copied sheet as finished. Otherwise the next access would run BuildShaderDefaults
  // and overwrite it.
  data.Set(SharedMaterialData::kDefaultsBuilt);
  CopySettingsFrom(source);
  // Both the values and the keywords are new, and the hashes depend on both.
  MarkStateHashesStale();
}

void Material::CopySettingsFrom(Material& source) {
  // The keyword string and the bit set are two forms of the same state, so both are copied. The
  // bits follow below, after the unshare that keeps them out of other holders' blocks.
  m_ShaderKeywords = source.m_ShaderKeywords;
  m_CustomRenderQueue = source.m_CustomRenderQueue;
  if (&source != this) m_TagMap = source.m_TagMap;
  m_LightmapFlags = source.m_LightmapFlags;
  UnshareMaterialData();
  const ShaderKeywordSet keywords = source.AcquireSharedMaterialData().keywords;
  AcquireSharedMaterialData().keywords = keywords;
}

// --- keywords ------------------------------------------------------------------------------------

void Material::EnableKeyword(const char* name) {
  UnshareMaterialData();
  SharedMaterialData& data = AcquireSharedMaterialData();
  const int32_t index = ShaderKeywords::GetOrCreate(name);
  // An unchanged keyword returns here, which avoids rebuilding the string and rehashing.
  if (index < 0 || data.keywords.IsEnabled(index)) return;
  data.keywords.Enable(index);
  // Transfer stores the string, not the bits, so it has to follow each change.
  RebuildKeywordString();
  // The keyword bits are part of the shadow-caster hash.
  MarkStateHashesStale();
}

void Material::DisableKeyword(const char* name) {
  UnshareMaterialData();
  SharedMaterialData& data = AcquireSharedMaterialData();
  const int32_t index = ShaderKeywords::GetOrCreate(name);
  if (index < 0 || !data.keywords.IsEnabled(index)) return;
  data.keywords.Disable(index);
  RebuildKeywordString();
  MarkStateHashesStale();
}

void Material::GetShaderKeywords(dynamic_array<CoreString>& out) const {
  if (m_SharedData) {
    ShaderKeywordSet::ToNames(m_SharedData->keywords, out);
    return;
  }
  // A const method cannot create the shared block, so without one the names come from a temporary
  // set parsed from the stored string.
  ShaderKeywordSet set;
  ShaderKeywordSet::FromString(m_ShaderKeywords.c_str(), set);
  ShaderKeywordSet::ToNames(set, out);
}

void Material::RebuildKeywordString() {
  ShaderKeywordSet::ToString(AcquireSharedMaterialData().keywords, m_ShaderKeywords);
}

// The opposite direction to RebuildKeywordString, for when the string is the authority, as after
// loading. It writes into the block without unsharing, so callers must have done that already.
void Material::ParseKeywordString() {
  ShaderKeywordSet::FromString(m_ShaderKeywords.c_str(), AcquireSharedMaterialData().keywords);
}

// --- object hooks --------------------------------------------------------------------------------

void Material::OnBeforeDestroy() {
  if (m_SharedData) {
    // Cleared on the block itself, so anyone else still holding a reference also sees it as
    // unbuilt.
    m_SharedData->Clear(SharedMaterialData::kDefaultsBuilt);
    m_SharedData->Release();
    m_SharedData = nullptr;
  }
  Super::OnBeforeDestroy();
}

void Material::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The order matters. The unshare protects other holders from the keyword parse, the keywords
  // must be in place before the build hashes them, and the reset drops the sheet made from the
  // values before loading.
  UnshareMaterialData();
  ParseKeywordString();
  ResetPropertySheet();
  BuildShaderDefaults();
}

void Material::ResetToDefaults() {
  Super::ResetToDefaults();
  m_CustomRenderQueue = -1;
  ResetPropertySheet();
  m_SavedProperties.texEnvs.clear();
  m_SavedProperties.floats.clear();
  m_SavedProperties.colors.clear();
  // The dereference relies on ResetPropertySheet having created the block above.
  m_SharedData->shader = ResolveShader();
  // With neither its own shader nor the error shader there are no defaults to build. The block
  // stays unbuilt and later accesses try again.
  if (!m_SharedData->shader && !Shader::GetErrorShader()) return;
  ParseKeywordString();
  BuildShaderDefaults();
}

size_t Material::EstimateMemoryUsage() const {
  size_t size = Super::EstimateMemoryUsage();
  if (m_SharedData && m_SharedData->Has(SharedMaterialData::kDefaultsBuilt)) {
    const ShaderPropertySheet& sheet = m_SharedData->properties;
    // Adds two 32-bit integers and one byte per property, so 10 properties count as 90 bytes
    // besides the value buffer. An unbuilt sheet adds nothing.
    size += sizeof(ShaderPropertySheet) + sheet.GetValueBufferSize() +
            size_t(sheet.GetPropertyCount()) * (sizeof(int32_t) * 2 + 1);
  }
  return size;
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(6);
  if constexpr (TransferFunction::IsWriting()) {
    // A build normally completes the saved properties. When none has happened, the shader's
    // defaults are merged here so that the written data is complete too.
    if (!m_SharedData || !m_SharedData->Has(SharedMaterialData::kDefaultsBuilt)) {
      Shader* shader = GetShader();
      const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
      if (loaded && loaded->defaultProperties) m_SavedProperties.AddMissingFromSheet(*loaded->defaultProperties);
    }
  }
  transfer.Transfer(m_Shader, "m_Shader");
  transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
  transfer.Align();
  transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
  transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

  SerializedMap<SerializedStringPair> tags;
  if constexpr (!TransferFunction::IsReading()) {
    // m_TagMap is ordered by or hashed on ids, so the texts are sorted first. The output order
    // then depends on the tag names alone.
    std::map<std::string, std::string> texts;
    for (const auto& [key, value] : m_TagMap) texts[GetShaderTagText(key)] = GetShaderTagText(value);
    for (const auto& [key, value] : texts)
      tags.push_back(SerializedStringPair{CoreString(key.c_str()), CoreString(value.c_str())});
  }
  transfer.Transfer(tags, "stringTagMap");
  if constexpr (TransferFunction::IsReading()) {
    // Reading replaces the tags. If a key occurs twice, the assignment keeps the last value,
    // unlike the saved properties, where the first wins.
    m_TagMap.clear();
    for (const SerializedStringPair& pair : tags)
      m_TagMap[GetShaderTagID(pair.first.c_str())] = GetShaderTagID(pair.second.c_str());
  }

  // The transfer works on this temporary, not on the live maps. Reading must copy it back, and so
  // must a remap, whose changed texture ids would otherwise be lost with the temporary.
  SerializedSavedProperties saved = ToSerialized(m_SavedProperties);
  transfer.Transfer(saved, "m_SavedProperties");
  if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapTransfer())
    FromSerialized(saved, m_SavedProperties);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Material)

void RegisterMaterialClasses() {
  // CleanupClass is the only hook supplied, and the other two slots stay null.
  AddClassImplementation(MakeClassImplementation<Material>(nullptr, nullptr, &Material::CleanupClass));
}
