// Cooking, the cooked byte format, collision meshes, Bullet shapes of geometries and the
// scene-free geometry queries.
//
// Cooked blob (little-endian 32-bit words): magic "VKCM", version, kind (0 triangles, 1 convex),
// vertex count, triangle count (0 for convex); then the vertices as three floats each; then,
// for triangles, three indices per triangle in cooking order.

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>

#include "Platform/PhysX/Internal.h"

namespace physx {
namespace detail {
namespace {

// On a little-endian host the bytes 56 4B 43 4D reach the stream in that order, so a blob begins
// with the readable letters.
constexpr uint32_t kMagic = 0x4D434B56;  // "VKCM"
// The kind is the third header word, so a triangle blob given to ReadConvexMesh, or the reverse,
// is refused before any vertex is read. Renumbering the kinds would make blobs already cooked
// unreadable.
constexpr uint32_t kKindTriangles = 0;
constexpr uint32_t kKindConvex = 1;
// Shared by both ends: cookConvexMesh writes no more vertices than this and ReadConvexMesh refuses
// a blob that claims more, so lowering it would reject hulls cooked under the old value.
constexpr uint32_t kMaxConvexVertices = 256;
// Far beyond any scene and far from float overflow: the hull computer works on the points' extent.
constexpr float kMaxConvexCoordinate = 1.0e18f;
// Reads grow their arrays by at most this many entries at a time, so a forged count cannot
// make one large allocation before the bytes behind it have arrived.
constexpr uint32_t kReadChunk = 4096;

// A short write counts as a failure, which the cook methods pass on as false.
bool WriteAll(PxOutputStream& stream, const void* data, uint32_t size) { return stream.write(data, size) == size; }

bool WriteHeader(PxOutputStream& stream, uint32_t kind, uint32_t vertices, uint32_t triangles) {
  const uint32_t header[5] = {kMagic, kCookedFormatVersion, kind, vertices, triangles};
  return WriteAll(stream, header, sizeof(header));
}

// Fills vertices and triangles only on success; the counts are still unchecked claims of the blob,
// and each caller tests them against its own limits.
bool ReadHeader(PxInputStream& stream, uint32_t kind, uint32_t& vertices, uint32_t& triangles) {
  uint32_t header[5];
  if (stream.read(header, sizeof(header)) != sizeof(header)) return false;
  if (header[0] != kMagic || header[1] != kCookedFormatVersion || header[2] != kind) return false;
  vertices = header[3];
  triangles = header[4];
  return true;
}

// Reads count entries in steps of at most kReadChunk: 10000 entries arrive as 4096, 4096 and 1808.
// A short read ends it with false, leaving the entries so far, padded to the chunk, in out, so a
// caller must drop out on failure. The count is 64-bit because three indices per triangle can pass
// 32 bits: 2,000,000,000 triangles need 6,000,000,000 entries.
template <class T>
bool ReadArray(PxInputStream& stream, uint64_t count, KitVector<T>& out) {
  out.clear();
  while (out.size() < count) {
    const size_t chunk = size_t(std::min<uint64_t>(kReadChunk, count - out.size()));
    const size_t start = out.size();
    out.resize(start + chunk);
    const uint32_t bytes = uint32_t(chunk * sizeof(T));
    if (stream.read(out.data() + start, bytes) != bytes) return false;
  }
  return true;
}

// Both readers run this before building a mesh, so no NaN or infinity from a blob gets into a
// mesh's bounds or ray arithmetic.
bool AllFinite(const KitVector<PxVec3>& vertices) {
  for (const PxVec3& v : vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  return true;
}

// Copies the bytes instead of casting the pointer, since the host's stride need not leave a point
// aligned for floats. The index is widened first so that the offset cannot wrap at 32 bits. With a
// stride of 32, point 3 starts at byte 96. It reads 12 bytes there, which is why both cook methods
// refuse a smaller stride.
PxVec3 PointAt(const PxBoundedData& data, uint32_t i) {
  PxVec3 p;
  std::memcpy(&p, static_cast<const uint8_t*>(data.data) + size_t(i) * data.stride, sizeof(p));
  return p;
}

// Made by PxCreateCooking with KitNew, so it must end through release(), which pairs that with
// KitDelete. The cook methods keep nothing between calls; their result goes only to the caller's
// stream.
class Cooking final : public PxCooking {
 public:
  explicit Cooking(const PxCookingParams& params) : m_Params(params) {}
  bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override;
  bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) override;
  const PxCookingParams& getParams() const override { return m_Params; }
  void setParams(const PxCookingParams& params) override { m_Params = params; }
  void release() override { KitDelete(this); }

 private:
  PxCookingParams m_Params;
};

// Gathers and checks every index before the first write, so a bad description leaves the stream
// untouched; once writing has begun, a failing stream can be left with part of a blob. Triangles
// keep their input order, which is what lets TriangleMesh use an identity remap.
bool Cooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) {
  const uint32_t vertexCount = desc.points.count;
  const uint32_t triangleCount = desc.triangles.count;
  if (!desc.points.data || vertexCount == 0 || !desc.triangles.data || triangleCount == 0 || desc.points.stride < 12) {
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: the mesh description is empty", __FILE__,
                  __LINE__);
    return false;
  }
  const bool shortIndices = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
  const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
  KitVector<uint32_t> indices(size_t(triangleCount) * 3);
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const uint8_t* row = static_cast<const uint8_t*>(desc.triangles.data) + size_t(t) * desc.triangles.stride;
    for (int k = 0; k < 3; ++k) {
      uint32_t index;
      // 16-bit indices are widened here, so the blob and its reader know only 32-bit ones.
      if (shortIndices) {
        uint16_t s;
        std::memcpy(&s, row + k * 2, 2);
        index = s;
      } else {
        std::memcpy(&index, row + k * 4, 4);
      }
      // With 4 vertices the valid indices are 0 to 3. ReadTriangleMesh makes the same test, so an
      // index let through here would give a blob that never loads.
      if (index >= vertexCount) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: a triangle index is out of range", __FILE__,
                      __LINE__);
        return false;
      }
      indices[size_t(t) * 3 + size_t(k)] = index;
    }
    // Swapping the last two corners turns (0, 1, 2) into (0, 2, 1), which reverses the winding and
    // so the face normal, without moving the triangle in the list.
    if (flip) std::swap(indices[size_t(t) * 3 + 1], indices[size_t(t) * 3 + 2]);
  }
  if (!WriteHeader(stream, kKindTriangles, vertexCount, triangleCount)) return false;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    const PxVec3 p = PointAt(desc.points, i);
    if (!WriteAll(stream, &p, sizeof(p))) return false;
  }
  return WriteAll(stream, indices.data(), uint32_t(indices.size() * sizeof(uint32_t)));
}

