/*
 * Builds ready-made object trees for the common controls, from a plain text to a dropdown with its
 * own scrolling list. A builder makes a root without a parent, hangs named children under it, adds
 * graphics with sprites from the resources argument, wires up the control component and returns
 * the root. Children take their parent's layer as they are placed. Rects are set through anchors
 * relative to the parent, so the nesting matters: Slider and Scrollbar treat the handle's parent
 * as the space it moves in. The dropdown and the scroll view reuse CreateScrollbar and then turn
 * and resize what it returns.
 */
#include "Managed/UI/Widgets/UIDefaultControls.h"

#include "Managed/Engine/RectTransform.h"
#include "Managed/Engine/Transform.h"

namespace VeltoEngine::UI {

namespace {
using VeltoEngine::Color;
using VeltoEngine::GameObject;
using VeltoEngine::RectTransform;
using VeltoEngine::Vector2;
using Resources = UIDefaultControls::Resources;

// The thick size serves panel, button, text, input field and dropdown; the thin one serves slider,
// scrollbar and toggle.
constexpr Vector2 kControlsThickSize{160.0f, 30.0f};
constexpr Vector2 kControlsThinSize{160.0f, 20.0f};
constexpr Vector2 kControlsImageSize{100.0f, 100.0f};
constexpr Color kControlsSelectableColour{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kControlsPanelColour{1.0f, 1.0f, 1.0f, 0.392f};
constexpr Color kControlsTextColour{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};

RectTransform* ControlsRectOf(GameObject* object) { return object->GetComponentGeneric<RectTransform>(); }

// The root is returned without a parent, so placing it in a canvas is left to the caller.
GameObject* BuilderRoot(const char* name, Vector2 size) {
  auto* root = RuntimeApi::New<GameObject>(MakeManagedString(name));
  root->AddComponentGeneric<RectTransform>()->set_sizeDelta(size);
  return root;
}

void ControlsSetLayerRecursively(GameObject* object, int32_t layer) {
  object->set_layer(layer);
  VeltoEngine::Transform* t = object->get_transform();
  for (int32_t i = 0; i < t->get_childCount(); ++i)
    ControlsSetLayerRecursively(t->GetChild(i)->get_gameObject(), layer);
}

void ControlsPlaceUnder(GameObject* child, GameObject* parent) {
  if (!VeltoEngine::Object::ImplicitToBool(parent)) return;
  child->get_transform()->SetParent(parent->get_transform(), false);
  // Covers the whole subtree, because CreateDropdown and CreateScrollView place a scrollbar that
  // already has children.
  ControlsSetLayerRecursively(child, parent->get_layer());
}

GameObject* BuilderChild(const char* name, GameObject* parent) {
  auto* child = RuntimeApi::New<GameObject>(MakeManagedString(name));
  child->AddComponentGeneric<RectTransform>();
  ControlsPlaceUnder(child, parent);
  return child;
}

template <class G>
G* ControlsAddGraphic(GameObject* object) {
  object->AddComponentGeneric<VeltoEngine::CanvasRenderer>();  // what the graphic draws through
  return object->AddComponentGeneric<G>();
}

// A null sprite is passed on as it is; a null colour or a false sliced flag leaves the image's own
// default.
Image* ControlsAddImage(GameObject* object, VeltoEngine::Sprite* sprite, bool sliced, const Color* colour) {
  Image* image = ControlsAddGraphic<Image>(object);
  image->set_sprite(sprite);
  if (sliced) image->set_type(UIImageType::Sliced);
  if (colour) image->set_color(*colour);
  return image;
}

// Applies the shared text colour. The input field's placeholder goes around this and derives its
// colour from the text's.
Text* ControlsAddText(GameObject* object) {
  Text* text = ControlsAddGraphic<Text>(object);
  text->set_color(kControlsTextColour);
  return text;
}

// Ties the corners to the parent's corners but leaves the size delta alone. With these anchors the
// delta is added to the parent's size, so 0 fills the parent and -20 ends up 20 smaller.
void ControlsStretch(RectTransform* rect) {
  rect->set_anchorMin(Vector2{0.0f, 0.0f});
  rect->set_anchorMax(Vector2{1.0f, 1.0f});
}

void ControlsAnchor(RectTransform* rect, Vector2 min, Vector2 max) {
  rect->set_anchorMin(min);
  rect->set_anchorMax(max);
}

// Offsets run from the anchors, so an inset has a positive lower left and a negative upper right:
// {10, 6} and {-10, -7} in a stretched 160 by 30 parent leave 140 by 17.
void ControlsOffsets(RectTransform* rect, Vector2 lowerLeft, Vector2 upperRight) {
  rect->SetLowerLeftOffset(lowerLeft);
  rect->SetUpperRightOffset(upperRight);
}
}  // namespace

GameObject* UIDefaultControls::CreatePanel(Resources resources) {
  GameObject* root = BuilderRoot(kPanelName, kControlsThickSize);
  RectTransform* rect = ControlsRectOf(root);
  // Replaces the size given to BuilderRoot: anchors at the corners and no delta make the panel
  // fill the parent it is later put under.
  ControlsStretch(rect);
  rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
  rect->set_sizeDelta(Vector2{0.0f, 0.0f});
  ControlsAddImage(root, resources.background, true, &kControlsPanelColour);
  return root;
}

GameObject* UIDefaultControls::CreateButton(Resources resources) {
  GameObject* root = BuilderRoot(kButtonName, kControlsThickSize);
  ControlsAddImage(root, resources.standard, true, &kControlsSelectableColour);
  root->AddComponentGeneric<Button>();
  GameObject* label = BuilderChild(kTextName, root);
  Text* text = ControlsAddText(label);
  text->set_text(root->get_name());
  // Anchor 4 is column 1 of row 1 in Text::AnchorPivot, which is the centre.
  text->set_alignment(VeltoEngine::TextAnchor(4));
  RectTransform* rect = ControlsRectOf(label);
  ControlsStretch(rect);
  rect->set_sizeDelta(Vector2{0.0f, 0.0f});
  return root;
}

GameObject* UIDefaultControls::CreateText(Resources resources) {
  (void)resources;
  GameObject* root = BuilderRoot(kTextName, kControlsThickSize);
  ControlsAddText(root)->set_text(MakeManagedString(kInitialText));
  return root;
}

GameObject* UIDefaultControls::CreateImage(Resources resources) {
  (void)resources;
  GameObject* root = BuilderRoot(kImageName, kControlsImageSize);
  ControlsAddGraphic<Image>(root);
  return root;
}

GameObject* UIDefaultControls::CreateRawImage(Resources resources) {
  (void)resources;
  GameObject* root = BuilderRoot(kRawImageName, kControlsImageSize);
  ControlsAddGraphic<RawImage>(root);
  return root;
}

// Fill and handle sit in areas of their own because Slider::CacheRects takes their parents as the
// space they move in.
GameObject* UIDefaultControls::CreateSlider(Resources resources) {
  GameObject* root = BuilderRoot(kSliderName, kControlsThinSize);
  GameObject* background = BuilderChild(kBackgroundName, root);
  GameObject* fillArea = BuilderChild(kFillAreaName, root);
  GameObject* fill = BuilderChild(kFillName, fillArea);
  GameObject* slideArea = BuilderChild(kHandleSlideAreaName, root);
  GameObject* handle = BuilderChild(kHandleName, slideArea);

  ControlsAddImage(background, resources.background, true, &kControlsSelectableColour);
  RectTransform* backgroundRect = ControlsRectOf(background);
  // Anchors at a quarter and three quarters make the bar half the root's height, 10 of 20.
  ControlsAnchor(backgroundRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
  backgroundRect->set_sizeDelta(Vector2{0.0f, 0.0f});

  RectTransform* fillAreaRect = ControlsRectOf(fillArea);
  ControlsAnchor(fillAreaRect, Vector2{0.0f, 0.25f}, Vector2{1.0f, 0.75f});
  fillAreaRect->set_anchoredPosition(Vector2{-5.0f, 0.0f});
  // The area is 20 narrower than the root, 140 of 160, and with a centred pivot the shift of -5
  // puts it from 5 to 145.
  fillAreaRect->set_sizeDelta(Vector2{-20.0f, 0.0f});

  ControlsAddImage(fill, resources.standard, true, &kControlsSelectableColour);
  // Adds 10 to the length that Slider::RefreshVisuals sets through the anchors, so an empty slider
  // has a fill 10 wide and a full one 150.
  ControlsRectOf(fill)->set_sizeDelta(Vector2{10.0f, 0.0f});

  RectTransform* slideRect = ControlsRectOf(slideArea);
  // Leaves 10 free at both ends, half the handle's width of 20, so a centred handle meets the
  // root's edges at the two limits.
  slideRect->set_sizeDelta(Vector2{-20.0f, 0.0f});
  ControlsAnchor(slideRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 1.0f});

  Image* handleImage = ControlsAddImage(handle, resources.knob, false, &kControlsSelectableColour);
  ControlsRectOf(handle)->set_sizeDelta(Vector2{20.0f, 0.0f});

  Slider* slider = root->AddComponentGeneric<Slider>();
  slider->set_fillRect(ControlsRectOf(fill));
  slider->set_handleRect(ControlsRectOf(handle));
  slider->set_targetGraphic(handleImage);
  slider->set_direction(UISliderDirection::LeftToRight);
  return root;
}

GameObject* UIDefaultControls::CreateScrollbar(Resources resources) {
  GameObject* root = BuilderRoot(kScrollbarName, kControlsThinSize);
  GameObject* slidingArea = BuilderChild(kSlidingAreaName, root);
  GameObject* handle = BuilderChild(kHandleName, slidingArea);

  ControlsAddImage(root, resources.background, true, &kControlsSelectableColour);
  Image* handleImage = ControlsAddImage(handle, resources.standard, true, &kControlsSelectableColour);

  RectTransform* slidingRect = ControlsRectOf(slidingArea);
  // The area is 20 smaller than the root, and the handle 20 larger than its anchor span. At size
  // 0.2 the handle is 0.2 * 140 + 20 = 48 long and reaches the root's edge at either limit.
  // Scrollbar::UpdateDrag takes the same 20 off again.
  slidingRect->set_sizeDelta(Vector2{-20.0f, -20.0f});
  ControlsStretch(slidingRect);
  ControlsRectOf(handle)->set_sizeDelta(Vector2{20.0f, 20.0f});

  Scrollbar* scrollbar = root->AddComponentGeneric<Scrollbar>();
  scrollbar->set_handleRect(ControlsRectOf(handle));
  scrollbar->set_targetGraphic(handleImage);
  return root;
}

GameObject* UIDefaultControls::CreateToggle(Resources resources) {
  GameObject* root = BuilderRoot(kToggleName, kControlsThinSize);
  Toggle* toggle = root->AddComponentGeneric<Toggle>();
  toggle->set_isOn(true);
  GameObject* background = BuilderChild(kBackgroundName, root);
  GameObject* checkmark = BuilderChild(kCheckmarkName, background);
  GameObject* label = BuilderChild(kLabelName, root);

  Image* backgroundImage = ControlsAddImage(background, resources.standard, true, &kControlsSelectableColour);
  Image* checkmarkImage = ControlsAddImage(checkmark, resources.checkmark, false, nullptr);
  Text* labelText = ControlsAddText(label);
  labelText->set_text(root->get_name());

  toggle->graphic = checkmarkImage;
  toggle->set_targetGraphic(backgroundImage);

  RectTransform* backgroundRect = ControlsRectOf(background);
  ControlsAnchor(backgroundRect, Vector2{0.0f, 1.0f}, Vector2{0.0f, 1.0f});
  // The centre is 10 in and 10 down from the upper left corner, so at size 20 the box touches both
  // edges.
  backgroundRect->set_anchoredPosition(Vector2{10.0f, -10.0f});
  backgroundRect->set_sizeDelta(Vector2{20.0f, 20.0f});

  RectTransform* checkRect = ControlsRectOf(checkmark);
  ControlsAnchor(checkRect, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f});
  checkRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
  checkRect->set_sizeDelta(Vector2{20.0f, 20.0f});

