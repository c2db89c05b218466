// Graphics on a canvas: dirty marking and the one rebuild per pass, the default quad, mesh and
// material modifiers, the graphic registry, the graphic's own hit test through raycast filters
// and canvas groups, colour fades, and the graphic raycaster's ordering and filtering.
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Graphics/GraphicRaycaster.h"
#include "Managed/UI/Graphics/UIGraphic.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UIGraphicTestScripts.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using Strings = std::vector<std::string>;

// Fixture with one overlay canvas under which the tests place their graphics. A test changes
// something, calls Pass to run the queued rebuilds, and reads from the journal what the recording
// components saw. TakeJournal hands over the entries and empties the journal, so each check covers
// just what happened since the last one.
class UIGraphics : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The screen manager comes before the canvas and is released last in TearDown, so it exists
    // during every Pass, including those in SetUp and TearDown.
    CreateScreenManager();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    nativeCanvas = CanvasOf(canvasObject);
    nativeCanvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    canvas = static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(nativeCanvas));
    // Runs the work that creating the canvas queued and drops its journal entries, so a test
    // starts with nothing pending.
    Pass();
    TakeJournal();
  }
  void TearDown() override {
    // Runs what the test left queued while the base fixture and the screen manager are still up.
    Pass();
    UITest::TearDown();
    ReleaseScreenManager();
  }
  /// A graphic whose rect spans (x, y) to (x + w, y + h) in canvas (and world) space.
  UITests::PlainGraphic* Graphic(const char* name, float x, float y, float w, float h, ::GameObject* parent = nullptr) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", "CanvasRenderer", nullptr);
    auto* rect = static_cast<::RectTransform*>(object->GetTransform());
    rect->SetParent(parent ? parent->GetTransform() : canvasObject->GetTransform());
    // With both anchors on one point the size delta is the full size, and the pivot at (0, 0) puts
    // the rect's minimum corner at the local origin. Corner positions in the tests then read
    // straight from w and h.
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(w, h));
    // The position is set after anchors, pivot and size, so none of those changes can shift the
    // rect afterwards.
    rect->SetLocalPosition(Vector3f(x, y, 0));
    // The graphic is added once the object is parented and sized, so it is already below its
    // canvas when enabling registers it and queues the rebuild.
    return Add<UITests::PlainGraphic>(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object)));
  }
  // The result is cast and used without a check, so the object must have been made with a Canvas.
  static UI::Canvas* CanvasOf(::GameObject* object) {
    return static_cast<UI::Canvas*>(object->QueryComponentDerivedFrom(kCanvasClassID));
  }
  static UI::CanvasGroup* GroupOf(::GameObject* object) {
    return static_cast<UI::CanvasGroup*>(object->QueryComponentDerivedFrom(kCanvasGroupClassID));
  }
  static VE::GameObject* Wrapped(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  static ::GameObject* Native(VE::Component* component) {
    // Goes from a managed component back to the native object, for transform calls that the tests
    // make on the native side.
    return static_cast<::GameObject*>(component->get_gameObject()->NativePointer());
  }
  /// The frame's canvas work: the rebuild pass, then the batches (which number the renderers).
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  // Adds a mesh modifier that writes a journal entry of the form object:label:vertex count@first
  // vertex, taken before its own shift is applied. A shift of 0 makes it a pure probe that records
  // the mesh and leaves it as it was. The order of calls is the component order.
  UITests::ShiftModifier* Shift(VE::Component* on, const char* label, float shift) {
    auto* modifier = Add<UITests::ShiftModifier>(on->get_gameObject());
    modifier->label = MakeManagedString(label);
    modifier->shift = shift;
    return modifier;
  }
  std::vector<ES::UIRaycastResult> RaycastAt(UIC::GraphicRaycaster* raycaster, float x, float y) {
    // The event system is made on the first raycast, so tests that never raycast run without one.
    if (!m_EventSystem) MakeEventSystem();
    auto* data = RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem);
    data->position = VE::Vector2{x, y};
    auto* results = RuntimeApi::New<System::Collections::Generic::List<ES::UIRaycastResult>>();
    raycaster->Raycast(data, results);
    std::vector<ES::UIRaycastResult> out;
    for (int32_t i = 0; i < results->get_Count(); ++i) out.push_back(results->get_Item(i));
    return out;
  }
  static std::string NameOf(const ES::UIRaycastResult& r) { return RuntimeApi::StringToUTF8(r.gameObject->get_name()); }

  ::GameObject* canvasObject = nullptr;
  // The native canvas and its managed wrapper are two views of one object: the first is used to
  // configure it, the second is what the managed classes compare and key on.
  UI::Canvas* nativeCanvas = nullptr;
  VE::Canvas* canvas = nullptr;
};

