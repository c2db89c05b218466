#pragma once
// A small light-probe set for tests: four probes at the corners of the unit tetrahedron, one
// inner cell, a quadratic hull cell below its z = 0 face (hull rays straight down, t = -z) and
// a cubic hull cell beyond its y = 0 face (t^3 + t + y = 0, for hull rays along -y, which a
// test sets before it walks there). Probe i carries
// i + 1 in the red constant coefficient, so a blend's red constant is the weighted index sum.

#include "Runtime/Lighting/LightProbes.h"

namespace light_probe_fixture {

inline void InvertColumns(const Vector3f a, const Vector3f b, const Vector3f c, float out[9]) {
  // The inverse of the matrix with columns a, b, c, stored as the cell wants it: w_i = sum_j
  // d_j out[3 j + i].
  const float m[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  float inv[3][3];
  inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[3 * j + i] = inv[i][j];
}

inline LightProbes::Tetrahedron Cell(int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t n0, int32_t n1, int32_t n2,
                                     int32_t n3) {
  LightProbes::Tetrahedron cell{};
  const int32_t indices[4] = {i0, i1, i2, i3};
  const int32_t neighbors[4] = {n0, n1, n2, n3};
  for (int k = 0; k < 4; ++k) {
    cell.indices[k] = indices[k];
    cell.neighbors[k] = neighbors[k];
  }
  return cell;
}

/// Fills `probes` with the set described above.
inline void Build(LightProbes& probes) {
  const Vector3f p[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
  for (const Vector3f& v : p) probes.m_Positions.push_back(v);
  probes.m_HullRays.push_back(Vector3f(0, 0, -1));
  probes.m_HullRays.push_back(Vector3f(0, 0, -1));
  probes.m_HullRays.push_back(Vector3f(0, 0, -1));
  probes.m_HullRays.push_back(Vector3f(0, -1, 0));
  for (int i = 0; i < 4; ++i) {
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh[0] = float(i + 1);
    probes.m_BakedCoefficients.push_back(sh);
  }
  // Cell 0: inner; opposite p2 the y = 0 face (cell 2), opposite p3 the z = 0 face (cell 1).
  LightProbes::Tetrahedron inner = Cell(0, 1, 2, 3, -1, -1, 2, 1);
  InvertColumns(p[0] - p[3], p[1] - p[3], p[2] - p[3], inner.matrix);
  probes.m_Tetrahedra.push_back(inner);
  // Cell 1: quadratic below z = 0: u = 0, v = 1, m = z.
  LightProbes::Tetrahedron quadratic = Cell(0, 1, 2, -2, -1, -1, -1, 0);
  quadratic.matrix[10] = 1.0f;
  quadratic.matrix[8] = 1.0f;
  probes.m_Tetrahedra.push_back(quadratic);
  // Cell 2: cubic beyond y = 0 (face p0, p3, p1, facing out): u = 0, v = 1, m = y.
  LightProbes::Tetrahedron cubic = Cell(0, 3, 1, -1, -1, -1, -1, 0);
  cubic.matrix[10] = 1.0f;
  cubic.matrix[5] = 1.0f;
  probes.m_Tetrahedra.push_back(cubic);
}

}  // namespace light_probe_fixture
