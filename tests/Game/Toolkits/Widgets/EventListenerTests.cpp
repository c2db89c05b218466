// The listener and the trigger: the collider gate (3D first, then 2D), the ungated drag
// notifications, one listener per object, the trigger's lists per side and its guard against
// notifications raised from inside a running list.
#include <string>

#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "tests/Game/Toolkits/Widgets/InputTestClasses.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::EventDelegate;
using Tarq::UIEventListener;
using Tarq::UIEventTrigger;
using WidgetToolkitTests::TriggerChainer;

class EventListenerTest : public WidgetToolkitTest {};

TEST_F(EventListenerTest, ListenerGatesOnTheColliderAndPassesDrags) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Button"));
  UIEventListener* listener = UIEventListener::GetOrAdd(object);
  EXPECT_EQ(UIEventListener::GetOrAdd(object), listener);
  EXPECT_EQ(object->GetComponentsGeneric<UIEventListener>()->Length(), 1);
  std::string log;
  listener->onClick =
      System::MakeCallableDelegate<UIEventListener::VoidCallback>([&log](VE::GameObject*) { log += "click "; });
  listener->onPress = System::MakeCallableDelegate<UIEventListener::BoolCallback>(
      [&log](VE::GameObject*, bool p) { log += p ? "down " : "up "; });
  listener->onDrag = System::MakeCallableDelegate<UIEventListener::VectorCallback>(
      [&log](VE::GameObject*, VE::Vector2 d) { log += "drag" + std::to_string(int(d.x)) + " "; });
  listener->onDragOver = System::MakeCallableDelegate<UIEventListener::VoidCallback>(
      [&log](VE::GameObject* go) { log += "over:" + RuntimeApi::StringToUTF8(go->get_name()) + " "; });
  // No collider: gated notifications do nothing, the drag passes.
  listener->OnClick();
  listener->OnPress(true);
  listener->OnDrag(VE::Vector2{3, 0});
  EXPECT_EQ(log, "drag3 ");
  // An enabled 2D collider opens the gate.
  auto* flat = object->AddComponentGeneric<VE::BoxCollider2D>();
  listener->OnClick();
  listener->OnPress(false);
  listener->OnDragOver(RuntimeApi::New<VE::GameObject>(S("Other")));
  EXPECT_EQ(log, "drag3 click up over:Button ");
  // A disabled collider closes it (the engine keeps 3D and 2D colliders off one object).
  flat->set_enabled(false);
  log.clear();
  listener->OnClick();
  EXPECT_EQ(log, "");
  auto* solid = RuntimeApi::New<VE::GameObject>(S("Solid"));
  auto* box = solid->AddComponentGeneric<VE::BoxCollider>();
  UIEventListener* boxed = UIEventListener::GetOrAdd(solid);
  boxed->onClick = listener->onClick;
  boxed->OnClick();
  box->set_enabled(false);
  boxed->OnClick();
  EXPECT_EQ(log, "click ");
}

// AddClick adds to what a click runs and never replaces it: on an object, to its listener (a
// handler taking the clicked object or nothing); on a button, to the button's own list; an
// object or a button that is not there wires nothing.
TEST_F(EventListenerTest, AddClickAddsToTheListenersOrTheButtonsHandlersAndReplacesNone) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Button"));
  object->AddComponentGeneric<VE::BoxCollider>();
  std::string log;
  UIEventListener* listener = UIEventListener::GetOrAdd(object);
  listener->onClick =
      System::MakeCallableDelegate<UIEventListener::VoidCallback>([&log](VE::GameObject*) { log += "earlier "; });
  Tarq::AddClick(object, [&log] { log += "added "; });
  Tarq::AddClick(object,
                 [&log](VE::GameObject* clicked) { log += RuntimeApi::StringToUTF8(clicked->get_name()) + " "; });
  listener->OnClick();
  EXPECT_EQ(log, "earlier added Button ");
  auto* button = object->AddComponentGeneric<Tarq::UIButton>();
  EXPECT_EQ(Tarq::ButtonObject(button), object);
  log.clear();
  Tarq::AddClick(button, [&log] { log += "first "; });
  Tarq::AddClick(button, [&log] { log += "second "; });
  EventDelegate::ExecuteList(button->onClick);
  EXPECT_EQ(log, "first second ") << "the button's own list, both kept";
  log.clear();
  Tarq::AddClick(static_cast<VE::GameObject*>(nullptr), [&log] { log += "none "; });
  Tarq::AddClick(static_cast<Tarq::UIButton*>(nullptr), [&log] { log += "none "; });
  EXPECT_EQ(Tarq::ButtonObject(nullptr), nullptr);
  listener->OnClick();
  EXPECT_EQ(log, "earlier added Button ") << "nothing was wired elsewhere";
}

TEST_F(EventListenerTest, TriggerRunsOneSideAndIgnoresNestedNotifications) {
  auto* first = RuntimeApi::New<VE::GameObject>(S("First"));
  auto* second = RuntimeApi::New<VE::GameObject>(S("Second"));
  first->AddComponentGeneric<VE::BoxCollider>();
  second->AddComponentGeneric<VE::BoxCollider>();
  auto* a = first->AddComponentGeneric<UIEventTrigger>();
  auto* b = second->AddComponentGeneric<UIEventTrigger>();
  auto* chainer = first->AddComponentGeneric<TriggerChainer>();
  auto* counter = second->AddComponentGeneric<TriggerChainer>();
  chainer->other = b;
  EventDelegate::Add(a->onClick, MakeDelegate<EventDelegate::Callback, &TriggerChainer::ClickOther>(chainer));
  EventDelegate::Add(b->onClick, MakeDelegate<EventDelegate::Callback, &TriggerChainer::Count>(counter));
  EventDelegate::Add(b->onRelease, MakeDelegate<EventDelegate::Callback, &TriggerChainer::Count>(counter));
  a->OnClick();
  EXPECT_EQ(chainer->runs, 1);
  EXPECT_EQ(counter->runs, 0) << "a click raised inside another trigger's list does nothing";
  EXPECT_EQ(UIEventTrigger::current, nullptr);
  b->OnPress(true);
  EXPECT_EQ(counter->runs, 0) << "press true runs onPress, which is empty";
  b->OnPress(false);
  EXPECT_EQ(counter->runs, 1) << "press false runs onRelease only";
  b->OnClick();
  EXPECT_EQ(counter->runs, 2);
  // Without a collider only the drags pass.
  auto* bare = RuntimeApi::New<VE::GameObject>(S("Bare"))->AddComponentGeneric<UIEventTrigger>();
  EventDelegate::Add(bare->onClick, MakeDelegate<EventDelegate::Callback, &TriggerChainer::Count>(counter));
  EventDelegate::Add(bare->onDragStart, MakeDelegate<EventDelegate::Callback, &TriggerChainer::Count>(counter));
  bare->OnClick();
  bare->OnDragStart();
  EXPECT_EQ(counter->runs, 3);
}

}  // namespace
}  // namespace widget_toolkit_tests
