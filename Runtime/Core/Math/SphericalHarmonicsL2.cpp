/*
 * Accumulates lights and probes into 27 lighting coefficients, nine per colour channel. The adding
 * methods sum into what is already there, so a fresh object must be cleared with SetZero first
 * because its constructor leaves the values unset. First-order probes are converted to the
 * nine-term layout and then take the same weighted path as full probes.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

namespace {
// Each basis term's normalisation times its band's cosine-lobe factor (1, 2/3, 1/4), with the
// basis sign.
constexpr float kLightWeights[9] = {0.28209478f, -0.325735f,  0.325735f,   -0.325735f, 0.2731371f,
                                    -0.2731371f, 0.07884789f, -0.2731371f, 0.1365685f};
// 16 pi / 17: keeps a directional light of intensity 1 at the brightness of the ambient term.
constexpr float kDirectionalScale = 2.956793f;
}  // namespace

// Transfer pairs name i with sh[i], so the order and the padded spelling are part of the
// serialized form.
const char* const SphericalHarmonicsL2::kFieldNames[kCoefficientCount] = {
    "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
    "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
    "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};

void SphericalHarmonicsL2::SetZero() {
  for (float& c : sh) c = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other) {
  for (int i = 0; i < kCoefficientCount; ++i) sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight) {
  for (int i = 0; i < kCoefficientCount; ++i) sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const Vector3f& color) {
  sh[0] += color.x;
  sh[9] += color.y;
  sh[18] += color.z;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const Vector3f& color) {
  const float basis[9] = {0.28209481f,
                          -0.48860252f * d.y,
                          0.48860252f * d.z,
                          -0.48860252f * d.x,
                          1.0925485f * d.x * d.y,
                          -1.0925485f * d.y * d.z,
                          0.94617468f * (d.z * d.z - 0.33333334f),
                          -1.0925485f * d.x * d.z,
                          0.54627424f * (d.x * d.x - d.y * d.y)};
  const Vector3f intensity = color * kDirectionalScale;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < kChannelCoefficients; ++k)
      sh[c * kChannelCoefficients + k] += intensity[c] * basis[k] * kLightWeights[k];
}

void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& probe, float weight) {
  // Left unset on purpose: ConvertL1ToL2 writes all 27 values.
  SphericalHarmonicsL2 raised;
  ConvertL1ToL2(probe, raised);
  AddWeighted(raised, weight);
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& o) const {
  for (int i = 0; i < kCoefficientCount; ++i)
    if (sh[i] != o.sh[i]) return false;
  return true;
}

void ConvertL1ToL2(const SphericalHarmonicsL1& probe, SphericalHarmonicsL2& out) {
  for (int c = 0; c < 3; ++c) {
    const float* in = probe.sh[c];
    float* o = out.sh + c * SphericalHarmonicsL2::kChannelCoefficients;
    // The input runs constant, x, y, z and the output constant, y, z, x, so (1, 0.1, 0.2, 0.3)
    // becomes (1, 0.4, 0.6, 0.2) followed by zeros.
    o[0] = in[0];
    o[1] = 2.0f * in[2];
    o[2] = 2.0f * in[3];
    o[3] = 2.0f * in[1];
    for (int k = 4; k < 9; ++k) o[k] = 0.0f;
  }
}
