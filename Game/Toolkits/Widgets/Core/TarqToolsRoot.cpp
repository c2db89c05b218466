// TarqTools: building UI roots with their event cameras, the immediate update of a hierarchy's
// widgets and panels, and the shared panel of the widgets drawn by identifier.
#include "Game/Toolkits/Widgets/Core/TarqTools.h"

#include <algorithm>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Audio.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Math/EngineValues.h"

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
bool RootAlive(VE::Object* object) { return VE::Present(object); }

ManagedString* RootText(const char* text) { return MakeManagedString(text); }

// The UI layer, else the second UI layer, else the default layer when neither is defined.
int32_t DefaultUiLayer() {
  // NameToLayer answers -1 for a name that is not defined, which is what leads to the second name
  // and then to layer 0.
  int32_t layer = VE::LayerMask::NameToLayer(RootText(Texts::kWidgetPrefix));
  if (layer == -1) layer = VE::LayerMask::NameToLayer(RootText(Texts::kSecondUiLayer));
  return layer == -1 ? 0 : layer;
}

// A root's camera: the layer taken from every other active camera, one step above the deepest.
void AddRootCamera(UIRoot* root, bool advanced3D) {
  VE::GameObject* rootObject = root->get_gameObject();
  // The layer as a one-bit culling mask, so layer 5 gives 32. The shift is unsigned because layer
  // 31 would overflow a signed value.
  const int32_t bit = int32_t(1u << (uint32_t(rootObject->get_layer()) & 31u));
  bool clearsToColour = false;
  // Starting at -1 gives the new camera depth 0 when no other camera is active; with the deepest
  // at 3 it gets 4.
  float top = -1.0f;
  ManagedArrayOf<VE::Camera*>* cameras = TarqTools::FindAllOfType<VE::Camera*>();
  for (size_t i = 0; cameras && i < cameras->GetLength(); ++i) {
    VE::Camera* camera = (*cameras)[i];
    if (!RootAlive(camera) || !TarqTools::GetActive(camera->get_gameObject())) continue;
    const int32_t flags = int32_t(camera->get_clearFlags());
    if (flags == 1 || flags == 2) clearsToColour = true;
    top = std::max(top, camera->get_depth());
    // Removes just this bit and keeps the camera's other layers. Otherwise the root's objects
    // would be drawn by this camera as well as by the new one.
    camera->set_cullingMask(camera->get_cullingMask() & ~bit);
  }
  // Created after the loop, so the new camera is not in the array and does not lose its own layer.
  VE::Camera* camera = TarqTools::AddChildComponent<VE::Camera*>(rootObject);
  camera->get_gameObject()->AddComponentGeneric<UICamera>();
  camera->set_clearFlags(VE::CameraClearFlags(clearsToColour ? 3 : 2));
  camera->set_backgroundColor(VE::Color{0.5f, 0.5f, 0.5f, 1.0f});
  camera->set_cullingMask(bit);
  camera->set_depth(top + 1.0f);
  if (advanced3D) {
    camera->set_nearClipPlane(0.1f);
    camera->set_farClipPlane(4.0f);
    // The offset is in the root's scaled units. Under a root scaled by 2/720 the camera stands
    // about 1.94 world units back, between the near and far planes of 0.1 and 4.
    camera->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, -700.0f});
  } else {
    camera->set_orthographic(true);
    // Half the visible height, so the view is two world units high. UIRoot::ApplyScale shrinks its
    // virtual height to the same two units.
    camera->set_orthographicSize(1.0f);
    camera->set_nearClipPlane(-10.0f);
    camera->set_farClipPlane(10.0f);
  }
  ManagedArrayOf<VE::AudioListener*>* listeners = TarqTools::FindAllOfType<VE::AudioListener*>();
  // A listener is added only if no active one turns up, so a scene that already has one does not
  // get a second.
  bool heard = false;
  for (size_t i = 0; listeners && i < listeners->GetLength(); ++i)
    if (TarqTools::GetActiveBehaviour((*listeners)[i])) heard = true;
  if (!heard) camera->get_gameObject()->AddComponentGeneric<VE::AudioListener>();
}
}  // namespace

