// The managed RectTransform over the engine's rect transforms: its values through the internal
// calls, the composed edge offsets, corners and parent-edge anchoring, the reapply event the
// engine raises by name, RectTransformUtility's screen-point conversions and layout flips, and
// RectOffset's text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Curves.h"
#include "Managed/Engine/RectTransform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using Edge = VE::RectTransform::Edge;

// Pairs each managed wrapper with the engine object behind it, so a test can write through one
// side and read the result from the other.
class RectTransformBindings : public BindingTest {
 protected:
  /// A rect transform under `parent` (a root without one) and its wrapper.
  VE::RectTransform* Make(const char* name, VE::RectTransform* parent = nullptr) {
    // The nullptr ends the list of component names. The parent is attached before the wrapper is
    // fetched, so a child made here already measures its anchors against `parent`.
    GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    if (parent) object->GetTransform()->SetParent(&Native(parent));
    auto* wrapper = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(object->GetTransform()));
    EXPECT_NE(wrapper, nullptr);
    return wrapper;
  }
  // Casts without a check and dereferences at once, so it must be given a wrapper whose engine
  // object is still alive. A destroyed one has to be exercised through the wrapper's own methods.
  static ::RectTransform& Native(VE::RectTransform* rect) {
    return *static_cast<::RectTransform*>(rect->NativePointer());
  }
  static void ExpectVector(VE::Vector2 v, float x, float y) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
  }
};

}  // namespace

// Writes five properties through the wrapper and reads them from the engine object, then reads two
// back through the wrapper, so both directions of the crossing are covered. Most pairs hold two
// different numbers, which would expose swapped components.
TEST_F(RectTransformBindings, TheValuesCrossThroughTheInternalCalls) {
  VE::RectTransform* rect = Make("Box");
  rect->set_sizeDelta(VE::Vector2{40, 20});
  rect->set_pivot(VE::Vector2{0, 1});
  rect->set_anchorMin(VE::Vector2{0.25f, 0});
  rect->set_anchorMax(VE::Vector2{0.75f, 1});
  rect->set_anchoredPosition(VE::Vector2{3, 4});
  ::RectTransform& native = Native(rect);
  EXPECT_EQ(native.GetSizeDelta(), Vector2f(40, 20));
  EXPECT_EQ(native.GetPivot(), Vector2f(0, 1));
  EXPECT_EQ(native.GetAnchorMin(), Vector2f(0.25f, 0));
  EXPECT_EQ(native.GetAnchorMax(), Vector2f(0.75f, 1));
  EXPECT_EQ(native.GetAnchoredPosition(), Vector2f(3, 4));
  ExpectVector(rect->get_anchoredPosition(), 3, 4);
  ExpectVector(rect->get_sizeDelta(), 40, 20);
  // Without a rect-transform parent the anchors span nothing: the rectangle is the size delta,
  // its pivot at the top left.
  const VE::Rect r = rect->get_rect();
  // The rectangle is measured from the pivot: x is -0 x 40 = 0 and y is -1 x 20 = -20. It
  // therefore hangs below its pivot, with the top edge at y 0.
  EXPECT_FLOAT_EQ(r.x, 0.0f);
  EXPECT_FLOAT_EQ(r.y, -20.0f);
  EXPECT_FLOAT_EQ(r.width, 40.0f);
  EXPECT_FLOAT_EQ(r.height, 20.0f);

  // A destroyed rect transform raises the missing-object exception.
  DestroyObjectChecked(&native.GetGameObject(), 0);
  // The wrapper outlives the engine object, so `rect` can still be called here, while the `native`
  // reference must not be used any more. A getter, a setter and the computed rectangle are each
  // tried, since every one has to find its engine object first.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { rect->get_anchoredPosition(); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { rect->set_pivot(VE::Vector2{0, 0}); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { rect->get_rect(); }));
}

TEST_F(RectTransformBindings, SettingTheSameValueAgainChangesNothing) {
  VE::RectTransform* rect = Make("Box");
  ::RectTransform& native = Native(rect);
  // The first write differs from the starting position, so it raises the changed flag and moves
  // the transform. For this root, the anchored x of 5 is also the local x.
  rect->set_anchoredPosition(VE::Vector2{5, 6});
  EXPECT_TRUE(native.GetHasChanged());
  EXPECT_FLOAT_EQ(native.GetLocalPosition().x, 5.0f);
  // The flag stays up until it is cleared by hand. Without this reset the repeated write below
  // could not be told apart from a real change.
  native.SetHasChanged(false);
  rect->set_anchoredPosition(VE::Vector2{5, 6});
  EXPECT_FALSE(native.GetHasChanged()) << "the setter compares first";
  // A difference in one component, here y from 6 to 7, is enough to count as a change.
  rect->set_anchoredPosition(VE::Vector2{5, 7});
  EXPECT_TRUE(native.GetHasChanged());
}

