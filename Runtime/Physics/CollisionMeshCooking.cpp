#include "Runtime/Physics/CollisionMeshCooking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TriangleStrips.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/VertexWelding.h"

using namespace physx;

// --- memory stream -------------------------------------------------------------------------------

MemoryStream::MemoryStream(const void* bytes, uint32_t count)
    : m_Buffer(static_cast<uint8_t*>(const_cast<void*>(bytes))), m_Owns(false), m_Capacity(count) {}

MemoryStream::MemoryStream(uint32_t capacity) : m_Owns(true), m_Capacity(capacity) {
  if (capacity) m_Buffer = static_cast<uint8_t*>(AllocateMemory(capacity, kMemFile, 16, __FILE__, __LINE__));
}

MemoryStream::~MemoryStream() {
  if (m_Owns && m_Buffer) FreeMemory(m_Buffer, kMemFile);
}

uint32_t MemoryStream::write(const void* src, uint32_t count) {
  if (!m_Owns) return 0;  // a stream over borrowed bytes is read-only
  if (uint64_t(m_Size) + count >= m_Capacity) {
    const uint64_t grow = count > 4096 ? uint64_t(count) * 2 : 4096;
    const uint64_t capacity = m_Capacity + grow;
    if (capacity > 0xFFFFFFFFu) return 0;
    auto* buffer = static_cast<uint8_t*>(AllocateMemory(size_t(capacity), kMemFile, 16, __FILE__, __LINE__));
    if (m_Size) std::memcpy(buffer, m_Buffer, m_Size);
    if (m_Buffer) FreeMemory(m_Buffer, kMemFile);
    m_Buffer = buffer;
    m_Capacity = uint32_t(capacity);
  }
  if (count) std::memcpy(m_Buffer + m_Size, src, count);
  m_Size += count;
  return count;
}

uint32_t MemoryStream::read(void* dest, uint32_t count) {
  const uint32_t end = m_Owns ? m_Size : m_Capacity;
  const uint32_t available = end > m_ReadPosition ? end - m_ReadPosition : 0;
  const uint32_t n = std::min(count, available);
  if (n) std::memcpy(dest, m_Buffer + m_ReadPosition, n);
  m_ReadPosition += n;
  return n;
}

// --- extraction ----------------------------------------------------------------------------------

std::string DescribeMeshForCollision(const Mesh& mesh) {
  std::string text;
  if (const Object* owner = InstanceIDToObjectIfLive(mesh.GetOwnerID())) text = DescribeHierarchyPath(owner).c_str();
  if (!text.empty()) text += ", ";
  text += "Mesh asset path \"\" Mesh name \"";
  text += mesh.GetName();
  text += "\"";
  return text;
}

namespace {

const char* TopologyName(int32_t topology) {
  static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
  return topology >= 0 && topology <= 5 ? kNames[topology] : "Unknown type";
}

}  // namespace

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& remap) {
  const uint32_t vertexCount = mesh.GetVertexCount();
  if (vertexCount == 0) return false;
  if (!mesh.GetIsReadable()) {
    ErrorStringObject("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. " +
                          DescribeMeshForCollision(mesh),
                      mesh.GetInstanceID());
    return false;
  }
  vertices.resize_uninitialized(vertexCount);
  mesh.GetVertices(vertices.data());
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const Vector3f& v = vertices[i];
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) continue;
    WarningStringObject((FormatString("Collision mesh vertex at index %i contains a non-finite value (%f, %f, %f). "
                                      "This might cause a crash.",
                                      int(i), double(v.x), double(v.y), double(v.z)) +
                         " " + DescribeMeshForCollision(mesh))
                            .c_str(),
                        mesh.GetInstanceID());
    break;
  }
  indices.clear();
  const uint32_t subMeshCount = mesh.GetSubMeshCount();
  for (uint32_t s = 0; s < subMeshCount; ++s) {
    const SubMesh& sub = mesh.GetSubMeshFull(s);
    const uint16_t* data = mesh.GetSubMeshIndexData(s);
    if (!data) {
      ErrorStringObject(FormatString("Failed getting triangles. Submesh %u has no indices.", s) + " " +
                            DescribeMeshForCollision(mesh),
                        mesh.GetInstanceID());
      return false;
    }
    if (sub.topology == kMeshTriangles) {
      for (uint32_t i = 0; i + 2 < sub.indexCount; i += 3)
        for (uint32_t k = 0; k < 3; ++k) indices.push_back(data[i + k]);
    } else if (sub.topology == kMeshTriangleStrip) {
      const size_t start = indices.size();
      indices.resize_uninitialized(start + CountStripTriangles(data, sub.indexCount) * 3);
      ConvertStripToTriangles(data, sub.indexCount, indices.data() + start);
    } else {
      std::string message = FormatString(
          "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either "
          "\"%s\" or \"%s\".",
          s, TopologyName(sub.topology), "TriangleStrip", "Triangles");
      if (sub.topology == kMeshQuads)
        message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
      ErrorStringObject(message + " " + DescribeMeshForCollision(mesh), mesh.GetInstanceID());
      return false;
    }
  }
  for (uint16_t index : indices)
    if (index >= vertexCount) return false;  // CheckLoadedData keeps stored meshes from this
  WeldVertices(vertices, indices, remap);
  return true;
}