  RectTransform* labelRect = ControlsRectOf(label);
  ControlsStretch(labelRect);
  // Starts 3 past the 20-wide box and leaves 132 of the root's 160 for the label.
  ControlsOffsets(labelRect, Vector2{23.0f, 1.0f}, Vector2{-5.0f, -2.0f});
  return root;
}

GameObject* UIDefaultControls::CreateInputField(Resources resources) {
  GameObject* root = BuilderRoot(kInputFieldName, kControlsThickSize);
  GameObject* placeholder = BuilderChild(kPlaceholderName, root);
  GameObject* textObject = BuilderChild(kTextName, root);

  ControlsAddImage(root, resources.inputField, true, &kControlsSelectableColour);
  InputField* field = root->AddComponentGeneric<InputField>();

  Text* text = ControlsAddText(textObject);
  text->set_text(MakeManagedString(""));
  // What the user types is shown as it is, with no markup read from it.
  text->set_richText(false);

  Text* placeholderText = ControlsAddGraphic<Text>(placeholder);
  placeholderText->set_text(MakeManagedString(kPlaceholderText));
  placeholderText->set_fontStyle(VeltoEngine::FontStyle::Italic);
  // Taken from the text so that the two match, at half its alpha: 1 becomes 0.5.
  Color placeholderColour = text->get_color();
  placeholderColour.a *= 0.5f;
  placeholderText->set_color(placeholderColour);

  // Text and placeholder get the same rect, so the hint stands where the typing will appear.
  for (GameObject* child : {textObject, placeholder}) {
    RectTransform* rect = ControlsRectOf(child);
    ControlsStretch(rect);
    rect->set_sizeDelta(Vector2{0.0f, 0.0f});
    ControlsOffsets(rect, Vector2{10.0f, 6.0f}, Vector2{-10.0f, -7.0f});
  }
  field->set_textComponent(text);
  field->set_placeholder(placeholderText);
  return root;
}

GameObject* UIDefaultControls::CreateDropdown(Resources resources) {
  GameObject* root = BuilderRoot(kDropdownName, kControlsThickSize);
  GameObject* label = BuilderChild(kLabelName, root);
  GameObject* arrow = BuilderChild(kArrowName, root);
  GameObject* templateObject = BuilderChild(kTemplateName, root);
  GameObject* viewport = BuilderChild(kViewportName, templateObject);
  GameObject* content = BuilderChild(kContentName, viewport);
  GameObject* item = BuilderChild(kItemName, content);
  GameObject* itemBackground = BuilderChild(kItemBackgroundName, item);
  GameObject* itemCheckmark = BuilderChild(kItemCheckmarkName, item);
  GameObject* itemLabel = BuilderChild(kItemLabelName, item);

  GameObject* scrollbarObject = CreateScrollbar(resources);
  scrollbarObject->set_name(MakeManagedString(kScrollbarName));
  // CreateScrollbar returns a root, so it is placed by hand; this also gives its parts the
  // template's layer.
  ControlsPlaceUnder(scrollbarObject, templateObject);
  Scrollbar* scrollbar = scrollbarObject->GetComponentGeneric<Scrollbar>();
  // Has to come before the size is read below: the direction change swaps the axes of the 160 by
  // 20 bar, and its width is then 20.
  scrollbar->SetDirection(UIScrollbarDirection::BottomToTop, true);
  RectTransform* scrollbarRect = ControlsRectOf(scrollbarObject);
  ControlsAnchor(scrollbarRect, Vector2{1.0f, 0.0f}, Vector2{1.0f, 1.0f});
  scrollbarRect->set_pivot(Vector2{1.0f, 1.0f});
  scrollbarRect->set_sizeDelta(Vector2{scrollbarRect->get_sizeDelta().x, 0.0f});

  Text* itemText = ControlsAddText(itemLabel);
  // Anchor 3 is column 0 of row 1, so the text sits at the left, half way up.
  itemText->set_alignment(VeltoEngine::TextAnchor(3));
  Image* itemBackgroundImage = ControlsAddImage(itemBackground, nullptr, false, nullptr);
  itemBackgroundImage->set_color(Color{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f});
  Image* itemCheckmarkImage = ControlsAddImage(itemCheckmark, resources.checkmark, false, nullptr);
  Toggle* itemToggle = item->AddComponentGeneric<Toggle>();
  itemToggle->set_targetGraphic(itemBackgroundImage);
  itemToggle->graphic = itemCheckmarkImage;
  itemToggle->set_isOn(true);

  ControlsAddImage(templateObject, resources.standard, true, nullptr);
  ScrollRect* scroll = templateObject->AddComponentGeneric<ScrollRect>();
  scroll->set_content(ControlsRectOf(content));
  scroll->set_viewport(ControlsRectOf(viewport));
  scroll->set_horizontal(false);
  scroll->set_movementType(UIMovementType::Clamped);
  scroll->set_verticalScrollbar(scrollbar);
  scroll->set_verticalScrollbarVisibility(UIScrollbarVisibility(2));
  scroll->set_verticalScrollbarSpacing(-3.0f);

  Mask* mask = viewport->AddComponentGeneric<Mask>();
  // The mask image still cuts off what lies outside it but is not drawn itself.
  mask->set_showMaskGraphic(false);
  ControlsAddImage(viewport, resources.mask, true, nullptr);

  Text* labelText = ControlsAddText(label);
  labelText->set_alignment(VeltoEngine::TextAnchor(3));
  ControlsAddImage(arrow, resources.dropdown, false, nullptr);

  ControlsAddImage(root, resources.standard, true, &kControlsSelectableColour);
  Dropdown* dropdown = root->AddComponentGeneric<Dropdown>();
  // Picks up the image added to the root just above, so that one must come first.
  dropdown->set_targetGraphic(root->GetComponentGeneric<Image>());
  dropdown->set_template(ControlsRectOf(templateObject));
  dropdown->set_captionText(labelText);
  dropdown->set_itemText(itemText);

  itemText->set_text(MakeManagedString(kOptionTexts[0]));
  auto* options = dropdown->get_options();
  for (const char* option : kOptionTexts) options->Add(RuntimeApi::New<UIDropdownOption>(MakeManagedString(option)));
  // Adding to the list does not touch the caption, so it is refreshed once the options are in.
  dropdown->RefreshCaption();

  RectTransform* labelRect = ControlsRectOf(label);
  ControlsStretch(labelRect);
  // The right inset of 25 is the arrow's space: 20 wide and centred 15 from the edge, the arrow
  // covers 5 to 25.
  ControlsOffsets(labelRect, Vector2{10.0f, 6.0f}, Vector2{-25.0f, -7.0f});

  RectTransform* arrowRect = ControlsRectOf(arrow);
  ControlsAnchor(arrowRect, Vector2{1.0f, 0.5f}, Vector2{1.0f, 0.5f});
  arrowRect->set_sizeDelta(Vector2{20.0f, 20.0f});
  arrowRect->set_anchoredPosition(Vector2{-15.0f, 0.0f});

  RectTransform* templateRect = ControlsRectOf(templateObject);
  ControlsAnchor(templateRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f});
  templateRect->set_pivot(Vector2{0.5f, 1.0f});
  // With the pivot on its upper edge the list hangs from the root's lower edge. Moved up 2 and 150
  // high, it reaches from 2 above that edge to 148 below.
  templateRect->set_anchoredPosition(Vector2{0.0f, 2.0f});
  templateRect->set_sizeDelta(Vector2{0.0f, 150.0f});

