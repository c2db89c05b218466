// Bodies of VeltoEngine.Ray and VeltoEngine.Plane that are not inline.
#include "Managed/Engine/Math/Ray.h"

#include "Managed/Engine/TextFormat.h"

namespace VeltoEngine {

ManagedString* Ray::ToString() {
  ManagedArrayOf<ManagedObject*>* arguments = ManagedArrayOf<ManagedObject*>::New(2);
  arguments->Data()[0] = RuntimeApi::Box(ClassOf<Vector3>(), &origin);
  arguments->Data()[1] = RuntimeApi::Box(ClassOf<Vector3>(), &direction);
  return TextFormat::Format(MakeManagedString("Origin: {0}, Dir: {1}"), arguments);
}

// Solves for the distance along the ray where it meets the plane. Origin (0, 5, 0), direction (0,
// -1, 0), normal (0, 1, 0) and distance 0 give a = -1, c = 5 and enter = 5.
bool Plane::IntersectRay(Ray ray, float& enter) {
  const float a = Vector3::Dot(ray.direction, normal);
  const float c = Vector3::Dot(ray.origin, normal);
  // A ray parallel to the plane would divide by almost zero.
  if (Mathf::NearlyEqual(a, 0.0f)) {
    enter = 0.0f;
    return false;
  }
  enter = (-c - distance) / a;
  // A plane behind the origin returns false but leaves the negative distance in enter.
  return enter > 0.0f;
}

}  // namespace VeltoEngine
