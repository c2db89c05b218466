/*
 * Runs a drop-down: a caption for the current option and a popup list made from a template when
 * the control opens. Show prepares the template, adds an item per option, fits the list to the
 * root canvas and creates a blocker behind it. A toggled item goes through OnItemToggled to
 * set_value and then Hide, while a click on the blocker calls Hide alone. Hide fades the list and
 * destroys it after a delay; m_DropdownList stays set until then, which keeps Show from opening a
 * second list. m_Items keeps the shown items in option order, so an index there is an option
 * index.
 */
#include "Managed/UI/Widgets/Dropdown.h"

#include <string>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::UI {

namespace {
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;
namespace ES = VeltoEngine::EventSystems;
using OptionList = System::Collections::Generic::List<UIDropdownOption*>;

// Engine objects go through this test and not a plain null check, because a pointer can outlast
// the object it names.
bool DropAlive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

int32_t DropClamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

/// The component of the type on the object, added when there is none (or it is dead).
template <class T>
T* GetOrAddComponent(VeltoEngine::GameObject* go) {
  T* found = go->GetComponentGeneric<T>();
  if (!DropAlive(found)) found = go->AddComponentGeneric<T>();
  return found;
}

VeltoEngine::RectTransform* DropRect(VeltoEngine::Transform* t) {
  return t ? ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(t)) : nullptr;
}

void LogWithContext(const char* message, VeltoEngine::Object* context) {
  VeltoEngine::Debug::LogErrorWithContext(MakeManagedString(message), context);
}
}  // namespace

// --- items ---------------------------------------------------------------------------------------

void UIDropdownItem::OnPointerEnterBody(ES::UIPointerEventData* eventData) {
  (void)eventData;
  // Hovering moves the selection, so pointer and key navigation act on the same item. Without a
  // live event system nothing happens.
  ES::EventSystem* system = ES::EventSystem::get_current();
  if (!DropAlive(system)) return;
  system->SetSelectedGameObject(get_gameObject(), system->get_baseEventDataCache());
}

void UIDropdownItem::OnCancelBody(ES::UIEventData* eventData) {
  (void)eventData;
  // The item keeps no reference to its drop-down and searches its parents for it, so the list has
  // to stay below the drop-down in the hierarchy.
  Dropdown* dropdown = GetComponentInParentGeneric<Dropdown>();
  if (DropAlive(dropdown)) dropdown->Hide();
}

// --- value and options ---------------------------------------------------------------------------

void Dropdown::set_value(int32_t value) {
  const int32_t count = get_options()->get_Count();
  // While playing, an unchanged value raises no event, and an empty option list leaves m_Value
  // alone.
  if (VeltoEngine::Application::get_isPlaying() && (value == m_Value || count == 0)) return;
  // With 3 options a value of 7 is stored as 2, and the listeners get that 2. They run last, when
  // the caption already shows the new option.
  m_Value = DropClamp(value, 0, count - 1);
  RefreshCaption();
  m_OnValueChanged->Invoke(m_Value);
}

// The options are appended and m_Value stays as it is. A list that is already open keeps its items
// until the next Show.
void Dropdown::AddOptions(OptionList* options) {
  for (int32_t i = 0; i < options->get_Count(); ++i) get_options()->Add(options->get_Item(i));
  RefreshCaption();
}

void Dropdown::AddTextOptions(System::Collections::Generic::List<ManagedString*>* options) {
  for (int32_t i = 0; i < options->get_Count(); ++i)
    get_options()->Add(RuntimeApi::New<UIDropdownOption>(options->get_Item(i)));
  RefreshCaption();
}

void Dropdown::AddImageOptions(System::Collections::Generic::List<VeltoEngine::Sprite*>* options) {
  for (int32_t i = 0; i < options->get_Count(); ++i)
    get_options()->Add(RuntimeApi::New<UIDropdownOption>(options->get_Item(i)));
  RefreshCaption();
}

void Dropdown::ClearOptions() {
  get_options()->Clear();
  RefreshCaption();
}

void Dropdown::RefreshCaption() {
  OptionList* options = get_options();
  UIDropdownOption* option = s_EmptyOption;
  // Clamped again because the options can shrink after m_Value was set: value 4 with 2 options
  // left shows option 1, while m_Value stays 4. With no options the caption falls back to
  // s_EmptyOption.
  if (options->get_Count() > 0) option = options->get_Item(DropClamp(m_Value, 0, options->get_Count() - 1));
  if (DropAlive(m_CaptionText))
    m_CaptionText->set_text(option->get_text() ? option->get_text() : MakeManagedString(""));
  if (DropAlive(m_CaptionImage)) {
    m_CaptionImage->set_sprite(option->get_image());
    m_CaptionImage->set_enabled(option->get_image() != nullptr);
  }
}