// Writes only the hull's corner points, not its faces: MakeCollisionShape needs just the points,
// and HullMoments computes the faces again from them. All input points are checked, and the hull
// is built, before the header goes out.
bool Cooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) {
  const uint32_t count = desc.points.count;
  if (!desc.points.data || count == 0 || desc.points.stride < 12) {
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: the mesh description is empty", __FILE__, __LINE__);
    return false;
  }
  KitVector<float> coordinates(size_t(count) * 3);
  for (uint32_t i = 0; i < count; ++i) {
    const PxVec3 p = PointAt(desc.points, i);
    // The hull is computed in integers scaled to the points' extent: a non-finite point, or an
    // extent that overflows a float, leaves no scale to compute it with.
    if (!(std::fabs(p.x) <= kMaxConvexCoordinate && std::fabs(p.y) <= kMaxConvexCoordinate &&
          std::fabs(p.z) <= kMaxConvexCoordinate)) {
      PxReportError(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: a point is not finite or too far out", __FILE__,
                    __LINE__);
      return false;
    }
    coordinates[size_t(i) * 3] = p.x;
    coordinates[size_t(i) * 3 + 1] = p.y;
    coordinates[size_t(i) * 3 + 2] = p.z;
  }
  btConvexHullComputer hull;
  // The points are packed three floats apart; the two zeros ask for no shrinking, so the hull
  // keeps its full size.
  hull.compute(coordinates.data(), int(sizeof(float) * 3), int(count), 0, 0);
  uint32_t hullCount = uint32_t(hull.vertices.size());
  if (hullCount == 0) {
    PxReportError(PxErrorCode::eINTERNAL_ERROR, "cookConvexMesh: the hull could not be computed", __FILE__, __LINE__);
    return false;
  }
  // A vertexLimit of 0 means no limit of the caller's own: 0 gives 256, 64 gives 64 and 1000 gives
  // 256.
  const uint32_t limit =
      desc.vertexLimit ? std::min<uint32_t>(desc.vertexLimit, kMaxConvexVertices) : kMaxConvexVertices;
  if (hullCount > limit) hullCount = limit;
  if (!WriteHeader(stream, kKindConvex, hullCount, 0)) return false;
  for (uint32_t i = 0; i < hullCount; ++i) {
    const btVector3& v = hull.vertices[int(i)];
    const PxVec3 p(v.x(), v.y(), v.z());
    if (!WriteAll(stream, &p, sizeof(p))) return false;
  }
  return true;
}

}  // namespace

