// The guide overlay: its registration and wake-up, the numbered commands and the mask's and
// action button's clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideRects.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "tests/Game/Guide/GuideTestSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace guide_tests {
namespace {
namespace gc = Game::guide_commands;
using Game::GuideCommand;
using Game::GuideOverlay;
using Placements = System::Collections::Generic::List<Game::GuideMarkerPlacement*>;

Placements* MarkerList(std::initializer_list<Game::GuideMarkerPlacement*> items) {
  auto* list = RuntimeApi::New<Placements>();
  for (auto* item : items) list->Add(item);
  return list;
}

Game::GuideMarkerPlacement* Placement(float x, float y, float rotation, float w, float h) {
  return RuntimeApi::New<Game::GuideMarkerPlacement>(x, y, 0.0f, rotation, w, h);
}

class GuideOverlayTest : public GuideTest {};

TEST_F(GuideOverlayTest, CommandsBeforeRegistrationDoNothing) {
  Game::GuideOverlay* overlay = MakeOverlay();
  gc::Direct::Mask(true);
  gc::Direct::Spot(VE::Vector3{1, 2, 0});
  GuideOverlay::SetVisible(true);
  GuideOverlay::Reset();
  EXPECT_FALSE(Active(overlay->mask)) << "nothing reaches an overlay nobody registered";
  EXPECT_FALSE(Active(overlay->spot));
  EXPECT_FALSE(overlay->get_gameObject()->get_activeSelf());
  const VE::Vector3 hint = GuideOverlay::GetHintPosition();
  EXPECT_EQ(hint.x + hint.y + hint.z, 0.0f);
}

TEST_F(GuideOverlayTest, RegisterRunsTheWakeUpAndLeavesTheOverlayHidden) {
  Game::GuideOverlay* overlay = MakeOverlay();
  EXPECT_EQ(overlay->markers, nullptr);
  GuideOverlay::Register(overlay);
  EXPECT_EQ(GuideOverlay::GetInstance(), overlay);
  EXPECT_FALSE(overlay->get_gameObject()->get_activeSelf());
  ASSERT_NE(overlay->markers, nullptr) << "the wake-up ran during the registration";
  ASSERT_EQ(overlay->markers->get_Count(), 1);
  EXPECT_EQ(overlay->markers->get_Item(0), overlay->markerTemplate);
  EXPECT_EQ(GuideOverlay::GetHighlightParent(), overlay->highlightParent);
  GuideOverlay::SetVisible(true);
  EXPECT_TRUE(overlay->get_gameObject()->get_activeSelf());
  // A destroyed overlay is forgotten: commands after it do nothing.
  VE::Object::DestroyImmediateKeepAssets(overlay->get_gameObject());
  EXPECT_EQ(GuideOverlay::GetInstance(), nullptr);
  gc::Direct::HideAll();
}

TEST_F(GuideOverlayTest, MarkersCopyTheTemplateAsNeededAndMoveOnlyThoseListed) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  gc::Direct::Markers(
      MarkerList({Placement(10, 20, 180, 60.9f, 75.2f), Placement(30, 40, 0, 40, 50), Placement(50, 60, 0, 65, 75)}));
  ASSERT_EQ(overlay->markers->get_Count(), 3) << "two copies of the template were made";
  Tarq::UIWidget* second = overlay->markers->get_Item(1);
  Tarq::UIWidget* third = overlay->markers->get_Item(2);
  EXPECT_NE(second, overlay->markerTemplate);
  EXPECT_NE(second, third);
  EXPECT_EQ(second->get_transform()->get_parent(), m_Root->get_transform()) << "copies go under the template's UI root";
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Active(overlay->markers->get_Item(i))) << i;
  EXPECT_EQ(overlay->markerTemplate->GetWidth(), 60);
  EXPECT_EQ(overlay->markerTemplate->GetHeight(), 75);
  EXPECT_NEAR(overlay->markerTemplate->get_transform()->get_localEulerAngles().z, 180.0f, 1e-3f);
  EXPECT_EQ(third->GetWidth(), 65);
  EXPECT_NEAR(third->get_transform()->get_position().x, 50.0f, 1e-4f);

  gc::Direct::Markers(MarkerList({Placement(-5, -6, 0, 40, 50)}));
  EXPECT_EQ(overlay->markers->get_Count(), 3);
  EXPECT_NEAR(overlay->markerTemplate->get_transform()->get_position().x, -5.0f, 1e-4f);
  EXPECT_EQ(overlay->markerTemplate->GetWidth(), 40);
  EXPECT_NEAR(second->get_transform()->get_position().x, 30.0f, 1e-4f) << "markers beyond the list stay as they were";
  EXPECT_TRUE(Active(second));
  EXPECT_EQ(third->GetWidth(), 65);

  gc::Direct::HideAll();
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(Active(overlay->markers->get_Item(i))) << i;
  EXPECT_EQ(overlay->GetMarker(-1), nullptr);
}

