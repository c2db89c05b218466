#pragma once
// The fourteen modules besides Initial, Shape and Emission: their settings, defaults, streams and
// repairs, so that a stored system reads whole. The motion modules (rotation, rotation by speed,
// velocity, inherit velocity, force, external forces, clamp velocity) step the particles in their
// own sources; the appearance modules fill the geometry jobs' render values; collision and
// sub-emitters so far only read the switches that shape the storage.
//
// The motion modules act in every step in their fixed order, each in its own source
// (RotationModule.cpp: rotation over lifetime and by speed, signed like the start rotation;
// VelocityModule.cpp, InheritVelocityModule.cpp, ForceModule.cpp, ExternalForcesModule.cpp,
// ClampVelocityModule.cpp), their curve paths chosen once per call (ParticleCurvePaths.h: one
// curve, and the three-axis table that puts every axis on its maximum polynomial when not all are
// random), the curves integrated once and twice for the analytic path and the estimated bounds
// (CurveIntegration.h: the integrated two-segment form, the piecewise cubic of up to eight
// segments, exact ranges through SolveCubic, sampled double-integral ranges).

#include <cstdint>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialization/TransferFlags.h"

class ParticleStorage;
class ParticleSystem;
class Transform;
class Matrix4x4f;
class MinMaxAABB;
struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

/// A curve of scalar 0 (the constant 0).
MinMaxCurve ZeroCurve();
/// Clamps a curve's scalar into [lo, hi] (NaN to lo) and rebuilds its polynomials.
void ClampCurveScalar(MinMaxCurve& curve, float lo, float hi);

class SizeModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "SizeModule"; }
  /// Multiplies render sizes [first, end) by the curve at each particle's normalised age (at least 0).
  void Update(const ParticleStorage& particles, float* sizes, size_t first, size_t end) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
  }
  MinMaxCurve curve;
};

class SizeBySpeedModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "SizeBySpeedModule"; }
  /// Multiplies render sizes [first, end) by the curve at each particle's speed mapped from range.
  void Update(const ParticleStorage& particles, float* sizes, size_t first, size_t end) const;
  /// range.x at most range.y - 0.001.
  void CheckConsistency();
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range", kMetaCompactValue);
  }
  MinMaxCurve curve;
  Vector2f range{0, 1};
};

class RotationModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "RotationModule"; }
  /// Adds the rotational speed over lifetime of particles [first, end), signed like their start
  /// rotation (`randomizeThreshold` is the Initial module's `randomizeRotationDirection`).
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end, float randomizeThreshold) const;
  /// The analytic path: the curve's integral up to each particle's age added to its rotation.
  void IntegrateProcedural(const ParticleSystemRuntimeState& state, ParticleStorage& particles,
                           float randomizeThreshold) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
  }
  MinMaxCurve x, y, curve;
  bool separateAxes = false;
};

class RotationBySpeedModule : public RotationModule {
 public:
  static const char* GetTypeString() { return "RotationBySpeedModule"; }
  /// Adds the rotational speed at each particle's speed mapped from `range` to [0, 1].
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end, float randomizeThreshold) const;
  /// range.y at least range.x + 0.001.
  void CheckConsistency();
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    RotationModule::Transfer(transfer);
    transfer.Transfer(range, "range", kMetaCompactValue);
  }
  Vector2f range{0, 1};
};

class ColorModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "ColorModule"; }
  /// Multiplies render colours [first, end) by the gradient at each particle's normalised age.
  void Update(const ParticleStorage& particles, ColorRGBA32* colors, size_t first, size_t end) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
  }
  MinMaxGradient gradient;
};

class ColorBySpeedModule : public ColorModule {
 public:
  static const char* GetTypeString() { return "ColorBySpeedModule"; }
  /// Multiplies render colours [first, end) by the gradient at each particle's speed mapped from range.
  void Update(const ParticleStorage& particles, ColorRGBA32* colors, size_t first, size_t end) const;
  /// range.x at most range.y - 0.001.
  void CheckConsistency();
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ColorModule::Transfer(transfer);
    transfer.Transfer(range, "range", kMetaCompactValue);
  }
  Vector2f range{0, 1};
};

class UVModule : public ParticleSystemModule {
 public:
  enum : int32_t { kWholeSheet = 0, kSingleRow = 1 };
  static const char* GetTypeString() { return "UVModule"; }
  void CheckConsistency();
  /// Frame positions (0 up to 1 over the sheet) of particles [first, end).
  void Update(const ParticleStorage& particles, float* framePositions, size_t first, size_t end) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
  }
  MinMaxCurve frameOverTime;
  int32_t tilesX = 1;
  int32_t tilesY = 1;
  int32_t animationType = kWholeSheet;
  int32_t rowIndex = 0;
  float cycles = 1.0f;
  bool randomRow = true;
};

class VelocityModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "VelocityModule"; }
  /// Adds the velocity over lifetime to the animated velocity of particles [first, end).
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end) const;
  /// The analytic path: the distance the curves covered since birth added to every position.
  void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                        ParticleStorage& particles) const;
  /// The box of displacements within `span` seconds.
  void CalculateProceduralBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float span) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
  }
  MinMaxCurve x, y, z;
  bool inWorldSpace = false;
};

class InheritVelocityModule : public ParticleSystemModule {
 public:
  enum : int32_t { kInheritAtBirth = 0, kInheritCurrent = 1 };
  static const char* GetTypeString() { return "InheritVelocityModule"; }
  /// Adds the emitter's velocity (at birth or of this frame) times the factor to the animated
  /// velocity of particles [first, end); world-space systems only.
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
  }
  int32_t m_Mode = kInheritAtBirth;
  MinMaxCurve m_Curve;
};

class ForceModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "ForceModule"; }
  /// Force times dt into the velocity of particles [first, end).
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end, float dt);
  /// The analytic path: the once- and twice-integrated force into every velocity and position.
  void UpdateAnalytic(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                      ParticleStorage& particles) const;
  /// The box of displacements the force can cause within `span` seconds.
  void CalculateBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float span) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
  }
  MinMaxCurve x, y, z;
  bool inWorldSpace = false;
  bool randomizePerFrame = false;
  /// Draws of `randomizePerFrame`; not stored and never reseeded.
  RandomState random = MakeSeededRandom(0);
};

class ExternalForcesModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "ExternalForcesModule"; }
  /// The wind of the frame's snapshots into the velocity of particles [first, end).
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end, float dt) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
  }
  float multiplier = 1.0f;
};

class ClampVelocityModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "ClampVelocityModule"; }
  void CheckConsistency();
  /// Removes the share of the excess speed that `dampen` gives for a step of dt seconds.
  void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
              ParticleStorage& particles, size_t first, size_t end, float dt) const;
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
  }
  MinMaxCurve x, y, z, magnitude;
  bool inWorldSpace = false;
  bool separateAxis = false;
  float dampen = 1.0f;
};

#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/SubModule.h"