// --- set-up --------------------------------------------------------------------------------------

void Dropdown::AwakeBody() {
  Selectable::AwakeBody();
  // FadeListBetween uses this runner without a check, so it has to exist before the first fade.
  m_AlphaTweenRunner = RuntimeApi::New<UITweenRunner<UIFloatTween>>();
  m_AlphaTweenRunner->Init(this);
  if (DropAlive(m_CaptionImage)) m_CaptionImage->set_enabled(m_CaptionImage->get_sprite() != nullptr);
  // The template is only a source for lists and stays hidden, apart from the short spells in which
  // ValidateTemplate and Show work on it.
  if (DropAlive(m_Template)) m_Template->get_gameObject()->SetActive(false);
}

// Checks the template and equips it, leaving the result in m_ValidTemplate; Show calls it again on
// each opening until it succeeds. The checks run in order and stop at the first failure, so one
// message is logged per attempt.
void Dropdown::ValidateTemplate() {
  m_ValidTemplate = false;
  if (!DropAlive(m_Template)) {
    LogWithContext(kMissingTemplateMessage, this);
    return;
  }
  VeltoEngine::GameObject* templateObject = m_Template->get_gameObject();
  // Active for the search below, and put back to inactive on both ways out.
  templateObject->SetActive(true);
  Toggle* item = m_Template->GetComponentInChildrenGeneric<Toggle>();
  m_ValidTemplate = true;
  // The item has to be a child and not the template itself, since Show puts the new items under
  // the item's parent.
  if (!DropAlive(item) || VeltoEngine::Object::OperatorEqual(item->get_transform(), m_Template)) {
    m_ValidTemplate = false;
    LogWithContext(kNoItemMessage, m_Template);
  } else if (!DropRect(item->get_transform()->get_parent())) {
    m_ValidTemplate = false;
    LogWithContext(kItemParentMessage, m_Template);
  } else if (DropAlive(m_ItemText) && !m_ItemText->get_transform()->IsChildOf(item->get_transform())) {
    // The item text is optional, but once set it has to lie inside the item, because each shown
    // item needs its own label.
    m_ValidTemplate = false;
    LogWithContext(kItemTextMessage, m_Template);
  } else if (DropAlive(m_ItemImage) && !m_ItemImage->get_transform()->IsChildOf(item->get_transform())) {
    m_ValidTemplate = false;
    LogWithContext(kItemImageMessage, m_Template);
  }
  if (!m_ValidTemplate) {
    templateObject->SetActive(false);
    return;
  }
  // Reached only when the checks have passed, so a failed attempt adds no component and can be
  // repeated. Show finds this component again in the list and takes it as the item template.
  UIDropdownItem* dropdownItem = item->get_gameObject()->AddComponentGeneric<UIDropdownItem>();
  dropdownItem->set_text(m_ItemText);
  dropdownItem->set_image(m_ItemImage);
  dropdownItem->set_toggle(item);
  dropdownItem->set_rectTransform(DropRect(item->get_transform()));
  VeltoEngine::Canvas* popupCanvas = GetOrAddComponent<VeltoEngine::Canvas>(templateObject);
  // The popup gets its own sorting so that it can draw over the rest of the canvas.
  // CreateBlockerBody takes the list's order less one, which gives 29999.
  popupCanvas->set_overrideSorting(true);
  popupCanvas->set_sortingOrder(30000);
  GetOrAddComponent<GraphicRaycaster>(templateObject);
  // FadeList and SetListAlpha work through this group; without it the list would appear and vanish
  // with no fade.
  GetOrAddComponent<VeltoEngine::CanvasGroup>(templateObject);
  templateObject->SetActive(false);
  m_ValidTemplate = true;
}

// --- showing -------------------------------------------------------------------------------------

