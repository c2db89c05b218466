/*
 * Turns a pointer position into a list of UI hits for one canvas. RaycastBody picks the camera,
 * rejects points outside the viewport, asks BlockingDistance how far the ray gets before scene
 * geometry stops it, then has CollectHits gather and sort the graphics that UIGraphicRegistry
 * holds for the canvas. Graphics that face away, lie behind the ray or sit at or beyond the
 * blocker are dropped, and the rest are appended to the caller's list. The raycaster's result list
 * and the static sort list are scratch storage, emptied around each use.
 */
#include "Managed/UI/Graphics/GraphicRaycaster.h"

#include <cfloat>
#include <cmath>

#include "Managed/Engine/Application.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
bool RaycasterLive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }
float Dot3(const VeltoEngine::Vector3& a, const VeltoEngine::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Rotates the +Z axis by the transform's rotation, so an unrotated object faces (0, 0, 1).
VeltoEngine::Vector3 FacingOf(VeltoEngine::Transform* t) {
  return VeltoEngine::Quaternion::RotateVector(t->get_rotation(), VeltoEngine::Vector3{0.0f, 0.0f, 1.0f});
}
}  // namespace

void GraphicRaycaster::Ctor() {
  m_IgnoreReversedGraphics = true;
  m_BlockingObjects = UIBlockingObjects::None;
  // Minus one sets all 32 bits, so no layer is excluded from the blocking tests by default.
  m_BlockingMask = VeltoEngine::LayerMask{-1};
  m_RaycastResults = RuntimeApi::New<System::Collections::Generic::List<UIGraphic*>>();
}

VeltoEngine::Canvas* GraphicRaycaster::get_canvas() {
  // Looked up on first use and again whenever the cached canvas no longer tests as live.
  if (!RaycasterLive(m_Canvas)) m_Canvas = GetComponentGeneric<VeltoEngine::Canvas>();
  return m_Canvas;
}

int32_t GraphicRaycaster::get_sortOrderPriorityBody() {
  VeltoEngine::Canvas* c = get_canvas();
  // A missing canvas, or one in a mode other than 0, reports the smallest int and so cannot
  // outrank a real sorting order.
  return RaycasterLive(c) && c->get_renderMode() == 0 ? c->get_sortingOrder() : INT32_MIN;
}

int32_t GraphicRaycaster::get_renderOrderPriorityBody() {
  VeltoEngine::Canvas* c = get_canvas();
  return RaycasterLive(c) && c->get_renderMode() == 0 ? c->get_renderOrder() : INT32_MIN;
}

VeltoEngine::Camera* GraphicRaycaster::get_eventCameraBody() {
  VeltoEngine::Canvas* c = get_canvas();
  // A null camera makes RaycastBody work in plain screen coordinates. Mode 1 without a live world
  // camera ends the same way, while the other non-zero modes fall back to the main camera.
  if (!RaycasterLive(c) || c->get_renderMode() == 0) return nullptr;
  VeltoEngine::Camera* world = c->get_worldCamera();
  if (c->get_renderMode() == 1 && !RaycasterLive(world)) return nullptr;
  return RaycasterLive(world) ? world : VeltoEngine::Camera::get_main();
}

float GraphicRaycaster::BlockingDistance(VeltoEngine::Camera* camera, const VeltoEngine::Ray& ray) {
  float hitDistance = FLT_MAX;
  // The cast spans the camera's depth range, for example 1000 - 0.3 = 999.7 units, or 100 without
  // a camera. A result of FLT_MAX means that nothing blocked.
  const float distance = RaycasterLive(camera) ? camera->get_farClipPlane() - camera->get_nearClipPlane() : 100.0f;
  const int32_t mask = m_BlockingMask.value;
  if (m_BlockingObjects == UIBlockingObjects::ThreeD || m_BlockingObjects == UIBlockingObjects::All) {
    VeltoEngine::RaycastHit hit{};
    if (VeltoEngine::Physics::RaycastRayHit(ray, hit, distance, mask)) hitDistance = hit.get_distance();
  }
  if (m_BlockingObjects == UIBlockingObjects::TwoD || m_BlockingObjects == UIBlockingObjects::All) {
    // The 2D hit reports a fraction of the cast length, so it is scaled back before the
    // comparison: 0.25 of a 100 unit cast is 25.
    VeltoEngine::RaycastHit2D hit =
        VeltoEngine::Physics2D::RaycastWithMask(VeltoEngine::Vector2{ray.origin.x, ray.origin.y},
                                                VeltoEngine::Vector2{ray.direction.x, ray.direction.y}, distance, mask);
    // The nearer blocker wins, whichever kind it is.
    if (hit.get_collider()) hitDistance = std::min(hitDistance, hit.get_fraction() * distance);
  }
  return hitDistance;
}

