// Sections: values taken from the root, the sorting root and the pixel-perfect source; setters;
// hierarchy; the instruction list; driving the root's RectTransform; object life cycle.

#include "Runtime/Canvas/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Serialization/Transfers.h"

namespace UI {

namespace {

// Floor used by the scale factor and reference pixels setters. UpdateCanvasRectTransform divides
// the screen size by the scale factor, so a stored 0 would give an infinite canvas size.
constexpr float kMinScale = 0.0001f;
// CheckConsistency's floor is ten times the setters' one: a scale factor of 0.0005 passes
// SetScaleFactor unchanged but becomes 0.001 at the next CheckConsistency.
constexpr float kMinConsistentScale = 0.001f;
// Transform change bits the canvas reads and writes.
constexpr uint32_t kPositionBit = 1, kRotationBit = 2, kParentChangedBit = 0x20, kSiblingOrderBit = 0x80;

// Null when the canvas has no game object or its transform is a plain Transform. Callers test for
// it and fall back to an identity matrix, a fixed cell size or no placement.
RectTransform* RectTransformOf(const Canvas& canvas) {
  GameObject* gameObject = canvas.GetGameObjectPtr();
  return gameObject ? dynamic_cast<RectTransform*>(gameObject->GetTransform()) : nullptr;
}

// The message's integer carries the transform change bits that OnTransformChanged tests.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<Canvas*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
void HandleHierarchyChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

}  // namespace

Canvas::Canvas(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_BatchData(new CanvasBatchData()), m_OverlayProjection(Matrix4x4f::identity) {
  // The instruction list holds the same pointer as m_BatchData. The canvas deletes it in its
  // destructor, so the list must not use it after that.
  m_Instructions.batches = m_BatchData;
}

// ReleaseBatches reads the renderer list held by the batch data, so it has to run before the
// delete.
Canvas::~Canvas() {
  ReleaseBatches();
  delete m_BatchData;
}

void Canvas::ReleaseBatches() {
  m_BatchData->Release();
  // The one-frame renderers of this canvas's batches must not outlive its buffers' owner.
  IntermediateRendererList& renderers = m_BatchData->GetIntermediateRenderers();
  while (IntermediateRenderer* renderer = renderers.first) renderer->Unlink();
}

// The name strings and the order of these calls form the stored layout, so changing either affects
// how existing data is read. The scale factor, reference pixels and sorting layer index are not
// transferred here; OnLoadComplete derives the index again from the stored layer id.
template <class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  transfer.Transfer(m_RenderMode, "m_RenderMode");
  transfer.Transfer(m_Camera, "m_Camera", kMetaManagedField);
  transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
  transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
  transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
  transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
  transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
  transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
  transfer.Align();
  transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
  transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
  transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 1);
}

// --- values taken from the root, the sorting root and the pixel-perfect source -------------------

Canvas& Canvas::GetRootCanvas() {
  // Climbs to the canvas without a parent and ignores sorting overrides on the way. Camera, render
  // mode, display, scale and canvas matrix are read from there, so a nested canvas's own values
  // for these have no effect while it is nested.
  Canvas* canvas = this;
  while (canvas->m_ParentCanvas) canvas = canvas->m_ParentCanvas;
  return *canvas;
}
// The const_cast is harmless because the walk modifies no canvas.
const Canvas& Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

// Stops at the first canvas that overrides sorting, or at the root. With root R, child A
// overriding and grandchild B not overriding, B's sorting root is A while its root canvas is still
// R.
const Canvas& Canvas::GetSortingRoot() const {
  const Canvas* canvas = this;
  while (canvas->m_ParentCanvas && !canvas->m_OverrideSorting) canvas = canvas->m_ParentCanvas;
  return *canvas;
}

Camera* Canvas::GetCamera() const { return GetRootCanvas().m_Camera.Dereference(); }

// A root set to camera mode whose camera no longer resolves counts as overlay. Code that sees
// kScreenSpaceCamera here can therefore rely on the root's camera being present.
int32_t Canvas::GetRenderMode() const {
  const Canvas& root = GetRootCanvas();
  if (root.m_RenderMode == kScreenSpaceCamera && !root.m_Camera.Dereference()) return kScreenSpaceOverlay;
  return root.m_RenderMode;
}

