// Bodies of the tweens.
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/TweenTexts.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Math/Mathf.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// Keeps a blend between its two ends when the factor runs below 0 or above 1.
float ClampUnitTween(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }
// Weighting both ends gives exactly a at 0 and b at 1 for finite values. The factor is not
// clamped, so it can overshoot: from 0 to 10 at 1.2 gives 12.
float BlendTween(float a, float b, float f) { return a * (1.0f - f) + b * f; }
VE::Vector3 BlendTween3(VE::Vector3 a, VE::Vector3 b, float f) {
  return VE::Vector3{BlendTween(a.x, b.x, f), BlendTween(a.y, b.y, f), BlendTween(a.z, b.z, f)};
}
// The end is applied at once when a tween is begun with no duration.
template <class T>
T* EndAtOnce(T* tween, float seconds) {
  // The tween's from and to must be set before this call, because factor 1 writes the end value.
  // Disabling comes last and leaves the tween idle at its end.
  if (seconds <= 0.0f) {
    tween->ApplyFactor(1.0f, true);
    tween->set_enabled(false);
  }
  return tween;
}
}  // namespace

// Picks what the alpha acts on. A rect or sprite renderer on the object itself wins, then the
// renderer's material, and only without these a rect among the children.
void TweenAlpha::Cache() {
  // Set before the search, so a search that finds nothing is not repeated; get_value then returns
  // 1 and set_value does nothing.
  cached = true;
  VE::GameObject* go = get_gameObject();
  rect = go->GetComponentGeneric<UIAnchoredRect>();
  spriteRenderer = go->GetComponentGeneric<VE::SpriteRenderer>();
  if (VE::Present(rect) || VE::Present(spriteRenderer)) return;
  VE::Renderer* renderer = go->GetComponentGeneric<VE::Renderer>();
  if (VE::Present(renderer)) material = renderer->get_material();
  if (!VE::Present(material)) rect = go->GetComponentInChildrenGeneric<UIAnchoredRect>();
}

float TweenAlpha::get_value() {
  if (!cached) Cache();
  if (VE::Present(rect)) return rect->get_alpha();
  if (VE::Present(spriteRenderer)) return spriteRenderer->get_color().a;
  if (VE::Present(material)) return material->GetMainColor().a;
  return 1.0f;
}

void TweenAlpha::set_value(float alpha) {
  if (!cached) Cache();
  if (VE::Present(rect)) {
    rect->set_alpha(alpha);
  } else if (VE::Present(spriteRenderer)) {
    // The colour is read back first so that only its alpha changes.
    VE::Color c = spriteRenderer->get_color();
    c.a = alpha;
    spriteRenderer->set_color(c);
  } else if (VE::Present(material)) {
    VE::Color c = material->GetMainColor();
    c.a = alpha;
    material->SetMainColor(c);
  }
}

// The clamp holds an overshooting factor at the end: from 0.2 to 1 at factor 1.5 gives 1, not 1.4.
void TweenAlpha::ApplyValueBody(float f, bool) { set_value(from + (to - from) * ClampUnitTween(f)); }

TweenAlpha* TweenAlpha::Begin(VE::GameObject* go, float seconds, float alpha) {
  // Null means the tween could not be had on the object; the other Begin methods pass it on in the
  // same way.
  TweenAlpha* tween = UITweenBase::Begin<TweenAlpha*>(go, seconds);
  if (!tween) return nullptr;
  tween->from = tween->get_value();
  tween->to = alpha;
  return EndAtOnce(tween, seconds);
}

// Stops at the first target found: widget, sprite renderer, renderer, light, then a widget among
// the children. A renderer ends the search even when it gives no material.
void TweenColor::Cache() {
  cached = true;
  VE::GameObject* go = get_gameObject();
  widget = go->GetComponentGeneric<UIWidget>();
  if (VE::Present(widget)) return;
  spriteRenderer = go->GetComponentGeneric<VE::SpriteRenderer>();
  if (VE::Present(spriteRenderer)) return;
  VE::Renderer* renderer = go->GetComponentGeneric<VE::Renderer>();
  if (VE::Present(renderer)) {
    material = renderer->get_material();
    return;
  }
  light = go->GetComponentGeneric<VE::Light>();
  if (!VE::Present(light)) widget = go->GetComponentInChildrenGeneric<UIWidget>();
}

