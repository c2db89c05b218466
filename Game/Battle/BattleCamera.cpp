/*
 * Moves and zooms the battle's view and keeps participants' name tags over their spawn points.
 * Update packs the frame's mouse state into a CameraInput, and Step turns it into two goals, a
 * target point and a zoom. The drag, Configure and the front-unit search write the target, and
 * FollowStep brings the transform towards it; the projection size eases towards the zoom in the
 * same way. holdTimer decides who owns the target: while it runs, the front unit cannot take the
 * view over. ParticipantNameTag borrows its cameras from the current BattleCamera in Init, so that
 * has to run before its placing can convert between them.
 */
#include "Game/Battle/BattleCamera.h"

#include <algorithm>
#include <cmath>

#include "Game/Content/GameContent.h"
#include "Game/Toolkits/Touch/Gesture.h"
#include "Game/Toolkits/Touch/TouchGestureManager.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
constexpr float kStartZoom = 220.0f;
constexpr float kFocusZoom = 330.0f;
constexpr float kFocusHold = 2.0f;
// The follow factors are fractions of the remaining distance covered in one step: at 0.2, a view 1
// unit away is 0.8 away after the step.
constexpr float kFocusFollow = 0.08f;
constexpr float kDragFollow = 0.2f;
constexpr float kFrontFollow = 0.04f;
constexpr float kCameraDistance = -5.0f;
// Pinching has a narrower range than the wheel, so a pinch after the wheel has taken the zoom to
// 390 brings it to 330 at most.
constexpr float kPinchMin = 100.0f, kPinchMax = 330.0f;
constexpr float kScrollMin = 80.0f, kScrollMax = 400.0f;
constexpr float kScrollStep = 10.0f;
constexpr float kZoomEase = 0.1f;
constexpr float kDragSpeed = 1.5f;
constexpr float kNativeHalfHeight = 240.0f;
constexpr float kTargetX = 8.0f, kTargetY = 4.0f;
// Inside this distance the view eases in at a fixed speed instead of a fraction.
constexpr float kNear = 0.06f;
constexpr int32_t kWidgetLayerMask = 1 << 5;
constexpr float kWidgetRayLength = 1000.0f;

ManagedString* ModeKey() { return MakeManagedString(game_content::preferences::kBattleCameraMode); }
}  // namespace

void BattleCamera::Ctor() {
  zoom = kStartZoom;
  followFactor = kDragFollow;
  viewerSide = 1;
}

void BattleCamera::Start() {
  s_Current = this;
  spriteCamera = GetComponentGeneric<Pliv::PlivCamera>();
  PlainViewCamera();
  TouchKit::TouchGestureManager::AddPinchInHandler(
      System::MakeCallableDelegate<TouchKit::TouchGestureManager::PinchInHandler>(
          [this](TouchKit::Gesture* gesture) { OnPinchIn(gesture ? gesture->deltaPinch : 0.0f); }));
  TouchKit::TouchGestureManager::AddPinchOutHandler(
      System::MakeCallableDelegate<TouchKit::TouchGestureManager::PinchOutHandler>(
          [this](TouchKit::Gesture* gesture) { OnPinchOut(gesture ? gesture->deltaPinch : 0.0f); }));
  controller = BattleController::FindBattleController();
}

BattleCamera* BattleCamera::Current() {
  // The scene is searched only when the cached camera tests false, so callers may ask often.
  if (!VE::Object::ImplicitToBool(s_Current)) s_Current = VE::Object::FindObjectOfTypeGeneric<BattleCamera>();
  return s_Current;
}

BattleCameraMode BattleCamera::GetSavedMode() {
  const auto stored = BattleCameraMode(VE::PlayerPrefs::GetInt(ModeKey(), int32_t(BattleCameraMode::Following)));
  // Any stored number other than Following reads as Free, so an unknown value cannot leave this
  // function. With nothing saved, the default is Following.
  return stored == BattleCameraMode::Following ? stored : BattleCameraMode::Free;
}

void BattleCamera::SetSavedMode(BattleCameraMode cameraMode) {
  VE::PlayerPrefs::SetInt(ModeKey(), int32_t(cameraMode));
}

