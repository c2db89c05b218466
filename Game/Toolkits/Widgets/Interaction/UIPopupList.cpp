// Sections: helpers; value and items; highlight and input; opening and closing.

#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"

#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite2D.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- helpers -------------------------------------------------------------------------------------

namespace {
// Seconds of the open list's fades, slides and scale.
constexpr float kPopupAnimationSeconds = 0.15f;
// Seconds of the highlight's move to the hovered item.
constexpr float kPopupHighlightSeconds = 0.1f;
// The depth of the open list's own panel, above everything else.
constexpr int32_t kPopupPanelDepth = 1000000;
// The right mouse button as the event camera numbers its pointers.
constexpr int32_t kPopupRightMouse = -2;
constexpr int32_t kPopupKeyUp = 273;
constexpr int32_t kPopupKeyDown = 274;
constexpr char kPopupRootName[] = "Drop-down List";
constexpr char kPopupNoSelection[] = "Popup list: there is no object to select, the list cannot open";
bool PopupEmpty(const ManagedString* s) { return s == nullptr || s->GetLength() == 0; }
}  // namespace

// --- value and items -----------------------------------------------------------------------------

void UIPopupList::Set(ManagedString* text, bool notify) {
  if (ManagedStrings::Equals(text, selectedItem)) return;
  selectedItem = text;
  if (text == nullptr) return;
  if (notify) TriggerCallbacks();
  selectedItem = nullptr;
}

// The item and its data share an index, and itemData may be shorter than items, so the index is
// checked against it as well. With duplicate texts the data of the first one is returned.
ManagedObject* UIPopupList::get_data() {
  const int32_t index = items->IndexOf(selectedItem);
  return index >= 0 && index < itemData->get_Count() ? itemData->get_Item(index) : nullptr;
}

// Size and scale are split so that their product is the wanted text height. A bitmap font of
// default size 20 with fontSize 30 gives 20 here and 1.5 as scale, so 30; a dynamic font gives 30
// and 1.
int32_t UIPopupList::get_activeFontSize() {
  if (VE::Present(trueTypeFont) || !VE::Present(bitmapFont)) return fontSize;
  return bitmapFont->get_defaultSize();
}

float UIPopupList::get_activeFontScale() {
  if (VE::Present(trueTypeFont) || !VE::Present(bitmapFont)) return 1.0f;
  return float(fontSize) / float(bitmapFont->get_defaultSize());
}

VE::Object* UIPopupList::get_ambigiousFont() {
  if (VE::Present(trueTypeFont)) return trueTypeFont;
  if (VE::Present(bitmapFont)) return bitmapFont;
  return legacyFont;
}

// One font source replaces the other two, which keeps the order of preference in the getter from
// returning a stale font. An object that is neither kind of font leaves all three fields as they
// were.
void UIPopupList::set_ambigiousFont(VE::Object* font) {
  if (auto* dynamic = ManagedCast<VE::Font>(font)) {
    trueTypeFont = dynamic;
    bitmapFont = nullptr;
    legacyFont = nullptr;
  } else if (auto* bitmap = ManagedCast<UIFont>(font)) {
    bitmapFont = bitmap;
    trueTypeFont = nullptr;
    legacyFont = nullptr;
  }
}

void UIPopupList::Clear() {
  items->Clear();
  itemData->Clear();
}

void UIPopupList::AddItemWithData(ManagedString* text, ManagedObject* data) {
  items->Add(text);
  itemData->Add(data);
}

// Takes out only the first match and removes the data at the same index, so that the later pairs
// stay aligned. An item past the end of itemData has no data to remove.
void UIPopupList::RemoveItem(ManagedString* text) {
  const int32_t index = items->IndexOf(text);
  if (index < 0) return;
  items->RemoveAt(index);
  if (index < itemData->get_Count()) itemData->RemoveAt(index);
}

void UIPopupList::RemoveItemByData(ManagedObject* data) {
  const int32_t index = itemData->IndexOf(data);
  if (index < 0) return;
  if (index < items->get_Count()) items->RemoveAt(index);
  itemData->RemoveAt(index);
}

// A 3D collider decides alone when there is one: if it is disabled the answer is false, even with
// an enabled 2D collider on the same object.
bool UIPopupList::get_isColliderEnabled() {
  VE::GameObject* go = get_gameObject();
  VE::Collider* collider = go->GetComponentGeneric<VE::Collider>();
  if (VE::Present(collider)) return collider->get_enabled();
  VE::Collider2D* collider2D = go->GetComponentGeneric<VE::Collider2D>();
  return VE::Present(collider2D) && collider2D->get_enabled();
}

