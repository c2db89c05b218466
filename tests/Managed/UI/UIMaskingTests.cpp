// Stencil masks and rectangular masks over maskable graphics: the stencil values at each depth,
// the shared variants, nesting, the combined clip rectangle and culling.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Material.h"
#include "Managed/UI/Graphics/UIMasking.h"
#include "Managed/UI/Rendering/UIStencilMaterialCache.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UIGraphicTestScripts.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

// Reads the whole shader source into one string. If the file cannot be opened the result is an
// empty string, and no error is raised here.
std::string CanvasShaderText() {
  std::ifstream in(std::string(VELTO_BUILTIN_SHADERS_DIR) + "/UI-Default.shader");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UIMasks : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The cache is static and outlives a test, so it is emptied before any variant is made; the
    // reference counts checked below depend on that.
    UIC::UIStencilMaterialCache::ClearAll();
    root = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(root->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    const std::string text = CanvasShaderText();
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The shader gets its source before the material is created from it, so the material already
    // sees the finished shader. The stencil variants are then derived from this one base material.
    shader->SetScriptText(text.data(), text.size());
    material = RuntimeApi::New<VE::Material>(static_cast<VE::Shader*>(GetOrCreateScriptingWrapper(shader)));
    Pass();
  }
  // Pending canvas work runs first, while the test's objects and variants still exist. Then the
  // static cache is emptied, and the base fixture is torn down last.
  void TearDown() override {
    Pass();
    UIC::UIStencilMaterialCache::ClearAll();
    UITest::TearDown();
  }
  // Runs the update through the native canvas manager, the step that has to happen before masks,
  // graphics and clipping show their new state.
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  /// A maskable graphic over the canvas shader spanning (x, y) to (x + w, y + h).
  UITests::MaskedGraphic* Element(const char* name, ::GameObject* parent, float x = 0, float y = 0, float w = 100,
                                  float h = 100) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", "CanvasRenderer", nullptr);
    auto* rect = static_cast<::RectTransform*>(object->GetTransform());
    // The parent is set before the placement, so the local position below is measured in the
    // parent's space.
    rect->SetParent(parent->GetTransform());
    // With both anchors and the pivot at (0, 0), the size delta is the full size and the local
    // position is that of the lower left corner. Between nested elements the offsets simply add
    // up: a child at (60, 60) in a parent at (50, 50) starts at (110, 110).
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(w, h));
    rect->SetLocalPosition(Vector3f(x, y, 0));
    auto* graphic = Add<UITests::MaskedGraphic>(Object(object));
    graphic->set_material(material);
    return graphic;
  }
  static VE::GameObject* Object(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  static ::GameObject* Native(VE::Component* c) {
    return static_cast<::GameObject*>(c->get_gameObject()->NativePointer());
  }
  /// A graphic with a mask on it.
  UIC::Mask* MaskAt(const char* name, ::GameObject* parent, float x = 0, float y = 0, float w = 100, float h = 100) {
    // The graphic comes first because the mask works through the graphic on its own object, which
    // tests later fetch with get_graphic.
    UITests::MaskedGraphic* graphic = Element(name, parent, x, y, w, h);
    return Add<UIC::Mask>(graphic->get_gameObject());
  }
  // Finds the cache entry behind a variant material. A material that the cache does not hold fails
  // the test here and gives null, which ExpectStencil checks again before reading fields.
  static UIC::UIStencilMaterialEntry* EntryOf(VE::Material* variant) {
    UIC::UIStencilMaterialEntry* entry = UIC::UIStencilMaterialCache::FindEntry(variant);
    EXPECT_NE(entry, nullptr);
    return entry;
  }
  ::GameObject* root = nullptr;
  VE::Material* material = nullptr;
};

// The field order is that of the brace lists in the tests. In {3, 2, 3, 15, 1, 3} the reference
// value is 3, the operation is 2 (replace), the comparison is 3 (equal), colour is written, the
// read mask is 1 and the write mask is 3.
struct Stencil {
  int32_t id, operation, compare, colorMask, readMask, writeMask;
};

