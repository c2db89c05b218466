// Canvases on game objects: the values nested canvases take from their root and sorting root,
// the clamping setters, the root list's order, the driven RectTransform of the two
// screen-space modes and the manager's frame hooks.
//
// Sections: the fixture and the canvases' values; the instruction list; canvas groups; the managed
// canvas; screen points and pixel snapping; the managed vertex streams.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Canvas/RectTransformUtility.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Canvas/CanvasTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

// Exercises canvases on live game objects instead of mocks: a test builds a small hierarchy
// through the fixture, changes it with setters, calls the player loop hooks by hand where a frame
// is needed, and reads the result back. Setters take effect at once for modes, sorting and the
// root list, while render instructions follow at the next canvasWillRender call, so the order of
// change, hook and check matters. The later tests go through managed wrappers or managed lists and
// check that these agree with the native objects. The object model, class table, manager slots and
// managed handler are shared by the process, so what a test fills in it also empties.
VELTO_SCRIPTING_TEST_RUNTIME("Assembly-CSharp.dll");

// --- the fixture and the canvases' values --------------------------------------------------------

namespace {

using UI::Canvas;
using UI::CanvasManager;

// Builds the whole object model before a test and tears it down after, so canvases of one test are
// not in the root list of the next. Objects made through MakeObject or MakeCanvas are destroyed
// here; whatever a test creates with CreateObjectFromClassID it must destroy itself.
class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUpCanvasObjectModel(); }
  void TearDown() override {
    // Walks backwards because parents are made before their children, so children go first. The
    // lookup by instance ID skips objects that a test has already destroyed or that went away with
    // their parent; a stored pointer would dangle in those cases. The screen manager and object
    // model are released afterwards, since destroying a canvas still needs them.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
      if (Object* object = InstanceIDToObjectIfLive(*it)) DestroyObjectChecked(static_cast<GameObject*>(object), 0);
    ReleaseScreenManager();
    CleanupObjectModel();
  }

  // Takes the transform class by name, "Transform" or "RectTransform", and records the object for
  // TearDown before parenting it. Siblings stay in the order of the calls, which the instruction
  // list tests rely on for their expected positions.
  GameObject* MakeObject(const char* name, const char* transform, GameObject* parent) {
    GameObject* object = MakeGameObjectWithComponents(name, transform, nullptr);
    m_Objects.push_back(object->GetInstanceID());
    if (parent) object->GetTransform()->SetParent(parent->GetTransform());
    return object;
  }
  // Mode and order are set while the canvas is disabled, so enabling it enters it in the manager
  // with its final values. For a nested canvas the mode is stored but not what GetRenderMode
  // reports. Tests therefore pass kWorldSpace for children: reading kScreenSpaceOverlay from such
  // a child can only mean that the value came from its root.
  Canvas* MakeCanvas(const char* name, int32_t mode = Canvas::kScreenSpaceOverlay, GameObject* parent = nullptr,
                     int32_t order = 0) {
    GameObject* object = MakeObject(name, "RectTransform", parent);
    auto* canvas = static_cast<Canvas*>(AddComponentByClass(*object, kCanvasClassID, nullptr, nullptr));
    // Joins the manager again with its mode, as a loaded canvas does.
    canvas->SetEnabled(false);
    canvas->SetRenderMode(mode);
    canvas->SetSortingOrder(order);
    canvas->SetEnabled(true);
    return canvas;
  }
  // The cast is valid for canvases from MakeCanvas, which gives its objects a RectTransform. A
  // canvas on a plain Transform must not be passed here.
  static RectTransform& Rect(Canvas& canvas) { return static_cast<RectTransform&>(*canvas.GetTransform()); }
  // Returned by value, so an expectation compares a snapshot of the list in its present order, and
  // that order is part of what is checked.
  static std::vector<Canvas*> Roots() { return GetCanvasManagerPtr()->GetRootCanvases(); }
  static CanvasManager* GetCanvasManagerPtr() { return UI::GetCanvasManagerPtr(); }

  // Instance IDs in creation order, not pointers, so that entries may outlive their objects until
  // TearDown.
  std::vector<int32_t> m_Objects;
};

// Compares the hook pointers themselves. The other tests reach the manager through these hooks, so
// an unfilled or swapped one would make their failures hard to read; this test shows such a
// mistake directly.
TEST_F(CanvasTest, TheClassInitialiserMakesTheManagerAndFillsTheLoopHooks) {
  ASSERT_NE(GetCanvasManagerPtr(), nullptr);
  EXPECT_EQ(GetPlayerLoopHooks().canvasUpdate, &CanvasManager::UpdateCanvases);
  EXPECT_EQ(GetPlayerLoopHooks().canvasUpdateCameras, &CanvasManager::UpdateCameraCanvases);
  EXPECT_EQ(GetPlayerLoopHooks().canvasWillRender, &CanvasManager::WillRenderCanvases);
  EXPECT_EQ(GetPlayerLoopHooks().canvasRenderWorld, &CanvasManager::RenderWorldCanvases);
  EXPECT_EQ(GetPlayerLoopHooks().canvasRenderCameras, &CanvasManager::RenderCameraCanvases);
  EXPECT_EQ(GetPlayerLoopHooks().canvasRenderOverlay, &CanvasManager::RenderOverlayCanvases);
  EXPECT_TRUE(GetEngineEventCallbacks().standaloneRender.IsRegistered(&CanvasManager::RenderCanvasesForCamera));
}

// Covers three different answers to bad input: values that are too small rise to 0.0001, NaN
// leaves the previous value, and a sorting order outside 16 bits wraps instead of being clamped.
TEST_F(CanvasTest, SettersClampTruncateAndIgnoreNaN) {
  Canvas* canvas = MakeCanvas("Root");
  canvas->SetScaleFactor(0.0f);
  EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 0.0001f);
  // The expected value is the 0.0001 left by the call before, so NaN must be caught ahead of the
  // clamp and may not reset the factor.
  canvas->SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 0.0001f);
  // The test has not set this value yet, so the 100 expected below is the one a new canvas starts
  // with.
  canvas->SetReferencePixelsPerUnit(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(canvas->GetReferencePixelsPerUnit(), 100.0f) << "NaN is ignored";
  canvas->SetReferencePixelsPerUnit(-4.0f);
  EXPECT_FLOAT_EQ(canvas->GetReferencePixelsPerUnit(), 0.0001f);
  // Keeps the low 16 bits, read as signed: 70000 - 65536 = 4464, and below, -40000 + 65536 =
  // 25536. A large order can therefore end up lower than a small one, and a negative one can turn
  // positive.
  canvas->SetSortingOrder(70000);
  EXPECT_EQ(canvas->GetSortingOrder(), 4464);
  canvas->SetSortingOrder(-40000);
  EXPECT_EQ(canvas->GetSortingOrder(), 25536);
}

