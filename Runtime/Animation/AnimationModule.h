#pragma once
// The animation module: publishes IAnimation (KinevraAnimation) through the engine's module
// interface registry, so that other subsystems reach animation services (custom bindings,
// skeleton binding) without linking against it.
//
// RegisterAnimationModule, called by the host's engine bridge before engine initialisation,
// registers the legacy Animation class and the animator's classes and adds the module hooks.
// AnimationModule::Create publishes KinevraAnimation as IAnimation (custom bindings go to the
// binding cache; skeleton binding reads an animator's exposed transforms and its pose job fence,
// and the skinning pose slot gets EvaluateAnimatedPose, the animator's global pose) and builds the
// humanoid bone and muscle name tables (HumanNameTables.h); Destroy frees both.

/// Adds the module's three life-cycle hooks to the module callback lists.
void RegisterAnimationModule();

namespace AnimationModule {
/// Installs the animated-pose evaluation slot, then makes and publishes the module interface.
void Create();
/// Clears the pose slot, frees the interface and publishes null.
void Destroy();
}  // namespace AnimationModule
