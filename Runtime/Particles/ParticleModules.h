#pragma once
// The fourteen modules besides Initial, Shape and Emission: their settings, defaults, streams and
// repairs, so that a stored system reads whole. Their per-particle behaviour comes with their
// features; until then the update only reads the switches that shape the storage.

#include <cstdint>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/BitField.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Serialization/TransferFlags.h"

class ParticleStorage;
class ParticleSystem;
class Transform;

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
};

class ExternalForcesModule : public ParticleSystemModule {
 public:
  static const char* GetTypeString() { return "ExternalForcesModule"; }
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
