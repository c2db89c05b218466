/*
 * Keeps the shader name table in serialized data and answers shader lookups by name.
 * InitializeClass gives Shader a function that finds the current mapper and asks it for the name.
 * Transfer turns the live table into a list of reference and name pairs, and rebuilds the table
 * from that list after a read or a remap.
 */
#include "Runtime/Materials/ScriptMapper.h"

#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

template <>
struct SerializeTraits<ShaderNamePairs> : ContainerSerializeTraitsBase<ShaderNamePairs, ShaderNamePair> {
  static const char* GetTypeString() { return "map"; }
};

namespace {
// A build transfer: the map is stored only when the shaders are preloaded.
constexpr TransferOptions kBuildTransferOption = 0x02000000;

/// The name map of the stored form.
struct NameToObjectMap {
  ShaderNamePairs objectToName;
  static const char* GetTypeString() { return "NameToObjectMap"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(objectToName, "m_ObjectToName");
  }
};

// Without a mapper the lookup answers null, so it can be called before the manager exists.
Shader* FindShaderThroughScriptMapper(const char* name) {
  const ScriptMapper* mapper = GetScriptMapper();
  return mapper ? mapper->FindShader(name) : nullptr;
}
}  // namespace

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
ScriptMapper::~ScriptMapper() = default;

// The rebuild runs on each call, so the table is up to date when this returns.
void ScriptMapper::AddShader(int32_t instanceID, const std::string& name) {
  m_Shaders.Add(instanceID, name);
  m_Shaders.Rebuild();
}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // Decided on the value before a read replaces it.
  const bool withMap = !(transfer.GetOptions() & kBuildTransferOption) || m_PreloadShaders;
  if (withMap) {
    NameToObjectMap stored;
    // A reading transfer starts from an empty list; other transfers fill it from the live table.
    if constexpr (!TransferFunction::IsReading()) {
      for (const auto& [id, name] : m_Shaders.GetObjectToName())
        stored.objectToName.push_back({PPtr<Shader>(id), name});
    }
    transfer.Transfer(stored, "m_Shaders");
    if constexpr (TransferFunction::IsReading()) {
      // Clearing first keeps entries from before the read out of the result.
      m_Shaders.Clear();
      for (const ShaderNamePair& pair : stored.objectToName) m_Shaders.Add(pair.first.GetInstanceID(), pair.second);
      m_Shaders.Rebuild();
    } else if constexpr (TransferFunction::IsRemapTransfer()) {
      // Remapped references replace the stored ones, names kept.
      m_Shaders.Clear();
      for (const ShaderNamePair& pair : stored.objectToName) m_Shaders.Add(pair.first.GetInstanceID(), pair.second);
      m_Shaders.Rebuild();
    }
  }
  transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

void ScriptMapper::InitializeClass() { Shader::SetNameLookup(&FindShaderThroughScriptMapper); }
void ScriptMapper::CleanupClass() { Shader::SetNameLookup(nullptr); }

// The cast is unchecked, so this slot must hold a ScriptMapper or null.
ScriptMapper* GetScriptMapper() { return static_cast<ScriptMapper*>(FindManagerBySlot(kScriptMapperSlot)); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(ScriptMapper)