// Runs the listeners with current pointing at this list, which is how a callback finds out who
// called. The executing flag makes a nested call return at once, so a callback that changes this
// list's value does not start the callbacks again.
void UIPopupList::TriggerCallbacks() {
  if (executing) return;
  executing = true;
  UIPopupList* previous = current;
  current = this;
  if (legacySelectionCallback) legacySelectionCallback->Invoke(selectedItem);
  // The legacy receiver is a fallback: it gets its message only when onChange holds no valid
  // delegate.
  if (EventDelegate::AnyValid(onChange)) {
    EventDelegate::ExecuteList(onChange);
  } else if (VE::Present(legacyReceiver) && !PopupEmpty(legacyFunctionName)) {
    legacyReceiver->SendMessage(legacyFunctionName, selectedItem, VE::SendMessageOptions::ReceiverOptional);
  }
  // current also marks the list that is open, and CloseSelf, OnKey and OnNavigate test it. Leaving
  // it changed here would make them act for the wrong list.
  current = previous;
  executing = false;
}

// --- highlight and input -------------------------------------------------------------------------

VE::Vector3 UIPopupList::GetHighlightPosition() {
  if (!VE::Present(highlightedLabel) || !VE::Present(highlight)) return VE::Vector3{0.0f, 0.0f, 0.0f};
  const VE::Vector4 border = highlight->GetBorder();
  const float s = VE::Present(atlas) ? atlas->GetPixelSize() : 1.0f;
  const VE::Vector3 at = highlightedLabel->get_transform()->get_localPosition();
  return VE::Vector3{at.x - border.x * s, at.y + border.w * s, at.z + 1.0f};
}

// Moves the highlight to a label, at once or by a short tween. highlightedLabel must be set first,
// since GetHighlightPosition reads it.
void UIPopupList::Highlight(UILabel* label, bool instant) {
  if (!VE::Present(highlight)) return;
  highlightedLabel = label;
  const VE::Vector3 target = GetHighlightPosition();
  if (instant || !isAnimated) {
    highlight->get_transform()->set_localPosition(target);
    return;
  }
  TweenPosition* tween = TweenPosition::BeginLocal(highlight->get_gameObject(), kPopupHighlightSeconds, target);
  tween->easing = UITweenBase::Easing::EaseOut;
  // One coroutine follows the tween however often the hovered item changes; the flag stops a
  // second from starting while the first still runs.
  if (!tweening) {
    tweening = true;
    StartCoroutineEnumerator(UpdateTweenPosition());
  }
}

// Aims the running tween again on each step, because the label may itself still be sliding into
// place after the opening. It ends when the highlight is gone or the tween is done, and clearing
// the flag lets the next Highlight start it again.
CoroutineBody UIPopupList::UpdateTweenPositionBody() {
  for (;;) {
    if (!VE::Present(highlight)) break;
    TweenPosition* tween = highlight->get_gameObject()->GetComponentGeneric<TweenPosition>();
    if (!VE::Present(tween) || !tween->get_enabled()) break;
    tween->to = GetHighlightPosition();
    co_yield nullptr;
  }
  tweening = false;
}

void UIPopupList::OnClick() {
  // The click that opened the list can arrive here in the same frame; without this test it would
  // go on to pick the highlighted item at once.
  if (openFrame == VE::Time::get_frameCount()) return;
  if (!VE::Present(dropDown)) {
    if (openOn == OpenOn::DoubleClick || openOn == OpenOn::Manual) return;
    if (openOn == OpenOn::RightClick && UICamera::currentPointerId != kPopupRightMouse) return;
    Show();
  } else if (VE::Present(highlightedLabel)) {
    OnItemPress(highlightedLabel->get_gameObject(), true);
  }
}

void UIPopupList::OnDoubleClick() {
  if (openOn == OpenOn::DoubleClick) Show();
}

void UIPopupList::OnItemHover(VE::GameObject* item, bool isOver) {
  if (isOver) Highlight(item->GetComponentGeneric<UILabel>(), false);
}

// Picks an item on the press, not on the release. The listener's parameter carries the item as it
// stands in items, so a translated label still yields the untranslated value.
void UIPopupList::OnItemPress(VE::GameObject* item, bool isPressed) {
  if (!isPressed) return;
  Highlight(item->GetComponentGeneric<UILabel>(), true);
  UIEventListener* listener = item->GetComponentGeneric<UIEventListener>();
  set_value(VE::Present(listener) ? ManagedCast<ManagedString>(listener->parameter) : nullptr);
  ManagedArrayOf<UIPlaySound*>* sounds = get_gameObject()->GetComponentsGeneric<UIPlaySound>();
  for (int32_t i = 0; sounds && i < int32_t(sounds->Length()); ++i) {
    UIPlaySound* sound = (*sounds)[i];
    if (sound->trigger == SoundTrigger::Click) TarqTools::PlaySound(sound->sound, sound->volume, 1.0f);
  }
  // Closing comes last, as it drops the highlight and the open state that the steps above still
  // use.
  CloseSelf();
}

