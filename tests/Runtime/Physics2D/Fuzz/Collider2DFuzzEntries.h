#pragma once
// The 2D collider reads as a fuzz entry: the first byte picks a box, an edge or a polygon
// collider, whose stored fields are read from the rest and repaired, and whose shapes are then
// built (a polygon's paths tessellated and merged into pieces); another choice hands the bytes
// to the polygon test as points. Needs the object model and the 2D
// classes; the collider is made and destroyed on a fresh object each time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

template <class T>
void FuzzRead2DCollider(const uint8_t* data, size_t size) {
  GameObject* go = MakeGameObjectWithComponents("Fuzz", "Transform", nullptr);
  auto* collider = static_cast<T*>(AddComponentByClass(*go, T::kClassID, nullptr, nullptr));
  if (collider) {
    const TypeTree tree = TransferTest::BuildTree(*collider, kTransferSkipHierarchy);
    TransferTest::SafeRead(*collider, tree, std::vector<uint8_t>(data, data + size), kTransferSkipHierarchy);
    collider->CheckConsistency();
    collider->RecreateShapes(false);
  }
  DestroyObjectChecked(go, false);
}

inline bool FuzzCollider2DRead(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  switch (data[0] % 4) {
    case 0: FuzzRead2DCollider<BoxCollider2D>(data + 1, size - 1); break;
    case 1: FuzzRead2DCollider<EdgeCollider2D>(data + 1, size - 1); break;
    case 3: FuzzRead2DCollider<PolygonCollider2D>(data + 1, size - 1); break;
    default: {
      std::vector<Vector2f> points((size - 1) / sizeof(Vector2f));
      if (!points.empty()) std::memcpy(points.data(), data + 1, points.size() * sizeof(Vector2f));
      ValidatePolygonPoints2D(points.data(), int32_t(points.size()));
      break;
    }
  }
  return true;
}
