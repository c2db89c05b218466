/*
 * Base behaviour of a drawable UI element, plus the registry that maps a canvas to its graphics.
 * Visual changes set dirty flags and queue the graphic with UICanvasUpdateQueue; RebuildBody later
 * turns the flags into a mesh and material on the CanvasRenderer, while layout changes go to
 * UILayoutRebuilder. The enable, disable, reparent and canvas hooks keep the cached canvas and the
 * registry in step, so a graphic has to be unregistered under the canvas it was registered with.
 * The vertex helper and the mesh are static scratch objects shared between graphics, and component
 * lists are borrowed from a pool and returned before each method ends.
 */
#include "Managed/UI/Graphics/UIGraphic.h"

#include <cmath>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
using ComponentList = System::Collections::Generic::List<VeltoEngine::Component*>;
using CanvasList = System::Collections::Generic::List<VeltoEngine::Canvas*>;

bool IsLive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

/// The object's components that implement `Interface`, in component order, into `list`.
template <class Interface>
void ComponentsImplementing(VeltoEngine::Component* on, ComponentList* list) {
  on->GetComponentsIntoList(RuntimeApi::GetTypeObject(ClassOf<Interface>()), reinterpret_cast<ManagedObject*>(list));
}

template <class Interface>
Interface* AsInterface(VeltoEngine::Component* component) {
  return ManagedCast<Interface>(reinterpret_cast<ManagedObject*>(component));
}

// Relabels the pointer without adjusting it, so queueing and unqueueing present the same address
// for the same graphic.
IUICanvasElement* AsElement(UIGraphic* graphic) { return reinterpret_cast<IUICanvasElement*>(graphic); }
}  // namespace

void UIGraphic::Ctor() {
  m_Color = VeltoEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
  m_RaycastTarget = true;
  // An existing runner is kept. It has to be initialised with this graphic before FadeColor starts
  // a tween on it.
  if (!m_ColorTweenRunner) m_ColorTweenRunner = RuntimeApi::New<UITweenRunner<UIColorTween>>();
  m_ColorTweenRunner->Init(this);
  // Makes ApplyGeometry take the GenerateMeshLegacy path unless something clears the flag.
  m_UseLegacyMeshFill = true;
}

// --- cached components ---------------------------------------------------------------------------

VeltoEngine::Material* UIGraphic::get_defaultUIMaterialBody() {
  // Held in a static, so the graphics that use the default share one material.
  if (!IsLive(s_DefaultUIMaterial)) s_DefaultUIMaterial = VeltoEngine::Canvas::GetDefaultCanvasMaterial();
  return s_DefaultUIMaterial;
}

VeltoEngine::RectTransform* UIGraphic::get_rectTransform() {
  // A plain null test, unlike the liveness tests of the other cached components: once found, the
  // transform is not looked up again.
  if (!m_RectTransform) m_RectTransform = GetComponentGeneric<VeltoEngine::RectTransform>();
  return m_RectTransform;
}

VeltoEngine::Canvas* UIGraphic::get_canvas() {
  // The search can come back empty, so callers still have to allow for a null canvas.
  if (!IsLive(m_Canvas)) FindCanvas();
  return m_Canvas;
}

VeltoEngine::CanvasRenderer* UIGraphic::get_canvasRenderer() {
  if (!IsLive(m_CanvasRenderer)) m_CanvasRenderer = GetComponentGeneric<VeltoEngine::CanvasRenderer>();
  return m_CanvasRenderer;
}

VeltoEngine::Mesh* UIGraphic::get_sharedMeshBody() {
  // One scratch mesh serves all graphics. Its contents belong to whichever graphic rebuilt last,
  // so a rebuild must fill it and hand it to the renderer without another rebuild in between.
  if (!IsLive(s_SharedMesh)) {
    s_SharedMesh = RuntimeApi::New<VeltoEngine::Mesh>();
    s_SharedMesh->set_name(MakeManagedString(kSharedMeshName));
    s_SharedMesh->set_hideFlags(VeltoEngine::HideFlags::HideAndDontSave);
  }
  return s_SharedMesh;
}