TEST_F(GuideOverlayTest, TheFrameSizeIsTruncatedToWholePixels) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  gc::Direct::Frame(VE::Vector3{12, -34, 0}, VE::Vector2{500.7f, 120.9f});
  EXPECT_TRUE(Active(overlay->frame));
  EXPECT_EQ(overlay->frame->GetWidth(), 500);
  EXPECT_EQ(overlay->frame->GetHeight(), 120);
  EXPECT_NEAR(overlay->frame->get_transform()->get_position().y, -34.0f, 1e-4f);
  gc::Direct::Hide(GuideCommand::HideFrame);
  EXPECT_FALSE(Active(overlay->frame));
}

TEST_F(GuideOverlayTest, TheActionButtonKeepsItsTextUnlessOneIsGiven) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  gc::Direct::ActionButton(true, S("Skip"));
  EXPECT_TRUE(Active(overlay->actionButton));
  EXPECT_EQ(Text(overlay->actionLabel->GetText()), "Skip");
  gc::Direct::ActionButton(false);
  EXPECT_FALSE(Active(overlay->actionButton));
  gc::Direct::ActionButton(true);
  EXPECT_TRUE(Active(overlay->actionButton));
  EXPECT_EQ(Text(overlay->actionLabel->GetText()), "Skip");
  gc::Direct::ActionButton(true, S("Leave"));
  EXPECT_EQ(Text(overlay->actionLabel->GetText()), "Leave");
}

TEST_F(GuideOverlayTest, TheMaskKeepsOneColourInEveryButtonState) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  struct Case {
    bool dimmed;
    float alpha;
  };
  for (const Case& c : {Case{true, 0.26f}, Case{false, 0.01f}}) {
    gc::Direct::Mask(c.dimmed);
    EXPECT_TRUE(Active(overlay->mask));
    Tarq::UIButton* button = overlay->maskButton;
    for (VE::Color colour : {button->GetNormalColor(), button->hover, button->pressed, button->disabledColor}) {
      EXPECT_EQ(colour.r + colour.g + colour.b, 0.0f);
      EXPECT_NEAR(colour.a, c.alpha, 1e-6f) << c.dimmed;
    }
    // Drawn in it at once: a step that turns the dimmed mask clear shows the page that frame.
    EXPECT_NEAR(overlay->mask->color.a, c.alpha, 1e-6f) << c.dimmed;
  }
  gc::Direct::Hide(GuideCommand::HideMask);
  EXPECT_FALSE(Active(overlay->mask));
}

TEST_F(GuideOverlayTest, TheHintGetsItsTextThenItsPivotThenItsLocalPosition) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  gc::Direct::Hint(VE::Vector3{-122, 40, 0}, int32_t(Tarq::UIWidget::Pivot::Right), S("This is your income"));
  EXPECT_TRUE(Active(overlay->hintLabel));
  EXPECT_EQ(Text(overlay->hintLabel->GetText()), "This is your income");
  EXPECT_EQ(overlay->hintLabel->GetPivot(), Tarq::UIWidget::Pivot::Right);
  const VE::Vector3 local = overlay->hintLabel->get_transform()->get_localPosition();
  EXPECT_EQ(local.x, -122.0f);
  EXPECT_EQ(local.y, 40.0f);
  const VE::Vector3 world = GuideOverlay::GetHintPosition();
  const VE::Vector3 expected = overlay->hintLabel->get_transform()->get_position();
  EXPECT_EQ(world.x, expected.x);
  EXPECT_EQ(world.y, expected.y);
}

