// Automatic layout: sizes combined by priority, the linear and grid groups' totals and
// placements, the fitters and the canvas scaler, checked against the case tables that
// tests/Managed/UI/layout_model.py writes from an independent float32 model.
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Layout/UIFitters.h"
#include "Managed/UI/Layout/UILayoutGroups.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UILayoutTestScripts.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

struct LinearPlacement {
  float pos, size;
};
// One case for a group of three equal children. The totals are min, preferred and flexible width,
// in that order. padStart is the left padding and padSum is left plus right, so the right side is
// the difference. When along is true the width is the stacking axis.
struct LinearCase {
  float size, spacing;
  bool forceExpand;
  float min, preferred, flexible;
  int32_t alignment;
  bool along;
  int32_t padStart, padSum;
  float totals[3];
  LinearPlacement children[3];
};
// The expected top left corner of a cell, measured right and down from the grid's top left corner.
struct GridCell {
  float x, y;
};
// The enum settings are held as plain integers and cast when the case is applied. The array has
// room for 8 cells, so count must not go above 8.
struct GridCase {
  int32_t count, constraint, constraintCount, corner, startAxis;
  float width, height, cellW, cellH, spacingX, spacingY;
  int32_t alignment;
  float minWidth, preferredWidth, heightTotal;
  GridCell cells[8];
};
struct ScalerCase {
  int32_t width, height;
  float referenceWidth, referenceHeight;
  int32_t match;
  float weight, scale;
};
// The expected results are values of sizeDelta, which equals the rectangle's size only when the
// anchors are not stretched.
struct AspectCase {
  int32_t mode;
  float ratio, parentWidth, parentHeight, deltaX, deltaY;
};
#include "tests/Managed/UI/UILayoutModelCases.inc"

class UILayoutGroups : public UITest {
 protected:
  void TearDown() override {
    // Rebuilds that a test left in the queue run here, while their objects still exist, before the
    // base class tears the scene down.
    Pass();
    UITest::TearDown();
  }
  // Builds the native object first and returns the managed wrapper of its transform. The cast is
  // valid because the object is created with a RectTransform. Without a parent it becomes a root,
  // and without a size it is 0 by 0.
  VE::RectTransform* Rect(const char* name, VE::RectTransform* parent = nullptr, float w = 0.0f, float h = 0.0f) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    if (parent) object->GetTransform()->SetParent(static_cast<::RectTransform*>(parent->NativePointer()));
    auto* rect = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(object->GetTransform()));
    rect->set_sizeDelta(VE::Vector2(w, h));
    return rect;
  }
  template <class T>
  T* AddTo(VE::RectTransform* rect) {
    return Add<T>(rect->get_gameObject());
  }
  // Changes to layout components are only queued, so a test has to call this before it reads sizes
  // or positions, unless it forces a rebuild itself.
  static void Pass() { UIC::UICanvasUpdateQueue::get_instance()->RunRebuildPass(); }
  /// A child's placement from the parent's left edge (x) and top edge (y), as the group placed it.
  static float Left(VE::RectTransform* child) {
    // The anchored position is that of the pivot, so the part of the width left of the pivot is
    // taken off. A child 80 wide with a centred pivot at x = 130 has its left edge at 130 - 40 =
    // 90.
    return child->get_anchoredPosition().x - child->get_sizeDelta().x * child->get_pivot().x;
  }
  static float Top(VE::RectTransform* child) {
    // Positions grow upwards and the pivot is measured from the bottom, hence the minus sign and
    // the 1 - pivot. A row 20 high with a centred pivot at y = -35 has its top at 35 - 10 = 25.
    return -child->get_anchoredPosition().y - child->get_sizeDelta().y * (1.0f - child->get_pivot().y);
  }
  // Sets one axis only, width for axis 0 and height otherwise. Each call adds another
  // LayoutElement, so calling it for both axes leaves two on the object, each with the other axis
  // unset.
  UIC::LayoutElement* Element(VE::RectTransform* rect, int32_t axis, float min, float preferred, float flexible) {
    auto* element = AddTo<UIC::LayoutElement>(rect);
    if (axis == 0) {
      element->set_minWidth(min);
      element->set_preferredWidth(preferred);
      element->set_flexibleWidth(flexible);
    } else {
      element->set_minHeight(min);
      element->set_preferredHeight(preferred);
      element->set_flexibleHeight(flexible);
    }
    return element;
  }
};