// Moves the highlight by one label and stops at the ends without wrapping: with three labels and
// index 2, down finds 3 < 3 false and does nothing. Without a highlighted label the count starts
// from 0. Only the open list reacts.
void UIPopupList::OnNavigate(int32_t key) {
  if (!get_enabled() || current != this) return;
  const int32_t index = VE::Present(highlightedLabel) ? labelList->IndexOf(highlightedLabel) : 0;
  if (key == kPopupKeyDown) {
    if (index + 1 < labelList->get_Count()) Highlight(labelList->get_Item(index + 1), false);
  } else if (key == kPopupKeyUp) {
    if (index > 0) Highlight(labelList->get_Item(index - 1), false);
  }
}

// A cancel key takes the same way out as losing the selection, so the value is left unchanged.
void UIPopupList::OnKey(int32_t key) {
  if (!get_enabled() || current != this) return;
  UICamera* camera = UICamera::currentEventCamera;
  if (VE::Present(camera) && (key == camera->cancelKeyA || key == camera->cancelKeyB)) OnSelect(false);
}

void UIPopupList::OnSelect(bool isSelected) {
  if (!isSelected) CloseSelf();
}

void UIPopupList::OnLocalize() {
  if (isLocalized) TriggerCallbacks();
}

// Moves settings held in the legacy fields over to the current ones. Each legacy field is cleared
// once it has been used, so enabling the object again does not convert it twice.
void UIPopupList::OnEnable() {
  if (EventDelegate::AnyValid(onChange)) {
    legacyReceiver = nullptr;
    legacyFunctionName = nullptr;
  }
  if (VE::Present(legacyFont)) {
    // A legacy font that wraps a dynamic font yields that font and its style; otherwise it becomes
    // the bitmap font, but only if none is set yet.
    VE::Font* dynamic = legacyFont->get_dynamicFont();
    if (VE::Present(dynamic)) {
      trueTypeFont = dynamic;
      fontStyle = legacyFont->get_dynamicFontStyle();
      usingDynamicFont = true;
    } else if (!VE::Present(bitmapFont)) {
      bitmapFont = legacyFont;
      usingDynamicFont = false;
    }
    legacyFont = nullptr;
  }
  // Turns the old relative scale into a size: a default size of 20 with a scale of 1.5 becomes 30,
  // and without a bitmap font the size is 16. This has to come before the next step, which may
  // clear bitmapFont.
  if (legacyTextScale != 0.0f) {
    fontSize =
        VE::Present(bitmapFont) ? VE::Mathf::RoundToInt(float(bitmapFont->get_defaultSize()) * legacyTextScale) : 16;
    legacyTextScale = 0.0f;
  }
  // A bitmap font that only wraps a dynamic one is replaced by the font inside it.
  if (VE::Present(bitmapFont) && VE::Present(bitmapFont->get_dynamicFont())) {
    trueTypeFont = bitmapFont->get_dynamicFont();
    bitmapFont = nullptr;
  }
}

void UIPopupList::Start() {
  if (started) return;
  started = true;
  // Turns the legacy label into an ordinary onChange listener. The lambda holds its own copy of
  // the pointer, since the field is cleared right after, and it reads the list from current, which
  // TriggerCallbacks sets around the call.
  if (VE::Present(legacyTextLabel)) {
    UILabel* label = legacyTextLabel;
    EventDelegate::Add(onChange, System::MakeCallableDelegate<EventDelegate::Callback>([label] {
                         UIPopupList* list = current;
                         if (VE::Present(label) && list) label->SetText(list->get_value());
                       }));
    legacyTextLabel = nullptr;
  }
}

// --- opening and closing -------------------------------------------------------------------------

UISpriteBase* UIPopupList::AddListSprite(VE::GameObject* root, VE::Sprite* sprite2D, ManagedString* spriteName,
                                         int32_t depth) {
  if (VE::Present(sprite2D)) {
    UISprite2D* sprite = TarqTools::AddChildWidget<UISprite2D*>(root, depth);
    sprite->SetSprite(sprite2D);
    return sprite;
  }
  if (VE::Present(atlas)) return TarqTools::AddSprite(root, atlas, spriteName, depth);
  return nullptr;
}