// --- cooking -------------------------------------------------------------------------------------

bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& m, int32_t transformType, PxOutputStream& stream) {
  PxCooking* cooking = PhysicsManager::GetCooking();
  if (!cooking) return false;
  dynamic_array<Vector3f> vertices(kMemTempAlloc);
  dynamic_array<uint16_t> indices(kMemTempAlloc);
  dynamic_array<uint16_t> remap(kMemTempAlloc);
  if (!ExtractCollisionMeshData(mesh, vertices, indices, remap)) return false;
  if (transformType != 0) {
    for (Vector3f& v : vertices) {
      const Vector3f p = v;
      v = Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z,
                   m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z,
                   m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z);
    }
  }
  if (convex) {
    PxConvexMeshDesc desc;
    desc.points.data = vertices.data();
    desc.points.stride = sizeof(Vector3f);
    desc.points.count = uint32_t(vertices.size());
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    desc.vertexLimit = 256;
    return cooking->cookConvexMesh(desc, stream);
  }
  PxTriangleMeshDesc desc;
  desc.points.data = vertices.data();
  desc.points.stride = sizeof(Vector3f);
  desc.points.count = uint32_t(vertices.size());
  desc.triangles.data = indices.data();
  desc.triangles.stride = 6;
  desc.triangles.count = uint32_t(indices.size() / 3);
  desc.flags = PxMeshFlag::e16_BIT_INDICES | ((transformType & 4) ? PxMeshFlag::eFLIPNORMALS : 0);
  desc.convexEdgeThreshold = 0.001f;
  return cooking->cookTriangleMesh(desc, stream);
}

void* CreateCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int32_t transformType) {
  PxPhysics* physics = PhysicsManager::GetPhysics();
  if (!physics) return nullptr;
  MemoryStream stream;
  if (!CookCollisionMesh(mesh, convex, transform, transformType, stream)) return nullptr;
  MemoryStream input(stream.GetData(), stream.GetSize());
  if (convex) return physics->createConvexMesh(input);
  return physics->createTriangleMesh(input);
}

bool CookCollisionMeshForPlatform(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes) {
  PxCooking* cooking = PhysicsManager::GetCooking();
  if (!cooking) {
    bytes.clear();
    return false;
  }
  const PxCookingParams saved = cooking->getParams();
  PxCookingParams params = saved;
  params.targetPlatform = targetPlatform;
  cooking->setParams(params);
  MemoryStream stream;
  const bool cooked = CookCollisionMesh(mesh, convex, Matrix4x4f::identity, 0, stream);
  if (cooked) {
    bytes.resize_uninitialized(stream.GetSize());
    if (stream.GetSize()) std::memcpy(bytes.data(), stream.GetData(), stream.GetSize());
  } else {
    bytes.clear();
    bytes.shrink_to_fit();
  }
  cooking->setParams(saved);
  return cooked;
}

void* CreateMeshFromCookedData(bool convex, const void* bytes, uint32_t count) {
  PxPhysics* physics = PhysicsManager::GetPhysics();
  if (!physics || !bytes) return nullptr;
  MemoryStream stream(bytes, count);
  if (convex) return physics->createConvexMesh(stream);
  return physics->createTriangleMesh(stream);
}
