#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/HumanNameTables.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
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
  // Skeleton binding and the skinning pose belong to the animator, which this build does not
  // hold: the interface's defaults bind nothing.
};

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
  void* memory = AllocateMemory(sizeof(KinevraAnimation), kMemAnimation, 16, "", 0);
  SetAnimationInterface(new (memory) KinevraAnimation());
}

void AnimationModule::Destroy() {
  if (IAnimation* module = GetAnimationInterface()) {
    module->~IAnimation();
    FreeMemory(module, kMemAnimation);
  }
  SetAnimationInterface(nullptr);
  FreeHumanNameTables();
}
