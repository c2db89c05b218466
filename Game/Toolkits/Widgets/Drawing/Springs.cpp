/*
 * Moves objects towards a target with a spring, and fits a widget around its content. For both
 * springs, Begin reuses the component on the object or adds one, and the steps then ease the
 * position until it is close enough to snap to the target, disable the component and report the
 * finish. The panel spring also shifts the panel's region against the movement. EnvelopContent
 * measures the corners of the content's widgets, resizes its own widget with padding and has
 * anchors below it refreshed.
 */
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/EnvelopContent.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPanel.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// Left squared to save a root, so thresholds compared with it are squared distances as well.
float SpringSquaredDistance(VE::Vector3 a, VE::Vector3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}
}  // namespace

SpringPosition* SpringPosition::Begin(VE::GameObject* go, VE::Vector3 position, float strengthValue) {
  SpringPosition* sp = go->GetComponentGeneric<SpringPosition>();
  if (!VE::Present(sp)) sp = go->AddComponentGeneric<SpringPosition>();
  sp->targetPosition = position;
  sp->strength = strengthValue;
  sp->finishedCallback = nullptr;
  // A running spring keeps its threshold when given a new target. For a stopped one, zero makes
  // Step derive a new threshold from the new distance.
  if (!sp->get_enabled()) {
    sp->arrivalThreshold = 0.0f;
    sp->set_enabled(true);
  }
  return sp;
}

void SpringPosition::Update() { Step(useUnscaledTime ? VE::Time::get_unscaledDeltaTime() : VE::Time::get_deltaTime()); }

void SpringPosition::Step(float dt) {
  if (!VE::Present(cachedTransform)) cachedTransform = get_transform();
  VE::Vector3 p = useWorldSpace ? cachedTransform->get_position() : cachedTransform->get_localPosition();
  // Taken before the first move, so it scales with the distance to travel. In local space 100
  // units give 10000 * 0.00001 = 0.1, which is an arrival within about 0.32 units.
  if (arrivalThreshold == 0.0f)
    arrivalThreshold = SpringSquaredDistance(targetPosition, p) * (useWorldSpace ? 0.001f : 0.00001f);
  p = TarqMath::SpringLerp3(p, targetPosition, strength, dt);
  if (useWorldSpace)
    cachedTransform->set_position(p);
  else
    cachedTransform->set_localPosition(p);
  // Equality counts as arrival, so a spring that starts on its target, with a threshold of zero,
  // can finish too.
  if (arrivalThreshold >= SpringSquaredDistance(p, targetPosition)) {
    if (useWorldSpace)
      cachedTransform->set_position(targetPosition);
    else
      cachedTransform->set_localPosition(targetPosition);
    NotifyFinished();
    set_enabled(false);
  }
  // Refreshing a scroll view's bars joins with the scroll views.
}

void SpringPosition::NotifyFinished() {
  // Set only while the callback and the message run, so that receivers can tell which spring has
  // finished.
  current = this;
  if (finishedCallback) finishedCallback->Invoke();
  if (VE::Present(finishedReceiver) && finishedMessage && finishedMessage->GetLength() > 0)
    finishedReceiver->SendMessage(finishedMessage, this, VE::SendMessageOptions::ReceiverOptional);
  current = nullptr;
}

SpringPanel* SpringPanel::Begin(VE::GameObject* go, VE::Vector3 position, float strengthValue) {
  SpringPanel* sp = go->GetComponentGeneric<SpringPanel>();
  if (!VE::Present(sp)) sp = go->AddComponentGeneric<SpringPanel>();
  sp->targetPosition = position;
  sp->strength = strengthValue;
  sp->finishedCallback = nullptr;
  sp->set_enabled(true);
  return sp;
}

void SpringPanel::AdvanceTowardsPositionBody() { AdvanceBy(VE::Time::get_unscaledDeltaTime()); }

void SpringPanel::AdvanceBy(float dt) {
  if (!VE::Present(cachedTransform)) Start();
  const VE::Vector3 before = cachedTransform->get_localPosition();
  VE::Vector3 after = TarqMath::SpringLerp3(before, targetPosition, strength, dt);
  bool arrived = false;
  // A squared limit, so the panel snaps within 0.1 units.
  if (SpringSquaredDistance(after, targetPosition) < 0.01f) {
    after = targetPosition;
    // Disabled before the callback below, so a callback that calls Begin again leaves the spring
    // running.
    set_enabled(false);
    arrived = true;
  }
  cachedTransform->set_localPosition(after);
  const VE::Vector3 d = VE::Vector3::Subtract(after, before);
  const VE::Vector2 offset = panel->GetRegionOffset();
  // The region moves opposite to the transform, which keeps the visible window in place while the
  // content slides: moving up by 10 lowers the offset's y by 10.
  panel->SetRegionOffset(VE::Vector2{offset.x - d.x, offset.y - d.y});
  if (auto* view = get_gameObject()->GetComponentGeneric<UIScrollView>(); VE::Present(view))
    view->UpdateScrollBars(false);
  if (arrived && finishedCallback) {
    current = this;
    finishedCallback->Invoke();
    current = nullptr;
  }
}

void EnvelopContent::Execute() {
  VE::Transform* own = get_transform();
  // Content that is this object, or that contains it, is refused, because its own widget would
  // then count towards the bounds it is sized from.
  if (contentRoot == own) {
    VE::Debug::LogErrorWithContext(MakeManagedString(Texts::kEnvelopOwnRoot), this);
    return;
  }
  if (VE::Present(contentRoot) && own->IsChildOf(contentRoot)) {
    VE::Debug::LogErrorWithContext(MakeManagedString(Texts::kEnvelopInsideContent), this);
    return;
  }
  // Bounds of the content's widgets in the space of this object's parent.
  VE::Transform* relativeTo = own->get_parent();
  bool any = false;
  VE::Vector3 lo{0, 0, 0}, hi{0, 0, 0};
  if (VE::Present(contentRoot)) {
    ManagedArrayOf<UIWidget*>* widgets = contentRoot->GetComponentsInChildrenGeneric<UIWidget>();
    for (size_t i = 0; widgets && i < size_t(widgets->Length()); ++i) {
      ManagedArrayOf<VE::Vector3>* corners = (*widgets)[i]->GetWorldCorners();
      for (size_t c = 0; c < 4; ++c) {
        VE::Vector3 p = (*corners)[c];
        if (VE::Present(relativeTo)) p = relativeTo->InverseTransformPoint(p);
        // The first corner sets both bounds. Starting from zero would pull the origin into the
        // bounds even when the content lies far from it.
        if (!any) {
          lo = hi = p;
          any = true;
        }
        lo = VE::Vector3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = VE::Vector3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    }
  }
  // Padding is added to each side as a signed offset, so a negative left padding widens the
  // result. Bounds from -50 to 50 with left -10 and right 10 give x0 = -60 and w = 120. With no
  // widgets the bounds stay zero and padding alone remains.
  const float x0 = lo.x + float(paddingLeft), y0 = lo.y + float(paddingBottom);
  const float w = hi.x + float(paddingRight) - x0, h = hi.y + float(paddingTop) - y0;
  UIWidget* widget = GetComponentGeneric<UIWidget>();
  if (VE::Present(widget)) widget->SetRect(x0, y0, w, h);
  // Sent after the resize, so that anchors refreshed by it see the new rectangle.
  BroadcastMessageWithOptions(MakeManagedString(Texts::kAnchorUpdateMessage), VE::SendMessageOptions::ReceiverOptional);
}

}  // namespace Tarq