TEST_F(RectTransformBindings, AnchoringToAParentEdge) {
  // One expected outcome per edge: `vertical` tells which component the edge governs, `anchor` is
  // where both anchors must end on that axis, and `position` is the resulting anchored position
  // there.
  struct Case {
    Edge edge;
    bool vertical;
    float anchor, position;
  };
  // Pivot (0.5, 0.5), inset 10, size 100: the far edges place the pivot at -10 - 50, the near
  // ones at 50 + 10.
  for (const Case& c : {Case{Edge::Left, false, 0, 60}, Case{Edge::Right, false, 1, -60}, Case{Edge::Top, true, 1, -60},
                        Case{Edge::Bottom, true, 0, 60}}) {
    // Names the failing edge, because the assertions below are the same for all four cases.
    SCOPED_TRACE(int(c.edge));
    // A new rectangle for each edge keeps the anchors set by the previous case from leaking into
    // this one.
    VE::RectTransform* rect = Make("Edge");
    // Both anchors start away from 0 and 1 and differ from each other and between the axes. A
    // minimum or maximum left unmoved, or a write to the wrong axis, therefore shows up below.
    rect->set_anchorMin(VE::Vector2{0.2f, 0.3f});
    rect->set_anchorMax(VE::Vector2{0.6f, 0.7f});
    rect->set_sizeDelta(VE::Vector2{7, 9});
    rect->AnchorToParentEdge(c.edge, 10, 100);
    // These two pick the component on the edge's axis and the one on the other axis, so a single
    // set of assertions serves horizontal and vertical edges alike.
    const auto along = [&](VE::Vector2 v) { return c.vertical ? v.y : v.x; };
    const auto across = [&](VE::Vector2 v) { return c.vertical ? v.x : v.y; };
    EXPECT_FLOAT_EQ(along(rect->get_anchorMin()), c.anchor);
    EXPECT_FLOAT_EQ(along(rect->get_anchorMax()), c.anchor);
    EXPECT_FLOAT_EQ(along(rect->get_sizeDelta()), 100.0f);
    EXPECT_FLOAT_EQ(along(rect->get_anchoredPosition()), c.position);
    // The other axis stays.
    EXPECT_FLOAT_EQ(across(rect->get_anchorMin()), c.vertical ? 0.2f : 0.3f);
    // The size delta started as (7, 9). A vertical edge replaces the 9 with 100 and must leave the
    // 7; a horizontal edge does the reverse.
    EXPECT_FLOAT_EQ(across(rect->get_sizeDelta()), c.vertical ? 7.0f : 9.0f);
  }
}

// Moving one corner has to change size and position together, because the position follows the
// pivot and not a corner. The second call starts from the result of the first, so the order of the
// two matters.
TEST_F(RectTransformBindings, EdgeOffsetsMoveOneCornerAndKeepTheOther) {
  VE::RectTransform* rect = Make("Box");
  rect->set_sizeDelta(VE::Vector2{100, 100});
  // With a centred pivot the box runs from (-50, -50) to (50, 50). Pulling the lower left to (0,
  // 0) while the upper right stays leaves a size of 50 x 50, and the pivot in its middle at (25,
  // 25).
  rect->SetLowerLeftOffset(VE::Vector2{0, 0});
  ExpectVector(rect->get_sizeDelta(), 50, 50);
  ExpectVector(rect->get_anchoredPosition(), 25, 25);
  // The upper right from (25, 25) + (25, 25) = (50, 50) out to (80, 60); the lower left stays at
  // (0, 0).
  rect->SetUpperRightOffset(VE::Vector2{80, 60});
  ExpectVector(rect->get_sizeDelta(), 80, 60);
  ExpectVector(rect->get_anchoredPosition(), 40, 30);
}