TEST_F(UILayoutGroups, LinearGroupsFollowTheModel) {
  for (const LinearCase& c : kLinearCases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " spacing " << c.spacing << " force " << c.forceExpand
                                    << " alignment " << c.alignment << " along " << c.along);
    // Along the stacking axis: a horizontal group's width; across it: a vertical group's width.
    VE::RectTransform* root = Rect("group", nullptr, c.size, 100.0f);
    UIC::UILinearLayoutGroup* group =
        c.along ? static_cast<UIC::UILinearLayoutGroup*>(AddTo<UIC::HorizontalLayoutGroup>(root))
                : static_cast<UIC::UILinearLayoutGroup*>(AddTo<UIC::VerticalLayoutGroup>(root));
    group->set_spacing(c.spacing);
    group->set_childForceExpandWidth(c.forceExpand);
    // Only widths are compared here, so expansion in height is switched off for both kinds of
    // group.
    group->set_childForceExpandHeight(false);
    group->set_childAlignment(static_cast<VE::TextAnchor>(c.alignment));
    group->get_padding()->set_left(c.padStart);
    group->get_padding()->set_right(c.padSum - c.padStart);
    std::vector<VE::RectTransform*> children;
    for (int i = 0; i < 3; ++i) {
      children.push_back(Rect(("child" + std::to_string(i)).c_str(), root));
      Element(children.back(), 0, c.min, c.preferred, c.flexible);
    }
    // Rebuilds this root at once instead of waiting for the queue. The comparisons that follow are
    // exact, which works because the expected numbers come from a float32 model.
    UIC::UILayoutRebuilder::ForceRebuildLayoutImmediate(root);
    EXPECT_EQ(group->get_minWidth(), c.totals[0]);
    EXPECT_EQ(group->get_preferredWidth(), c.totals[1]);
    EXPECT_EQ(group->get_flexibleWidth(), c.totals[2]);
    for (int i = 0; i < 3; ++i) {
      // The child's pivot (the centre) is placed at the edge inset plus half the size.
      EXPECT_EQ(children[i]->get_anchoredPosition().x, c.children[i].pos + c.children[i].size * 0.5f) << "child " << i;
      EXPECT_EQ(children[i]->get_sizeDelta().x, c.children[i].size) << "child " << i;
    }
    VE::Object::DestroyImmediate(root->get_gameObject(), false);
  }
}

