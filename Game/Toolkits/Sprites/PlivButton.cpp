/*
 * Turns touches and mouse presses on its own collider into press, hold, release and click events,
 * with sprites, sounds and scaling as feedback. Start finds a camera and the sprite ids and adds a
 * collider or audio source where one is needed. PollForPress then looks for a new press and hands
 * it to the TrackPress coroutine, which follows that finger or the mouse until release. The two
 * share pressActive, set when tracking begins and cleared when it ends, so one press is tracked at
 * a time. Scaling and waiting run on real time, independent of the game's time scale.
 */
#include "Game/Toolkits/Sprites/PlivButton.h"

#include <limits>

#include "Managed/Engine/Audio.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Transform.h"

namespace Pliv {
namespace VE = VeltoEngine;

namespace {

float RealTime() { return VE::Time::get_realtimeSinceStartup(); }

// An empty name resolves to no sprite; a missing one is the null-reference failure.
bool IsEmptyName(ManagedString* name) {
  if (!name) RuntimeApi::RaiseNullReferenceException();
  return name->GetLength() == 0;
}

}  // namespace

// The click sprite starts out with the idle sprite's name. The ids stay at -1, meaning no sprite,
// until Start resolves the names.
void PlivButton::Ctor() {
  pressSpriteName = MakeManagedString(kDefaultPressSpriteName);
  idleSpriteName = MakeManagedString(kDefaultIdleSpriteName);
  clickSpriteName = MakeManagedString(kDefaultIdleSpriteName);
  pressSpriteId = -1;
  idleSpriteId = -1;
  clickSpriteId = -1;
  notifyMethod = MakeManagedString("");
  pressedScaleFactor = 1.1f;
  scaleSeconds = 0.05f;
  clickHoldSeconds = 0.3f;
}

void PlivButton::Start() {
  if (!Present(hitCamera)) {
    // Searches this object first and then its parents, so the nearest camera above the button
    // wins. The active PlivCamera and then the main camera are fallbacks.
    for (VE::Transform* t = get_transform(); Present(t) && !Present(hitCamera); t = t->get_parent())
      hitCamera = t->GetComponentGeneric<VE::Camera>();
    if (!Present(hitCamera)) {
      PlivCamera* active = PlivCamera::get_ActiveCamera();
      hitCamera = Present(active) ? active->GetComponentGeneric<VE::Camera>() : VE::Camera::get_main();
    }
  }
  sprite = GetComponentGeneric<PlivBaseSprite>();
  if (Present(sprite)) ResolveSpriteIds();
  // Hit tests need a collider. One of any shape is kept; otherwise a box is added with its default
  // width and height but a depth of just 0.2.
  if (!Present(GetComponentGeneric<VE::Collider>())) {
    auto* box = get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
    const VE::Vector3 size = box->get_size();
    box->set_size(VE::Vector3{size.x, size.y, 0.2f});
  }
  const bool anySound = Present(pressSound) || Present(clickSound) || Present(leaveSound);
  if (anySound && !Present(GetComponentGeneric<VE::AudioSource>()))
    get_gameObject()->AddComponentGeneric<VE::AudioSource>()->set_playOnAwake(false);
}

// Needs `sprite` to be set. An empty name gives -1, but a name the collection lacks gives 0,
// because GetSpriteIndexByName falls back to the first entry.
void PlivButton::ResolveSpriteIds() {
  pressSpriteId = IsEmptyName(pressSpriteName) ? -1 : sprite->GetSpriteIndexByName(pressSpriteName);
  idleSpriteId = IsEmptyName(idleSpriteName) ? -1 : sprite->GetSpriteIndexByName(idleSpriteName);
  clickSpriteId = IsEmptyName(clickSpriteName) ? -1 : sprite->GetSpriteIndexByName(clickSpriteName);
}

void PlivButton::PlaySound(VE::AudioClip* clip) {
  if (!Present(clip)) return;
  VE::AudioSource* source = GetComponentGeneric<VE::AudioSource>();
  if (Present(source)) source->PlayOneShot(clip, 1.0f);
}

void PlivButton::ShowPressed() {
  PlaySound(pressSound);
  ShowSprite(pressSpriteId);
  Raise(onPress);
}

// Tests this button's collider alone, so objects in front don't matter here. The ray is passed
// back for PressStartsAt to reuse.
bool PlivButton::HitsOwnCollider(VE::Vector3 screenPosition, float maxDistance, VE::Ray& ray, VE::RaycastHit& hit) {
  if (!hitCamera) RuntimeApi::RaiseNullReferenceException();
  ray = hitCamera->ScreenPointToRay(screenPosition);
  VE::Collider* collider = GetComponentGeneric<VE::Collider>();
  if (!collider) RuntimeApi::RaiseNullReferenceException();
  return collider->Raycast(ray, hit, maxDistance);
}

bool PlivButton::PressStartsAt(VE::Vector3 screenPosition) {
  VE::Ray ray{};
  VE::RaycastHit hit{};
  if (!HitsOwnCollider(screenPosition, kPressRayDistance, ray, hit)) return false;
  VE::RaycastHit nearer{};
  // A press counts only if nothing lies in front of the button. The search ends a little short of
  // the button's own hit, so its own collider isn't taken for an obstacle.
  return !VE::Physics::RaycastRayHit(ray, nearer, hit.m_Distance - kInFrontMargin, kDefaultRaycastLayers);
}

void PlivButton::PollForPress() {
  if (pressActive) return;
  if (VE::Input::get_multiTouchEnabled()) {
    const int32_t count = VE::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i) {
      VE::Touch touch = VE::Input::GetTouch(i);
      // A finger that slides onto the button doesn't start a press; it has to go down there.
      if (touch.GetPhase() != VE::TouchPhase::Began) continue;
      const VE::Vector2 at = touch.GetPosition();
      if (PressStartsAt(VE::Vector3{at.x, at.y, 0.0f})) {
        StartCoroutineEnumerator(TrackPress(touch.GetFingerId()));
        break;
      }
    }
  }
  // A touch that started a press above (its coroutine set pressActive) holds the button.
  if (!pressActive && VE::Input::GetMouseButtonDown(0) && PressStartsAt(VE::Input::get_mousePosition()))
    StartCoroutineEnumerator(TrackPress(-1));
}

