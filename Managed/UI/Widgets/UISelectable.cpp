/*
 * Drives the visual state of a UI widget and the directional focus search between widgets. Pointer
 * and selection handlers record flags, then recompute the current state from them; a separate step
 * overlays Disabled and hands the result to a colour tween, a sprite swap or an animator trigger.
 * Enabling a widget adds it to the shared s_Selectables list and disabling removes it, and that
 * list is what the navigation search scans. Move events pick a neighbour, either wired explicitly
 * or scored by direction and distance, and write it into the event as the new selected object.
 */
#include "Managed/UI/Widgets/UISelectable.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
namespace ES = VeltoEngine::EventSystems;
using CanvasGroupList = System::Collections::Generic::List<VeltoEngine::CanvasGroup*>;

bool SameObject(VeltoEngine::Object* a, VeltoEngine::Object* b) { return VeltoEngine::Object::OperatorEqual(a, b); }

// Takes channels on a 0 to 255 scale and returns them as fractions, so 128 becomes about 0.502.
VeltoEngine::Color Channel255(float r, float g, float b, float a) {
  return VeltoEngine::Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

bool HasText(ManagedString* text) { return text && text->GetLength() > 0; }
}  // namespace

// --- records -------------------------------------------------------------------------------------

UIColorBlock UIColorBlock::get_defaultColorBlock() {
  UIColorBlock block{};
  block.m_NormalColor = Channel255(255, 255, 255, 255);
  block.m_HighlightedColor = Channel255(245, 245, 245, 255);
  block.m_PressedColor = Channel255(200, 200, 200, 255);
  block.m_DisabledColor = Channel255(200, 200, 200, 128);
  block.m_ColorMultiplier = 1.0f;
  block.m_FadeDuration = 0.1f;
  return block;
}

// Floats are compared exactly here, so a fade duration that differs only by rounding makes two
// blocks unequal.
bool UIColorBlock::EqualsBlock(UIColorBlock other) {
  return VeltoEngine::Color::OperatorEqual(m_NormalColor, other.m_NormalColor) &&
         VeltoEngine::Color::OperatorEqual(m_HighlightedColor, other.m_HighlightedColor) &&
         VeltoEngine::Color::OperatorEqual(m_PressedColor, other.m_PressedColor) &&
         VeltoEngine::Color::OperatorEqual(m_DisabledColor, other.m_DisabledColor) &&
         m_ColorMultiplier == other.m_ColorMultiplier && m_FadeDuration == other.m_FadeDuration;
}

// The class check must come before unboxing, because the payload is read as a UIColorBlock without
// further checks. Null and boxed values of other types compare unequal.
bool UIColorBlock::Equals(ManagedObject* obj) {
  if (!obj || obj->m_Class != ClassOf<UIColorBlock>()) return false;
  return EqualsBlock(*UnboxedValue<UIColorBlock>(obj));
}

int32_t UIColorBlock::GetHashCode() {
  // Over the whole value, as the runtime hashes a value without its own hash.
  uint32_t words[sizeof(UIColorBlock) / sizeof(uint32_t)];
  std::memcpy(words, this, sizeof words);
  // The sum is kept unsigned so that overflow wraps; the same arithmetic on a signed integer would
  // be undefined.
  uint32_t hash = 0;
  for (uint32_t word : words) hash = hash * 31u + word;
  return static_cast<int32_t>(hash);
}

// Links are compared by object identity, so two navigations match only if they point at the same
// neighbours.
bool UINavigation::EqualsNavigation(UINavigation other) {
  return m_Mode == other.m_Mode && SameObject(m_SelectOnUp, other.m_SelectOnUp) &&
         SameObject(m_SelectOnDown, other.m_SelectOnDown) && SameObject(m_SelectOnLeft, other.m_SelectOnLeft) &&
         SameObject(m_SelectOnRight, other.m_SelectOnRight);
}

bool UISpriteState::EqualsSprites(UISpriteState other) {
  return SameObject(m_HighlightedSprite, other.m_HighlightedSprite) &&
         SameObject(m_PressedSprite, other.m_PressedSprite) && SameObject(m_DisabledSprite, other.m_DisabledSprite);
}

// --- construction and properties -----------------------------------------------------------------

void Selectable::Ctor() {
  m_Navigation = UINavigation::get_defaultNavigation();
  m_Transition = UITransition::ColorTint;
  m_Colors = UIColorBlock::get_defaultColorBlock();
  // DoStateTransitionBody and InstantClearStateBody read trigger names whatever the transition
  // mode is, so this object has to exist even for widgets that only tint.
  m_AnimationTriggers = RuntimeApi::New<UIAnimationTriggers>();
  m_Interactable = true;
  // Starts out permissive; OnCanvasGroupChangedBody lowers it once an enclosing group forbids
  // interaction.
  m_GroupsAllowInteraction = true;
  m_CurrentSelectionState = UISelectionState::Normal;
  m_CanvasGroupCache = RuntimeApi::New<CanvasGroupList>();
}

