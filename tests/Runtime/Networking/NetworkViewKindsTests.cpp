// The observed kinds a view packs besides the Transform: a Rigidbody through the 3D physics
// module's state operations and an Animation through the animation module's state provider,
// with doubles of both modules, and the path without them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "tests/Runtime/Networking/NetworkTestSupport.h"

using namespace network_test;

namespace {

/// Stand-ins for the rigid body and the animation component, whose classes have no factory here.
class StandInRigidbody : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(StandInRigidbody, Component, kRigidbodyClassID)

 public:
  StandInRigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};
class StandInAnimation : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(StandInAnimation, Component, kAnimationClassID)

 public:
  StandInAnimation(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
};

/// The physics module's double: one state record per body.
class PhysicsDouble : public IPhysics {
 public:
  void* CookCollisionMesh(Mesh&, CookKind, const Matrix4x4f&, int32_t) override { return nullptr; }
  void ReleaseTriangleMesh(void*) override {}
  void ReleaseConvexMesh(void*) override {}
  void SetRigidbodyState(Object& body, const RigidbodyStateRecord& state) override {
    applied = state;
    appliedTo = &body;
  }
  void GetRigidbodyState(Object&, RigidbodyStateRecord& state) override { state = current; }
  RigidbodyStateRecord current;
  RigidbodyStateRecord applied;
  Object* appliedTo = nullptr;
};

/// The animation module's double: 12-byte records (enabled, weight, time) per state.
class AnimationDouble : public IAnimationStateNetworkProvider {
 public:
  int32_t GetNetworkStateCount(Object&) override { return int32_t(states.size() / 12); }
  void RetrieveNetworkState(Object&, uint8_t* buffer, int32_t count) override {
    std::memcpy(buffer, states.data(), size_t(count) * 12);
  }
  void ApplyNetworkState(Object&, const uint8_t* buffer, size_t bytes, int32_t) override {
    states.assign(buffer, buffer + bytes);
  }
  static std::vector<uint8_t> Records(std::initializer_list<std::tuple<bool, float, float>> records) {
    std::vector<uint8_t> bytes;
    for (const auto& [enabled, weight, time] : records) {
      uint8_t record[12] = {uint8_t(enabled)};
      std::memcpy(record + 4, &weight, 4);
      std::memcpy(record + 8, &time, 4);
      bytes.insert(bytes.end(), record, record + 12);
    }
    return bytes;
  }
  std::vector<uint8_t> states;
};

class NetworkViewKindsTest : public NetworkFixture {
 protected:
  void TearDown() override {
    SetPhysicsInterface(nullptr);
    SetAnimationStateNetworkProvider(nullptr);
    NetworkFixture::TearDown();
  }
  /// A view observing a stand-in component of class T on its own game object.
  template <class T>
  NetworkView* ViewObserving() {
    NetworkView* view = MakeView(server, {0, 1, NetworkViewID::kSceneKind}, 2);
    auto* component = static_cast<T*>(ProduceObject<T>(kMemBaseObject, kCreateObjectDefault));
    component->AssignNewInstanceID();
    view->GetGameObject().AttachComponent(*component);
    view->SetObserved(component);
    return view;
  }
  /// Packs `from`'s initial state and reads it into `to`.
  static void Pass(NetworkView* from, NetworkView* to) {
    netpeer::BitStream stream;
    from->PackState(stream, nullptr, nullptr, 0, kInitialStateMessageID);
    stream.SkipBits(8 + 64 + 8 + 16);
    NetworkMessageInfo info;
    to->ReceiveState(stream, info, kInitialStateMessageID);
  }
};

}  // namespace

TEST_F(NetworkViewKindsTest, ARigidbodyTravelsThroughThePhysicsModule) {
  NetworkView* from = ViewObserving<StandInRigidbody>();
  NetworkView* to = ViewObserving<StandInRigidbody>();
  // Without the module nothing is read or applied, and the state still has its form.
  Pass(from, to);
  PhysicsDouble physics;
  SetPhysicsInterface(&physics);
  physics.current.position = Vector3f(1, 2, 3);
  physics.current.rotation[1] = 0.6f;
  physics.current.rotation[3] = 0.8f;
  physics.current.velocity = Vector3f(4, 5, 6);
  physics.current.angularVelocity = Vector3f(7, 8, 9);
  Pass(from, to);
  EXPECT_EQ(physics.appliedTo, to->GetObserved());
  EXPECT_EQ(physics.applied.position, Vector3f(1, 2, 3));
  EXPECT_EQ(physics.applied.rotation[1], 0.6f);
  EXPECT_EQ(physics.applied.rotation[3], 0.8f);
  EXPECT_EQ(physics.applied.velocity, Vector3f(4, 5, 6));
  EXPECT_EQ(physics.applied.angularVelocity, Vector3f(7, 8, 9));
}

TEST_F(NetworkViewKindsTest, AnimationStatesAreReadPositionallyAsManyAsTheReceiverHas) {
  NetworkView* from = ViewObserving<StandInAnimation>();
  NetworkView* to = ViewObserving<StandInAnimation>();
  Pass(from, to);  // no provider: nothing travels
  AnimationDouble animation;
  SetAnimationStateNetworkProvider(&animation);
  animation.states = AnimationDouble::Records({{true, 0.5f, 1.25f}, {false, 1.0f, 3.0f}});
  netpeer::BitStream stream;
  from->PackState(stream, nullptr, nullptr, 0, kInitialStateMessageID);
  EXPECT_EQ(stream.GetNumberOfBitsUsed(), 8u + 64 + 8 + 16 + 2 * (1 + 32 + 32)) << "the count is not sent";
  // The receiver has one state: it takes the first record only.
  animation.states = AnimationDouble::Records({{false, 0, 0}});
  stream.SkipBits(8 + 64 + 8 + 16);
  NetworkMessageInfo info;
  to->ReceiveState(stream, info, kInitialStateMessageID);
  EXPECT_EQ(animation.states, AnimationDouble::Records({{true, 0.5f, 1.25f}}));
}