// The stored mode asks for a camera, but without one the canvas reports and behaves as an overlay.
// Its rectangle is then driven by the screen: the size is pixels divided by the scale factor, the
// anchored position is the middle of the screen in pixels.
TEST_F(CanvasTest, ScreenSpaceCameraWithoutCameraActsAsOverlayAndCoversTheScreen) {
  Canvas* canvas = MakeCanvas("Root", Canvas::kScreenSpaceCamera);
  EXPECT_EQ(canvas->GetRenderMode(), Canvas::kScreenSpaceOverlay);
  canvas->SetScaleFactor(2.0f);
  RectTransform& rect = Rect(*canvas);
  // With a scale factor of 2, 800x600 pixels become 400x300 units. The position below is also 400,
  // 300, but for another reason: it is half the screen and is not divided by the scale.
  EXPECT_FLOAT_EQ(rect.GetSizeDelta().x, 400.0f);
  EXPECT_FLOAT_EQ(rect.GetSizeDelta().y, 300.0f);
  EXPECT_FLOAT_EQ(rect.GetAnchoredPosition().x, 400.0f);
  EXPECT_FLOAT_EQ(rect.GetAnchoredPosition().y, 300.0f);
  // An overlay is scaled in x and y and keeps 1 in z. A canvas placed before a camera gets the
  // factor on all three axes, as ScreenSpaceCameraCanvasSitsInFrontOfItsCamera expects.
  EXPECT_EQ(rect.GetLocalScale(), Vector3f(2.0f, 2.0f, 1.0f));
  EXPECT_EQ(rect.GetAnchorMin(), Vector2f(0.0f, 0.0f));
  // The screen changes size: the early frame hook follows.
  GetScreenManager().SetResolutionImmediate(1000, 500, false, 0);
  // The resize by itself is not relied on to move the canvas; the hook does the work. At scale 2
  // the new 1000x500 screen gives 500x250 units.
  GetPlayerLoopHooks().canvasUpdate();
  EXPECT_FLOAT_EQ(rect.GetSizeDelta().x, 500.0f);
  EXPECT_FLOAT_EQ(rect.GetSizeDelta().y, 250.0f);
}

// A mode outside the known values must take neither the overlay path nor the camera path. The size
// set by hand has to survive both the direct update and the frame hook; a driven canvas would have
// it overwritten with the screen's size.
TEST_F(CanvasTest, AStoredRenderModeBelowZeroIsNotDrivenAndNeedsNoCamera) {
  Canvas* canvas = MakeCanvas("Root", Canvas::kWorldSpace);
  RectTransform& rect = Rect(*canvas);
  rect.SetSizeDelta(Vector2f(7.0f, 9.0f));
  canvas->SetRenderMode(-1);  // as read from a damaged asset
  Canvas::UpdateCanvasRectTransform(*canvas, true);
  GetPlayerLoopHooks().canvasUpdate();
  EXPECT_EQ(rect.GetSizeDelta(), Vector2f(7.0f, 9.0f));
}

// Once a camera is assigned the stored mode becomes the effective one, and the canvas is placed at
// the plane distance along the view direction: the camera's z of 3 plus a distance of 10 gives 13,
// with x and y taken from the camera.
TEST_F(CanvasTest, ScreenSpaceCameraCanvasSitsInFrontOfItsCamera) {
  GameObject* eye = MakeObject("Eye", "Transform", nullptr);
  auto* camera = static_cast<Camera*>(AddComponentByClass(*eye, kCameraClassID, nullptr, nullptr));
  eye->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
  Canvas* canvas = MakeCanvas("Root", Canvas::kScreenSpaceCamera);
  canvas->SetCamera(camera);
  canvas->SetPlaneDistance(10.0f);
  EXPECT_EQ(canvas->GetRenderMode(), Canvas::kScreenSpaceCamera);
  canvas->SetScaleFactor(3.0f);
  RectTransform& rect = Rect(*canvas);
  // No pixel height in this process: the scale is the scale factor.
  EXPECT_EQ(rect.GetLocalScale(), Vector3f(3.0f, 3.0f, 3.0f));
  const Vector3f position = rect.GetPosition();
  EXPECT_FLOAT_EQ(position.x, 1.0f);
  EXPECT_FLOAT_EQ(position.y, 2.0f);
  EXPECT_FLOAT_EQ(position.z, 13.0f);
  // The camera moves: the camera hook places the canvas again.
  eye->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
  // Placement in front of a camera has its own hook, separate from canvasUpdate, because it
  // follows the camera's transform. With the camera at the origin the z is the plane distance
  // alone, 10.
  GetPlayerLoopHooks().canvasUpdateCameras();
  EXPECT_FLOAT_EQ(rect.GetPosition().z, 10.0f);
}

// The camera is a child of the canvas here. Placing the canvas in front of it would carry the
// camera along, so the distance would never be reached and both would drift with each update.
// UpdateCameraPlacement must refuse, which the return value of 0 shows.
TEST_F(CanvasTest, ACanvasNeverMovesItsOwnCamera) {
  Canvas* canvas = MakeCanvas("Root", Canvas::kScreenSpaceCamera);
  GameObject* eye = MakeObject("Eye", "Transform", &canvas->GetGameObject());
  auto* camera = static_cast<Camera*>(AddComponentByClass(*eye, kCameraClassID, nullptr, nullptr));
  canvas->SetCamera(camera);
  EXPECT_EQ(Canvas::UpdateCameraPlacement(*canvas), 0u);
}

// The root list is kept sorted as canvases join it. A new one goes after those of equal order, so
// AlsoFive follows Five, and Late with order 0 lands between -3 and 5 although it was added last.
TEST_F(CanvasTest, OverlaysOrderBySortingOrderAndKeepTheAddedOrderOnTies) {
  Canvas* five = MakeCanvas("Five", Canvas::kScreenSpaceOverlay, nullptr, 5);
  Canvas* minusThree = MakeCanvas("MinusThree", Canvas::kScreenSpaceOverlay, nullptr, -3);
  Canvas* alsoFive = MakeCanvas("AlsoFive", Canvas::kScreenSpaceOverlay, nullptr, 5);
  EXPECT_EQ(Roots(), (std::vector<Canvas*>{minusThree, five, alsoFive}));
  Canvas* late = MakeCanvas("Late");  // order 0, added after: goes between -3 and 5
  EXPECT_EQ(Roots(), (std::vector<Canvas*>{minusThree, late, five, alsoFive}));
  EXPECT_EQ(GetCanvasManagerPtr()->GetRootCanvasIndex(*five), 2);
  five->SetEnabled(false);
  // With Five gone, three canvases remain and the index of an absent one is 3. Callers must
  // compare the result with the length of the list, since there is no negative value for "not
  // found".
  EXPECT_EQ(GetCanvasManagerPtr()->GetRootCanvasIndex(*five), 3) << "absent: the list's length";
}

