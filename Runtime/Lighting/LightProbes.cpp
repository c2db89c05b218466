/*
 * Finds the light that probes give at a position by walking a tetrahedral mesh from a hinted cell,
 * then blending the probes of the cell reached. GetInterpolatedLightProbe drives this:
 * FindTetrahedron yields cell and weights, taking outer cells through GetOuterCellCoordinates, and
 * InterpolateCell sums the baked and real-time coefficients. Separately, probe sets are looked up
 * by hash in a sorted index that RebuildProbeSetIndex must refresh after m_ProbeSets changes.
 */
#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/TriangleBarycentric.h"

namespace {

// The index sort and the binary search both use this order; a different order in either would
// break the lookup.
bool KeyLess(const Hash128& a, const Hash128& b) { return a < b; }

/// The real root of t^3 + u t^2 + v t + m = 0 the extrusion uses (double precision).
double SolveCubic(double u, double v, double m) {
  // Substituting t = s - a removes the square term and leaves s^3 + 3b s + 2d = 0. The sign of c +
  // d * d then tells one real root from three.
  const double a = u / 3.0;
  const double b = v / 3.0 - a * a;
  const double c = b * b * b;
  const double d = a * a * a - a * v / 2.0 + m / 2.0;
  if (c + d * d >= 0.0) {
    const double q = std::sqrt(c + d * d) - d;
    const double w = std::cbrt(q);
    if (w == 0.0) return -a;
    return w - a - b / w;
  }
  // Three real roots: k - b / k equals 2k, and phi / 3 lies within 0 to 60 degrees, which picks
  // the largest. For t^3 - 6t^2 + 11t - 6, a = -2, b = -1/3 and d = 0 give 1 + 2 = 3 out of the
  // roots 1, 2 and 3. The clamp keeps rounding from pushing acos out of its domain.
  const double cp = std::sqrt(-c);
  const double phi = std::acos(std::clamp(-d / cp, -1.0, 1.0));
  const double k = std::cbrt(cp);
  return (k - b / k) * std::cos(phi / 3.0) - a;
}

// Solves u t^2 + v t + m = 0. A near-zero u would blow up the division, so the linear root -m / v
// is used; with no usable root the answer is 0. For 1, -3, 2: e = 1 and the result is (1 + 3) / 2
// = 2.
double SolveQuadratic(double u, double v, double m) {
  if (std::fabs(u) < 1e-5) return std::fabs(v) > 1e-5 ? -m / v : 0.0;
  const double e = v * v - 4.0 * u * m;
  if (e < 0.0) return 0.0;
  return (std::sqrt(e) - v) / (2.0 * u);
}

}  // namespace

LightProbes::LightProbes()
    : m_Tetrahedra(kMemRenderer),
      m_HullRays(kMemRenderer),
      m_ProbeSets(kMemRenderer),
      m_Positions(kMemRenderer),
      m_ProbeSetIndex(kMemRenderer),
      m_BakedCoefficients(kMemRenderer) {}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& position, int32_t& hint, float weights[4], float& t,
                                            SphericalHarmonicsL2& out, float realtimeScale) const {
  // InterpolateCell adds to out, so it has to start from zero.
  out.SetZero();
  const int32_t cells = GetTetrahedraCount();
  if (cells > 0 && GetProbeCount() > 0) {
    int32_t steps = 0;
    FindTetrahedron(position, hint, weights, t, steps);
    // The walk may have stopped early (oscillation, step bound): blend with what it found.
    if (hint >= 0 && hint < cells) InterpolateCell(m_Tetrahedra[size_t(hint)], weights, out, realtimeScale);
    return;
  }
  hint = -1;
  for (int i = 0; i < 4; ++i) weights[i] = 0.0f;
}

void LightProbes::FindTetrahedron(const Vector3f& p, int32_t& hint, float weights[4], float& t, int32_t& steps) const {
  const int32_t cells = GetTetrahedraCount();
  if (hint < 0 || hint >= cells) hint = 0;
  steps = 0;
  // The last two cells visited. On a walk A, B, A the third visit finds hint equal to
  // beforePrevious and stops with the weights of A.
  int32_t previous = -1, beforePrevious = -1;
  t = 0.0f;
  while (steps < cells) {
    const Tetrahedron& cell = m_Tetrahedra[size_t(hint)];
    if (cell.indices[3] >= GetProbeCount()) {
      // A cell naming a probe that does not exist: no weights to walk by.
      for (int i = 0; i < 4; ++i) weights[i] = 0.0f;
      return;
    }
    if (cell.indices[3] >= 0) {
      // The matrix gives three weights relative to the fourth probe, and the fourth is what
      // remains to 1. With an identity matrix, d = (0.2, 0.3, 0.1) gives 0.2, 0.3, 0.1, 0.4, so
      // the position is inside; d = (0.5, 0.5, 0.5) gives a fourth weight of -0.5, so the walk
      // leaves through neighbour 3.
      const Vector3f d = p - m_Positions[size_t(cell.indices[3])];
      const float* c = cell.matrix;
      weights[0] = d.x * c[0] + d.y * c[3] + d.z * c[6];
      weights[1] = d.x * c[1] + d.y * c[4] + d.z * c[7];
      weights[2] = d.x * c[2] + d.y * c[5] + d.z * c[8];
      weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
    } else {
      GetOuterCellCoordinates(cell, p, weights, t);
    }
    if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f) return;
    if (hint == beforePrevious) return;  // bouncing between two cells
    int32_t next;
    // Picks the side with the lowest weight, the one the position lies furthest beyond; on a tie
    // the later index wins.
    if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
      next = 0;
    else if (weights[1] < weights[2] && weights[1] < weights[3])
      next = 1;
    else if (weights[2] < weights[3])
      next = 2;
    else
      next = 3;
    beforePrevious = previous;
    previous = hint;
    const int32_t neighbor = cell.neighbors[next];
    ++steps;
    // A hull without a neighbour on that side: stay in the cell reached.
    if (neighbor < 0 || neighbor >= cells) return;
    hint = neighbor;
  }
}

