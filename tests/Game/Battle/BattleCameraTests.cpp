// The battle camera: zoom by scroll and pinch, the target's bounds, drags (not from a widget),
// the follow of the front line, the end-of-battle focus, and the participants' name tags.
#include <gtest/gtest.h>

#include "Managed/Engine/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "tests/Game/Battle/BattleSimSupport.h"

namespace {
using namespace game_battle_tests;

class BattleCameraTest : public BattleSimTest {
 protected:
  void SetUp() override {
    BattleSimTest::SetUp();
    // A 200 x 200 screen over an orthographic camera showing 2 x 2 world units.
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 200;
      height = 200;
      return true;
    });
    auto* eye = RuntimeApi::New<VE::GameObject>(S("Eye"));
    pointer = eye->AddComponentGeneric<VE::Camera>();
    pointer->set_orthographic(true);
    pointer->set_orthographicSize(1.0f);
    eye->get_transform()->set_position(VE::Vector3{0, 0, -10});
    auto* view = RuntimeApi::New<VE::GameObject>(S("BattleView"));
    camera = view->AddComponentGeneric<Game::BattleCamera>();
    camera->pointerCamera = pointer;
    camera->Start();
    controller->running = true;
  }
  void TearDown() override {
    SetCameraScreenSizeQuery(nullptr);
    BattleSimTest::TearDown();
  }
  static Game::CameraInput Idle() { return Game::CameraInput{}; }
  /// A press at `from`, then a frame held at `to`.
  void Drag(VE::Vector3 from, VE::Vector3 to) {
    Game::CameraInput press = Idle();
    press.primaryDown = press.primaryHeld = true;
    press.pointer = from;
    camera->Step(0.0f, press);
    Game::CameraInput hold = Idle();
    hold.primaryHeld = true;
    hold.pointer = to;
    camera->Step(0.0f, hold);
  }
  Game::BattleCamera* camera = nullptr;
  VE::Camera* pointer = nullptr;
};

TEST_F(BattleCameraTest, ScrollZoomsWithin80And400AndAPinchWithin100And330) {
  Game::CameraInput in = Idle();
  in.scroll = -1.0f;
  for (int32_t i = 0; i < 40; ++i) camera->Step(0.0f, in);
  EXPECT_FLOAT_EQ(camera->zoom, 400.0f) << "the wheel turned down zooms out";
  camera->OnPinchOut(10.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 330.0f) << "a pinch after a scroll to 400 clamps back to 330";
  in.scroll = 1.0f;
  for (int32_t i = 0; i < 40; ++i) camera->Step(0.0f, in);
  EXPECT_FLOAT_EQ(camera->zoom, 80.0f) << "the wheel turned up zooms in";
  camera->OnPinchIn(1.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 100.0f);
  camera->OnPinchOut(20.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 140.0f) << "twice the pinch change";
  camera->OnPinchIn(100.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 100.0f);
}

TEST_F(BattleCameraTest, TheTargetStaysInsideTheBattlefieldAndTheViewFollowsByAFraction) {
  camera->Reset();
  camera->Configure(VE::Vector3{12.0f, -6.0f, 0.0f});
  EXPECT_FLOAT_EQ(camera->zoom, 330.0f);
  EXPECT_FLOAT_EQ(camera->holdTimer, 2.0f);
  EXPECT_FLOAT_EQ(camera->followFactor, 0.08f);
  camera->Step(0.0f, Idle());
  EXPECT_FLOAT_EQ(camera->target.x, 8.0f);
  EXPECT_FLOAT_EQ(camera->target.y, -4.0f);
  const VE::Vector3 at = camera->get_transform()->get_position();
  EXPECT_FLOAT_EQ(at.x, 8.0f * 0.08f) << "8 % of the way in one frame, whatever its length";
  EXPECT_FLOAT_EQ(at.y, -4.0f * 0.08f);
  EXPECT_FLOAT_EQ(at.z, -5.0f);
  camera->pauseTimer = 1.0f;
  camera->Step(0.5f, Idle());
  EXPECT_EQ(camera->get_transform()->get_position().x, at.x) << "paused";
  EXPECT_FLOAT_EQ(camera->pauseTimer, 0.5f);
}