void BattleCamera::Reset() {
  get_transform()->set_position(VE::Vector3{0.0f, 0.0f, kCameraDistance});
  // With no hold left, FollowStep may pick the front unit on its first step. The projection is not
  // set here; it eases back to the start zoom over the following steps.
  holdTimer = 0.0f;
  zoom = kStartZoom;
}

// Sends the view to a point, as EndBattle does with the fallen main unit. The hold keeps
// FollowStep from replacing the target for 2 seconds of step time, though a drag can still
// overwrite it.
void BattleCamera::Configure(VE::Vector3 point) {
  target = point;
  zoom = kFocusZoom;
  holdTimer = kFocusHold;
  followFactor = kFocusFollow;
}

VE::Vector3 BattleCamera::OffsetInScreenSpace(VE::Vector3 worldPoint, VE::Vector3 screenOffset) {
  if (!VE::Present(pointerCamera)) return worldPoint;
  VE::Vector3 screen = pointerCamera->WorldToScreenPoint(worldPoint);
  screen.x += screenOffset.x;
  screen.y += screenOffset.y;
  screen.z += screenOffset.z;
  return pointerCamera->ScreenToWorldPoint(screen);
}

// The change counts double: from a zoom of 220, a change of 15 gives 190 here and 250 in
// OnPinchOut.
void BattleCamera::OnPinchIn(float change) { zoom = std::clamp(zoom - 2.0f * change, kPinchMin, kPinchMax); }

void BattleCamera::OnPinchOut(float change) { zoom = std::clamp(zoom + 2.0f * change, kPinchMin, kPinchMax); }

VE::Camera* BattleCamera::PlainViewCamera() {
  VE::Camera* view = GetComponentGeneric<VE::Camera>();
  if (!VE::Present(view) || !view->get_orthographic()) return nullptr;
  // The scene's own size is read once, before any zoom is applied, which is why Start calls this
  // early. Read later, it would take an already zoomed size for the base. With a base of 5, a zoom
  // of 330 gives 5 * 330 / 220 = 7.5.
  if (!(sceneViewSize > 0.0f)) sceneViewSize = view->get_orthographicSize();
  return sceneViewSize > 0.0f ? view : nullptr;
}

float BattleCamera::GetProjectionSize() {
  if (VE::Present(spriteCamera) && spriteCamera->GetLensSettings())
    return spriteCamera->GetLensSettings()->halfViewHeight * kNativePixelsPerUnit;
  // The game's scene draws the field with a plain orthographic camera: its size over the
  // scene's is the zoom's ratio to the start zoom.
  if (VE::Camera* view = PlainViewCamera()) return view->get_orthographicSize() / sceneViewSize * kStartZoom;
  return zoom;
}

void BattleCamera::SetProjectionSize(float size) {
  if (VE::Present(spriteCamera) && spriteCamera->GetLensSettings()) {
    spriteCamera->GetLensSettings()->halfViewHeight = size / kNativePixelsPerUnit;
  } else if (VE::Camera* view = PlainViewCamera()) {
    // Divided first, so that the start zoom gives back the scene's size exactly.
    view->set_orthographicSize(sceneViewSize * (size / kStartZoom));
  }
}

void BattleCamera::Update() {
  CameraInput input{};
  input.primaryDown = VE::Input::GetMouseButtonDown(0);
  input.primaryUp = VE::Input::GetMouseButtonUp(0);
  input.primaryHeld = VE::Input::GetMouseButton(0);
  input.secondaryDown = VE::Input::GetMouseButtonDown(1);
  input.secondaryUp = VE::Input::GetMouseButtonUp(1);
  input.pointer = VE::Input::get_mousePosition();
  input.scroll = VE::Input::GetAxis(MakeManagedString("Mouse ScrollWheel"));
  Step(VE::Time::get_deltaTime(), input);
}

bool BattleCamera::PointerOnWidget(VE::Vector3 pointer) {
  if (!VE::Present(pointerCamera)) return false;
  // The widget layer and every layer the pointer camera draws: the game's widgets (the card bar,
  // the buttons) lie on the default layer, and a drag begun on one is the widget's own.
  VE::RaycastHit hit{};
  return VE::Physics::RaycastRayHit(pointerCamera->ScreenPointToRay(pointer), hit, kWidgetRayLength,
                                    kWidgetLayerMask | pointerCamera->get_cullingMask());
}