TEST_F(UIGraphics, EnablingQueuesOneRebuildThatFillsTheQuad) {
  UITests::PlainGraphic* graphic = Graphic("quad", 10, 20, 30, 40);
  Shift(graphic, "probe", 0);
  EXPECT_TRUE(graphic->VerticesDirty());
  EXPECT_TRUE(graphic->MaterialDirty());
  EXPECT_EQ(graphic->get_canvas(), canvas);
  Pass();
  // The rect sits at (10, 20) in the canvas, yet the first vertex is (0, 0): the mesh is in the
  // rect's local space, and the position comes from the transform.
  EXPECT_EQ(TakeJournal(), Strings{"quad:probe:4@0,0"}) << "four corners from the rect's own origin";
  EXPECT_FALSE(graphic->VerticesDirty());
  EXPECT_FALSE(graphic->MaterialDirty());
  auto* renderer = graphic->get_canvasRenderer();
  EXPECT_EQ(renderer->get_materialCount(), 1);
  // Compares instance IDs, as the renderer is read through its native object and the default
  // material through its wrapper.
  EXPECT_EQ(static_cast<UI::CanvasRenderer*>(renderer->NativePointer())->GetMaterialID(0),
            UIC::UIGraphic::get_defaultUIMaterial()->InstanceId());
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "nothing changed, nothing rebuilt";
}

// Uses the probe to tell a real rebuild from a flag that was merely set.
TEST_F(UIGraphics, AColourOnlyQueuesWhenItChanges) {
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10);
  Shift(graphic, "probe", 0);
  Pass();
  TakeJournal();
  graphic->set_color(VE::Color{1, 1, 1, 1});
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "white is the default";
  // Only the alpha differs from the default. The colour travels in the vertices, so the mesh
  // becomes dirty and the material does not.
  graphic->set_color(VE::Color{1, 1, 1, 0.5f});
  EXPECT_TRUE(graphic->VerticesDirty());
  EXPECT_FALSE(graphic->MaterialDirty());
  Pass();
  EXPECT_EQ(TakeJournal(), Strings{"quad:probe:4@0,0"});
}

TEST_F(UIGraphics, ANegativeOrNaNSizeGivesAnEmptyMeshAndZeroIsAllowed) {
  // A width of zero still gives four corners, although they enclose no area. A negative or NaN
  // side gives no vertices, and the modifier still runs and reports 0 with no first vertex.
  const struct {
    float w, h;
    const char* expected;
  } kCases[] = {{0, 10, "quad:probe:4@0,0"}, {10, -1, "quad:probe:0@none"}, {NAN, 10, "quad:probe:0@none"}};
  for (const auto& c : kCases) {
    UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, c.w, c.h);
    Shift(graphic, "probe", 0);
    Pass();
    EXPECT_EQ(TakeJournal(), Strings{c.expected}) << c.w << " x " << c.h;
    // Every case adds another graphic to the same canvas under the same name. Disabling the
    // finished one keeps it out of the next case's pass.
    graphic->set_enabled(false);
  }
}

TEST_F(UIGraphics, MeshModifiersRunInComponentOrderEachSeeingTheLast) {
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10);
  // The shift of 5 is what makes the order visible: the second modifier would see 0,0 if it ran
  // first or were given the untouched mesh.
  Shift(graphic, "first", 5);
  Shift(graphic, "second", 0);
  Pass();
  EXPECT_EQ(TakeJournal(), (Strings{"quad:first:4@0,0", "quad:second:4@5,0"}));
}