// Climbs like GetSortingRoot but stops at a different override flag, so pixel-perfect and sorting
// values may come from different ancestors.
bool Canvas::GetPixelPerfect() const {
  const Canvas* canvas = this;
  while (canvas->m_ParentCanvas && !canvas->m_OverridePixelPerfect) canvas = canvas->m_ParentCanvas;
  return canvas->m_PixelPerfect;
}

int32_t Canvas::GetSortingLayerID() const { return GetSortingRoot().m_SortingLayerID; }
int16_t Canvas::GetSortingOrder() const { return GetSortingRoot().m_SortingOrder; }
int32_t Canvas::GetSortingLayerIndex() const { return GetSortingRoot().m_SortingLayerIndex; }
int32_t Canvas::GetTargetDisplay() const { return GetRootCanvas().m_TargetDisplay; }
float Canvas::GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
float Canvas::GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
// Returns the matrix stored on the root, which is as current as the root's last
// RecomputeCanvasMatrix. The copy a nested canvas stores is not read here.
Matrix4x4f Canvas::GetCanvasMatrix() const { return GetRootCanvas().m_CanvasMatrix; }

// Recurses up to the root, handing the parent's result down as the starting alpha of the next
// level; the root starts from 1. A result of 0 makes UpdateBatches generate from no instructions.
float Canvas::GetInheritedAlpha() const {
  const Transform* transform = GetTransform();
  if (!transform) return 1.0f;
  if (!m_ParentCanvas) return GetCanvasGroupAlpha(*transform, nullptr, 1.0f);
  return GetCanvasGroupAlpha(*transform, m_ParentCanvas->GetTransform(), m_ParentCanvas->GetInheritedAlpha());
}

// Stored on this canvas even when it is nested, while GetCamera and GetRenderMode read the root's
// camera.
void Canvas::SetCamera(Camera* camera) { m_Camera = camera; }

bool Canvas::IsActiveAndEnabled() const { return GetEnabled() && IsActive(); }

// --- setters -------------------------------------------------------------------------------------

void Canvas::BroadcastDimensionsChanged() {
  if (Transform* transform = GetTransform()) transform->BroadcastMessage(kOnRectTransformDimensionsChange);
}
// Canvases handle this message themselves: it arrives at OnCanvasHierarchyChanged, which can run
// UpdateParentCanvas. Code that broadcasts must expect parent links to change during the call.
void Canvas::BroadcastHierarchyChanged() {
  if (Transform* transform = GetTransform()) transform->BroadcastMessage(kOnCanvasHierarchyChanged);
}

void Canvas::SetScaleFactor(float value) {
  Canvas& root = GetRootCanvas();
  // NaN has to be caught before the clamp: std::max(NaN, kMinScale) returns NaN, and NaN never
  // equals the stored factor, so it would be written to the root.
  if (std::isnan(value)) return;
  value = std::max(value, kMinScale);
  if (value == root.m_ScaleFactor) return;
  root.m_ScaleFactor = value;
  // The rectangle is resized before the broadcast so that listeners read the new size.
  UpdateCanvasRectTransform(root, true);
  root.BroadcastDimensionsChanged();
}

void Canvas::SetReferencePixelsPerUnit(float value) {
  Canvas& root = GetRootCanvas();
  // NaN would poison every element's pixel size; it is ignored like an unchanged value.
  if (std::isnan(value)) return;
  value = std::max(value, kMinScale);
  if (value == root.m_ReferencePixelsPerUnit) return;
  // Unlike the scale factor, this value does not enter the root's rectangle, so listeners are told
  // but nothing is resized.
  root.m_ReferencePixelsPerUnit = value;
  root.BroadcastDimensionsChanged();
}

// Moves a nested canvas between two lists: the parent's children when it follows the parent's
// sorting, the manager's roots when it sorts by itself. The parent link stays set either way. On a
// root the call does nothing, since a root is in the manager's list regardless of the flag.
void Canvas::SetOverrideSorting(bool value) {
  if (!m_ParentCanvas || value == m_OverrideSorting) return;
  m_OverrideSorting = value;
  CanvasManager* manager = GetCanvasManagerPtr();
  if (value) {
    // RemoveChildCanvas also has the manager forget this canvas, so it comes before AddRootCanvas
    // lists it.
    m_ParentCanvas->RemoveChildCanvas(*this);
    if (manager) manager->AddRootCanvas(*this);
  } else {
    m_ParentCanvas->AddChildCanvas(*this);
    if (manager) manager->RemoveRootCanvas(*this);
  }
  BroadcastHierarchyChanged();
  RecomputeCanvasMatrix();
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
}