// Bullet's index array and tree shape point into m_Vertices and m_Indices and copy neither, so
// both vectors must stay at the same size and address for the mesh's whole life. The casts rely on
// btScalar being float and on indices being 32 bits wide.
TriangleMesh::TriangleMesh(KitVector<PxVec3> vertices, KitVector<uint32_t> indices)
    : m_Vertices(std::move(vertices)), m_Indices(std::move(indices)) {
  m_Remap.resize(m_Indices.size() / 3);
  for (size_t i = 0; i < m_Remap.size(); ++i) m_Remap[i] = uint32_t(i);
  m_Array = new btTriangleIndexVertexArray(int(m_Indices.size() / 3), reinterpret_cast<int*>(m_Indices.data()),
                                           int(3 * sizeof(uint32_t)), int(m_Vertices.size()),
                                           reinterpret_cast<btScalar*>(m_Vertices.data()), int(sizeof(PxVec3)));
  m_Shape = new btBvhTriangleMeshShape(m_Array, true);
}

// The shape goes first because it refers to the array, and the array to the vectors, which are
// destroyed after this body.
TriangleMesh::~TriangleMesh() {
  delete m_Shape;
  delete m_Array;
}

void TriangleMesh::RemoveReference() {
  // The last reference destroys the object, so nothing may touch the mesh after this call unless
  // the caller holds another reference.
  if (--m_References == 0) KitDelete(this);
}

// Returns null for a blob that is short, of another kind or version, empty, or not finite.
PxTriangleMesh* ReadTriangleMesh(PxInputStream& stream) {
  uint32_t vertexCount = 0, triangleCount = 0;
  if (!ReadHeader(stream, kKindTriangles, vertexCount, triangleCount)) return nullptr;
  if (vertexCount == 0 || triangleCount == 0) return nullptr;
  KitVector<PxVec3> vertices;
  KitVector<uint32_t> indices;
  if (!ReadArray(stream, vertexCount, vertices) || !AllFinite(vertices)) return nullptr;
  if (!ReadArray(stream, uint64_t(triangleCount) * 3, indices)) return nullptr;
  // Bullet and TriangleUV look vertices up by these indices without a check, so one out of range
  // must stop the mesh here.
  for (uint32_t index : indices)
    if (index >= vertexCount) return nullptr;
  return KitNew<TriangleMesh>(std::move(vertices), std::move(indices));
}

