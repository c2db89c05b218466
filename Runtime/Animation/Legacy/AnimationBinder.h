#pragma once
// Binding of legacy clip curves: every curve is reduced to a curve identifier (path, class,
// attribute, script), identical identifiers of different clips share one dense index, and each
// index is bound once to a transform channel, a field, a blend shape, the active flag, a material
// property, an object-reference field or a custom (light) binding. Main thread only.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/AnimationBinding.h"
#include "Runtime/Serialization/TypeTree.h"

class Object;
class Transform;

/// The ELF hash of path and attribute, xor 4, at least 2.
uint32_t LegacyCurveIDHash(const char* path, const char* attribute);

struct CurveID {
  const char* path = "";
  int32_t classID = 0;
  const char* attribute = "";
  int32_t script = 0;  // instance id of the script asset, 0 for none
  uint32_t hash = 0;
};

/// Kinds of a legacy bound curve (bits 0-3 of its bind type).
enum LegacyBindKind : int32_t {
  kLegacyUnbound = 0,
  kLegacyPosition = 1,
  kLegacyRotation = 2,
  kLegacyScale = 3,
  kLegacyEuler = 4,
  kLegacyFloat = 5,
  kLegacyBool = 6,
  kLegacyBlendShape = 7,
  kLegacyActive = 8,
  kLegacyCustom = 9,
  kLegacyMaterialReference = 10,
  kLegacySpriteReference = 11,
  kLegacyMaterialFloat = 12,
  kLegacyMaterialColor = 13,
  kLegacyMaterialScaleOffset = 14,
};
inline int32_t LegacyBindKindOf(int32_t bindType) { return bindType & 0xF; }

/// One bound index of an Animation component.
struct LegacyBoundCurve {
  int32_t targetInstanceID = 0;
  void* targetPtr = nullptr;  // for material kinds the material index
  int32_t bindType = kLegacyUnbound;
  Object* targetObject = nullptr;
  BoundCurve customBinding;
};

/// The open-addressing set of curve identifiers with their dense indices.
class CurveIDSet {
 public:
  /// The identifier's index, inserting it with the next index when new.
  int32_t Insert(CurveID id);
  int32_t Size() const { return m_Count; }
  void Clear();
  /// Visits (identifier, index) in storage order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const Slot& s : m_Slots)
      if (s.id.hash >= 2) visit(s.id, s.index);
  }

 private:
  struct Slot {
    CurveID id;
    int32_t index = -1;
  };
  void Grow();
  dynamic_array<Slot> m_Slots{kMemAnimation};
  int32_t m_Count = 0;
};

/// Type trees per class id (scripts are built per lookup); made at start-up, freed at shutdown.
class AnimationTypeTreeCache {
 public:
  ~AnimationTypeTreeCache();
  /// The tree of the object's class (script behaviours: a fresh tree in `scratch`).
  const TypeTree& TreeFor(Object& target, TypeTree& scratch);
  size_t Size() const { return m_Trees.size(); }

 private:
  std::map<int32_t, TypeTree*> m_Trees;
};
AnimationTypeTreeCache& GetAnimationTypeTreeCache();

namespace AnimationBinder {
int32_t InsertCurve(CurveIDSet& set, CurveID& id);
/// Binds every identifier below the root: records sized to the set, the animated transforms
/// (outermost only) and the channel mask (1 position, 2 rotation, 8 scale).
void BindCurves(AnimationTypeTreeCache& cache, const CurveIDSet& set, Transform& root,
                dynamic_array<LegacyBoundCurve>& bound, dynamic_array<Transform*>& animatedTransforms,
                uint32_t& channelMask);
bool BindCurve(AnimationTypeTreeCache& cache, int32_t classID, Object& target, const char* attribute, void*& targetPtr,
               int32_t& bindType);
/// Writes one sampled value (kinds 5 to 9 and 12 to 14); true when written.
bool SetFloatValue(const LegacyBoundCurve& bound, float value);
}  // namespace AnimationBinder
