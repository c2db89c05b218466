#pragma once
// The shader lookup by name (class 94, manager slot 4): the shaders of the build under the name
// their text declares. Its map is stored as "m_Shaders" ("m_ObjectToName": shader to name, in
// instance-id order); the name side is rebuilt after every read. A build transfer (option bit 25)
// leaves the map out unless the shaders are preloaded.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Materials/ShaderNameMap.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Shader;

/// One stored pair of the map.
struct ShaderNamePair {
  PPtr<Shader> first;
  std::string second;
  static const char* GetTypeString() { return "pair"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
    transfer.Align();
  }
};

/// The stored pairs, under the type name "map".
struct ShaderNamePairs : std::vector<ShaderNamePair> {};

class ScriptMapper : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)

 public:
  ScriptMapper(MemoryLabel label, ObjectCreationMode mode);
  ~ScriptMapper() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// FindByNameInMap, then the name's current one from the legacy table.
  Shader* FindShader(const char* name) const { return m_Shaders.FindShader(name); }
  Shader* FindByNameInMap(const char* name) const { return m_Shaders.FindByNameInMap(name); }
  /// Adds a shader under a name (a second name for the same shader is dropped).
  void AddShader(int32_t instanceID, const std::string& name);

  bool GetPreloadShaders() const { return m_PreloadShaders; }
  void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
  const ShaderNameMap& GetShaderNameMap() const { return m_Shaders; }

  /// Installs the name lookup of shader text (fallbacks and pass references) over the manager.
  static void InitializeClass();
  static void CleanupClass();

 private:
  bool m_PreloadShaders = false;
  ShaderNameMap m_Shaders;
};

/// The manager in slot 4, or null.
ScriptMapper* GetScriptMapper();