PxConvexMesh* ReadConvexMesh(PxInputStream& stream) {
  uint32_t vertexCount = 0, triangleCount = 0;
  if (!ReadHeader(stream, kKindConvex, vertexCount, triangleCount)) return nullptr;
  // The count is bounded before any vertex is read, and a convex blob must carry a triangle count
  // of 0, as cookConvexMesh writes it.
  if (vertexCount == 0 || vertexCount > kMaxConvexVertices || triangleCount != 0) return nullptr;
  KitVector<PxVec3> vertices;
  if (!ReadArray(stream, vertexCount, vertices) || !AllFinite(vertices)) return nullptr;
  return KitNew<ConvexMesh>(std::move(vertices));
}

// --- shapes of geometries ------------------------------------------------------------------------

void GeometryHolder::Store(const PxGeometry& geometry) {
  // The type selects the downcast, so it must match the object's real struct; the geometry
  // constructors set it. Mesh kinds copy only the mesh pointer and take no reference here. A kind
  // with no case is recorded as eINVALID.
  type = geometry.getType();
  switch (type) {
    case PxGeometryType::eBOX: box = static_cast<const PxBoxGeometry&>(geometry); break;
    case PxGeometryType::eCAPSULE: capsule = static_cast<const PxCapsuleGeometry&>(geometry); break;
    case PxGeometryType::eTRIANGLEMESH: triangles = static_cast<const PxTriangleMeshGeometry&>(geometry); break;
    case PxGeometryType::eCONVEXMESH: convex = static_cast<const PxConvexMeshGeometry&>(geometry); break;
    default: type = PxGeometryType::eINVALID; break;
  }
}

// For eINVALID this still returns the box member, so test type rather than the result to learn
// whether a geometry is held.
const PxGeometry& GeometryHolder::Get() const {
  switch (type) {
    case PxGeometryType::eCAPSULE: return capsule;
    case PxGeometryType::eTRIANGLEMESH: return triangles;
    case PxGeometryType::eCONVEXMESH: return convex;
    default: return box;
  }
}

// The caller owns the result and gives it back through DestroyCollisionShape. Null means an
// unsupported kind or a geometry without its mesh, so callers must test for it.
btCollisionShape* MakeCollisionShape(const PxGeometry& geometry) {
  switch (geometry.getType()) {
    case PxGeometryType::eBOX: {
      const auto& box = static_cast<const PxBoxGeometry&>(geometry);
      auto* shape = new btBoxShape(ToBt(box.halfExtents));
      // The margin lies inside the box's extents; keep it below the smallest half extent.
      const float smallest = std::min(box.halfExtents.x, std::min(box.halfExtents.y, box.halfExtents.z));
      // Half extents of 1 get a margin of 0.04; a plate with a smallest half extent of 0.05 gets
      // 0.025.
      shape->setMargin(std::min(0.04f, smallest * 0.5f));
      return shape;
    }
    case PxGeometryType::eCAPSULE: {
      const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
      // Bullet's height is the distance between the two cap centres: radius 0.5 and halfHeight 1
      // give a height of 2 and a total length of 3 along x.
      return new btCapsuleShapeX(capsule.radius, capsule.halfHeight * 2);
    }
    case PxGeometryType::eTRIANGLEMESH: {
      const auto& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
      auto* cooked = static_cast<TriangleMesh*>(mesh.triangleMesh);
      if (!cooked) return nullptr;
      // A light wrapper that scales the tree built once in TriangleMesh. It borrows that tree, so
      // the mesh must outlive every shape made from it.
      return new btScaledBvhTriangleMeshShape(cooked->GetShape(), ToBt(mesh.scale.scale));
    }
    case PxGeometryType::eCONVEXMESH: {
      const auto& mesh = static_cast<const PxConvexMeshGeometry&>(geometry);
      if (!mesh.convexMesh) return nullptr;
      auto* shape = new btConvexHullShape(reinterpret_cast<const btScalar*>(mesh.convexMesh->getVertices()),
                                          int(mesh.convexMesh->getNbVertices()), int(sizeof(PxVec3)));
      shape->setLocalScaling(ToBt(mesh.scale.scale));
      shape->setMargin(0.001f);
      return shape;
    }
    default: return nullptr;
  }
}