// The size delta is what remains of the wanted size after the anchors' share of the parent: size -
// parent size x (anchor maximum - anchor minimum). Both the case without a parent and one with a
// parent are checked.
TEST_F(RectTransformBindings, AxisSizeKeepsTheAnchorsAndCountsTheParentsSpan) {
  VE::RectTransform* loose = Make("Loose");
  // The anchors are fully stretched on purpose. With a parent size of 0 the subtraction is 30 - 0
  // x 1, so even this widest span takes nothing off.
  loose->set_anchorMin(VE::Vector2{0, 0});
  loose->set_anchorMax(VE::Vector2{1, 1});
  loose->SetAxisSizeKeepingAnchors(VE::RectTransform::Axis::Horizontal, 30);
  EXPECT_FLOAT_EQ(loose->get_sizeDelta().x, 30.0f) << "no rect-transform parent: the size itself";
  ExpectVector(loose->ParentRectSize(), 0, 0);

  VE::RectTransform* parent = Make("Parent");
  // The two sides differ, so using the parent's width for the vertical axis would give 50 - 200 x
  // 0.5 = -50 instead of 10.
  parent->set_sizeDelta(VE::Vector2{200, 80});
  VE::RectTransform* child = Make("Child", parent);
  child->set_anchorMin(VE::Vector2{0.25f, 0});
  child->set_anchorMax(VE::Vector2{0.75f, 0.5f});
  ExpectVector(child->ParentRectSize(), 200, 80);
  child->SetAxisSizeKeepingAnchors(VE::RectTransform::Axis::Vertical, 50);
  EXPECT_FLOAT_EQ(child->get_sizeDelta().y, 10.0f) << "50 - 80 x 0.5";
  // The way back: a size delta of 10 plus the 40 units spanned by the anchors gives the requested
  // height again.
  EXPECT_FLOAT_EQ(child->get_rect().height, 50.0f);
  ExpectVector(child->get_anchorMin(), 0.25f, 0);
}

// Local and world corners share the same rules: a null array or one with fewer than four elements
// logs one error and is not written to, while a longer one has only its first four elements
// filled.
TEST_F(RectTransformBindings, CornersOfAShortArrayAreRefusedWithOneError) {
  VE::RectTransform* rect = Make("Box");
  rect->set_sizeDelta(VE::Vector2{10, 4});
  Native(rect).SetLocalPosition(Vector3f(100, 0, 0));  // folded back into the anchored position
  struct Case {
    bool world;
    const char* error;
  };
  for (const Case& c :
       {Case{false, VE::RectTransform::kLocalCornersError}, Case{true, VE::RectTransform::kWorldCornersError}}) {
    SCOPED_TRACE(c.world);
    auto* shortArray = ManagedArrayOf<VE::Vector3>::New(3);
    // A marker value in the first element would reveal a partial write made before the length was
    // found too short.
    shortArray->Data()[0] = VE::Vector3{7, 7, 7};
    {
      LogCapture log;
      c.world ? rect->FillWorldCorners(shortArray) : rect->FillLocalCorners(shortArray);
      EXPECT_EQ(log.Count(c.error), 1u) << log.Text();
      // The total is checked as well as the match, so a second message of another kind would also
      // fail the test.
      EXPECT_EQ(log.Lines().size(), 1u);
      // Cleared so that the null array's error is counted by itself and must again be exactly one.
      log.Clear();
      c.world ? rect->FillWorldCorners(nullptr) : rect->FillLocalCorners(nullptr);
      EXPECT_EQ(log.Count(c.error), 1u);
    }
    EXPECT_EQ(shortArray->Data()[0].x, 7.0f) << "left unchanged";
    EXPECT_EQ(shortArray->Data()[1].x, 0.0f);

    // One element more than needed, so that a write past the fourth corner lands in the array,
    // where the last assertion can see it.
    auto* corners = ManagedArrayOf<VE::Vector3>::New(5);
    c.world ? rect->FillWorldCorners(corners) : rect->FillLocalCorners(corners);
    // Clockwise from the bottom left of x -5..5, y -2..2; the world ones 100 further along x.
    const float dx = c.world ? 100.0f : 0.0f;
    // Listed as bottom left, top left, top right, bottom right. Only the x values need the shift,
    // because the transform was moved along x alone and is neither turned nor scaled.
    const float expected[4][2] = {{-5, -2}, {-5, 2}, {5, 2}, {5, -2}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(corners->Data()[i].x, expected[i][0] + dx) << i;
      EXPECT_FLOAT_EQ(corners->Data()[i].y, expected[i][1]) << i;
      EXPECT_FLOAT_EQ(corners->Data()[i].z, 0.0f) << i;
    }
    EXPECT_EQ(corners->Data()[4].x, 0.0f) << "only four are written";
  }
}

