/*
 * Turns an asset's shader text and compressed programs into the runtime form that passes are drawn
 * from, and keeps that form valid over the asset's life. Loaded data or new text marks the shader
 * for parsing; EnsureParsed then runs Parse, which builds, and AfterParse, which selects a
 * subshader and caches the shadow caster pass. Shaders that built nothing share one default form
 * by pointer, so ownership is decided by comparing with it before a delete. Lookups by name lead
 * back into EnsureParsed, so a shader found as a fallback is built before use. Failures met while
 * drawing wait in two queues until ProcessPendingShaderChanges applies them.
 */
#include "Runtime/Materials/Shader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderModule.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/GpuProgramBlob.h"

using Glintform::LoadedShader;
using Glintform::Pass;

namespace {

// Null until GetErrorShader finds a supported error shader and adopts its runtime form. Other
// shaders borrow this pointer; ReleaseDefaultLoadedShader is where it is deleted.
LoadedShader* g_DefaultLoadedShader = nullptr;
Shader* g_ErrorShader = nullptr;
Shader* g_ClearShader = nullptr;
// Ids rather than pointers, so an entry can outlive its shader: processing resolves each id again
// and skips those that give null.
std::vector<int32_t> g_SwitchToDefault;
std::vector<int32_t> g_Revalidate;
Shader::NameLookup g_NameLookup = nullptr;
void FreePendingShaderLists(void*) {
  // Swapping with an empty temporary gives the memory back, which clear() alone need not do.
  std::vector<int32_t>().swap(g_SwitchToDefault);
  std::vector<int32_t>().swap(g_Revalidate);
}
// The pending lists start empty and are freed at shutdown.
StartupCallbackRegistration s_PendingListsRegistration(nullptr, &FreePendingShaderLists);
// Largest decompressed program blob accepted from a file.
constexpr uint32_t kMaxDecompressedBlob = 256u << 20;

// Searches the subshaders in order, not just the active one, and stops at the first match,
// ignoring case. The index is the position inside the pass's own subshader: the third pass of the
// second subshader gives 2. It is 0 on failure as well, so the returned pointer has to be tested.
Pass* FindShadowCasterPass(const LoadedShader* shader, int32_t& index) {
  index = 0;
  if (!shader) return nullptr;
  for (const Glintform::SubShader* sub : shader->subShaders) {
    for (size_t i = 0; i < sub->passes.size(); ++i) {
      auto it = sub->passes[i]->tags.find(kTagLightMode);
      if (it != sub->passes[i]->tags.end() && CompareIgnoreCase(GetShaderTagText(it->second), "SHADOWCASTER") == 0) {
        index = static_cast<int32_t>(i);
        return sub->passes[i];
      }
    }
  }
  return nullptr;
}

// Keeps two failures apart. A shader that exists but runs on the default form returns null with
// found set to true, so the caller can report a failed fallback instead of a missing one.
LoadedShader* FindLoadedShaderForBuild(const char* name, ShaderDependencyList* dependencies, bool isBaked,
                                       bool& found) {
  Shader* shader = Shader::FindByName(name, dependencies, isBaked);
  found = shader != nullptr;
  if (!shader || shader->GetLoadedShader() == Shader::GetDefaultLoadedShader()) return nullptr;
  return shader->GetLoadedShader();
}

LoadedShader* ErrorShaderProvider() {
  Shader* error = Shader::GetErrorShader();
  return error ? error->GetLoadedShader() : nullptr;
}

}  // namespace

Shader::Shader(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {
  // Each construction installs the same two hooks again, which puts them in place before a shader
  // can be parsed and look up others by name.
  SetShaderFindFunction(&FindLoadedShaderForBuild);
  Glintform::SetErrorShaderProvider(&ErrorShaderProvider);
  if (!g_DefaultLoadedShader) InitializeShaderModuleGlobals();
  m_LoadedShader = g_DefaultLoadedShader;
  // A shader created on another thread skips this step here and gets it from EnsureParsed, after
  // its data has been built.
  if (mode != kCreateObjectFromNonMainThread) AfterParse();
}

Shader::~Shader() {
  // An object destroyed without OnBeforeDestroy still frees its runtime form.
  if (m_LoadedShader != g_DefaultLoadedShader) delete m_LoadedShader;
  // Forgetting the cached pointer makes the getter look the shader up again instead of returning a
  // destroyed object.
  if (g_ErrorShader == this) g_ErrorShader = nullptr;
  if (g_ClearShader == this) g_ClearShader = nullptr;
}

void Shader::OnBeforeDestroy() {
  if (m_LoadedShader != g_DefaultLoadedShader) delete m_LoadedShader;
  // The destructor still runs after this and deletes whatever the pointer holds, so it must be
  // null by then.
  m_LoadedShader = nullptr;
  ClearShadowCasterCache();
  Super::OnBeforeDestroy();
}

void Shader::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  EnsureParsed();
}