TEST_F(UIGraphics, MaterialModifiersReplaceTheRenderMaterialInOrder) {
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10);
  auto* swap = Add<UITests::SwapMaterial>(graphic->get_gameObject());
  // A copy of the default material has its own instance ID, so the ID on the renderer tells which
  // of the two arrived there.
  auto* own = RuntimeApi::New<VE::Material>(UIC::UIGraphic::get_defaultUIMaterial());
  swap->replacement = own;
  EXPECT_EQ(graphic->get_renderMaterial(), own);
  // The modifier receives the graphic's base material as input and its return value becomes the
  // render material.
  EXPECT_EQ(swap->received, graphic->get_material()) << "the default material went in";
  Pass();
  EXPECT_EQ(static_cast<UI::CanvasRenderer*>(graphic->get_canvasRenderer()->NativePointer())->GetMaterialID(0),
            own->InstanceId());
}

TEST_F(UIGraphics, ACulledGraphicKeepsItsFlagsUntilItIsDrawnAgain) {
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10);
  Shift(graphic, "probe", 0);
  // Culling is set before the first pass, so the graphic still has the dirty flags from being
  // enabled when the pass skips it.
  graphic->get_canvasRenderer()->set_cull(true);
  Pass();
  EXPECT_TRUE(TakeJournal().empty());
  EXPECT_TRUE(graphic->VerticesDirty());
  graphic->get_canvasRenderer()->set_cull(false);
  // Calls the stage directly, outside a pass: the flag must survive a stage that does not rebuild
  // the graphic.
  graphic->Rebuild(UIC::UIRebuildStage::Layout);
  EXPECT_TRUE(graphic->VerticesDirty()) << "only the before-render stage rebuilds";
  // Marking again makes sure that a rebuild is queued for the coming pass. The journal shows a
  // single run, although the flag was already up.
  graphic->MarkVerticesDirty();
  Pass();
  EXPECT_EQ(TakeJournal(), Strings{"quad:probe:4@0,0"});
}

TEST_F(UIGraphics, TheRegistryFollowsEnableDisableAndReparenting) {
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10);
  UIC::UIIndexedSet<UIC::UIGraphic*>* graphics = UIC::UIGraphicRegistry::GetGraphics(canvas);
  ASSERT_EQ(graphics->get_Count(), 1);
  UIC::UIGraphicRegistry::Register(canvas, graphic);
  EXPECT_EQ(graphics->get_Count(), 1) << "a second registration keeps one entry";
  graphic->set_enabled(false);
  EXPECT_EQ(graphics->get_Count(), 0);
  // Removing a graphic that is not registered and registering one with a null canvas must both do
  // nothing.
  UIC::UIGraphicRegistry::Unregister(canvas, graphic);
  UIC::UIGraphicRegistry::Register(nullptr, graphic);
  EXPECT_EQ(graphics->get_Count(), 0);
  graphic->set_enabled(true);
  EXPECT_EQ(graphics->get_Count(), 1);

  ::GameObject* other = MakeGameObjectWithComponents("Other", "RectTransform", "Canvas", nullptr);
  auto* otherCanvas = static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(CanvasOf(other)));
  // No pass runs between the reparenting and the checks: the graphic moves from one canvas's set
  // to the other as soon as its parent changes.
  Native(graphic)->GetTransform()->SetParent(other->GetTransform());
  EXPECT_EQ(graphics->get_Count(), 0) << "left the first canvas";
  EXPECT_EQ(UIC::UIGraphicRegistry::GetGraphics(otherCanvas)->get_Count(), 1);
  EXPECT_EQ(graphic->get_canvas(), otherCanvas);

  ::GameObject* bare = MakeGameObjectWithComponents("Bare", "RectTransform", "Canvas", nullptr);
  ::GameObject* bare2 = MakeGameObjectWithComponents("Bare2", "RectTransform", "Canvas", nullptr);
  UIC::UIIndexedSet<UIC::UIGraphic*>* none =
      UIC::UIGraphicRegistry::GetGraphics(static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(CanvasOf(bare))));
  EXPECT_EQ(none->get_Count(), 0);
  EXPECT_EQ(none,
            UIC::UIGraphicRegistry::GetGraphics(static_cast<VE::Canvas*>(GetOrCreateScriptingWrapper(CanvasOf(bare2)))))
      << "canvases without graphics share one empty set";
  // The first canvas's set also has a count of 0 by now, but it was filled once and must not be
  // swapped for the shared one. Pointers such as the one held here stay valid for later
  // registrations.
  EXPECT_NE(none, graphics) << "an emptied set stays the canvas's own";
}

