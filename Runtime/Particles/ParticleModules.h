#pragma once
// The fourteen modules besides Initial, Shape and Emission, in the order the stream holds them.
// Each carries the module base; their own settings and behaviour come with their features.

#include "Runtime/Particles/ParticleSystemModule.h"

VELTO_PARTICLE_BASE_MODULE(SizeModule)
VELTO_PARTICLE_BASE_MODULE(RotationModule)
VELTO_PARTICLE_BASE_MODULE(ColorModule)
VELTO_PARTICLE_BASE_MODULE(UVModule)
VELTO_PARTICLE_BASE_MODULE(VelocityModule)
VELTO_PARTICLE_BASE_MODULE(InheritVelocityModule)
VELTO_PARTICLE_BASE_MODULE(ForceModule)
VELTO_PARTICLE_BASE_MODULE(ExternalForcesModule)
VELTO_PARTICLE_BASE_MODULE(ClampVelocityModule)
VELTO_PARTICLE_BASE_MODULE(SizeBySpeedModule)
VELTO_PARTICLE_BASE_MODULE(RotationBySpeedModule)
VELTO_PARTICLE_BASE_MODULE(ColorBySpeedModule)
VELTO_PARTICLE_BASE_MODULE(CollisionModule)
VELTO_PARTICLE_BASE_MODULE(SubModule)