// Follows one child through three states: nested, overriding its sorting, and nested again. Mode,
// scale and target display come from the root while it is nested, and the manager's root list
// holds the child only while it overrides.
TEST_F(CanvasTest, NestedCanvasesTakeTheRootsValuesAndMayOverrideSorting) {
  Canvas* root = MakeCanvas("Root");
  root->SetScaleFactor(2.0f);
  root->SetSortingOrder(7);
  root->SetTargetDisplay(1);
  Canvas* child = MakeCanvas("Child", Canvas::kWorldSpace, &root->GetGameObject());
  ASSERT_EQ(child->GetParentCanvas(), root);
  EXPECT_EQ(root->GetChildCanvases(), (std::vector<Canvas*>{child}));
  EXPECT_EQ(Roots(), (std::vector<Canvas*>{root}));
  EXPECT_EQ(child->GetRenderMode(), Canvas::kScreenSpaceOverlay);
  EXPECT_FLOAT_EQ(child->GetScaleFactor(), 2.0f);
  EXPECT_EQ(child->GetTargetDisplay(), 1);
  child->SetSortingOrder(3);
  // The setter does nothing on a nested canvas that does not override, so the child still reads
  // the root's 7.
  EXPECT_EQ(child->GetSortingOrder(), 7) << "ignored without override";
  child->SetOverrideSorting(true);
  // Overriding moves the child out of the parent's list and into the manager's, not into both. If
  // it stood in both, it would be drawn twice.
  EXPECT_TRUE(root->GetChildCanvases().empty());
  child->SetSortingOrder(3);
  EXPECT_EQ(child->GetSortingOrder(), 3);
  // The child now sorts on its own: 3 comes before the root's 7, although the root was there
  // first.
  EXPECT_EQ(Roots(), (std::vector<Canvas*>{child, root}));
  child->SetOverrideSorting(false);
  EXPECT_EQ(Roots(), (std::vector<Canvas*>{root}));
  EXPECT_EQ(child->GetSortingOrder(), 7);
}

// Parent lookup goes to the nearest enabled canvas above, not simply the nearest one. Bottom is
// made while Middle is off and so attaches to Top; enabling Middle has to reattach Bottom as well
// as Middle, without anyone touching Bottom.
TEST_F(CanvasTest, AnInactiveCanvasBetweenIsSkippedWhenTheParentIsLookedUp) {
  Canvas* top = MakeCanvas("Top");
  Canvas* middle = MakeCanvas("Middle", Canvas::kWorldSpace, &top->GetGameObject());
  middle->SetEnabled(false);
  Canvas* bottom = MakeCanvas("Bottom", Canvas::kWorldSpace, &middle->GetGameObject());
  EXPECT_EQ(bottom->GetParentCanvas(), top);
  middle->SetEnabled(true);
  EXPECT_EQ(middle->GetParentCanvas(), top);
  EXPECT_EQ(bottom->GetParentCanvas(), middle) << "the enabled canvas takes its children back";
}

// The managed handlers run on each call of the hook, with no canvas present and again with one, so
// scripts that use the event for layout can rely on it before they have created a canvas.
TEST_F(CanvasTest, WillRenderRunsTheManagedHandlersAlsoWithoutCanvases) {
  using Callback = VeltoEngine::Canvas::WillRenderCallback;
  int calls = 0;
  VeltoEngine::Canvas::AddWillRenderHandler(System::MakeCallableDelegate<Callback>([&calls] { ++calls; }));
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_EQ(calls, 1);
  Canvas* canvas = MakeCanvas("Root");
  canvas->SetScaleFactor(4.0f);
  GetScreenManager().SetResolutionImmediate(400, 400, false, 0);
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_EQ(calls, 2);
  // The handler list is static and the delegate captures the local counter by reference. Left in
  // place, it would write to a dead stack variable the next time another test runs this hook.
  VeltoEngine::Canvas::willRenderHandler = nullptr;
}

// Writes a canvas and compares it byte by byte with a stream built by hand, then checks that the
// type tree describes the same layout. Stored files depend on both, so a field that is moved,
// widened or aligned differently must fail here.
TEST_F(CanvasTest, TheStoredLayoutAlignsOnlyAfterTheBucketSize) {
  // This canvas has no game object. The two references are therefore written as empty ones, and
  // the fixture does not know the object, which is why the test destroys it at the end.
  auto* canvas = static_cast<Canvas*>(CreateObjectFromClassID(kCanvasClassID, 0, kMemBaseObject, kCreateObjectDefault));
  canvas->SetRenderMode(Canvas::kScreenSpaceCamera);
  canvas->SetPlaneDistance(7.0f);
  canvas->SetPixelPerfect(true);
  canvas->SetSortingOrder(-2);
  canvas->SetTargetDisplay(3);
  SerializedByteBuffer written;
  ASSERT_TRUE(WriteObjectToBuffer(*canvas, written, 0));
  ByteStreamWriter w(ByteOrder::kLittle);
  w.I32(0);  // "m_GameObject": none
  w.I64(0);
  w.U8(1);  // "m_Enabled"
  w.Align4();
  // The stored mode is written, not the effective one: GetRenderMode would report an overlay for
  // this canvas without a camera, yet 1 must reach the file or the setting would be lost on
  // saving.
  w.I32(1);  // "m_RenderMode"
  w.I32(0);  // "m_Camera": none
  w.I64(0);
  w.F32(7.0f);
  w.U8(1);  // pixel perfect, receives events, override sorting, override pixel perfect
  w.U8(1);
  w.U8(0);
  w.U8(0);
  w.F32(0.0f);  // bucket size, then the alignment (already aligned)
  w.I32(0);     // "m_SortingLayerID"
  w.I16(-2);
  // The stream ends with this single byte and no padding: after the aligned bucket size come 4, 2
  // and 1 bytes. Adding an alignment at the end would make the file longer than the expected
  // bytes.
  w.U8(3);
  EXPECT_EQ(TransferTest::ToVector(written), w.Bytes());

  TypeTree tree;
  BuildTypeTreeForObject(*canvas, tree, 0);
  EXPECT_EQ(tree.Root().Node().m_Version, 2);
  struct NodeCase {
    const char* path;
    const char* type;
    int32_t size;
    uint32_t flags;
  };
  const NodeCase cases[] = {
      {"m_RenderMode", "int", 4, 0},
      {"m_Camera", "PPtr<Camera>", 12, 0x800},
      {"m_PlaneDistance", "float", 4, 0},
      {"m_OverridePixelPerfect", "bool", 1, 0},
      {"m_SortingBucketNormalizedSize", "float", 4, kMetaAlignBytes},
      {"m_SortingLayerID", "int", 4, 1},
      {"m_SortingOrder", "SInt16", 2, 1},
      {"m_TargetDisplay", "SInt8", 1, 1},
  };
  // A missing node ends the test at once, because the checks below would read through an invalid
  // iterator; wrong names, sizes or flags are collected for all the nodes.
  for (const NodeCase& c : cases) {
    const TypeTreeIterator node = tree.Root().FindPath(c.path);
    ASSERT_FALSE(node.IsNull()) << c.path;
    EXPECT_STREQ(node.GetTypeName(), c.type) << c.path;
    EXPECT_EQ(node.Node().m_ByteSize, c.size) << c.path;
    // The flag masked out reports alignment somewhere among a node's children, not a property of
    // the field itself, so it is left out of the comparison.
    EXPECT_EQ(node.Node().m_MetaFlag & ~uint32_t(kMetaAnyChildAligned), c.flags) << c.path;
  }
  DestroyObject(canvas);
}

// --- the instruction list ------------------------------------------------------------------------