// A widget's rectangle (x0, y0, x1, y1) in the overlay's space, from its corners.
std::array<float, 4> BoxOf(Game::GuideOverlay* overlay, Tarq::UIWidget* widget) {
  const Game::GuideRect r = Game::guide_rects::RectIn(widget, overlay->hintLabel->get_transform()->get_parent());
  return {r.x0, r.y0, r.x1, r.y1};
}
// The hint text's rectangle, and its plate's (the hint as the layout places it).
std::array<float, 4> HintBox(Game::GuideOverlay* overlay) { return BoxOf(overlay, overlay->hintLabel); }
std::array<float, 4> PlateBox(Game::GuideOverlay* overlay) { return BoxOf(overlay, overlay->hintPlate); }

TEST_F(GuideOverlayTest, TheHintStaysInsideTheViewAndClearOfWhatTheOverlayPointsWith) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  // A text 300 wide hung from its right edge at x -122 would, on its plate, cross the design
  // view's left edge (-320, less the 8 margin): it is moved in, as little as that takes.
  overlay->hintLabel->SetDimensions(300, 30);
  gc::Direct::Hint(VE::Vector3{-122, 0, 0}, int32_t(Tarq::UIWidget::Pivot::Right), S("This is your base"));
  std::array<float, 4> box = PlateBox(overlay);
  const float plateBelow = HintBox(overlay)[1] - box[1];
  EXPECT_EQ(box[0], -312.0f);
  EXPECT_EQ(HintBox(overlay)[1], -15.0f);
  // A marker the step places over it afterwards: the next layout moves the hint up or down to
  // the nearest place 6 pixels clear of it (up first), still inside the view.
  gc::Direct::Markers(MarkerList({Placement(-60, 0, 0, 40, 50)}));
  overlay->LateUpdate();
  box = PlateBox(overlay);
  EXPECT_EQ(box[0], -312.0f);
  EXPECT_GE(box[1], 25.0f + 6.0f) << "above the marker's top edge and its gap";
  EXPECT_LE(box[1], 25.0f + 6.0f + 4.0f) << "the nearest such place";
  // With the marker gone the hint goes back to its command's place, moved inside the view.
  gc::Direct::Hide(GuideCommand::HideMarkers);
  overlay->LateUpdate();
  EXPECT_EQ(HintBox(overlay)[1], -15.0f);
  EXPECT_EQ(PlateBox(overlay)[1], -15.0f - plateBelow);
  // A hint whose place fits stays exactly where its command put it.
  gc::Direct::Hint(VE::Vector3{0, 40, 0}, int32_t(Tarq::UIWidget::Pivot::Top), S("A new round starts"));
  overlay->LateUpdate();
  EXPECT_EQ(overlay->hintLabel->get_transform()->get_localPosition().y, 40.0f);
}

// A layout that finds no room where the hint was put takes the nearest place that fits, by its
// distance: a tall arrow over the hint's right end moves it left by what clears the arrow, not up
// or down past the arrow's whole height.
TEST_F(GuideOverlayTest, TheHintMovesTheLeastWayThatClearsWhatCameOverIt) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  overlay->hintLabel->SetDimensions(100, 30);
  gc::Direct::Hint(VE::Vector3{0, 0, 0}, int32_t(Tarq::UIWidget::Pivot::Center), S("Now win the battle"));
  ASSERT_EQ(HintBox(overlay)[0], -50.0f);
  gc::Direct::Markers(MarkerList({Placement(60, 0, 0, 40, 200)}));
  overlay->LateUpdate();
  EXPECT_EQ(HintBox(overlay)[1], -15.0f) << "neither up nor down";
  const std::array<float, 4> box = PlateBox(overlay);
  EXPECT_LE(box[2], 40.0f - 6.0f) << "its plate 6 pixels clear of the arrow's left edge";
  EXPECT_GE(box[2], 40.0f - 6.0f - 4.0f) << "the nearest such place";
}