void Canvas::SetSortingOrder(int32_t value) {
  if (m_ParentCanvas && !m_OverrideSorting) return;
  // Keeps the low 16 bits instead of clamping: 40000 is stored as -25536 and 65536 as 0.
  m_SortingOrder = int16_t(uint16_t(uint32_t(value) & 0xFFFFu));
  if (GetRenderMode() == kScreenSpaceOverlay)
    if (CanvasManager* manager = GetCanvasManagerPtr()) manager->SortRootCanvases();
}

void Canvas::SetSortingLayerID(int32_t value) {
  if (GetRenderMode() == kScreenSpaceOverlay) return;
  if (m_ParentCanvas && !m_OverrideSorting) return;
  TagManager* tags = GetTagManager();
  // An id the tag manager does not know, or any id when there is no tag manager, falls back to
  // layer 0.
  if (!tags || !tags->IsValidSortingLayerID(uint32_t(value))) value = 0;
  if (value == m_SortingLayerID) return;
  m_SortingLayerID = value;
  RecomputeSortingLayerIndex();
}

// The index is a cached form of the layer id, and sorting compares the index. It must be
// recomputed whenever the id changes.
void Canvas::RecomputeSortingLayerIndex() {
  TagManager* tags = GetTagManager();
  m_SortingLayerIndex = tags ? int16_t(tags->SortingLayerIndexFromID(uint32_t(m_SortingLayerID))) : int16_t(0);
}

