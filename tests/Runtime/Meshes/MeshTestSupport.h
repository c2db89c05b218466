#pragma once
// The mesh tests' fixture: the object model brought up with the mesh class, and a recording
// null device as the main device; helpers to build small meshes and read uploaded buffers.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllNativeClasses();
    InitializeAllClasses();
    CreateMessageRegistry();
    RunClassInitializers();
    RunClassPostInitializers();
    BuildMessageHandlerTable();
    m_Device.emplace();
  }
  void TearDown() override {
    DestroyAllObjectsForTests();
    m_Device.reset();
    CleanupAllClasses();
    DestroyMessageRegistry();
  }

  GfxDeviceNull& Device() { return **m_Device; }

  static Mesh* NewMesh() { return NewTestObject<Mesh>(); }

  /// A mesh with `count` positions (i, 2i, 3i).
  static Mesh* MeshWithVertices(uint32_t count) {
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < count; ++i) positions.emplace_back(float(i), float(2 * i), float(3 * i));
    mesh->SetVertices(positions.data(), count);
    return mesh;
  }

 private:
  std::optional<NullDeviceScope> m_Device;
};

inline std::vector<uint16_t> BufferIndices(GfxBuffer* buffer) {
  auto* null = static_cast<NullGfxBuffer*>(buffer);
  std::vector<uint16_t> out(null->storage.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), null->storage.data(), out.size() * 2);
  return out;
}

inline std::vector<uint16_t> MeshIndices(const Mesh& mesh) {
  const dynamic_array<uint8_t>& ib = mesh.GetIndexBuffer();
  std::vector<uint16_t> out(ib.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), ib.data(), out.size() * 2);
  return out;
}

/// Whether a log line holds the text.
inline bool LogHas(const LogCapture& log, const char* text) {
  for (const std::string& line : log.Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}