// The sizes one opening lays the list out with.
struct PopupLayout {
  // The opener's corners in the panel (both the click's point when opened by hand).
  VE::Vector3 min, max;
  // The background's left and bottom borders, the highlight's extra height and left.
  float bl = 0.0f, bb = 0.0f, hlHeightExtra = 0.0f, hlLeftExtra = 0.0f;
  // Height of one line of text, without the padding between the items.
  float labelHeight = 0.0f;
  // The pen down the list and the widest item.
  float y = 0.0f, w = 0.0f;
  // Both sprites are filled in by AddListSprites; the later steps use them without a test, so they
  // may run only after it has returned true.
  UISpriteBase* back = nullptr;
  UISpriteBase* hi = nullptr;
};

// Builds the list in a fixed order: opener, root object, position, sprites, labels, sizes. Each
// step reads what the earlier ones put in the layout or in the fields, so they can't be swapped
// freely.
void UIPopupList::Show() {
  // A request that can't be met also closes the list if it is the open one, so calling Show on an
  // open list shuts it.
  if (!get_enabled() || !get_gameObject()->get_activeInHierarchy() || VE::Present(dropDown) || !get_isValid() ||
      items->get_Count() == 0) {
    OnSelect(false);
    return;
  }
  labelList->Clear();
  // A watcher left from an earlier opening would compare against the new selection, so it is
  // stopped before that is set.
  if (closeRoutine) StopCoroutineEnumerator(closeRoutine);
  closeRoutine = nullptr;
  if (!SelectOpener()) return;
  VE::GameObject* root = CreateDropDown();
  PopupLayout layout;
  PlaceAtOpener(root->get_transform(), layout);
  if (!AddListSprites(root, layout)) return;
  AddItemLabels(root, layout);
  SizeToItems(layout);
  // Needs the world position that PlaceAtOpener stored in startingPosition.
  const bool placeAbove = OpensAbove();
  if (isAnimated) {
    AnimateColor(layout.back);
    const float timeScale = VE::Time::get_timeScale();
    // The slide and the scaling run at a time scale of 0 and from 0.1 up. In between, at 0.05 for
    // example, the items stand in place at once and only the background fades in.
    if (timeScale == 0.0f || timeScale >= 0.1f) {
      // Where the labels start from when the list opens upwards. Three items of height 20 with
      // padding 4 and a bottom border of 6 leave the pen at -82, so this is -62.
      const float bottom = layout.y + layout.labelHeight;
      Animate(layout.hi, placeAbove, bottom);
      for (int32_t i = 0; i < labelList->get_Count(); ++i) Animate(labelList->get_Item(i), placeAbove, bottom);
      AnimateScale(layout.back, placeAbove, bottom);
    }
  }
  // Comes after the animations are set up: they work on the children's local positions, so moving
  // the root here does not disturb their targets.
  KeepInPanel(root->get_transform(), placeAbove, layout);
}

// Makes the opener the selected object and remembers it, because the list stays open only as long
// as that selection holds. Returns false when nothing could be selected or no panel is found.
bool UIPopupList::SelectOpener() {
  // The object the opening click pressed, the same for a touch and for the mouse; without a
  // press (a key, the controller) the hovered object while it is shown. The hovered field itself
  // can hold an object the mouse passed over on a screen that is gone.
  UICamera::MouseOrTouch* pointer = UICamera::currentPointer;
  VE::GameObject* opener =
      pointer && VE::Present(pointer->pressedObject) ? pointer->pressedObject : UICamera::GetHoveredObject();
  UICamera::SetSelectedObject(VE::Present(opener) ? opener : get_gameObject());
  // Read back from the camera and not taken from opener, since CloseIfUnselectedBody compares with
  // the camera's own answer.
  selection = UICamera::GetSelectedObject();
  source = selection;
  if (!VE::Present(selection)) {
    VE::Debug::LogError(MakeManagedString(kPopupNoSelection));
    return false;
  }
  openFrame = VE::Time::get_frameCount();
  if (!VE::Present(panel)) panel = UIPanel::Find(get_transform());
  return VE::Present(panel);
}