// Stores the root's world-to-local matrix even on a nested canvas, so it must run after the parent
// link is up to date.
void Canvas::RecomputeCanvasMatrix() {
  const RectTransform* rect = RectTransformOf(GetRootCanvas());
  m_CanvasMatrix = rect ? rect->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

// An ancestor's bounds enclose those of its child canvases, so a change below makes the cached
// bounds stale all the way up to the root.
void Canvas::MarkBoundsDirtyUpwards() {
  for (Canvas* canvas = this; canvas; canvas = canvas->m_ParentCanvas) canvas->m_BoundsDirty = true;
}

// --- hierarchy -----------------------------------------------------------------------------------

void Canvas::AddChildCanvas(Canvas& child) {
  // Appended without regard to order; the sort in RebuildInstructionList settles the place. The
  // child's own parent link is left to the caller.
  m_ChildCanvases.push_back(&child);
  SetFlags(kFlagRebuildInstructions);
}

void Canvas::RemoveChildCanvas(Canvas& child) {
  auto it = std::find(m_ChildCanvases.begin(), m_ChildCanvases.end(), &child);
  if (it != m_ChildCanvases.end()) m_ChildCanvases.erase(it);
  SetFlags(kFlagRebuildInstructions);
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->ForgetCanvas(child);
}

// --- the instruction list ------------------------------------------------------------------------

void Canvas::RebuildInstructionList(Canvas& canvas) {
  // Does nothing unless a rebuild was requested, so callers set kFlagRebuildInstructions first.
  if (!(canvas.m_Instructions.flags & kFlagRebuildInstructions)) return;
  canvas.m_Instructions.Clear();
  canvas.m_Instructions.canvasMatrix = canvas.GetCanvasMatrix();
  // -1 means not met yet. CollectInstructions replaces it with a place when it reaches a renderer
  // of that child; a child without one keeps -1.
  for (Canvas* child : canvas.m_ChildCanvases) child->m_OrderIndex = -1.0f;
  int32_t counter = 0;
  if (Transform* transform = canvas.GetTransform()) canvas.CollectInstructions(*transform, counter);
  // Orders children by sorting layer (not in overlay mode), then sorting order, then place in the
  // hierarchy. Children never met go last, in their previous relative order because the sort is
  // stable: with equal layers and orders, places 2, -1, 0 become 0, 2, -1.
  std::stable_sort(canvas.m_ChildCanvases.begin(), canvas.m_ChildCanvases.end(), [](const Canvas* p, const Canvas* q) {
    if (p->GetRenderMode() != kScreenSpaceOverlay && p->m_SortingLayerIndex != q->m_SortingLayerIndex)
      return p->m_SortingLayerIndex < q->m_SortingLayerIndex;
    if (p->GetSortingOrder() != q->GetSortingOrder()) return p->GetSortingOrder() < q->GetSortingOrder();
    if (p->m_OrderIndex == -1.0f) return false;
    if (q->m_OrderIndex == -1.0f) return true;
    return p->m_OrderIndex < q->m_OrderIndex;
  });
  // Numbering restarts from the sorting root because a change in this canvas shifts the depth of
  // whatever is drawn after it under the same root. It follows the child order, so it has to come
  // after the sort.
  AssignAbsoluteDepths(const_cast<Canvas&>(canvas.GetSortingRoot()));
  // Clears the rebuild request and leaves regeneration requested, keeping other flags, so
  // UpdateBatches goes on to generate batches from the new list.
  canvas.m_Instructions.flags =
      (canvas.m_Instructions.flags & ~(kFlagRegenerateBatches | kFlagRebuildInstructions)) | kFlagRegenerateBatches;
}

// Walks depth-first. A renderer is added before its children and its pop instruction after them,
// so the pair encloses the whole subtree. Transforms without a renderer add nothing but are still
// descended.
void Canvas::CollectInstructions(Transform& transform, int32_t& counter) {
  GameObject* gameObject = transform.GetGameObjectPtr();
  auto* renderer =
      gameObject ? static_cast<CanvasRenderer*>(gameObject->QueryComponentExactClass(kCanvasRendererClassID)) : nullptr;
  if (renderer) {
    Canvas* owner = static_cast<Canvas*>(GetComponentInParentsExact(*gameObject, kCanvasClassID));
    if (owner == this) {
      renderer->AttachToCanvas(this, false);
      for (Transform* child : transform.GetChildren()) CollectInstructions(*child, counter);
      if (renderer->GetHasPopInstruction()) renderer->AttachToCanvas(this, true);
      return;
    }
    // A renderer of a nested canvas: the nested canvas's place in this list.
    Canvas* nested = owner;
    while (nested && nested->m_ParentCanvas && nested->m_ParentCanvas != this) nested = nested->m_ParentCanvas;
    // The climb above turns an owner several levels deep into this canvas's direct child. The -1
    // test gives that child a single placeholder, placed where its first renderer is met, however
    // many more renderers it has.
    if (nested && nested->m_OrderIndex == -1.0f) {
      FillNestedCanvasInstruction(*nested);
      // The counter advances for nested canvases and not for renderers: the first one met gets 0
      // and the next 1, whatever lies between them.
      nested->m_OrderIndex = float(counter);
      ++counter;
    }
    return;
  }
  for (Transform* child : transform.GetChildren()) CollectInstructions(*child, counter);
}

// Adds an instruction but no handle. That leaves a gap in the handles' instruction indices, which
// AssignAbsoluteDepths uses to find where a nested canvas is drawn.
void Canvas::FillNestedCanvasInstruction(Canvas& nested) {
  CanvasRenderInstruction instruction;
  instruction.index = int32_t(m_Instructions.instructions.size());
  instruction.nestedCanvas = 1;
  if (RectTransform* rect = RectTransformOf(nested)) {
    // Takes the nested canvas's local space through world space into the root's space. The list's
    // canvasMatrix must be set before collecting starts.
    MultiplyAffineMatrices(m_Instructions.canvasMatrix, rect->GetLocalToWorldMatrix(), instruction.matrix);
    const RectTransform::Rect& r = rect->GetCachedRect();
    // A rectangle with negative width or height still gives ordered bounds: x 10 with width -4
    // spans 6 to 10.
    instruction.localBounds = MinMaxAABB(Vector3f(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), 0.0f),
                                         Vector3f(std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height), 0.0f));
    instruction.UpdateCanvasBounds();
  }
  m_Instructions.instructions.push_back(instruction);
}

void Canvas::AssignAbsoluteDepths(Canvas& canvas) {
  int32_t counter = 0;
  AssignAbsoluteDepths(canvas, counter);
}