// A hint given a target stands beside it: its plate 8 pixels off the edge its pivot faces (a
// bottom pivot above, a top one below, a left one right of it, a right one left, a centred one
// above), centred along that edge; the opposite side where the view has no room, slid along the
// edge into the view, and beside the target again wherever the target goes.
TEST_F(GuideOverlayTest, TheHintStandsBesideItsTargetOnTheSideItsPivotFaces) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  VE::GameObject* card = Under(m_Root, "Card");
  Tarq::UISprite* face = card->AddComponentGeneric<Tarq::UISprite>();
  face->SetDimensions(80, 90);
  overlay->hintLabel->SetDimensions(120, 30);
  using P = Tarq::UIWidget::Pivot;
  enum Where { kAbove, kBelow, kRight, kLeft };
  const struct {
    const char* about;
    float x, y;
    P pivot;
    Where where;
  } cases[] = {{"a bottom pivot: above", 0, 0, P::Bottom, kAbove},
               {"a top pivot: below", 0, 0, P::Top, kBelow},
               {"a left pivot: right of it", 0, 0, P::Left, kRight},
               {"a right pivot: left of it", 0, 0, P::Right, kLeft},
               {"a centred pivot: above", 0, 0, P::Center, kAbove},
               {"a corner's bottom: above", 0, 0, P::BottomRight, kAbove},
               {"no room above the view's top: below", 0, 190, P::Bottom, kBelow},
               {"no room left of the view's edge: right of it", -250, 0, P::Right, kRight},
               {"by the view's right edge: above, slid into the view", 270, -100, P::Bottom, kAbove}};
  for (const auto& c : cases) {
    card->get_transform()->set_localPosition(VE::Vector3{c.x, c.y, 0});
    // Commanded far from the card: the place does not decide where it stands.
    gc::Direct::Hint(VE::Vector3{-200, -150, 0}, c.pivot, S("Choose the Crossbowman"), face);
    overlay->LateUpdate();
    const std::array<float, 4> plate = PlateBox(overlay), target = BoxOf(overlay, face);
    const float middleX = (plate[0] + plate[2]) / 2.0f, middleY = (plate[1] + plate[3]) / 2.0f;
    const float cardX = (target[0] + target[2]) / 2.0f, cardY = (target[1] + target[3]) / 2.0f;
    switch (c.where) {
      case kAbove: EXPECT_NEAR(plate[1], target[3] + 8.0f, 0.01f) << c.about; break;
      case kBelow: EXPECT_NEAR(plate[3], target[1] - 8.0f, 0.01f) << c.about; break;
      case kRight: EXPECT_NEAR(plate[0], target[2] + 8.0f, 0.01f) << c.about; break;
      case kLeft: EXPECT_NEAR(plate[2], target[0] - 8.0f, 0.01f) << c.about; break;
    }
    if (c.where == kAbove || c.where == kBelow) {
      if (c.x == 270) {
        EXPECT_LE(plate[2], 312.0f) << c.about << ": inside the view";
        EXPECT_GT(plate[2], target[0]) << c.about << ": still over the card's span";
      } else {
        EXPECT_NEAR(middleX, cardX, 0.51f) << c.about << ": centred along the edge";
      }
    } else {
      EXPECT_NEAR(middleY, cardY, 0.51f) << c.about << ": centred along the edge";
    }
  }
  // The card moves (its bar slides): the next layout stands the hint beside it again.
  card->get_transform()->set_localPosition(VE::Vector3{0, 0, 0});
  gc::Direct::Hint(VE::Vector3{0, 0, 0}, P::Bottom, S("Choose the Crossbowman"), face);
  card->get_transform()->set_localPosition(VE::Vector3{-100, -50, 0});
  overlay->LateUpdate();
  const std::array<float, 4> plate = PlateBox(overlay), target = BoxOf(overlay, face);
  EXPECT_NEAR(plate[1], target[3] + 8.0f, 0.01f);
  EXPECT_NEAR((plate[0] + plate[2]) / 2.0f, -100.0f, 0.51f);
  // A hint without a target keeps to its command's place.
  gc::Direct::Hint(VE::Vector3{0, 40, 0}, P::Top, S("A new round starts"));
  overlay->LateUpdate();
  EXPECT_EQ(overlay->hintLabel->get_transform()->get_localPosition().y, 40.0f);
}

