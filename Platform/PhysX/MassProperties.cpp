// Mass, centre of mass and inertia of a dynamic actor from its simulation shapes: the mass is
// spread by volume; boxes are exact, hulls are summed as tetrahedra from the frame origin over
// their faces, other geometry counts as its bounding box.

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>

#include "Platform/PhysX/Internal.h"

namespace physx::detail {
namespace {

/// Volume, centre and second moment (the covariance integral of x x^T) about that centre, in the
/// actor frame.
struct Moments {
  double volume = 0;
  btVector3 centre{0, 0, 0};
  btMatrix3x3 covariance{0, 0, 0, 0, 0, 0, 0, 0, 0};
};

btMatrix3x3 Outer(const btVector3& a, const btVector3& b) {
  return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),
                     a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
}
btMatrix3x3 Scaled(const btMatrix3x3& m, double s) {
  btMatrix3x3 r = m;
  for (int i = 0; i < 3; ++i) r[i] *= btScalar(s);
  return r;
}

Moments BoxMoments(const btVector3& half) {
  Moments m;
  m.volume = 8.0 * double(half.x()) * half.y() * half.z();
  m.covariance.setValue(btScalar(m.volume * half.x() * half.x() / 3), 0, 0, 0,
                        btScalar(m.volume * half.y() * half.y() / 3), 0, 0, 0,
                        btScalar(m.volume * half.z() * half.z() / 3));
  return m;
}

Moments HullMoments(const PxConvexMesh& mesh, const PxVec3& scale) {
  Moments m;
  const uint32_t count = mesh.getNbVertices();
  if (count < 4) return m;
  KitVector<float> coordinates;
  coordinates.reserve(count * 3);
  for (uint32_t i = 0; i < count; ++i) {
    const PxVec3& v = mesh.getVertices()[i];
    coordinates.push_back(v.x * scale.x);
    coordinates.push_back(v.y * scale.y);
    coordinates.push_back(v.z * scale.z);
  }
  btConvexHullComputer hull;
  hull.compute(coordinates.data(), int(sizeof(float) * 3), int(count), 0, 0);
  // Tetrahedra (0, a, b, c) over a fan of each face; signed volumes make the origin's place moot.
  btMatrix3x3 covariance(0, 0, 0, 0, 0, 0, 0, 0, 0);
  btVector3 weighted(0, 0, 0);
  double volume = 0;
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btVector3& a = hull.vertices[first->getSourceVertex()];
    const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
    for (; edge->getTargetVertex() != first->getSourceVertex(); edge = edge->getNextEdgeOfFace()) {
      const btVector3& b = hull.vertices[edge->getSourceVertex()];
      const btVector3& c = hull.vertices[edge->getTargetVertex()];
      const double det = a.dot(b.cross(c));
      volume += det / 6.0;
      weighted += (a + b + c) * btScalar(det / 24.0);
      const btVector3 sum = a + b + c;
      // The integral of x x^T over the tetrahedron: det/120 (sum of v v^T + (sum v)(sum v)^T).
      const btMatrix3x3 inner = Outer(a, a) + Outer(b, b) + Outer(c, c) + Outer(sum, sum);
      covariance = covariance + Scaled(inner, det / 120.0);
    }
  }
  if (!(volume > 1e-12)) return m;
  m.volume = volume;
  m.centre = weighted / btScalar(volume);
  m.covariance = covariance - Scaled(Outer(m.centre, m.centre), volume);
  return m;
}

/// The moments of one shape in the actor frame.
Moments ShapeMoments(const Shape& shape) {
  Moments local;
  const PxGeometry& geometry = shape.GetGeometry().Get();
  if (geometry.getType() == PxGeometryType::eBOX) {
    local = BoxMoments(ToBt(static_cast<const PxBoxGeometry&>(geometry).halfExtents));
  } else if (geometry.getType() == PxGeometryType::eCONVEXMESH &&
             static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh) {
    const auto& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
    local = HullMoments(*convex.convexMesh, convex.scale.scale);
  }
  if (local.volume <= 0 && shape.GetBtShape()) {
    btVector3 lo, hi;
    shape.GetBtShape()->getAabb(btTransform::getIdentity(), lo, hi);
    local = BoxMoments((hi - lo) * 0.5f);
    local.centre = (hi + lo) * 0.5f;
  }
  const btTransform pose = ToBt(shape.getLocalPose());
  const btMatrix3x3& r = pose.getBasis();
  Moments out;
  out.volume = local.volume;
  out.centre = pose * local.centre;
  out.covariance = r * local.covariance * r.transpose();
  return out;
}

}  // namespace

bool ComputeMassProperties(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose) {
  RigidActor& actor = ActorImplOf(body);
  KitVector<Moments> parts;
  double volume = 0;
  btVector3 weighted(0, 0, 0);
  for (const Shape* shape : actor.GetShapes()) {
    if (shape->IsTrigger() || !(shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) || !shape->GetBtShape()) continue;
    Moments m = ShapeMoments(*shape);
    if (!(m.volume > 0)) continue;
    volume += m.volume;
    weighted += m.centre * btScalar(m.volume);
    parts.push_back(m);
  }
  actor.m_Mass = mass;
  if (parts.empty()) {
    actor.ApplyMassProperties();
    return false;
  }
  const btVector3 centre = massLocalPose ? ToBt(*massLocalPose) : weighted / btScalar(volume);
  btMatrix3x3 covariance(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const Moments& m : parts) {
    const btVector3 d = m.centre - centre;
    covariance = covariance + m.covariance + Scaled(Outer(d, d), m.volume);
  }
  const double density = mass / volume;
  const double trace = double(covariance[0][0]) + covariance[1][1] + covariance[2][2];
  btMatrix3x3 inertia = Scaled(covariance, -density);
  for (int i = 0; i < 3; ++i) inertia[i][i] += btScalar(density * trace);
  btMatrix3x3 rotation;
  rotation.setIdentity();
  inertia.diagonalize(rotation, btScalar(1e-9), 32);
  btQuaternion q;
  rotation.getRotation(q);
  actor.m_Inertia = PxVec3(std::max(0.0f, float(inertia[0][0])), std::max(0.0f, float(inertia[1][1])),
                           std::max(0.0f, float(inertia[2][2])));
  actor.SetCMassLocalPose(PxTransform(ToPx(centre), ToPx(q.normalized())));
  return true;
}

}  // namespace physx::detail
