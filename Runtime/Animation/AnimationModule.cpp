/*
 * Connects the animation code to the rest of the engine: RegisterAnimationModule registers the
 * classes and puts Create and Destroy on the engine's callback lists. Create builds the name
 * tables, publishes a KinevraAnimation object as the animation interface and fills the skinning
 * pose slot; Destroy takes them back, pose slot first. Through the interface callers register
 * bindings, map bone hashes to skeleton nodes and get an animator's pose fence, while the pose
 * slot turns the animator's global pose into bone matrices.
 */
#include "Runtime/Animation/AnimationModule.h"

#include <cstring>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/HumanNameTables.h"
#include "Runtime/Animation/Kinevra/AnimationNames.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ModuleInterfaces.h"

namespace {

class KinevraAnimation final : public IAnimation {
 public:
  void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override {
    if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache())
      cache->RegisterIAnimationBinding(classID, customType, binding);
    else
      ErrorString("Animation bindings registered before the binding cache exists");
  }
  bool BindSkeleton(Object& object, const uint32_t* hashes, uint32_t count, uint16_t* indices) override {
    auto* animator = dynamic_cast<Animator*>(&object);
    if (!animator || animator->GetHasTransformHierarchy()) return false;
    // Bind comes before the constant is read, because an animator that is not bound yet has no
    // avatar constant in its bindings.
    animator->Bind();
    const kinevra::AvatarConstant* c = animator->GetAvatarConstant();
    const kinevra::SkeletonConstant* skeleton = c ? c->m_AvatarSkeleton.Get() : nullptr;
    if (!skeleton) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t node = kinevra::FindSkeletonNodeById(skeleton, hashes[i]);
      // One unknown bone fails the whole call. The indices before it are already written, so on
      // false the caller has to discard the array.
      if (node < 0) {
        const Object* avatar = animator->GetAvatarObject();
        ErrorStringObject(FormatString("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if "
                                       "the Avatar is generated in optimized mode, or if the Avatar is valid for the "
                                       "attached SkinnedMeshRenderer.",
                                       avatar ? avatar->GetName() : "NULL")
                              .c_str(),
                          avatar ? avatar->GetInstanceID() : 0);
        return false;
      }
      indices[i] = uint16_t(node);
    }
    return true;
  }
  JobCompletionToken* GetAnimatorJobFence(Object& object) override {
    auto* animator = dynamic_cast<Animator*>(&object);
    return animator ? &animator->GetPoseJobFence() : nullptr;
  }
};

/// Skin matrices of a renderer driven by an animator without a transform hierarchy.
void EvaluateAnimatedPose(AnimatorPoseJob& job) {
  Matrix4x4f* out = job.output;
  const auto* animator = dynamic_cast<const Animator*>(job.animator);
  kinevra::memory::KinevraAllocator temp;
  bool made = false;
  // made reports whether the pose was allocated from temp for this call; only then is it destroyed
  // at the end, since otherwise it belongs to the animator.
  const kinevra::MatrixPose* pose = animator ? animator->EvaluateGlobalPose(temp, made) : nullptr;
  if (!pose) {
    ErrorString("no animated pose. thread failure.");
    for (int32_t i = 0; i < job.boneCount; ++i) out[i] = Matrix4x4f::identity;
    return;
  }
  auto matrix = [&](int32_t node) {
    Matrix4x4f m = Matrix4x4f::identity;
    // A node outside the pose gives the identity matrix.
    if (node >= 0 && uint32_t(node) < pose->m_Count)
      std::memcpy(m.m_Data, pose->m_X[uint32_t(node)].m, sizeof m.m_Data);
    return m;
  };
  Matrix4x4f rootInverse = Matrix4x4f::identity;
  if (!job.worldMatricesOnly) {
    const Matrix4x4f root = matrix(job.rootSkeletonIndex);
    if (!InvertAffineMatrix(root, rootInverse)) rootInverse = Matrix4x4f::identity;
  }
  const MeshData* mesh = job.sharedMeshData;
  for (int32_t i = 0; i < job.boneCount; ++i) {
    Matrix4x4f m = matrix(job.skeletonIndexMap[i]);
    // The bottom row is forced to 0, 0, 0, 1 so that the products below stay affine.
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    if (!job.worldMatricesOnly) {
      // Read from right to left: the bind pose takes a vertex into the bone's space, the bone
      // matrix into the world, and rootInverse into the root bone's space. A bone without a bind
      // pose skips the first step.
      m = rootInverse * m;
      if (mesh && size_t(i) < mesh->m_BindPose.size()) m = m * mesh->m_BindPose[size_t(i)];
    }
    out[i] = m;
  }
  if (made) kinevra::DestroyMatrixPose(const_cast<kinevra::MatrixPose*>(pose), temp);
}

void NoAnimationReservedWork() {}

}  // namespace

void RegisterAnimationModule() {
  // The legacy Animation class joins the class registry the engine builds next.
  RegisterAnimationClasses();
  RegisterAnimatorClasses();
  ModuleCallbackLists& lists = GetModuleCallbackLists();
  lists.reserved.Register(&NoAnimationReservedWork);
  lists.initialize.Register(&AnimationModule::Create);
  lists.cleanup.Register(&AnimationModule::Destroy);
}

void AnimationModule::Create() {
  if (GetAnimationInterface()) return;
  BuildHumanNameTables();
  // Raw memory with placement new pairs with the explicit destructor call and FreeMemory in
  // Destroy; both sides have to use the same label.
  void* memory = AllocateMemory(sizeof(KinevraAnimation), kMemAnimation, 16, "", 0);
  SetAnimationInterface(new (memory) KinevraAnimation());
  SetEvaluateAnimatedPoseCallback(&EvaluateAnimatedPose);
}

void AnimationModule::Destroy() {
  SetEvaluateAnimatedPoseCallback(nullptr);
  if (IAnimation* module = GetAnimationInterface()) {
    module->~IAnimation();
    FreeMemory(module, kMemAnimation);
  }
  SetAnimationInterface(nullptr);
  FreeHumanNameTables();
}