void Dropdown::Show() {
  // m_DropdownList is also set while a closed list is still fading out, so a click within those
  // 0.15 seconds opens nothing.
  if (!IsActive() || !IsInteractable() || m_DropdownList != nullptr) return;
  if (!m_ValidTemplate) {
    ValidateTemplate();
    if (!m_ValidTemplate) return;
  }
  auto* canvases = RuntimeApi::New<System::Collections::Generic::List<VeltoEngine::Canvas*>>();
  get_gameObject()->GetComponentsInParentIntoListGeneric<VeltoEngine::Canvas>(
      false, reinterpret_cast<ManagedObject*>(canvases));
  if (canvases->get_Count() == 0) return;
  // The first canvas found gives the bounds the list has to fit and the parent for the blocker.
  VeltoEngine::Canvas* rootCanvas = canvases->get_Item(0);

  VeltoEngine::GameObject* templateObject = m_Template->get_gameObject();
  templateObject->SetActive(true);
  m_DropdownList = CreateList(templateObject);
  m_DropdownList->set_name(MakeManagedString(kListName));
  m_DropdownList->SetActive(true);
  VeltoEngine::RectTransform* listRect = DropRect(m_DropdownList->get_transform());
  listRect->SetParent(m_Template->get_parent(), false);

  UIDropdownItem* itemTemplate = m_DropdownList->GetComponentInChildrenGeneric<UIDropdownItem>();
  VeltoEngine::RectTransform* content = DropRect(itemTemplate->get_rectTransform()->get_parent());
  itemTemplate->get_gameObject()->SetActive(true);

  const VeltoEngine::Rect contentRect = content->get_rect();
  const VeltoEngine::Rect itemRect = itemTemplate->get_rectTransform()->get_rect();
  const Vector3 p = itemTemplate->get_rectTransform()->get_localPosition();
  // The gaps between the item's edges and the content's edges. With content from -14 to 14 and an
  // item from -10 to 10 at p.y 0, offsetMin is -10 + 14 = 4 and offsetMax is 10 - 14 = -4.
  const float offsetMin = itemRect.y - contentRect.y + p.y;
  const float offsetMax = (itemRect.y + itemRect.height) - (contentRect.y + contentRect.height) + p.y;
  const float itemSize = itemRect.height;

  m_Items->Clear();
  Toggle* prev = nullptr;
  OptionList* options = get_options();
  for (int32_t i = 0; i < options->get_Count(); ++i) {
    UIDropdownItem* item = AddListItem(options->get_Item(i), itemTemplate, m_Items);
    if (!item) continue;
    Toggle* toggle = item->get_toggle();
    // Set before the listener is added; otherwise marking the current option would count as a
    // choice and close the list.
    toggle->set_isOn(i == m_Value);
    toggle->onValueChanged->AddListener(System::MakeCallableDelegate<VeltoEngine::EventActionOf<bool>>(
        [this, toggle](bool) { OnItemToggled(toggle); }));
    if (toggle->get_isOn()) toggle->Select();
    if (prev) {
      // Links neighbours into a chain in both directions. The settings are local values and have
      // to be written back; the next round reads them again and adds the down link without losing
      // the up link.
      UINavigation prevNav = prev->get_navigation();
      UINavigation toggleNav = toggle->get_navigation();
      prevNav.set_mode(UINavigationMode::Explicit);
      toggleNav.set_mode(UINavigationMode::Explicit);
      prevNav.set_selectOnDown(toggle);
      prevNav.set_selectOnRight(toggle);
      toggleNav.set_selectOnUp(prev);
      toggleNav.set_selectOnLeft(prev);
      prev->set_navigation(prevNav);
      toggle->set_navigation(toggleNav);
    }
    prev = toggle;
  }

  Vector2 contentSize = content->get_sizeDelta();
  // One gap, the items, the other gap: with the numbers above and 5 items, 4 + 20 * 5 + 4 = 108.
  contentSize.y = offsetMin + itemSize * float(m_Items->get_Count()) - offsetMax;
  content->set_sizeDelta(contentSize);

  // A list 150 high with content of 108 gives up the spare 42. Content taller than the list leaves
  // the list's size alone.
  const float extra = listRect->get_rect().height - content->get_rect().height;
  if (extra > 0.0f) {
    Vector2 listSize = listRect->get_sizeDelta();
    listSize.y -= extra;
    listRect->set_sizeDelta(listSize);
  }

  auto* corners = ManagedArrayOf<Vector3>::New(4);
  listRect->FillWorldCorners(corners);
  VeltoEngine::RectTransform* rootRect = DropRect(rootCanvas->get_transform());
  const VeltoEngine::Rect rootBounds = rootRect->get_rect();
  // Each axis is judged on its own, and one corner outside the root rectangle is enough to mirror
  // the list on that axis. The corners are read once before the loop, so a flip on the first axis
  // doesn't change the test on the second.
  for (int32_t axis = 0; axis < 2; ++axis) {
    bool outside = false;
    for (size_t k = 0; k < 4; ++k) {
      const Vector3 c = rootRect->InverseTransformPoint((*corners)[k]);
      const float v = axis == 0 ? c.x : c.y;
      const float lo = axis == 0 ? rootBounds.x : rootBounds.y;
      const float hi = axis == 0 ? rootBounds.x + rootBounds.width : rootBounds.y + rootBounds.height;
      if (v < lo || v > hi) {
        outside = true;
        break;
      }
    }
    if (outside) VeltoEngine::RectTransformUtility::MirrorLayoutOnAxis(listRect, axis, false, false);
  }

  const int32_t count = m_Items->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    VeltoEngine::RectTransform* r = m_Items->get_Item(i)->get_rectTransform();
    Vector2 anchorMin = r->get_anchorMin();
    Vector2 anchorMax = r->get_anchorMax();
    // With both anchors on the bottom edge, the position below counts upwards from there.
    anchorMin.y = 0.0f;
    anchorMax.y = 0.0f;
    r->set_anchorMin(anchorMin);
    r->set_anchorMax(anchorMax);
    Vector2 position = r->get_anchoredPosition();
    // The first option gets the highest place. With gap 4, size 20, 5 items and pivot 0.5, item 0
    // lies at 4 + 80 + 10 = 94 and item 4 at 4 + 0 + 10 = 14.
    position.y = offsetMin + itemSize * float(count - 1 - i) + itemSize * r->get_pivot().y;
    r->set_anchoredPosition(position);
    Vector2 size = r->get_sizeDelta();
    size.y = itemSize;
    r->set_sizeDelta(size);
  }

  FadeListBetween(0.15f, 0.0f, 1.0f);
  templateObject->SetActive(false);
  // The item template remains in the list as an inactive child, but it is not in m_Items.
  itemTemplate->get_gameObject()->SetActive(false);
  // Needs m_DropdownList to be set, because the blocker takes its sorting from the list's canvas.
  m_Blocker = CreateBlocker(rootCanvas);
}