// Creates the root object of the open list and marks this list as the open one. From here on
// dropDown is set, which makes a second Show refuse to build another list.
VE::GameObject* UIPopupList::CreateDropDown() {
  VE::GameObject* root = RuntimeApi::New<VE::GameObject>(MakeManagedString(kPopupRootName));
  root->set_layer(get_gameObject()->get_layer());
  dropDown = root;
  if (separatePanel) {
    // The body matches the opener's kind of collider, 3D or 2D, and is kinematic so that forces
    // and gravity do not move the list.
    if (VE::Present(get_gameObject()->GetComponentGeneric<VE::Collider>()))
      root->AddComponentGeneric<VE::Rigidbody>()->set_isKinematic(true);
    else if (VE::Present(get_gameObject()->GetComponentGeneric<VE::Collider2D>()))
      root->AddComponentGeneric<VE::Rigidbody2D>()->set_isKinematic(true);
    root->AddComponentGeneric<UIPanel>()->SetDepth(kPopupPanelDepth);
  }
  current = this;
  // The false keeps the root's local values instead of its world position; PlaceAtOpener then sets
  // all of them in the panel's space.
  root->get_transform()->SetParent(panel->get_transform(), false);
  return root;
}

void UIPopupList::PlaceAtOpener(VE::Transform* rootTransform, PopupLayout& layout) {
  VE::Transform* panelTransform = panel->get_transform();
  // Opened by hand for another object, the list starts at the last event position. In the other
  // cases it lines up with the bounds of this widget.
  if (openOn == OpenOn::Manual && VE::Object::OperatorNotEqual(selection, get_gameObject())) {
    const VE::Vector2 screen = UICamera::get_lastEventPosition();
    VE::Camera* camera = panel->get_layerCamera();
    VE::Vector3 world = VE::Present(camera) ? camera->ScreenToWorldPoint(VE::Vector3{screen.x, screen.y, 0.0f})
                                            : VE::Vector3{screen.x, screen.y, 0.0f};
    startingPosition = panelTransform->InverseTransformPoint(world);
    layout.min = startingPosition;
    layout.max = startingPosition;
  } else {
    VE::Bounds bounds = TarqMath::CalculateRelativeBoundsOf(panelTransform, get_transform());
    layout.min = bounds.MinCorner();
    layout.max = bounds.MaxCorner();
  }
  rootTransform->set_localPosition(layout.min);
  // The field changes its meaning here, from a point in the panel to the root's world position,
  // which is what OpensAbove gives the camera.
  startingPosition = rootTransform->get_position();
  // The coroutine is kept in a field so that CloseSelf and the next Show can stop it.
  closeRoutine = CloseIfUnselected();
  StartCoroutineEnumerator(closeRoutine);
  rootTransform->set_localRotation(VE::Quaternion::Identity());
  rootTransform->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
}

bool UIPopupList::AddListSprites(VE::GameObject* root, PopupLayout& layout) {
  // In a panel of its own the list can start at depth 0; in a shared panel it has to start above
  // the widgets already there. The background takes this depth, the highlight one more and the
  // labels two more.
  const int32_t depth = separatePanel ? 0 : TarqTools::CalculateNextDepth(panel->get_gameObject());
  UISpriteBase* back = AddListSprite(root, backgroundSprite2D, backgroundSprite, depth);
  if (!back) {
    // Nothing to draw the list with: take the half-built list down again rather than leave an
    // empty drop-down that blocks the next opening.
    VE::Object::DestroyImmediateKeepAssets(root);
    dropDown = nullptr;
    current = nullptr;
    return false;
  }
  background = back;
  back->pivot = UIWidget::Pivot::TopLeft;
  back->SetColor(backgroundColor);
  const VE::Vector4 backBorder = back->GetBorder();
  layout.bl = backBorder.x;
  layout.bb = backBorder.y;
  backgroundBorder = layout.bb;
  // Raised by its bottom border, so that the border lies above the root's origin and the items
  // start at the origin itself.
  back->get_transform()->set_localPosition(VE::Vector3{0.0f, layout.bb, 0.0f});

  UISpriteBase* hi = AddListSprite(root, highlightSprite2D, highlightSprite, depth + 1);
  // The same clean-up as above, with the background reference dropped too, because its object goes
  // with the root.
  if (!hi) {
    VE::Object::DestroyImmediateKeepAssets(root);
    dropDown = nullptr;
    current = nullptr;
    background = nullptr;
    return false;
  }
  highlight = hi;
  hi->pivot = UIWidget::Pivot::TopLeft;
  hi->SetColor(highlightColor);
  const VE::Vector4 hiBorder = hi->GetBorder();
  // Without borders the highlight has exactly the size of an item.
  const bool hiHasBorder = hiBorder.x != 0.0f || hiBorder.y != 0.0f || hiBorder.z != 0.0f || hiBorder.w != 0.0f;
  layout.hlHeightExtra = hiHasBorder ? hiBorder.w : 0.0f;
  layout.hlLeftExtra = hiHasBorder ? hiBorder.x : 0.0f;
  layout.back = back;
  layout.hi = hi;
  return true;
}

