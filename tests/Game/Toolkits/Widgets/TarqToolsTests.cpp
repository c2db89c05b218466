// The toolkit's object helpers: activity tests and switches, parent searches, hierarchy paths,
// child creation and destruction, layers, names, widget depths and colliders, sprites, and the
// members generic over a component type.
#include <functional>
#include <utility>
#include <vector>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestClasses.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqTools;

// Builders for the object trees these tests need: a named game object, optionally hung under a
// parent, and a game object carrying a widget at a chosen depth. Each test makes its own small
// hierarchy with them or directly through RuntimeApi, calls the static functions of TarqTools, and
// then reads the result back from the objects themselves. The toolkit calls and the checks share
// scene state, so the order of statements within a test matters.
class TarqToolsTest : public WidgetToolkitTest {
 protected:
  // With no parent given, the object stays at the top level of the scene.
  VE::GameObject* NewObject(const char* name, VE::GameObject* parent = nullptr) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    if (parent) object->get_transform()->set_parent(parent->get_transform());
    return object;
  }
  // The depth is set after the component is added, so a test never depends on the depth a fresh
  // widget starts with.
  Tarq::UIWidget* NewWidget(const char* name, VE::GameObject* parent, int32_t depth) {
    Tarq::UIWidget* widget = NewObject(name, parent)->AddComponentGeneric<Tarq::UIWidget>();
    widget->SetDepth(depth);
    return widget;
  }
};

TEST_F(TarqToolsTest, ParentsPathsAndActivity) {
  auto* top = RuntimeApi::New<VE::GameObject>(S("Top"));
  auto* middle = RuntimeApi::New<VE::GameObject>(S("Middle"));
  auto* leaf = RuntimeApi::New<VE::GameObject>(S("Leaf"));
  middle->get_transform()->set_parent(top->get_transform());
  leaf->get_transform()->set_parent(middle->get_transform());
  // Only the topmost object carries the root, so a search that starts at the leaf has to climb two
  // levels to find it.
  Tarq::UIRoot* root = top->AddComponentGeneric<Tarq::UIRoot>();
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(leaf), root);
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(leaf->get_transform()), root);
  // The casts choose between the game object and transform overloads, because a bare nullptr would
  // fit both. Either way a missing start gives null and does not raise.
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(static_cast<VE::GameObject*>(nullptr)), nullptr);
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(static_cast<VE::Transform*>(nullptr)), nullptr);
  EXPECT_EQ(Text(TarqTools::GetHierarchyPath(leaf)), "Top/Middle/Leaf");
  EXPECT_EQ(Text(TarqTools::GetHierarchyPath(nullptr)), "");
  EXPECT_TRUE(TarqTools::GetActive(leaf));
  EXPECT_TRUE(TarqTools::GetActiveBehaviour(root));
  // Only the component is switched off here. Its game object is still active, so the behaviour
  // test must look at the enabled flag as well as at the object.
  root->set_enabled(false);
  EXPECT_FALSE(TarqTools::GetActiveBehaviour(root));
  // The leaf's own flag is never touched. GetActive turns false because an ancestor is off, which
  // shows that it goes by the state in the hierarchy.
  top->SetActive(false);
  EXPECT_FALSE(TarqTools::GetActive(leaf));
  EXPECT_FALSE(TarqTools::GetActive(nullptr));
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(0), nullptr) << "no camera in the scene";
}