UIDropdownItem* Dropdown::AddListItem(UIDropdownOption* option, UIDropdownItem* itemTemplate,
                                      System::Collections::Generic::List<UIDropdownItem*>* items) {
  UIDropdownItem* item = CreateItem(itemTemplate);
  item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
  item->get_gameObject()->SetActive(true);
  // The number is the count before this item is added, so the first item gets 0.
  std::string name = kItemPrefix + std::to_string(items->get_Count());
  if (option->get_text()) name += kItemSeparator + RuntimeApi::StringToUTF8(option->get_text());
  item->get_gameObject()->set_name(MakeManagedString(name.c_str()));
  if (DropAlive(item->get_toggle())) item->get_toggle()->set_isOn(false);
  if (DropAlive(item->get_text())) item->get_text()->set_text(option->get_text());
  if (DropAlive(item->get_image())) {
    item->get_image()->set_sprite(option->get_image());
    item->get_image()->set_enabled(option->get_image() != nullptr);
  }
  items->Add(item);
  return item;
}

// Covers the root canvas with a transparent image whose button closes the list, so a click outside
// the list ends up here. Anchors from 0 to 1 with no size delta keep it stretched over the canvas.
VeltoEngine::GameObject* Dropdown::CreateBlockerBody(VeltoEngine::Canvas* rootCanvas) {
  auto* blocker = RuntimeApi::New<VeltoEngine::GameObject>(MakeManagedString(kBlockerName));
  VeltoEngine::RectTransform* rect = blocker->AddComponentGeneric<VeltoEngine::RectTransform>();
  rect->SetParent(rootCanvas->get_transform(), false);
  rect->set_anchorMin(Vector2{0.0f, 0.0f});
  rect->set_anchorMax(Vector2{1.0f, 1.0f});
  rect->set_sizeDelta(Vector2{0.0f, 0.0f});
  VeltoEngine::Canvas* blockerCanvas = blocker->AddComponentGeneric<VeltoEngine::Canvas>();
  blockerCanvas->set_overrideSorting(true);
  VeltoEngine::Canvas* listCanvas = m_DropdownList->GetComponentGeneric<VeltoEngine::Canvas>();
  blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
  // One below the list, so the items stay clickable while the rest of the canvas is covered.
  blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
  blocker->AddComponentGeneric<GraphicRaycaster>();
  blocker->AddComponentGeneric<VeltoEngine::CanvasRenderer>();  // what the image draws through
  Image* image = blocker->AddComponentGeneric<Image>();
  image->set_color(VeltoEngine::Color{0.0f, 0.0f, 0.0f, 0.0f});
  Button* button = blocker->AddComponentGeneric<Button>();
  button->get_onClick()->AddListener(System::MakeCallableDelegate<VeltoEngine::EventAction>([this] { Hide(); }));
  return blocker;
}