void Selectable::set_interactable(bool value) {
  // Setting the value it already has ends here, with no selection change and no property
  // notification.
  if (!UIPropertySetter::SetValue(m_Interactable, value)) return;
  ES::EventSystem* current = ES::EventSystem::get_current();
  if (m_Interactable && VeltoEngine::Object::ImplicitToBool(current) &&
      VeltoEngine::Object::ImplicitToBool(current->get_currentSelectedGameObject()) &&
      SameObject(current->get_currentSelectedGameObject(), get_gameObject()))
    current->SetSelectedGameObjectAlone(nullptr);
  OnSetProperty();
}

// --- component hooks -----------------------------------------------------------------------------

void Selectable::AwakeBody() {
  // A graphic that is already assigned wins; the lookup on the widget's own object is only a
  // fallback.
  if (SameObject(m_TargetGraphic, nullptr)) m_TargetGraphic = GetComponentGeneric<UIGraphic>();
}

void Selectable::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  s_Selectables->Add(this);
  // OnSelectBody records the selection even while the widget is inactive, so a widget selected
  // before it was enabled comes up Highlighted instead of Normal.
  m_CurrentSelectionState = m_HasSelection ? UISelectionState::Highlighted : UISelectionState::Normal;
  // Passing true skips the fade, so the widget appears in its proper look at once.
  InternalEvaluateAndTransitionToSelectionState(true);
}

void Selectable::OnDisableBody() {
  // Leaving the list first means FindSelectable on other widgets can no longer pick this one.
  s_Selectables->Remove(this);
  InstantClearState();
  UIComponentBase::OnDisableBody();
}

// Walks from this object towards the root and lets canvas groups decide whether interaction is
// allowed. A non-interactable group forbids it and ends the walk; a group that ignores its parents
// ends the walk without forbidding. For example, if the widget's own group is interactable and
// ignores parents, a non-interactable group on the parent has no effect.
void Selectable::OnCanvasGroupChangedBody() {
  bool allow = true;
  VeltoEngine::Transform* t = get_transform();
  while (t) {
    t->get_gameObject()->GetComponentsIntoListGeneric<VeltoEngine::CanvasGroup>(
        reinterpret_cast<ManagedObject*>(m_CanvasGroupCache));
    bool stop = false;
    // The loop does not break early, so every group on the same object is examined before the walk
    // stops.
    for (int32_t i = 0; i < m_CanvasGroupCache->get_Count(); ++i) {
      VeltoEngine::CanvasGroup* group = m_CanvasGroupCache->get_Item(i);
      if (!group->get_interactable()) {
        allow = false;
        stop = true;
      }
      if (group->get_ignoreParentGroups()) stop = true;
    }
    if (stop) break;
    t = t->get_parent();
  }
  // Notifies only when the combined answer flips, so group changes that leave it the same cost no
  // transition.
  if (allow != m_GroupsAllowInteraction) {
    m_GroupsAllowInteraction = allow;
    OnSetProperty();
  }
}

// --- state evaluation ----------------------------------------------------------------------------

bool Selectable::IsHighlighted(ES::UIEventDataBase* eventData) {
  if (!IsActive() || IsPressed()) return false;
  const bool selected = m_HasSelection;
  if (auto* pointer = ManagedCast<ES::UIPointerEventData>(reinterpret_cast<ManagedObject*>(eventData))) {
    VeltoEngine::GameObject* press = pointer->get_pointerPress();
    VeltoEngine::GameObject* self = get_gameObject();
    // Selection alone is enough. Otherwise a widget pressed and then dragged off stays
    // highlighted, and a hovered one is highlighted when no other object holds the press. Dragging
    // from widget A onto widget B therefore leaves B unhighlighted, because the press object is A.
    return selected || (m_IsPointerDown && !m_IsPointerInside && SameObject(press, self)) ||
           (!m_IsPointerDown && m_IsPointerInside && SameObject(press, self)) ||
           (!m_IsPointerDown && m_IsPointerInside && SameObject(press, nullptr));
  }
  // Events without pointer data, such as select and deselect, carry no press object, so hovering
  // is sufficient.
  return selected || m_IsPointerInside;
}

