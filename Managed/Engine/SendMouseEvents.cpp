// Bodies of VeltoEngine.SendMouseEvents: hit-testing through every camera and the mouse
// messages of each channel.
#include "Managed/Engine/SendMouseEvents.h"

#include <cmath>
#include <limits>

#include "Managed/Engine/Math/Mathf.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

namespace {
// The seven mouse messages, by role.
constexpr const char* kMouseDown = "OnMouseDown";
constexpr const char* kMouseDrag = "OnMouseDrag";
constexpr const char* kMouseUp = "OnMouseUp";
constexpr const char* kMouseUpAsButton = "OnMouseUpAsButton";
constexpr const char* kMouseEnter = "OnMouseEnter";
constexpr const char* kMouseOver = "OnMouseOver";
constexpr const char* kMouseExit = "OnMouseExit";

// A managed object can outlive its native one, so a reference that is not null still has to be
// checked for a live native object.
bool Live(Object* object) { return object && Object::HasLiveNativeObject(object); }
bool Valid(const SendMouseEvents::MouseHit& hit) { return SendMouseEvents::MouseHit::IsValid(hit.target, hit.camera); }
void Send(const SendMouseEvents::MouseHit& hit, const char* message) {
  SendMouseEvents::MouseHit::SendMessage(hit, MakeManagedString(message));
}
}  // namespace

// A hit needs both its target and its camera alive. If either is destroyed between two passes, the
// stored hit stops counting and receives no further messages.
bool SendMouseEvents::MouseHit::IsValid(GameObject* target, Camera* camera) { return Live(target) && Live(camera); }

// Two empty hits compare as equal. SendEventsBody relies on this to stay silent while the pointer
// remains over nothing.
bool SendMouseEvents::MouseHit::Compare(MouseHit a, MouseHit b) {
  return Object::OperatorEqual(a.target, b.target) && Object::OperatorEqual(a.camera, b.camera);
}

void SendMouseEvents::MouseHit::SendMessage(MouseHit hit, ManagedString* message) {
  if (!hit.target) RaiseNullReferenceException("target");
  // The receiver is optional, so a target without a handler for the message is not an error.
  hit.target->SendMessage(message, nullptr, SendMessageOptions::ReceiverOptional);
}

void SendMouseEvents::StaticCtor() {
  // Index 0 of each array is the GUI layer's channel, 1 the 3D raycast's and 2 the 2D raycast's.
  // The three arrays share this order.
  lastHits = ManagedArrayOf<MouseHit>::New(3);
  mouseDownHits = ManagedArrayOf<MouseHit>::New(3);
  currentHits = ManagedArrayOf<MouseHit>::New(3);
  RegisterModuleScriptingClassCallbacks(
      +[] {},
      +[] {
        // Drops the static references to the managed arrays. The hit arrays are made just in
        // StaticCtor, so it has to run again before the next pass.
        lastHits = mouseDownHits = currentHits = nullptr;
        cameras = nullptr;
      });
}