// Numbers handles in drawing order, entering a child canvas at each gap. With handles at
// instruction indices 0 and 2 and one child holding a single handle, the first handle gets 0, the
// gap at index 1 sends the walk into the child, whose handle gets 1, and the second handle gets 2.
// Gaps take children in sorted order, and children left over follow the last handle.
void Canvas::AssignAbsoluteDepths(Canvas& canvas, int32_t& counter) {
  size_t nextChild = 0;
  int32_t expected = 0;  // the index a handle would have without placeholders
  for (CanvasRendererHandle* handle : canvas.m_Instructions.handles) {
    if (handle) {
      while (handle->instructionIndex > expected) {
        if (nextChild < canvas.m_ChildCanvases.size())
          AssignAbsoluteDepths(*canvas.m_ChildCanvases[nextChild++], counter);
        ++expected;
      }
      handle->absoluteDepth = counter++;
    }
    ++expected;
  }
  while (nextChild < canvas.m_ChildCanvases.size()) AssignAbsoluteDepths(*canvas.m_ChildCanvases[nextChild++], counter);
}

void Canvas::MarkRenderersMoved(Transform& transform) {
  GameObject* gameObject = transform.GetGameObjectPtr();
  // Stops at the object of another canvas, whose renderers are not this canvas's to mark. The
  // starting transform is exempt because it carries this canvas.
  if (gameObject && &transform != GetTransform() && gameObject->QueryComponentExactClass(kCanvasClassID)) return;
  if (gameObject)
    if (auto* renderer = static_cast<CanvasRenderer*>(gameObject->QueryComponentExactClass(kCanvasRendererClassID)))
      renderer->SetMovedWithCanvas();
  for (Transform* child : transform.GetChildren()) MarkRenderersMoved(*child);
}

void Canvas::UpdateParentCanvas() {
  if (!IsActiveAndEnabled()) return;
  Canvas* parent = nullptr;
  GameObject* gameObject = GetGameObjectPtr();
  // Looks for the nearest active and enabled canvas above. A disabled one is passed over by
  // continuing the search from its game object, so a canvas can be parented to its grandparent
  // canvas.
  while (gameObject) {
    Transform* father = gameObject->GetTransform() ? gameObject->GetTransform()->GetParent() : nullptr;
    if (!father || !father->GetGameObjectPtr()) break;
    auto* found = static_cast<Canvas*>(GetComponentInParentsExact(*father->GetGameObjectPtr(), kCanvasClassID));
    if (!found) break;
    if (found->IsActiveAndEnabled()) {
      parent = found;
      break;
    }
    gameObject = found->GetGameObjectPtr();
  }
  if (parent == m_ParentCanvas) return;
  m_BoundsDirty = true;
  // Both chains are marked: the old ancestors' bounds still include this canvas and the new ones'
  // do not yet.
  if (m_ParentCanvas) m_ParentCanvas->MarkBoundsDirtyUpwards();
  if (parent) parent->MarkBoundsDirtyUpwards();
  CanvasManager* manager = GetCanvasManagerPtr();
  // Removal is decided by the old parent link and insertion by the new one, so m_ParentCanvas must
  // not be assigned until both are done.
  if (!m_ParentCanvas || m_OverrideSorting) {
    if (manager) manager->RemoveRootCanvas(*this);
  } else {
    m_ParentCanvas->RemoveChildCanvas(*this);
  }
  if (!parent || m_OverrideSorting) {
    if (manager) manager->AddRootCanvas(*this);
  } else {
    parent->AddChildCanvas(*this);
  }
  m_ParentCanvas = parent;
  // Needs the new link, since it climbs to the new root.
  RecomputeCanvasMatrix();
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
}

// --- driving the root's RectTransform ------------------------------------------------------------