// Makes one label per item, top to bottom, and measures the widest text on the way. The highlight
// sprite must exist already, since the selected item is highlighted as soon as its label is
// placed.
void UIPopupList::AddItemLabels(VE::GameObject* root, PopupLayout& layout) {
  layout.labelHeight = float(get_activeFontSize()) * get_activeFontScale();
  // A value that is no longer among the items is dropped, which leaves the first item to be
  // highlighted.
  if (!items->Contains(selectedItem)) selectedItem = nullptr;
  // The pen goes down from the root's origin. With padding 4 and height 20 the labels start at -4,
  // -28 and -52, and the pen ends at -76.
  layout.y = -itemPadding.y;
  layout.w = 0.0f;
  const int32_t count = items->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    ManagedString* item = items->get_Item(i);
    UILabel* label = TarqTools::AddChildWidget<UILabel*>(root, layout.back->GetDepth() + 2);
    label->get_gameObject()->set_name(ManagedStrings::FormatValues("{0}", i));
    label->pivot = UIWidget::Pivot::TopLeft;
    label->set_bitmapFont(bitmapFont);
    label->set_engineFont(trueTypeFont);
    label->SetFontSize(fontSize);
    label->SetFontStyle(fontStyle);
    label->SetText(isLocalized && UILabel::localize ? UILabel::localize(item) : item);
    label->SetColor(textColor);
    const float x = layout.bl + itemPadding.x - label->GetPivotOffset().x;
    label->get_transform()->set_localPosition(VE::Vector3{x, layout.y, -1.0f});
    label->SetOverflow(UILabel::Overflow(2));
    label->SetAlignment(alignment);
    labelList->Add(label);
    layout.y -= layout.labelHeight + itemPadding.y;
    layout.w = std::max(layout.w, label->get_textSize().x);
    UIEventListener* listener = UIEventListener::GetOrAdd(label->get_gameObject());
    listener->onHover = System::MakeCallableDelegate<UIEventListener::BoolCallback>(
        [this](VE::GameObject* target, bool over) { OnItemHover(target, over); });
    listener->onPress = System::MakeCallableDelegate<UIEventListener::BoolCallback>(
        [this](VE::GameObject* target, bool pressed) { OnItemPress(target, pressed); });
    listener->parameter = item;
    // Instant, because a tween would show the highlight travelling while the list opens. With no
    // selected item the first one is taken, so the keys have a place to start from.
    if (ManagedStrings::Equals(selectedItem, item) || (i == 0 && PopupEmpty(selectedItem))) Highlight(label, true);
  }
}

// Gives the colliders, the background, the labels and the highlight their final sizes, once the
// widest text is known.
void UIPopupList::SizeToItems(PopupLayout& layout) {
  const float bl = layout.bl, labelHeight = layout.labelHeight;
  // The list is at least as wide as its opener. An opener of 200 with a left border of 6 and
  // padding 4 leaves 200 - 20 = 180; if the widest text is 120, w is 180 and the background comes
  // to 200 again.
  float w = std::max(layout.w, (layout.max.x - layout.min.x) - 2.0f * (bl + itemPadding.x));
  layout.w = w;
  // The labels hang from their top left corner, so the collider's centre lies half a width to the
  // right and half a height down.
  const float cx = w * 0.5f;
  const float cy = -labelHeight * 0.5f;
  for (int32_t i = 0; i < labelList->get_Count(); ++i) {
    UILabel* label = labelList->get_Item(i);
    VE::GameObject* labelObject = label->get_gameObject();
    TarqTools::AddWidgetColliderActive(labelObject);
    label->fitCollider = false;
    VE::BoxCollider* box = labelObject->GetComponentGeneric<VE::BoxCollider>();
    if (VE::Present(box)) {
      const VE::Vector3 centre = box->get_center();
      box->set_center(VE::Vector3{cx, cy, centre.z});
      // The padding is part of the height, so neighbouring boxes meet: rows 24 apart get boxes 24
      // high, and the pointer finds no gap between items.
      box->set_size(VE::Vector3{w, labelHeight + itemPadding.y, 1.0f});
    } else if (VE::BoxCollider2D* box2D = labelObject->GetComponentGeneric<VE::BoxCollider2D>(); VE::Present(box2D)) {
      box2D->set_offset(VE::Vector2{cx, cy});
      box2D->set_size(VE::Vector2{w, labelHeight + itemPadding.y});
    }
  }

  const int32_t labelWidth = VE::Mathf::RoundToInt(w);
  const int32_t backWidth = VE::Mathf::RoundToInt(w + 2.0f * (bl + itemPadding.x));
  layout.y -= layout.bb;
  layout.back->SetWidth(backWidth);
  // From the top border down to the pen: with a border of 6 and the pen at -82 the height is 88.
  layout.back->SetHeight(VE::Mathf::RoundToInt(layout.bb - layout.y));
  for (int32_t i = 0; i < labelList->get_Count(); ++i) {
    UILabel* label = labelList->get_Item(i);
    label->SetOverflow(UILabel::Overflow(0));
    label->SetWidth(labelWidth);
  }
  // Doubled because the border lies on both sides of the item: a label width of 180 with a border
  // of 3 gives a highlight 186 wide, matching the shift in GetHighlightPosition.
  const float s = 2.0f * (VE::Present(atlas) ? atlas->GetPixelSize() : 1.0f);
  layout.hi->SetWidth(VE::Mathf::RoundToInt(float(labelWidth) + layout.hlLeftExtra * s));
  layout.hi->SetHeight(VE::Mathf::RoundToInt(labelHeight + layout.hlHeightExtra * s));
}