TEST_F(UILayoutGroups, TheIssuesHorizontalCases) {
  VE::RectTransform* root = Rect("group", nullptr, 300.0f, 50.0f);
  auto* group = AddTo<UIC::HorizontalLayoutGroup>(root);
  group->set_spacing(10.0f);
  group->set_childForceExpandWidth(false);
  group->set_childForceExpandHeight(false);
  std::vector<VE::RectTransform*> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(Rect(("cell" + std::to_string(i)).c_str(), root));
    Element(children.back(), 0, 50.0f, 80.0f, 0.0f);
  }
  Pass();
  // Three children and two gaps give 3 x 50 + 2 x 10 = 170 as the minimum and 3 x 80 + 2 x 10 =
  // 260 as the preferred width.
  EXPECT_EQ(group->get_minWidth(), 170.0f);
  EXPECT_EQ(group->get_preferredWidth(), 260.0f);
  EXPECT_EQ(group->get_flexibleWidth(), 0.0f);
  EXPECT_EQ(Left(children[0]), 0.0f);
  // The group is 300 wide, so every child gets its preferred 80 and the next one starts 80 + 10
  // further on. The 40 left over stays empty, as no child is flexible.
  EXPECT_EQ(Left(children[1]), 90.0f);
  EXPECT_EQ(Left(children[2]), 180.0f);
  EXPECT_EQ(children[2]->get_sizeDelta().x, 80.0f);
  // Forced expansion makes each child take an equal share of the 40 left over: 80 + 40 / 3 =
  // 93.333.
  group->set_childForceExpandWidth(true);
  Pass();
  EXPECT_NEAR(children[0]->get_sizeDelta().x, 93.333f, 0.001f);
  EXPECT_EQ(Left(children[0]), 0.0f);
  group->set_childForceExpandWidth(false);
  // 200 lies between the minimum of 170 and the preferred 260, a third of the way up: (200 - 170)
  // / (260 - 170). Each child gets the same third of its own range, 50 + 30 / 3 = 60.
  root->set_sizeDelta(VE::Vector2(200.0f, 50.0f));
  Pass();
  for (VE::RectTransform* child : children) EXPECT_EQ(child->get_sizeDelta().x, 60.0f);
}

TEST_F(UILayoutGroups, AVerticalGroupStacksDownwards) {
  VE::RectTransform* root = Rect("column", nullptr, 50.0f, 70.0f);
  auto* group = AddTo<UIC::VerticalLayoutGroup>(root);
  group->set_spacing(5.0f);
  group->set_childForceExpandWidth(false);
  group->set_childForceExpandHeight(false);
  std::vector<VE::RectTransform*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(Rect(("row" + std::to_string(i)).c_str(), root));
    Element(rows.back(), 1, 20.0f, 20.0f, 0.0f);
  }
  Pass();
  // Three rows of 20 and two gaps of 5 make 70, exactly the height of the column, so there is no
  // spare room to shift the rows and the tops fall at 0, 25 and 50.
  EXPECT_EQ(group->get_preferredHeight(), 70.0f);
  EXPECT_EQ(Top(rows[0]), 0.0f);
  EXPECT_EQ(Top(rows[1]), 25.0f);
  EXPECT_EQ(Top(rows[2]), 50.0f);
  EXPECT_EQ(rows[1]->get_sizeDelta().y, 20.0f);
}

TEST_F(UILayoutGroups, IgnoredAndInactiveChildrenAreLeftOut) {
  VE::RectTransform* root = Rect("group", nullptr, 300.0f, 50.0f);
  auto* group = AddTo<UIC::HorizontalLayoutGroup>(root);
  group->set_childForceExpandWidth(false);
  VE::RectTransform* kept = Rect("kept", root);
  Element(kept, 0, 10.0f, 10.0f, 0.0f);
  VE::RectTransform* ignored = Rect("ignored", root);
  Element(ignored, 0, 10.0f, 10.0f, 0.0f)->set_ignoreLayout(true);
  VE::RectTransform* twoIgnorers = Rect("two", root);
  // One ignoring element does not take the child out while another active element on the same
  // object wants layout.
  Element(twoIgnorers, 0, 10.0f, 10.0f, 0.0f)->set_ignoreLayout(true);
  AddTo<UIC::LayoutElement>(twoIgnorers);  // one that does not ignore: the child takes part
  VE::RectTransform* inactive = Rect("inactive", root);
  inactive->get_gameObject()->SetActive(false);
  Pass();
  // An assertion that stops the test, since the lines below index into this list.
  ASSERT_EQ(group->get_layoutChildren()->get_Count(), 2);
  EXPECT_EQ(group->get_layoutChildren()->get_Item(0), kept);
  EXPECT_EQ(group->get_layoutChildren()->get_Item(1), twoIgnorers);
  // Only kept and two count, 10 each. The ignored and the inactive child add neither width nor a
  // gap.
  EXPECT_EQ(group->get_preferredWidth(), 20.0f);
}

