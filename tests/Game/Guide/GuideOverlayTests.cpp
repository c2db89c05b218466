// The guide overlay: its registration and wake-up, the numbered commands and the mask's and
// action button's clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Game/Content/GameContent.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "tests/Game/Guide/GuideTestSupport.h"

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

// The hint's rectangle (x0, y0, x1, y1) in the overlay's space, from its widget's corners.
std::array<float, 4> HintBox(Game::GuideOverlay* overlay) {
  ManagedArrayOf<VE::Vector3>* c = overlay->hintLabel->GetWorldCorners();
  VE::Transform* space = overlay->hintLabel->get_transform()->get_parent();
  const VE::Vector3 a = space->InverseTransformPoint((*c)[0]), b = space->InverseTransformPoint((*c)[2]);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

TEST_F(GuideOverlayTest, TheHintStaysInsideTheViewAndClearOfWhatTheOverlayPointsWith) {
  Game::GuideOverlay* overlay = MakeRegisteredOverlay();
  // A text 300 wide hung from its right edge at x -122 would cross the design view's left edge
  // (-320, less the 8 margin): it is moved in, as little as that takes.
  overlay->hintLabel->SetDimensions(300, 30);
  gc::Direct::Hint(VE::Vector3{-122, 0, 0}, int32_t(Tarq::UIWidget::Pivot::Right), S("This is your base"));
  std::array<float, 4> box = HintBox(overlay);
  EXPECT_EQ(box[0], -312.0f);
  EXPECT_EQ(box[1], -15.0f);
  // A marker the step places over it afterwards: the next layout moves the hint up or down to
  // the nearest place 6 pixels clear of it (up first), still inside the view.
  gc::Direct::Markers(MarkerList({Placement(-60, 0, 0, 40, 50)}));
  overlay->LateUpdate();
  box = HintBox(overlay);
  EXPECT_EQ(box[0], -312.0f);
  EXPECT_GE(box[1], 25.0f + 6.0f) << "above the marker's top edge and its gap";
  EXPECT_LE(box[1], 25.0f + 6.0f + 4.0f) << "the nearest such place";
  // With the marker gone the hint goes back to its command's place, moved inside the view.
  gc::Direct::Hide(GuideCommand::HideMarkers);
  overlay->LateUpdate();
  EXPECT_EQ(HintBox(overlay)[1], -15.0f);
  // A hint whose place fits stays exactly where its command put it.
  gc::Direct::Hint(VE::Vector3{0, 40, 0}, int32_t(Tarq::UIWidget::Pivot::Top), S("A new round starts"));
  overlay->LateUpdate();
  EXPECT_EQ(overlay->hintLabel->get_transform()->get_localPosition().y, 40.0f);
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