void SendMouseEvents::DoSendMouseEventsBody(int32_t skipRenderTextureCameras) {
  const Vector3 p = Input::get_mousePosition();
  const int32_t count = Camera::get_allCamerasCount();
  // The camera array is kept between passes and replaced just when the number of cameras has
  // changed.
  if (!cameras || cameras->Length() != count) cameras = ManagedArrayOf<Camera*>::New(count);
  Camera::GetAllCameras(cameras);
  MouseHit* current = currentHits->Data();
  // Hits start empty on each pass, so a target that is no longer under the pointer is seen as
  // left.
  for (int32_t i = 0; i < 3; ++i) current[i] = MouseHit{};
  // When the mouse is marked as used, hit-testing is skipped and the hits stay empty. Targets
  // hovered before then get their exit message. The mark is cleared at the end, so it lasts for
  // one pass.
  if (!mouseUsed) {
    for (int32_t k = 0; k < cameras->Length(); ++k) {
      Camera* camera = cameras->Data()[k];
      if (!Live(camera)) continue;
      if (skipRenderTextureCameras != 0 && Live(camera->get_targetTexture())) continue;
      const Rect r = camera->get_pixelRect();
      // The left and bottom edges belong to the rectangle and the right and top edges do not. With
      // x 0 and width 100, a pointer at 100 falls to the neighbouring camera, so the two do not
      // share a pixel.
      if (!(r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height)) continue;
      if (GUILayer* layer = camera->GetComponentGeneric<GUILayer>(); Live(layer)) {
        GUIElement* element = layer->HitTest(p);
        // Cameras are visited in order and later ones overwrite earlier ones. A live GUI layer
        // that hits nothing clears the channel too.
        current[0] = Live(element) ? MouseHit{element->get_gameObject(), camera} : MouseHit{};
      }
      const int32_t eventMask = camera->get_eventMask();
      // Comes after the GUI test on purpose of order: a zero event mask stops the raycasts of this
      // camera but not its GUI channel.
      if (eventMask == 0) continue;
      const Ray ray = camera->ScreenPointToRay(p);
      // Stretches the clip depth along the slanted ray. With planes at 1 and 1001 and a direction
      // z of 0.5, the distance is 1000 / 0.5 = 2000. A z near zero would divide by almost nothing,
      // so the ray is unbounded instead.
      const float distance =
          Mathf::NearlyEqual(0.0f, ray.direction.z)
              ? std::numeric_limits<float>::infinity()
              : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / ray.direction.z);
      const int32_t mask = camera->get_cullingMask() & eventMask;
      const int32_t clear = int32_t(camera->get_clearFlags());
      // With these two clear flags, a miss by this camera erases what an earlier camera hit. With
      // other flags the earlier hit is kept.
      const bool clearsMisses = clear == 1 || clear == 2;
      GameObject* hit3D = camera->RaycastTry(ray, distance, mask);
      if (Live(hit3D))
        current[1] = MouseHit{hit3D, camera};
      else if (clearsMisses)
        current[1] = MouseHit{};
      GameObject* hit2D = camera->RaycastTry2D(ray, distance, mask);
      if (Live(hit2D))
        current[2] = MouseHit{hit2D, camera};
      else if (clearsMisses)
        current[2] = MouseHit{};
    }
  }
  // Runs for the three channels even when they are empty, since exit, drag and release messages
  // depend on the hits stored earlier.
  for (int32_t i = 0; i < 3; ++i) SendEvents(i, currentHits->Data()[i]);
  mouseUsed = false;
}

void SendMouseEvents::SendEventsBody(int32_t i, MouseHit hit) {
  const bool down = Input::GetMouseButtonDown(0);
  const bool held = Input::GetMouseButton(0);
  MouseHit& pressed = mouseDownHits->Data()[i];
  if (down) {
    // A press over nothing stores no target, so the drag and release branches stay silent for it.
    if (Valid(hit)) {
      pressed = hit;
      Send(pressed, kMouseDown);
    }
  } else if (held) {
    // The drag goes to the target that was pressed, even when the pointer has moved off it.
    if (Valid(pressed)) Send(pressed, kMouseDrag);
  } else if (Valid(pressed)) {
    // Sent ahead of OnMouseUp, and just when the button is released over the same target and
    // camera that were pressed.
    if (MouseHit::Compare(hit, pressed)) Send(pressed, kMouseUpAsButton);
    Send(pressed, kMouseUp);
    // Clearing the pressed hit makes the release a single event; otherwise the next pass would
    // send it again.
    pressed = MouseHit{};
  }
  MouseHit& last = lastHits->Data()[i];
  if (MouseHit::Compare(hit, last)) {
    if (Valid(hit)) Send(hit, kMouseOver);
  } else {
    // The old target hears of the exit before the new one hears of the entry. A new target gets
    // both enter and over in the same pass.
    if (Valid(last)) Send(last, kMouseExit);
    if (Valid(hit)) {
      Send(hit, kMouseEnter);
      Send(hit, kMouseOver);
    }
  }
  // Has to stay last, because the comparison above needs the hit of the previous pass.
  last = hit;
}

}  // namespace VeltoEngine