void Canvas::UpdateCanvasRectTransform(Canvas& canvas, bool forcePlacement) {
  RectTransform* rect = RectTransformOf(canvas);
  // A stored mode below 0 is no mode a hook draws: it is not driven (nor is there a camera to
  // size it by), like a world-space canvas.
  if (canvas.m_RenderMode >= kScreenSpaceOverlay && canvas.m_RenderMode <= kScreenSpaceCamera &&
      !canvas.m_ParentCanvas && rect) {
    // With both anchors on the same corner the size delta is the size itself, and the anchored
    // position is measured from that corner to the centre pivot.
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
    rect->SetPivot(Vector2f(0.5f, 0.5f));
    const float s = canvas.m_ScaleFactor;
    const bool overlay = canvas.GetRenderMode() == kScreenSpaceOverlay;
    float width = 0.0f, height = 0.0f, k = s;
    if (overlay) {
      if (ScreenManager* screen = GetScreenManagerPtr()) {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
      }
    } else {
      // Not null here: GetRenderMode reports overlay when the camera does not resolve.
      Camera* camera = canvas.m_Camera.Dereference();
      const Rectf pixels = camera->GetPixelRect();
      width = pixels.width;
      height = pixels.height;
      k = 1.0f;
      // A viewport of zero height keeps k at 1 instead of dividing by zero.
      if (height != 0.0f && !std::isnan(height)) {
        if (camera->GetOrthographic())
          k = 2.0f * camera->GetOrthographicSize();
        else
          k = 2.0f * canvas.m_PlaneDistance * std::tan(camera->GetFieldOfView() * 0.5f / 360.0f * 2.0f * 3.1415927f);
        // World height of the view at the canvas plane divided by its pixel height gives world
        // units per pixel. An orthographic size of 5 over 1000 pixels gives 10 / 1000 = 0.01; a 60
        // degree field of view at distance 100 gives about 115.5 / 1000 = 0.1155.
        k = k / height;
      }
      k = k * s;
    }
    uint32_t changes = 0;
    // The size shrinks by the scale factor while the scale grows by it, so the covered area stays
    // the same. A 1920 by 1080 overlay at factor 2 is 960 by 540 units scaled by 2.
    const Vector2f size(width / s, height / s);
    if (size.x != rect->GetSizeDelta().x || size.y != rect->GetSizeDelta().y) rect->SetSizeDelta(size);
    const Vector3f scale(k, k, overlay ? 1.0f : k);
    const Vector3f& current = rect->GetLocalScale();
    if (current.x != scale.x || current.y != scale.y || current.z != scale.z) {
      rect->SetLocalScale(scale);
    }
    if (overlay) {
      rect->SetAnchoredPosition(Vector2f(width * 0.5f, height * 0.5f));
      const Quaternionf q = rect->GetRotation();
      if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 1.0f) {
        // Written silently and recorded as a bit, so that the call at the end of the block sends
        // one notification for all such changes.
        rect->SetRotationWithoutNotification(Quaternionf::identity());
        changes |= kRotationBit;
      }
    } else if (forcePlacement) {
      changes |= UpdateCameraPlacement(canvas);
    }
    if (changes) rect->NotifyTransformChanged(changes);
  }
  for (Canvas* child : canvas.m_ChildCanvases) UpdateCanvasRectTransform(*child, true);
}

// Places the canvas in front of its camera without notifying anyone. The caller must pass the
// returned change bits to NotifyTransformChanged; 0 means nothing moved.
uint32_t Canvas::UpdateCameraPlacement(Canvas& canvas) {
  if (canvas.GetRenderMode() != kScreenSpaceCamera || canvas.m_ParentCanvas) return 0;
  RectTransform* rect = RectTransformOf(canvas);
  Camera* camera = canvas.m_Camera.Dereference();
  Transform* cameraTransform = camera ? camera->GetTransform() : nullptr;
  if (!rect || !cameraTransform) return 0;
  // A camera below the canvas moves with it, so following that camera would push both further away
  // on each update.
  if (cameraTransform->IsChildOf(*rect)) return 0;
  Vector3f p;
  Quaternionf q;
  cameraTransform->GetPositionAndRotation(p, q);
  const float d = canvas.m_PlaneDistance;
  // The factors of d are the camera's forward axis, its rotation applied to (0, 0, 1). An
  // unrotated camera at (0, 1, -10) with plane distance 100 puts the canvas at (0, 1, 90).
  const Vector3f target(p.x + d * (2.0f * (q.x * q.z + q.y * q.w)), p.y + d * (2.0f * (q.y * q.z - q.x * q.w)),
                        p.z + d * (1.0f - 2.0f * (q.x * q.x + q.y * q.y)));
  uint32_t changes = 0;
  const Vector3f position = rect->GetPosition();
  if (position.x != target.x || position.y != target.y || position.z != target.z) {
    rect->SetPositionWithoutNotification(target);
    changes |= kPositionBit;
  }
  const Quaternionf r = rect->GetRotation();
  if (r.x != q.x || r.y != q.y || r.z != q.z || r.w != q.w) {
    rect->SetRotationWithoutNotification(q);
    changes |= kRotationBit;
  }
  return changes;
}