void LightProbes::GetOuterCellCoordinates(const Tetrahedron& cell, const Vector3f& p, float weights[4],
                                          float& t) const {
  const int32_t probes = GetProbeCount();
  for (int i = 0; i < 3; ++i) {
    if (cell.indices[i] < 0 || cell.indices[i] >= probes || size_t(cell.indices[i]) >= m_HullRays.size()) {
      weights[0] = weights[1] = weights[2] = 0.0f;
      weights[3] = -1.0f;
      t = 0.0f;
      return;
    }
  }
  const Vector3f q0 = m_Positions[size_t(cell.indices[0])];
  const Vector3f q1 = m_Positions[size_t(cell.indices[1])];
  const Vector3f q2 = m_Positions[size_t(cell.indices[2])];
  // The sign depends on the winding of the hull face. A negative s means the inner side: the
  // weight of -1 makes neighbour 3 the walk's next cell, and t carries s instead of an extrusion
  // distance.
  const float s = Dot(p - q0, Cross(q2 - q0, q1 - q0));
  if (s < 0.0f) {
    weights[0] = weights[1] = weights[2] = 0.0f;
    weights[3] = -1.0f;
    t = s;
    return;
  }
  const float* c = cell.matrix;
  // The polynomial's coefficients depend on the position; its root is how far the face must move
  // along the probe rays for its plane to pass through p.
  const double u = double(c[9]) + double(c[0]) * p.x + double(c[3]) * p.y + double(c[6]) * p.z;
  const double v = double(c[10]) + double(c[1]) * p.x + double(c[4]) * p.y + double(c[7]) * p.z;
  const double m = double(c[11]) + double(c[2]) * p.x + double(c[5]) * p.y + double(c[8]) * p.z;
  t = float(cell.indices[3] == -1 ? SolveCubic(u, v, m) : SolveQuadratic(u, v, m));
  const Vector3f triangle[3] = {q0 + m_HullRays[size_t(cell.indices[0])] * t,
                                q1 + m_HullRays[size_t(cell.indices[1])] * t,
                                q2 + m_HullRays[size_t(cell.indices[2])] * t};
  const Vector3f b = ComputeTriangleBarycentric(triangle, p);
  weights[0] = b.x;
  weights[1] = b.y;
  weights[2] = b.z;
  weights[3] = 0.0f;
}

void LightProbes::InterpolateCell(const Tetrahedron& cell, const float weights[4], SphericalHarmonicsL2& out,
                                  float realtimeScale) const {
  // An outer cell's fourth index is a marker, not a probe, so a fourth weight of -1 stays out of
  // the sum.
  const int count = cell.indices[3] < 0 ? 3 : 4;
  SphericalHarmonicsL2 probe;
  for (int i = 0; i < count; ++i) {
    GetProbeCoefficients(cell.indices[i], probe, realtimeScale);
    out.AddWeighted(probe, weights[i]);
  }
}

bool LightProbes::GetProbeCoefficients(int32_t index, SphericalHarmonicsL2& out, float realtimeScale) const {
  if (index >= 0 && size_t(index) < m_BakedCoefficients.size()) {
    out = m_BakedCoefficients[size_t(index)];
  } else {
    out.SetZero();
  }
  if (m_RealtimeOutput.probes && index >= 0 && index < m_RealtimeOutput.count)
    out.AddWeightedL1(m_RealtimeOutput.probes[index], realtimeScale);
  return true;
}

void LightProbes::RebuildProbeSetIndex() {
  m_ProbeSetIndex.clear();
  for (const ProbeSet& set : m_ProbeSets) m_ProbeSetIndex.push_back(ProbeSetIndexEntry{set.hash, set});
  // A stable sort keeps sets with equal hashes in their m_ProbeSets order, so the lookup finds the
  // first of them.
  std::stable_sort(m_ProbeSetIndex.begin(), m_ProbeSetIndex.end(),
                   [](const ProbeSetIndexEntry& a, const ProbeSetIndexEntry& b) { return KeyLess(a.key, b.key); });
}

int32_t LightProbes::FindProbeSetOffset(const Hash128& hash) const {
  const ProbeSetIndexEntry* it =
      std::lower_bound(m_ProbeSetIndex.begin(), m_ProbeSetIndex.end(), hash,
                       [](const ProbeSetIndexEntry& e, const Hash128& h) { return KeyLess(e.key, h); });
  // lower_bound stops at the first key not less than the hash, which may be a different key.
  if (it != m_ProbeSetIndex.end() && it->key == hash) return it->set.firstProbe;
  return -1;
}

bool LightProbes::SetRealtimeProbeOutput(const SphericalHarmonicsL1* probes, int32_t count) {
  if (!probes) {
    m_RealtimeOutput = RealtimeOutput();
    return true;
  }
  // A refused count leaves the earlier attachment in place. The pointer is kept, so the caller's
  // array must outlive the attachment.
  if (count != GetProbeCount()) return false;
  m_RealtimeOutput.probes = probes;
  m_RealtimeOutput.count = count;
  return true;
}
