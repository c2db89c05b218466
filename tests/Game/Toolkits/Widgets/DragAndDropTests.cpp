// Drag and drop: when a drag starts (axis restrictions, press and hold, secondary buttons), the
// travel under the root, drops into containers and back to the old parent with their layouts
// re-arranged, the list under an item held still while it is dragged, and dragged copies with
// their references remapped to the copy.
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragAndDropItem.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragObject.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "tests/Game/Toolkits/Widgets/DragTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using Tarq::UIDragAndDropContainer;
using Tarq::UIDragAndDropItem;

// Plays the part of the event camera by hand: the tests build items and containers, call the
// press, drag and release handlers themselves, and read the outcome from the item's fields and its
// transform's parent. Input travels through static UICamera state: the current pointer, its id and
// the hovered object. Items in a drag are listed in the static draggedItems. A press has to come
// before the drag start, on the same pointer object, and the hovered object has to be set before
// the release that reads it.
class DragAndDropTest : public DragTest {
 protected:
  void TearDown() override {
    // The dragged list and the root are statics and outlive the fixture. A test that ended in the
    // middle of a drag would otherwise leave its item listed, and its root in use, for the next
    // test.
    UIDragAndDropItem::draggedItems->Clear();
    Tarq::UIDragAndDropRoot::root = nullptr;
    DragTest::TearDown();
  }
  UIDragAndDropItem* NewItem(VE::Transform* parent, const char* name = "Item") {
    UIDragAndDropItem* item = NewObject(name, parent)->AddComponentGeneric<UIDragAndDropItem>();
    // Step only moves the clock and runs no component callbacks, so Start is called here, and
    // Update by the tests that need it.
    item->Start();
    return item;
  }
  /// A press on the item by the current pointer, as the event camera reports it.
  void Press(UIDragAndDropItem* item) {
    // Set before the handler runs, so that the press finds the pointer already holding this item.
    // When a drag makes a copy, this same field is moved on to the copy.
    UICamera::currentPointer.Get()->pressedObject = item->get_gameObject();
    item->OnPress(true);
  }
  static bool Dragged(UIDragAndDropItem* item) { return UIDragAndDropItem::draggedItems->Contains(item); }
};

TEST_F(DragAndDropTest, RestrictionsDecideWhetherADragStarts) {
  struct Case {
    UIDragAndDropItem::Restriction restriction;
    VE::Vector2 travel;
    bool starts;
  };
  using R = UIDragAndDropItem::Restriction;
  // An axis restriction compares the two travels: Horizontal refuses {2, 10} and accepts {10, 2},
  // Vertical the reverse. PressAndHold refuses even a plain sideways {10, 0}, because travel does
  // not start that kind of drag.
  const Case cases[] = {{R::None, {0, 10}, true},       {R::Horizontal, {2, 10}, false},
                        {R::Horizontal, {10, 2}, true}, {R::Vertical, {10, 2}, false},
                        {R::Vertical, {2, 10}, true},   {R::PressAndHold, {10, 0}, false}};
  VE::Transform* list = NewObject("List")->get_transform();
  for (const Case& c : cases) {
    UIDragAndDropItem* item = NewItem(list);
    item->restriction = c.restriction;
    Press(item);
    // The travel is judged in OnDragStart, so it has to be in place between the press and that
    // call.
    UICamera::currentPointer.Get()->totalDelta = c.travel;
    item->OnDragStart();
    EXPECT_EQ(item->mDragging, c.starts) << int(c.restriction) << " " << c.travel.x << "," << c.travel.y;
    EXPECT_EQ(Dragged(item), c.starts);
    // Ends the drag with no object under it, which takes the item off the shared list. The check
    // that follows therefore holds for started and refused cases alike.
    if (c.starts) item->StopDragging(nullptr);
    EXPECT_FALSE(Dragged(item));
  }
  UIDragAndDropItem* other = NewItem(list);
  other->OnPress(true);
  // The item was pressed with the previous pointer object. Replacing the current one makes the
  // drag start come from a pointer that never pressed this item.
  UICamera::currentPointer = RuntimeApi::New<UICamera::MouseOrTouch>();
  other->OnDragStart();
  EXPECT_FALSE(other->mDragging) << "another pointer's drag";
}