void ExpectStencil(UIC::UIStencilMaterialEntry* entry, const Stencil& s, const char* what) {
  // The assertion leaves only this helper when the entry is null; the calling test carries on with
  // its next check.
  ASSERT_NE(entry, nullptr) << what;
  EXPECT_EQ(entry->stencilId, s.id) << what;
  EXPECT_EQ(entry->operation, s.operation) << what;
  EXPECT_EQ(entry->compareFunction, s.compare) << what;
  EXPECT_EQ(entry->colorMask, s.colorMask) << what;
  EXPECT_EQ(entry->readMask, s.readMask) << what;
  EXPECT_EQ(entry->writeMask, s.writeMask) << what;
}

// A mask at depth d owns bit 1 << d and tests the lower bits, (1 << d) - 1. For the inner mask d
// is 2: its own bit is 4, the bits above it in the hierarchy give 3, so it reads with 3 and writes
// 4 | 3 = 7.
TEST_F(UIMasks, EachDepthWritesItsBitAndTestsTheBitsAbove) {
  UIC::Mask* outer = MaskAt("outer", root);
  UIC::Mask* middle = MaskAt("middle", Native(outer));
  UIC::Mask* inner = MaskAt("inner", Native(middle));
  UITests::MaskedGraphic* leaf = Element("leaf", Native(inner));
  Pass();

  // The outermost mask has no parent bits to test, so it compares with "always" and uses full
  // masks. Its undo can therefore zero the whole stencil value.
  ExpectStencil(EntryOf(outer->MaskMaterial()), {1, 2, 8, 15, 255, 255}, "outermost mask: replace, always");
  ExpectStencil(EntryOf(outer->UnmaskMaterial()), {1, 1, 8, 0, 255, 255}, "its undo: zero, no colour");
  ExpectStencil(EntryOf(middle->MaskMaterial()), {3, 2, 3, 15, 1, 3}, "depth 1: equal to the bit above");
  // Where the stencil holds 3, the test passes because the lowest bit is set, and writing 1 under
  // write mask 3 clears this mask's bit while the outer mask's bit stays.
  ExpectStencil(EntryOf(middle->UnmaskMaterial()), {1, 2, 3, 0, 1, 3}, "depth 1's undo writes the parents' value");
  ExpectStencil(EntryOf(inner->MaskMaterial()), {7, 2, 3, 15, 3, 7}, "depth 2");
  EXPECT_EQ(leaf->StencilValue(), 3);
  // A plain graphic owns no bit. At depth 3 it compares with (1 << 3) - 1 = 7, and a write mask of
  // 0 leaves the stencil unchanged for its siblings.
  ExpectStencil(EntryOf(leaf->MaskMaterial()), {7, 0, 3, 15, 7, 0}, "under three masks: test all three, write none");
  EXPECT_TRUE(static_cast<UI::CanvasRenderer*>(outer->get_graphic()->get_canvasRenderer()->NativePointer())
                  ->GetHasPopInstruction());
  // The native renderer has to draw with the stencil variant and not with the base material; the
  // managed and native sides are matched by instance id.
  EXPECT_EQ(static_cast<UI::CanvasRenderer*>(leaf->get_canvasRenderer()->NativePointer())->GetMaterialID(0),
            leaf->MaskMaterial()->InstanceId());
}

TEST_F(UIMasks, GraphicsAtOneDepthShareOneVariant) {
  UIC::Mask* mask = MaskAt("mask", root);
  UITests::MaskedGraphic* a = Element("a", Native(mask));
  UITests::MaskedGraphic* b = Element("b", Native(mask));
  Pass();
  ASSERT_NE(a->MaskMaterial(), nullptr);
  EXPECT_EQ(a->MaskMaterial(), b->MaskMaterial());
  // Only the two graphics count here. The mask's own material has a different operation and write
  // mask, so it is a separate entry.
  EXPECT_EQ(EntryOf(a->MaskMaterial())->refCount, 2);
  // No pass runs between disabling and the check, so the reference must be given back at once. The
  // entry survives because a still holds it.
  b->set_enabled(false);
  EXPECT_EQ(EntryOf(a->MaskMaterial())->refCount, 1) << "disabling gives the variant back";
}