// Updates the canvas first and then its children, passing the forced rectangle update on to them
// when this canvas's own was updated.
void Canvas::UpdateBatches(Canvas& canvas, bool forceRect) {
  bool forceChildren = false;
  if (forceRect || canvas.m_NeedsRectUpdate) {
    UpdateCanvasRectTransform(canvas, true);
    canvas.m_NeedsRectUpdate = false;
    forceChildren = true;
  }
  const float alpha = canvas.GetInheritedAlpha();
  // Must precede the regeneration test below, because a rebuild is what may set that flag.
  if (canvas.m_Instructions.flags & kFlagRebuildInstructions) RebuildInstructionList(canvas);
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->SyncDirtyRenderers(canvas);
  if (canvas.m_Instructions.flags & kFlagRegenerateBatches) {
    const CanvasInstructionList& list = canvas.m_Instructions;
    const float bucket = canvas.GetRootCanvas().m_SortingBucketNormalizedSize;
    // An invisible canvas still schedules generation, but with zero instructions.
    const int32_t count = alpha > 0.0f ? int32_t(list.instructions.size()) : 0;
    canvas.m_BatchData->ScheduleGeneration(count, list.instructions.data(), list.vertexTotal, list.indexTotal,
                                           canvas.GetRenderMode() != kWorldSpace, bucket == 0.0f ? 0.1f : bucket,
                                           canvas.GetSortingCellSize(), alpha);
    canvas.ClearFlags(kFlagRegenerateBatches);
    // The scheduled work will produce new bounds, so cached ones up to the root are dropped.
    canvas.MarkBoundsDirtyUpwards();
  }
  for (Canvas* child : canvas.m_ChildCanvases) UpdateBatches(*child, forceChildren);
}

// The longer side times the root's normalized bucket size, where a bucket of 0 counts as 0.1: a
// 1920 by 1080 canvas gets a cell of 192.
int32_t Canvas::GetSortingCellSize() const {
  const RectTransform* rect = RectTransformOf(*this);
  if (!rect) return 120;
  const float bucket = GetRootCanvas().m_SortingBucketNormalizedSize;
  const Vector2f& size = rect->GetSizeDelta();
  const float cell = std::max(size.x, size.y) * (bucket == 0.0f ? 0.1f : bucket);
  // Truncated; a non-finite or negative side gives no cell size (the drawn extent decides).
  if (!(cell > 0.0f)) return 0;
  // 2147483520 is the largest float below 2^31; capping there keeps the conversion to int32_t in
  // range.
  return cell >= 2147483520.0f ? 2147483520 : int32_t(cell);
}

const MinMaxAABB& Canvas::GetBounds() {
  if (m_BoundsDirty) {
    // The jobs write the batch bounds: each canvas is waited for before it is read.
    m_BatchData->WaitForJobs();
    // Starts from this canvas's own batches and grows by the children's bounds. A child whose
    // bounds are not dirty returns its cached box without waiting.
    m_Bounds = m_BatchData->GetBounds();
    for (Canvas* child : m_ChildCanvases) m_Bounds.Encapsulate(child->GetBounds());
    m_BoundsDirty = false;
  }
  return m_Bounds;
}

// --- object life cycle ---------------------------------------------------------------------------

void Canvas::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
  if ((mode & (1 | 4)) && IsActiveAndEnabled()) {
    // The rectangle is not driven here; the next UpdateBatches does it and forces the children
    // too.
    m_NeedsRectUpdate = true;
    BroadcastDimensionsChanged();
  }
  // The index is not stored, so it has to be looked up from the loaded layer id.
  if (mode & (1 | 4 | 8)) RecomputeSortingLayerIndex();
}