// A fixed position wins. On Auto the list opens upwards when its start lies in the lower half of
// the view, where y runs from 0 at the bottom to 1 at the top; without an event camera it opens
// downwards.
bool UIPopupList::OpensAbove() {
  if (position != Position::Auto) return position == Position::Above;
  UICamera* camera = UICamera::FindEventCameraForLayer(selection->get_layer());
  if (!VE::Present(camera)) return false;
  const VE::Vector3 viewport = camera->GetCachedCamera()->WorldToViewportPoint(startingPosition);
  return viewport.y < 0.5f;
}

// Settles the root's final place from the opener's corners and the finished background, then
// shifts it as the panel asks.
void UIPopupList::KeepInPanel(VE::Transform* rootTransform, bool placeAbove, const PopupLayout& layout) {
  const VE::Vector3 min = layout.min, max = layout.max;
  const float bb = layout.bb;
  const float backHeight = float(layout.back->GetHeight());
  VE::Vector3 lower;
  VE::Vector3 upper;
  if (placeAbove) {
    // The list overlaps the opener by one border. With the opener from 0 to 30, a border of 6 and
    // a height of 88, bottom is 24 and top is 112. The root goes to 106, since the background
    // stands 6 above it.
    const float bottom = max.y - bb;
    const float top = bottom + backHeight;
    rootTransform->set_localPosition(VE::Vector3{min.x, top - bb, min.z});
    lower = VE::Vector3{min.x, bottom, min.z};
    upper = VE::Vector3{min.x + float(layout.back->GetWidth()), top, max.z};
  } else {
    // The root already stands at the opener's lower corner, so here only the rectangle for the
    // panel's check is worked out.
    const float top = min.y + bb;
    const float bottom = top - backHeight;
    lower = VE::Vector3{min.x, bottom, min.z};
    upper = VE::Vector3{min.x + float(layout.back->GetWidth()), top, max.z};
  }
  VE::Transform* panelTransform = panel->get_transform();
  VE::Transform* panelParent = panelTransform->get_parent();
  if (VE::Present(panelParent)) {
    // The corners are taken from the panel's space to that of its parent before they go to
    // ConstrainOffset.
    lower = panelParent->InverseTransformPoint(panelTransform->TransformPoint(lower));
    upper = panelParent->InverseTransformPoint(panelTransform->TransformPoint(upper));
  }
  const UIDrawCall::Clipping clip = panel->GetClippingMode();
  const bool clips = int32_t(clip) == 1 || clip == UIDrawCall::Clipping::SoftRect;
  const VE::Vector3 offset = clips
                                 ? VE::Vector3{0.0f, 0.0f, 0.0f}
                                 : panel->ConstrainOffset(VE::Vector2{lower.x, lower.y}, VE::Vector2{upper.x, upper.y});
  VE::Vector3 at = rootTransform->get_localPosition();
  at.x += offset.x;
  at.y += offset.y;
  at.z += offset.z;
  // Whole units keep the list from resting at a fractional position after the shift.
  at.x = std::nearbyint(at.x);
  at.y = std::nearbyint(at.y);
  rootTransform->set_localPosition(at);
}

// Closes whichever list is open. current is cleared even if CloseSelf returned early.
void UIPopupList::Close() {
  UIPopupList* list = current;
  if (VE::Present(list)) list->CloseSelf();
  current = nullptr;
}