TEST_F(DragAndDropTest, PressAndHoldStartsAfterItsDelayAndSecondaryButtonsNeverPress) {
  UIDragAndDropItem* item = NewItem(NewObject("List")->get_transform());
  item->restriction = UIDragAndDropItem::Restriction::PressAndHold;
  // The id is read during the press, so each button is chosen before Press: -2 and -3 leave the
  // item unpressed, -1 presses it.
  UICamera::currentPointerId = -2;
  Press(item);
  EXPECT_FALSE(item->mPressed) << "the right button";
  UICamera::currentPointerId = -3;
  Press(item);
  EXPECT_FALSE(item->mPressed) << "the middle button";
  UICamera::currentPointerId = -1;
  Press(item);
  ASSERT_TRUE(item->mPressed);
  // The default delay lies between the two checks: 0.6 s after the press is too early, 0.6 + 0.5 =
  // 1.1 s is enough. No OnDragStart is sent, so Update alone starts this drag.
  Step(0.6);
  item->Update();
  EXPECT_FALSE(item->mDragging);
  Step(0.5);
  item->Update();
  EXPECT_TRUE(item->mDragging) << "held for 1.1 s without moving";
  item->StopDragging(nullptr);
  // A quick swipe: released before the delay.
  Press(item);
  // Released at 0.2 s, then checked 1.2 s after the press. That is longer than the 1.1 s that
  // started a drag above, so only the release can have prevented this one.
  Step(0.2);
  item->OnPress(false);
  Step(1.0);
  item->Update();
  EXPECT_FALSE(item->mDragging);
}

TEST_F(DragAndDropTest, DropsSettleInContainersOrGoBackWhereTheyCameFrom) {
  auto* dragRoot = NewObject("Drag Root")->AddComponentGeneric<Tarq::UIDragAndDropRoot>();
  dragRoot->OnEnable();
  Tarq::UIGrid* grid = NewObject("Grid")->AddComponentGeneric<Tarq::UIGrid>();
  // Switched off first, so that finding it enabled after the drag start can only be the drag's
  // doing.
  grid->set_enabled(false);
  UIDragAndDropItem* item = NewItem(grid->get_transform());
  VE::Transform* t = item->get_transform();
  // A depth other than 0, to show that moving under the root flattens z to 0.
  t->set_localPosition(VE::Vector3{0, 0, 5});
  Press(item);
  UICamera::currentPointer.Get()->totalDelta = VE::Vector2{5, 0};
  item->OnDragStart();
  EXPECT_EQ(t->get_parent(), dragRoot->get_transform()) << "travels under the root";
  EXPECT_EQ(t->get_localPosition().z, 0.0f);
  EXPECT_TRUE(grid->get_enabled()) << "the grid it left re-arranges";
  // The item began at x 0, y 0, so one step of (30, 40) is also its new local position.
  item->OnDrag(VE::Vector2{30, 40});
  EXPECT_EQ(t->get_localPosition().x, 30.0f);
  EXPECT_EQ(t->get_localPosition().y, 40.0f);
  // Over an object without a container above it: back to the grid.
  grid->set_enabled(false);
  // The grid has just been switched off again, so its being enabled after the release proves the
  // return and not the earlier departure.
  UICamera::hovered = NewObject("Backdrop");
  item->OnDragEnd();
  EXPECT_EQ(t->get_parent(), grid->get_transform());
  EXPECT_TRUE(grid->get_enabled());
  EXPECT_FALSE(Dragged(item));
  // Onto a container whose target is empty: under the container itself.
  auto* container = NewObject("Bin")->AddComponentGeneric<UIDragAndDropContainer>();
  // The hovered object is a child of the container and has none of its own, so the drop has to
  // search upwards from it to find the bin.
  VE::GameObject* slot = NewObject("Slot", container->get_transform());
  Press(item);
  item->OnDragStart();
  UICamera::hovered = slot;
  item->OnDragEnd();
  EXPECT_EQ(t->get_parent(), container->get_transform());
  // A started container with an explicit target.
  auto* shelf = NewObject("Shelf")->AddComponentGeneric<UIDragAndDropContainer>();
  // The target is set before Start, which leaves an explicit one as it is. The item must then land
  // under the row and not under the shelf.
  shelf->reparentTarget = NewObject("Row", shelf->get_transform())->get_transform();
  shelf->Start();
  Press(item);
  item->OnDragStart();
  // The surface is passed in directly. The hovered object is still the slot in the bin, yet the
  // item goes to the shelf's row.
  item->StopDragging(shelf->get_gameObject());
  EXPECT_EQ(t->get_parent(), shelf->reparentTarget);
  dragRoot->OnDisable();
  EXPECT_EQ(Tarq::UIDragAndDropRoot::root, nullptr);
}

