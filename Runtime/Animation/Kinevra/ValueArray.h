/*
 * Declares the operations the mixer and the layer blend run on evaluated animation data: generic
 * value arrays, motion records and muscle poses. Each kind goes through weighted accumulation
 * followed by a finishing or normalizing step, because the accumulate calls take one weight at a
 * time and the total is applied afterwards. Value arrays carry a weight sum per entry, while
 * motion and muscle poses are normalized with a single sum that the caller keeps. Masks decide
 * which entries take part, and AnimationOutputBuffers groups the results of one evaluation.
 */
#pragma once
// Value layouts, value arrays, masks and weight sums; the mixer's weighted accumulation and the
// layer blend; output buffers; the motion-record and muscle-pose blend operations.

#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Animation/Kinevra/SkeletonPose.h"

namespace kinevra {

// Layouts, arrays, masks and weights take the allocator at creation and again at destruction, so
// the owner has to keep the one it created them with.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& alloc);
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, memory::Allocator& alloc);
void DestroyValueArrayConstant(ValueArrayConstant* layout, memory::Allocator& alloc);
/// Index of the first entry with `id`, -1 when none or the layout is null.
int32_t FindValueIndex(const ValueArrayConstant* layout, uint32_t id);

ValueArray* CreateValueArray(const ValueArrayConstant* layout, memory::Allocator& alloc);
void DestroyValueArray(ValueArray* values, memory::Allocator& alloc);
/// Per kind the leading min(source, destination) values.
void CopyValueArray(const ValueArray* source, ValueArray* destination);

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* layout, memory::Allocator& alloc);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& alloc);
void SetMask(ValueArrayMask* mask, bool value);
// Shorthand for SetMask with false, so both share one implementation.
inline void ClearMask(ValueArrayMask* mask) { SetMask(mask, false); }
void AndMask(ValueArrayMask* mask, const ValueArrayMask* other);
void InvertMask(ValueArrayMask* mask);
// Destination comes first here, while CopyValueArray and CopyOutputs take the source first.
// Swapped arguments still compile when both pointers are non-const.
void CopyMask(ValueArrayMask* destination, const ValueArrayMask* source);

ValueArrayWeights* CreateValueWeights(const ValueArrayConstant* layout, memory::Allocator& alloc);
void FillValueWeights(ValueArrayWeights* weights, float value);
void DestroyValueWeights(ValueArrayWeights* weights, memory::Allocator& alloc);

/// For each parameter i with map[i] != -1 and equal entry types, the value is copied.
void CopyValuesByMap(const ValueArrayConstant* sourceLayout, const ValueArray* source,
                     const ValueArrayConstant* destinationLayout, ValueArray* destination, const int32_t* map);
/// The reverse direction: map indexes the destination (parameter) layout.
void CopyValuesByMapReverse(const ValueArrayConstant* sourceLayout, const ValueArray* source,
                            const ValueArrayConstant* destinationLayout, ValueArray* destination, const int32_t* map);
void SkeletonPoseToValues(uint32_t bindingCount, const SkeletonPose* pose, const NodeValueIndices* bindings,
                          ValueArray* values);

// Mixer and layer blends.
void AccumulateValues(ValueArray* destination, ValueArrayWeights* sums, ValueArrayMask* destinationMask,
                      const ValueArray* source, const ValueArrayMask* sourceMask, float w);
// Takes the mask and sums as const: they are the ones AccumulateValues filled for the same
// destination, so this call comes after the last accumulation.
void FinishAccumulation(ValueArray* destination, const ValueArrayMask* mask, const ValueArrayWeights* sums,
                        const ValueArray* defaults);
void BlendLayerValues(const ValueArray* defaults, const ValueArray* layer, const ValueArrayMask* layerMask,
                      bool additive, ValueArray* destination, ValueArrayMask* pending, float w);