  RectTransform* viewportRect = ControlsRectOf(viewport);
  ControlsStretch(viewportRect);
  // Narrower by 18; the pivot on the left puts the whole gap on the right, beside the scrollbar.
  viewportRect->set_sizeDelta(Vector2{-18.0f, 0.0f});
  viewportRect->set_pivot(Vector2{0.0f, 1.0f});

  RectTransform* contentRect = ControlsRectOf(content);
  ControlsAnchor(contentRect, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f});
  contentRect->set_pivot(Vector2{0.5f, 1.0f});
  contentRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
  // The item is 20 high and centred in these 28, which leaves 4 above and 4 below it.
  contentRect->set_sizeDelta(Vector2{0.0f, 28.0f});

  RectTransform* itemRect = ControlsRectOf(item);
  ControlsAnchor(itemRect, Vector2{0.0f, 0.5f}, Vector2{1.0f, 0.5f});
  itemRect->set_sizeDelta(Vector2{0.0f, 20.0f});

  RectTransform* itemBackgroundRect = ControlsRectOf(itemBackground);
  ControlsStretch(itemBackgroundRect);
  itemBackgroundRect->set_sizeDelta(Vector2{0.0f, 0.0f});

  RectTransform* itemCheckmarkRect = ControlsRectOf(itemCheckmark);
  ControlsAnchor(itemCheckmarkRect, Vector2{0.0f, 0.5f}, Vector2{0.0f, 0.5f});
  itemCheckmarkRect->set_sizeDelta(Vector2{20.0f, 20.0f});
  // Covers 0 to 20 from the left, and the label begins at 20.
  itemCheckmarkRect->set_anchoredPosition(Vector2{10.0f, 0.0f});

  RectTransform* itemLabelRect = ControlsRectOf(itemLabel);
  ControlsStretch(itemLabelRect);
  ControlsOffsets(itemLabelRect, Vector2{20.0f, 1.0f}, Vector2{-10.0f, -2.0f});

  // Hides the pattern for the open list, which leaves the caption and arrow showing. Done last,
  // after its parts are set up.
  templateObject->SetActive(false);
  return root;
}