TEST_F(TarqToolsTest, SetActiveWakesSleepingChildrenOnlyWhenAllSlept) {
  VE::GameObject* parent = NewObject("Parent");
  VE::GameObject* a = NewObject("A", parent);
  VE::GameObject* b = NewObject("B", parent);
  VE::GameObject* grandchild = NewObject("C", a);
  a->SetActive(false);
  b->SetActive(false);
  // The grandchild gets its own flag cleared too. Without this, waking A would be enough to make
  // it active, and the recursive step would not be visible.
  grandchild->SetActive(false);
  parent->SetActive(false);
  // No direct child has its own flag set at this point, which is the condition for waking them all
  // along with the parent.
  TarqTools::SetActive(parent, true);
  EXPECT_TRUE(parent->get_activeSelf());
  EXPECT_TRUE(a->get_activeSelf()) << "all children slept: compatibility mode wakes them";
  EXPECT_TRUE(b->get_activeSelf());
  EXPECT_TRUE(grandchild->get_activeSelf()) << "recursively";
  // A keeps its own flag while B loses it. The parent is then switched off and on again, and the
  // single active child is enough to leave B as it was.
  b->SetActive(false);
  parent->SetActive(false);
  TarqTools::SetActive(parent, true);
  EXPECT_FALSE(b->get_activeSelf()) << "one child was active: the others stay asleep";
  // Switching off takes a different path from switching on: the children's own flags stay as they
  // are, so A still reports true under an inactive parent.
  TarqTools::SetActive(parent, false);
  EXPECT_FALSE(parent->get_activeSelf());
  EXPECT_TRUE(a->get_activeSelf()) << "deactivating clears the own flag only";
  // This call works on the children's own flags and does so even though the parent is already
  // inactive, so A's flag finally clears.
  TarqTools::SetActiveChildren(parent, false);
  EXPECT_FALSE(a->get_activeSelf());
  TarqTools::SetActiveWithChildren(nullptr, true, true);  // nothing for a missing object
  EXPECT_TRUE(TarqTools::CheckActive(nullptr) == false);
}

TEST_F(TarqToolsTest, ChildrenLayersAndDestruction) {
  VE::GameObject* parent = NewObject("Parent");
  // The parent gets a layer and a scale that differ from the defaults. A child on layer 5 must
  // therefore have copied it, and a local scale of 1 must have been set relative to the parent,
  // not to the world.
  parent->set_layer(5);
  parent->get_transform()->set_localScale(VE::Vector3{2.0f, 2.0f, 2.0f});
  VE::GameObject* child = TarqTools::AddChild(parent);
  EXPECT_EQ(child->get_transform()->get_parent(), parent->get_transform());
  EXPECT_EQ(child->get_layer(), 5);
  EXPECT_EQ(child->get_transform()->get_localScale().x, 1.0f) << "reset under the parent";
  EXPECT_EQ(child->get_transform()->get_localPosition().x, 0.0f);
  // A null parent is accepted and gives a top-level object.
  VE::GameObject* loose = TarqTools::AddChild(nullptr);
  EXPECT_FALSE(VE::Present(loose->get_transform()->get_parent()));
  VE::GameObject* grandchild = TarqTools::AddChild(child);
  EXPECT_EQ(TarqTools::GetRootObject(grandchild), parent);
  // The possible ancestor comes first and the object to test second. The search counts the object
  // itself as its own child, so equal arguments give true, while swapped arguments or a missing
  // ancestor give false.
  EXPECT_TRUE(TarqTools::IsChild(parent->get_transform(), grandchild->get_transform()));
  EXPECT_TRUE(TarqTools::IsChild(grandchild->get_transform(), grandchild->get_transform()));
  EXPECT_FALSE(TarqTools::IsChild(grandchild->get_transform(), parent->get_transform()));
  EXPECT_FALSE(TarqTools::IsChild(nullptr, parent->get_transform()));
  // The two layer calls differ in where they start. This one begins with the children and goes
  // down to the grandchild, leaving the parent on 5, whereas SetLayer below includes the object it
  // is given.
  TarqTools::SetChildLayer(parent->get_transform(), 7);
  EXPECT_EQ(parent->get_layer(), 5) << "the transform itself keeps its layer";
  EXPECT_EQ(grandchild->get_layer(), 7);
  TarqTools::SetLayer(parent, 9);
  EXPECT_EQ(parent->get_layer(), 9);
  EXPECT_EQ(grandchild->get_layer(), 9);
  EXPECT_EQ(Text(TarqTools::GetHierarchyPath(parent)), "Parent") << "a top-level object is its own name";
  // With the child made at the start, these two bring the parent to three direct children. The
  // grandchild is not counted, since it hangs under the child.
  TarqTools::AddChild(parent);
  TarqTools::AddChild(parent);
  ASSERT_EQ(parent->get_transform()->get_childCount(), 3);
  // Destruction is deferred, so the children have to be detached as part of the call. Otherwise
  // the count read on the next line would still be 3.
  TarqTools::DestroyChildren(parent->get_transform());
  EXPECT_EQ(parent->get_transform()->get_childCount(), 0) << "detached at once, destroyed later";
  // Both ends of the range are inclusive: (3, 3) can only give 3, and (1, 2) may give 2 as well as
  // 1.
  EXPECT_EQ(TarqTools::RandomRange(3, 3), 3);
  // The draws are random, so the loop only demands that no value leaves the range. It does not
  // require both values to turn up.
  for (int32_t i = 0; i < 50; ++i) {
    const int32_t value = TarqTools::RandomRange(1, 2);
    EXPECT_TRUE(value == 1 || value == 2) << value;
  }
}