void Shader::CompleteLoadedData() {
  Super::CompleteLoadedData();
  // Still holding the default means no form of its own was built from this data. The borrowed
  // pointer is dropped, not deleted, and a parse is requested; a shader with its own form keeps
  // it.
  if (m_LoadedShader == g_DefaultLoadedShader) {
    m_LoadedShader = nullptr;
    ClearShadowCasterCache();
    m_NeedsParse = true;
  }
}

void Shader::ClearShadowCasterCache() {
  m_ShadowCasterPass = nullptr;
  m_ShadowCasterPassIndex = 0;
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_DecompressedSize, "decompressedSize");
  transfer.Transfer(m_CompressedBlob, "m_SubProgramBlob");
  transfer.Align();
  dynamic_array<PPtr<Shader>> dependencies(kMemDynamicArray);
  // The ids are stored as object references, so the list is converted on the way out and rebuilt
  // from the references afterwards, in both directions.
  for (int32_t id : m_Dependencies) dependencies.push_back(PPtr<Shader>(id));
  transfer.Transfer(dependencies, "m_Dependencies");
  m_Dependencies.clear();
  for (const PPtr<Shader>& d : dependencies) m_Dependencies.push_back(d.GetInstanceID());
  // Writing stores true through a local copy and leaves the member alone. The reloaded shader then
  // resolves names among its saved dependencies only, while the one in memory goes on using the
  // name lookup.
  bool baked = m_IsBaked;
  if constexpr (TransferFunction::IsWriting()) baked = true;
  transfer.Transfer(baked, "m_ShaderIsBaked");
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    m_IsBaked = baked;
    // Keeps the rule that a nonzero size comes with a blob.
    if (m_CompressedBlob.empty() || m_DecompressedSize == 0) m_DecompressedSize = 0;
  }
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Shader)

void Shader::SetCompressedProgramBlob(const uint8_t* bytes, size_t size, uint32_t decompressedSize) {
  // Copies the bytes but requests no parse, so the programs take effect at the next one. An empty
  // blob forces the size to 0.
  m_CompressedBlob.resize_uninitialized(size);
  if (size) std::memcpy(m_CompressedBlob.data(), bytes, size);
  m_DecompressedSize = size ? decompressedSize : 0;
}

bool Shader::DecompressBlob() {
  m_ProgramData.clear_dealloc();
  if (m_CompressedBlob.empty() || m_DecompressedSize == 0) return false;
  // The size comes from the file, so it is checked against the limit of 268435456 bytes before
  // memory is allocated for it.
  bool ok = m_DecompressedSize <= kMaxDecompressedBlob;
  if (ok) {
    m_ProgramData.resize_uninitialized(m_DecompressedSize);
    Lz4Decompressor lz4;
    uint64_t in = m_CompressedBlob.size();
    uint64_t out = m_DecompressedSize;
    // out goes in as the room available and is compared afterwards, so a stream that ends short of
    // the stored size counts as damaged too.
    ok = lz4.Decompress(m_CompressedBlob.data(), &in, m_ProgramData.data(), &out) && out == m_DecompressedSize;
  }
  if (!ok) {
    // Damaged data is never read as programs: the passes fall back as for missing entries.
    m_ProgramData.clear_dealloc();
    WarningStringObject(
        (std::string("Shader '") + m_ShaderName.c_str() + "': compiled program data could not be decompressed").c_str(),
        GetInstanceID());
  }
  return ok;
}

bool Shader::GetSubProgramBlobEntry(uint32_t index, const uint8_t*& begin, const uint8_t*& end) const {
  // Entries can be had only while Parse runs, since the decompressed buffer is filled before the
  // build and freed after it. At other times the result is false and both pointers are null.
  begin = end = nullptr;
  if (m_ProgramData.empty()) return false;
  return GetGpuProgramBlobEntry(m_ProgramData.data(), m_ProgramData.size(), index, begin, end);
}

bool Shader::SetScriptText(const char* text, size_t length) {
  m_Script.assign(text, length);
  m_NeedsParse = true;
  ClearShadowCasterCache();
  EnsureParsed();
  // Parse leaves the default form in place when the text yields nothing, so this comparison tells
  // whether the build worked.
  return m_LoadedShader != g_DefaultLoadedShader;
}

void Shader::EnsureParsed() {
  // A null form counts as unparsed too, so a shader whose form was dropped is rebuilt even without
  // the flag.
  if (!m_NeedsParse && m_LoadedShader) return;
  Parse();
  AfterParse();
}

