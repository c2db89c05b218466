#pragma once
// Where a new particle starts and where it flies: a sample of one of fifteen emitter shapes in
// the emitter's frame, turned into the particle's position, direction and rotation axis. The
// mesh shapes keep a table of the mesh's triangles weighted by area and, for the length of one
// update, borrow the mesh's reference-counted vertex data (and a skinned renderer's bone matrices).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

class Mesh;
class MeshData;
class MeshRenderer;
class ParticleStorage;
class SkinnedMeshRenderer;
struct SkinMeshInfo;

inline constexpr char kMeshPPtrTypeName[] = "PPtr<Mesh>";
inline constexpr char kMeshRendererPPtrTypeName[] = "PPtr<MeshRenderer>";
inline constexpr char kSkinnedMeshRendererPPtrTypeName[] = "PPtr<SkinnedMeshRenderer>";

enum ParticleShapeType : int32_t {
  kShapeSphereVolume = 0,
  kShapeSphereSurface = 1,
  kShapeHemisphereVolume = 2,
  kShapeHemisphereSurface = 3,
  kShapeConeBase = 4,
  kShapeBoxVolume = 5,
  kShapeMeshSurface = 6,
  kShapeConeBaseRim = 7,
  kShapeConeVolume = 8,
  kShapeConeVolumeRim = 9,
  kShapeCircleArea = 10,
  kShapeCircleRim = 11,
  kShapeLineSegment = 12,
  kShapeMeshRendererSurface = 13,
  kShapeSkinnedMeshRendererSurface = 14,
};

struct EmitTriangle {
  ColorRGBA32 color;
  float area;
  uint16_t indices[3];
};

class ShapeModule : public ParticleSystemModule {
 public:
  enum : int32_t { kVertexPlacement = 0, kEdgePlacement = 1, kTrianglePlacement = 2 };

  ShapeModule();
  ~ShapeModule() override;
  /// Copies the settings and the mesh tables; keeps `enabled`, the user node, owner and random.
  ShapeModule& operator=(const ShapeModule& other);
  ShapeModule(const ShapeModule&) = delete;

  void CheckConsistency();
  void ResetSeed(const ParticleSystemMainSettings& settings);
  /// Unlinks from any mesh, records the owner, resolves the mesh and reseeds.
  void OnLoadComplete(Object& owner, const ParticleSystemMainSettings& settings);
  void ResolveMesh();
  void BuildTriangleTable();
  /// Takes one hold of the mesh's data for an update: the system's own, or a parent's whose
  /// sub-emitter this is. True when the caller holds it and must release it once.
  bool AcquireMeshData(const Matrix4x4f& worldToLocal);
  /// Gives one hold back; the data goes with the last, so a sub-emitter that ends its own update
  /// keeps what its parent still emits into.
  void ReleaseMeshData();
  void RemoveFromMeshUsers() { meshUserNode.RemoveFromList(); }
  /// The renderers of the renderer surfaces, or null when the reference does not resolve.
  MeshRenderer* ResolveMeshRenderer() const;
  SkinnedMeshRenderer* ResolveSkinnedMeshRenderer() const;
  /// The mesh was edited or destroyed: the table is rebuilt before the next update.
  void MarkMeshStale(bool deleted);
  bool IsMeshStale() const { return meshStale; }

  void PlaceNewParticles(const ParticleSystemRuntimeState& state, ParticleStorage& particles,
                         const Matrix4x4f& emission, size_t first, bool computeAxes);
  /// The shape's box scaled by `shapeScale` and grown by the travel range (lowest and highest
  /// start speed times the longest lifetime) along the directions the shape emits in.
  void CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& shapeScale, float travelLow,
                                 float travelHigh) const;

  static const char* GetTypeString() { return "ShapeModule"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  int32_t type = kShapeConeBase;
  float radius = 1.0f;
  float angle = 25.0f;
  float length = 5.0f;
  float boxX = 1.0f, boxY = 1.0f, boxZ = 1.0f;
  float arc = 360.0f;
  int32_t placementMode = kVertexPlacement;
  PPtrByClassID<43, kMeshPPtrTypeName> m_Mesh;
  PPtrByClassID<23, kMeshRendererPPtrTypeName> m_MeshRenderer;
  PPtrByClassID<137, kSkinnedMeshRendererPPtrTypeName> m_SkinnedMeshRenderer;
  int32_t m_MeshMaterialIndex = 0;
  float m_MeshNormalOffset = 0.0f;
  float totalArea = 0.0f;
  Mesh* mesh = nullptr;
  AABB meshBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
  MeshData* meshData = nullptr;        // borrowed for one update: a reference of the mesh's shared data
  int32_t meshDataHolds = 0;           // the holders of meshData (main thread)
  SkinMeshInfo* skinData = nullptr;    // the skinned surface's bone matrices for one update, or null
  dynamic_array<Matrix4x4f> skinPose;  // kept between updates, so a steady frame allocates nothing
  dynamic_array<EmitTriangle> triangles;
  ObjectListNode<Object> meshUserNode;
  RandomState random;
  bool randomDirection = false;
  bool m_UseMeshMaterialIndex = false;
  bool m_UseMeshColors = true;

 private:
  /// One vertex of the borrowed data, skinned when bone matrices are held; `color` only when wanted.
  void FetchMeshVertex(uint32_t vertex, Vector3f& position, Vector3f& normal, ColorRGBA32* color) const;
  void PlaceOnMesh(const ParticleSystemRuntimeState& state, ParticleStorage& particles, const Matrix4x4f& emission,
                   size_t i, bool computeAxes);
  SkinMeshInfo* skinRecord = nullptr;  // made on first use and kept; what skinData points at while set
  bool meshStale = false;
  bool meshColorsSwapped = false;  // the borrowed colours are in the device's reversed byte order
};

template <class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer) {
  ParticleSystemModule::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(type, "type");
  transfer.Transfer(radius, "radius");
  transfer.Transfer(angle, "angle");
  transfer.Transfer(length, "length");
  transfer.Transfer(boxX, "boxX");
  transfer.Transfer(boxY, "boxY");
  transfer.Transfer(boxZ, "boxZ");
  transfer.Transfer(arc, "arc");
  transfer.Transfer(placementMode, "placementMode");
  transfer.Transfer(m_Mesh, "m_Mesh");
  transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
  transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
  transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
  transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
  transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
  transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
  transfer.Transfer(randomDirection, "randomDirection");
  transfer.Align();
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionEquals(1) && type == kShapeConeBase) randomDirection = true;
  }
}
