// The internal calls of VeltoEngine.Canvas, CanvasGroup and CanvasRenderer over the engine's
// canvases, canvas groups and canvas renderers, the renderer's vertex-stream calls over
// managed lists, and RectTransformUtility's over the engine's rect transforms, with the
// utility's screen-point conversions and layout flips.
#include "Managed/Engine/Canvas.h"

#include <type_traits>
#include <vector>

#include "Managed/Engine/Text.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Canvas/RectTransformUtility.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VE = VeltoEngine;

namespace VeltoEngine {

// Turns a screen point into a world ray. With a camera the camera decides; without one, screen x
// and y are taken directly as world x and y, and the ray starts at z -100 pointing forward. The
// point (320, 200) then starts at (320, 200, -100).
Ray RectTransformUtility::RayFromScreenPointBody(Camera* cam, Vector2 screenPoint) {
  // ImplicitToBool decides, not a bare null test, so a camera object that fails it is handled as
  // if none had been given.
  if (Object::ImplicitToBool(cam)) return cam->ScreenPointToRay(Vector3{screenPoint.x, screenPoint.y, 0.0f});
  Ray ray{};
  ray.Ctor(Vector3{screenPoint.x, screenPoint.y, -100.0f}, Vector3::Forward());
  return ray;
}

bool RectTransformUtility::ScreenToRectWorldPointBody(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                      Vector3& worldPoint) {
  // Cleared before anything can fail, so a false return leaves a zero point and not whatever the
  // caller had there.
  worldPoint = Vector3{0.0f, 0.0f, 0.0f};
  Ray ray = RayFromScreenPoint(cam, screenPoint);
  if (!rect) RuntimeApi::RaiseNullReferenceException();
  Plane plane{};
  // The rect's plane passes through its position, with the rect's rotated back axis as normal. For
  // an unrotated rect at z 0 and no camera, the ray from z -100 enters at 100, so (320, 200)
  // becomes the world point (320, 200, 0).
  plane.Ctor(Quaternion::RotateVector(rect->get_rotation(), Vector3::Back()), rect->get_position());
  float enter = 0.0f;
  // A ray that does not meet the plane gives false. A true result only says that the plane was
  // hit: the point may lie outside the rect's own borders.
  if (!plane.IntersectRay(ray, enter)) return false;
  worldPoint = ray.PointAt(enter);
  return true;
}

// Builds on the world-point version, so it shares its ray, its null check on the rect and its
// failure cases, and then moves the hit into the rect's own space.
bool RectTransformUtility::ScreenToRectLocalPointBody(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                      Vector2& localPoint) {
  localPoint = Vector2{0.0f, 0.0f};
  Vector3 worldPoint{};
  if (!ScreenToRectWorldPoint(rect, screenPoint, cam, worldPoint)) return false;
  const Vector3 local = rect->InverseTransformPoint(worldPoint);
  // The hit lies in the rect's plane, so its local z is zero apart from rounding and can be
  // dropped. The result is measured from the transform's origin, not from a corner.
  localPoint = Vector2{local.x, local.y};
  return true;
}

namespace {
/// The rect-transform children of a live rect, the count read again after each one.
template <class Visit>
void ForEachRectChild(RectTransform* rect, Visit visit) {
  for (int32_t i = 0; i < rect->get_childCount(); ++i) {
    // Children that are not rect transforms fail the cast and are skipped. Only direct children
    // are visited; deeper levels are reached because the visitors recurse.
    auto* child = ManagedCast<RectTransform>(rect->GetChild(i));
    if (Object::ImplicitToBool(child)) visit(child);
  }
}
// Axis 0 selects x and any other value selects y. It returns a reference, so callers can assign
// through it.
float& Along(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

void RectTransformUtility::MirrorLayoutOnAxisBody(RectTransform* rect, int32_t axis, bool keepPositioning,
                                                  bool recursive) {
  // A missing rect is ignored here, whereas the screen-point conversions raise for a null one.
  if (!Object::ImplicitToBool(rect)) return;
  // Children are flipped before their parent, with keepPositioning false whatever the caller
  // passed. Only the top rect can keep its position; everything beneath it is mirrored in full.
  if (recursive) ForEachRectChild(rect, [axis](RectTransform* child) { MirrorLayoutOnAxis(child, axis, false, true); });
  Vector2 pivot = rect->get_pivot();
  // Mirrors the pivot about the middle, so 0.25 becomes 0.75. This happens even when positioning
  // is kept.
  Along(pivot, axis) = 1.0f - Along(pivot, axis);
  rect->set_pivot(pivot);
  if (keepPositioning) return;
  Vector2 position = rect->get_anchoredPosition();
  Along(position, axis) = -Along(position, axis);
  rect->set_anchoredPosition(position);
  Vector2 low = rect->get_anchorMin();
  Vector2 high = rect->get_anchorMax();
  // Both anchors are read before either is changed, because mirroring swaps their roles: the new
  // minimum comes from the old maximum. A span of 0 to 0.25 becomes 0.75 to 1, which keeps the
  // minimum below the maximum.
  const float m = Along(low, axis);
  const float x = Along(high, axis);
  Along(low, axis) = 1.0f - x;
  Along(high, axis) = 1.0f - m;
  rect->set_anchorMin(low);
  rect->set_anchorMax(high);
}

// Exchanges x and y throughout the layout. Running it twice with the same arguments restores the
// original values, apart from any adjustment the setters make.
void RectTransformUtility::SwapLayoutAxesBody(RectTransform* rect, bool keepPositioning, bool recursive) {
  if (!Object::ImplicitToBool(rect)) return;
  // As with mirroring, descendants always have their positions swapped too, whatever
  // keepPositioning says for the top rect.
  if (recursive) ForEachRectChild(rect, [](RectTransform* child) { SwapLayoutAxes(child, false, true); });
  rect->set_pivot(TransposeVector(rect->get_pivot()));
  // Pivot and size are swapped even when positioning is kept, so a size delta of (100, 30) becomes
  // (30, 100). The flag protects only the anchored position and the anchors.
  rect->set_sizeDelta(TransposeVector(rect->get_sizeDelta()));
  if (keepPositioning) return;
  rect->set_anchoredPosition(TransposeVector(rect->get_anchoredPosition()));
  rect->set_anchorMin(TransposeVector(rect->get_anchorMin()));
  rect->set_anchorMax(TransposeVector(rect->get_anchorMax()));
}

}  // namespace VeltoEngine

namespace {

UI::Canvas& CanvasOf(ScriptingObjectPtr self) { return NativeReceiver<UI::Canvas>(self); }

int32_t Canvas_GetRenderMode(ScriptingObjectPtr self) { return CanvasOf(self).GetRenderMode(); }
// A canvas counts as root when it has no parent canvas; no separate flag is read.
bool Canvas_GetIsRootCanvas(ScriptingObjectPtr self) { return CanvasOf(self).GetParentCanvas() == nullptr; }
ScriptingObjectPtr Canvas_GetWorldCamera(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(CanvasOf(self).GetCamera());
}
float Canvas_GetScaleFactor(ScriptingObjectPtr self) { return CanvasOf(self).GetScaleFactor(); }
void Canvas_SetScaleFactor(ScriptingObjectPtr self, float value) { CanvasOf(self).SetScaleFactor(value); }
float Canvas_GetReferencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasOf(self).GetReferencePixelsPerUnit(); }
void Canvas_SetReferencePixelsPerUnit(ScriptingObjectPtr self, float value) {
  CanvasOf(self).SetReferencePixelsPerUnit(value);
}
bool Canvas_GetPixelPerfect(ScriptingObjectPtr self) { return CanvasOf(self).GetPixelPerfect(); }
int32_t Canvas_GetRenderOrder(ScriptingObjectPtr self) {
  // Resolved before the manager is asked for, so a missing canvas raises even when no manager
  // exists. Without a manager the order is 0, which a script cannot tell from a genuine index of
  // 0.
  UI::Canvas& canvas = CanvasOf(self);
  UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
  return manager ? manager->GetRootCanvasIndex(canvas) : 0;
}
bool Canvas_GetOverrideSorting(ScriptingObjectPtr self) { return CanvasOf(self).GetOverrideSorting(); }
void Canvas_SetOverrideSorting(ScriptingObjectPtr self, bool value) { CanvasOf(self).SetOverrideSorting(value); }
int32_t Canvas_GetSortingOrder(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingOrder(); }
void Canvas_SetSortingOrder(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetSortingOrder(value); }
int32_t Canvas_GetSortingLayerID(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingLayerID(); }
void Canvas_SetSortingLayerID(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetSortingLayerID(value); }

// Takes no receiver: the default material belongs to the canvas system and not to one canvas.
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return ScriptingWrapperOf(UI::GetDefaultCanvasMaterial()); }

UI::CanvasGroup& GroupOf(ScriptingObjectPtr self) { return NativeReceiver<UI::CanvasGroup>(self); }

float CanvasGroup_GetAlpha(ScriptingObjectPtr self) { return GroupOf(self).GetAlpha(); }
void CanvasGroup_SetAlpha(ScriptingObjectPtr self, float value) { GroupOf(self).SetAlpha(value); }
bool CanvasGroup_GetInteractable(ScriptingObjectPtr self) { return GroupOf(self).GetInteractable(); }
bool CanvasGroup_GetBlocksRaycasts(ScriptingObjectPtr self) { return GroupOf(self).GetBlocksRaycasts(); }
bool CanvasGroup_GetIgnoreParentGroups(ScriptingObjectPtr self) { return GroupOf(self).GetIgnoreParentGroups(); }

UI::CanvasRenderer& RendererOf(ScriptingObjectPtr self) { return NativeReceiver<UI::CanvasRenderer>(self); }
template <class T>
T* Optional(ScriptingObjectPtr object) {
  // Gives null both when there is no native object and when the object is of another type. It is
  // meant for arguments that may be absent; receivers go through NativeReceiver instead.
  return dynamic_cast<T*>(OptionalNativeObject(object));
}

void CanvasRenderer_SetColor(ScriptingObjectPtr self, const ColorRGBAf& color) {
  // The renderer takes four floats in the order red, green, blue, alpha, and GetColor below reads
  // them back in that order. This array exists only until the function returns.
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  RendererOf(self).SetColor(rgba);
}
void CanvasRenderer_GetColor(ScriptingObjectPtr self, ColorRGBAf& color) {
  const float* rgba = RendererOf(self).GetColor();
  color = ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]);
}
void CanvasRenderer_EnableRectClipping(ScriptingObjectPtr self, const Rectf& rect) {
  // The clip rect is passed as origin and size, not as two corners.
  RendererOf(self).EnableRectClipping(rect.x, rect.y, rect.width, rect.height);
}
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self) { RendererOf(self).DisableRectClipping(); }
void CanvasRenderer_SetHasPopInstruction(ScriptingObjectPtr self, bool value) {
  RendererOf(self).SetHasPopInstruction(value);
}
int32_t CanvasRenderer_GetMaterialCount(ScriptingObjectPtr self) { return RendererOf(self).GetMaterialCount(); }
void CanvasRenderer_SetMaterialCount(ScriptingObjectPtr self, int32_t count) {
  RendererOf(self).SetMaterialCount(count);
}
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index) {
  // The renderer is resolved before the material, so a missing renderer raises whatever the
  // material is. An absent material is passed on as null, and the index is not checked at this
  // level.
  UI::CanvasRenderer& renderer = RendererOf(self);
  renderer.SetMaterial(Optional<Material>(material), index);
}
void CanvasRenderer_SetPopMaterialCount(ScriptingObjectPtr self, int32_t count) {
  RendererOf(self).SetPopMaterialCount(count);
}
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index) {
  UI::CanvasRenderer& renderer = RendererOf(self);
  renderer.SetPopMaterial(Optional<Material>(material), index);
}
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture) {
  UI::CanvasRenderer& renderer = RendererOf(self);
  renderer.SetTexture(Optional<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh) {
  // Follows the same pattern as the materials: receiver first, then a mesh that may be null.
  UI::CanvasRenderer& renderer = RendererOf(self);
  renderer.SetMesh(Optional<Mesh>(mesh));
}
void CanvasRenderer_Clear(ScriptingObjectPtr self) { RendererOf(self).Clear(); }
bool CanvasRenderer_GetCull(ScriptingObjectPtr self) { return RendererOf(self).GetCull(); }
void CanvasRenderer_SetCull(ScriptingObjectPtr self, bool value) { RendererOf(self).SetCull(value); }
int32_t CanvasRenderer_GetAbsoluteDepth(ScriptingObjectPtr self) { return RendererOf(self).GetAbsoluteDepth(); }
bool CanvasRenderer_GetHasMoved(ScriptingObjectPtr self) { return RendererOf(self).GetHasMoved(); }

// --- the vertex streams --------------------------------------------------------------------------

template <class E>
using ManagedList = System::Collections::Generic::List<E>;

/// The list's elements that its items array really holds (none for a null list).
template <class E>
int32_t CountOf(ManagedObject* list) {
  if (!list) return 0;
  // The cast performs no type check, so the caller must name the list's real element type; a
  // different one would misread the items array.
  const ManagedList<E>& typed = *reinterpret_cast<ManagedList<E>*>(list);
  if (!typed._items || typed._size <= 0) return 0;
  // The smaller of size and array length wins, so a list claiming 8 elements over an array of 4
  // counts as 4.
  return typed._size < typed._items->Length() ? typed._size : typed._items->Length();
}

/// Element `index` of the list; an index outside it raises ArgumentOutOfRangeException.
template <class E>
const E& ElementOf(ManagedObject* list, int32_t index, const char* name) {
  // A null list counts as empty, so every index into it raises. The name identifies the offending
  // parameter in the exception.
  if (index < 0 || index >= CountOf<E>(list)) RuntimeApi::RaiseArgumentOutOfRangeException(name);
  return reinterpret_cast<ManagedList<E>*>(list)->_items->Data()[index];
}

/// Room for n elements in the list (a new items array of exactly n when it is shorter), its size
/// n and its version moved on; null for a null list.
template <class E>
E* FillList(ManagedObject* list, int32_t n) {
  if (!list) return nullptr;
  ManagedList<E>& typed = *reinterpret_cast<ManagedList<E>*>(list);
  // An array that is long enough is kept: with length 10 and n 4, only the size shrinks. Old
  // elements are not copied into a new array, so the caller has to write all n slots.
  if (!typed._items || typed._items->Length() < n) typed._items = ManagedArrayOf<E>::New(n);
  typed._size = n;
  // Advancing the version lets an enumerator already running over the list detect the change.
  ++typed._version;
  // The pointer refers to the current items array, so it must not be used after another FillList
  // on the same list, which may replace that array.
  return typed._items->Data();
}

// Splits whole vertices into one list per attribute, all of the same length and order. An output
// list that is null is skipped, and an empty input sets the others to size 0.
void CanvasRenderer_SplitUIVertexStreams(ManagedObject* verts, ManagedObject* positions, ManagedObject* colors,
                                         ManagedObject* uv0s, ManagedObject* uv1s, ManagedObject* normals,
                                         ManagedObject* tangents) {
  const int32_t n = CountOf<VE::UIVertex>(verts);
  // Copied first: a list may be passed twice, and filling one may replace its array.
  std::vector<VE::UIVertex> vertices(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) vertices[size_t(i)] = ElementOf<VE::UIVertex>(verts, i, "verts");
  // The element type is deduced from the member pointer, so each list must hold exactly that
  // member's type. The vertices[0] inside decltype is not evaluated, which is why an empty vector
  // causes no access.
  auto fill = [&](ManagedObject* list, auto member) {
    using E = std::remove_reference_t<decltype(vertices[0].*member)>;
    if (E* out = FillList<E>(list, n))
      for (int32_t i = 0; i < n; ++i) out[i] = vertices[size_t(i)].*member;
  };
  // The order matters when one list serves two streams of the same type: the later fill overwrites
  // the earlier, so a list given as both uv0s and uv1s ends up holding uv1.
  fill(positions, &VE::UIVertex::position);
  fill(normals, &VE::UIVertex::normal);
  fill(colors, &VE::UIVertex::color);
  fill(uv0s, &VE::UIVertex::uv0);
  fill(uv1s, &VE::UIVertex::uv1);
  fill(tangents, &VE::UIVertex::tangent);
}

// Split vertices are not shared, so the indices simply count up: four vertices give 0, 1, 2, 3.
// The vertices are only counted, not read.
void CanvasRenderer_SplitIndiciesStreams(ManagedObject* verts, ManagedObject* indices) {
  const int32_t n = CountOf<VE::UIVertex>(verts);
  if (int32_t* out = FillList<int32_t>(indices, n))
    for (int32_t i = 0; i < n; ++i) out[i] = i;
}

// The reverse of the split: writes one full vertex per index, so shared vertices are duplicated.
// Indices 0, 1, 2, 2, 3, 0 over four positions give six vertices.
void CanvasRenderer_CreateUIVertexStream(ManagedObject* verts, ManagedObject* positions, ManagedObject* colors,
                                         ManagedObject* uv0s, ManagedObject* uv1s, ManagedObject* normals,
                                         ManagedObject* tangents, ManagedObject* indices) {
  const int32_t n = CountOf<int32_t>(indices);
  // Vertices are gathered here first, and verts is touched only after the loop. An index that is
  // out of range therefore raises with verts still unchanged.
  std::vector<VE::UIVertex> vertices(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = ElementOf<int32_t>(indices, i, "indicies");
    VE::UIVertex& v = vertices[size_t(i)];
    // The same index is used in all six streams, so each must reach at least the largest index
    // used. A null or shorter list raises with its own name as soon as an index falls outside it.
    v.position = ElementOf<VE::Vector3>(positions, e, "positions");
    v.normal = ElementOf<VE::Vector3>(normals, e, "normals");
    v.color = ElementOf<VE::Color32>(colors, e, "colors");
    v.uv0 = ElementOf<VE::Vector2>(uv0s, e, "uv0S");
    v.uv1 = ElementOf<VE::Vector2>(uv1s, e, "uv1S");
    v.tangent = ElementOf<VE::Vector4>(tangents, e, "tangents");
  }
  // With a null verts list the gathered vertices are discarded without an error, though the
  // lookups above may already have raised.
  if (VE::UIVertex* out = FillList<VE::UIVertex>(verts, n))
    for (int32_t i = 0; i < n; ++i) out[i] = vertices[size_t(i)];
}

// --- rect-transform screen points and pixel snapping ---------------------------------------------

bool RectTransformUtility_RectangleContainsScreenPoint(ScriptingObjectPtr rect, const Vector2f& screenPoint,
                                                       ScriptingObjectPtr camera) {
  // There is no receiver here: rect and camera may both be null, and the engine's utility decides
  // what that means.
  return UI::RectTransformUtility::RectangleContainsScreenPoint(Optional<RectTransform>(rect), screenPoint,
                                                                Optional<Camera>(camera));
}
void RectTransformUtility_PixelAdjustPoint(const Vector2f& point, ScriptingObjectPtr element, ScriptingObjectPtr canvas,
                                           Vector2f& value) {
  // The element is accepted as any Transform, while the other two calls insist on a RectTransform
  // and see null for anything else.
  value = UI::RectTransformUtility::PixelAdjustPoint(point, Optional<Transform>(element), Optional<UI::Canvas>(canvas));
}
void RectTransformUtility_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, Rectf& value) {
  value = UI::RectTransformUtility::PixelAdjustRect(Optional<RectTransform>(rect), Optional<UI::Canvas>(canvas));
}

}  // namespace

