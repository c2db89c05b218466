#pragma once
// Collision data taken from a mesh (welded positions and the triangle list of every submesh)
// and its cooking into kit convex and triangle meshes, through a memory stream that serves as
// the kit's input and output stream. Main thread.

#include <cstdint>
#include <string>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class Matrix4x4f;
class Mesh;

class MemoryStream final : public physx::PxInputStream, public physx::PxOutputStream {
 public:
  /// Over existing bytes (not owned): reads see at most those bytes.
  MemoryStream(const void* bytes, uint32_t count);
  /// An owned, growing buffer of the given first capacity.
  explicit MemoryStream(uint32_t capacity = 0);
  ~MemoryStream() override;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  uint32_t read(void* dest, uint32_t count) override;
  uint32_t write(const void* src, uint32_t count) override;
  const uint8_t* GetData() const { return m_Buffer; }
  uint32_t GetSize() const { return m_Size; }

 private:
  uint8_t* m_Buffer = nullptr;
  bool m_Owns = false;
  uint32_t m_ReadPosition = 0;
  uint32_t m_Size = 0;
  uint32_t m_Capacity = 0;
};

/// The owner's hierarchy path, the (empty) asset path and the mesh's name, for messages.
std::string DescribeMeshForCollision(const Mesh& mesh);

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& remap);
bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformType,
                       physx::PxOutputStream& stream);
/// The kit convex mesh (convex) or triangle mesh, or null.
void* CreateCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformType);
/// Cooks without a transform for another target platform into the bytes (emptied on failure).
bool CookCollisionMeshForPlatform(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes);
/// A kit mesh from cooked bytes, or null when the bytes are not a well-formed cooked mesh.
void* CreateMeshFromCookedData(bool convex, const void* bytes, uint32_t count);
