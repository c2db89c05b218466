#pragma once
// Checks of constant blobs that come from asset data, before anything reads them: every offset
// pointer lands inside the blob at its target's alignment with room for its elements, counts
// agree, and indices (parents, axes, bone nodes, node maps, curve ids) stay inside their tables.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

class BlobBounds {
 public:
  BlobBounds(const void* begin, size_t size)
      : m_Begin(static_cast<const uint8_t*>(begin)), m_End(static_cast<const uint8_t*>(begin) + size) {}
  /// The record at p (of size bytes) lies inside.
  bool Contains(const void* p, size_t size) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= m_Begin && b <= m_End && size <= size_t(m_End - b);
  }
  /// The pointer's target holds `count` elements inside the blob (a null pointer only for 0).
  template <class T>
  bool Holds(const OffsetPtr<T>& p, uint64_t count, size_t alignment = alignof(T)) const {
    if (p.IsNull()) return count == 0;
    if (!Contains(&p, sizeof p)) return false;
    const int64_t from = int64_t(reinterpret_cast<const uint8_t*>(&p) - m_Begin) + p.GetOffset();
    if (from < 0 || from > int64_t(m_End - m_Begin)) return false;
    if ((reinterpret_cast<uintptr_t>(m_Begin) + uint64_t(from)) % alignment) return false;
    return count <= uint64_t(m_End - m_Begin - from) / sizeof(T);
  }

 private:
  const uint8_t* m_Begin;
  const uint8_t* m_End;
};

bool IsSkeletonSound(const BlobBounds& b, const SkeletonConstant* s);
bool IsSkeletonPoseSound(const BlobBounds& b, const SkeletonPose* p, uint32_t nodeCount);
bool IsHumanoidSound(const BlobBounds& b, const HumanoidConstant* h);
struct BlendTreeConstant;
struct ControllerConstant;
struct ValueArrayConstant;
bool IsValueLayoutSound(const BlobBounds& b, const ValueArrayConstant* layout, const ValueArray* values);
bool IsBlendTreeSound(const BlobBounds& b, const BlendTreeConstant* tree);
/// A controller constant blob with its layers, state machines, states, transitions, conditions,
/// blend trees, parameter layout and default values.
bool IsControllerConstantBlobSound(const void* bytes, size_t size);

/// An avatar constant blob of `size` bytes at `bytes` (16-aligned) with its skeletons, poses,
/// humanoid and node maps.
bool IsAvatarConstantBlobSound(const void* bytes, size_t size);

}  // namespace kinevra