TEST_F(TarqToolsTest, TypeNamesAndCallbackDescriptions) {
  VE::GameObject* object = NewObject("Named");
  Tarq::UIWidget* widget = object->AddComponentGeneric<Tarq::UIWidget>();
  // The full name is Tarq.UIWidget, as the callback description further down shows, so both the
  // namespace and the UI in front of the class name are dropped.
  EXPECT_EQ(Text(TarqTools::GetTypeName(widget)), "Widget") << "the two-letter widget prefix goes";
  EXPECT_EQ(Text(TarqTools::GetTypeName(object->get_transform())), "Transform") << "the engine namespace goes";
  EXPECT_EQ(Text(TarqTools::GetTypeName(S("text"))), "System.String") << "neither prefix: the full name";
  EXPECT_EQ(Text(TarqTools::GetTypeName(nullptr)), Tarq::Texts::kNullTypeName);
  // This variant works from the type argument alone and needs no instance. The same short names
  // appear on the objects that AddChildWidget, AddSprite and AddChildComponent create.
  EXPECT_EQ(Text(TarqTools::TypeDisplayName<Tarq::UISprite*>()), "Sprite");
  EXPECT_EQ(Text(TarqTools::TypeDisplayName<WidgetToolkitTests::CallCounter*>()), "WidgetToolkitTests.CallCounter");
  EXPECT_EQ(Text(TarqTools::DescribeCallback(widget, S("OnClick"))), "Tarq.UIWidget.OnClick");
  // Without a method name the description ends after the type, with no trailing dot. Without a
  // target, the fixed null text is returned even though a method name was given.
  EXPECT_EQ(Text(TarqTools::DescribeCallback(widget, nullptr)), "Tarq.UIWidget");
  EXPECT_EQ(Text(TarqTools::DescribeCallback(nullptr, S("OnClick"))), Tarq::Texts::kNullCallback);
}

