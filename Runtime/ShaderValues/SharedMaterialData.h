#pragma once
// A material's run-time values as draws read them: the shader whose defaults fill the sheet,
// the property sheet handed to passes, the material's keyword set, two state hashes and the
// status flags. Reference counted: render nodes of a frame hold their own references, so the
// material copies the record before changing it while anyone else holds it (copy-on-write).

#include <cstdint>

#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

class Shader;

class SharedMaterialData : public ThreadSharedObject {
 public:
  enum Flag : uint8_t { kValuesChanged = 1, kDefaultsBuilt = 2, kHashesStale = 4 };

  explicit SharedMaterialData(MemoryLabel label) : ThreadSharedObject(label), properties(label) {}
  /// A copy of everything but the reference count (which starts at 1); the sheet is deep.
  SharedMaterialData(MemoryLabel label, const SharedMaterialData& other)
      : ThreadSharedObject(label),
        shader(other.shader),
        properties(label, other.properties),
        keywords(other.keywords),
        shadowCasterHash(other.shadowCasterHash),
        stateHash(other.stateHash),
        flags(other.flags) {}

  bool Has(Flag flag) const { return (flags & flag) != 0; }
  void Set(Flag flag) { flags = uint8_t(flags | flag); }
  void Clear(Flag flag) { flags = uint8_t(flags & ~flag); }

  Shader* shader = nullptr;
  ShaderPropertySheet properties;
  ShaderKeywordSet keywords;
  uint32_t shadowCasterHash = 0;
  uint32_t stateHash = 0;
  uint8_t flags = 0;
};