TEST_F(DragAndDropTest, DisablingADraggedItemDropsItOverTheHoveredObject) {
  auto* container = NewObject("Bin")->AddComponentGeneric<UIDragAndDropContainer>();
  UIDragAndDropItem* item = NewItem(NewObject("List")->get_transform());
  Press(item);
  item->OnDragStart();
  UICamera::hovered = container->get_gameObject();
  // No release is sent: switching the component off has to end the drag by itself, with the
  // hovered object as the drop surface.
  item->set_enabled(false);
  EXPECT_FALSE(item->mDragging);
  EXPECT_EQ(item->get_transform()->get_parent(), container->get_transform());
}

// The list under an item stays still while the item is dragged, and scrolls again once the drop
// is over: the scroll view comes back by a delayed call, not during the release itself.
TEST_F(DragAndDropTest, TheDragScrollViewIsOffWhileDraggingAndBackShortlyAfterTheDrop) {
  // BeginFrame moves the settable clock. If the delayed calls read another source, the frames
  // below would prove nothing.
  ASSERT_EQ(&GetFrameTimeSource(), &GetSettableFrameTimeSource()) << "the delayed calls read the settable clock";
  SettableFrameTimeSource& clock = GetSettableFrameTimeSource();
  VE::GameObject* row = NewObject("Row", NewObject("List")->get_transform());
  // The scroll component sits on the item's own object, which is where the item switches it off
  // and on.
  auto* passer = row->AddComponentGeneric<Tarq::UIDragScrollView>();
  UIDragAndDropItem* item = row->AddComponentGeneric<UIDragAndDropItem>();
  item->Start();
  auto* bin = NewObject("Bin")->AddComponentGeneric<UIDragAndDropContainer>();
  ASSERT_TRUE(passer->get_enabled());
  Press(item);
  item->OnDragStart();
  ASSERT_TRUE(item->mDragging);
  EXPECT_FALSE(passer->get_enabled()) << "dragging the item does not scroll its list";
  item->OnDrag(VE::Vector2{10, 0});
  EXPECT_FALSE(passer->get_enabled());
  UICamera::hovered = bin->get_gameObject();
  item->OnDragEnd();
  EXPECT_EQ(item->get_transform()->get_parent(), bin->get_transform());
  EXPECT_FALSE(passer->get_enabled()) << "the release itself must not start a scroll";
  EXPECT_TRUE(item->IsInvoking(S("EnableDragScrollView")));
  // The call's 0.001 s delay on the frame clock: not yet at half of it, done after it.
  const double dropped = clock.GetFrameTime();
  clock.BeginFrame(dropped + 0.0005);
  GetDelayedCallManager().Update(kDelayedCallFrame);
  EXPECT_FALSE(passer->get_enabled());
  clock.BeginFrame(dropped + 0.002);
  // Moving the clock runs nothing by itself; this update carries out the calls that have fallen
  // due. The call runs once and is then no longer pending.
  GetDelayedCallManager().Update(kDelayedCallFrame);
  EXPECT_TRUE(passer->get_enabled()) << "the list scrolls again after the drop";
  EXPECT_FALSE(item->IsInvoking(S("EnableDragScrollView")));
}

