#pragma once
// Low-frequency lighting as third-order real spherical harmonics: nine coefficients for each of
// red, green and blue, stored channel-major (red 0-8, green 9-17, blue 18-26). Within a channel
// coefficient k = l*l + l + m: 0 (constant), 1-3 (y, z, x), 4-8 (xy, yz, 3z^2 - 1, xz, x^2 - y^2).

#include "Runtime/Core/Math/Vector3f.h"

// A first-order probe: per channel the constant term, then the x, y and z terms.
struct SphericalHarmonicsL1 {
  float sh[3][4];
};

class SphericalHarmonicsL2 {
 public:
  static constexpr int kCoefficientCount = 27;
  static constexpr int kChannelCoefficients = 9;

  float sh[kCoefficientCount];

  SphericalHarmonicsL2() = default;  // left uninitialised, like the other math value types

  float& operator[](int i) { return sh[i]; }
  float operator[](int i) const { return sh[i]; }
  float GetCoefficient(int channel, int k) const { return sh[channel * kChannelCoefficients + k]; }

  void SetZero();
  void Add(const SphericalHarmonicsL2& other);
  void AddWeighted(const SphericalHarmonicsL2& other, float weight);
  // Uniform light: adds to the constant term of each channel.
  void AddAmbient(const Vector3f& color);
  // Light from a unit direction, projected with the clamped-cosine convolution already applied.
  void AddDirectionalLight(const Vector3f& direction, const Vector3f& color);
  void AddWeightedL1(const SphericalHarmonicsL1& probe, float weight);

  bool operator==(const SphericalHarmonicsL2& o) const;
  bool operator!=(const SphericalHarmonicsL2& o) const { return !(*this == o); }

  // Serialized as "SphericalHarmonicsL2": 27 floats "sh[ 0]" ... "sh[ 9]", "sh[10]" ... "sh[26]"
  // in memory order.
  static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    for (int i = 0; i < kCoefficientCount; ++i) transfer.Transfer(sh[i], kFieldNames[i]);
  }

 private:
  static const char* const kFieldNames[kCoefficientCount];
};

// Raises a first-order probe to the nine-coefficient layout (band 2 left zero).
void ConvertL1ToL2(const SphericalHarmonicsL1& probe, SphericalHarmonicsL2& out);