TEST_F(BattleCameraTest, AWatcherViewsTheLeftSideAndIsNeverLedToTheFront) {
  Game::BattleParticipant* ann = Named(1, "ann");
  Game::BattleUnit* king = controller->SpawnUnit(ann, 0, 1001, 1);
  king->SetPosition();
  camera->Reset();
  camera->viewerSide = 0;
  for (int32_t i = 0; i < 200; ++i) camera->Step(1.0f / 60.0f, Idle());
  EXPECT_EQ(camera->viewerSide, 1);
  EXPECT_FLOAT_EQ(camera->target.x, 0.0f) << "the front is sought, not taken, without a local participant";
  Game::BattleOnline::localAccountId =
      System::MakeCallableDelegate<Game::AccountQuery>([]() -> ManagedString* { return MakeManagedString("ann"); });
  camera->Step(1.0f / 60.0f, Idle());
  EXPECT_FLOAT_EQ(camera->target.x, -7.5f);
  EXPECT_FLOAT_EQ(camera->followFactor, 0.04f);
  Game::BattleCamera::SetSavedMode(Game::BattleCameraMode::Free);
  EXPECT_EQ(Game::BattleCamera::GetSavedMode(), Game::BattleCameraMode::Free);
}

TEST_F(BattleCameraTest, ADragMovesTheTargetUnlessItStartsOnAWidget) {
  camera->Reset();
  pointer->get_gameObject()->set_tag(S("MainCamera"));
  Game::CameraInput press = Idle();
  press.primaryDown = press.primaryHeld = true;
  press.pointer = VE::Vector3{100, 100, 0};
  camera->Step(0.0f, press);
  EXPECT_TRUE(camera->dragging);
  Game::CameraInput hold = Idle();
  hold.primaryHeld = true;
  hold.pointer = VE::Vector3{150, 100, 0};  // half a world unit to the right
  camera->Step(0.0f, hold);
  EXPECT_NEAR(camera->target.x, -0.75f, 1e-4f) << "the view goes the other way, 1.5 times";
  EXPECT_FLOAT_EQ(camera->holdTimer, 2.0f);
  Game::CameraInput release = Idle();
  release.primaryUp = true;
  camera->Step(0.0f, release);
  EXPECT_FALSE(camera->dragging);

  // A widget (layer 5) under the pointer: no drag starts, nothing moves.
  GameObject* widget = MakeGameObjectWithComponents("Widget", "Transform", nullptr);
  widget->SetLayer(5);
  AddComponentByClass(*widget, kBoxColliderClassID, nullptr, nullptr);
  camera->target = VE::Vector3{0, 0, 0};
  camera->Step(0.0f, press);
  EXPECT_FALSE(camera->dragging);
  camera->Step(0.0f, hold);
  EXPECT_FLOAT_EQ(camera->target.x, 0.0f);
}

// The game's widgets (the battle's card bar among them) lie on the default layer, which the
// pointer camera draws: a drag that starts on one (the card bar's sideways drag) moves nothing;
// a collider on a layer the pointer camera does not draw is no widget, and the drag moves.
TEST_F(BattleCameraTest, ADragStartingOnAWidgetOfAnyLayerThePointerCameraDrawsMovesNothing) {
  camera->Reset();
  pointer->get_gameObject()->set_tag(S("MainCamera"));
  GameObject* widget = MakeGameObjectWithComponents("Card", "Transform", nullptr);
  AddComponentByClass(*widget, kBoxColliderClassID, nullptr, nullptr);
  const struct {
    int32_t layer;
    int32_t drawn;
    bool moves;
  } cases[] = {{0, -1, false}, {5, -1, false}, {0, 1 << 0, false}, {9, ~(1 << 9), true}, {9, 1 << 0, true}};
  for (const auto& c : cases) {
    widget->SetLayer(c.layer);
    pointer->set_cullingMask(c.drawn);
    camera->target = VE::Vector3{0, 0, 0};
    camera->dragging = false;
    Drag(VE::Vector3{100, 100, 0}, VE::Vector3{150, 100, 0});
    EXPECT_EQ(camera->dragging, c.moves) << "layer " << c.layer << ", drawn " << c.drawn;
    EXPECT_EQ(camera->target.x != 0.0f, c.moves) << "layer " << c.layer << ", drawn " << c.drawn;
    Game::CameraInput release = Idle();
    release.primaryUp = true;
    camera->Step(0.0f, release);
  }
}