TEST_F(UIGraphics, TheHitTestAsksEveryFilterUpToAnOverrideSortingCanvas) {
  ::GameObject* panel = MakeGameObjectWithComponents("panel", "RectTransform", nullptr);
  panel->GetTransform()->SetParent(canvasObject->GetTransform());
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10, panel);
  auto* own = Add<UITests::TestRaycastFilter>(graphic->get_gameObject());
  auto* above = Add<UITests::TestRaycastFilter>(Wrapped(panel));
  own->accept = true;
  above->accept = true;
  // The walk starts at the graphic's own object and goes up, which is the order of the two journal
  // entries.
  EXPECT_TRUE(graphic->Raycast(VE::Vector2{1, 1}, nullptr));
  EXPECT_EQ(TakeJournal(), (Strings{"quad:filter:yes", "panel:filter:yes"}));
  // One refusal is enough, even from an ancestor, when the graphic's own filter accepts. The
  // journal is dropped unchecked here so that it does not mix with the next step.
  above->accept = false;
  EXPECT_FALSE(graphic->Raycast(VE::Vector2{1, 1}, nullptr));
  TakeJournal();

  // A nested canvas that overrides sorting ends the walk after its own object.
  AddComponentByClass(*panel, kCanvasClassID, nullptr, nullptr);
  // The panel's filter stays in the walk, because the canvas on the panel stops it after the
  // panel's object and not before.
  CanvasOf(panel)->SetOverrideSorting(true);
  above->accept = true;
  // The topmost filter refuses, so if the walk reached it, the hit would be lost as well as the
  // journal having a third entry.
  auto* top = Add<UITests::TestRaycastFilter>(Wrapped(canvasObject));
  top->accept = false;
  EXPECT_TRUE(graphic->Raycast(VE::Vector2{1, 1}, nullptr));
  EXPECT_EQ(TakeJournal(), (Strings{"quad:filter:yes", "panel:filter:yes"})) << "the canvas above is not asked";

  // The filters would still accept at this point; being disabled is reason enough for no hit.
  graphic->set_enabled(false);
  EXPECT_FALSE(graphic->Raycast(VE::Vector2{1, 1}, nullptr));
}

TEST_F(UIGraphics, AGroupIgnoringParentGroupsHidesTheGroupsAbove) {
  ::GameObject* panel = MakeGameObjectWithComponents("panel", "RectTransform", "CanvasGroup", nullptr);
  panel->GetTransform()->SetParent(canvasObject->GetTransform());
  // The canvas object itself gets a group, so there is one group above the panel's own for the
  // walk to reach.
  AddComponentByClass(*canvasObject, kCanvasGroupClassID, nullptr, nullptr);
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10, panel);
  UI::CanvasGroup* inner = GroupOf(panel);
  UI::CanvasGroup* outer = GroupOf(canvasObject);
  outer->SetBlocksRaycasts(false);
  EXPECT_FALSE(graphic->Raycast(VE::Vector2{1, 1}, nullptr)) << "a group up the tree that does not block";
  // The outer group still does not block. Only the inner group's setting changes, so the different
  // answer comes from where the walk ends.
  inner->SetIgnoreParentGroups(true);
  EXPECT_TRUE(graphic->Raycast(VE::Vector2{1, 1}, nullptr)) << "the upper group is not asked";
}

