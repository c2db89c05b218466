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

// The timed coroutines' state: 0 before the first step (which records the start time), 1 while
// running, 2 once ended.
bool TimedStepRuns(int32_t& state, float& startTime) {
  if (state == 0) {
    startTime = RealTime();
    state = 1;
  }
  return state == 1;
}

}  // namespace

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
    for (VE::Transform* t = get_transform(); Present(t) && !Present(hitCamera); t = t->get_parent())
      hitCamera = t->GetComponentGeneric<VE::Camera>();
    if (!Present(hitCamera)) {
      PlivCamera* active = PlivCamera::get_ActiveCamera();
      hitCamera = Present(active) ? active->GetComponentGeneric<VE::Camera>() : VE::Camera::get_main();
    }
  }
  sprite = GetComponentGeneric<PlivBaseSprite>();
  if (Present(sprite)) ResolveSpriteIds();
  if (!Present(GetComponentGeneric<VE::Collider>())) {
    auto* box = get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
    const VE::Vector3 size = box->get_size();
    box->set_size(VE::Vector3{size.x, size.y, 0.2f});
  }
  const bool anySound = Present(pressSound) || Present(clickSound) || Present(leaveSound);
  if (anySound && !Present(GetComponentGeneric<VE::AudioSource>()))
    get_gameObject()->AddComponentGeneric<VE::AudioSource>()->set_playOnAwake(false);
}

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
  return !VE::Physics::RaycastRayHit(ray, nearer, hit.m_Distance - kInFrontMargin, kDefaultRaycastLayers);
}

void PlivButton::PollForPress() {
  if (pressActive) return;
  if (VE::Input::get_multiTouchEnabled()) {
    const int32_t count = VE::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i) {
      VE::Touch touch = VE::Input::GetTouch(i);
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

bool ScaleTweenIterator::MoveNext() {
  if (!TimedStepRuns(m_State, startTime)) return false;
  PlivButton* button = m_This;
  VE::Transform* transform = button->get_transform();
  const float t = RealTime() - startTime;
  if (t < button->scaleSeconds) {
    const float factor = VE::Mathf::Lerp(from, to, t / button->scaleSeconds);
    transform->set_localScale(VE::Vector3::MultiplyScalar(baseScale, factor));
    m_Current = nullptr;
    return true;
  }
  transform->set_localScale(VE::Vector3::MultiplyScalar(baseScale, to));
  m_State = 2;
  return false;
}

bool WaitRealtimeIterator::MoveNext() {
  if (!TimedStepRuns(m_State, startTime)) return false;
  if (RealTime() - startTime >= seconds) {
    m_State = 2;
    return false;
  }
  m_Current = nullptr;
  return true;
}

namespace {

// The steps of a followed press, as the iterator's state.
enum PressStep : int32_t {
  kPressBegin = 0,
  kPressShown,    // scaled up: the press sound, sprite and callback
  kPressPoll,     // once per frame: where the pointer is
  kPressClick,    // released while down, scaled back
  kPressReturn,   // came back onto the button, scaled up again
  kPressLeave,    // left the button, scaled back
  kPressHeld,     // the click sprite's time is over
  kPressDone,
};

}  // namespace

bool TrackPressIterator::MoveNext() {
  PlivButton* button = m_This;
  // Starts the tween and waits for it (true), or goes straight on to `next` without one.
  const auto tween = [&](float from, float to, int32_t next) {
    m_State = next;
    if (button->pressedScaleFactor == 1.0f) return false;
    m_Current = button->StartCoroutineEnumerator(button->ScaleTween(baseScale, from, to));
    return true;
  };
  const auto waitFrame = [&] {
    m_State = kPressPoll;
    m_Current = nullptr;
    return true;
  };
  const float factor = button->pressedScaleFactor;
  for (;;) {
    switch (m_State) {
      case kPressBegin:
        button->pressActive = true;
        down = true;
        baseScale = button->get_transform()->get_localScale();
        if (tween(1.0f, factor, kPressShown)) return true;
        break;
      case kPressShown:
        button->ShowPressed();
        m_State = kPressPoll;
        break;
      case kPressPoll: {
        if (fingerId == -1) {
          inputActive = VE::Input::GetMouseButton(0);
          pointer = VE::Input::get_mousePosition();
        } else {
          inputActive = false;
          const int32_t count = VE::Input::get_touchCount();
          for (int32_t i = 0; i < count; ++i) {
            VE::Touch touch = VE::Input::GetTouch(i);
            if (touch.GetFingerId() != fingerId) continue;
            lastTouch = touch;
            const VE::TouchPhase phase = touch.GetPhase();
            if (phase == VE::TouchPhase::Ended || phase == VE::TouchPhase::Canceled) break;
            const VE::Vector2 at = touch.GetPosition();
            pointer = VE::Vector3{at.x, at.y, 0.0f};
            inputActive = true;
            break;
          }
        }
        if (!inputActive) {
          if (!down) {
            m_State = kPressDone;
            break;
          }
          if (tween(factor, 1.0f, kPressClick)) return true;
          break;
        }
        const bool onButton = button->HitsOwnCollider(pointer, std::numeric_limits<float>::infinity(), ray, hit);
        if (onButton == down) {
          if (down) button->Raise(button->onHold);
          return waitFrame();
        }
        if (onButton) {
          if (tween(1.0f, factor, kPressReturn)) return true;
        } else if (tween(factor, 1.0f, kPressLeave)) {
          return true;
        }
        break;
      }
      case kPressReturn:
        button->ShowPressed();
        down = true;
        button->Raise(button->onHold);
        return waitFrame();
      case kPressLeave:
        button->PlaySound(button->leaveSound);
        button->ShowSprite(button->idleSpriteId);
        button->Raise(button->onRelease);
        down = false;
        return waitFrame();
      case kPressClick:
        button->PlaySound(button->clickSound);
        button->ShowSprite(button->clickSpriteId);
        if (Present(button->notifyTarget)) button->notifyTarget->SendMessageNameOnly(button->notifyMethod);
        button->Raise(button->onRelease);
        button->Raise(button->onClick);
        m_State = kPressHeld;
        if (button->get_gameObject()->get_activeInHierarchy()) {
          m_Current = button->StartCoroutineEnumerator(button->WaitRealtime(button->clickHoldSeconds));
          return true;
        }
        break;
      case kPressHeld:
        button->ShowSprite(button->idleSpriteId);
        m_State = kPressDone;
        break;
      case kPressDone:
        button->pressActive = false;
        m_State = -1;
        return false;
      default:
        return false;
    }
  }
}

}  // namespace Pliv