TEST_F(TarqToolsTest, NextDepthAndNormalisedDepths) {
  VE::GameObject* root = NewObject("Root");
  EXPECT_EQ(TarqTools::CalculateNextDepth(root), 0) << "no widgets";
  EXPECT_EQ(TarqTools::CalculateNextDepth(nullptr), 0);
  Tarq::UIWidget* a = NewWidget("A", root, 3);
  Tarq::UIWidget* b = NewWidget("B", root, 7);
  // The next depth is one above the highest in the hierarchy: with 3 and 7 present it is 7 + 1 =
  // 8. An empty hierarchy and a null object both start at 0.
  EXPECT_EQ(TarqTools::CalculateNextDepth(root), 8);
  b->get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  // B at depth 7 now has a collider and is passed over, which leaves A at 3 as the highest, so the
  // result is 3 + 1 = 4.
  EXPECT_EQ(TarqTools::CalculateNextDepthIgnoring(root, true), 4) << "the widget with a collider is left out";
  Tarq::UIWidget* c = NewWidget("C", root, 5);
  Tarq::UIWidget* d = NewWidget("D", root, 40);
  a->SetDepth(5);
  b->SetDepth(9);
  // The depths are now A 5, C 5, B 9 and D 40. Normalising replaces each distinct value by its
  // rank from 0, so 5 becomes 0, 9 becomes 1 and 40 becomes 2. Gaps close while the drawing order
  // is kept.
  TarqTools::NormalizeWidgetDepthsUnder(root);
  EXPECT_EQ(a->GetDepth(), 0);
  EXPECT_EQ(c->GetDepth(), 0) << "equal depths stay equal";
  EXPECT_EQ(b->GetDepth(), 1);
  EXPECT_EQ(d->GetDepth(), 2);
  // This opens a new gap, 0, 0, 1, 12, so that the call without a root has something to close.
  d->SetDepth(12);
  TarqTools::NormalizeWidgetDepths();
  EXPECT_EQ(d->GetDepth(), 2) << "the whole scene";
  TarqTools::NormalizeWidgetDepthList(nullptr);  // nothing for no list
  // A new widget child takes the next depth and the default size.
  auto* added = TarqTools::AddChildWidget<Tarq::UIWidget*>(root, 2147483647);
  // The largest 32-bit integer passed as the depth is not used as a depth but asks for the next
  // one. D is the highest at 2, so the new widget gets 3.
  EXPECT_EQ(added->GetDepth(), 3);
  EXPECT_EQ(added->GetWidth(), 100);
  EXPECT_EQ(added->GetHeight(), 100);
  EXPECT_EQ(Text(added->get_name()), "Widget");
  EXPECT_EQ(added->get_transform()->get_parent(), root->get_transform());
  // An ordinary depth is taken as given, without regard to the depths already in use.
  EXPECT_EQ(TarqTools::AddChildWidget<Tarq::UIWidget*>(root, 11)->GetDepth(), 11);
}

TEST_F(TarqToolsTest, WidgetCollidersFitTheWidget) {
  VE::GameObject* object = NewObject("Button");
  Tarq::UIWidget* widget = object->AddComponentGeneric<Tarq::UIWidget>();
  widget->SetDimensions(40, 20);
  TarqTools::AddWidgetColliderActive(object);
  auto* box = object->GetComponentGeneric<VE::BoxCollider>();
  ASSERT_TRUE(VE::Present(box));
  // Adding the collider also turns on the widget's own fitting flag, and the box takes the
  // widget's 40 by 20 units.
  EXPECT_TRUE(widget->fitCollider);
  EXPECT_EQ(box->get_size().x, 40.0f);
  EXPECT_EQ(box->get_size().y, 20.0f);
  EXPECT_EQ(box->get_center().x, 0.0f);
  // A drawn region narrower than the widget gives the box of the drawn area.
  widget->drawArea = VE::Vector4{0.0f, 0.5f, 1.0f, 1.0f};
  TarqTools::AddWidgetColliderActive(object);
  // The second call has to find the box from the first one. Adding another would leave two
  // colliders on the object and make the box pointer held here stale.
  EXPECT_EQ(object->GetComponentsGeneric<VE::BoxCollider>()->Length(), 1) << "an existing box is only resized";
  // The area is given as left, bottom, right and top fractions. The widget is centred on its
  // origin and 20 high, so it spans -10 to 10. The part from 0.5 to 1 covers 0 to 10, which is a
  // height of 10 with its centre at 5.
  EXPECT_EQ(box->get_size().y, 10.0f);
  EXPECT_EQ(box->get_center().y, 5.0f);
  // Another kind of collider (here a mesh collider) is left alone.
  VE::GameObject* ball = NewObject("Ball");
  ball->AddComponentGeneric<VE::MeshCollider>();
  TarqTools::AddWidgetColliderActive(ball);
  EXPECT_FALSE(VE::Present(ball->GetComponentGeneric<VE::BoxCollider>()));
  // Under a 2D event camera the collider is a 2D box.
  VE::GameObject* eye = NewObject("Eye");
  // The mask has only bit 4 set, and the flat object is put on layer 4 below. The two must agree,
  // since the event camera is looked up by the layer of the object that gets the collider.
  eye->AddComponentGeneric<VE::Camera>()->set_cullingMask(1 << 4);
  auto* eventCamera = eye->AddComponentGeneric<Tarq::UICamera>();
  eventCamera->eventKind = Tarq::UICamera::EventKind::Ui2D;
  // The camera is entered in the list by hand, because the lookup goes through this list.
  Tarq::UICamera::cameraList->Add(eventCamera);
  VE::GameObject* flat = NewObject("Flat");
  flat->set_layer(4);
  flat->AddComponentGeneric<Tarq::UIWidget>();
  TarqTools::AddWidgetColliderActive(flat);
  EXPECT_TRUE(VE::Present(flat->GetComponentGeneric<VE::BoxCollider2D>()));
  EXPECT_FALSE(VE::Present(flat->GetComponentGeneric<VE::BoxCollider>()));
  // The list is static and outlives the test's objects, so it is emptied to keep this 2D camera
  // from deciding the collider kind in later lookups.
  Tarq::UICamera::cameraList->Clear();
}

