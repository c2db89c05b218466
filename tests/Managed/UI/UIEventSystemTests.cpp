// The event system: the raycast order, module choice and the selection; the raycaster registry.
#include <algorithm>

#include "Managed/Engine/Camera.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using namespace uitest;
using Strings = std::vector<std::string>;

using UIEventSystem = UITest;

// The result is value-initialised, so sortingOrder, depth and the other fields not set here stay
// zero. Two such results therefore tie on those fields, and the comparison goes on to distance and
// index unless a test fills one in afterwards.
ES::UIRaycastResult Result(ES::UIRaycasterBase* module, VE::GameObject* object, float distance, float index) {
  ES::UIRaycastResult result{};
  result.module = module;
  result.gameObject = object;
  result.distance = distance;
  result.index = index;
  return result;
}

// Each step sets up a tie on the rules already checked, or gives the expected loser the better
// value on a weaker rule, so that one rule alone can explain the sign.
TEST_F(UIEventSystem, RaycastResultsOrderByCameraDepthThenDistanceThenIndex) {
  MakeEventSystem();
  VE::GameObject* hit = Make("Hit");
  auto* camera0 = Add<VE::Camera>(Make("Camera0"));
  auto* camera1 = Add<VE::Camera>(Make("Camera1"));
  camera0->set_depth(0);
  camera1->set_depth(1);
  auto* near = Add<UITests::ScriptedRaycaster>(Make("Near"));
  auto* far = Add<UITests::ScriptedRaycaster>(Make("Far"));
  near->camera = camera0;
  far->camera = camera1;
  // The results point at their raycasters instead of copying camera data, so the later changes of
  // camera depth and priority re-rank these same two values. Distances 1 and 50 favour the one
  // that must lose.
  const ES::UIRaycastResult onDepth0 = Result(near, hit, 1, 0);
  const ES::UIRaycastResult onDepth1 = Result(far, hit, 50, 1);
  EXPECT_GT(ES::EventSystem::CompareRaycastResults(onDepth0, onDepth1), 0) << "depth 1 first, whatever the distance";
  // Swapping the arguments must flip the sign, because List::Sort relies on the comparison being
  // antisymmetric.
  EXPECT_LT(ES::EventSystem::CompareRaycastResults(onDepth1, onDepth0), 0);

  // One raycaster, equal sorting data: the nearer first, then the earlier appended.
  EXPECT_LT(ES::EventSystem::CompareRaycastResults(Result(near, hit, 2, 1), Result(near, hit, 3, 0)), 0);
  // Module and distance are equal here, so index 0 against 1 decides.
  EXPECT_LT(ES::EventSystem::CompareRaycastResults(Result(near, hit, 2, 0), Result(near, hit, 2, 1)), 0);
  EXPECT_EQ(ES::EventSystem::CompareRaycastResults(Result(near, hit, 2, 0), Result(near, hit, 2, 0)), 0);

  // Equal camera depths: the greater sort-order priority first.
  camera1->set_depth(0);
  // Both cameras are now at depth 0. Priority 2 beats 1 although its result is still 50 away
  // against 1.
  near->sortPriority = 1;
  far->sortPriority = 2;
  EXPECT_GT(ES::EventSystem::CompareRaycastResults(onDepth0, onDepth1), 0);
  // Within one raycaster the item rules: sorting order, then depth.
  ES::UIRaycastResult ordered = Result(near, hit, 9, 0);
  // Sorting order 3 against 0 wins over a distance of 9 against 1, and over nothing else, since
  // both depths are zero.
  ordered.sortingOrder = 3;
  EXPECT_LT(ES::EventSystem::CompareRaycastResults(ordered, Result(near, hit, 1, 1)), 0);
  ES::UIRaycastResult deeper = Result(near, hit, 9, 0);
  // The same distances again with equal sorting orders, so depth 4 against 0 decides.
  deeper.depth = 4;
  EXPECT_LT(ES::EventSystem::CompareRaycastResults(deeper, Result(near, hit, 1, 1)), 0);
}

