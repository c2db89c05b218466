// Bodies of VeltoEngine.Mathf and the native side of its one internal call.
#include "Managed/Engine/Math/Mathf.h"

#include <atomic>
#include <cstring>

#include "Runtime/Scripting/InternalCalls.h"

namespace VeltoEngine {

// Mathf::StaticCtor derives its comparison floor from these three values, so they have to be set
// before it runs.
void MathfInternal::StaticCtor() {
  FloatMinNormal = 1.17549435e-38f;
  FloatMinDenormal = 1.4e-45f;  // the float whose bit pattern is 1
  IsFlushToZeroEnabled = true;
}

// Chooses the smallest magnitude that comparisons may rely on. With flush-to-zero on, a denormal
// could be treated as zero, so the smallest normal float is used instead.
void Mathf::StaticCtor() {
  const float floor =
      MathfInternal::IsFlushToZeroEnabled ? MathfInternal::FloatMinNormal.Get() : MathfInternal::FloatMinDenormal.Get();
  // Keeps the reads above ordered before the store that publishes FloorValue.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  FloorValue = floor;
}

// Rounds to the nearest whole number and sends exact halves to the even neighbour: 2.5 gives 2,
// 3.5 gives 4, -2.5 gives -2 and -3.5 gives -4.
double Mathf::RoundHalfEven(float f) {
  // Double precision keeps the added half exact near ties. In float, 0.49999997 + 0.5 would round
  // up to 1 and give the wrong whole number.
  const double x = f;
  double whole;
  const double fraction = std::modf(x, &whole);
  if (x >= 0.0) {
    if (fraction != 0.5) return std::floor(x + 0.5);
    return std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
  }
  if (fraction != -0.5) return std::ceil(x - 0.5);
  return std::fmod(whole, 2.0) == 0.0 ? whole : whole - 1.0;
}

float Mathf::LogBaseBody(float f, float p) {
  const double quotient = std::log(static_cast<double>(f)) / std::log(static_cast<double>(p));
  // Replaces negative zero by plain zero: f = 1 with p = 0.5 divides 0 by a negative logarithm and
  // would otherwise return -0.
  return static_cast<float>(quotient == 0.0 ? 0.0 : quotient);
}

namespace {
// The first element that no later one beats (strictly, so ties and later NaNs keep it); 0
// for an empty array; null raises.
template <class Beats>
float FirstBest(ManagedArrayOf<float>* values, Beats beats) {
  if (!values) RuntimeApi::RaiseNullReferenceException();
  const int32_t count = values->Length();
  if (count == 0) return 0.0f;
  const float* data = values->Data();
  // A NaN in first place is returned as the result, since no comparison against it succeeds.
  float best = data[0];
  for (int32_t i = 1; i < count; ++i)
    if (beats(data[i], best)) best = data[i];
  return best;
}
}  // namespace

float Mathf::MinOfArrayBody(ManagedArrayOf<float>* values) {
  return FirstBest(values, [](float a, float b) { return a < b; });
}

float Mathf::MaxOfArrayBody(ManagedArrayOf<float>* values) {
  return FirstBest(values, [](float a, float b) { return a > b; });
}

// The tolerance is a millionth of the larger magnitude, but at least eight times FloorValue. Near
// 1000 it is about 0.001, so 1000 and 1000.0005 match while 1000 and 1000.002 do not. Without the
// floor, two zeros would fail the strict comparison.
bool Mathf::NearlyEqualBody(float a, float b) {
  const float fa = std::fabs(a), fb = std::fabs(b);
  const float larger = fa > fb ? fa : fb;
  const float relative = larger * 1e-6f, floor = FloorValue * 8.0f;
  const float tolerance = relative > floor ? relative : floor;
  return std::fabs(b - a) < tolerance;
}

// Moves current towards target like a damped spring. The velocity is both input and output, so the
// caller must keep it between steps.
float Mathf::SmoothApproachBody(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                                float deltaTime) {
  // Keeps the division below away from zero.
  smoothTime = MaxIeee(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  const float decay = 1.0f / (((x + 1.0f) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
  float change = current - target;
  // Limits the distance, and through it the speed: maxSpeed 10 and smoothTime 0.5 allow 5, so
  // going from 0 to 100 aims at 5 for this step.
  const float maxChange = maxSpeed * smoothTime;
  if (change > maxChange) {
    change = maxChange;
  } else if (change < -maxChange) {
    change = -maxChange;
  }
  const float limitedTarget = current - change;
  const float temp = (omega * change + velocity) * deltaTime;
  float output = limitedTarget + decay * (change + temp);
  // True when the step has reached or passed the target from the side it started on; the output
  // then stops exactly there instead of oscillating.
  if ((target - current > 0.0f) == (output > target)) {
    output = target;
    velocity = (target - target) / deltaTime;
  } else {
    velocity = decay * (velocity - omega * temp);
  }
  return output;
}

int64_t Mathf::RandomNonNegativeLongBody(System::Random* random) {
  ManagedArrayOf<uint8_t>* bytes = ManagedArrayOf<uint8_t>::New(8);
  if (!random) RuntimeApi::RaiseNullReferenceException();
  random->NextBytes(bytes);
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes->Data()[i];  // little-endian
  // Clearing the sign bit leaves 63 random bits, so eight 0xFF bytes give 9223372036854775807
  // rather than -1.
  return static_cast<int64_t>(value & 0x7FFFFFFFFFFFFFFFull);
}

}  // namespace VeltoEngine

namespace {
// The sRGB-to-linear curve, in single precision.
float Mathf_CUSTOM_GammaToLinearSpace(float value) {
  // The curve is linear near black and a shifted 2.4 power up to 1. Exactly 1 is returned
  // unchanged, and values above 1 follow a plain 2.2 power, so 2 gives about 4.59.
  if (value <= 0.04045f) return value / 12.92f;
  if (value < 1.0f) return std::pow((value + 0.055f) / 1.055f, 2.4f);
  if (value == 1.0f) return 1.0f;
  return std::pow(value, 2.2f);
}
}  // namespace
VELTO_INTERNAL_CALL("VeltoEngine.Mathf::GammaToLinearSpace", Mathf_CUSTOM_GammaToLinearSpace);