class CanvasInstructionsTest : public CanvasTest {
 protected:
  // Makes a drawable element in its own game object. The RectTransform lets elements nest under
  // one another, and the object is destroyed by the fixture like the rest.
  UI::CanvasRenderer* MakeElement(const char* name, GameObject* parent) {
    GameObject* object = MakeObject(name, "RectTransform", parent);
    return static_cast<UI::CanvasRenderer*>(AddComponentByClass(*object, kCanvasRendererClassID, nullptr, nullptr));
  }
  // Reads the depths in the order the renderers are given, so a test can list them in the drawing
  // order it expects and compare whole vectors.
  static std::vector<int32_t> Depths(const std::vector<UI::CanvasRenderer*>& renderers) {
    std::vector<int32_t> depths;
    for (UI::CanvasRenderer* renderer : renderers) depths.push_back(renderer->GetAbsoluteDepth());
    return depths;
  }
  // Turns an instruction list into one flag per instruction: 1 marks the place where a nested
  // canvas draws, 0 an element's own or pop instruction. Comparing the vectors checks length and
  // order together.
  static std::vector<int> Placeholders(const Canvas& canvas) {
    std::vector<int> flags;
    for (const UI::CanvasRenderInstruction& instruction : canvas.GetInstructions().instructions)
      flags.push_back(instruction.nestedCanvas);
    return flags;
  }
};