void GraphicRaycaster::RaycastBody(
    VeltoEngine::EventSystems::UIPointerEventData* eventData,
    System::Collections::Generic::List<VeltoEngine::EventSystems::UIRaycastResult>* resultAppendList) {
  VeltoEngine::Canvas* c = get_canvas();
  if (!RaycasterLive(c)) return;
  VeltoEngine::Camera* cam = get_eventCamera();
  const VeltoEngine::Vector2 p = eventData->position;
  VeltoEngine::Vector2 viewport{};
  if (!RaycasterLive(cam)) {
    // Matches the 0..1 range of the camera branch: x = 960 on a 1920 wide screen gives 0.5.
    viewport = VeltoEngine::Vector2{p.x / float(VeltoEngine::Screen::get_width()),
                                    p.y / float(VeltoEngine::Screen::get_height())};
  } else {
    const VeltoEngine::Vector3 v = cam->ScreenToViewportPoint(VeltoEngine::Vector3{p.x, p.y, 0.0f});
    viewport = VeltoEngine::Vector2{v.x, v.y};
  }
  // Written as a negated range test so that a NaN coordinate, such as 0 / 0 on a zero-sized
  // screen, is rejected too.
  if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f)) return;

  VeltoEngine::Ray ray{};
  if (RaycasterLive(cam)) ray = cam->ScreenPointToRay(VeltoEngine::Vector3{p.x, p.y, 0.0f});
  const int32_t renderMode = c->get_renderMode();
  const float hitDistance =
      renderMode != 0 && m_BlockingObjects != UIBlockingObjects::None ? BlockingDistance(cam, ray) : FLT_MAX;

  // CollectHits appends, so hits left from the previous call must go first.
  m_RaycastResults->Clear();
  CollectHits(c, cam, p, m_RaycastResults);

  const VeltoEngine::Vector3 viewForward =
      RaycasterLive(cam) ? FacingOf(cam->get_transform()) : VeltoEngine::Vector3{0.0f, 0.0f, 1.0f};
  for (int32_t i = 0; i < m_RaycastResults->get_Count(); ++i) {
    UIGraphic* graphic = m_RaycastResults->get_Item(i);
    VeltoEngine::GameObject* o = graphic->get_gameObject();
    VeltoEngine::Transform* t = o->get_transform();
    const VeltoEngine::Vector3 facing = FacingOf(t);
    // A graphic turned 180 degrees from the view gives -1 and is skipped. One seen exactly edge-on
    // gives 0 and is skipped as well.
    if (m_IgnoreReversedGraphics && !(Dot3(viewForward, facing) > 0.0f)) continue;

    // Stays 0 in render mode 0, where hitDistance is FLT_MAX, so blockers never hide those
    // graphics.
    float distance = 0.0f;
    if (RaycasterLive(cam) && renderMode != 0) {
      const VeltoEngine::Vector3 position = t->get_position();
      const VeltoEngine::Vector3 toGraphic{position.x - ray.origin.x, position.y - ray.origin.y,
                                           position.z - ray.origin.z};
      const float along = Dot3(facing, ray.direction);
      // A ray in the graphic's plane never meets it; nor does a distance that is not finite.
      if (along == 0.0f) continue;
      // Ray and plane intersection. With the ray starting at z = -10 along +Z and an unrotated
      // graphic at z = 5, this is 15 / 1 = 15. A negative value means the plane lies behind the
      // ray's origin.
      distance = Dot3(facing, toGraphic) / along;
      if (!std::isfinite(distance) || distance < 0.0f) continue;
    }
    // On a tie the blocker wins.
    if (distance >= hitDistance) continue;

    VeltoEngine::EventSystems::UIRaycastResult result{};
    result.gameObject = o;
    result.module = this;
    result.distance = distance;
    // The count before adding serves as a running index. If the caller's list already holds 3
    // results, the first hit here gets 3.
    result.index = float(resultAppendList->get_Count());
    result.depth = graphic->get_drawDepth();
    result.sortingLayer = c->get_sortingLayerID();
    result.sortingOrder = c->get_sortingOrder();
    result.screenPosition = p;
    resultAppendList->Add(result);
  }
}

void GraphicRaycaster::CollectHitsBody(VeltoEngine::Canvas* canvas, VeltoEngine::Camera* eventCamera,
                                       VeltoEngine::Vector2 pointerPosition,
                                       System::Collections::Generic::List<UIGraphic*>* results) {
  UIIndexedSet<UIGraphic*>* graphics = UIGraphicRegistry::GetGraphics(canvas);
  const int32_t count = graphics->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UIGraphic* graphic = graphics->get_Item(i);
    // These checks and the rectangle test come before Raycast, which walks up the parents and
    // costs more.
    if (graphic->get_drawDepth() == -1 || !graphic->get_raycastTarget()) continue;
    if (!VeltoEngine::RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition,
                                                                         eventCamera))
      continue;
    if (graphic->Raycast(pointerPosition, eventCamera)) s_SortedGraphics->Add(graphic);
  }
  // The delegate is built on first use and then kept for later sorts.
  if (!s_CompareDepthDescending)
    s_CompareDepthDescending = System::MakeCallableDelegate<System::Comparison<UIGraphic*>>(
        [](UIGraphic* a, UIGraphic* b) { return CompareDepthDescending(a, b); });
  // Sorting happens in the static list, so entries already in results keep their places and the
  // new ones follow in sorted order.
  s_SortedGraphics->Sort(s_CompareDepthDescending);
  for (int32_t i = 0; i < s_SortedGraphics->get_Count(); ++i) results->Add(s_SortedGraphics->get_Item(i));
  // Without this the next call, for whichever canvas, would return these graphics again.
  s_SortedGraphics->Clear();
}

}  // namespace VeltoEngine::UI
