// The clip stack: local coordinates and mouse inside, pushes clipped to their parent, the GUI
// matrix, balance checks, and the repaint's projection and clip-texture matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Player/InputEvent.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Defaults to a mouse-down, a type for which the stack sets up no projection, so tests that use it
// need no drawing hooks.
InputEvent MouseAt(float x, float y, int32_t type = InputEvent::kMouseDown) {
  InputEvent event;
  event.type = type;
  event.mousePosition[0] = x;
  event.mousePosition[1] = y;
  return event;
}

TEST(GUIClip, BeginKeepsScreenCoordinatesAndAWindowMapsTheMouseIntoItsRect) {
  GUIClipStack stack;
  InputEvent event = MouseAt(50, 20);
  stack.Begin(event);
  EXPECT_FLOAT_EQ(event.mousePosition[0], 50);
  EXPECT_FLOAT_EQ(event.mousePosition[1], 20);
  EXPECT_TRUE(stack.IsMouseInside());
  stack.End(event);

  struct Case {
    float x, y, localX, localY;
    bool inside;
  };
  // The clip starts at (100, 50) and is 200 wide, so screen (110, 60) becomes local (10, 10).
  // Screen 310 becomes local 210, past the right edge: the mouse is outside, yet its coordinates
  // are still converted and not clamped.
  for (const Case& c : {Case{110, 60, 10, 10, true}, Case{310, 60, 210, 10, false}}) {
    event = MouseAt(c.x, c.y);
    stack.Begin(event);
    // Push takes the scroll by reference and may change it when it clips the rect, so each round
    // starts from a fresh zero.
    Vector2f scroll(0, 0);
    stack.Push(event, Rectf(100, 50, 200, 100), scroll, Vector2f(0, 0));
    EXPECT_FLOAT_EQ(event.mousePosition[0], c.localX) << c.x;
    EXPECT_FLOAT_EQ(event.mousePosition[1], c.localY) << c.x;
    EXPECT_EQ(stack.IsMouseInside(), c.inside) << c.x;
    stack.Pop(event);
    stack.End(event);
    EXPECT_FLOAT_EQ(event.mousePosition[0], c.x) << "End puts the mouse back on the screen";
  }
}

TEST(GUIClip, PushesAreClippedToTheirParent) {
  GUIClipStack stack;
  InputEvent event = MouseAt(5, 5);
  stack.Begin(event);
  Vector2f scroll(0, 0);
  stack.Push(event, Rectf(100, 100, 50, 50), scroll, Vector2f(0, 0));
  Vector2f inner(0, 0);
  // In screen terms the parent covers x 100 to 150 and this child x 80 to 120, y 110 to 140. The
  // overlap is x 100 to 120, hence width 20 at full height 30. Local x still counts from 80, so
  // the visible part begins at local 20, and the 20 units cut off on the left come back as scroll
  // -20.
  stack.Push(event, Rectf(-20, 10, 40, 30), inner, Vector2f(0, 0));
  // An ASSERT rather than an EXPECT, because the next check dereferences the pointer.
  ASSERT_NE(stack.GetTop(), nullptr);
  EXPECT_EQ(stack.GetTop()->physicalRect, Rectf(100, 110, 20, 30)) << "starts at the parent's left edge";
  EXPECT_FLOAT_EQ(inner.x, -20) << "the scroll offset keeps local coordinates of the unclipped rect";
  EXPECT_EQ(stack.GetVisibleRect(), Rectf(20, 0, 20, 30));
  stack.Pop(event);

  Vector2f outside(0, 0);
  // With the inner clip popped, the parent is the top again: this rect starts at screen x 600,
  // beyond the parent's right edge at 150.
  stack.Push(event, Rectf(500, 0, 40, 30), outside, Vector2f(0, 0));
  EXPECT_FLOAT_EQ(stack.GetTop()->physicalRect.width, 0) << "wholly outside: width 0";
  EXPECT_FALSE(stack.IsMouseInside());
}