// The hierarchy is walked depth first in sibling order. An element's instruction comes before its
// children's and its pop instruction after them, so that whatever A opens stays in force for A1
// and is closed before the nested canvas and B.
TEST_F(CanvasInstructionsTest, RebuildWalksTheHierarchyWithPopsAfterDescendantsAndNestedPlaceholders) {
  Canvas* root = MakeCanvas("Root");
  UI::CanvasRenderer* a = MakeElement("A", &root->GetGameObject());
  a->SetHasPopInstruction(true);
  UI::CanvasRenderer* a1 = MakeElement("A1", &a->GetGameObject());
  Canvas* nested = MakeCanvas("Nested", Canvas::kWorldSpace, &root->GetGameObject());
  UI::CanvasRenderer* n1 = MakeElement("N1", &nested->GetGameObject());
  UI::CanvasRenderer* b = MakeElement("B", &root->GetGameObject());
  GetPlayerLoopHooks().canvasWillRender();

  // A, A1, A's pop, the nested canvas's placeholder, B.
  EXPECT_EQ(Placeholders(*root), (std::vector<int>{0, 0, 0, 1, 0}));
  // The pop stands at 2 because A takes 0 and A1 takes 1; the placeholder takes 3, which leaves 4
  // for B.
  EXPECT_EQ(a->GetPopHandle().instructionIndex, 2);
  EXPECT_EQ(b->GetMainHandle().instructionIndex, 4);
  EXPECT_EQ(nested->GetOrderIndex(), 0.0f);
  EXPECT_EQ(Placeholders(*nested), (std::vector<int>{0}));
  // Drawing order across both lists: A, A1, (pop), N1 inside the placeholder, then B.
  EXPECT_EQ(Depths({a, a1, n1, b}), (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(a->GetPopHandle().absoluteDepth, 2);
  // The flag must be cleared by the rebuild, or the whole hierarchy would be walked again each
  // frame.
  EXPECT_EQ(root->GetFlags() & Canvas::kFlagRebuildInstructions, 0u);
}

// A disabled canvas hides what is below it instead of handing its elements to the canvas above.
// The root's list has just the one entry for Shown, with no placeholder for Off, so Shown gets
// depth 0.
TEST_F(CanvasInstructionsTest, RenderersBelowADisabledCanvasAreDrawnByNone) {
  Canvas* root = MakeCanvas("Root");
  Canvas* off = MakeCanvas("Off", Canvas::kWorldSpace, &root->GetGameObject());
  off->SetEnabled(false);
  UI::CanvasRenderer* hidden = MakeElement("Hidden", &off->GetGameObject());
  UI::CanvasRenderer* shown = MakeElement("Shown", &root->GetGameObject());
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_EQ(root->GetInstructions().instructions.size(), 1u);
  EXPECT_FALSE(hidden->GetMainHandle().IsAttached());
  EXPECT_EQ(shown->GetAbsoluteDepth(), 0);
}

// Setters on a renderer mark it dirty and queue it with the manager; the instruction changes when
// canvasWillRender empties the queue. Destroying a renderer is a structural change and asks for a
// rebuild instead.
TEST_F(CanvasInstructionsTest, ChangesReachTheInstructionsOnceAFrameAndDestroyedRenderersDetach) {
  Canvas* root = MakeCanvas("Root");
  UI::CanvasRenderer* a = MakeElement("A", &root->GetGameObject());
  GetPlayerLoopHooks().canvasWillRender();
  ASSERT_EQ(root->GetInstructions().instructions.size(), 1u);
  EXPECT_EQ(a->GetDirtyBits(), 0u);
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  a->SetColor(red);
  a->SetColor(red);  // the same colour still queues
  a->EnableRectClipping(1, 2, 3, 4);
  // Two colour changes and a clip change give a count of 1: a renderer is queued once however many
  // of its properties change, and its dirty bits gather what has to be copied.
  EXPECT_EQ(GetCanvasManagerPtr()->GetDirtyRendererCount(*root), 1u);
  GetPlayerLoopHooks().canvasWillRender();
  const UI::CanvasRenderInstruction& instruction = root->GetInstructions().instructions[0];
  EXPECT_EQ(instruction.color[1], 0.0f);
  EXPECT_EQ(instruction.clippingEnabled, 1);
  EXPECT_EQ(instruction.clipRect[3], 4.0f);
  EXPECT_EQ(GetCanvasManagerPtr()->GetDirtyRendererCount(*root), 0u);
  DestroyObjectChecked(&a->GetGameObject(), 0);
  // The handle slot is emptied as soon as the renderer dies, while its instruction remains until
  // the next rebuild. Code that reads the list in between must therefore expect null handles.
  EXPECT_EQ(root->GetInstructions().handles[0], nullptr);
  EXPECT_NE(root->GetFlags() & Canvas::kFlagRebuildInstructions, 0u);
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_TRUE(root->GetInstructions().instructions.empty());
}

// Follows a quad of 4 vertices and 6 indices from the renderer to its instruction and into the
// canvas totals, then through culling and clearing. The reference to the list stays valid
// throughout, so the later checks see its updated contents.
TEST_F(CanvasInstructionsTest, MeshesAndMaterialsReachTheInstructionsAndTheCanvasTotals) {
  Canvas* root = MakeCanvas("Root");
  UI::CanvasRenderer* a = MakeElement("A", &root->GetGameObject());
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  const Vector3f quad[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  mesh->SetVertices(quad, 4);
  const int32_t indices[6] = {0, 1, 2, 2, 1, 3};
  ASSERT_TRUE(mesh->SetTriangles(indices, 6, 0));
  a->SetMesh(mesh);
  a->SetMaterialCount(2);
  {
    LogCapture log;
    // With a count of 2 the valid indices are 0 and 1. Index 2 must be refused with a logged
    // error, not grow the list of materials.
    a->SetMaterial(nullptr, 2);
    EXPECT_TRUE(log.Contains("Failed setting material. Index is out of bounds."));
  }
  a->SetHasPopInstruction(true);
  GetPlayerLoopHooks().canvasWillRender();
  const UI::CanvasInstructionList& list = root->GetInstructions();
  ASSERT_EQ(list.instructions.size(), 2u);
  // Two material slots but a single submesh give one draw.
  EXPECT_EQ(list.instructions[0].drawCount, 1);
  EXPECT_EQ(list.instructions[0].subMeshes[0].indexCount, 6u);
  EXPECT_NE(list.instructions[0].meshData, nullptr);
  EXPECT_EQ(list.instructions[1].drawCount, 0) << "the pop instruction has no pop materials";
  // The pop instruction adds the same mesh a second time: 2 x 4 vertices and 2 x 6 indices. The
  // totals count it although its draw count is 0.
  EXPECT_EQ(list.vertexTotal, 8) << "a pop instruction counts twice";
  EXPECT_EQ(list.indexTotal, 12);
  // A culled renderer keeps its instruction but adds nothing to the totals.
  a->SetCull(true);
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_EQ(list.vertexTotal, 0) << "culled";
  // Clear is called while the renderer is culled, and the cull is lifted after it. The mesh must
  // not come back when the element becomes visible again, and the material count falls to 0.
  a->Clear();
  a->SetCull(false);
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_EQ(list.instructions[0].meshData, nullptr);
  EXPECT_EQ(a->GetMaterialCount(), 0);
  DestroyObject(mesh);
}

// --- canvas groups -------------------------------------------------------------------------------

UI::CanvasGroup* AddGroup(GameObject& object, float alpha) {
  // The alpha goes through the setter, so it is clamped to 0..1 like any other: a test passing 2
  // gets 1.
  auto* group = static_cast<UI::CanvasGroup*>(AddComponentByClass(object, kCanvasGroupClassID, nullptr, nullptr));
  group->SetAlpha(alpha);
  return group;
}

// An element's group alpha is the product of the enabled groups from the element up to its canvas,
// here 0.5 x 0.5 = 0.25. The group on the canvas object is kept apart as the canvas's inherited
// alpha; multiplying it in as well would give 0.2 here and count it twice when both are applied.
TEST_F(CanvasInstructionsTest, GroupAlphasMultiplyDownToTheCanvas) {
  Canvas* root = MakeCanvas("Root");
  AddGroup(root->GetGameObject(), 0.8f);
  UI::CanvasRenderer* parent = MakeElement("Parent", &root->GetGameObject());
  UI::CanvasRenderer* element = MakeElement("Element", &parent->GetGameObject());
  AddGroup(parent->GetGameObject(), 0.5f);
  UI::CanvasGroup* inner = AddGroup(element->GetGameObject(), 0.5f);
  GetPlayerLoopHooks().canvasWillRender();
  const auto& instructions = root->GetInstructions().instructions;
  ASSERT_EQ(instructions.size(), 2u);
  EXPECT_FLOAT_EQ(instructions[1].groupAlpha, 0.25f) << "the canvas's own group is not counted";
  EXPECT_FLOAT_EQ(root->GetInheritedAlpha(), 0.8f);

  // Ignoring the parents stops the product at this group, so its own 0.5 is left and the parent's
  // is not applied.
  inner->SetIgnoreParentGroups(true);
  inner->NotifyChanged();
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_FLOAT_EQ(instructions[1].groupAlpha, 0.5f);
  // The result is 0.5 again, but from the other group: a disabled group is skipped entirely, so
  // the walk goes on to the parent and finds its 0.5.
  inner->SetEnabled(false);  // disabled: neither its alpha nor its ignore flag
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_FLOAT_EQ(instructions[1].groupAlpha, 0.5f) << "only the parent's group";
}

TEST_F(CanvasInstructionsTest, GroupAlphaIsClampedAfterAnUnclampedComparison) {
  GameObject* object = MakeObject("Group", "RectTransform", nullptr);
  UI::CanvasGroup* group = AddGroup(*object, 2.0f);
  EXPECT_EQ(group->GetAlpha(), 1.0f);
  group->SetAlpha(-1.0f);
  EXPECT_EQ(group->GetAlpha(), 0.0f);
  // NaN fails all ordered comparisons and could slip through a clamp, so it must leave the last
  // value, the 0 set above.
  group->SetAlpha(std::nanf(""));  // ignored
  EXPECT_EQ(group->GetAlpha(), 0.0f);
  EXPECT_TRUE(group->GetInteractable());
  EXPECT_TRUE(group->GetBlocksRaycasts());
}

// --- the managed canvas --------------------------------------------------------------------------

TEST_F(CanvasTest, TheManagedCanvasReadsAndSetsTheNativeOne) {
  // The class table the scripting manager builds from the loaded engine classes.
  SetScriptingClassForClassID(kCanvasClassID, ClassOf<VeltoEngine::Canvas>());
  // The root asks for a camera and has none, so both canvases report mode 0 although neither
  // stores it: the root falls back to overlay and the child takes the root's value.
  Canvas* root = MakeCanvas("Root", Canvas::kScreenSpaceCamera);
  Canvas* child = MakeCanvas("Child", Canvas::kWorldSpace, &root->GetGameObject());
  auto* managedRoot = static_cast<VeltoEngine::Canvas*>(GetOrCreateScriptingWrapper(root));
  auto* managedChild = static_cast<VeltoEngine::Canvas*>(GetOrCreateScriptingWrapper(child));
  ASSERT_NE(managedRoot, nullptr);
  EXPECT_EQ(managedChild->get_renderMode(), 0) << "the root's mode, camera missing";
  EXPECT_TRUE(managedRoot->get_isRootCanvas());
  EXPECT_FALSE(managedChild->get_isRootCanvas());
  EXPECT_EQ(managedRoot->get_worldCamera(), nullptr);
  // Set on the child, read on the root: the scale factor belongs to the root canvas, so the
  // managed setter passes it up and the usual lower limit applies there.
  managedChild->set_scaleFactor(0.0f);
  EXPECT_FLOAT_EQ(managedRoot->get_scaleFactor(), 0.0001f);
  managedRoot->set_sortingOrder(70000);
  EXPECT_EQ(managedChild->get_sortingOrder(), 4464);
  EXPECT_EQ(managedRoot->get_renderOrder(), 0);
  // The child is absent from the root list, so its render order is the list's length, 1, and not
  // an error value.
  EXPECT_EQ(managedChild->get_renderOrder(), 1) << "not in the root list: its length";
  managedChild->set_overrideSorting(true);
  EXPECT_TRUE(managedChild->get_overrideSorting());
  // Overriding gives the child its own order back: 0 as it was created, no longer the root's 4464.
  EXPECT_EQ(managedChild->get_sortingOrder(), 0);
  // The class table belongs to the process, so the entry made at the start of the test is removed
  // again.
  SetScriptingClassForClassID(kCanvasClassID, nullptr);
}

TEST_F(CanvasInstructionsTest, TheManagedGroupAndRendererReachTheNativeOnes) {
  SetScriptingClassForClassID(kCanvasGroupClassID, ClassOf<VeltoEngine::CanvasGroup>());
  SetScriptingClassForClassID(kCanvasRendererClassID, ClassOf<VeltoEngine::CanvasRenderer>());
  Canvas* root = MakeCanvas("Root");
  UI::CanvasRenderer* element = MakeElement("Element", &root->GetGameObject());
  UI::CanvasGroup* group = AddGroup(element->GetGameObject(), 1.0f);
  auto* managedGroup = static_cast<VeltoEngine::CanvasGroup*>(GetOrCreateScriptingWrapper(group));
  auto* managedRenderer = static_cast<VeltoEngine::CanvasRenderer*>(GetOrCreateScriptingWrapper(element));
  ASSERT_NE(managedGroup, nullptr);
  ASSERT_NE(managedRenderer, nullptr);
  managedGroup->set_alpha(2.0f);
  EXPECT_EQ(managedGroup->get_alpha(), 1.0f);
  EXPECT_TRUE(managedGroup->get_interactable());

  // The depth is -1 until a rebuild has given the renderer a place in an instruction list; the
  // hook below makes it 0, the first element drawn.
  EXPECT_EQ(managedRenderer->get_absoluteDepth(), -1);
  GetPlayerLoopHooks().canvasWillRender();
  EXPECT_EQ(managedRenderer->get_absoluteDepth(), 0);
  EXPECT_FALSE(managedRenderer->get_hasMoved());
  managedRenderer->SetColor(VeltoEngine::Color{0.25f, 0.5f, 0.75f, 1.0f});
  EXPECT_EQ(managedRenderer->GetColor().b, 0.75f);
  managedRenderer->set_materialCount(5);
  {
    LogCapture log;
    // Five slots make 0 to 4 valid. The managed call must end in the same range check and message
    // as the native one.
    managedRenderer->SetMaterial(nullptr, 5);
    EXPECT_TRUE(log.Contains("Failed setting material. Index is out of bounds."));
  }
  managedRenderer->set_cull(true);
  EXPECT_TRUE(managedRenderer->get_cull());
  SetScriptingClassForClassID(kCanvasGroupClassID, nullptr);
  SetScriptingClassForClassID(kCanvasRendererClassID, nullptr);
}

// --- screen points and pixel snapping ------------------------------------------------------------

TEST_F(CanvasTest, ScreenPointsOnTheEdgeAreInsideWithoutACamera) {
  GameObject* object = MakeObject("Box", "RectTransform", nullptr);
  auto* rect = static_cast<RectTransform*>(object->GetTransform());
  // No camera is passed, so the screen point is compared with the rectangle directly. The box is
  // unparented and lies around the origin, which makes its edges easy to state in screen
  // coordinates.
  rect->SetSizeDelta(Vector2f(10.0f, 4.0f));  // centred on the pivot: x -5..5, y -2..2
  struct Case {
    Vector2f point;
    bool inside;
  };
  // Points exactly on the right edge and on the lower left corner count as inside; 5.01 is just
  // beyond. The edges are inclusive on both sides, so two boxes that touch would both claim a
  // point on the shared line.
  for (const Case& c : {Case{{0.0f, 0.0f}, true}, Case{{5.0f, 1.0f}, true}, Case{{-5.0f, -2.0f}, true},
                        Case{{5.01f, 0.0f}, false}, Case{{0.0f, 2.5f}, false}})
    EXPECT_EQ(UI::RectTransformUtility::RectangleContainsScreenPoint(rect, c.point, nullptr), c.inside)
        << c.point.x << ", " << c.point.y;
  EXPECT_FALSE(UI::RectTransformUtility::RectangleContainsScreenPoint(nullptr, Vector2f(0, 0), nullptr));
}

// Snapping moves a value to the nearest whole pixel of the canvas, measured from its rectangle's
// corner. It applies to canvases drawn in screen space; for a world-space canvas there is no pixel
// grid to snap to and the input comes back.
TEST_F(CanvasTest, PixelAdjustSnapsToTheScaledGridOfScreenCanvasesOnly) {
  Canvas* root = MakeCanvas("Root");
  root->SetScaleFactor(2.0f);
  GameObject* element = MakeObject("Element", "RectTransform", &root->GetGameObject());
  const float cx = Rect(*root).GetCachedRect().x;
  const Vector2f snapped =
      UI::RectTransformUtility::PixelAdjustPoint(Vector2f(0.3f, 0.1f), element->GetTransform(), root);
  // Solves x = (cx + n) / 2 for n, the number of pixels from the canvas's left edge. At a scale of
  // 2 a pixel is half a unit, so any x on the grid gives a whole n.
  const float n = snapped.x * 2.0f - cx;
  EXPECT_FLOAT_EQ(n, std::round(n)) << "x is (cx + n) / 2";
  const Rectf adjusted =
      UI::RectTransformUtility::PixelAdjustRect(static_cast<RectTransform*>(element->GetTransform()), root);
  // Width is a difference of two snapped edges, so the corner cancels out and the width must be a
  // multiple of half a unit.
  EXPECT_FLOAT_EQ(adjusted.width * 2.0f, std::round(adjusted.width * 2.0f));

  Canvas* world = MakeCanvas("World", Canvas::kWorldSpace);
  GameObject* loose = MakeObject("Loose", "RectTransform", &world->GetGameObject());
  const Vector2f same = UI::RectTransformUtility::PixelAdjustPoint(Vector2f(0.3f, 0.1f), loose->GetTransform(), world);
  EXPECT_EQ(same, Vector2f(0.3f, 0.1f));
  // A canvas squashed flat does not invert: the input comes back.
  Rect(*root).SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
  // With a scale of zero, converting back from canvas space would divide by zero. The point is
  // returned unchanged instead of as infinity or NaN.
  EXPECT_EQ(UI::RectTransformUtility::PixelAdjustPoint(Vector2f(0.3f, 0.1f), element->GetTransform(), root),
            Vector2f(0.3f, 0.1f));
}

// Compares the managed utility with the native one on the same objects, then gives it the
// arguments managed code can get wrong: a null rectangle, a transform of the wrong kind and no
// canvas.
TEST_F(CanvasTest, ManagedRectTransformUtilityCallsTheEngineAndTakesOnlyRectTransforms) {
  namespace VE = VeltoEngine;
  Canvas* root = MakeCanvas("Root");
  root->SetScaleFactor(2.0f);
  GameObject* element = MakeObject("Element", "RectTransform", &root->GetGameObject());
  auto* rect = static_cast<RectTransform*>(element->GetTransform());
  rect->SetSizeDelta(Vector2f(10.3f, 4.1f));  // edges off the half-unit pixel grid
  SetScriptingClassForClassID(kTransformClassID, ClassOf<VE::Transform>());
  SetScriptingClassForClassID(kRectTransformClassID, ClassOf<VE::RectTransform>());
  SetScriptingClassForClassID(kCanvasClassID, ClassOf<VE::Canvas>());
  auto* managedRect = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(rect));
  auto* managedRoot = static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(root));
  ASSERT_NE(managedRect, nullptr);

  const Vector3f centre = rect->GetPosition();
  for (float dx : {0.0f, 4.9f, 10.5f, -10.5f}) {
    const Vector2f point(centre.x + dx, centre.y);
    // Compares the two answers with each other, not with a fixed value. The checks after the loop
    // pin one point inside and one outside, so two functions that always returned the same answer
    // would not pass.
    EXPECT_EQ(
        VE::RectTransformUtility::RectangleContainsScreenPoint(managedRect, VE::Vector2{point.x, point.y}, nullptr),
        UI::RectTransformUtility::RectangleContainsScreenPoint(rect, point, nullptr))
        << dx;
  }
  EXPECT_TRUE(
      VE::RectTransformUtility::RectangleContainsScreenPoint(managedRect, VE::Vector2{centre.x, centre.y}, nullptr));
  EXPECT_FALSE(VE::RectTransformUtility::RectangleContainsScreenPoint(managedRect, VE::Vector2{centre.x + 30, centre.y},
                                                                      nullptr));

  const VE::Vector2 snapped =
      VE::RectTransformUtility::PixelAdjustPoint(VE::Vector2{0.3f, 0.1f}, managedRect, managedRoot);
  const Vector2f expected = UI::RectTransformUtility::PixelAdjustPoint(Vector2f(0.3f, 0.1f), rect, root);
  EXPECT_EQ(snapped.x, expected.x);
  EXPECT_EQ(snapped.y, expected.y);
  const VE::Rect adjusted = VE::RectTransformUtility::PixelAdjustRect(managedRect, managedRoot);
  const Rectf expectedRect = UI::RectTransformUtility::PixelAdjustRect(rect, root);
  EXPECT_EQ(adjusted.x, expectedRect.x);
  EXPECT_EQ(adjusted.width, expectedRect.width);
  EXPECT_EQ(adjusted.height, expectedRect.height);
  // The raw width of 10.3 is no multiple of 0.5, so a result equal to it would mean that the
  // canvas had been ignored.
  EXPECT_NE(adjusted.width, 10.3f) << "snapped through the canvas";
  EXPECT_FLOAT_EQ(adjusted.width * 2.0f, std::round(adjusted.width * 2.0f));

  // A plain transform passed where a rect transform belongs is no rectangle: never contains a
  // point, snaps to zeros; the point still snaps through its element's canvas.
  GameObject* plain = MakeObject("Plain", "Transform", &root->GetGameObject());
  // The cast changes the C++ type of the pointer, not the class of the managed object. The call
  // therefore compiles, and the utility has to find out at run time that this is not a
  // RectTransform.
  auto* managedPlain = reinterpret_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(plain->GetTransform()));
  EXPECT_FALSE(
      VE::RectTransformUtility::RectangleContainsScreenPoint(managedPlain, VE::Vector2{centre.x, centre.y}, nullptr));
  const VE::Rect none = VE::RectTransformUtility::PixelAdjustRect(managedPlain, managedRoot);
  EXPECT_EQ(none.width, 0.0f);
  EXPECT_EQ(none.height, 0.0f);
  EXPECT_FALSE(VE::RectTransformUtility::RectangleContainsScreenPoint(nullptr, VE::Vector2{0, 0}, nullptr));
  // Without a canvas there is no grid, so the point is handed back as given.
  const VE::Vector2 unchanged =
      VE::RectTransformUtility::PixelAdjustPoint(VE::Vector2{0.3f, 0.1f}, managedRect, nullptr);
  EXPECT_EQ(unchanged.x, 0.3f);
  EXPECT_EQ(unchanged.y, 0.1f);
  SetScriptingClassForClassID(kTransformClassID, nullptr);
  SetScriptingClassForClassID(kRectTransformClassID, nullptr);
  SetScriptingClassForClassID(kCanvasClassID, nullptr);
}