TEST_F(DragAndDropTest, ACloneIsDraggedWithItsReferencesRemappedAndGoesAfterRelease) {
  VE::Transform* list = NewObject("List")->get_transform();
  UIDragAndDropItem* item = NewItem(list, "Card");
  item->cloneOnDrag = true;
  item->pressAndHoldDelay = 0.25f;
  VE::Transform* t = item->get_transform();
  t->set_localPosition(VE::Vector3{40, -20, 0});
  Tarq::UITexture* icon = NewTexture(t, NewTexture2D(2, 2), 3, 60, 30);
  // Toolkit components whose serialized references point inside the item.
  auto* mover = item->get_gameObject()->AddComponentGeneric<Tarq::UIDragObject>();
  // One reference points at the item's own transform and the other at a child's widget, so
  // remapping is checked for the top object and for one below it.
  mover->target = t;
  mover->contentRect = icon;
  mover->momentumAmount = 12.0f;
  Press(item);
  item->OnDragStart();
  EXPECT_FALSE(item->mDragging) << "the item itself stays";
  EXPECT_FALSE(item->mPressed) << "and looks released";
  EXPECT_EQ(t->get_parent(), list);
  // The copy can only be reached through the dragged list, so the size is asserted before the
  // first entry is read.
  ASSERT_EQ(UIDragAndDropItem::draggedItems->size, 1);
  UIDragAndDropItem* copy = (*UIDragAndDropItem::draggedItems->buffer)[0];
  ASSERT_NE(copy, item);
  VE::Transform* ct = copy->get_transform();
  EXPECT_TRUE(copy->mDragging);
  EXPECT_TRUE(copy->cloneOnDrag);
  EXPECT_EQ(copy->pressAndHoldDelay, 0.25f) << "the managed fields come along";
  EXPECT_EQ(ct->get_localPosition().x, 40.0f);
  EXPECT_EQ(ct->get_localPosition().y, -20.0f);
  EXPECT_EQ(UICamera::currentPointer.Get()->pressedObject, copy->get_gameObject()) << "the gesture belongs to the copy";
  EXPECT_EQ(copy->mTouch, UICamera::currentPointer.Get());
  EXPECT_EQ(item->mTouch, nullptr);
  auto* copiedMover = copy->get_gameObject()->GetComponentGeneric<Tarq::UIDragObject>();
  ASSERT_TRUE(VE::Present(copiedMover));
  EXPECT_EQ(copiedMover->target, ct) << "remapped to the copy";
  ASSERT_EQ(ct->get_childCount(), 1);
  auto* copiedIcon = ct->GetChild(0)->get_gameObject()->GetComponentGeneric<Tarq::UITexture>();
  ASSERT_TRUE(VE::Present(copiedIcon));
  EXPECT_EQ(static_cast<Tarq::UIAnchoredRect*>(copiedIcon), copiedMover->contentRect);
  EXPECT_EQ(copiedMover->momentumAmount, 12.0f);
  EXPECT_EQ(copiedIcon->GetWidth(), 60);
  EXPECT_EQ(copiedIcon->GetDepth(), 3);
  // The copy starts at the item's own 40, so a step of 5 puts it at 45 while the original stays at
  // 40.
  copy->OnDrag(VE::Vector2{5, 5});
  EXPECT_EQ(ct->get_localPosition().x, 45.0f) << "the copy follows the finger";
  EXPECT_EQ(t->get_localPosition().x, 40.0f);
  copy->OnDragEnd();
  EXPECT_FALSE(VE::Present(ct->get_parent())) << "detached at once, destroyed at the end of the frame";
  EXPECT_EQ(UIDragAndDropItem::draggedItems->size, 0);
  EXPECT_EQ(t->get_parent(), list);
}

}  // namespace
}  // namespace widget_toolkit_tests