void Selectable::UpdateSelectionState(ES::UIEventDataBase* eventData) {
  if (IsPressed())
    m_CurrentSelectionState = UISelectionState::Pressed;
  else if (IsHighlighted(eventData))
    m_CurrentSelectionState = UISelectionState::Highlighted;
  else
    m_CurrentSelectionState = UISelectionState::Normal;
}

void Selectable::EvaluateAndTransitionToSelectionState(ES::UIEventDataBase* eventData) {
  // While inactive, the handlers' flags still change but the stored state and the visuals do not.
  if (!IsActive()) return;
  UpdateSelectionState(eventData);
  InternalEvaluateAndTransitionToSelectionState(false);
}

// Disabled is overlaid on a local copy and never written to m_CurrentSelectionState. When the
// widget becomes interactable again, the stored pointer or selection state is still there to show.
void Selectable::InternalEvaluateAndTransitionToSelectionState(bool instant) {
  UISelectionState state = m_CurrentSelectionState;
  if (IsActive() && !IsInteractable()) state = UISelectionState::Disabled;
  DoStateTransition(state, instant);
}

void Selectable::DoStateTransitionBody(UISelectionState state, bool instant) {
  VeltoEngine::Color tint{0.0f, 0.0f, 0.0f, 1.0f};
  // Normal has no sprite of its own, so it leaves this null and the swap passes null as the
  // override.
  VeltoEngine::Sprite* sprite = nullptr;
  ManagedString* trigger = MakeManagedString("");
  switch (state) {
    case UISelectionState::Normal:
      tint = m_Colors.get_normalColor();
      trigger = m_AnimationTriggers->get_normalTrigger();
      break;
    case UISelectionState::Highlighted:
      tint = m_Colors.get_highlightedColor();
      sprite = m_SpriteState.get_highlightedSprite();
      trigger = m_AnimationTriggers->get_highlightedTrigger();
      break;
    case UISelectionState::Pressed:
      tint = m_Colors.get_pressedColor();
      sprite = m_SpriteState.get_pressedSprite();
      trigger = m_AnimationTriggers->get_pressedTrigger();
      break;
    case UISelectionState::Disabled:
      tint = m_Colors.get_disabledColor();
      sprite = m_SpriteState.get_disabledSprite();
      trigger = m_AnimationTriggers->get_disabledTrigger();
      break;
  }
  // Nothing is applied while the object is inactive in the hierarchy, whichever transition mode is
  // set.
  if (!get_gameObject()->get_activeInHierarchy()) return;
  switch (m_Transition) {
    case UITransition::ColorTint: {
      const float m = m_Colors.get_colorMultiplier();
      // The multiplier scales alpha as well and nothing is clamped here. With a multiplier of 2,
      // the default disabled alpha of 128/255 becomes about 1.004.
      StartColorTween(VeltoEngine::Color{tint.r * m, tint.g * m, tint.b * m, tint.a * m}, instant);
      break;
    }
    case UITransition::SpriteSwap: DoSpriteSwap(sprite); break;
    case UITransition::Animation: TriggerAnimation(trigger); break;
    case UITransition::None: break;
  }
}

// Drops all pointer and selection flags and resets the visuals without a fade. The tint goes to
// plain white, not to the configured normal colour. m_CurrentSelectionState is left alone;
// OnEnableBody recomputes it.
void Selectable::InstantClearStateBody() {
  ManagedString* normal = m_AnimationTriggers->get_normalTrigger();
  m_IsPointerInside = false;
  m_IsPointerDown = false;
  m_HasSelection = false;
  switch (m_Transition) {
    case UITransition::ColorTint: StartColorTween(VeltoEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}, true); break;
    case UITransition::SpriteSwap: DoSpriteSwap(nullptr); break;
    case UITransition::Animation: TriggerAnimation(normal); break;
    case UITransition::None: break;
  }
}

void Selectable::StartColorTween(VeltoEngine::Color targetColor, bool instant) {
  if (SameObject(m_TargetGraphic, nullptr)) return;
  m_TargetGraphic->FadeColor(targetColor, instant ? 0.0f : m_Colors.get_fadeDuration(), true, true, true);
}

void Selectable::DoSpriteSwap(VeltoEngine::Sprite* newSprite) {
  Image* target = get_image();
  if (SameObject(target, nullptr)) return;
  target->set_overrideSprite(newSprite);
}