// Registers under the RectTransformUtility prefix. The functions take no self, so each object they
// use arrives as an ordinary argument.
#define VELTO_RECT_TRANSFORM_UTILITY_CALL(name, function) \
  VELTO_INTERNAL_CALL("VeltoEngine.RectTransformUtility::" name, function)
VELTO_RECT_TRANSFORM_UTILITY_CALL("INTERNAL_CALL_RectangleContainsScreenPoint",
                                  RectTransformUtility_RectangleContainsScreenPoint);
VELTO_RECT_TRANSFORM_UTILITY_CALL("INTERNAL_CALL_PixelAdjustPoint", RectTransformUtility_PixelAdjustPoint);
VELTO_RECT_TRANSFORM_UTILITY_CALL("INTERNAL_CALL_PixelAdjustRect", RectTransformUtility_PixelAdjustRect);

#define VELTO_CANVAS_GROUP_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.CanvasGroup::" name, function)
VELTO_CANVAS_GROUP_CALL("get_alpha", CanvasGroup_GetAlpha);
VELTO_CANVAS_GROUP_CALL("set_alpha", CanvasGroup_SetAlpha);
VELTO_CANVAS_GROUP_CALL("get_interactable", CanvasGroup_GetInteractable);
VELTO_CANVAS_GROUP_CALL("get_blocksRaycasts", CanvasGroup_GetBlocksRaycasts);
VELTO_CANVAS_GROUP_CALL("get_ignoreParentGroups", CanvasGroup_GetIgnoreParentGroups);