void Canvas::CheckConsistency() {
  Super::CheckConsistency();
  m_ScaleFactor = std::max(m_ScaleFactor, kMinConsistentScale);
  CanvasManager* manager = GetCanvasManagerPtr();
  if (m_ParentCanvas) {
    auto& siblings = m_ParentCanvas->m_ChildCanvases;
    const bool listed = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
    // The override flag can be loaded without going through SetOverrideSorting, so the lists are
    // brought back in line with it: an overriding canvas belongs to the manager's roots, any other
    // nested one to its parent's children.
    if (listed && m_OverrideSorting) {
      m_ParentCanvas->RemoveChildCanvas(*this);
      if (manager) manager->AddRootCanvas(*this);
    } else if (!listed && !m_OverrideSorting) {
      if (manager) manager->RemoveRootCanvas(*this);
      m_ParentCanvas->AddChildCanvas(*this);
    }
  }
  if (manager && GetRenderMode() == kScreenSpaceOverlay) manager->SortRootCanvases();
  // Without a RectTransform the canvas could be neither sized nor placed, as RectTransformOf would
  // return null.
  if (GameObject* gameObject = GetGameObjectPtr())
    if (!dynamic_cast<RectTransform*>(gameObject->GetTransform()))
      AddComponentByClass(*gameObject, kRectTransformClassID, nullptr, nullptr);
  BroadcastHierarchyChanged();
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
}

void Canvas::AddToManager() {
  // Listed as a root first. The broadcast that follows can lead to UpdateParentCanvas, which moves
  // it under an active canvas above it if there is one.
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->AddRootCanvas(*this);
  BroadcastHierarchyChanged();
  RecomputeCanvasMatrix();
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
  if (m_ParentCanvas) m_ParentCanvas->SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
}

void Canvas::RemoveFromManager() {
  CanvasManager* manager = GetCanvasManagerPtr();
  // The parent link and override flag tell which list holds this canvas, so the link is cleared
  // later, leaving the parentless state that AddToManager starts from.
  if (!m_ParentCanvas || m_OverrideSorting) {
    if (manager) manager->RemoveRootCanvas(*this);
  } else {
    m_ParentCanvas->RemoveChildCanvas(*this);
  }
  BroadcastHierarchyChanged();
  m_ParentCanvas = nullptr;
  m_Instructions.Release();
}

void Canvas::OnBeforeDestroy() {
  m_Instructions.Clear();
  ReleaseBatches();
  Super::OnBeforeDestroy();
}

void Canvas::OnDeviceResourcesDropped() {
  m_BatchData->Release();
  // The hierarchy and lists are kept; both flags make the next UpdateBatches collect the
  // instructions again and schedule new batches.
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
}

void Canvas::OnTransformChanged(uint32_t changes) {
  if (!IsActiveAndEnabled()) return;
  // The parent link is settled first because the matrix below is read from the root it leads to.
  if (changes & kParentChangedBit) UpdateParentCanvas();
  // Sibling order decides where this canvas falls in its parent's list, so the parent has to
  // collect again.
  if ((changes & kSiblingOrderBit) && m_ParentCanvas) m_ParentCanvas->SetFlags(kFlagRebuildInstructions);
  if (Transform* transform = GetTransform()) MarkRenderersMoved(*transform);
  RecomputeCanvasMatrix();
  SetFlags(kFlagRegenerateBatches | kFlagRebuildInstructions);
}

void Canvas::OnCanvasHierarchyChanged() {
  // The manager is told even when this canvas is disabled; re-resolving the parent is left to
  // active canvases.
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->MarkAllHierarchiesDirty();
  if (IsActiveAndEnabled()) UpdateParentCanvas();
}

// The manager lives from here until CleanupClass, and users of GetCanvasManagerPtr test for null.
void Canvas::InitializeClass() {
  RegisterMessageCallback(kCanvasClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kCanvasClassID, kOnCanvasHierarchyChanged, &HandleHierarchyChanged, kMessageParameterNone);
  CreateCanvasManager();
}

void Canvas::CleanupClass() { DestroyCanvasManager(); }

void RegisterCanvasClasses() {
  AddClassImplementation(MakeClassImplementation<Canvas>(&Canvas::InitializeClass, nullptr, &Canvas::CleanupClass));
  RegisterCanvasRendererClasses();
  RegisterCanvasGroupClasses();
}

}  // namespace UI

using UICanvas = UI::Canvas;
VELTO_INSTANTIATE_TRANSFER(UICanvas)
VELTO_IMPLEMENT_TRANSFER_SLOTS(UICanvas)