void UIGraphic::FindCanvas() {
  CanvasList* list = UIListPool<VeltoEngine::Canvas*>::Get();
  get_gameObject()->GetComponentsInParentIntoListGeneric<VeltoEngine::Canvas>(false,
                                                                              reinterpret_cast<ManagedObject*>(list));
  if (list->get_Count() == 0) {
    m_Canvas = nullptr;
  } else {
    for (int32_t i = 0; i < list->get_Count(); ++i) {
      VeltoEngine::Canvas* candidate = list->get_Item(i);
      // The first active and enabled canvas in list order wins, and disabled ones are passed over.
      if (candidate->get_isActiveAndEnabled()) {
        m_Canvas = candidate;
        break;
      }
    }
  }
  UIListPool<VeltoEngine::Canvas*>::Release(list);
}

// --- dirty marking -------------------------------------------------------------------------------

void UIGraphic::MarkAllDirtyBody() {
  // The three calls check IsActive themselves, so on an inactive graphic this does nothing.
  MarkLayoutDirty();
  MarkVerticesDirty();
  MarkMaterialDirty();
}

void UIGraphic::MarkLayoutDirtyBody() {
  // Nothing is recorded while inactive. OnEnableBody marks everything dirty, which covers changes
  // made in the meantime.
  if (!IsActive()) return;
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
  if (m_OnLayoutDirty) m_OnLayoutDirty->Invoke();
}

void UIGraphic::MarkVerticesDirtyBody() {
  if (!IsActive()) return;
  // The flag says what to redo and the queue entry makes the rebuild happen, so both are needed.
  // The callback runs last, once both are in place.
  m_VerticesDirty = true;
  UICanvasUpdateQueue::RegisterForGraphicRebuild(AsElement(this));
  if (m_OnVerticesDirty) m_OnVerticesDirty->Invoke();
}

void UIGraphic::MarkMaterialDirtyBody() {
  if (!IsActive()) return;
  m_MaterialDirty = true;
  UICanvasUpdateQueue::RegisterForGraphicRebuild(AsElement(this));
  if (m_OnMaterialDirty) m_OnMaterialDirty->Invoke();
}

// --- material ------------------------------------------------------------------------------------

VeltoEngine::Material* UIGraphic::get_materialBody() {
  return VeltoEngine::Object::OperatorNotEqual(m_Material, nullptr) ? m_Material : get_defaultMaterial();
}

void UIGraphic::set_materialBody(VeltoEngine::Material* value) {
  // Assigning the current material again returns here and costs no rebuild.
  if (VeltoEngine::Object::OperatorEqual(m_Material, value)) return;
  m_Material = value;
  MarkMaterialDirty();
}

VeltoEngine::Material* UIGraphic::get_renderMaterialBody() {
  ComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  ComponentsImplementing<IMaterialModifier>(this, components);
  VeltoEngine::Material* current = get_material();
  // The modifiers form a chain in component order. With modifiers A and then B, the result is B
  // applied to what A returned.
  for (int32_t i = 0; i < components->get_Count(); ++i)
    current = AsInterface<IMaterialModifier>(components->get_Item(i))->ModifyMaterial(current);
  UIListPool<VeltoEngine::Component*>::Release(components);
  return current;
}

// --- rebuilding ----------------------------------------------------------------------------------

void UIGraphic::RebuildBody(UIRebuildStage update) {
  // Returning before the flags are cleared keeps the work pending, so a culled graphic is brought
  // up to date by a later rebuild once it is no longer culled.
  if (get_canvasRenderer()->get_cull()) return;
  if (update != UIRebuildStage::BeforeRender) return;
  if (m_VerticesDirty) {
    // Geometry and material are tracked apart, so a change of material alone does not regenerate
    // the mesh.
    ApplyGeometry();
    m_VerticesDirty = false;
  }
  if (m_MaterialDirty) {
    ApplyMaterial();
    m_MaterialDirty = false;
  }
}

void UIGraphic::ApplyMaterialBody() {
  if (!IsActive()) return;
  VeltoEngine::CanvasRenderer* renderer = get_canvasRenderer();
  // The renderer needs a material slot before slot 0 is filled.
  renderer->set_materialCount(1);
  renderer->SetMaterial(get_renderMaterial(), 0);
  renderer->SetTexture(get_mainTexture());
}

void UIGraphic::ApplyGeometryBody() {
  if (m_UseLegacyMeshFill)
    GenerateMeshLegacy();
  else
    GenerateMesh();
}

