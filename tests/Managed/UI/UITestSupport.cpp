/*
 * Drives the UI event system in tests with a hand-set clock and hand-made touches, and records
 * what the components do. The test scripts append lines to one shared journal, which a case takes
 * and compares. SetUp resets the journal, clock and touches and installs the input and time
 * managers; MakeEventSystem must then run before the first Frame, which advances all of them by
 * one step.
 */
#include "tests/Managed/UI/UITestSupport.h"

#include "tests/Managed/UI/UIGraphicTestScripts.h"

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Objects/GameManager.h"

namespace UITests {
// An object named A with the event "deselect" gives the line "A:deselect".
void Note(VeltoEngine::Component* by, const char* event) {
  uitest::Journal().push_back(RuntimeApi::StringToUTF8(by->get_gameObject()->get_name()) + ":" + event);
}

void SelectRecorder::OnDeselect(VeltoEngine::EventSystems::UIEventData* eventData) {
  Note(this, "deselect");
  // Selects again from inside the deselect callback. The note is already written, so it precedes
  // anything the nested selection records.
  if (redirect) eventData->get_eventSystem()->SetSelectedGameObject(redirect, eventData);
}

void ScriptedRaycaster::RaycastBody(
    VeltoEngine::EventSystems::UIPointerEventData* eventData,
    System::Collections::Generic::List<VeltoEngine::EventSystems::UIRaycastResult>* resultAppendList) {
  if (!VeltoEngine::Object::ImplicitToBool(target)) return;
  VeltoEngine::EventSystems::UIRaycastResult result{};
  result.gameObject = target;
  result.module = this;
  result.distance = hitDistance;
  result.screenPosition = eventData->position;
  // Taken before the Add, so the index equals the number of earlier hits: 0 in an empty list, 2
  // after two others.
  result.index = float(resultAppendList->get_Count());
  resultAppendList->Add(result);
}
}  // namespace UITests

namespace uitest {

// A function-local static is built on first use, so scripts and fixture share one journal whatever
// the initialisation order.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

double& Now() {
  static double now = 0;
  return now;
}

namespace {
// Reads Now() on every call, so assigning to Now() moves the engine's clock at once.
double TestClock() { return Now(); }
}  // namespace

void UITest::SetUp() {
  BindingTest::SetUp();
  Journal().clear();
  Now() = 0;
  SetTimeSinceStartupClock(&TestClock);
  m_Input = InstallManager<InputManager>(kInputManagerSlot);
  m_Time = InstallManager<TimeManager>(kTimeManagerSlot);
  PublishTouches(nullptr, 0);
}

void UITest::TearDown() {
  PublishTouches(nullptr, 0);
  m_EventSystem = nullptr;
  m_Module = nullptr;
  m_Raycaster = nullptr;
  BindingTest::TearDown();
  // Uninstalled only after the base teardown, so time read during it still comes from the test
  // clock.
  SetTimeSinceStartupClock(nullptr);
  ES::EventSystem::set_current(nullptr);
}

VE::GameObject* UITest::Make(const char* name, VE::GameObject* parent) {
  auto* gameObject = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
  if (parent)
    static_cast<::GameObject*>(gameObject->NativePointer())
        ->GetTransform()
        ->SetParent(static_cast<::GameObject*>(parent->NativePointer())->GetTransform(), 0);
  return gameObject;
}

void UITest::MakeEventSystem() {
  VE::GameObject* object = Make("EventSystem");
  m_EventSystem = Add<ES::EventSystem>(object);
  m_Module = Add<ES::StandaloneInputModule>(object);
  m_Raycaster = Add<UITests::ScriptedRaycaster>(object);
}

// The time is absolute: calls with 1.0 and 1.5 are half a second apart. Touches and clock are set
// before the managers read them, and NextFrame comes last, after the event system has seen this
// frame's input.
void UITest::Frame(double seconds, std::vector<TouchRecord> touches) {
  PublishTouches(touches.data(), int32_t(touches.size()));
  Now() = seconds;
  m_Time->Update();
  m_Input->ProcessInput();
  m_EventSystem->Update();
  m_Input->NextFrame();
}

TouchRecord UITest::Touch(int32_t finger, float x, float y, int32_t phase) {
  TouchRecord touch;
  touch.fingerId = finger;
  touch.position[0] = touch.rawPosition[0] = x;
  touch.position[1] = touch.rawPosition[1] = y;
  touch.phase = phase;
  return touch;
}

std::vector<std::string> UITest::TakeJournal() {
  std::vector<std::string> taken;
  // Swapping empties the journal, so each call returns only the lines since the previous one.
  taken.swap(Journal());
  return taken;
}

}  // namespace uitest

namespace UITests {
// Notes the mesh as it arrives, before shifting it, so chained modifiers reveal their order. Label
// "a" with four vertices, the first at (10.7, -2.5), records "a:4@10,-2", as the casts drop
// fractions; an empty mesh records "a:0@none".
void ShiftModifier::ModifyMesh(VeltoEngine::UI::VertexHelper* verts) {
  VeltoEngine::UIVertex vertex{};
  std::string first = "none";
  if (verts->get_vertexCount() > 0) {
    verts->ReadVertex(vertex, 0);
    first = std::to_string(int(vertex.position.x)) + "," + std::to_string(int(vertex.position.y));
  }
  Note(this, (RuntimeApi::StringToUTF8(label) + ":" + std::to_string(verts->get_vertexCount()) + "@" + first).c_str());
  for (int32_t i = 0; i < verts->get_vertexCount(); ++i) {
    verts->ReadVertex(vertex, i);
    vertex.position.x += shift;
    verts->WriteVertex(vertex, i);
  }
}
}  // namespace UITests