// A comparison that applied the pairwise rules directly would not be transitive with these three
// raycasters, and sorting with it could give an order that depends on the input order.
TEST_F(UIEventSystem, ThreeRaycastersOneWithoutACameraSortIntoOneConsistentOrder) {
  MakeEventSystem();
  VE::GameObject* hit = Make("Hit");
  auto* camera0 = Add<VE::Camera>(Make("Camera0"));
  auto* camera1 = Add<VE::Camera>(Make("Camera1"));
  camera0->set_depth(0);
  camera1->set_depth(1);
  // Pairwise by the plain rules: a before c (depth), c before b (priority 10 > 5), b before a
  // (5 > 0): a cycle. Ranked as a whole, b (no camera) comes first, then a, then c.
  auto* a = Add<UITests::ScriptedRaycaster>(Make("A"));
  auto* b = Add<UITests::ScriptedRaycaster>(Make("B"));
  auto* c = Add<UITests::ScriptedRaycaster>(Make("C"));
  // Only b is left without a camera. The pairs a and c can be compared by camera depth, 1 against
  // 0, while a pair with b in it has just the priorities to go by.
  a->camera = camera1;
  a->sortPriority = 0;
  b->sortPriority = 5;
  c->camera = camera0;
  c->sortPriority = 10;
  auto* list = RuntimeApi::New<System::Collections::Generic::List<ES::UIRaycastResult>>();
  ES::UIRaycasterBase* modules[] = {c, a, b};
  // Since 7 leaves remainder 1 when divided by 3, (i * 7) % 3 cycles 0, 1, 2 and each raycaster
  // gets 20 results, interleaved. The distances cycle through 0 to 4, and the index i is unique,
  // so no two results tie completely.
  for (int i = 0; i < 60; ++i) list->Add(Result(modules[(i * 7) % 3], hit, float(i % 5), float(i)));
  list->Sort(System::MakeCallableDelegate<System::Comparison<ES::UIRaycastResult>>(
      [](ES::UIRaycastResult x, ES::UIRaycastResult y) { return ES::EventSystem::CompareRaycastResults(x, y); }));
  ASSERT_EQ(list->get_Count(), 60);
  // Every pair is compared, not just neighbours: a cycle can hide in a list whose neighbours are
  // all in order.
  for (int32_t i = 0; i < 60; ++i)
    for (int32_t j = i + 1; j < 60; ++j)
      ASSERT_LE(ES::EventSystem::CompareRaycastResults(list->get_Item(i), list->get_Item(j)), 0) << i << " " << j;
  // With 20 results per raycaster, the sorted list is three blocks starting at 0, 20 and 40.
  // Together with the pair check, the first item of each block fixes the whole ranking.
  EXPECT_EQ(list->get_Item(0).module, b);
  EXPECT_EQ(list->get_Item(20).module, a);
  EXPECT_EQ(list->get_Item(40).module, c);
}

TEST_F(UIEventSystem, RaycastAllAsksActiveRegisteredRaycastersAndSorts) {
  MakeEventSystem();
  VE::GameObject* first = Make("First");
  VE::GameObject* second = Make("Second");
  m_Raycaster->target = first;
  m_Raycaster->hitDistance = 5;
  auto* other = Add<UITests::ScriptedRaycaster>(Make("Other"));
  other->target = second;
  other->hitDistance = 2;
  auto* results = RuntimeApi::New<System::Collections::Generic::List<ES::UIRaycastResult>>();
  // A stale entry goes in first: a count of 2 instead of 3 then shows that RaycastAll cleared the
  // list.
  results->Add(ES::UIRaycastResult{});
  auto* pointer = RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem);
  m_EventSystem->RaycastAll(pointer, results);
  ASSERT_EQ(results->get_Count(), 2) << "the list is emptied first";
  EXPECT_EQ(results->get_Item(0).gameObject, second) << "nearer first";
  // The sort does not renumber. The hit at distance 5 was found first, moves to position 1 behind
  // the hit at distance 2, and keeps index 0.
  EXPECT_EQ(results->get_Item(1).index, 0.0f);
  other->set_enabled(false);
  m_EventSystem->RaycastAll(pointer, results);
  EXPECT_EQ(results->get_Count(), 1) << "a disabled raycaster leaves the registry";
  other->set_enabled(true);
  other->set_enabled(false);
  other->set_enabled(true);
  int entries = 0;
  // The comparison adds 1 per match, so a raycaster registered twice would give 2, which a plain
  // search for it would miss.
  for (ES::UIRaycasterBase* r : *ES::UIRaycasterRegistry::GetRaycasters()) entries += r == other;
  EXPECT_EQ(entries, 1) << "enable, disable, enable: one entry";
}