TEST_F(UIMasks, UnmaskableGraphicsAndDisabledMasksDoNotMask) {
  UIC::Mask* mask = MaskAt("mask", root);
  UITests::MaskedGraphic* free = Element("free", Native(mask));
  // Turned off before the first pass, so this graphic is never expected to count the mask above it
  // and keeps the base material itself, not a variant of it.
  free->set_maskable(false);
  UITests::MaskedGraphic* held = Element("held", Native(mask));
  Pass();
  EXPECT_EQ(free->StencilValue(), 0);
  EXPECT_EQ(free->get_renderMaterial(), material);
  EXPECT_EQ(held->StencilValue(), 1);
  mask->set_enabled(false);
  // The graphic below was not touched, so its depth can only drop from 1 to 0 if disabling the
  // mask makes it count again.
  Pass();
  EXPECT_EQ(held->StencilValue(), 0) << "the mask told the graphics below";
  // A disabled mask must not keep a cached variant: whatever MaskMaterial returns now, the cache
  // has no entry for it.
  EXPECT_EQ(UIC::UIStencilMaterialCache::FindEntry(mask->MaskMaterial()), nullptr);
}

TEST_F(UIMasks, AnOverrideSortingCanvasStartsAFreshStencil) {
  UIC::Mask* outer = MaskAt("outer", root);
  ::GameObject* nested = MakeGameObjectWithComponents("nested", "RectTransform", "Canvas", nullptr);
  // The canvas is placed under the mask before override sorting is switched on, so it is already a
  // nested canvas at that point.
  nested->GetTransform()->SetParent(Native(outer)->GetTransform());
  static_cast<UI::Canvas*>(nested->QueryComponentDerivedFrom(kCanvasClassID))->SetOverrideSorting(true);
  UIC::Mask* inner = MaskAt("inner", nested);
  Pass();
  // Counting masks upwards stops at the nested canvas, so the inner mask is at depth 0. Had the
  // outer mask been counted, the values would be those of depth 1, {3, 2, 3, 15, 1, 3}.
  ExpectStencil(EntryOf(inner->MaskMaterial()), {1, 2, 8, 15, 255, 255}, "counted from the nested canvas");
}

TEST_F(UIMasks, TheCombinedClipRectIsTheOverlapOfEveryMask) {
  // In the first case the overlap runs from max(0, 50) = 50 to min(100, 150) = 100 on both axes,
  // so it is 50 wide. In the second the rects only touch at x = 10; a width of 0 counts as no
  // overlap, the same as the gap in the third.
  const struct {
    VE::Rect a, b, expected;
    bool valid;
  } kCases[] = {{{0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}, true},
                {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}, false},
                {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}, false}};
  for (const auto& c : kCases) {
    ::GameObject* holder = MakeGameObjectWithComponents("holder", "RectTransform", nullptr);
    holder->GetTransform()->SetParent(root->GetTransform());
    auto* list = RuntimeApi::New<System::Collections::Generic::List<UIC::Rect2DMask*>>();
    // The two masks are siblings under one holder, so both rects are in the same space, and the
    // overlap has to come from the list and not from nesting.
    for (const VE::Rect& r : {c.a, c.b}) {
      ::GameObject* object = MakeGameObjectWithComponents("mask", "RectTransform", nullptr);
      auto* rect = static_cast<::RectTransform*>(object->GetTransform());
      rect->SetParent(holder->GetTransform());
      rect->SetAnchorMin(Vector2f(0, 0));
      rect->SetAnchorMax(Vector2f(0, 0));
      rect->SetPivot(Vector2f(0, 0));
      rect->SetSizeDelta(Vector2f(r.width, r.height));
      rect->SetLocalPosition(Vector3f(r.x, r.y, 0));
      list->Add(Add<UIC::Rect2DMask>(Object(object)));
    }
    // Starts as true so that the cases without overlap show that the call itself writes false.
    bool valid = true;
    const VE::Rect combined = UIC::UIClipping::FindCombinedClipRect(list, valid);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(combined.x, c.expected.x);
    EXPECT_EQ(combined.y, c.expected.y);
    EXPECT_EQ(combined.width, c.expected.width);
    EXPECT_EQ(combined.height, c.expected.height);
  }
  bool valid = true;
  // A list without masks has nothing to clip to: the result is marked invalid and is a zero rect,
  // not an unlimited one.
  const VE::Rect none = UIC::UIClipping::FindCombinedClipRect(
      RuntimeApi::New<System::Collections::Generic::List<UIC::Rect2DMask*>>(), valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(none.width, 0.0f);
}