bool UIGraphic::HasDrawableRect() {
  VeltoEngine::RectTransform* rect = get_rectTransform();
  if (!rect) return false;
  const VeltoEngine::Rect r = rect->get_rect();
  // A zero size still counts as drawable, so 0 x 50 passes while -1 x 50 does not.
  return r.width >= 0.0f && r.height >= 0.0f;  // false for NaN
}

void UIGraphic::GenerateMesh() {
  // The helper is shared, so a rectangle that cannot be drawn must clear it, or another graphic's
  // vertices would show up here. The modifiers below run either way and may add geometry to the
  // empty helper.
  if (HasDrawableRect())
    OnPopulateMesh(s_VertexHelper);
  else
    s_VertexHelper->Clear();
  ComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  ComponentsImplementing<IMeshModifier>(this, components);
  for (int32_t i = 0; i < components->get_Count(); ++i)
    AsInterface<IMeshModifier>(components->get_Item(i))->ModifyMesh(s_VertexHelper);
  UIListPool<VeltoEngine::Component*>::Release(components);
  // Comes after the modifiers, since the mesh takes whatever the helper holds at this point.
  s_VertexHelper->ApplyToMesh(get_sharedMesh());
  get_canvasRenderer()->SetMesh(get_sharedMesh());
}

void UIGraphic::GenerateMeshLegacy() {
  // Same steps as GenerateMesh, except that the modifiers edit the shared mesh directly instead of
  // the vertex helper.
  if (HasDrawableRect())
    OnPopulateMeshLegacy(get_sharedMesh());
  else
    get_sharedMesh()->ClearAll();
  ComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  ComponentsImplementing<IMeshModifier>(this, components);
  for (int32_t i = 0; i < components->get_Count(); ++i)
    AsInterface<IMeshModifier>(components->get_Item(i))->ModifyMeshLegacy(get_sharedMesh());
  UIListPool<VeltoEngine::Component*>::Release(components);
  get_canvasRenderer()->SetMesh(get_sharedMesh());
}

void UIGraphic::OnPopulateMeshLegacyBody(VeltoEngine::Mesh* m) {
  // Routes the legacy path through OnPopulateMesh, so a subclass that overrides just that method
  // draws the same in both paths.
  OnPopulateMesh(s_VertexHelper);
  s_VertexHelper->ApplyToMesh(m);
}

void UIGraphic::OnPopulateMeshBody(VertexHelper* vh) {
  const VeltoEngine::Rect r = GetPixelSnappedRect();
  // Opposite corners of the quad: a rectangle at (-50, -20) sized 100 x 40 runs from there to (50,
  // 20).
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const VeltoEngine::Color32 c = VeltoEngine::Color32::FromColor(m_Color);
  vh->Clear();
  // Corners go bottom left, top left, top right, bottom right. The two triangles below share the
  // diagonal from 0 to 2 and wind the same way, so reordering the vertices means changing the
  // indices too.
  vh->AddVertexShort(VeltoEngine::Vector3{x0, y0, 0.0f}, c, VeltoEngine::Vector2{0.0f, 0.0f});
  vh->AddVertexShort(VeltoEngine::Vector3{x0, y1, 0.0f}, c, VeltoEngine::Vector2{0.0f, 1.0f});
  vh->AddVertexShort(VeltoEngine::Vector3{x1, y1, 0.0f}, c, VeltoEngine::Vector2{1.0f, 1.0f});
  vh->AddVertexShort(VeltoEngine::Vector3{x1, y0, 0.0f}, c, VeltoEngine::Vector2{1.0f, 0.0f});
  vh->AddTriangle(0, 1, 2);
  vh->AddTriangle(2, 3, 0);
}

// --- raycast -------------------------------------------------------------------------------------

