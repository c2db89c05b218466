// The managed value types' arithmetic (vectors, quaternions, matrices) against glm on the same
// data in one run, and Transform.position read through its managed wrapper (internal-call slot,
// receiver conversion) against the direct native call.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>
#include <vector>

#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {
using VeltoEngine::Matrix4x4;
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;

// Runs each operation as one template over two policy types, Managed and Glm, so the loops and the
// inputs are identical and just the arithmetic differs. Inputs come from a single table of random
// floats, read at different strides to form vectors, quaternions and matrices before the timing
// starts. The transform benchmarks at the end stand apart: they read the position of equally
// nested transforms, once through the wrapper and once directly. They need the object model and
// the class mapping that main sets up.
constexpr int kCount = 256;

/// The same random inputs for both sides: vectors, unit quaternions and general matrices.
struct Inputs {
  std::vector<float> values;
  Inputs() {
    // The fixed seed gives both policies, and repeated runs of the same build, the same values.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    values.resize(kCount * 16);
    for (float& v : values) v = unit(random);
  }
  // Gives the start of item i, wrapped so that 16 floats can be read from it. Starts lie in 0 to
  // 4079, so the last possible read ends at 4095, inside the 4096 values. With a stride of 16,
  // item 2 starts at 32 and item 255 wraps to 0.
  const float* At(int i, int stride) const { return values.data() + (i * stride) % (kCount * 16 - 16); }
};
const Inputs& Data() {
  // Built on first use, which happens in a benchmark's preparation and so outside its timed loop.
  static const Inputs inputs;
  return inputs;
}

// A policy for the templates below. Glm must offer the same names and signatures, and each pair of
// functions must do the same work for the timings to compare.
struct Managed {
  using Vec = Vector3;
  using Quat = Quaternion;
  using Mat = Matrix4x4;
  static Vec MakeVec(const float* f) { return Vec{f[0], f[1], f[2]}; }
  static Quat MakeQuat(const float* f) {
    Quat q{f[0], f[1], f[2], f[3]};
    // Dividing by the length makes a unit quaternion, as the rotation benchmark expects. The
    // length must not be zero.
    const float length = std::sqrt(Quat::Dot(q, q));
    return Quat{q.x / length, q.y / length, q.z / length, q.w / length};
  }
  static Mat MakeMat(const float* f) {
    Mat m;
    // Copies as many bytes as the matrix has, in its own storage order; Data().At leaves room for
    // 16 floats.
    std::memcpy(&m, f, sizeof m);
    return m;
  }
  static Vec CrossNormalize(Vec a, Vec b) { return Vec::NormalizeVector(Vec::Cross(a, b)); }
  static float Dot(Vec a, Vec b) { return Vec::Dot(a, b); }
  static Vec Lerp(Vec a, Vec b, float t) { return Vec::Lerp(a, b, t); }
  static Quat Multiply(Quat a, Quat b) { return Quat::Multiply(a, b); }
  static Vec Rotate(Quat q, Vec v) { return Quat::RotateVector(q, v); }
  static Mat Multiply(Mat a, Mat b) { return Mat::Multiply(a, b); }
  static Vec TransformPoint(Mat& m, Vec v) { return m.TransformPointAffine(v); }
};

struct Glm {
  using Vec = glm::vec3;
  using Quat = glm::quat;
  using Mat = glm::mat4;
  static Vec MakeVec(const float* f) { return Vec(f[0], f[1], f[2]); }
  // glm's constructor takes w first, so the fourth float leads here to give the same quaternion as
  // Managed::MakeQuat.
  static Quat MakeQuat(const float* f) { return glm::normalize(Quat(f[3], f[0], f[1], f[2])); }
  static Mat MakeMat(const float* f) { return glm::make_mat4(f); }
  static Vec CrossNormalize(Vec a, Vec b) { return glm::normalize(glm::cross(a, b)); }
  static float Dot(Vec a, Vec b) { return glm::dot(a, b); }
  // glm::mix does not limit t, and a dot product used as t can lie outside 0 to 1: (1, 1, 1) with
  // itself gives 3. Clamping turns that into 1, so the result is b.
  static Vec Lerp(Vec a, Vec b, float t) { return glm::mix(a, b, glm::clamp(t, 0.0f, 1.0f)); }
  static Quat Multiply(Quat a, Quat b) { return a * b; }
  static Vec Rotate(Quat q, Vec v) { return q * v; }
  static Mat Multiply(Mat a, Mat b) { return a * b; }
  // A w of 1 lets the matrix's translation take part; the resulting w is dropped without a
  // division.
  static Vec TransformPoint(Mat& m, Vec v) { return Vec(m * glm::vec4(v, 1.0f)); }
};