// No camera tagged main (as in the game's scene): the drag is measured through the battle
// view's own camera, here 4 world units over the 200-pixel screen.
TEST_F(BattleCameraTest, ADragMovesTheViewThroughItsOwnCameraWhereNoneIsTaggedMain) {
  camera->Reset();
  ASSERT_FALSE(VE::Present(VE::Camera::get_main()));
  VE::Camera* own = camera->get_gameObject()->AddComponentGeneric<VE::Camera>();
  own->set_orthographic(true);
  own->set_orthographicSize(2.0f);
  Drag(VE::Vector3{100, 100, 0}, VE::Vector3{150, 75, 0});  // one unit right, half a unit down
  EXPECT_NEAR(camera->target.x, -1.5f, 1e-4f);
  EXPECT_NEAR(camera->target.y, 0.75f, 1e-4f);
}

// No toolkit lens (as in the game's scene): the zoom reaches the view's own orthographic
// camera, whose scene size of 6 is the view at the start zoom of 220; the size moves a tenth of
// the way each frame, and a drag above a projection size of 240 goes that much further.
TEST_F(BattleCameraTest, ThePinchZoomsTheViewsOwnCameraWhereThereIsNoLens) {
  VE::Camera* own = camera->get_gameObject()->AddComponentGeneric<VE::Camera>();
  own->set_orthographic(true);
  own->set_orthographicSize(6.0f);
  camera->Reset();
  camera->Step(0.0f, Idle());
  EXPECT_EQ(own->get_orthographicSize(), 6.0f) << "the start zoom keeps the scene's size exactly";
  EXPECT_FLOAT_EQ(camera->GetProjectionSize(), 220.0f);

  camera->OnPinchOut(60.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 330.0f) << "220 + 2 x 60 is held at 330";
  camera->Step(0.0f, Idle());
  EXPECT_FLOAT_EQ(camera->GetProjectionSize(), 231.0f) << "220 + (330 - 220) x 0.1";
  EXPECT_FLOAT_EQ(own->get_orthographicSize(), 6.3f) << "6 x 231 / 220";
  for (int32_t i = 0; i < 300; ++i) camera->Step(0.0f, Idle());
  EXPECT_NEAR(own->get_orthographicSize(), 9.0f, 1e-4f) << "6 x 330 / 220";

  // Above 240 a drag goes 330 / 240 = 1.375 times as far: 10 of 200 pixels over the view's 18
  // units are 0.9 units, times -1.5 and 1.375.
  Drag(VE::Vector3{100, 100, 0}, VE::Vector3{110, 100, 0});
  EXPECT_NEAR(camera->target.x, -0.9f * 1.5f * 1.375f, 1e-3f);

  camera->OnPinchIn(60.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 210.0f) << "330 - 2 x 60";
  camera->OnPinchIn(60.0f);
  EXPECT_FLOAT_EQ(camera->zoom, 100.0f) << "90, held at 100";
  for (int32_t i = 0; i < 300; ++i) camera->Step(0.0f, Idle());
  EXPECT_NEAR(own->get_orthographicSize(), 6.0f * 100.0f / 220.0f, 1e-4f);

  Game::CameraInput scroll = Idle();
  scroll.scroll = -1.0f;
  for (int32_t i = 0; i < 400; ++i) camera->Step(0.0f, scroll);
  EXPECT_NEAR(own->get_orthographicSize(), 6.0f * 400.0f / 220.0f, 1e-4f) << "the scroll's ceiling of 400";
}

TEST_F(BattleCameraTest, ANameTagFloatsOverItsSpawnPointWhileTheMainUnitLives) {
  Game::BattleParticipant* ann = Named(1, "ann");
  ann->displayName = S("Ann");
  auto* object = RuntimeApi::New<VE::GameObject>(S("Tag"));
  auto* tag = object->AddComponentGeneric<Game::ParticipantNameTag>();
  tag->Init(ann);
  tag->Place();
  EXPECT_FLOAT_EQ(tag->offset.x, 1000.0f) << "no main unit: out of sight";
  Game::BattleUnit* king = controller->SpawnUnit(ann, 0, 1001, 1);
  tag->Place();
  EXPECT_FLOAT_EQ(tag->offset.y, 0.4f);
  EXPECT_FLOAT_EQ(tag->get_transform()->get_position().x, -7.5f);
  king->hp = 0.0f;
  tag->Place();
  EXPECT_FLOAT_EQ(tag->offset.x, 1000.0f);
  king->hp = 1.0f;
  tag->Place();
  EXPECT_FLOAT_EQ(tag->offset.y, 0.4f) << "back once the ratio rises above 0";
}
}  // namespace