bool UIGraphic::RaycastBody(VeltoEngine::Vector2 sp, VeltoEngine::Camera* eventCamera) {
  // Climbs from this graphic through its parents and lets each raycast filter on the way veto the
  // point. Without a veto the point is a hit.
  if (!get_isActiveAndEnabled()) return false;
  VeltoEngine::Transform* t = get_transform();
  bool ignoreParentGroups = false;
  ComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  while (t) {
    bool continueWalk = true;
    components->Clear();
    t->get_gameObject()->GetComponentsIntoListGeneric<VeltoEngine::Component>(
        reinterpret_cast<ManagedObject*>(components));
    for (int32_t i = 0; i < components->get_Count(); ++i) {
      VeltoEngine::Component* component = components->get_Item(i);
      // A canvas that overrides sorting ends the climb after its own object. The remaining
      // components on that object are still asked.
      if (auto* canvas = ManagedCast<VeltoEngine::Canvas>(reinterpret_cast<ManagedObject*>(component)))
        if (canvas->get_overrideSorting()) continueWalk = false;
      auto* filter = AsInterface<VeltoEngine::IRaycastFilter>(component);
      if (!filter) continue;
      if (auto* group = ManagedCast<VeltoEngine::CanvasGroup>(reinterpret_cast<ManagedObject*>(component))) {
        // Once a group asks to ignore parent groups, later groups have no say. Filters that are
        // not groups are still consulted up to the end of the climb.
        if (ignoreParentGroups) continue;
        ignoreParentGroups = group->get_ignoreParentGroups();
      }
      if (!filter->IsValidRaycastPoint(sp, eventCamera)) {
        // The early exit has to return the list to the pool as well.
        UIListPool<VeltoEngine::Component*>::Release(components);
        return false;
      }
    }
    t = continueWalk ? t->get_parent() : nullptr;
  }
  UIListPool<VeltoEngine::Component*>::Release(components);
  return true;
}

// --- pixels and fades ----------------------------------------------------------------------------

VeltoEngine::Rect UIGraphic::GetPixelSnappedRect() {
  VeltoEngine::Canvas* c = get_canvas();
  // Pixel snapping applies when a live canvas asks for it; otherwise the raw rectangle is used.
  if (IsLive(c) && c->get_pixelPerfect())
    return VeltoEngine::RectTransformUtility::PixelAdjustRect(get_rectTransform(), c);
  return get_rectTransform()->get_rect();
}

VeltoEngine::Vector2 UIGraphic::SnapPointToPixels(VeltoEngine::Vector2 point) {
  VeltoEngine::Canvas* c = get_canvas();
  if (IsLive(c) && c->get_pixelPerfect())
    return VeltoEngine::RectTransformUtility::PixelAdjustPoint(point, get_transform(), c);
  return point;
}

void UIGraphic::FadeColor(VeltoEngine::Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
                          bool useRgb) {
  VeltoEngine::CanvasRenderer* renderer = get_canvasRenderer();
  if (VeltoEngine::Object::OperatorEqual(renderer, nullptr) || (!useRgb && !useAlpha)) return;
  const VeltoEngine::Color current = renderer->GetColor();
  // Exact comparison of all four channels, whichever of them the fade would touch. A fade to the
  // colour already shown starts no tween.
  if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b &&
      current.a == targetColor.a)
    return;
  // The case with neither channel group has already returned, so the last branch can only mean
  // alpha alone.
  const UIColorTweenMode mode = useRgb && useAlpha ? UIColorTweenMode::AllChannels
                                : useRgb           ? UIColorTweenMode::RgbOnly
                                                   : UIColorTweenMode::AlphaOnly;
  UIColorTween tween{};
  tween.set_duration(duration);
  tween.set_startColor(current);
  tween.set_targetColor(targetColor);
  // The tween writes to the renderer and leaves m_Color alone, so the mesh is not rebuilt during a
  // fade. The renderer pointer is captured by value because the callback outlives this call.
  tween.AddOnChangedCallback(System::MakeCallableDelegate<VeltoEngine::EventActionOf<VeltoEngine::Color>>(
      [renderer](VeltoEngine::Color color) { renderer->SetColor(color); }));
  tween.set_ignoreTimeScale(ignoreTimeScale);
  tween.set_tweenMode(mode);
  m_ColorTweenRunner->StartTween(tween);
}

// --- component hooks -----------------------------------------------------------------------------

void UIGraphic::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  // The canvas is searched for afresh before registering, because the hierarchy may have changed
  // while the graphic was disabled.
  FindCanvas();
  UIGraphicRegistry::Register(get_canvas(), this);
  if (!IsLive(s_WhiteTexture)) s_WhiteTexture = VeltoEngine::Texture2D::get_whiteTexture();
  MarkAllDirty();
}