TEST_F(UILayoutGroups, AlignedStartUsesPaddingAndTheAnchorsColumnAndRow) {
  VE::RectTransform* root = Rect("group", nullptr, 100.0f, 100.0f);
  auto* group = AddTo<UIC::HorizontalLayoutGroup>(root);
  group->get_padding()->set_left(10);
  group->get_padding()->set_right(20);
  VE::RectTransform* child = Rect("child", root);
  Element(child, 0, 50.0f, 50.0f, 0.0f);
  group->set_childForceExpandWidth(false);
  group->set_childAlignment(VE::TextAnchor::MiddleCenter);
  Pass();
  EXPECT_EQ(Left(child), 20.0f) << "10 + (100 - 80) x 0.5";
  group->set_childAlignment(VE::TextAnchor::LowerRight);
  // Without forced expansion the child keeps its own height of 30 and can be aligned; it then
  // starts at 100 - 30 = 70.
  group->set_childForceExpandHeight(false);
  // A second element supplies the height, while the first one goes on supplying the width of 50.
  Element(child, 1, 30.0f, 30.0f, 0.0f);
  Pass();
  EXPECT_EQ(Top(child), 70.0f) << "the block sits at the bottom";
}

TEST_F(UILayoutGroups, GridsFollowTheModel) {
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(testing::Message() << c.count << " children, constraint " << c.constraint << " corner " << c.corner
                                    << " axis " << c.startAxis);
    VE::RectTransform* root = Rect("grid", nullptr, c.width, c.height);
    auto* grid = AddTo<UIC::GridLayoutGroup>(root);
    grid->set_constraint(static_cast<UIC::UIGridConstraint>(c.constraint));
    grid->set_constraintCount(c.constraintCount);
    grid->set_startCorner(static_cast<UIC::UIGridCorner>(c.corner));
    grid->set_startAxis(static_cast<UIC::UIGridAxis>(c.startAxis));
    grid->set_cellSize(VE::Vector2(c.cellW, c.cellH));
    grid->set_spacing(VE::Vector2(c.spacingX, c.spacingY));
    // Alignment moves the block of cells as a whole inside the grid's rectangle, while the start
    // corner and axis set above decide the order in which cells are filled.
    grid->set_childAlignment(static_cast<VE::TextAnchor>(c.alignment));
    std::vector<VE::RectTransform*> children;
    for (int i = 0; i < c.count; ++i) children.push_back(Rect(("cell" + std::to_string(i)).c_str(), root));
    UIC::UILayoutRebuilder::ForceRebuildLayoutImmediate(root);
    EXPECT_EQ(grid->get_minWidth(), c.minWidth);
    EXPECT_EQ(grid->get_preferredWidth(), c.preferredWidth);
    // The fourth total, -1 for the flexible width, is the value that stands for none given, the
    // same one an unset LayoutElement uses.
    EXPECT_EQ(grid->get_minHeight(), c.heightTotal);
    EXPECT_EQ(grid->get_flexibleWidth(), -1.0f);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(Left(children[i]), c.cells[i].x) << "child " << i;
      EXPECT_EQ(Top(children[i]), c.cells[i].y) << "child " << i;
      EXPECT_EQ(children[i]->get_sizeDelta().x, c.cellW);
    }
    VE::Object::DestroyImmediate(root->get_gameObject(), false);
  }
}

TEST_F(UILayoutGroups, AConstraintCountBelowOneStoresOne) {
  auto* grid = AddTo<UIC::GridLayoutGroup>(Rect("grid"));
  grid->set_constraintCount(0);
  EXPECT_EQ(grid->get_constraintCount(), 1);
}

