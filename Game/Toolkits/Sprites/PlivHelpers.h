#pragma once
// Small helpers the toolkit's bodies share: array access with the managed failures (a null
// array raises the null-reference exception, an index outside it the index exception), the
// component-wise product and bounds from a centre and a size.
#include <cstdint>

#include "Managed/Engine/Math/EngineValues.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Pliv {
template <class T>
T& At(ManagedArrayOf<T>* array, int32_t index) {
  if (!array) RuntimeApi::RaiseNullReferenceException();
  return (*array)[size_t(uint32_t(index))];
}
template <class T>
int32_t Len(const ManagedArrayOf<T>* array) {
  if (!array) RuntimeApi::RaiseNullReferenceException();
  return array->Length();
}
/// The engine's presence test (a destroyed engine object is absent).
using VeltoEngine::Present;
/// The component-wise product.
inline VeltoEngine::Vector3 Mul(VeltoEngine::Vector3 a, VeltoEngine::Vector3 b) {
  return VeltoEngine::Vector3{a.x * b.x, a.y * b.y, a.z * b.z};
}
inline VeltoEngine::Bounds MakeBounds(VeltoEngine::Vector3 center, VeltoEngine::Vector3 size) {
  VeltoEngine::Bounds bounds{};
  bounds.SetCenter(center);
  bounds.SetSize(size);
  return bounds;
}
}  // namespace Pliv