void UIGraphic::OnDisableBody() {
  UIGraphicRegistry::Unregister(get_canvas(), this);
  // Drops any queued rebuild so that the queue does not keep a disabled graphic.
  UICanvasUpdateQueue::UnregisterForRebuild(AsElement(this));
  if (VeltoEngine::CanvasRenderer* renderer = get_canvasRenderer(); IsLive(renderer)) renderer->Clear();
  // Calls the rebuilder directly because MarkLayoutDirty does nothing on an inactive graphic, yet
  // the layout still has to close the gap.
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
  UIComponentBase::OnDisableBody();
}

void UIGraphic::OnRectTransformDimensionsChangeBody() {
  if (!get_gameObject()->get_activeInHierarchy()) return;
  MarkVerticesDirty();
  // A resize during a layout pass is usually the result of that pass, so marking the layout again
  // would request another one. The vertices are stale in either case.
  if (!UICanvasUpdateQueue::IsRebuildingLayout()) MarkLayoutDirty();
}

void UIGraphic::OnBeforeTransformParentChangedBody() {
  // Runs while the cached canvas is still the old one, which is where the registry entry lives.
  // The layout mark likewise has to reach the old parents before the move.
  UIGraphicRegistry::Unregister(get_canvas(), this);
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void UIGraphic::OnTransformParentChangedBody() {
  UIComponentBase::OnTransformParentChangedBody();
  // Cleared even when inactive, so that a later get_canvas searches the new parents instead of
  // returning the old canvas.
  m_Canvas = nullptr;
  if (!IsActive()) return;
  FindCanvas();
  UIGraphicRegistry::Register(get_canvas(), this);
  MarkAllDirty();
}

void UIGraphic::OnDidApplyAnimationPropertiesBody() { MarkAllDirty(); }

void UIGraphic::OnCanvasHierarchyChangedBody() {
  // Kept because the registry entry sits under this canvas and the field is about to be replaced.
  VeltoEngine::Canvas* previous = m_Canvas;
  m_Canvas = nullptr;
  if (!IsActive()) return;
  FindCanvas();
  // If the search finds the same canvas, the registration is still right and stays untouched.
  if (VeltoEngine::Object::OperatorNotEqual(previous, m_Canvas)) {
    UIGraphicRegistry::Unregister(previous, this);
    if (IsActive()) UIGraphicRegistry::Register(get_canvas(), this);
  }
}

// --- registry ------------------------------------------------------------------------------------

void UIGraphicRegistry::RegisterBody(VeltoEngine::Canvas* c, UIGraphic* graphic) {
  // A graphic without a canvas is simply not registered, so callers need no check of their own.
  if (VeltoEngine::Object::OperatorEqual(c, nullptr)) return;
  UIIndexedSet<UIGraphic*>* graphics = nullptr;
  if (get_instance()->m_Graphics->TryGetValue(c, graphics)) {
    // A repeated registration of the same graphic under one canvas leaves a single entry.
    graphics->AddUnique(graphic);
    return;
  }
  graphics = RuntimeApi::New<UIIndexedSet<UIGraphic*>>();
  // The set was created just now, so no duplicate check is needed.
  graphics->Add(graphic);
  get_instance()->m_Graphics->Add(c, graphics);
}

void UIGraphicRegistry::UnregisterBody(VeltoEngine::Canvas* c, UIGraphic* graphic) {
  if (VeltoEngine::Object::OperatorEqual(c, nullptr)) return;
  UIIndexedSet<UIGraphic*>* graphics = nullptr;
  // The set stays in the map even when this removes its last graphic, and the next registration
  // under that canvas reuses it.
  if (get_instance()->m_Graphics->TryGetValue(c, graphics)) graphics->Remove(graphic);
}

UIIndexedSet<UIGraphic*>* UIGraphicRegistry::GetGraphicsBody(VeltoEngine::Canvas* canvas) {
  UIIndexedSet<UIGraphic*>* graphics = nullptr;
  // Hands out the registry's own set, not a copy, so it changes as graphics register and
  // unregister.
  if (get_instance()->m_Graphics->TryGetValue(canvas, graphics)) return graphics;
  // A shared fallback that spares callers a null check. It must stay empty, so callers must not
  // add to it.
  return s_EmptyList;
}

}  // namespace VeltoEngine::UI