// A button of the screens beneath shows its word under the mask as well (the home page's under
// its first guide's dimmed mask): the hint keeps clear of it with the mask or without.
TEST_F(GuideOverlayTest, TheHintKeepsClearOfTheScreensButtonsUnderTheMaskOrWithoutIt) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  VE::GameObject* shop = Under(m_Root, "Shop");
  Tarq::UISprite* face = shop->AddComponentGeneric<Tarq::UISprite>();
  face->SetDimensions(170, 44);
  shop->AddComponentGeneric<Tarq::UIButton>();
  overlay->hintLabel->SetDimensions(200, 30);
  for (const auto& [masked, stays] : {std::pair{true, false}, std::pair{false, false}}) {
    if (masked)
      gc::Direct::Mask(true);
    else
      gc::Direct::Hide(GuideCommand::HideMask);
    gc::Direct::Hint(VE::Vector3{0, 0, 0}, int32_t(Tarq::UIWidget::Pivot::Center), S("Tap here"));
    EXPECT_EQ(HintBox(overlay)[1] == -15.0f, stays) << (masked ? "under the mask" : "without it");
  }
}

// The hint sits on its plate, and while a tap advances the guide it says so under its text: the
// prompt centred under the text, the plate about both; without the tap the prompt goes and the
// plate is the text's alone.
TEST_F(GuideOverlayTest, TheHintSaysWhenATapAdvancesAndSitsOnItsPlate) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  overlay->hintLabel->SetDimensions(200, 30);
  overlay->tapPrompt->SetDimensions(120, 20);
  gc::Direct::Hint(VE::Vector3{0, 50, 0}, int32_t(Tarq::UIWidget::Pivot::Center), S("Destroy the enemy base"));
  auto rect = [overlay](Tarq::UIWidget* widget) { return Game::guide_rects::RectIn(widget, overlay->get_transform()); };
  for (const bool tap : {true, false, true}) {
    gc::Direct::TapAdvances(tap);
    const Game::GuideRect text = rect(overlay->hintLabel), plate = rect(overlay->hintPlate);
    EXPECT_EQ(Active(overlay->tapPrompt), tap);
    Game::GuideRect block = text;
    if (tap) {
      const Game::GuideRect prompt = rect(overlay->tapPrompt);
      EXPECT_LE(prompt.y1, text.y0) << "the prompt under the text";
      EXPECT_NEAR((prompt.x0 + prompt.x1) / 2, (text.x0 + text.x1) / 2, 1.0f) << "centred under it";
      block.Add(prompt);
    }
    EXPECT_TRUE(block.Inside(plate)) << "tap " << tap << ": the plate under the text and the prompt";
    EXPECT_LE(plate.y1 - plate.y0, block.y1 - block.y0 + 14.0f) << "and no more than its room about them";
  }
  gc::Direct::HideAll();
  EXPECT_FALSE(overlay->tapPrompt->get_gameObject()->get_activeInHierarchy()) << "hidden with the hint";
}

// A label's own note that what it draws must be rebuilt (the panel rebuilds it next), read
// through a member pointer the note's class hands its subclasses.
struct RebuildNote : Tarq::UILabel {
  static bool Of(Tarq::UILabel* label) { return label->*(&RebuildNote::changed); }
};

// A hint laid out once stays as it is while nothing it rests on changes: a new layout of its tap
// prompt every frame would rebuild what the overlay draws for nothing. A new prompt text is laid
// out again, and the plate grows about it.
TEST_F(GuideOverlayTest, TheTapPromptIsLaidOutAgainOnlyWhenItsTextOrTheHintChanges) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  Tarq::UIFont* font = widget_toolkit_tests::NewTestFont();
  overlay->hintLabel->set_bitmapFont(font);
  overlay->tapPrompt->set_bitmapFont(font);
  overlay->tapPrompt->SetText(S("Tap"));
  gc::Direct::TapAdvances(true);
  gc::Direct::Hint(VE::Vector3{0, 50, 0}, int32_t(Tarq::UIWidget::Pivot::Center), S("Destroy the enemy base"));
  ASSERT_TRUE(Active(overlay->tapPrompt));
  overlay->tapPrompt->UpdateGeometry(1);  // the panel takes the layout's rebuild
  ASSERT_FALSE(RebuildNote::Of(overlay->tapPrompt));
  for (int i = 0; i < 3; ++i) overlay->LateUpdate();
  EXPECT_FALSE(RebuildNote::Of(overlay->tapPrompt)) << "nothing changed, nothing to rebuild";
  const int32_t plateWidth = overlay->hintPlate->GetWidth();
  overlay->tapPrompt->SetText(S("Tap anywhere on the battlefield to go on"));
  overlay->LateUpdate();
  EXPECT_GT(overlay->hintPlate->GetWidth(), plateWidth) << "the plate about the longer prompt";
  const Game::GuideRect prompt = Game::guide_rects::RectIn(overlay->tapPrompt, overlay->hintPlate->get_transform());
  EXPECT_TRUE(prompt.Inside(Game::guide_rects::RectIn(overlay->hintPlate, overlay->hintPlate->get_transform())));
}