VE::Color TweenColor::get_value() {
  if (!cached) Cache();
  if (VE::Present(widget)) return widget->color;
  if (VE::Present(material)) return material->GetMainColor();
  if (VE::Present(spriteRenderer)) return spriteRenderer->get_color();
  if (VE::Present(light)) return light->get_color();
  // Opaque black stands in when there is no target, so a Begin on such an object still gets a
  // defined start.
  return VE::Color{0.0f, 0.0f, 0.0f, 1.0f};
}

void TweenColor::set_value(VE::Color colour) {
  if (!cached) Cache();
  if (VE::Present(widget)) {
    widget->SetColor(colour);
  } else if (VE::Present(material)) {
    material->SetMainColor(colour);
  } else if (VE::Present(spriteRenderer)) {
    spriteRenderer->set_color(colour);
  } else if (VE::Present(light)) {
    light->set_color(colour);
    // A light faded to nearly black is switched off, and comes back on once its channels sum to
    // more than 0.01. Alpha does not count.
    light->set_enabled(colour.r + colour.g + colour.b > 0.01f);
  }
}

void TweenColor::ApplyValueBody(float f, bool) {
  // One clamped factor serves all four channels, so they reach their ends together.
  const float t = ClampUnitTween(f);
  set_value(VE::Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                      from.a + (to.a - from.a) * t});
}

TweenColor* TweenColor::Begin(VE::GameObject* go, float seconds, VE::Color colour) {
  TweenColor* tween = UITweenBase::Begin<TweenColor*>(go, seconds);
  if (!tween) return nullptr;
  tween->from = tween->get_value();
  tween->to = colour;
  return EndAtOnce(tween, seconds);
}

void TweenPosition::set_value(VE::Vector3 position) {
  VE::Transform* t = GetCachedTransform();
  if (VE::Present(rect) && rect->IsAnchored() && !useWorldSpace) {
    const VE::Vector3 current = t->get_localPosition();
    // An anchored rect is moved by the difference from its current local position instead of
    // having its transform overwritten. Only x and y are passed on, so the z of the tween has no
    // effect here.
    TarqMath::MoveRect(rect, position.x - current.x, position.y - current.y);
  } else if (useWorldSpace) {
    t->set_position(position);
  } else {
    t->set_localPosition(position);
  }
}

// The factor is not clamped, so a curve that overshoots carries the object past its target and
// back.
void TweenPosition::ApplyValueBody(float f, bool) { set_value(BlendTween3(from, to, f)); }

TweenPosition* TweenPosition::BeginInSpace(VE::GameObject* go, float seconds, VE::Vector3 position, bool setSpace,
                                           bool worldSpace) {
  TweenPosition* tween = UITweenBase::Begin<TweenPosition*>(go, seconds);
  if (!tween) return nullptr;
  // The space is chosen before the start value is read, so that from and to are meant in the same
  // space.
  if (setSpace) tween->useWorldSpace = worldSpace;
  tween->from = tween->get_value();
  tween->to = position;
  return EndAtOnce(tween, seconds);
}

void TweenRotation::ApplyValueBody(float f, bool) {
  // Slerp turns along the arc between the two rotations. The other branch blends each angle as a
  // plain number, so 350 to 10 passes through 180 at the halfway point; it suits turns whose
  // direction or length matters.
  if (useQuaternionLerp) {
    set_value(VE::Quaternion::Slerp(VE::Quaternion::FromEulerVector(from), VE::Quaternion::FromEulerVector(to), f));
    return;
  }
  const float t = ClampUnitTween(f);
  set_value(VE::Quaternion::FromEulerVector(
      VE::Vector3{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t}));
}