TEST_F(UIMasks, NestedRectMasksClipToTheirOverlapAndCullWhatLiesOutside) {
  UITests::MaskedGraphic* outerGraphic = Element("outer", root, 0, 0, 100, 100);
  auto* outer = Add<UIC::Rect2DMask>(outerGraphic->get_gameObject());
  UITests::MaskedGraphic* innerGraphic = Element("inner", Native(outer), 50, 50, 100, 100);
  auto* inner = Add<UIC::Rect2DMask>(innerGraphic->get_gameObject());
  UITests::MaskedGraphic* inside = Element("inside", Native(inner), 0, 0, 20, 20);
  UITests::MaskedGraphic* outside = Element("outside", Native(inner), 60, 60, 20, 20);
  Pass();
  EXPECT_EQ(outerGraphic->ParentMask(), outer) << "a graphic on the mask's own object is clipped by it";
  EXPECT_EQ(inside->ParentMask(), inner);
  // The three are the inner mask's own graphic and its two children. The outer graphic is clipped
  // by the outer mask and is not counted here.
  EXPECT_EQ(inner->ClipTargetCount(), 3);
  auto* insideRenderer = static_cast<UI::CanvasRenderer*>(inside->get_canvasRenderer()->NativePointer());
  EXPECT_FALSE(insideRenderer->GetCull()) << "at (50, 50) to (70, 70) inside the overlap";
  EXPECT_TRUE(static_cast<UI::CanvasRenderer*>(outside->get_canvasRenderer()->NativePointer())->GetCull())
      << "at (110, 110): outside the overlap (50, 50) to (100, 100)";
  const VE::Rect overlap = inner->get_canvasRect();
  EXPECT_EQ(overlap.x, 50.0f);

  // The inner mask moves away from the outer one: nothing overlaps, every target is culled,
  // also the ones that did not move themselves.
  std::vector<bool> events;
  // The listener is added after the first pass, so the list holds only the changes caused by the
  // steps below.
  inside->get_onCullStateChanged()->AddListener(
      System::MakeCallableDelegate<VE::EventActionOf<bool>>([&events](bool culled) { events.push_back(culled); }));
  // The inner mask now spans (500, 500) to (600, 600) against the outer one's (0, 0) to (100,
  // 100). The child's local position stays as it was, so the change has to reach it through its
  // mask.
  static_cast<::RectTransform*>(Native(inner)->GetTransform())->SetLocalPosition(Vector3f(500, 500, 0));
  Pass();
  EXPECT_TRUE(insideRenderer->GetCull());
  // One event is expected, because the callback reports a change of the cull state and not each
  // clipping update.
  EXPECT_EQ(events, std::vector<bool>{true});

  // Leaving the mask un-culls.
  inside->set_maskable(false);
  // Called directly instead of waiting for a pass: leaving the mask must clear the cull flag,
  // raise the event and drop the parent mask within this call.
  inside->RecalculateClipping();
  EXPECT_FALSE(insideRenderer->GetCull());
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
  EXPECT_EQ(inside->ParentMask(), nullptr);
}

}  // namespace