TEST_F(TarqToolsTest, SpritesTakeTheAtlasSprite) {
  VE::GameObject* root = NewObject("Root");
  auto* atlas = NewObject("Atlas")->AddComponentGeneric<Tarq::UIAtlas>();
  auto* plain = RuntimeApi::New<Tarq::UISpriteEntry>();
  plain->name = S("plain");
  auto* framed = RuntimeApi::New<Tarq::UISpriteEntry>();
  framed->name = S("framed");
  // One side with a border is enough to count as bordered. The other three stay at zero on
  // purpose.
  framed->SetBorder(0, 0, 0, 3);
  atlas->sprites->Add(plain);
  atlas->sprites->Add(framed);
  // The largest integer again asks for the next depth. The root has no widgets yet, so this sprite
  // gets 0 and the sliced one after it gets 1.
  Tarq::UISprite* simple = TarqTools::AddSprite(root, atlas, S("plain"), 2147483647);
  EXPECT_EQ(simple->type, Tarq::UISpriteBase::Type::Simple);
  EXPECT_EQ(simple->GetAtlas(), atlas);
  EXPECT_EQ(Text(simple->GetSpriteName()), "plain");
  // The pointers are compared, so the sprite must refer to the atlas's own entry and not to a copy
  // of it.
  EXPECT_EQ(simple->GetAtlasSprite(), plain);
  EXPECT_EQ(simple->GetDepth(), 0);
  Tarq::UISprite* sliced = TarqTools::AddSprite(root, atlas, S("framed"), 2147483647);
  EXPECT_EQ(sliced->type, Tarq::UISpriteBase::Type::Sliced) << "a border makes it sliced";
  EXPECT_EQ(sliced->GetDepth(), 1);
  EXPECT_EQ(Text(sliced->get_name()), "Sprite");
  // An unknown name still produces a sprite component. Only the lookup of its atlas entry comes
  // back null.
  Tarq::UISprite* missing = TarqTools::AddSprite(root, atlas, S("absent"), 4);
  EXPECT_EQ(missing->GetAtlasSprite(), nullptr) << "a name the atlas lacks draws nothing";
  // Without an atlas there is no border to look at, so the type stays Simple.
  Tarq::UISprite* none = TarqTools::AddSprite(root, nullptr, S("plain"), 4);
  EXPECT_EQ(none->type, Tarq::UISpriteBase::Type::Simple);
}