// The name registered must match the managed declaration exactly, whatever the native function is
// called.
#define VELTO_CANVAS_RENDERER_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.CanvasRenderer::" name, function)
VELTO_CANVAS_RENDERER_CALL("INTERNAL_CALL_SetColor", CanvasRenderer_SetColor);
VELTO_CANVAS_RENDERER_CALL("INTERNAL_CALL_GetColor", CanvasRenderer_GetColor);
VELTO_CANVAS_RENDERER_CALL("INTERNAL_CALL_EnableRectClipping", CanvasRenderer_EnableRectClipping);
VELTO_CANVAS_RENDERER_CALL("DisableRectClipping", CanvasRenderer_DisableRectClipping);
VELTO_CANVAS_RENDERER_CALL("set_hasPopInstruction", CanvasRenderer_SetHasPopInstruction);
VELTO_CANVAS_RENDERER_CALL("get_materialCount", CanvasRenderer_GetMaterialCount);
VELTO_CANVAS_RENDERER_CALL("set_materialCount", CanvasRenderer_SetMaterialCount);
VELTO_CANVAS_RENDERER_CALL("SetMaterial", CanvasRenderer_SetMaterial);
VELTO_CANVAS_RENDERER_CALL("set_popMaterialCount", CanvasRenderer_SetPopMaterialCount);
VELTO_CANVAS_RENDERER_CALL("SetPopMaterial", CanvasRenderer_SetPopMaterial);
VELTO_CANVAS_RENDERER_CALL("SetTexture", CanvasRenderer_SetTexture);
VELTO_CANVAS_RENDERER_CALL("SetMesh", CanvasRenderer_SetMesh);
VELTO_CANVAS_RENDERER_CALL("Clear", CanvasRenderer_Clear);
VELTO_CANVAS_RENDERER_CALL("get_cull", CanvasRenderer_GetCull);
VELTO_CANVAS_RENDERER_CALL("set_cull", CanvasRenderer_SetCull);
VELTO_CANVAS_RENDERER_CALL("get_absoluteDepth", CanvasRenderer_GetAbsoluteDepth);
VELTO_CANVAS_RENDERER_CALL("get_hasMoved", CanvasRenderer_GetHasMoved);
// The three stream calls receive managed lists directly, not engine objects, so no native receiver
// is looked up for them.
VELTO_CANVAS_RENDERER_CALL("SplitUIVertexStreamsInternal", CanvasRenderer_SplitUIVertexStreams);
VELTO_CANVAS_RENDERER_CALL("SplitIndiciesStreamsInternal", CanvasRenderer_SplitIndiciesStreams);
VELTO_CANVAS_RENDERER_CALL("CreateUIVertexStreamInternal", CanvasRenderer_CreateUIVertexStream);