// Muscle pose mask: bit 0 body, 1-52 muscles, 53-56 goals, 57/58 fingers, 59-65 translation DoF.
struct MusclePoseMask {
  // 66 bits are in use, so three 32-bit words are needed and the top 30 bits of the last one are
  // spare. A default mask selects nothing.
  uint32_t m_Words[3] = {0, 0, 0};
  // The bit is not range checked and must stay within 0 to 95. Bit 53, the first goal, is word 1,
  // shift 21; bit 65 is word 2, shift 1.
  bool Test(int bit) const { return (m_Words[bit / 32] >> (bit % 32)) & 1u; }
  void Set(int bit, bool v) {
    if (v)
      m_Words[bit / 32] |= 1u << (bit % 32);
    else
      m_Words[bit / 32] &= ~(1u << (bit % 32));
  }
};
// Each start is the previous start plus the size of its group, so resizing one group moves all
// that follow: muscles 1 + 52 = 53, goals 53 + 4 = 57, translation DoF 59 + 7 = 66.
constexpr int kMaskBody = 0, kMaskMuscles = 1, kMaskGoals = 53, kMaskLeftFingers = 57, kMaskRightFingers = 58,
              kMaskTDoF = 59, kMaskBitCount = 66;
MusclePoseMask FullMusclePoseMask();
bool IsFullMask(const MusclePoseMask& m);
// The foot goals are the first two of the four goal bits, 53 for left and 54 for right.
inline bool HasLeftFootGoal(const MusclePoseMask& m) { return m.Test(kMaskGoals); }
inline bool HasRightFootGoal(const MusclePoseMask& m) { return m.Test(kMaskGoals + 1); }

// Motion record.
void ClearMotion(MotionResult* m);
void PrepareMotionAccumulation(MotionResult* m);
void CopyMotion(MotionResult* destination, const MotionResult* source, bool rootMotion, bool humanoid,
                const MusclePoseMask& mask);
void AccumulateMotion(MotionResult* destination, const MotionResult* source, bool rootMotion, bool humanoid,
                      const MusclePoseMask& mask, float w);
// The sum is the total of the weights given to AccumulateMotion, which does not return or store
// it, so the caller has to add it up.
void NormalizeMotion(MotionResult* m, float sum, bool rootMotion, bool humanoid, const MusclePoseMask& mask);
void BlendMotion(MotionResult* destination, const MotionResult* source, bool rootMotion, bool humanoid,
                 const MusclePoseMask& mask, float w);

// Muscle pose.
void InitMusclePose(MusclePose* p);
void ResetMusclePose(MusclePose* p);
void PreparePoseAccumulation(MusclePose* p);
void CopyMusclePose(MusclePose* destination, const MusclePose* source, bool valuesOnly);
void CopyMusclePoseMasked(MusclePose* destination, const MusclePose* source, const MusclePoseMask& mask);
void AccumulateMusclePose(MusclePose* destination, const MusclePose* source, float w);
void NormalizeMusclePose(MusclePose* p, float sum);
void ClearMusclePoseMasked(MusclePose* p, const MusclePoseMask& mask);
void BlendMusclePose(MusclePose* destination, const MusclePose* source, float w, const MusclePoseMask& mask);
void AddMusclePose(MusclePose* destination, const MusclePose* source, float w, const MusclePoseMask& mask);

/// The outputs of one evaluation.
struct AnimationOutputBuffers {
  // Every pointer starts null, so an output that was not created can be told from one that was.
  ValueArray* m_Values = nullptr;
  ValueArrayMask* m_Mask = nullptr;
  MotionResult* m_Motion = nullptr;
  MusclePose* m_Pose = nullptr;
  MusclePose* m_SecondPose = nullptr;
};
AnimationOutputBuffers* CreateOutputBuffers(const ValueArrayConstant* layout, bool rootMotion, bool humanoid,
                                            bool noSecondPose, memory::Allocator& alloc);
void DestroyOutputBuffers(AnimationOutputBuffers* buffers, memory::Allocator& alloc);
// The rootMotion and humanoid flags describe which outputs take part, so they should agree with
// those given to CreateOutputBuffers for both sides.
void CopyOutputs(const AnimationOutputBuffers* source, AnimationOutputBuffers* destination, bool rootMotion,
                 bool humanoid, const MusclePoseMask& bodyMask);

}  // namespace kinevra