TEST_F(UIEventSystem, SelectionChangesSendDeselectThenSelectAndRefuseNesting) {
  MakeEventSystem();
  VE::GameObject* first = Make("First");
  VE::GameObject* second = Make("Second");
  VE::GameObject* third = Make("Third");
  auto* firstRecorder = Add<UITests::SelectRecorder>(first);
  Add<UITests::SelectRecorder>(second);
  Add<UITests::SelectRecorder>(third);
  m_EventSystem->SetSelectedGameObjectAlone(first);
  m_EventSystem->SetSelectedGameObjectAlone(first);
  EXPECT_EQ(TakeJournal(), (Strings{"First:select"})) << "selecting the selected object sends nothing";
  // With the redirect set, deselecting First leads to a request for Third while the change to
  // Second is still under way.
  firstRecorder->redirect = third;
  {
    LogCapture log;
    m_EventSystem->SetSelectedGameObjectAlone(second);
    EXPECT_NE(log.Text().find("Attempting to select Third"), std::string::npos) << log.Text();
  }
  EXPECT_EQ(TakeJournal(), (Strings{"First:deselect", "Second:select"}));
  EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), second) << "the first request wins";
  // The flag must be down again after the change, also when a nested request was refused, or later
  // selections would be refused as well.
  EXPECT_FALSE(m_EventSystem->get_alreadySelecting());
}

TEST_F(UIEventSystem, AModuleChosenInAFrameProcessesFromTheNextFrame) {
  MakeEventSystem();
  VE::GameObject* target = Make("Target");
  Add<UITests::ButtonRecorder>(target);
  m_Raycaster->target = target;
  EXPECT_EQ(ES::EventSystem::get_current(), m_EventSystem);
  EXPECT_EQ(m_EventSystem->get_currentInputModule(), nullptr);
  Frame(0.1, {Touch(1, 10, 10, kTouchBegan)});
  EXPECT_EQ(m_EventSystem->get_currentInputModule(), m_Module) << "activated";
  EXPECT_TRUE(TakeJournal().empty()) << "and not processed in its first frame";
  Frame(0.2, {Touch(1, 10, 10, kTouchStationary)});
  // The touch is only stationary in this frame, its began phase having fallen in the frame that
  // activated the module. The press still arrives because the module has not seen this pointer
  // before.
  EXPECT_EQ(TakeJournal(), (Strings{"Target:enter", "Target:down"})) << "a new pointer counts as pressed";

  // A second event system stays idle while the first is current.
  VE::GameObject* spare = Make("Spare");
  auto* second = Add<ES::EventSystem>(spare);
  EXPECT_EQ(ES::EventSystem::get_current(), m_EventSystem);
  // Updating the event system that is not current must simply return; the call is made directly so
  // that it does not depend on a frame.
  second->Update();
  m_EventSystem->set_enabled(false);
  // The spare event system is not promoted: current becomes null although the second one still
  // exists.
  EXPECT_EQ(ES::EventSystem::get_current(), nullptr);
  EXPECT_EQ(m_EventSystem->get_currentInputModule(), nullptr) << "disabling deactivates the module";
}

TEST_F(UIEventSystem, WithoutAnyModuleAskingTheFirstSupportedOneIsActivated) {
  MakeEventSystem();
  // The frame carries no touches, so the module cannot be chosen because of input and the fallback
  // on support decides.
  Frame(0.1);
  EXPECT_EQ(m_EventSystem->get_currentInputModule(), m_Module) << "touch is supported, nothing asked";
  EXPECT_FALSE(m_EventSystem->IsPointerOverAnyGameObject());
}

}  // namespace
