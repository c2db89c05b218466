#pragma once
// The animation module: publishes IAnimation (KinevraAnimation) through the engine's module
// interface registry, so that other subsystems reach animation services (custom bindings,
// skeleton binding) without linking against it.

/// Adds the module's three life-cycle hooks to the module callback lists.
void RegisterAnimationModule();

namespace AnimationModule {
/// Installs the animated-pose evaluation slot, then makes and publishes the module interface.
void Create();
/// Clears the pose slot, frees the interface and publishes null.
void Destroy();
}  // namespace AnimationModule