// A spot takes the size it is given, the shape of what it marks (truncated to whole pixels), and
// its own size when it is given none.
TEST_F(GuideOverlayTest, TheSpotsTakeTheShapeTheyAreGivenAndTheirOwnWithout) {
  Game::GuideOverlay* overlay = MakeOverlay();
  overlay->spot->SetDimensions(96, 96);
  overlay->secondSpot->SetDimensions(96, 96);
  GuideOverlay::Register(overlay);
  GuideOverlay::SetVisible(true);
  for (const bool second : {false, true}) {
    Tarq::UIWidget* spot = second ? overlay->secondSpot : overlay->spot;
    auto show = [second](VE::Vector3 at, const VE::Vector2* size) {
      if (size)
        second ? gc::Direct::SecondSpot(at, *size) : gc::Direct::Spot(at, *size);
      else
        second ? gc::Direct::SecondSpot(at) : gc::Direct::Spot(at);
    };
    const VE::Vector2 start{244.9f, 80.2f};
    show(VE::Vector3{0, 100, 0}, &start);
    EXPECT_EQ(spot->GetWidth(), 244) << second;
    EXPECT_EQ(spot->GetHeight(), 80) << second;
    show(VE::Vector3{5, 6, 0}, nullptr);
    EXPECT_EQ(spot->GetWidth(), 96) << second;
    EXPECT_EQ(spot->GetHeight(), 96) << second;
    EXPECT_NEAR(spot->get_transform()->get_position().y, 6.0f, 1e-5f);
  }
}

TEST_F(GuideOverlayTest, SpotsAndPointerArePlacedAtWorldPositionsAndHiddenOneByOne) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  gc::Direct::Spot(VE::Vector3{1, 2, 0});
  gc::Direct::SecondSpot(VE::Vector3{3, 4, 0});
  gc::Direct::Pointer(VE::Vector3{5, 6, 0});
  EXPECT_NEAR(overlay->spot->get_transform()->get_position().x, 1.0f, 1e-5f);
  EXPECT_NEAR(overlay->secondSpot->get_transform()->get_position().y, 4.0f, 1e-5f);
  EXPECT_NEAR(overlay->pointer->get_transform()->get_position().x, 5.0f, 1e-5f);
  auto* tween = (*overlay->pointerTweens)[0];
  EXPECT_TRUE(tween->get_enabled()) << "the pointer's animation replays";
  struct Case {
    GuideCommand hide;
    VE::Component* widget;
  };
  for (const Case& c :
       {Case{GuideCommand::HideSpot, overlay->spot}, Case{GuideCommand::HideSecondSpot, overlay->secondSpot},
        Case{GuideCommand::HidePointer, overlay->pointer}}) {
    EXPECT_TRUE(Active(c.widget));
    gc::Direct::Hide(c.hide);
    EXPECT_FALSE(Active(c.widget)) << int32_t(c.hide);
  }
  gc::Direct::Hint(VE::Vector3{0, 0, 0}, 4, S("x"));
  gc::Direct::Hide(GuideCommand::HideHint);
  EXPECT_FALSE(Active(overlay->hintLabel));
  gc::Direct::Markers(MarkerList({Placement(0, 0, 0, 40, 50)}));
  gc::Direct::Hide(GuideCommand::HideMarkers);
  EXPECT_FALSE(Active(overlay->markerTemplate));
  GuideOverlay::Show(999, nullptr);  // an unknown code does nothing
}