// Looks for a home in a fixed order: the root above the target, a live active root on the layer, a
// loose panel on the layer, and finally a new root. The target may be null, in which case nothing
// is moved and the panel is just returned.
UIPanel* TarqTools::CreateUIRootBody(VE::Transform* target, bool advanced3D, int32_t layer) {
  UIRoot* root = RootAlive(target) ? FindComponentInParents<UIRoot*>(target->get_gameObject()) : nullptr;
  if (!RootAlive(root)) {
    // A destroyed root can still be a non-null pointer. Resetting it here lets the later steps
    // test the pointer alone.
    root = nullptr;
    for (UIRoot* candidate : *UIRoot::activeRoots) {
      if (RootAlive(candidate) && candidate->get_gameObject()->get_layer() == layer) {
        root = candidate;
        break;
      }
    }
  }
  if (!root) {
    for (UIPanel* panel : *UIPanel::get_list()) {
      if (!RootAlive(panel)) continue;
      VE::GameObject* object = panel->get_gameObject();
      // Panels on objects with hide flags are passed over, as are those on other layers.
      if (int32_t(object->get_hideFlags()) != 0 || object->get_layer() != layer) continue;
      if (RootAlive(target)) {
        target->SetParent(panel->get_transform(), true);
        target->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
      }
      return panel;
    }
  }
  if (root) {
    // A root whose camera is of the other kind is not used, and the transform is dropped.
    UICamera* eventCamera = root->get_gameObject()->GetComponentInChildrenGeneric<UICamera>();
    VE::Camera* camera = RootAlive(eventCamera) ? eventCamera->GetCachedCamera() : nullptr;
    // Equal flags mean a mismatch: an orthographic camera when a 3D root is wanted, or a
    // perspective one when a 2D root is.
    if (RootAlive(camera) && camera->get_orthographic() == advanced3D) {
      root = nullptr;
      target = nullptr;
    }
  }
  if (!root) {
    auto* object = RuntimeApi::New<VE::GameObject>();
    root = object->AddComponentGeneric<UIRoot>();
    if (layer == -1) layer = DefaultUiLayer();
    // Has to precede AddRootCamera, which derives its culling bit from the root object's layer.
    object->set_layer(layer);
    object->set_name(RootText(advanced3D ? Texts::kRoot3DName : Texts::kRoot2DName));
    root->scaleMode = advanced3D ? UIRoot::ScaleMode::Constrained : UIRoot::ScaleMode::Flexible;
  }
  UIPanel* panel = root->get_gameObject()->GetComponentInChildrenGeneric<UIPanel>();
  // A camera is made only together with the root's first panel, so a root that already has a panel
  // keeps its cameras as they are.
  if (!RootAlive(panel)) {
    AddRootCamera(root, advanced3D);
    panel = root->get_gameObject()->AddComponentGeneric<UIPanel>();
  }
  if (!RootAlive(target)) return panel;
  // Climbs to the topmost ancestor, so the whole hierarchy around the target is moved and not the
  // target alone.
  VE::Transform* top = target;
  while (RootAlive(top->get_parent())) top = top->get_parent();
  // When the panel already belongs to the same hierarchy, top is left where it is and receives a
  // panel of its own.
  if (IsChild(top, panel->get_transform())) return top->get_gameObject()->AddComponentGeneric<UIPanel>();
  top->SetParent(panel->get_transform(), false);
  top->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
  top->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
  SetChildLayer(panel->get_transform(), panel->get_gameObject()->get_layer());
  return panel;
}

// The start calls finish for the whole hierarchy before the first update call, and widgets go
// before panels in both passes. The late update comes last, so panels run it after the widgets
// have been updated.
void TarqTools::ForceImmediateUpdateBody(VE::GameObject* root) {
  ManagedString* start = RootText(Texts::kImmediateStart);
  ManagedString* update = RootText(Texts::kImmediateUpdate);
  CallOnHierarchy<UIWidget*>(root, start);
  CallOnHierarchy<UIPanel*>(root, start);
  CallOnHierarchy<UIWidget*>(root, update);
  CallOnHierarchy<UIPanel*>(root, update);
  CallOnHierarchy<UIPanel*>(root, RootText(Texts::kImmediateLateUpdate));
}

VE::GameObject* TarqTools::ImmediateRoot() {
  // Both cached objects must still be alive; if either was destroyed, the panel is looked up or
  // built again.
  if (RootAlive(immediatePanel.Get()) && RootAlive(immediateRootObject.Get())) return immediateRootObject;
  UIPanel* panel = nullptr;
  for (UIRoot* root : *UIRoot::activeRoots) {
    if (!RootAlive(root)) continue;
    UICamera* eventCamera = UICamera::FindEventCameraForLayer(root->get_gameObject()->get_layer());
    // Takes the first live root seen by an orthographic event camera and adds a child panel to it,
    // which avoids building another root.
    if (eventCamera && eventCamera->GetCachedCamera()->get_orthographic()) {
      panel = AddChildComponent<UIPanel*>(root->get_gameObject());
      break;
    }
  }
  if (!panel) {
    int32_t layer = VE::LayerMask::NameToLayer(RootText(Texts::kImmediateLayer));
    panel = CreateUIRoot(nullptr, false, layer == -1 ? DefaultUiLayer() : layer);
  }
  panel->SetDepth(100000);
  immediatePanel = panel;
  immediateRootObject = panel->get_gameObject();
  immediateRootObject->set_name(RootText(Texts::kImmediatePanelName));
  return immediateRootObject;
}

UIWidget* TarqTools::FindImmediateWidget(ManagedString* id) {
  if (!id) RuntimeApi::RaiseNullReferenceException();
  VE::Object* found = nullptr;
  // An entry whose object was destroyed counts as missing. It stays in the cache until
  // KeepImmediateWidget stores a new widget under the same identifier.
  if (!namedObjectCache->TryGetValue(id, found) || !RootAlive(found)) return nullptr;
  return ManagedCast<UIWidget>(found);
}

void TarqTools::KeepImmediateWidget(ManagedString* id, UIWidget* widget) { namedObjectCache->set_Item(id, widget); }

}  // namespace Tarq