// For a triangle mesh this frees only the scaling wrapper; the tree it wraps belongs to the
// TriangleMesh.
void DestroyCollisionShape(btCollisionShape* shape) { delete shape; }

/// The hit's (u, v) inside the triangle: the point is w0 v0 + u v1 + v v2.
void TriangleUV(const PxTriangleMesh& mesh, uint32_t triangle, const PxVec3& local, float& u, float& v) {
  u = v = 0;
  if (triangle >= mesh.getNbTriangles()) return;
  const uint32_t* t = mesh.getTriangles() + size_t(triangle) * 3;
  const btVector3 a = ToBt(mesh.getVertices()[t[0]]), b = ToBt(mesh.getVertices()[t[1]]),
                  c = ToBt(mesh.getVertices()[t[2]]);
  // Writes p as u e1 + v e2 and takes the dot product with each edge, giving two equations solved
  // by Cramer's rule. For corners (0,0,0), (2,0,0), (0,4,0) and the point (1,1,0): d11 = 4, d12 =
  // 0, d22 = 16, p1 = 2, p2 = 4, det = 64, so u = 32/64 = 0.5 and v = 16/64 = 0.25.
  const btVector3 e1 = b - a, e2 = c - a, p = ToBt(local) - a;
  const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
  const float det = d11 * d22 - d12 * d12;
  // det is the square of twice the triangle's area; a sliver or collapsed triangle would divide by
  // almost nothing, so u and v stay 0.
  if (std::fabs(det) <= 1e-20f) return;
  u = (d22 * p1 - d12 * p2) / det;
  v = (d11 * p2 - d12 * p1) / det;
}

/// Fills a kit hit from a Bullet ray result against a shape of the given geometry.
void FillRayHit(const GeometryHolder& geometry, const btTransform& world, const btVector3& from, const btVector3& to,
                float fraction, const btVector3& normal, int triangleIndex, float maxDist, uint16_t hitFlags,
                PxRaycastHit& hit) {
  const btVector3 point = from.lerp(to, fraction);
  hit.position = ToPx(point);
  // A zero normal is passed on as it is, since normalising it would divide by zero.
  hit.normal = ToPx(normal.length2() > 0 ? normal.normalized() : normal);
  // maxDist must be the length of the segment from from to to, because the fraction is measured
  // along that segment.
  hit.distance = fraction * maxDist;
  hit.flags = hitFlags;
  hit.faceIndex = 0xFFFFFFFFu;
  hit.u = hit.v = 0;
  if (geometry.type == PxGeometryType::eTRIANGLEMESH && triangleIndex >= 0 && geometry.triangles.triangleMesh) {
    hit.faceIndex = uint32_t(triangleIndex);
    if (hitFlags & PxHitFlag::eUV) {
      btVector3 local = world.invXform(point);
      const PxVec3& s = geometry.triangles.scale.scale;
      // The inverse pose does not undo the mesh scale, while TriangleUV works on unscaled cooked
      // vertices: at scale 2 a local x of 3 becomes 1.5. An axis scaled to 0 yields 0 instead of a
      // division by zero.
      local = btVector3(s.x != 0 ? local.x() / s.x : 0, s.y != 0 ? local.y() / s.y : 0, s.z != 0 ? local.z() / s.z : 0);
      TriangleUV(*geometry.triangles.triangleMesh, hit.faceIndex, ToPx(local), hit.u, hit.v);
    }
  }
}