template <class P>
void BM_Vector3CrossNormalize(benchmark::State& state) {
  std::vector<typename P::Vec> a, b;
  // The two strides pair different floats: item 10 takes a from 30 and b from 50.
  for (int i = 0; i < kCount; ++i) a.push_back(P::MakeVec(Data().At(i, 3))), b.push_back(P::MakeVec(Data().At(i, 5)));
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(P::CrossNormalize(a[i], b[i]));
  // Counts single operations, so the rate reported is per vector and not per pass over the 256
  // items.
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <class P>
void BM_Vector3DotAndLerp(benchmark::State& state) {
  std::vector<typename P::Vec> a, b;
  for (int i = 0; i < kCount; ++i) a.push_back(P::MakeVec(Data().At(i, 3))), b.push_back(P::MakeVec(Data().At(i, 5)));
  // The dot product feeds the interpolation, so neither can be dropped or run apart from the
  // other. One item is a dot and a lerp together.
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(P::Lerp(a[i], b[i], P::Dot(a[i], b[i])));
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <class P>
void BM_QuaternionMultiply(benchmark::State& state) {
  std::vector<typename P::Quat> a, b;
  // Strides 4 and 7 keep the two factors different after the first item.
  for (int i = 0; i < kCount; ++i) a.push_back(P::MakeQuat(Data().At(i, 4))), b.push_back(P::MakeQuat(Data().At(i, 7)));
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(P::Multiply(a[i], b[i]));
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <class P>
void BM_QuaternionRotateVector(benchmark::State& state) {
  std::vector<typename P::Quat> q;
  std::vector<typename P::Vec> v;
  for (int i = 0; i < kCount; ++i) q.push_back(P::MakeQuat(Data().At(i, 4))), v.push_back(P::MakeVec(Data().At(i, 3)));
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(P::Rotate(q[i], v[i]));
  state.SetItemsProcessed(state.iterations() * kCount);
}

template <class P>
void BM_Matrix4x4Multiply(benchmark::State& state) {
  std::vector<typename P::Mat> a, b;
  // Just 64 pairs are used, and the item count below has to use the same number. Windows of b
  // overlap, since the stride of 11 is shorter than a matrix.
  for (int i = 0; i < 64; ++i) a.push_back(P::MakeMat(Data().At(i, 16))), b.push_back(P::MakeMat(Data().At(i, 11)));
  for (auto _ : state)
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(P::Multiply(a[i], b[i]));
  state.SetItemsProcessed(state.iterations() * 64);
}

template <class P>
void BM_Matrix4x4TransformPoint(benchmark::State& state) {
  // One matrix, from floats 16 to 31, serves all points. It is not const because TransformPoint
  // takes a non-const reference.
  typename P::Mat m = P::MakeMat(Data().At(1, 16));
  std::vector<typename P::Vec> v;
  for (int i = 0; i < kCount; ++i) v.push_back(P::MakeVec(Data().At(i, 3)));
  for (auto _ : state)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(P::TransformPoint(m, v[i]));
  state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK_TEMPLATE(BM_Vector3CrossNormalize, Managed);
BENCHMARK_TEMPLATE(BM_Vector3CrossNormalize, Glm);
BENCHMARK_TEMPLATE(BM_Vector3DotAndLerp, Managed);
BENCHMARK_TEMPLATE(BM_Vector3DotAndLerp, Glm);
BENCHMARK_TEMPLATE(BM_QuaternionMultiply, Managed);
BENCHMARK_TEMPLATE(BM_QuaternionMultiply, Glm);
BENCHMARK_TEMPLATE(BM_QuaternionRotateVector, Managed);
BENCHMARK_TEMPLATE(BM_QuaternionRotateVector, Glm);
BENCHMARK_TEMPLATE(BM_Matrix4x4Multiply, Managed);
BENCHMARK_TEMPLATE(BM_Matrix4x4Multiply, Glm);
BENCHMARK_TEMPLATE(BM_Matrix4x4TransformPoint, Managed);
BENCHMARK_TEMPLATE(BM_Matrix4x4TransformPoint, Glm);

// --- Transform.position --------------------------------------------------------------------------
/// A transform three levels below a root, each level moved, turned and scaled.
::Transform* MakeNestedTransform() {
  ::Transform* parent = nullptr;
  ::Transform* transform = nullptr;
  // Level 0 is the root and the deepest transform is returned, so reading its position has to go
  // through three parents. The scales multiply along the chain: 1.5 to the fourth power is about
  // 5.06 at the end.
  for (int level = 0; level < 4; ++level) {
    GameObject* gameObject = MakeGameObjectWithComponents("bench", "Transform", nullptr);
    transform = gameObject->GetTransform();
    // The four components have a squared length of 0.95, so they are normalised before use as a
    // rotation.
    transform->SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)),
                           Vector3f(1.5f, 1.5f, 1.5f));
    // Keeping the local values on attachment makes each level add its own move, turn and scale to
    // its parent's.
    if (parent) transform->SetParent(parent, kLocalPositionStays);
    parent = transform;
  }
  return transform;
}

void BM_TransformPositionWrapper(benchmark::State& state) {
  // The wrapper class comes from the mapping for kTransformClassID, so main must have set it
  // before this runs.
  auto* wrapper = reinterpret_cast<VeltoEngine::Transform*>(GetOrCreateScriptingWrapper(MakeNestedTransform()));
  for (auto _ : state) {
    // Marks the pointer as possibly changed in each round, so the compiler cannot read the
    // position once and reuse it.
    benchmark::DoNotOptimize(wrapper);
    benchmark::DoNotOptimize(wrapper->get_position());
  }
}
BENCHMARK(BM_TransformPositionWrapper);

void BM_TransformPositionNative(benchmark::State& state) {
  ::Transform* transform = MakeNestedTransform();
  for (auto _ : state) {
    benchmark::DoNotOptimize(transform);
    benchmark::DoNotOptimize(transform->GetPosition());
  }
}
BENCHMARK(BM_TransformPositionNative);
}  // namespace

// The class mapping is set after the object model is initialised and removed before it is cleaned
// up. The scripting runtime outlives both, because the mapping refers to one of its classes.
int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ManagedMathBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  const ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll")};
  SetScriptingAssemblyImages(images, 1);
  InitializeObjectModel();
  SetScriptingClassForClassID(kTransformClassID, ClassOf<VeltoEngine::Transform>());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetScriptingClassForClassID(kTransformClassID, nullptr);
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
