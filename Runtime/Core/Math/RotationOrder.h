#pragma once
// Order in which the three axis rotations of an Euler triple are applied to a vector, first to
// last. Stored as a 32-bit integer in serialized curves and transforms.

enum RotationOrder {
  kOrderXYZ = 0,
  kOrderXZY = 1,
  kOrderYZX = 2,
  kOrderYXZ = 3,
  kOrderZXY = 4,
  kOrderZYX = 5,
  kRotationOrderCount = 6
};

// Used by curves, particles and the scripting interface's Euler conversions.
constexpr RotationOrder kDefaultRotationOrder = kOrderZXY;