#define VELTO_CANVAS_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Canvas::" name, function)
// Bound to a function without a self parameter, unlike the canvas properties that follow.
VELTO_CANVAS_CALL("GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial);
VELTO_CANVAS_CALL("get_renderMode", Canvas_GetRenderMode);
VELTO_CANVAS_CALL("get_isRootCanvas", Canvas_GetIsRootCanvas);
VELTO_CANVAS_CALL("get_worldCamera", Canvas_GetWorldCamera);
VELTO_CANVAS_CALL("get_scaleFactor", Canvas_GetScaleFactor);
VELTO_CANVAS_CALL("set_scaleFactor", Canvas_SetScaleFactor);
VELTO_CANVAS_CALL("get_referencePixelsPerUnit", Canvas_GetReferencePixelsPerUnit);
VELTO_CANVAS_CALL("set_referencePixelsPerUnit", Canvas_SetReferencePixelsPerUnit);
VELTO_CANVAS_CALL("get_pixelPerfect", Canvas_GetPixelPerfect);
VELTO_CANVAS_CALL("get_renderOrder", Canvas_GetRenderOrder);
VELTO_CANVAS_CALL("get_overrideSorting", Canvas_GetOverrideSorting);
VELTO_CANVAS_CALL("set_overrideSorting", Canvas_SetOverrideSorting);
VELTO_CANVAS_CALL("get_sortingOrder", Canvas_GetSortingOrder);
VELTO_CANVAS_CALL("set_sortingOrder", Canvas_SetSortingOrder);
VELTO_CANVAS_CALL("get_sortingLayerID", Canvas_GetSortingLayerID);
VELTO_CANVAS_CALL("set_sortingLayerID", Canvas_SetSortingLayerID);
