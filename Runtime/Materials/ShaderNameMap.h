#pragma once
// Shaders by the name their text declares: the name map the name lookup manager serializes
// (object to name; name to objects rebuilt from it) and the table of names older releases
// used.

#include <cstdint>
#include <map>
#include <string>

class Shader;

/// The current name of a shader renamed since older releases, or null (exact comparison).
const char* MapLegacyShaderName(const char* name);

class ShaderNameMap {
 public:
  /// Adds a pair; a second name for an instance id already present is dropped.
  void Add(int32_t instanceId, const std::string& name);
  void Clear();
  /// Rebuilds the name-to-objects side (shaders sharing a name in instance-id order).
  void Rebuild();
  /// Among resolvable shaders of that exact name, the last in instance-id order that is not
  /// hidden with all of hide flags 61; the first resolved one when no later one qualifies.
  Shader* FindByNameInMap(const char* name) const;
  /// FindByNameInMap, then the legacy table's new name.
  Shader* FindShader(const char* name) const;
  const std::map<int32_t, std::string>& GetObjectToName() const { return m_ObjectToName; }

 private:
  std::map<int32_t, std::string> m_ObjectToName;
  std::multimap<std::string, int32_t> m_NameToObject;
};