// Scales relative to baseScale: from 1 to 1.1 over 0.05 seconds, the factor after 0.025 seconds is
// 1.05. A duration of 0 skips the loop, and with it the division.
CoroutineBody PlivButton::ScaleTweenBody(VE::Vector3 baseScale, float from, float to) {
  const float startTime = RealTime();
  for (float t = RealTime() - startTime; t < scaleSeconds; t = RealTime() - startTime) {
    get_transform()->set_localScale(
        VE::Vector3::MultiplyScalar(baseScale, VE::Mathf::Lerp(from, to, t / scaleSeconds)));
    co_yield nullptr;
  }
  // The last frame in the loop falls short of the end, so the exact final scale is set here.
  get_transform()->set_localScale(VE::Vector3::MultiplyScalar(baseScale, to));
}

CoroutineBody PlivButton::WaitRealtimeBody(float seconds) {
  const float startTime = RealTime();
  while (RealTime() - startTime < seconds) co_yield nullptr;
}

// Follows one press from start to release; fingerId -1 stands for the mouse. `down` records
// whether the button currently looks pressed, which changes as the pointer leaves and returns.
CoroutineBody PlivButton::TrackPressBody(int32_t fingerId) {
  pressActive = true;
  bool down = true;
  // Read before any scaling. Every tween starts from this value, so repeated leaving and returning
  // doesn't add up.
  const VE::Vector3 baseScale = get_transform()->get_localScale();
  // Each scaling is a tween waited for, unless the press does not scale.
  if (pressedScaleFactor != 1.0f) co_yield StartCoroutineEnumerator(ScaleTween(baseScale, 1.0f, pressedScaleFactor));
  ShowPressed();
  for (;;) {
    // Where the pointer is, once a frame, until it is released.
    bool inputActive = false;
    VE::Vector3 pointer{};
    if (fingerId == -1) {
      inputActive = VE::Input::GetMouseButton(0);
      pointer = VE::Input::get_mousePosition();
    } else {
      const int32_t count = VE::Input::get_touchCount();
      for (int32_t i = 0; i < count; ++i) {
        VE::Touch touch = VE::Input::GetTouch(i);
        if (touch.GetFingerId() != fingerId) continue;
        const VE::TouchPhase phase = touch.GetPhase();
        // Leaves inputActive false, which ends the press. A finger missing from the touch list has
        // the same effect.
        if (phase == VE::TouchPhase::Ended || phase == VE::TouchPhase::Canceled) break;
        const VE::Vector2 at = touch.GetPosition();
        pointer = VE::Vector3{at.x, at.y, 0.0f};
        inputActive = true;
        break;
      }
    }
    if (!inputActive) break;
    VE::Ray ray{};
    VE::RaycastHit hit{};
    const bool onButton = HitsOwnCollider(pointer, std::numeric_limits<float>::infinity(), ray, hit);
    // No change since the last check: on the button it raises onHold each frame, off the button
    // nothing happens.
    if (onButton == down) {
      if (down) Raise(onHold);
    } else if (onButton) {
      // Back onto the button: held down again.
      if (pressedScaleFactor != 1.0f)
        co_yield StartCoroutineEnumerator(ScaleTween(baseScale, 1.0f, pressedScaleFactor));
      ShowPressed();
      down = true;
      Raise(onHold);
    } else {
      // Off the button: released without a click.
      if (pressedScaleFactor != 1.0f)
        co_yield StartCoroutineEnumerator(ScaleTween(baseScale, pressedScaleFactor, 1.0f));
      PlaySound(leaveSound);
      ShowSprite(idleSpriteId);
      Raise(onRelease);
      down = false;
    }
    co_yield nullptr;
  }
  // If the pointer was off the button, scale, sprite and onRelease were already dealt with when it
  // left, and no click follows.
  if (down) {
    // Released on the button: the click, with its sprite for a while.
    if (pressedScaleFactor != 1.0f) co_yield StartCoroutineEnumerator(ScaleTween(baseScale, pressedScaleFactor, 1.0f));
    PlaySound(clickSound);
    ShowSprite(clickSpriteId);
    if (Present(notifyTarget)) notifyTarget->SendMessageNameOnly(notifyMethod);
    Raise(onRelease);
    Raise(onClick);
    // The handlers just raised may have deactivated the object, and a coroutine can't be started
    // on an inactive one.
    if (get_gameObject()->get_activeInHierarchy()) co_yield StartCoroutineEnumerator(WaitRealtime(clickHoldSeconds));
    ShowSprite(idleSpriteId);
  }
  // Cleared after the click sprite's wait, so new presses are ignored during clickHoldSeconds, 0.3
  // by default.
  pressActive = false;
}

}  // namespace Pliv