void BattleCamera::Step(float dt, CameraInput input) {
  if (!VE::Present(controller)) controller = BattleController::FindBattleController();
  // A running guide keeps the camera working even when no battle runs.
  const bool guide = guideRunning && guideRunning->Invoke();
  if (!(VE::Present(controller) && controller->running) && !guide) return;
  // A paused camera drops the frame's input as well as its movement. SpawnUnit sets this timer on
  // the spawn watch's camera.
  if (pauseTimer > 0.0f) {
    pauseTimer -= dt;
    return;
  }
  BattleParticipant* local =
      VE::Present(controller) ? BattleParticipant::FindLocalParticipant(controller->participants) : nullptr;
  // 1 stands for the left side and is also the value when no local participant is found. EndBattle
  // compares it with the losing side to decide whether the viewer won.
  viewerSide = !local || local->IsLeftSide() ? 1 : 0;
  // A drag begins on a press, or on the step after the secondary button's release. The second case
  // takes a new start pointer and position, so that the view does not jump by the distance the
  // pointer travelled meanwhile.
  if (input.primaryDown || rearm) {
    if (!PointerOnWidget(input.pointer)) {
      dragging = true;
      dragStartPointer = input.pointer;
      dragStartPosition = get_transform()->get_position();
      if (input.secondaryUp) target = get_transform()->get_position();
    }
    rearm = false;
  }
  // Checked after the start above, so a secondary press in the same frame as the primary one
  // leaves no drag.
  if (input.primaryUp)
    dragging = false;
  else if (input.secondaryDown)
    dragging = false;
  if (input.primaryHeld && dragging) {
    dragPointer = input.pointer;
    DragStep();
  }
  if (input.secondaryUp) rearm = true;
  // Runs after the drag so that this frame's target is already used.
  FollowStep(dt);
  // The wheel turned up (away from the person, the axis above 0) brings the field closer: a
  // smaller projection; turned down it moves away.
  if (input.scroll > 0.0f)
    zoom -= kScrollStep;
  else if (input.scroll < 0.0f)
    zoom += kScrollStep;
  zoom = std::clamp(zoom, kScrollMin, kScrollMax);
  const float size = GetProjectionSize();
  // Covers a tenth of the gap per step: from 220 towards 330 the size goes to 231, then 240.9.
  // Where no lens or orthographic camera exists, the size read is the zoom itself and nothing
  // changes.
  SetProjectionSize(size + (zoom - size) * kZoomEase);
}

void BattleCamera::DragStep() {
  // The pointer's travel in world units: through the main camera, or this camera where the scene
  // tags none (a drag would otherwise move nothing).
  VE::Camera* main = VE::Camera::get_main();
  if (!VE::Present(main)) main = GetComponentGeneric<VE::Camera>();
  if (!VE::Present(main)) return;
  // Both points go through the camera as it stands now, and the target is counted from the drag's
  // start, so the view's own movement during the drag does not add up in it.
  const VE::Vector3 a = main->ScreenToWorldPoint(dragPointer);
  const VE::Vector3 b = main->ScreenToWorldPoint(dragStartPointer);
  const float size = GetProjectionSize();
  // Above 240 the drag speeds up with the size. A pointer 2 units to the right moves the target 3
  // units left at size 220, and 4.5 at size 360.
  const float k = size > kNativeHalfHeight ? size / kNativeHalfHeight : 1.0f;
  target.x = dragStartPosition.x + (a.x - b.x) * -1.0f * kDragSpeed * k;
  target.y = dragStartPosition.y + (a.y - b.y) * -1.0f * kDragSpeed * k;
  target.z = 0.0f;
  // Renewed on every dragged step, so following resumes only after the hold has run out from the
  // last one.
  holdTimer = kFocusHold;
  followFactor = kDragFollow;
}