TEST_F(UIGraphics, FadesDriveTheRendererColourAndSkipWhatWouldNotChange) {
  UITests::PlainGraphic* graphic = Graphic("quad", 0, 0, 10, 10);
  VE::CanvasRenderer* renderer = graphic->get_canvasRenderer();
  // Three different channel values make it visible if a fade writes a channel that it should leave
  // alone.
  renderer->SetColor(VE::Color{0.2f, 0.4f, 0.6f, 1});
  graphic->FadeColor(VE::Color{0, 0, 0, 0}, 0, false, false, false);
  EXPECT_EQ(renderer->GetColor().r, 0.2f) << "no channel to move";
  // A fade to the colour that the renderer already has comes right before the alpha fade, which
  // must still work afterwards.
  graphic->FadeColor(VE::Color{0.2f, 0.4f, 0.6f, 1}, 0, false, true, true);
  graphic->FadeAlpha(0.5f, 0, false);
  const VE::Color faded = renderer->GetColor();
  // The comparison is exact on purpose: channels that a fade does not drive must come back bit for
  // bit.
  EXPECT_EQ(faded.r, 0.2f);
  EXPECT_EQ(faded.g, 0.4f);
  EXPECT_EQ(faded.b, 0.6f);
  EXPECT_EQ(faded.a, 0.5f) << "alpha only; a zero duration applies at once";
  // The target's alpha is 0, and the renderer must keep its 0.5 because this fade takes only red,
  // green and blue from the target.
  graphic->FadeColorWithRgb(VE::Color{1, 0, 0, 0}, 0, false, false);
  EXPECT_EQ(renderer->GetColor().r, 1.0f);
  EXPECT_EQ(renderer->GetColor().a, 0.5f) << "rgb only";
  // Fades act on the renderer's colour. The graphic's own colour is separate and is still the
  // default white.
  EXPECT_EQ(graphic->get_color().r, 1.0f) << "the graphic's own colour stays";
  EXPECT_EQ(graphic->get_color().g, 1.0f);
}

TEST_F(UIGraphics, TheRaycasterReportsTheDeeperOfOverlappingGraphicsFirst) {
  auto* raycaster = Add<UIC::GraphicRaycaster>(Wrapped(canvasObject));
  Graphic("back", 0, 0, 100, 100);
  Graphic("front", 50, 50, 100, 100);
  UITests::PlainGraphic* ghost = Graphic("ghost", 0, 0, 200, 200);
  // The ghost covers both other graphics and was added last, so it would be the first hit if it
  // were a raycast target.
  ghost->set_raycastTarget(false);
  // Batching in this pass numbers the renderers; without it the graphics have no depth and the
  // raycaster would skip them.
  Pass();
  // The point (75, 75) lies in back, which spans 0 to 100, and in front, which spans 50 to 150. At
  // (25, 25) below, back is the only target left.
  std::vector<ES::UIRaycastResult> hits = RaycastAt(raycaster, 75, 75);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(NameOf(hits[0]), "front");
  // Here the index follows the sorted order of the hits, so the raycaster sorts by depth before it
  // appends its results.
  EXPECT_EQ(hits[0].index, 0.0f);
  EXPECT_EQ(NameOf(hits[1]), "back");
  EXPECT_EQ(hits[1].index, 1.0f);
  EXPECT_GT(hits[0].depth, hits[1].depth);
  EXPECT_EQ(hits[0].distance, 0.0f) << "an overlay canvas";
  EXPECT_EQ(hits[0].module, raycaster);

  hits = RaycastAt(raycaster, 25, 25);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(NameOf(hits[0]), "back");
  EXPECT_TRUE(RaycastAt(raycaster, -5, 25).empty()) << "outside the screen";
  EXPECT_EQ(raycaster->get_eventCamera(), nullptr);
  EXPECT_EQ(raycaster->get_sortOrderPriority(), canvas->get_sortingOrder());
}

TEST_F(UIGraphics, TheRaycasterSkipsUnnumberedAndReversedGraphics) {
  auto* raycaster = Add<UIC::GraphicRaycaster>(Wrapped(canvasObject));
  UITests::PlainGraphic* early = Graphic("early", 150, 0, 100, 100);
  EXPECT_EQ(early->get_drawDepth(), -1) << "not numbered before the canvas batches";
  // The point is inside the rect, which spans x 150 to 250, so the missing depth is the reason for
  // the empty result.
  EXPECT_TRUE(RaycastAt(raycaster, 160, 10).empty());
  Pass();
  EXPECT_EQ(RaycastAt(raycaster, 160, 10).size(), 1u);

  // Half a turn about y: the rect now spans x 50 to 150, facing away.
  Native(early)->GetTransform()->SetLocalRotation(Quaternionf(0, 1, 0, 0));
  EXPECT_TRUE(RaycastAt(raycaster, 100, 10).empty()) << "faces away";
  // The same point now hits with no pass in between, which shows that the facing check alone had
  // refused it.
  raycaster->set_ignoreReversedGraphics(false);
  EXPECT_EQ(RaycastAt(raycaster, 100, 10).size(), 1u);
}

}  // namespace