TEST_F(GuideOverlayTest, TheMaskTapAdvancesOnlyWhenAskedAndTheActionButtonAsksToSkip) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  EventRecorder events({game_content::events::kGuideTap, game_content::events::kGuideSkip});
  overlay->OnMaskClicked();
  EXPECT_TRUE(events.seen.empty()) << "no tap event while tapping is not asked for and the pointer is hidden";
  gc::Direct::TapAdvances(true);
  overlay->OnMaskClicked();
  overlay->OnActionButton();
  EXPECT_EQ(events.seen, (std::vector<int32_t>{game_content::events::kGuideTap, game_content::events::kGuideSkip}));
  GuideOverlay::Reset();
  EXPECT_FALSE(overlay->tapAdvances);
  EXPECT_TRUE(Active(overlay->mask)) << "reset leaves the clear mask catching touches";
  EXPECT_NEAR(overlay->maskButton->GetNormalColor().a, 0.01f, 1e-6f);
  overlay->OnMaskClicked();
  EXPECT_EQ(events.seen.size(), 2u);
}

TEST_F(GuideOverlayTest, ACommandWithAWrongOrMissingArgumentOrReferenceFailsAndChangesNothing) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  auto raises = [](int32_t code, ManagedArrayOf<ManagedObject*>* arguments) {
    try {
      GuideOverlay::Show(code, arguments);
    } catch (const ManagedException&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(raises(int32_t(GuideCommand::Mask), gc::Arguments({gc::Box(int32_t(1))})));
  EXPECT_TRUE(raises(int32_t(GuideCommand::Mask), nullptr));
  EXPECT_TRUE(raises(int32_t(GuideCommand::Frame), gc::Arguments({gc::Box(VE::Vector3{0, 0, 0})})));
  EXPECT_TRUE(
      raises(int32_t(GuideCommand::Hint), gc::Arguments({gc::Box(VE::Vector3{0, 0, 0}), gc::Box(4), gc::Box(true)})));
  EXPECT_TRUE(raises(int32_t(GuideCommand::Markers), gc::Arguments({S("not a list")})));
  EXPECT_FALSE(Active(overlay->mask));
  EXPECT_FALSE(Active(overlay->hintLabel)) << "the failing hint stopped before showing the label";
  overlay->frame = nullptr;
  EXPECT_TRUE(
      raises(int32_t(GuideCommand::Frame), gc::Arguments({gc::Box(VE::Vector3{0, 0, 0}), gc::Box(VE::Vector2{1, 1})})));
  EXPECT_TRUE(raises(int32_t(GuideCommand::HideAll), nullptr)) << "a missing reference stops command 0 part-way";
  EXPECT_FALSE(raises(int32_t(GuideCommand::Spot), gc::Arguments({gc::Box(VE::Vector3{0, 0, 0})})));
}

TEST_F(GuideOverlayTest, TheGameRootMakesTheOverlayFromItsPrefabAndRegistersIt) {
  // The prefab as the data build writes it: the overlay with its references, inactive.
  VE::Object::DestroyImmediateKeepAssets(m_Root);
  ForgetRunState();
  m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
  m_Root->AddComponentGeneric<Tarq::UIRoot>();
  Game::GuideOverlay* prefabOverlay = MakeOverlay();
  VE::GameObject* prefab = prefabOverlay->get_gameObject();
  prefab->get_transform()->SetParent(nullptr, false);
  prefab->SetActive(false);
  std::string path = std::string(game_content::resource_folders::kPrefabs) + game_content::prefabs::kGuideOverlay;
  for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
  m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  m_Root->AddComponentGeneric<Game::GameRoot>();
  GuideOverlay* registered = GuideOverlay::GetInstance();
  ASSERT_NE(registered, nullptr);
  EXPECT_NE(registered, prefabOverlay);
  EXPECT_EQ(registered->get_transform()->get_parent(), m_Root->get_transform());
  EXPECT_EQ(Text(registered->get_gameObject()->get_name()), game_content::prefabs::kGuideOverlay);
  EXPECT_FALSE(registered->get_gameObject()->get_activeSelf());
  ASSERT_NE(registered->markers, nullptr);
  EXPECT_EQ(registered->markers->get_Item(0), registered->markerTemplate);
}
}  // namespace
}  // namespace guide_tests