/// The length a ray is given inside Bullet: the kit's infinite or huge distances end just past
/// the bounds that can be hit.
float ClampRayLength(const btVector3& origin, float maxDist, const btVector3& boundsMin, const btVector3& boundsMax) {
  // Written as a negation so that a NaN distance also gives 0.
  if (!(maxDist > 0)) return 0;
  const btVector3 centre = (boundsMin + boundsMax) * 0.5f;
  // Distance to the centre of the bounds plus half their diagonal reaches any point in them,
  // whatever the direction, and 1 more ends the ray beyond. From 10 units off a 2 x 2 x 2 box this
  // is 10 + 1.73 + 1 = 12.73, so an infinite maxDist becomes 12.73 while 5 stays 5. Bounds too
  // large for a finite reach keep maxDist.
  const float reach = (origin - centre).length() + (boundsMax - boundsMin).length() * 0.5f + 1.0f;
  return std::isfinite(reach) ? std::min(maxDist, reach) : maxDist;
}

}  // namespace detail

using namespace detail;

PxCooking* PxCreateCooking(uint32_t version, PxFoundation&, const PxCookingParams& params) {
  if (version != PX_PHYSICS_VERSION) return nullptr;
  return KitNew<Cooking>(params);
}

// Builds a temporary Bullet shape and object, casts one ray without a scene and writes at most
// hits[0]. The direction must have length 1, or distances would not be in world units.
uint32_t PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                                  const PxTransform& pose, float maxDist, uint16_t hitFlags, uint32_t maxHits,
                                  PxRaycastHit* hits, bool) {
  if (maxHits == 0 || !hits) return 0;
  btCollisionShape* shape = MakeCollisionShape(geometry);
  if (!shape) return 0;
  GeometryHolder holder;
  holder.Store(geometry);
  const btTransform world = ToBt(pose);
  btVector3 aabbMin, aabbMax;
  shape->getAabb(world, aabbMin, aabbMax);
  const btVector3 from = ToBt(origin);
  const float length = ClampRayLength(from, maxDist, aabbMin, aabbMax);
  const btVector3 to = from + ToBt(unitDir) * length;
  btCollisionObject object;
  object.setCollisionShape(shape);
  object.setWorldTransform(world);
  struct Closest : btCollisionWorld::RayResultCallback {
    btVector3 normal;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      // Bullet skips results beyond m_closestHitFraction, so storing each accepted fraction
      // narrows the search and the last result kept is the nearest.
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      // The normal may arrive in the shape's own frame; the object's rotation then brings it to
      // world space.
      normal =
          normalInWorld ? r.m_hitNormalLocal : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      // Shape info comes with triangle hits; without it -1 tells FillRayHit to leave faceIndex
      // unset.
      triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      return r.m_hitFraction;
    }
  } result;
  uint32_t count = 0;
  if (length > 0) {
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, shape, world, result);
    if (result.hasHit()) {
      // Passes the clamped length, not the caller's maxDist: a hit 9 units away on a 12.73 ray has
      // fraction 0.707, and only 0.707 x 12.73 gives back 9.
      FillRayHit(holder, world, from, to, result.m_closestHitFraction, result.normal, result.triangle, length, hitFlags,
                 hits[0]);
      count = 1;
    }
  }
  // Reached with a hit, with a miss and with a zero length, so the temporary shape is freed on
  // each path after its creation.
  DestroyCollisionShape(shape);
  return count;
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation) {
  PxBounds3 bounds;
  btCollisionShape* shape = MakeCollisionShape(geometry);
  if (!shape) {
    // Without a shape the bounds shrink to the pose's position, a box of no size.
    bounds.minimum = bounds.maximum = pose.p;
    return bounds;
  }
  btVector3 lo, hi;
  shape->getAabb(ToBt(pose), lo, hi);
  DestroyCollisionShape(shape);
  // Inflation multiplies the half extents about the centre: at 1.01 a half extent of 2 becomes
  // 2.02, and 1 leaves the bounds as Bullet gives them.
  const btVector3 centre = (lo + hi) * 0.5f, extent = (hi - lo) * 0.5f * inflation;
  bounds.minimum = ToPx(centre - extent);
  bounds.maximum = ToPx(centre + extent);
  return bounds;
}

}  // namespace physx