GameObject* UIDefaultControls::CreateScrollView(Resources resources) {
  GameObject* root = BuilderRoot(kScrollViewName, Vector2{200.0f, 200.0f});
  GameObject* viewport = BuilderChild(kViewportName, root);
  GameObject* content = BuilderChild(kContentName, viewport);

  GameObject* horizontalObject = CreateScrollbar(resources);
  horizontalObject->set_name(MakeManagedString(kHorizontalScrollbarName));
  ControlsPlaceUnder(horizontalObject, root);
  RectTransform* horizontalRect = ControlsRectOf(horizontalObject);
  ControlsAnchor(horizontalRect, Vector2{0.0f, 0.0f}, Vector2{1.0f, 0.0f});
  horizontalRect->set_pivot(Vector2{0.0f, 0.0f});
  // Keeps the height of 20 from CreateScrollbar; the width follows the root through the anchors.
  horizontalRect->set_sizeDelta(Vector2{0.0f, horizontalRect->get_sizeDelta().y});

  GameObject* verticalObject = CreateScrollbar(resources);
  verticalObject->set_name(MakeManagedString(kVerticalScrollbarName));
  ControlsPlaceUnder(verticalObject, root);
  // As in CreateDropdown, the turn comes before the width is read back.
  verticalObject->GetComponentGeneric<Scrollbar>()->SetDirection(UIScrollbarDirection::BottomToTop, true);
  RectTransform* verticalRect = ControlsRectOf(verticalObject);
  ControlsAnchor(verticalRect, Vector2{1.0f, 0.0f}, Vector2{1.0f, 1.0f});
  verticalRect->set_pivot(Vector2{1.0f, 1.0f});
  verticalRect->set_sizeDelta(Vector2{verticalRect->get_sizeDelta().x, 0.0f});

  RectTransform* viewportRect = ControlsRectOf(viewport);
  ControlsStretch(viewportRect);
  viewportRect->set_sizeDelta(Vector2{0.0f, 0.0f});
  viewportRect->set_pivot(Vector2{0.0f, 1.0f});

  RectTransform* contentRect = ControlsRectOf(content);
  ControlsAnchor(contentRect, Vector2{0.0f, 1.0f}, Vector2{1.0f, 1.0f});
  // At 300 high in a viewport of 200 there are 100 to scroll vertically. The width equals the
  // viewport's, so there is nothing to scroll sideways until the content is widened.
  contentRect->set_sizeDelta(Vector2{0.0f, 300.0f});
  contentRect->set_pivot(Vector2{0.0f, 1.0f});

  ScrollRect* scroll = root->AddComponentGeneric<ScrollRect>();
  scroll->set_content(contentRect);
  scroll->set_viewport(viewportRect);
  scroll->set_horizontalScrollbar(horizontalObject->GetComponentGeneric<Scrollbar>());
  scroll->set_verticalScrollbar(verticalObject->GetComponentGeneric<Scrollbar>());
  scroll->set_horizontalScrollbarVisibility(UIScrollbarVisibility(2));
  scroll->set_verticalScrollbarVisibility(UIScrollbarVisibility(2));
  scroll->set_horizontalScrollbarSpacing(-3.0f);
  scroll->set_verticalScrollbarSpacing(-3.0f);

  ControlsAddImage(root, resources.background, true, &kControlsPanelColour);

  Mask* mask = viewport->AddComponentGeneric<Mask>();
  mask->set_showMaskGraphic(false);
  ControlsAddImage(viewport, resources.mask, true, nullptr);
  return root;
}

}  // namespace VeltoEngine::UI