// The default material is made on first use, with a shader looked up by name in the script mapper,
// and kept for later calls. The mapper must therefore be in its slot before the first call.
TEST_F(CanvasTest, DefaultCanvasMaterialIsMadeOnceOnTheShaderNamedUIDefault) {
  namespace VE = VeltoEngine;
  auto* mapper = static_cast<ScriptMapper*>(CreateObjectFromClassID(94, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(mapper, nullptr);
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  auto* other = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Registered ahead of the wanted shader, so a lookup that takes the first entry instead of
  // matching the name would fail.
  mapper->AddShader(other->GetInstanceID(), "UI/Other");
  mapper->AddShader(shader->GetInstanceID(), "UI/Default");
  SetManagerInSlot(kScriptMapperSlot, mapper);
  SetScriptingClassForClassID(kMaterialClassID, ClassOf<VE::Material>());

  Material* material = UI::GetDefaultCanvasMaterial();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetShader(), shader);
  EXPECT_EQ(std::string(material->GetName()), "Default UI Material");
  EXPECT_EQ(material->GetHideFlags(), kEngineSupportObjectHideFlags);
  EXPECT_EQ(UI::GetDefaultCanvasMaterial(), material) << "kept";
  // The managed call hands out the same material.
  VE::Material* managed = VE::Canvas::GetDefaultCanvasMaterial();
  ASSERT_NE(managed, nullptr);
  // Unwraps the managed object and compares native pointers: the wrapper must refer to the kept
  // material, not to a copy.
  EXPECT_EQ(OptionalNativeObject(reinterpret_cast<ScriptingObjectPtr>(managed)), material);

  // Destroyed, it is made again on first use.
  DestroyObjectChecked(material, 0);
  // The kept reference must notice that its object is gone. Returning the old pointer would hand
  // out freed memory.
  Material* again = UI::GetDefaultCanvasMaterial();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetShader(), shader);
  // Taken down from user to used: the material goes before its shader, and the slot is emptied
  // before the mapper in it is destroyed.
  DestroyObjectChecked(again, 0);
  SetScriptingClassForClassID(kMaterialClassID, nullptr);
  SetManagerInSlot(kScriptMapperSlot, nullptr);
  DestroyObjectChecked(mapper, 0);
  DestroyObjectChecked(shader, 0);
  DestroyObjectChecked(other, 0);
}