// Lets go of the open list. The fields are cleared at once although the objects may still be
// fading, so a new list can be opened meanwhile. A list that is not the current one does nothing.
void UIPopupList::CloseSelf() {
  if (!VE::Present(dropDown) || current != this) return;
  if (closeRoutine) StopCoroutineEnumerator(closeRoutine);
  closeRoutine = nullptr;
  selection = nullptr;
  labelList->Clear();
  VE::GameObject* root = dropDown;
  if (isAnimated) {
    ManagedArrayOf<UIWidget*>* widgets = root->get_transform()->GetComponentsInChildrenGeneric<UIWidget>();
    for (int32_t i = 0; widgets && i < int32_t(widgets->Length()); ++i) {
      UIWidget* widget = (*widgets)[i];
      VE::Color faded = widget->GetColor();
      faded.a = 0.0f;
      TweenColor::Begin(widget->get_gameObject(), kPopupAnimationSeconds, faded)->easing = UITweenBase::Easing::EaseOut;
    }
    ManagedArrayOf<VE::Collider*>* colliders = root->get_transform()->GetComponentsInChildrenGeneric<VE::Collider>();
    // Colliders are switched off at the start of the fade, so the vanishing items take no more
    // presses.
    for (int32_t i = 0; colliders && i < int32_t(colliders->Length()); ++i) (*colliders)[i]->set_enabled(false);
    // The delay equals the length of the fade; a shorter one would cut it off.
    VE::Object::Destroy(root, kPopupAnimationSeconds);
    // Measured in unscaled time, so slowing or pausing the game does not stretch it. The larger of
    // 0.1 and 0.15 gives 0.15 here.
    closingEndTime = VE::Time::get_unscaledTime() + std::max(0.1f, kPopupAnimationSeconds);
  } else {
    VE::Object::DestroyWithoutDelay(root);
    closingEndTime = VE::Time::get_unscaledTime() + 0.1f;
  }
  background = nullptr;
  highlight = nullptr;
  dropDown = nullptr;
  current = nullptr;
}

// Watches for the selection moving to another object and then closes the list. The first yield
// comes before any comparison, so the opening has been completed by then.
CoroutineBody UIPopupList::CloseIfUnselectedBody() {
  co_yield nullptr;
  for (;;) {
    if (VE::Object::OperatorNotEqual(UICamera::GetSelectedObject(), selection)) {
      CloseSelf();
      break;
    }
    co_yield nullptr;
  }
}

// The target colour is read before the alpha is set to 0, so the fade ends at the widget's own
// alpha and not at full opacity.
void UIPopupList::AnimateColor(UIWidget* widget) {
  const VE::Color colour = widget->GetColor();
  widget->SetColor(VE::Color{colour.r, colour.g, colour.b, 0.0f});
  TweenColor::Begin(widget->get_gameObject(), kPopupAnimationSeconds, colour)->easing = UITweenBase::Easing::EaseOut;
}

// Slides a widget to where the layout put it, starting from bottom when the list opens upwards and
// from 0 when it opens downwards. The target has to be read before the widget is moved.
void UIPopupList::AnimatePosition(UIWidget* widget, bool placeAbove, float bottom) {
  VE::Transform* t = widget->get_transform();
  const VE::Vector3 target = t->get_localPosition();
  t->set_localPosition(VE::Vector3{target.x, placeAbove ? bottom : 0.0f, target.z});
  TweenPosition::BeginLocal(widget->get_gameObject(), kPopupAnimationSeconds, target)->easing =
      UITweenBase::Easing::EaseOut;
}

// Unfolds the background from the height of a single item: text of 20 with borders of 6 makes 32,
// so a background of 88 starts at a scale of about 0.36.
void UIPopupList::AnimateScale(UIWidget* widget, bool placeAbove, float bottom) {
  VE::GameObject* go = widget->get_gameObject();
  VE::Transform* t = widget->get_transform();
  const float minHeight = float(get_activeFontSize()) * get_activeFontScale() + 2.0f * backgroundBorder;
  const float height = float(widget->GetHeight());
  t->set_localScale(VE::Vector3{1.0f, minHeight / height, 1.0f});
  TweenScale::Begin(go, kPopupAnimationSeconds, VE::Vector3{1.0f, 1.0f, 1.0f})->easing = UITweenBase::Easing::EaseOut;
  // Scaling works from the top left corner, so opening upwards needs a matching move to hold the
  // lower edge still. From p.y = 6 the start is 6 - 88 + 32 = -50, and -50 - 32 = -82 is also the
  // final lower edge.
  if (placeAbove) {
    const VE::Vector3 p = t->get_localPosition();
    t->set_localPosition(VE::Vector3{p.x, p.y - height + minHeight, p.z});
    TweenPosition::BeginLocal(go, kPopupAnimationSeconds, p)->easing = UITweenBase::Easing::EaseOut;
  }
  (void)bottom;
}

}  // namespace Tarq