TEST(GUIClip, RefusalsAndBalanceAreReportedWithTheirMessages) {
  GUIClipStack stack;
  InputEvent event = MouseAt(0, 0);
  {
    // Each capture sits in its own block, so the message found there must come from the one call
    // under test.
    LogCapture log;
    Vector2f scroll(0, 0);
    stack.Push(event, Rectf(0, 0, 1, 1), scroll, Vector2f(0, 0));
    EXPECT_NE(log.Text().find("GUIClip pushing empty stack not allowed."), std::string::npos);
  }
  stack.Begin(event);
  {
    LogCapture log;
    // Begin's own entry is the only one here, and Pop refuses to remove it; that entry belongs to
    // End.
    stack.Pop(event);
    EXPECT_NE(log.Text().find("Invalid GUIClip stack popping"), std::string::npos);
  }
  Vector2f scroll(0, 0);
  stack.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0));
  {
    LogCapture log;
    stack.End(event);
    EXPECT_NE(
        log.Text().find("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"),
        std::string::npos);
  }
  // Empties the stack, Begin's entry included, so that the next End finds nothing to remove and
  // reports the opposite imbalance.
  stack.Reset();
  {
    LogCapture log;
    stack.End(event);
    EXPECT_NE(
        log.Text().find("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"),
        std::string::npos);
  }
  // A used event ends without checks and removes one entry.
  event.type = InputEvent::kUsed;
  stack.Begin(event);
  stack.Push(event, Rectf(0, 0, 10, 10), scroll, Vector2f(0, 0));
  stack.Push(event, Rectf(0, 0, 5, 5), scroll, Vector2f(0, 0));
  LogCapture log;
  // Begin and two pushes make three entries; End takes off one and leaves two. With any other
  // event type this imbalance would be logged, as above.
  stack.End(event);
  EXPECT_EQ(stack.GetCount(), 2u);
  EXPECT_TRUE(log.Text().empty());
}

TEST(GUIClip, ANonInvertibleMatrixIsRefusedAndTheOldInverseStays) {
  GUIClipStack stack;
  InputEvent event = MouseAt(40, 40);
  stack.Begin(event);
  Matrix4x4f scale(Matrix4x4f::kInitIdentity);
  scale.Get(0, 0) = 2;
  scale.Get(1, 1) = 2;
  stack.SetMatrix(event, scale);
  EXPECT_FLOAT_EQ(event.mousePosition[0], 20);
  Matrix4x4f flat(Matrix4x4f::kInitIdentity);
  // Only the Z scale is zero, which leaves X and Y intact but makes the determinant 0, so no
  // inverse exists.
  flat.Get(2, 2) = 0;
  LogCapture log;
  stack.SetMatrix(event, flat);
  EXPECT_NE(log.Text().find("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did "
                            "you scale by 0 on Z-axis?"),
            std::string::npos);
  // 40 / 2 = 20 shows that the inverse of the earlier scale is still in use; an identity would
  // give 40.
  EXPECT_FLOAT_EQ(stack.Unclip(Vector2f(40, 40)).x, 20);
}

TEST(GUIClip, AScrollWheelKeepsItsDeltaAndMovesRecomputeIt) {
  GUIClipStack stack;
  InputEvent event = MouseAt(150, 80, 6);
  event.delta[0] = 0;
  event.delta[1] = 3;
  stack.Begin(event);
  Vector2f scroll(0, 0);
  stack.Push(event, Rectf(100, 50, 200, 100), scroll, Vector2f(0, 0));
  // A wheel amount is not a distance between two mouse positions, so converting the mouse to the
  // clip's coordinates must leave it alone.
  EXPECT_FLOAT_EQ(event.delta[1], 3);

  InputEvent drag = MouseAt(150, 80, InputEvent::kMouseDrag);
  drag.delta[0] = 4;
  stack.Begin(drag);
  Matrix4x4f scale(Matrix4x4f::kInitIdentity);
  scale.Get(0, 0) = 2;
  stack.SetMatrix(drag, scale);
  // A drag of 4 screen pixels under an X scale of 2 is 4 / 2 = 2 local units.
  EXPECT_FLOAT_EQ(drag.delta[0], 2) << "the delta is measured in local coordinates";
}

