#pragma once
// The transform of user-interface elements: besides the pose of Transform it describes a
// rectangle placed relative to the father's rectangle through anchors, an anchored position, a
// size delta and a pivot. It derives the local x and y from those values, caches the resulting
// rectangle, recomputes children when its size changes and tells components about dimension
// changes. A direct change of the local position is folded back into the anchored position.

#include <cstdint>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/Transform.h"

class RectTransform : public Transform {
  VELTO_DECLARE_OBJECT_CLASS(RectTransform, Transform)

 public:
  /// A rectangle: x and y of its minimum corner (relative to the pivot), width and height.
  struct Rect {
    float x, y, width, height;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
  };
  /// The rectangle and world position taken before re-parenting.
  struct WorldRect {
    Rect rect{0, 0, 0, 0};
    Vector3f worldPosition{0, 0, 0};
  };
  /// Bits returned by Recalculate.
  enum : uint32_t { kPositionChanged = 0x01, kRectChanged = 0x02 };

  RectTransform(MemoryLabel label, ObjectCreationMode mode);
  ~RectTransform() override;

  void OnLoadComplete(int32_t mode) override;
  void ResetToDefaults() override;
  /// Reset from a sprite: on a GameObject with a sprite renderer the size follows the sprite
  /// (1 x 1 without one) and the pivot its bounds.
  void OnReset() override;
  /// Keeps the transform-changed receivers on: a RectTransform hears its own changes.
  void OnMessageInterestChanged(uint32_t mask) override;
  void Deactivate(int32_t mode) override;

  /// The cached rectangle, computed first when it is still all zero.
  const Rect& GetCachedRect();
  const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
  const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
  const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
  const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
  const Vector2f& GetPivot() const { return m_Pivot; }
  /// Each setter stores a value that is not nearly equal to the current one and recalculates.
  void SetAnchorMin(const Vector2f& value);
  void SetAnchorMax(const Vector2f& value);
  void SetAnchoredPosition(const Vector2f& value);
  void SetSizeDelta(const Vector2f& value);
  void SetPivot(const Vector2f& value);

  /// Recomputes the local position and the rectangle; returns kPositionChanged | kRectChanged bits.
  uint32_t Recalculate();
  /// Recalculate; when the rectangle changed, the children follow and the components hear
  /// "OnRectTransformDimensionsChange".
  void RecalculateIfDirty();
  /// Asks the managed side to re-apply properties driven by layout code.
  void SendReapplyDrivenProperties();

  /// Layout drivers are not tracked in this system: setting is ignored, the driver is null.
  void SetDrivenByObject(Object*) {}
  Object* GetDrivenByObject() const { return nullptr; }
  void SetDrivenProperties(uint32_t) {}

  WorldRect CaptureWorldRect();
  void RestoreWorldRect(const WorldRect& captured);

  /// The reaction to "OnTransformChanged" with its change mask.
  void OnTransformChanged(uint32_t mask);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

 private:
  friend void MergeTransformInto(Transform& source, Transform& target, bool withPose);

  void CalculateRect(Vector2f& rectMin, Vector2f& rectSize, Vector2f& pivotPoint);
  void UpdateChildren();
  void SetLayoutValue(Vector2f& field, const Vector2f& value);

  Rect m_Rect{0, 0, 0, 0};
  Vector2f m_AnchorMin{0.5f, 0.5f};
  Vector2f m_AnchorMax{0.5f, 0.5f};
  Vector2f m_AnchoredPosition{0.0f, 0.0f};
  Vector2f m_SizeDelta{100.0f, 100.0f};
  Vector2f m_Pivot{0.5f, 0.5f};
};

/// True when both components of the two vectors are nearly equal: |b - a| < max(1e-6 x
/// max(|a|, |b|), 8e-5).
bool FloatsNearlyEqual(const Vector2f& a, const Vector2f& b);

/// The size and bounds of the sprite a sprite renderer shows, for RectTransform::OnReset.
struct RectTransformSpriteLayout {
  float rectWidth = 0.0f;
  float rectHeight = 0.0f;
  float pixelsPerUnit = 1.0f;
  Vector2f boundsMin{0.0f, 0.0f};
};
/// Fills the layout of the sprite that a sprite renderer shows; false when it shows none.
/// Installed by the sprite module.
using RectTransformSpriteQuery = bool (*)(Component& spriteRenderer, RectTransformSpriteLayout& layout);
void SetRectTransformSpriteQuery(RectTransformSpriteQuery query);

/// Invoked by RectTransform::SendReapplyDrivenProperties; installed by the scripting host.
using RectTransformReapplyHook = void (*)(RectTransform& rectTransform);
void SetRectTransformReapplyHook(RectTransformReapplyHook hook);