TEST_F(UILayoutGroups, PrioritiesChooseTheSize) {
  VE::RectTransform* rect = Rect("item");
  // The reporter supplies a preferred width of 100 at priority 0, which serves as the fallback
  // whenever the LayoutElement has nothing to say.
  auto* reporter = AddTo<UITests::SizeReporter>(rect);
  reporter->reportedWidth = 100.0f;
  auto* element = AddTo<UIC::LayoutElement>(rect);
  element->set_preferredWidth(50.0f);
  EXPECT_EQ(UIC::UILayoutUtility::GetPreferredWidth(rect), 50.0f) << "priority 1 wins over 0";
  element->set_preferredWidth(-1.0f);
  EXPECT_EQ(UIC::UILayoutUtility::GetPreferredWidth(rect), 100.0f) << "an element left at -1 gives none";
  element->set_preferredWidth(50.0f);
  element->set_enabled(false);
  EXPECT_EQ(UIC::UILayoutUtility::GetPreferredWidth(rect), 100.0f) << "a disabled element is ignored";

  // Elements of equal priority do not override each other; the larger value is used, here 80 over
  // 30.
  VE::RectTransform* pair = Rect("pair");
  AddTo<UIC::LayoutElement>(pair)->set_preferredWidth(30.0f);
  AddTo<UIC::LayoutElement>(pair)->set_preferredWidth(80.0f);
  EXPECT_EQ(UIC::UILayoutUtility::GetPreferredWidth(pair), 80.0f);

  // A preferred width is never below the minimum, so 40 is raised to 70.
  VE::RectTransform* minAbove = Rect("minAbove");
  auto* e = AddTo<UIC::LayoutElement>(minAbove);
  e->set_minWidth(70.0f);
  e->set_preferredWidth(40.0f);
  EXPECT_EQ(UIC::UILayoutUtility::GetPreferredWidth(minAbove), 70.0f);
  // A rectangle without layout components, and a null one, both give 0 instead of failing.
  EXPECT_EQ(UIC::UILayoutUtility::GetFlexibleHeight(Rect("bare")), 0.0f);
  EXPECT_EQ(UIC::UILayoutUtility::GetMinWidth(nullptr), 0.0f);
}

TEST_F(UILayoutGroups, AspectFitterFollowsTheModel) {
  for (const AspectCase& c : kAspectCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ratio " << c.ratio);
    VE::RectTransform* parent = Rect("parent", nullptr, c.parentWidth, c.parentHeight);
    VE::RectTransform* rect = Rect("fitted", parent, 10.0f, 10.0f);
    auto* fitter = AddTo<UIC::AspectRatioFitter>(rect);
    fitter->set_aspectRatio(c.ratio);
    // Setting the mode applies the fit immediately, so the size can be checked without a rebuild
    // pass. The ratio is set first so that it is already in place at that point.
    fitter->set_aspectMode(static_cast<UIC::UIAspectMode>(c.mode));
    EXPECT_EQ(rect->get_sizeDelta().x, c.deltaX);
    EXPECT_EQ(rect->get_sizeDelta().y, c.deltaY);
    VE::Object::DestroyImmediate(parent->get_gameObject(), false);
  }
}

TEST_F(UILayoutGroups, AspectFitterDrivesOneSideFromTheOther) {
  VE::RectTransform* rect = Rect("fitted", nullptr, 300.0f, 10.0f);
  auto* fitter = AddTo<UIC::AspectRatioFitter>(rect);
  fitter->set_aspectRatio(2.0f);
  fitter->set_aspectMode(UIC::UIAspectMode::WidthDrivesHeight);
  EXPECT_EQ(rect->get_rect().height, 150.0f);
  // With the mode at None the fitter drives neither side, so the new size of 10 by 100 stays as
  // set. HeightDrivesWidth then gives 100 x 2 = 200.
  fitter->set_aspectMode(UIC::UIAspectMode::None);
  rect->set_sizeDelta(VE::Vector2(10.0f, 100.0f));
  fitter->set_aspectMode(UIC::UIAspectMode::HeightDrivesWidth);
  EXPECT_EQ(rect->get_rect().width, 200.0f);
  // The stored ratio is raised to 0.001 and applied at once, which makes the width 100 x 0.001 =
  // 0.1.
  fitter->set_aspectRatio(0.0f);
  EXPECT_EQ(fitter->get_aspectRatio(), 0.001f) << "a ratio of 0 would divide by zero";
  fitter->set_enabled(false);
  fitter->set_aspectRatio(4.0f);
  EXPECT_EQ(fitter->get_aspectRatio(), 4.0f);
  // The width is still the 0.1 from before; applying the new ratio would have made it 400.
  EXPECT_NEAR(rect->get_rect().width, 0.1f, 1e-6f) << "an inactive fitter stores without resizing";
}