// The handlers are held in a static field, so they outlast the rectangle and would be seen by
// later tests. Each one added here is removed again before the end.
TEST_F(RectTransformBindings, TheEngineAsksTheHandlersToReapplyDrivenValuesInOrder) {
  using Callback = VE::RectTransform::DrivenPropertiesCallback;
  std::vector<std::string> calls;
  VE::RectTransform* rect = Make("Driven");
  // The lambdas capture `calls` by reference, so it has to outlive their registration. This one
  // also checks that the engine passes the very wrapper the test holds and not a second one for
  // the same object.
  auto* first = System::MakeCallableDelegate<Callback>(
      [&](VE::RectTransform* r) { calls.push_back(r == rect ? "first" : "first: another"); });
  auto* second = System::MakeCallableDelegate<Callback>([&](VE::RectTransform*) { calls.push_back("second"); });
  VE::RectTransform::AddReapplyDrivenPropertiesHandler(first);
  VE::RectTransform::AddReapplyDrivenPropertiesHandler(second);
  // Through the engine's hook, which calls the managed method by name.
  Native(rect).SendReapplyDrivenProperties();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

  // Removing the first handler must leave the second in place, which the direct managed call then
  // shows.
  VE::RectTransform::RemoveReapplyDrivenPropertiesHandler(first);
  calls.clear();
  VE::RectTransform::SendReapplyDrivenProperties(rect);
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
  VE::RectTransform::RemoveReapplyDrivenPropertiesHandler(second);
  // Removing the last handler leaves the field null, not an empty delegate. The refused add below
  // relies on this state, having no handlers to combine with.
  EXPECT_EQ(VE::RectTransform::reapplyDrivenProperties, nullptr);
  // A delegate of another type is refused (its combination with no handlers is itself) and
  // the handlers stay as they were.
  auto* other = System::MakeCallableDelegate<VE::Canvas::WillRenderCallback>([] {});
  // The cast gets the wrong delegate type past the C++ compiler, so the refusal has to come from
  // the managed type check at run time.
  EXPECT_TRUE(RaisesManaged<System::InvalidCastException>(
      [&] { VE::RectTransform::AddReapplyDrivenPropertiesHandler(reinterpret_cast<Callback*>(other)); }));
  EXPECT_EQ(VE::RectTransform::reapplyDrivenProperties, nullptr);
  VE::RectTransform::SendReapplyDrivenProperties(rect);  // no handlers: nothing
  // `calls` was not cleared after the earlier "second", so one entry means that this last send
  // added nothing.
  EXPECT_TRUE(calls.size() == 1u);
}

TEST_F(RectTransformBindings, ScreenPointsWithoutACameraTravelAlongZFromMinus100) {
  // With no camera the screen point becomes the ray's x and y unchanged, and the ray runs straight
  // along +z.
  const VE::Ray ray = VE::RectTransformUtility::RayFromScreenPoint(nullptr, VE::Vector2{12, -3});
  EXPECT_FLOAT_EQ(ray.origin.x, 12.0f);
  EXPECT_FLOAT_EQ(ray.origin.y, -3.0f);
  EXPECT_FLOAT_EQ(ray.origin.z, -100.0f);
  EXPECT_FLOAT_EQ(ray.direction.z, 1.0f);

  VE::RectTransform* rect = Make("Panel");
  Native(rect).SetLocalPosition(Vector3f(10, 20, 5));
  VE::Vector3 world{};
  // From z -100 the ray travels 105 units to the plane at z 5, keeping its x and y.
  ASSERT_TRUE(VE::RectTransformUtility::ScreenToRectWorldPoint(rect, VE::Vector2{13, 24}, nullptr, world));
  EXPECT_FLOAT_EQ(world.x, 13.0f);
  EXPECT_FLOAT_EQ(world.y, 24.0f);
  EXPECT_FLOAT_EQ(world.z, 5.0f) << "the rectangle's plane";
  VE::Vector2 local{};
  ASSERT_TRUE(VE::RectTransformUtility::ScreenToRectLocalPoint(rect, VE::Vector2{13, 24}, nullptr, local));
  // The local point is relative to the transform at (10, 20): 13 - 10 = 3 and 24 - 20 = 4.
  ExpectVector(local, 3, 4);

  // Behind the ray's origin: no hit, the results stay at the origin.
  Native(rect).SetLocalPosition(Vector3f(10, 20, -200));
  // Preset to something other than zero, so that the zeros below prove the failed call wrote its
  // result. `world` needs no preset, as it still holds the earlier hit.
  local = VE::Vector2{9, 9};
  EXPECT_FALSE(VE::RectTransformUtility::ScreenToRectLocalPoint(rect, VE::Vector2{13, 24}, nullptr, local));
  ExpectVector(local, 0, 0);
  EXPECT_FALSE(VE::RectTransformUtility::ScreenToRectWorldPoint(rect, VE::Vector2{13, 24}, nullptr, world));
  EXPECT_FLOAT_EQ(world.x, 0.0f);
}