// --- hiding --------------------------------------------------------------------------------------

void Dropdown::Hide() {
  if (m_DropdownList != nullptr) {
    FadeList(0.15f, 0.0f);
    if (IsActive()) {
      StartCoroutineEnumerator(DestroyListAfter(0.15f));
    } else {
      // No coroutine runs on an inactive drop-down: the list goes now, so a later Show works.
      ReleaseItems();
      DestroyList(m_DropdownList);
      m_DropdownList = nullptr;
    }
  }
  if (m_Blocker != nullptr) DestroyBlocker(m_Blocker);
  m_Blocker = nullptr;
  Select();
}

CoroutineBody Dropdown::DestroyListAfterBody(float delay) {
  // Real time matches the fade, which ignores the time scale, so the list also closes while the
  // game is paused.
  const float end = VeltoEngine::Time::get_realtimeSinceStartup() + delay;
  while (VeltoEngine::Time::get_realtimeSinceStartup() < end) co_yield nullptr;
  ReleaseItems();
  if (m_DropdownList != nullptr) DestroyList(m_DropdownList);
  m_DropdownList = nullptr;
}

void Dropdown::ReleaseItems() {
  for (int32_t i = 0; i < m_Items->get_Count(); ++i) {
    UIDropdownItem* item = m_Items->get_Item(i);
    if (!item) continue;
    // Each item is deactivated before it goes, so that it leaves the selectables and the
    // rebuild queues at once rather than with the list's destruction.
    if (DropAlive(item)) item->get_gameObject()->SetActive(false);
    DestroyItem(item);
  }
  m_Items->Clear();
}

void Dropdown::OnItemToggled(Toggle* toggle) {
  // A click on the option already chosen turns its toggle off, so it is turned back on here and
  // the list still closes.
  if (!toggle->get_isOn()) toggle->set_isOn(true);
  // The option is the toggled item's place among the shown items (not its child index, which
  // assumed the template to be the first child).
  int32_t selected = -1;
  for (int32_t i = 0; i < m_Items->get_Count(); ++i) {
    UIDropdownItem* item = m_Items->get_Item(i);
    if (item && VeltoEngine::Object::OperatorEqual(item->get_toggle(), toggle)) {
      selected = i;
      break;
    }
  }
  if (selected < 0) return;
  // The listeners of the value run before the list starts to close.
  set_value(selected);
  Hide();
}

// --- fading --------------------------------------------------------------------------------------

void Dropdown::FadeList(float duration, float alpha) {
  if (!DropAlive(m_DropdownList)) return;
  VeltoEngine::CanvasGroup* group = m_DropdownList->GetComponentGeneric<VeltoEngine::CanvasGroup>();
  // Starting from the present alpha lets a list that is closed halfway through its fade-in go on
  // from there without a jump.
  FadeListBetween(duration, DropAlive(group) ? group->get_alpha() : 1.0f, alpha);
}

void Dropdown::FadeListBetween(float duration, float start, float end) {
  if (end == start) return;
  UIFloatTween tween{};
  tween.set_duration(duration);
  tween.set_startValue(start);
  tween.set_targetValue(end);
  tween.AddOnChangedCallback(
      System::MakeCallableDelegate<VeltoEngine::EventActionOf<float>>([this](float a) { SetListAlpha(a); }));
  tween.set_ignoreTimeScale(true);
  m_AlphaTweenRunner->StartTween(tween);
}

void Dropdown::SetListAlpha(float alpha) {
  // The tween holds the drop-down and not the list, so a late step can arrive when the list is
  // gone.
  if (!DropAlive(m_DropdownList)) return;
  VeltoEngine::CanvasGroup* group = m_DropdownList->GetComponentGeneric<VeltoEngine::CanvasGroup>();
  if (DropAlive(group)) group->set_alpha(alpha);
}

}  // namespace VeltoEngine::UI