void Shader::Parse() {
  m_NeedsParse = false;
  if (m_LoadedShader != g_DefaultLoadedShader) delete m_LoadedShader;
  m_LoadedShader = nullptr;
  // Must come before the build, which fetches program entries by index through
  // GetSubProgramBlobEntry.
  DecompressBlob();
  ShaderErrors errors;
  ParsedShader* parsed = nullptr;
  m_LoadedShader = CreateShaderFromSource(m_Script.c_str(), m_Script.size(), &m_Dependencies, m_IsBaked, &parsed,
                                          errors, GetMainRendererKind(), this);
  // Asking for the parsed tree through the out parameter makes this caller its owner.
  DestroyParsedShader(parsed);
  m_ProgramData.clear_dealloc();
  ClearShadowCasterCache();
  // The parser's current name is still this shader's, because FindByName restores it after each
  // nested lookup.
  m_ShaderName = GetCurrentShaderName().c_str();
  for (const ShaderErrors::Entry& e : errors.GetEntries()) {
    std::string message = e.line >= 0 ? e.message + " at line " + std::to_string(e.line) : e.message;
    if (e.warning) {
      WarningStringObject(message.c_str(), GetInstanceID());
    } else {
      ErrorStringObject(message.c_str(), GetInstanceID());
    }
  }
  if (!m_LoadedShader) {
    PrintLog("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
    m_LoadedShader = g_DefaultLoadedShader;
  }
}

void Shader::AfterParse() {
  // Happens when the build failed and no default form exists yet, for example before the error
  // shader has been found.
  if (!m_LoadedShader) {
    ClearShadowCasterCache();
    return;
  }
  m_LoadedShader->SelectActiveSubShader();
  m_ShadowCasterPass = FindShadowCasterPass(m_LoadedShader, m_ShadowCasterPassIndex);
}

// Reads the parser's name because m_ShaderName is not updated until the build has ended, and build
// messages need the new one.
const char* Shader::GetShaderName() const { return GetCurrentShaderName().c_str(); }

// The error shader itself answers false once its form has been adopted as the default.
bool Shader::IsSupported() const { return m_LoadedShader && m_LoadedShader != g_DefaultLoadedShader; }

int32_t Shader::GetActiveSubShaderIndex() const { return m_LoadedShader ? m_LoadedShader->activeSubShader : 0; }

// Compares value ids for equality and returns the first match, or -1 when there is no form or no
// match.
int32_t Shader::FindSubShaderByTag(int32_t tagId, int32_t valueId) const {
  if (!m_LoadedShader) return -1;
  for (size_t i = 0; i < m_LoadedShader->subShaders.size(); ++i) {
    const auto& tags = m_LoadedShader->subShaders[i]->tags;
    auto it = tags.find(tagId);
    if (it != tags.end() && it->second == valueId) return static_cast<int32_t>(i);
  }
  return -1;
}

// Returns the shadow caster pass recorded for the given subshader, whereas m_ShadowCasterPass may
// belong to another one. passIndex is 0 on failure too, so test the pointer.
Pass* Shader::GetPassWithFallback(int32_t subShaderIndex, int32_t& passIndex) const {
  passIndex = 0;
  if (!m_LoadedShader || subShaderIndex < 0 ||
      subShaderIndex >= static_cast<int32_t>(m_LoadedShader->subShaders.size()))
    return nullptr;
  const Glintform::SubShader& sub = *m_LoadedShader->subShaders[subShaderIndex];
  if (sub.shadowCasterPass < 0) return nullptr;
  passIndex = sub.shadowCasterPass;
  return sub.passes[sub.shadowCasterPass];
}

bool Shader::GetDisableBatching(float lodFade) const {
  if (!m_LoadedShader) return false;
  if (m_LoadedShader->batchingMode == 1) return true;
  // Mode 2 blocks batching only during a fade: a lodFade of 0.5 gives true and 0 gives false.
  return m_LoadedShader->batchingMode == 2 && lodFade != 0.0f;
}

Shader* Shader::GetErrorShader() {
  if (g_ErrorShader) return g_ErrorShader;
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  if (!table) return nullptr;
  Object* object = table->GetResource(kClassID, "Internal-ErrorShader.shader");
  g_ErrorShader = object ? static_cast<Shader*>(object) : nullptr;
  // The form is shared from here on, so IsSupported is asked first to avoid adopting an empty one.
  if (g_ErrorShader && g_ErrorShader->IsSupported()) g_DefaultLoadedShader = g_ErrorShader->m_LoadedShader;
  return g_ErrorShader;
}

Shader* Shader::GetClearShader() {
  if (g_ClearShader) return g_ClearShader;
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  if (!table) return nullptr;
  Object* object = table->GetResource(kClassID, "Internal-Clear.shader");
  g_ClearShader = object ? static_cast<Shader*>(object) : nullptr;
  return g_ClearShader;
}

LoadedShader* Shader::GetDefaultLoadedShader() { return g_DefaultLoadedShader; }

void Shader::ReleaseDefaultLoadedShader() {
  // Done before the delete: once the default is null, the error shader's destructor would take the
  // old pointer for a form it owns and delete it again.
  if (g_ErrorShader && g_ErrorShader->m_LoadedShader == g_DefaultLoadedShader) g_ErrorShader->m_LoadedShader = nullptr;
  delete g_DefaultLoadedShader;
  g_DefaultLoadedShader = nullptr;
}

void Shader::CleanupModule() {
  ReleaseDefaultLoadedShader();
  CleanupShaderModuleGlobals();
}

void Shader::SetNameLookup(NameLookup lookup) { g_NameLookup = lookup; }

Shader* Shader::FindByName(const char* name, ShaderDependencyList* dependencies, bool dependenciesOnly) {
  // Resolving may parse another shader, which replaces the parser's current name.
  std::string savedName = GetCurrentShaderName();
  Shader* result = nullptr;
  if (dependenciesOnly) {
    if (dependencies) {
      for (int32_t id : *dependencies) {
        Shader* candidate = PPtr<Shader>(id).Dereference();
        if (!candidate) continue;
        // The name is known only after parsing, so each candidate is built before its name is
        // compared.
        candidate->EnsureParsed();
        if (std::strcmp(candidate->GetName(), name) == 0) {
          result = candidate;
          break;
        }
      }
    }
  } else if (g_NameLookup) {
    result = g_NameLookup(name);
  }
  if (result) result->EnsureParsed();
  RestoreCurrentShaderName(savedName);
  // Only lookups through the name map are recorded, each id once. Transfer saves this list, and a
  // baked shader later searches it.
  if (!result || dependenciesOnly || !dependencies) return result;
  int32_t id = result->GetInstanceID();
  if (std::find(dependencies->begin(), dependencies->end(), id) == dependencies->end()) dependencies->push_back(id);
  return result;
}

// Duplicates are harmless: by the second entry the shader already holds the default form and is
// skipped.
void Shader::QueueSwitchToDefault(Shader* shader) { g_SwitchToDefault.push_back(shader ? shader->GetInstanceID() : 0); }
void Shader::QueueRevalidate(Shader* shader) { g_Revalidate.push_back(shader ? shader->GetInstanceID() : 0); }

const std::vector<int32_t>& Shader::GetPendingRevalidations() { return g_Revalidate; }
const std::vector<int32_t>& Shader::GetPendingSwitchesToDefault() { return g_SwitchToDefault; }

void Shader::ProcessPendingShaderChanges() {
  if (g_SwitchToDefault.empty() && g_Revalidate.empty()) return;
  // Runs before the switch loop because a shader left without subshaders is appended to that queue
  // and switched in the same call.
  for (int32_t id : g_Revalidate) {
    Shader* shader = PPtr<Shader>(id).Dereference();
    if (!shader || shader->m_LoadedShader == g_DefaultLoadedShader || !shader->m_LoadedShader) continue;
    shader->m_LoadedShader->RemoveUnsupportedSubShaders();
    // Removing subshaders can take the cached pass with them, so the cache is searched again.
    if (shader->m_ShadowCasterPass)
      shader->m_ShadowCasterPass = FindShadowCasterPass(shader->m_LoadedShader, shader->m_ShadowCasterPassIndex);
    if (shader->m_LoadedShader->subShaders.empty()) g_SwitchToDefault.push_back(id);
  }
  g_Revalidate.clear();
  g_Revalidate.shrink_to_fit();
  for (int32_t id : g_SwitchToDefault) {
    Shader* shader = PPtr<Shader>(id).Dereference();
    // A shader already on the default is skipped, since deleting its form would free the one that
    // others share.
    if (!shader || shader->m_LoadedShader == g_DefaultLoadedShader) continue;
    delete shader->m_LoadedShader;
    shader->m_LoadedShader = g_DefaultLoadedShader;
    shader->ClearShadowCasterCache();
  }
  g_SwitchToDefault.clear();
  g_SwitchToDefault.shrink_to_fit();
}

void RegisterShaderClasses() {
  // The text part's class first (the script host registers it too).
  AddClassImplementation(MakeClassImplementation<TextAsset>(nullptr, nullptr, nullptr));
  // The name lookup of shader text goes through the script mapper manager.
  AddClassImplementation(
      MakeClassImplementation<ScriptMapper>(&ScriptMapper::InitializeClass, nullptr, &ScriptMapper::CleanupClass));
  // Recorded after TextAsset, the class it derives from.
  AddClassImplementation(MakeClassImplementation<Shader>(nullptr, nullptr, nullptr));
  RegisterShaderVariantCollectionClass();
}
