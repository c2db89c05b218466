// State synchronisation of 1000 network views observing a Transform: each view's state packed
// into its message as the send pass does (delta against the last state sent, or plain), and
// each message read back into a Transform as the receive path does, against copying the same
// ten floats per Transform with memcpy. Every pass moves each Transform, so the delta pass sends
// its changed positions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkingClasses.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"

namespace {

// Times the packing and reading back of network view state beside plain memcpy of the same
// transform floats. All benchmarks share one set of 1000 objects, built by the first that asks for
// it, so the object model must be running by then. Poses and last-sent states therefore carry over
// from one benchmark to the next. The packing passes move each Transform before reading it, while
// the receiving passes prepare their input before the timed loop and replay it. Items are counted
// as views throughout, which makes the rates directly comparable.
constexpr int kViews = 1000;
// Three for position, four for rotation and three for scale, 40 bytes in all.
constexpr int kFloatsPerTransform = 10;

struct Views {
  // The first three vectors are parallel: index i is the same object in each.
  std::vector<NetworkView*> views;
  std::vector<Transform*> transforms;
  // The state each view last packed in the delta pass, used as the baseline for its next one.
  std::vector<std::vector<uint8_t>> sent;
  // One buffer shared by all views; it receives the new state before being swapped into the sent
  // slot.
  std::vector<uint8_t> scratch;
};

Views& TheViews() {
  static Views world = [] {
    Views made;
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectFromClassID(kNetworkManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->ResetToDefaults();
    SetManagerInSlot(kNetworkManagerSlot, manager);
    for (int i = 0; i < kViews; ++i) {
      GameObject* object = MakeGameObjectWithComponents("Networked", "Transform", "NetworkView", nullptr);
      auto* view = static_cast<NetworkView*>(object->QueryComponentExactClass(kNetworkViewClassID));
      view->ResetToDefaults();
      // Ids run from 1 to 1000, which fits the 16-bit view id that MakeMessages counts in the
      // header.
      view->SetViewID({0, uint32_t(i + 1), NetworkViewID::kSceneKind});
      Transform* transform = object->GetTransform();
      // The rotation is already of unit length: 0.36 + 0.64 = 1.
      transform->SetLocalTRS(Vector3f(float(i), 1, 2), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(1, 1, 1));
      made.views.push_back(view);
      made.transforms.push_back(transform);
    }
    // The buffers start empty, so a view's first delta pack has a baseline of zero bytes.
    made.sent.resize(kViews);
    return made;
  }();
  return world;
}

// Changes only y, and consecutive passes give different values, so a delta always finds a change.
// The mask keeps y within 0 to 1023: pass 1023 gives 1023 and pass 1024 gives 0.
void Move(Transform& transform, int64_t pass) {
  Vector3f position = transform.GetLocalPosition();
  position.y = float(pass & 1023);
  transform.SetLocalPosition(position);
}

void BM_PackState(benchmark::State& state, bool delta) {
  Views& world = TheViews();
  netpeer::BitStream stream;
  int64_t pass = 0;
  for (auto _ : state) {
    ++pass;
    for (int i = 0; i < kViews; ++i) {
      Move(*world.transforms[size_t(i)], pass);
      std::vector<uint8_t>& sent = world.sent[size_t(i)];
      if (delta) {
        world.scratch.clear();
        // Reserving the previous size lets a state of equal length be appended without
        // reallocating inside the timed loop.
        world.scratch.reserve(sent.size());
        benchmark::DoNotOptimize(world.views[size_t(i)]->PackState(stream, &world.scratch, sent.data(),
                                                                   int32_t(sent.size()), kStateUpdateMessageID));
        // The new state becomes the next baseline without a copy, and the old buffer serves as
        // scratch for the following view.
        sent.swap(world.scratch);
      } else {
        benchmark::DoNotOptimize(world.views[size_t(i)]->PackState(stream, nullptr, nullptr, 0, kStateUpdateMessageID));
      }
      benchmark::DoNotOptimize(stream.GetData());
    }
  }
  state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK_CAPTURE(BM_PackState, Delta, true);
BENCHMARK_CAPTURE(BM_PackState, Plain, false);

void BM_MemcpyPackTransforms(benchmark::State& state) {
  Views& world = TheViews();
  float out[kFloatsPerTransform];
  int64_t pass = 0;
  for (auto _ : state) {
    ++pass;
    for (int i = 0; i < kViews; ++i) {
      Transform& transform = *world.transforms[size_t(i)];
      Move(transform, pass);
      // The copies land at float offsets 0, 3 and 7, filling all ten floats.
      std::memcpy(out, &transform.GetLocalPosition(), 12);
      std::memcpy(out + 3, &transform.GetLocalRotation(), 16);
      std::memcpy(out + 7, &transform.GetLocalScale(), 12);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_MemcpyPackTransforms);

/// Each view's message in either form, and where its state starts (after the header).
struct Messages {
  std::vector<netpeer::BitStream> streams;
  uint32_t headerBits = 0;
};

// Packs each view once without a baseline, in both forms. The state vector only selects the delta
// form here and is dropped afterwards.
Messages MakeMessages(bool delta) {
  Views& world = TheViews();
  Messages messages;
  for (int i = 0; i < kViews; ++i) {
    netpeer::BitStream stream;
    std::vector<uint8_t> state;
    world.views[size_t(i)]->PackState(stream, delta ? &state : nullptr, nullptr, 0, kInitialStateMessageID);
    messages.streams.emplace_back(stream.GetData(), stream.GetNumberOfBytesUsed(), true);
  }
  // Timestamp prefix, message id and a 16-bit view id.
  messages.headerBits = 8 + 64 + 8 + 16;
  return messages;
}

void BM_ReceiveState(benchmark::State& state, bool delta) {
  Views& world = TheViews();
  Messages messages = MakeMessages(delta);
  // ReceiveState is not told which form a message has, so each view is set to match: 1 for delta,
  // 2 for plain.
  for (NetworkView* view : world.views) view->SetStateSynchronization(delta ? 1 : 2);
  NetworkMessageInfo info;
  for (auto _ : state) {
    for (int i = 0; i < kViews; ++i) {
      netpeer::BitStream& stream = messages.streams[size_t(i)];
      // The same messages are read in every iteration, so each must return to its start before the
      // 96 header bits (12 bytes) are skipped.
      stream.Rewind();
      stream.SkipBits(messages.headerBits);
      world.views[size_t(i)]->ReceiveState(stream, info, kInitialStateMessageID);
    }
    benchmark::DoNotOptimize(world.transforms[0]->GetLocalPosition());
  }
  // The views outlive this benchmark, so the plain run must not leave them set to 2.
  for (NetworkView* view : world.views) view->SetStateSynchronization(1);
  state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK_CAPTURE(BM_ReceiveState, Delta, true);
BENCHMARK_CAPTURE(BM_ReceiveState, Plain, false);

void BM_MemcpyReceiveTransforms(benchmark::State& state) {
  Views& world = TheViews();
  // A value of 0.5 everywhere also makes a unit quaternion, since 4 x 0.25 = 1.
  std::vector<float> wire(size_t(kViews) * kFloatsPerTransform, 0.5f);
  for (auto _ : state) {
    for (int i = 0; i < kViews; ++i) {
      const float* in = wire.data() + size_t(i) * kFloatsPerTransform;
      Vector3f position, scale;
      Quaternionf rotation;
      std::memcpy(&position, in, 12);
      std::memcpy(&rotation, in + 3, 16);
      std::memcpy(&scale, in + 7, 12);
      world.transforms[size_t(i)]->SetLocalTRS(position, rotation, scale);
    }
    benchmark::DoNotOptimize(world.transforms[0]->GetLocalPosition());
  }
  state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_MemcpyReceiveTransforms);

}  // namespace

// The networking classes are registered before the object model is initialised, and both steps
// precede the run, because the benchmarks create their objects by class id.
int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterNetworkingClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