TEST_F(RectTransformBindings, MirroringAndSwappingALayout) {
  VE::RectTransform* rect = Make("Mirrored");
  VE::RectTransform* child = Make("Child", rect);
  // The anchors and the pivot are off centre along x, since values symmetric around 0.5 would look
  // the same after mirroring.
  rect->set_anchorMin(VE::Vector2{0.2f, 0});
  rect->set_anchorMax(VE::Vector2{0.4f, 1});
  rect->set_anchoredPosition(VE::Vector2{15, 5});
  rect->set_pivot(VE::Vector2{0.25f, 0.5f});
  child->set_anchorMin(VE::Vector2{0, 0});
  child->set_anchorMax(VE::Vector2{0.1f, 0.1f});
  // On axis 0 the anchors change places as they flip: the new minimum is 1 - 0.4 = 0.6 and the new
  // maximum 1 - 0.2 = 0.8, which keeps minimum below maximum. The pivot becomes 1 - 0.25 = 0.75
  // and the position changes sign.
  VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 0, false, false);
  ExpectVector(rect->get_anchorMin(), 0.6f, 0);
  ExpectVector(rect->get_anchorMax(), 0.8f, 1);
  ExpectVector(rect->get_anchoredPosition(), -15, 5);
  ExpectVector(rect->get_pivot(), 0.75f, 0.5f);
  ExpectVector(child->get_anchorMax(), 0.1f, 0.1f);  // not recursive

  // keepPositioning flips only the pivot; recursive mirrors the children fully.
  VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 1, true, true);
  ExpectVector(rect->get_anchorMin(), 0.6f, 0);
  ExpectVector(rect->get_pivot(), 0.75f, 0.5f);
  // The child's anchors flip on y although its parent kept its positioning: 1 - 0.1 = 0.9 and 1 -
  // 0 = 1. Its x values stay, because only axis 1 was mirrored.
  ExpectVector(child->get_anchorMin(), 0, 0.9f);
  ExpectVector(child->get_anchorMax(), 0.1f, 1);

  rect->set_sizeDelta(VE::Vector2{30, 70});
  // Keeping the positioning still exchanges the components of the size delta and the pivot; only
  // the anchors and the anchored position are left out.
  VE::RectTransformUtility::SwapLayoutAxes(rect, true, false);
  ExpectVector(rect->get_sizeDelta(), 70, 30);
  ExpectVector(rect->get_pivot(), 0.5f, 0.75f);
  ExpectVector(rect->get_anchoredPosition(), -15, 5);  // kept
  // Without that restriction the position and both anchors are exchanged too: (0.6, 0) becomes (0,
  // 0.6) and (0.8, 1) becomes (1, 0.8).
  VE::RectTransformUtility::SwapLayoutAxes(rect, false, false);
  ExpectVector(rect->get_anchoredPosition(), 5, -15);
  ExpectVector(rect->get_anchorMin(), 0, 0.6f);
  ExpectVector(rect->get_anchorMax(), 1, 0.8f);
  ExpectVector(VE::RectTransformUtility::TransposeVector(VE::Vector2{1, 2}), 2, 1);

  // A null or destroyed rectangle is left alone.
  VE::RectTransformUtility::MirrorLayoutOnAxis(nullptr, 0, false, true);
  VE::RectTransformUtility::SwapLayoutAxes(nullptr, false, true);
}

// Four different values make a mixed-up pair visible in the text, and the negative one shows that
// the sign is kept.
TEST_F(RectTransformBindings, ARectOffsetWritesItsFourValues) {
  auto* offset = RuntimeApi::New<VE::RectOffset>();
  offset->set_left(1);
  offset->set_right(-2);
  offset->set_top(30);
  offset->set_bottom(4);
  EXPECT_EQ(RuntimeApi::StringToUTF8(offset->ToString()), "RectOffset (l:1 r:-2 t:30 b:4)");
}