TweenRotation* TweenRotation::Begin(VE::GameObject* go, float seconds, VE::Quaternion rotation) {
  TweenRotation* tween = UITweenBase::Begin<TweenRotation*>(go, seconds);
  if (!tween) return nullptr;
  // Both ends are stored as Euler degrees, the form that ApplyValueBody blends or converts back to
  // quaternions.
  tween->from = tween->get_value().ToEulerDegrees();
  tween->to = rotation.ToEulerDegrees();
  return EndAtOnce(tween, seconds);
}

namespace {
// The table step of the size and scale tweens: the table above the object (looked up once and
// kept) lays out again after every step; without one the request is dropped for good.
void RepositionTableStep(VE::GameObject* go, bool& repositionTable, UITable*& table) {
  if (!repositionTable) return;
  if (!VE::Present(table)) {
    table = TarqTools::FindComponentInParents<UITable*>(go);
    if (!VE::Present(table)) {
      repositionTable = false;
      return;
    }
  }
  table->SetRepositionNow(true);
}
}  // namespace

void TweenScale::ApplyValueBody(float f, bool) {
  set_value(BlendTween3(from, to, f));
  // Runs after the new scale is written, because the table measures its children with their local
  // scale.
  RepositionTableStep(get_gameObject(), repositionTable, table);
}

TweenScale* TweenScale::Begin(VE::GameObject* go, float seconds, VE::Vector3 scale) {
  TweenScale* tween = UITweenBase::Begin<TweenScale*>(go, seconds);
  if (!tween) return nullptr;
  tween->from = tween->get_value();
  tween->to = scale;
  return EndAtOnce(tween, seconds);
}

void TweenHeight::ApplyValueBody(float f, bool) {
  // Sizes are whole units, so the blend is made in floats and rounded at each step: 100 to 130 at
  // 0.33 is 109.9 and becomes 110.
  set_value(VE::Mathf::RoundToInt(BlendTween(float(from), float(to), f)));
  RepositionTableStep(get_gameObject(), repositionTable, table);
}

TweenHeight* TweenHeight::Begin(UIWidget* target, float seconds, int32_t height) {
  // Checked first because the target supplies both the object that carries the tween and the
  // starting height.
  if (!target) RuntimeApi::RaiseNullReferenceException();
  TweenHeight* tween = UITweenBase::Begin<TweenHeight*>(target->get_gameObject(), seconds);
  if (!tween) return nullptr;
  tween->from = target->GetHeight();
  tween->to = height;
  return EndAtOnce(tween, seconds);
}

void TweenWidth::ApplyValueBody(float f, bool) {
  set_value(VE::Mathf::RoundToInt(BlendTween(float(from), float(to), f)));
  // The new width is in place before the table is asked to lay out again, so its columns can
  // follow.
  RepositionTableStep(get_gameObject(), repositionTable, table);
}

TweenWidth* TweenWidth::Begin(UIWidget* target, float seconds, int32_t width) {
  if (!target) RuntimeApi::RaiseNullReferenceException();
  TweenWidth* tween = UITweenBase::Begin<TweenWidth*>(target->get_gameObject(), seconds);
  if (!tween) return nullptr;
  tween->from = target->GetWidth();
  tween->to = width;
  return EndAtOnce(tween, seconds);
}

TweenFieldOfView* TweenFieldOfView::Begin(VE::GameObject* go, float seconds, float fov) {
  TweenFieldOfView* tween = UITweenBase::Begin<TweenFieldOfView*>(go, seconds);
  if (!tween) return nullptr;
  tween->from = tween->get_value();
  tween->to = fov;
  return EndAtOnce(tween, seconds);
}

TweenOrthographicSize* TweenOrthographicSize::Begin(VE::GameObject* go, float seconds, float size) {
  TweenOrthographicSize* tween = UITweenBase::Begin<TweenOrthographicSize*>(go, seconds);
  if (!tween) return nullptr;
  // Starting from the current size lets a call made during a running tween go on without a jump.
  tween->from = tween->get_value();
  tween->to = size;
  return EndAtOnce(tween, seconds);
}

