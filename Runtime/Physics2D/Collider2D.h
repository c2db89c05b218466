#pragma once
// The base of the 2D colliders (class 53, abstract): Box2D fixtures, carrying the collider as user
// data, on the body of the nearest active Rigidbody2D of its object or an ancestor, or else on the
// world's static ground body. The collider's rotation, scale and shear are baked into the fixture
// geometry through the collider-to-body matrix; the fixtures are destroyed and made anew when the
// settings, the transform or the activity change. Main thread only, never while the world steps.
//
// Fixtures are made when the behaviour joins its managers, rebuilt on real changes of settings or
// transform, and destroyed when it is disabled, deactivated or removed. ValidatePolygonPoints2D
// refuses polygons the library would assert on; edge and polygon points that are not finite or
// lie beyond 1e6 refuse their chain or path. Added at run time, a box and an edge fit the
// renderers' local bounds and a polygon takes its sprite's outline, else a pentagon; edges and
// polygons take "OnUpdateCollider2D".

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

class b2Body;
class b2Fixture;
class b2Shape;
class Rigidbody2D;
struct b2FixtureDef;
struct MessageData;

/// True when the points (3 to 8) make a polygon the library accepts: welded points dropped, a
/// convex hull of at least 3 points, no tiny edge, a finite area above 2^-23.
bool ValidatePolygonPoints2D(const Vector2f* points, int32_t count);

/// The first path of an "OnUpdateCollider2D" argument (a list of paths), or null when the list
/// is empty.
const std::vector<Vector2f>* FirstUpdatedPath2D(const MessageData& data);

class Collider2D : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(Collider2D, Behaviour)

 public:
  Collider2D(MemoryLabel label, ObjectCreationMode mode);
  ~Collider2D() override;

  static void InitializeClass();

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;
  void Deactivate(int32_t mode) override;
  void AddToManager() override;
  void RemoveFromManager() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Builds the kind's shapes and their fixtures (through CreateFixtures).
  virtual void CreateShapes(Rigidbody2D* ignored) = 0;
  /// Destroys the fixtures and, when the object is active and the collider enabled, makes them
  /// anew; the bodies touching the old ones are woken first.
  void RecreateShapes(bool keepContacts, Rigidbody2D* ignored = nullptr);
  void DestroyShapes(bool keepContacts);

  /// The body of the first fixture, or null.
  b2Body* GetBody() const;
  const std::vector<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
  /// True when the object is active and a fixture's shape holds the world point.
  bool OverlapPoint(const Vector2f& point) const;

  void SetIsTrigger(bool trigger);
  bool GetIsTrigger() const { return m_IsTrigger; }
  void SetOffset(const Vector2f& offset);
  const Vector2f& GetOffset() const { return m_Offset; }
  void SetDensity(float density) { m_Density = density; }
  float GetDensity() const { return m_Density; }
  bool GetUsedByEffector() const { return m_UsedByEffector; }
  void SetUsedByEffector(bool used) { m_UsedByEffector = used; }

  void OnTransformChanged(uint32_t mask);
  void OnLayersChanged();

 protected:
  /// The body the fixtures go on (that of the governing rigid body, never `ignored`, else the
  /// ground body) and the collider-to-body matrix.
  b2Body* CalculateBodyAndMatrix(Rigidbody2D* ignored, Matrix4x4f& matrix) const;
  /// The rigid body of the body holding the fixtures, or with `search` the nearest on the object
  /// or an ancestor.
 public:
  Rigidbody2D* GetAttachedRigidbody(bool search) const;

 protected:
  /// Makes one fixture per shape on the body (only for an active object and an enabled
  /// collider) and remembers the matrix.
  void CreateFixtures(const Matrix4x4f& matrix, b2Body& body, const b2Shape* const* shapes, size_t count);
  /// A shape point in the body's frame: M (point + offset, 0, 1).
  static Vector2f ToBody(const Matrix4x4f& matrix, const Vector2f& point) {
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(point.x, point.y, 0));
    return Vector2f(p.x, p.y);
  }
  bool IsObjectActive() const;

  float m_Density = 1.0f;
  PhysicsMaterial2DPPtr m_Material;
  bool m_IsTrigger = false;
  bool m_UsedByEffector = false;
  Vector2f m_Offset = Vector2f(0, 0);

 private:
  void WakeContactBodies();

  std::vector<b2Fixture*> m_Fixtures;
  Matrix4x4f m_BodyMatrix;
  Vector3f m_BodyScale = Vector3f(1, 1, 1);
};
