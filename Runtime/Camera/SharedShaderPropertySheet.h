#pragma once
// Shader property values that a renderer carries to the render loop: a property sheet with a
// reference count (the render thread may still read it after its renderer is gone) and a
// 32-bit hash of its contents, which render nodes copy so batching can compare sheets cheaply.

#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class SharedShaderPropertySheet : public ThreadSharedObject {
 public:
  explicit SharedShaderPropertySheet(MemoryLabel label) : ThreadSharedObject(label), m_Properties(label) {}

  ShaderPropertySheet& GetProperties() { return m_Properties; }
  const ShaderPropertySheet& GetProperties() const { return m_Properties; }
  /// The hash of the contents, set by whoever changes them.
  uint32_t GetHash() const { return m_Hash; }
  void SetHash(uint32_t hash) { m_Hash = hash; }

 private:
  ShaderPropertySheet m_Properties;
  uint32_t m_Hash = 0;
};