TEST(GUIClip, TheClipTextureMatrixCoversTheRectAndAnEmptyRectIsTransparent) {
  // The rect lands on 0.0625 to 0.9375 of the texture, leaving a sixteenth as border on each side.
  // The scales are 0.875 / 100 and 0.875 / 50; for x = 10, 10 * 0.00875 - 0.025 = 0.0625, and for
  // x = 110 it is 0.9375.
  const Matrix4x4f m = MakeGUIClipTextureMatrix(Rectf(10, 20, 100, 50));
  EXPECT_FLOAT_EQ(m.Get(0, 0), 0.00875f);
  EXPECT_FLOAT_EQ(m.Get(1, 1), 0.0175f);
  EXPECT_FLOAT_EQ(m.Get(0, 3), -0.025f);
  EXPECT_FLOAT_EQ(m.Get(1, 3), -0.2875f);
  EXPECT_FLOAT_EQ(m.Get(2, 3), 1.0f);
  EXPECT_FLOAT_EQ(m.Get(3, 3), 1.0f);
  EXPECT_FLOAT_EQ(m.Get(2, 2), 0.0f);
  // One rect has zero width, the other a negative height. Dividing by a zero size would give
  // infinities or NaN, so such rects instead send every point to the texture's corner (0, 0).
  for (const Rectf& empty : {Rectf(5, 5, 0, 10), Rectf(5, 5, 10, -1)}) {
    const Matrix4x4f e = MakeGUIClipTextureMatrix(empty);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(e.GetPtr()[i]));
    const Vector2f p = TransformGUIPoint(e, Vector2f(7, 9));
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
  }
}

struct RecordedDrawing {
  Matrix4x4f projection;
  Matrix4x4f clip;
  int projections = 0;
};
// At namespace scope because the hooks below are captureless lambdas turned into plain function
// pointers, which cannot carry a reference to a local.
RecordedDrawing g_Drawing;

TEST(GUIClip, ARepaintSetsAProjectionThatPutsLocalPointsOnTheirPixels) {
  // A copy, while the next line takes a reference to the shared hooks, so the assignments below
  // take effect for the whole process until the copy is written back.
  GUIClipDrawingHooks saved = GetGUIClipDrawingHooks();
  GUIClipDrawingHooks& hooks = GetGUIClipDrawingHooks();
  hooks.getTargetSize = +[](float& w, float& h) {
    w = 400;
    h = 300;
  };
  hooks.setProjection = +[](const Matrix4x4f& p, float, float) {
    g_Drawing.projection = p;
    ++g_Drawing.projections;
  };
  hooks.setClipTextureMatrix = +[](const Matrix4x4f& m) { g_Drawing.clip = m; };
  // The counter outlives the test, so a repeated run in the same process would otherwise start
  // above zero.
  g_Drawing.projections = 0;

  GUIClipStack stack;
  InputEvent event = MouseAt(0, 0, InputEvent::kMouseDown);
  stack.Begin(event);
  EXPECT_EQ(g_Drawing.projections, 0) << "only repaints set up drawing";
  event.type = InputEvent::kRepaint;
  stack.Begin(event);
  Vector2f scroll(0, 0);
  stack.Push(event, Rectf(100, 50, 200, 100), scroll, Vector2f(0, 0));
  // Local (10, 20) is screen pixel (110, 70): in clip space x = 110 / 400 * 2 - 1, y flips.
  const Matrix4x4f& p = g_Drawing.projection;
  // Applies the matrix by hand for z = 0, w = 1. In x, 10 * 2 / 400 = 0.05 plus the clip origin's
  // -0.5 gives -0.45; cy comes to about 0.533.
  const float cx = p.Get(0, 0) * 10 + p.Get(0, 1) * 20 + p.Get(0, 3);
  const float cy = p.Get(1, 0) * 10 + p.Get(1, 1) * 20 + p.Get(1, 3);
  EXPECT_NEAR(cx, 110.0f / 400 * 2 - 1, 1e-5);
  EXPECT_NEAR(cy, 1 - 70.0f / 300 * 2, 1e-5);
  // The clip lies wholly within the 400 x 300 target, so its full width of 200 is visible and sets
  // the scale.
  EXPECT_FLOAT_EQ(g_Drawing.clip.Get(0, 0), 0.875f / 200) << "the clip texture covers the visible rect";
  // Must be reached on every path, so the checks above are EXPECTs, which carry on after a
  // failure; an ASSERT would return early and leave the test's hooks installed.
  GetGUIClipDrawingHooks() = saved;
}

}  // namespace