// --- the managed vertex streams ------------------------------------------------------------------

/// New empty lists of the six vertex attributes.
struct AttributeLists {
  template <class E>
  using List = System::Collections::Generic::List<E>;
  // The initialisers run for each new object, so every AttributeLists gets lists of its own. A
  // const one fixes the pointers, not the contents: tests still add to the lists.
  List<VeltoEngine::Vector3>* positions = RuntimeApi::New<List<VeltoEngine::Vector3>>();
  List<VeltoEngine::Vector3>* normals = RuntimeApi::New<List<VeltoEngine::Vector3>>();
  List<VeltoEngine::Color32>* colors = RuntimeApi::New<List<VeltoEngine::Color32>>();
  List<VeltoEngine::Vector2>* uv0s = RuntimeApi::New<List<VeltoEngine::Vector2>>();
  List<VeltoEngine::Vector2>* uv1s = RuntimeApi::New<List<VeltoEngine::Vector2>>();
  List<VeltoEngine::Vector4>* tangents = RuntimeApi::New<List<VeltoEngine::Vector4>>();
};

// Splits three vertices into attribute lists, puts them together again through an index list, and
// then tries indices and lists that do not fit. Vertex x has position (x, x + 10, 0) and uv0.x of
// x / 4, so a value shows which vertex it came from.
TEST_F(CanvasTest, VertexStreamsSplitIntoListsAndAssembleBackWithEveryIndexChecked) {
  namespace VE = VeltoEngine;
  using System::Collections::Generic::List;
  auto* vertices = RuntimeApi::New<List<VE::UIVertex>>();
  for (float x : {1.0f, 2.0f, 3.0f}) {
    VE::UIVertex v{};
    v.position = VE::Vector3{x, x + 10, 0};
    v.normal = VE::Vector3{0, 0, -1};
    v.color = VE::Color32{uint8_t(x), 20, 30, 255};
    v.uv0 = VE::Vector2{x / 4, 0.5f};
    v.uv1 = VE::Vector2{0, x};
    v.tangent = VE::Vector4{1, 0, 0, -1};
    vertices->Add(v);
  }
  const AttributeLists lists;
  // Names are bound by position, in the order the members are declared. The stream functions take
  // normals after the uv lists, so the two orders must not be mixed up: positions and normals have
  // the same type and the compiler would not object.
  auto [positions, normals, colors, uv0s, uv1s, tangents] = lists;
  auto* indices = RuntimeApi::New<List<int32_t>>();
  positions->Add(VE::Vector3{9, 9, 9});  // replaced, not appended to
  VE::CanvasRenderer::SplitUIVertexStreams(vertices, positions, colors, uv0s, uv1s, normals, tangents, indices);
  ASSERT_EQ(positions->get_Count(), 3);
  EXPECT_EQ(positions->get_Item(1).y, 12.0f);
  EXPECT_EQ(colors->get_Item(2).r, 3);
  EXPECT_EQ(uv1s->get_Item(2).y, 3.0f);
  EXPECT_EQ(tangents->get_Item(0).w, -1.0f);
  // Splitting also writes the trivial index list 0, 1, 2, one entry for each vertex, so its result
  // can be assembled again as it stands.
  ASSERT_EQ(indices->get_Count(), 3);
  EXPECT_EQ(indices->get_Item(2), 2);

  // Back by an index list: as many vertices as indices, each from its index's attributes.
  indices->Clear();
  // Vertex 2 is used twice, so four vertices come out of three. The first has position x 3, and
  // the last, from index 1, has uv0.x 2 / 4 = 0.5.
  for (int32_t i : {2, 0, 2, 1}) indices->Add(i);
  auto* assembled = RuntimeApi::New<List<VE::UIVertex>>();
  VE::CanvasRenderer::CreateUIVertexStream(assembled, positions, colors, uv0s, uv1s, normals, tangents, indices);
  ASSERT_EQ(assembled->get_Count(), 4);
  EXPECT_EQ(assembled->get_Item(0).position.x, 3.0f);
  EXPECT_EQ(assembled->get_Item(3).uv0.x, 0.5f);

  // An index outside an attribute list raises instead of reading past it; the output is untouched.
  for (int32_t bad : {3, -1}) {
    // The four valid indices stay in front of the bad one. The count of 4 checked below shows that
    // all are verified before the output is changed, not one at a time while writing.
    indices->Add(bad);
    EXPECT_NE(RaisedManagedMessage<System::ArgumentOutOfRangeException>([&] {
                VE::CanvasRenderer::CreateUIVertexStream(assembled, positions, colors, uv0s, uv1s, normals, tangents,
                                                         indices);
              }),
              "<nothing raised>")
        << bad;
    EXPECT_EQ(assembled->get_Count(), 4);
    // Takes the bad index off again, so the next round and the check after the loop start from the
    // four valid ones.
    indices->RemoveAt(indices->get_Count() - 1);
  }
  // A missing attribute list is none: nothing to read from it.
  EXPECT_NE(RaisedManagedMessage<System::ArgumentOutOfRangeException>([&] {
              // A null list counts as empty, so even index 0 is out of range and the call raises
              // instead of leaving the colour at a default.
              VE::CanvasRenderer::CreateUIVertexStream(assembled, positions, nullptr, uv0s, uv1s, normals, tangents,
                                                       indices);
            }),
            "<nothing raised>");
  // In the other direction null means "not wanted": the attributes without a list are skipped and
  // the positions are still filled.
  VE::CanvasRenderer::SplitUIVertexStreams(vertices, positions, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(positions->get_Count(), 3);
}

// Repeats the index check over 300 random cases and predicts the outcome separately: the call must
// raise exactly when some index is negative or not below the shortest of the six lists.
TEST_F(CanvasTest, VertexStreamsOverRandomIndexListsRaiseExactlyWhenAnIndexLeavesAList) {
  namespace VE = VeltoEngine;
  using System::Collections::Generic::List;
  // A fixed seed, so a failing round number can be run again with the same data.
  std::mt19937 random(63);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 300; ++round) {
    // Attribute lists of different lengths, and indices a little outside them on both sides.
    int32_t lengths[6];
    for (int32_t& n : lengths) n = pick(0, 5);
    const AttributeLists lists;
    auto [positions, normals, colors, uv0s, uv1s, tangents] = lists;
    // The lists hold their own position in one component: x, y, r, x, y or w. An assembled vertex
    // thus reveals which entry each attribute was read from.
    for (int32_t i = 0; i < lengths[0]; ++i) positions->Add(VE::Vector3{float(i), 0, 0});
    for (int32_t i = 0; i < lengths[1]; ++i) normals->Add(VE::Vector3{0, float(i), 0});
    for (int32_t i = 0; i < lengths[2]; ++i) colors->Add(VE::Color32{uint8_t(i), 0, 0, 255});
    for (int32_t i = 0; i < lengths[3]; ++i) uv0s->Add(VE::Vector2{float(i), 1});
    for (int32_t i = 0; i < lengths[4]; ++i) uv1s->Add(VE::Vector2{1, float(i)});
    for (int32_t i = 0; i < lengths[5]; ++i) tangents->Add(VE::Vector4{0, 0, 0, float(i)});
    // One short list is enough to make an index invalid. With lengths 5, 5, 2, 5, 5, 5, index 2
    // must raise because of the colours alone.
    int32_t shortest = lengths[0];
    for (int32_t n : lengths) shortest = std::min(shortest, n);
    auto* indices = RuntimeApi::New<List<int32_t>>();
    std::vector<int32_t> chosen;
    bool outside = false;
    // The count is drawn once, when the loop starts. It may be 0, and then nothing can be outside:
    // no error is expected even if all the lists are empty.
    for (int k = pick(0, 10); k > 0; --k) {
      chosen.push_back(pick(-2, 7));
      indices->Add(chosen.back());
      outside = outside || chosen.back() < 0 || chosen.back() >= shortest;
    }
    auto* assembled = RuntimeApi::New<List<VE::UIVertex>>();
    // One vertex is there beforehand to tell the outcomes apart: after an error it must still be
    // there, and after success it must have been replaced, since the count has to equal the number
    // of indices.
    assembled->Add(VE::UIVertex{});
    const std::string raised = RaisedManagedMessage<System::ArgumentOutOfRangeException>([&] {
      VE::CanvasRenderer::CreateUIVertexStream(assembled, positions, colors, uv0s, uv1s, normals, tangents, indices);
    });
    ASSERT_EQ(raised != "<nothing raised>", outside) << "round " << round;
    if (outside) {
      EXPECT_EQ(assembled->get_Count(), 1) << "untouched, round " << round;
      continue;
    }
    ASSERT_EQ(assembled->get_Count(), int32_t(chosen.size())) << "round " << round;
    for (size_t i = 0; i < chosen.size(); ++i) {
      const VE::UIVertex v = assembled->get_Item(int32_t(i));
      const float e = float(chosen[i]);
      EXPECT_EQ(v.position.x, e);
      EXPECT_EQ(v.normal.y, e);
      EXPECT_EQ(v.color.r, chosen[i]);
      EXPECT_EQ(v.uv0.x, e);
      EXPECT_EQ(v.uv1.y, e);
      EXPECT_EQ(v.tangent.w, e);
    }
  }
}

}  // namespace