TweenFill* TweenFill::Begin(VE::GameObject* go, float seconds, float fill) {
  TweenFill* tween = UITweenBase::Begin<TweenFill*>(go, seconds);
  if (!tween) return nullptr;
  tween->from = tween->get_value();
  tween->to = fill;
  return EndAtOnce(tween, seconds);
}

// Returns the kept source or looks it up again once it is gone. With no source on the object it
// logs an error, disables the tween and returns null, so callers must allow for null.
VE::AudioSource* TweenVolume::GetSource() {
  if (VE::Present(source)) return source;
  source = get_gameObject()->GetComponentGeneric<VE::AudioSource>();
  if (VE::Present(source)) return source;
  source = nullptr;
  VE::Debug::LogErrorWithContext(MakeManagedString(Texts::kTweenVolumeNoSource), this);
  set_enabled(false);
  return nullptr;
}

void TweenVolume::ApplyValueBody(float f, bool) {
  set_value(BlendTween(from, to, f));
  // Tests the field rather than calling GetSource, so a step without a source does not log a
  // second error. A source at volume 0.01 or less is switched off.
  if (VE::Present(source)) source->set_enabled(source->get_volume() > 0.01f);
}

// A zero duration is not applied at once: the source fades by the tween's own steps.
TweenVolume* TweenVolume::Begin(VE::GameObject* go, float seconds, float volume) {
  TweenVolume* tween = UITweenBase::Begin<TweenVolume*>(go, seconds);
  if (!tween) return nullptr;
  tween->from = tween->get_value();
  tween->to = volume;
  if (volume > 0.0f) {
    VE::AudioSource* s = go->GetComponentGeneric<VE::AudioSource>();
    if (VE::Present(s)) {
      // An earlier fade may have left the source disabled, so it is enabled before it is told to
      // play.
      s->set_enabled(true);
      s->PlayNow();
    }
  }
  return tween;
}

void TweenTransform::ApplyValueBody(float f, bool isFinished) {
  // Without a target nothing is written, and the start pose is not captured either.
  if (!VE::Present(to)) return;
  // The object's own pose is captured on the first step, before anything is written to it. Later
  // steps blend from that fixed pose; reading the moving transform instead would compound the
  // blend.
  if (!VE::Present(cachedTransform)) {
    cachedTransform = get_transform();
    startPosition = cachedTransform->get_position();
    startRotation = cachedTransform->get_rotation();
    startScale = cachedTransform->get_localScale();
  }
  // A present from is read afresh at each step, as is to, so the tween follows both transforms if
  // they move.
  const bool hasFrom = VE::Present(from);
  const VE::Vector3 p0 = hasFrom ? from->get_position() : startPosition;
  const VE::Vector3 s0 = hasFrom ? from->get_localScale() : startScale;
  const VE::Quaternion r0 = hasFrom ? from->get_rotation() : startRotation;
  cachedTransform->set_position(BlendTween3(p0, to->get_position(), f));
  cachedTransform->set_localScale(BlendTween3(s0, to->get_localScale(), f));
  cachedTransform->set_rotation(VE::Quaternion::Slerp(r0, to->get_rotation(), f));
  // Done after the final pose is written, and only on the finishing step.
  if (reparentWhenFinished && isFinished) cachedTransform->SetParent(to, true);
}

TweenTransform* TweenTransform::BeginBetween(VE::GameObject* go, float seconds, VE::Transform* source,
                                             VE::Transform* target) {
  TweenTransform* tween = UITweenBase::Begin<TweenTransform*>(go, seconds);
  if (!tween) return nullptr;
  // A null source is accepted: the tween then starts from the object's own captured pose.
  tween->from = source;
  tween->to = target;
  return EndAtOnce(tween, seconds);
}

}  // namespace Tarq