TEST_F(TarqToolsTest, GenericMembersCallFindAndAdd) {
  VE::GameObject* root = NewObject("Root");
  VE::GameObject* child = NewObject("Child", root);
  auto* first = root->AddComponentGeneric<WidgetToolkitTests::CallCounter>();
  auto* second = child->AddComponentGeneric<WidgetToolkitTests::CallCounter>();
  // The call goes down the whole hierarchy, so the counter on the child rises as well.
  // CallOnComponents below touches only the components of the object it is given.
  TarqTools::CallOnHierarchy<WidgetToolkitTests::CallCounter*>(root, S("Refresh"));
  EXPECT_EQ(first->refreshes, 1) << "private methods are found too";
  EXPECT_EQ(second->refreshes, 1);
  // A method name that the component does not have raises nothing and changes no count.
  TarqTools::CallOnComponents<WidgetToolkitTests::CallCounter*>(root, S("Missing"));  // skipped silently
  // The root's counter goes from 1 to 2 while the child's stays at 1, which is how the test tells
  // the two calls apart.
  TarqTools::CallOnComponents<WidgetToolkitTests::CallCounter*>(root, S("Refresh"));
  EXPECT_EQ(first->refreshes, 2);
  EXPECT_EQ(second->refreshes, 1);
  // An existing component is returned as it is. The child has no UIRoot, so the next call has to
  // add one.
  EXPECT_EQ(TarqTools::GetOrAddComponent<WidgetToolkitTests::CallCounter*>(root), first);
  auto* added = TarqTools::GetOrAddComponent<Tarq::UIRoot*>(child);
  EXPECT_TRUE(VE::Present(added));
  // The search has to come before AddChildComponent, which creates a third counter and would
  // change the expected length of 2.
  ManagedArrayOf<WidgetToolkitTests::CallCounter*>* all = TarqTools::FindAllOfType<WidgetToolkitTests::CallCounter*>();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->Length(), 2);
  auto* made = TarqTools::AddChildComponent<WidgetToolkitTests::CallCounter*>(root);
  EXPECT_EQ(Text(made->get_name()), "WidgetToolkitTests.CallCounter");
  EXPECT_EQ(made->get_transform()->get_parent(), root->get_transform());
}

TEST_F(TarqToolsTest, PixelPerfectRoundsPositionsAndScales) {
  VE::GameObject* root = NewObject("Root");
  // The root has no widget, so its position and scale are simply rounded. The halves show the
  // rounding rule: 2.5 goes down to 2 and 3.5 goes up to 4, in each case to the even neighbour.
  root->get_transform()->set_localPosition(VE::Vector3{2.5f, 3.5f, -0.4f});
  root->get_transform()->set_localScale(VE::Vector3{1.6f, 1.0f, 1.0f});
  Tarq::UIWidget* widget = NewWidget("W", root, 0);
  VE::Transform* t = widget->get_transform();
  t->set_localPosition(VE::Vector3{10.5f, -0.5f, 0.7f});
  t->set_localScale(VE::Vector3{-2.0f, 3.0f, 4.0f});
  // Only the root is passed in, so the changes on the widget's transform prove that the call
  // descends into the children.
  TarqTools::MakePixelPerfect(root->get_transform());
  EXPECT_EQ(root->get_transform()->get_localPosition().x, 2.0f) << "halves to even";
  EXPECT_EQ(root->get_transform()->get_localPosition().y, 4.0f);
  EXPECT_EQ(root->get_transform()->get_localScale().x, 2.0f);
  EXPECT_EQ(t->get_localPosition().x, 10.0f);
  // -0.5 rounds to the even zero. Should the result be negative zero, the comparison would still
  // hold, as the two zeros compare equal.
  EXPECT_EQ(t->get_localPosition().y, 0.0f);
  EXPECT_EQ(t->get_localPosition().z, 1.0f);
  // For a widget only the sign of each axis is kept: -2, 3 and 4 become -1, 1 and 1.
  EXPECT_EQ(t->get_localScale().x, -1.0f) << "the widget's scale becomes the signs";
  EXPECT_EQ(t->get_localScale().y, 1.0f);
  EXPECT_EQ(t->get_localScale().z, 1.0f);
}

