#pragma once
// A scene's baked light probes: positions where the incoming light is stored as third-order
// spherical harmonics, a tetrahedralization of them (inner cells, plus outer cells whose hull
// faces are extruded along per-probe rays so that every position falls into some cell), and the
// probe sets the real-time global illumination writes into. An object's ambient term is the
// blend of the probes of the cell that contains its position, by barycentric weights.
//
// A native object without a class id: the lightmap settings hold it; whoever builds the data
// (a bake, a test fixture) fills the arrays directly. Read on the main thread.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3f.h"

class LightProbes {
 public:
  /// Four probe indices (the fourth negative for an outer cell: -1 a cubic extrusion, any
  /// other negative value a quadratic one), four neighbours (neighbour k opposite vertex k) and
  /// twelve coefficients: the barycentric matrix of an inner cell (c0..c8) or the extrusion
  /// polynomial of an outer cell as affine functions of the position (c0..c11).
  struct Tetrahedron {
    int32_t indices[4];
    int32_t neighbors[4];
    float matrix[12];
  };
  struct ProbeSet {
    Hash128 hash;
    int32_t firstProbe = 0;
    int32_t second = 0;
  };
  struct ProbeSetIndexEntry {
    Hash128 key;
    ProbeSet set;
  };
  /// The real-time output the global illumination writes: twelve floats per probe (four
  /// coefficients per colour channel, the constant term first). Borrowed, never freed here.
  struct RealtimeOutput {
    const SphericalHarmonicsL1* probes = nullptr;
    int32_t count = 0;
  };

  LightProbes();

  /// Blends the probes of the cell at `position`, walking from `hint` (kept by the caller
  /// between frames). Zero output, hint -1 and zero weights without cells or probes.
  void GetInterpolatedLightProbe(const Vector3f& position, int32_t& hint, float weights[4], float& t,
                                 SphericalHarmonicsL2& out, float realtimeScale) const;
  /// The baked coefficients of the probe (zero past the baked array) plus its real-time part
  /// times the scale. Always true.
  bool GetProbeCoefficients(int32_t index, SphericalHarmonicsL2& out, float realtimeScale) const;
  /// Walks from the hint towards the cell containing the position; stops on the containing
  /// cell, on an oscillation between two cells, or after as many steps as there are cells.
  void FindTetrahedron(const Vector3f& position, int32_t& hint, float weights[4], float& t, int32_t& steps) const;
  /// Weights of the position in an outer cell (the fourth 0), or (0, 0, 0, -1) on the inner side
  /// of its hull face; t is the extrusion parameter.
  void GetOuterCellCoordinates(const Tetrahedron& cell, const Vector3f& position, float weights[4], float& t) const;
  /// Adds the cell's probes times their weights (three for an outer cell) to out.
  void InterpolateCell(const Tetrahedron& cell, const float weights[4], SphericalHarmonicsL2& out,
                       float realtimeScale) const;

  int32_t GetProbeCount() const { return int32_t(m_Positions.size()); }
  int32_t GetTetrahedraCount() const { return int32_t(m_Tetrahedra.size()); }
  void RebuildProbeSetIndex();
  /// First probe of the probe set with this hash, or -1.
  int32_t FindProbeSetOffset(const Hash128& hash) const;
  /// Attaches an output of exactly the probe count; detaching (null) always succeeds.
  /// Answers whether the attachment now is the given one.
  bool SetRealtimeProbeOutput(const SphericalHarmonicsL1* probes, int32_t count);
  const RealtimeOutput& GetRealtimeProbeOutput() const { return m_RealtimeOutput; }

  dynamic_array<Tetrahedron> m_Tetrahedra;
  dynamic_array<Vector3f> m_HullRays;
  dynamic_array<ProbeSet> m_ProbeSets;
  dynamic_array<Vector3f> m_Positions;
  dynamic_array<ProbeSetIndexEntry> m_ProbeSetIndex;
  dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;

 private:
  RealtimeOutput m_RealtimeOutput;
};