TEST_F(UILayoutGroups, ContentSizeFitterSizesInTheLayoutStage) {
  VE::RectTransform* rect = Rect("content", nullptr, 10.0f, 10.0f);
  // The minimum and preferred sizes differ on both axes, so the result shows which one the fitter
  // read: 120 is the preferred width and 30 the minimum height.
  Element(rect, 0, 20.0f, 120.0f, 0.0f);
  Element(rect, 1, 30.0f, 90.0f, 0.0f);
  auto* fitter = AddTo<UIC::ContentSizeFitter>(rect);
  fitter->set_horizontalFit(UIC::UIFitMode::PreferredSize);
  EXPECT_EQ(rect->get_rect().width, 10.0f) << "nothing before the layout stage";
  Pass();
  EXPECT_EQ(rect->get_rect().width, 120.0f);
  EXPECT_EQ(rect->get_rect().height, 10.0f) << "the unconstrained axis stays";
  fitter->set_verticalFit(UIC::UIFitMode::MinSize);
  Pass();
  EXPECT_EQ(rect->get_rect().height, 30.0f);
}

/// A screen of a chosen size and density for the scaler.
class TestScreen : public ScreenManager {
 public:
  // The values are static because the factory creates the instance; a test changes them without
  // needing a pointer to it. They outlive a test, so each one sets what it depends on before
  // calling Update.
  static inline int32_t width = 1600, height = 600;
  static inline float dpi = 0.0f;
  int32_t GetWidth() const override { return width; }
  int32_t GetHeight() const override { return height; }
  float GetDPI() const override { return dpi; }
};

// Adds a canvas and a replaceable screen to the layout fixture. The scaler reads the screen and
// writes its result to the native canvas, which is where the tests check it.
class UICanvasScaling : public UILayoutGroups {
 protected:
  void SetUp() override {
    UILayoutGroups::SetUp();
    // The factory has to be set before CreateScreenManager, which uses it to build the screen.
    SetScreenManagerFactory([]() -> ScreenManager* { return new TestScreen(); });
    CreateScreenManager();
    ::GameObject* object = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    nativeCanvas = static_cast<UI::Canvas*>(object->QueryComponentDerivedFrom(kCanvasClassID));
    nativeCanvas->SetRenderMode(0);
    canvasObject = static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  void TearDown() override {
    // The base class goes first because its last rebuild pass may still reach the scaler, which
    // needs the screen. The factory is then cleared so that later tests do not get a TestScreen.
    UILayoutGroups::TearDown();
    ReleaseScreenManager();
    SetScreenManagerFactory(nullptr);
  }
  // Every call adds another scaler to the same canvas, so a test calls it once and keeps the
  // pointer.
  UIC::CanvasScaler* Scaler() { return Add<UIC::CanvasScaler>(canvasObject); }
  UI::Canvas* nativeCanvas = nullptr;
  VE::GameObject* canvasObject = nullptr;
};

TEST_F(UICanvasScaling, ScreenSizeScalesFollowTheModel) {
  UIC::CanvasScaler* scaler = Scaler();
  scaler->set_scaleMode(UIC::UIScaleMode::ScreenSizeRelative);
  for (const ScalerCase& c : kScalerCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " match " << c.match << " weight " << c.weight);
    TestScreen::width = c.width;
    TestScreen::height = c.height;
    scaler->set_referenceResolution(VE::Vector2(c.referenceWidth, c.referenceHeight));
    scaler->set_screenMatchMode(static_cast<UIC::UIScreenMatchMode>(c.match));
    scaler->set_widthOrHeightWeight(c.weight);
    // Called directly, with no frame loop running, so that the scaler picks up the new screen size
    // at once. One scaler serves all cases, which also shows that no result depends on the case
    // before it.
    scaler->Update();
    EXPECT_EQ(nativeCanvas->GetScaleFactor(), c.scale);
  }
}