void Selectable::TriggerAnimation(ManagedString* triggername) {
  VeltoEngine::Animator* animator = get_animator();
  // An empty trigger name returns before the resets below, so it leaves triggers already pending
  // on the animator untouched.
  if (SameObject(animator, nullptr) || !animator->get_isActiveAndEnabled() ||
      SameObject(animator->get_runtimeAnimatorController(), nullptr) || !HasText(triggername))
    return;
  // A trigger stays set until a transition consumes it, so all of them are cleared first;
  // otherwise a leftover one could later pull the animator into an outdated state.
  animator->ResetTrigger(m_AnimationTriggers->get_normalTrigger());
  animator->ResetTrigger(m_AnimationTriggers->get_pressedTrigger());
  animator->ResetTrigger(m_AnimationTriggers->get_highlightedTrigger());
  animator->ResetTrigger(m_AnimationTriggers->get_disabledTrigger());
  animator->SetTrigger(triggername);
}

// --- handlers ------------------------------------------------------------------------------------

void Selectable::OnPointerDownBody(ES::UIPointerEventData* eventData) {
  if (eventData->button != ES::UIPointerButton::Left) return;
  ES::EventSystem* current = ES::EventSystem::get_current();
  if (IsInteractable() && m_Navigation.get_mode() != UINavigationMode::None &&
      VeltoEngine::Object::ImplicitToBool(current))
    current->SetSelectedGameObject(get_gameObject(), eventData);
  // Set even when the widget is not interactable; the Disabled overlay hides the press for as long
  // as that lasts.
  m_IsPointerDown = true;
  EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerUpBody(ES::UIPointerEventData* eventData) {
  // Must filter on the same button as the press handler, or releasing another button would end a
  // left press.
  if (eventData->button != ES::UIPointerButton::Left) return;
  m_IsPointerDown = false;
  EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerEnterBody(ES::UIPointerEventData* eventData) {
  m_IsPointerInside = true;
  EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerExitBody(ES::UIPointerEventData* eventData) {
  m_IsPointerInside = false;
  EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnSelectBody(ES::UIEventData* eventData) {
  m_HasSelection = true;
  EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnDeselectBody(ES::UIEventData* eventData) {
  m_HasSelection = false;
  EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::SelectBody() {
  ES::EventSystem* current = ES::EventSystem::get_current();
  // Does nothing while the event system is in the middle of a selection change, which avoids
  // starting a nested one.
  if (!VeltoEngine::Object::ImplicitToBool(current) || current->get_alreadySelecting()) return;
  current->SetSelectedGameObjectAlone(get_gameObject());
}

// --- navigation ----------------------------------------------------------------------------------

void Selectable::OnMoveBody(ES::UIAxisEventData* eventData) {
  switch (eventData->moveDir) {
    case ES::UIMoveDirection::Left: Navigate(eventData, FindSelectableOnLeft()); break;
    case ES::UIMoveDirection::Up: Navigate(eventData, FindSelectableOnUp()); break;
    case ES::UIMoveDirection::Right: Navigate(eventData, FindSelectableOnRight()); break;
    case ES::UIMoveDirection::Down: Navigate(eventData, FindSelectableOnDown()); break;
    case ES::UIMoveDirection::None: break;
  }
}

void Selectable::Navigate(ES::UIAxisEventData* eventData, Selectable* sel) {
  // Explicitly wired neighbours bypass the filters in FindSelectable, so one may be null or
  // inactive; the event then keeps its selected object.
  if (VeltoEngine::Object::ImplicitToBool(sel) && sel->IsActive()) eventData->set_selectedObject(sel->get_gameObject());
}

// Explicit mode returns the wired neighbour, even if null, without searching. Otherwise bit 1 of
// the mode enables horizontal search and bit 2 vertical search; without the matching bit there is
// no neighbour.
Selectable* Selectable::FindSelectableOnLeftBody() {
  if (m_Navigation.get_mode() == UINavigationMode::Explicit) return m_Navigation.get_selectOnLeft();
  if ((static_cast<int32_t>(m_Navigation.get_mode()) & 1) != 0)
    return FindSelectable(VeltoEngine::Quaternion::RotateVector(get_transform()->get_rotation(),
                                                                VeltoEngine::Vector3{-1.0f, 0.0f, 0.0f}));
  return nullptr;
}

Selectable* Selectable::FindSelectableOnRightBody() {
  if (m_Navigation.get_mode() == UINavigationMode::Explicit) return m_Navigation.get_selectOnRight();
  // The direction turns with the widget: rotated 90 degrees about z, its right of (1, 0, 0)
  // becomes (0, 1, 0) in world space.
  if ((static_cast<int32_t>(m_Navigation.get_mode()) & 1) != 0)
    return FindSelectable(
        VeltoEngine::Quaternion::RotateVector(get_transform()->get_rotation(), VeltoEngine::Vector3{1.0f, 0.0f, 0.0f}));
  return nullptr;
}

Selectable* Selectable::FindSelectableOnUpBody() {
  if (m_Navigation.get_mode() == UINavigationMode::Explicit) return m_Navigation.get_selectOnUp();
  if ((static_cast<int32_t>(m_Navigation.get_mode()) & 2) != 0)
    return FindSelectable(
        VeltoEngine::Quaternion::RotateVector(get_transform()->get_rotation(), VeltoEngine::Vector3{0.0f, 1.0f, 0.0f}));
  return nullptr;
}

Selectable* Selectable::FindSelectableOnDownBody() {
  if (m_Navigation.get_mode() == UINavigationMode::Explicit) return m_Navigation.get_selectOnDown();
  if ((static_cast<int32_t>(m_Navigation.get_mode()) & 2) != 0)
    return FindSelectable(VeltoEngine::Quaternion::RotateVector(get_transform()->get_rotation(),
                                                                VeltoEngine::Vector3{0.0f, -1.0f, 0.0f}));
  return nullptr;
}

// Expects a world-space direction and returns the best-scoring enabled widget ahead, or null if
// there is none. Distances run from the point where the direction leaves this widget's rectangle
// to each candidate's centre.
Selectable* Selectable::FindSelectable(VeltoEngine::Vector3 dir) {
  dir = dir.Normalized();
  VeltoEngine::Transform* t = get_transform();
  // The rectangle is defined in local space, so the world direction is rotated back before the
  // edge point is looked up.
  const VeltoEngine::Vector3 localDir =
      VeltoEngine::Quaternion::RotateVector(VeltoEngine::Quaternion::Inverse(t->get_rotation()), dir);
  auto* ownRect = ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(t));
  const VeltoEngine::Vector3 pos =
      t->TransformPoint(GetPointOnRectEdge(ownRect, VeltoEngine::Vector2{localDir.x, localDir.y}));
  float maxScore = -std::numeric_limits<float>::infinity();
  Selectable* bestPick = nullptr;
  for (int32_t i = 0; i < s_Selectables->get_Count(); ++i) {
    Selectable* sel = s_Selectables->get_Item(i);
    if (sel == this || !sel) continue;
    if (!sel->IsInteractable() || sel->m_Navigation.get_mode() == UINavigationMode::None) continue;
    VeltoEngine::Transform* selTransform = sel->get_transform();
    VeltoEngine::Vector3 selCenter{0.0f, 0.0f, 0.0f};
    if (auto* selRect = ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(selTransform))) {
      const VeltoEngine::Rect r = selRect->get_rect();
      selCenter = VeltoEngine::Vector3{r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f};
    }
    const VeltoEngine::Vector3 myVector = VeltoEngine::Vector3::Subtract(selTransform->TransformPoint(selCenter), pos);
    const float dot = VeltoEngine::Vector3::Dot(dir, myVector);
    // Rejects candidates beside or behind the start point. It also rejects one lying exactly on
    // it, whose zero length would otherwise be a divisor below.
    if (!(dot > 0.0f)) continue;
    // Equals the cosine of the angle divided by the distance, so near and well-aligned candidates
    // win. With dir (1, 0), an offset of (100, 0) scores 100/10000 = 0.01, while (40, 30) scores
    // 40/2500 = 0.016 and is preferred.
    const float score = dot / VeltoEngine::Vector3::SquaredLengthOf(myVector);
    // The strict comparison means that on a tie the candidate earlier in the list is kept.
    if (score > maxScore) {
      maxScore = score;
      bestPick = sel;
    }
  }
  return bestPick;
}

VeltoEngine::Vector3 Selectable::GetPointOnRectEdgeBody(VeltoEngine::RectTransform* rect, VeltoEngine::Vector2 dir) {
  if (!rect) return VeltoEngine::Vector3{0.0f, 0.0f, 0.0f};
  if (dir.x != 0.0f || dir.y != 0.0f) {
    // Dividing by the larger component puts the point on the border of the rectangle. A direction
    // of (0.6, 0.8) becomes (0.75, 1); on a 100 by 40 rectangle centred at the origin that gives
    // (37.5, 20), on the top edge. A zero direction skips this division and yields the centre.
    const float scale = std::fmax(std::fabs(dir.x), std::fabs(dir.y));
    dir = VeltoEngine::Vector2{dir.x / scale, dir.y / scale};
  }
  const VeltoEngine::Rect r = rect->get_rect();
  return VeltoEngine::Vector3{r.x + r.width * 0.5f + r.width * dir.x * 0.5f,
                              r.y + r.height * 0.5f + r.height * dir.y * 0.5f, 0.0f};
}

}  // namespace VeltoEngine::UI
