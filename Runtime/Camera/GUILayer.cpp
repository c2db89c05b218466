/*
 * Keeps the process-wide list of GUI elements and draws or hit-tests them for one camera.
 * AddToManager and RemoveFromManager only queue an instance id; a layer's Render applies the
 * queue, resolves the ids, sorts the elements by local z and draws those the camera's culling mask
 * lets through. HitTest walks the same list but leaves the queue alone, so an element can be hit
 * only after a render has listed it. The registry is made on first use and freed by GUILayer's
 * class clean-up.
 */
#include "Runtime/Camera/GUILayer.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

/// The registry: listed ids (ascending) and the queued changes in call order.
struct GUIElementRegistry {
  struct Change {
    bool add;
    int32_t id;
  };
  dynamic_array<int32_t> ids = dynamic_array<int32_t>(kMemRenderer);
  dynamic_array<Change> pending = dynamic_array<Change>(kMemRenderer);

  // Replays the queue in call order, so the last call for an id decides; the binary search keeps
  // ids ascending and free of duplicates. With ids 3 and 8, add 5, remove 5, add 5 ends as 3, 5,
  // 8.
  void ApplyPending() {
    for (const Change& change : pending) {
      int32_t* at = std::lower_bound(ids.begin(), ids.end(), change.id);
      const bool present = at != ids.end() && *at == change.id;
      if (change.add && !present) {
        ids.insert(at, change.id);
      } else if (!change.add && present) {
        ids.erase(at);
      }
    }
    pending.clear();
  }
};

GUIElementRegistry* s_Registry = nullptr;

GUIElementRegistry& Registry() {
  // Elements may be listed before the layer class starts (tests without the class list).
  if (!s_Registry) s_Registry = NewWithLabel<GUIElementRegistry>(kMemRenderer);
  return *s_Registry;
}

// Null when the id yields no object or one that is not a GUIElement, so callers test the result.
GUIElement* ResolveElement(int32_t id) { return dynamic_cast<GUIElement*>(PPtr<Object>(id).Dereference()); }

float LocalZ(const GUIElement& element) {
  const Transform* transform = element.GetTransform();
  return transform ? transform->GetLocalPosition().z : 0.0f;
}

uint32_t LayerOf(const GUIElement& element) {
  const GameObject* gameObject = element.GetGameObjectPtr();
  return gameObject ? gameObject->GetLayer() : 0;
}

Camera* CameraOf(const GUILayer& layer) {
  const GameObject* gameObject = layer.GetGameObjectPtr();
  return gameObject ? dynamic_cast<Camera*>(gameObject->QueryComponentExactClass(kCameraClassID)) : nullptr;
}

// The range test comes first because shifting a 32-bit value by 32 or more is undefined. Mask 5
// shows layers 0 and 2.
bool LayerVisible(uint32_t mask, uint32_t layer) { return layer < 32 && (mask & (1u << layer)) != 0; }

}  // namespace

GUIElement::GUIElement(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
GUIElement::~GUIElement() = default;

void GUIElement::AddToManager() { Registry().pending.push_back({true, GetInstanceID()}); }
void GUIElement::RemoveFromManager() { Registry().pending.push_back({false, GetInstanceID()}); }

template <class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
GUILayer::~GUILayer() = default;

template <class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

void GUILayer::InitializeClass() { Registry(); }

void GUILayer::CleanupClass() {
  if (s_Registry) DeleteWithLabel(s_Registry, kMemRenderer);
  // With the pointer reset, a second call does nothing and Registry() can build a new, empty
  // registry.
  s_Registry = nullptr;
}

void GUILayer::Render() {
  GUIElementRegistry& registry = Registry();
  registry.ApplyPending();
  if (registry.ids.empty()) return;
  dynamic_array<GUIElement*> elements(kMemTempAlloc);
  elements.reserve(registry.ids.size());
  // An id that does not resolve is skipped here but stays listed until its removal is applied.
  for (int32_t id : registry.ids)
    if (GUIElement* element = ResolveElement(id)) elements.push_back(element);
  std::sort(elements.begin(), elements.end(),
            [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });

  Camera* camera = CameraOf(*this);
  if (!camera) return;
  const uint32_t mask = camera->GetCullingMask();
  const Rectf pixelRect = camera->GetPixelRect();
  GfxDevice* device = GetMainGfxDevice();
  const bool savedSrgbWrite = device && device->GetSrgbConversionOnWrite();
  // Elements draw with sRGB conversion on write off; the former setting is put back after the
  // loop. Without a device the elements' Render still runs.
  if (device) device->SetSrgbConversionOnWrite(false);
  for (GUIElement* element : elements)
    if (LayerVisible(mask, LayerOf(*element))) element->Render(pixelRect);
  if (device) device->SetSrgbConversionOnWrite(savedSrgbWrite);
}

GUIElement* GUILayer::HitTest(float x, float y) {
  Camera* camera = CameraOf(*this);
  if (!camera) return nullptr;
  const Rectf rect = camera->GetPixelRect();
  if (rect.width == 0.0f || rect.height == 0.0f) return nullptr;
  // The point is made relative to the camera's rectangle, then scaled to the whole screen: with
  // rect.x 100, width 400 and a screen 800 wide, x 300 gives vx 0.5 and px 400.
  const float vx = (x - rect.x) / rect.width;
  const float vy = (y - rect.y) / rect.height;
  // Written as a negated test so that NaN fails too; 0 is inside and 1 is outside.
  if (!(vx >= 0.0f && vx < 1.0f && vy >= 0.0f && vy < 1.0f)) return nullptr;
  int32_t screenWidth = 0, screenHeight = 0;
  GetCameraServices().GetScreenSize(screenWidth, screenHeight);
  const float px = float(screenWidth) * vx;
  const float py = float(screenHeight) * vy;
  const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);

  GUIElement* best = nullptr;
  float bestZ = -std::numeric_limits<float>::infinity();
  // The listed ids as they are: changes queued since the last render are not seen here.
  for (int32_t id : Registry().ids) {
    GUIElement* element = ResolveElement(id);
    if (!element || !LayerVisible(mask, LayerOf(*element))) continue;
    const Rectf r = element->GetScreenRect(rect);
    if (!(r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height)) continue;
    const float z = LocalZ(*element);
    // Strictly greater, while ids ascend: of elements 4 and 9 with equal z, 4 stays.
    if (z > bestZ) {
      best = element;
      bestZ = z;
    }
  }
  return best;
}

// Refers to the live array: applying queued changes alters it and CleanupClass frees it.
const dynamic_array<int32_t>& GetGUIElementIDs() { return Registry().ids; }
size_t GetPendingGUIElementChanges() { return Registry().pending.size(); }

VELTO_INSTANTIATE_TRANSFER(GUIElement)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GUIElement)
VELTO_INSTANTIATE_TRANSFER(GUILayer)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GUILayer)

void RegisterGUILayerClasses() {
  AddClassImplementation(MakeClassImplementation<GUIElement>(nullptr, nullptr, nullptr));
  AddClassImplementation(
      MakeClassImplementation<GUILayer>(&GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass));
}