TEST_F(UICanvasScaling, PhysicalSizeUsesTheDensityOrTheFallback) {
  UIC::CanvasScaler* scaler = Scaler();
  scaler->set_scaleMode(UIC::UIScaleMode::PhysicalSizeFixed);
  TestScreen::dpi = 144.0f;
  scaler->Update();
  // A scale of 2 at 144 dots per inch means 72 units to the inch.
  EXPECT_EQ(nativeCanvas->GetScaleFactor(), 2.0f);
  EXPECT_EQ(nativeCanvas->GetReferencePixelsPerUnit(), 75.0f);
  // A density of 0 means the screen does not know it, and the scaler uses its fallback. At 72
  // units to the inch, a scale of 1.33333 corresponds to 96 dots per inch.
  TestScreen::dpi = 0.0f;
  scaler->Update();
  EXPECT_NEAR(nativeCanvas->GetScaleFactor(), 1.33333f, 1e-5f);
  // Disabling the scaler puts the canvas back to a scale of 1 and 100 pixels per unit, so none of
  // its settings stay behind.
  scaler->set_enabled(false);
  EXPECT_EQ(nativeCanvas->GetScaleFactor(), 1.0f);
  EXPECT_EQ(nativeCanvas->GetReferencePixelsPerUnit(), 100.0f);
}

TEST_F(UICanvasScaling, SettersKeepFactorsAndResolutionsAwayFromZero) {
  UIC::CanvasScaler* scaler = Scaler();
  scaler->set_scaleFactor(0.0f);
  EXPECT_EQ(scaler->get_scaleFactor(), 0.01f);
  // Components too close to zero are moved out to 0.00001 with their sign kept, and zero itself
  // counts as positive.
  scaler->set_referenceResolution(VE::Vector2(0.0f, -0.000001f));
  EXPECT_EQ(scaler->get_referenceResolution().x, 0.00001f);
  EXPECT_EQ(scaler->get_referenceResolution().y, -0.00001f);
  nativeCanvas->SetRenderMode(2);
  scaler->set_dynamicPixelsPerUnit(3.0f);
  scaler->Update();
  EXPECT_EQ(nativeCanvas->GetScaleFactor(), 3.0f) << "a world canvas takes the dynamic pixels per unit";
}

}  // namespace

namespace {

// Scene data names a script by assembly, namespace and class; the layout classes resolve so.
TEST_F(UILayoutGroups, TheLayoutClassesResolveByNameFromTheUIAssembly) {
  ManagedImage* image = RuntimeApi::OpenAssembly("VeltoEngine.UI.dll");
  // Stops the test here, since the lookups below need the image.
  ASSERT_NE(image, nullptr);
  for (const char* name : {"LayoutElement", "HorizontalLayoutGroup", "VerticalLayoutGroup", "GridLayoutGroup",
                           "AspectRatioFitter", "ContentSizeFitter", "CanvasScaler"}) {
    ManagedClass* klass = RuntimeApi::ClassFromName(image, "VeltoEngine.UI", name);
    EXPECT_NE(klass, nullptr) << name;
  }
  // The lookup by name has to give the very class that the C++ type maps to; a second class of the
  // same name would pass the null checks above but not this one.
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "VeltoEngine.UI", "HorizontalLayoutGroup"),
            ClassOf<UIC::HorizontalLayoutGroup>());
}

}  // namespace