void BattleCamera::FollowStep(float dt) {
  if (holdTimer > 0.0f) {
    holdTimer -= dt;
  } else if (GetSavedMode() == BattleCameraMode::Following) {
    followFactor = kFrontFollow;
    BattleUnit* front = nullptr;
    if (VE::Present(controller)) {
      auto* units = viewerSide == 1 ? controller->leftUnits : controller->rightUnits;
      float best = 0.0f;
      for (int32_t i = 0; i < units->get_Count(); ++i) {
        BattleUnit* unit = units->get_Item(i);
        if (!VE::Present(unit)) continue;
        const float ux = unit->get_transform()->get_position().x;
        // The first unit is taken whatever its x, because best starts at 0 and a left side
        // standing wholly at negative x would otherwise have no front. Left units at -3, 1 and 4
        // give 4; for the right side the smallest x wins.
        if (!front || (viewerSide == 1 ? ux > best : ux < best)) {
          front = unit;
          best = ux;
        }
      }
    }
    // A front unit can only have come from a present controller, so its participants can be read
    // here.
    if (front && BattleParticipant::HasLocalParticipant(controller->participants)) {
      const VE::Vector3 at = front->get_transform()->get_position();
      target = VE::Vector3{at.x, at.y, 0.0f};
    }
  }
  target.x = std::clamp(target.x, -kTargetX, kTargetX);
  target.y = std::clamp(target.y, -kTargetY, kTargetY);
  const VE::Vector3 desired{target.x, target.y, target.z + kCameraDistance};
  VE::Vector3 position = get_transform()->get_position();
  const VE::Vector3 d{desired.x - position.x, desired.y - position.y, desired.z - position.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length < kNear) {
    const float step = kNear * followFactor * dt;
    // Ends exactly on the goal instead of overshooting it. The second test covers a length of 0
    // with a dt of 0, where the division below would yield NaN.
    if (length < step || !(length > 0.0f))
      position = desired;
    else
      position = VE::Vector3{position.x + d.x / length * step, position.y + d.y / length * step,
                             position.z + d.z / length * step};
  } else {
    position =
        VE::Vector3{position.x + d.x * followFactor, position.y + d.y * followFactor, position.z + d.z * followFactor};
  }
  get_transform()->set_position(position);
}

// --- ParticipantNameTag --------------------------------------------------------------------------

namespace {
constexpr float kTagLift = 0.4f;
constexpr float kOutOfSight = 1000.0f;
}  // namespace

void ParticipantNameTag::Init(BattleParticipant* shown) {
  if (BattleCamera* camera = BattleCamera::Current()) {
    // Without a sprite camera this stays null, and Place then uses the world point unconverted.
    worldCamera = VE::Present(camera->spriteCamera) ? camera->spriteCamera->get_EngineCamera() : nullptr;
    widgetCamera = camera->pointerCamera;
  }
  for (size_t i = 0; hiddenChildren && i < hiddenChildren->GetLength(); ++i)
    if (VE::GameObject* child = hiddenChildren->Data()[i]; VE::Present(child)) child->SetActive(false);
  participant = shown;
  if (VE::Present(nameLabel) && shown) nameLabel->SetText(shown->displayName);
}

void ParticipantNameTag::Update() {
  BattleController* controller = BattleController::FindBattleController();
  if (VE::Present(controller) && controller->running) Place();
}

void ParticipantNameTag::Place() {
  if (!participant) return;
  // Worked out anew each frame: a participant with no hit points left has the tag moved 1000 units
  // away rather than deactivated, and it returns if the ratio rises above 0.
  offset = participant->GetHpRatio() > 0.0f ? VE::Vector3{0.0f, kTagLift, 0.0f}
                                            : VE::Vector3{kOutOfSight, kOutOfSight, kOutOfSight};
  const VE::Vector3 spawn = participant->spawnPosition;
  VE::Vector3 point{spawn.x + offset.x, spawn.y + offset.y, spawn.z + offset.z};
  if (VE::Present(worldCamera) && VE::Present(widgetCamera))
    point = widgetCamera->ScreenToWorldPoint(worldCamera->WorldToScreenPoint(point));
  get_transform()->set_position(point);
}
}  // namespace Game