// Several toolkit calls accept null quietly, GetActive and CalculateNextDepth among them. The
// calls in this table do not: a missing object must surface as a managed null reference exception
// and not crash the process.
TEST_F(TarqToolsTest, MissingRequiredArgumentsRaiseNullReference) {
  using Tarq::TarqMath;
  // Every call is wrapped in a function so that nothing runs while the table is built. The name
  // beside it identifies the row when an expectation fails.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Deactivate", [] { TarqTools::Deactivate(nullptr); }},
      {"SetActiveSelf", [] { TarqTools::SetActiveSelf(nullptr, true); }},
      {"SetActiveChildren", [] { TarqTools::SetActiveChildren(nullptr, true); }},
      {"Activate", [] { TarqTools::Activate(nullptr); }},
      {"GetRootObject", [] { TarqTools::GetRootObject(nullptr); }},
      {"SetLayer", [] { TarqTools::SetLayer(nullptr, 1); }},
      {"SetChildLayer", [] { TarqTools::SetChildLayer(nullptr, 1); }},
      {"DestroyChildren", [] { TarqTools::DestroyChildren(nullptr); }},
      {"MarkParentChanged", [] { TarqTools::MarkParentChanged(nullptr); }},
      {"MakePixelPerfect", [] { TarqTools::MakePixelPerfect(nullptr); }},
      {"GetCameraSides", [] { TarqTools::GetCameraSides(nullptr, 1.0f, nullptr); }},
      {"GetCameraCorners", [] { TarqTools::GetCameraCorners(nullptr, 1.0f, nullptr); }},
      {"CallOnHierarchy", [] { TarqTools::CallOnHierarchy<Tarq::UIWidget*>(nullptr, S("Update")); }},
      {"GetOrAddComponent", [] { TarqTools::GetOrAddComponent<Tarq::UIWidget*>(nullptr); }},
      {"MoveRect", [] { TarqMath::MoveRect(nullptr, 1.0f, 1.0f); }},
      {"ResizeWidget", [] { TarqMath::ResizeWidgetEdges(nullptr, 1.0f, 1.0f, 1.0f, 1.0f); }},
      {"ResizeWidgetByHandle",
       [] {
         TarqMath::ResizeWidgetByHandleDefault(nullptr, 4, VE::Vector2{1.0f, 1.0f});
       }},
      {"ScreenToLocal", [] { TarqMath::ScreenToLocal(VE::Vector2{}, nullptr); }},
      {"WorldToLocalPoint", [] { TarqMath::WorldToLocalPoint(VE::Vector3{}, nullptr, nullptr, nullptr); }},
  };
  // EXPECT and not ASSERT keeps the loop going after a failure, so one run reports every call that
  // does not raise.
  for (const auto& [name, call] : calls) EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(call)) << name;
  // With a camera, the content's parent is required too.
  auto* eye = NewObject("Eye");
  VE::Camera* camera = eye->AddComponentGeneric<VE::Camera>();
  camera->set_orthographic(true);
  // The object is valid but has no parent. Camera and content are both present, so only the
  // missing parent can cause the exception.
  VE::GameObject* loose = NewObject("Loose");
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [&] { TarqTools::FitOnScreenSelf(camera, loose->get_transform(), VE::Vector3{}); }));
}

TEST_F(TarqToolsTest, BroadcastReachesEveryActiveObject) {
  auto* a = NewObject("A")->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  auto* b = NewObject("B")->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  VE::GameObject* asleep = NewObject("C");
  auto* c = asleep->AddComponentGeneric<WidgetToolkitTests::MessageCounter>();
  // The component is added first and the object put to sleep afterwards, so the counter exists and
  // could be called if the broadcast did not skip inactive objects.
  asleep->SetActive(false);
  NewObject("Deaf");  // no receiver: nothing is required
  // No root is passed. The objects above are unrelated top-level ones, so the message has to go
  // out to the whole scene.
  TarqTools::BroadcastWithArgument(S("Ping"), S("x"));
  EXPECT_EQ(a->pings, 1);
  EXPECT_EQ(b->pings, 1);
  EXPECT_EQ(c->pings, 0) << "only active objects";
  EXPECT_EQ(Text(static_cast<ManagedString*>(a->lastArgument)), "x");
}

}  // namespace
}  // namespace widget_toolkit_tests
