// The event system: module choice and the per-frame step, the selection, and the raycasts
// under a pointer in their order.
#include "Managed/UI/EventSystems/EventSystems.h"

#include <cmath>
#include <string>

#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Curves.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::EventSystems {

namespace {
/// The base library's float ordering: NaN before every number, then numeric order.
int32_t CompareFloats(float a, float b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  // Reached only when at least one value is NaN, as the three tests above are then all false.
  if (std::isnan(a)) return std::isnan(b) ? 0 : -1;
  return 1;
}
// Compares instead of subtracting, because 2147483647 minus -1 would overflow.
int32_t CompareInts(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
/// The depth a raycaster ranks by: its event camera's, or infinity without one.
float RankDepth(UIRaycasterBase* module) {
  VeltoEngine::Camera* camera = module->get_eventCamera();
  return VeltoEngine::Object::ImplicitToBool(camera) ? camera->get_depth() : INFINITY;
}
}  // namespace

void EventSystem::StaticCtor() {
  s_RaycastComparer = System::MakeCallableDelegate<System::Comparison<UIRaycastResult>>(
      [](UIRaycastResult a, UIRaycastResult b) { return CompareRaycastResults(a, b); });
}

void EventSystem::Ctor() {
  m_SystemInputModules = RuntimeApi::New<System::Collections::Generic::List<UIInputModuleBase*>>();
  m_sendNavigationEvents = true;
  m_DragThreshold = kDefaultDragThreshold;
}

// One event object is created on first use and then shared by all callers.
UIEventData* EventSystem::get_baseEventDataCache() {
  if (!m_DummyData) m_DummyData = RuntimeApi::New<UIEventData>(this);
  return m_DummyData;
}

void EventSystem::RefreshModules() {
  GetComponentsIntoListGeneric<UIInputModuleBase>(m_SystemInputModules);
  // Walked backwards so that RemoveAt does not shift entries still to be looked at. The order of
  // the remaining modules matters, as Update picks the first suitable one.
  for (int32_t i = m_SystemInputModules->get_Count() - 1; i >= 0; --i) {
    UIInputModuleBase* module = m_SystemInputModules->get_Item(i);
    if (!VeltoEngine::Object::ImplicitToBool(module) || !module->IsActive()) m_SystemInputModules->RemoveAt(i);
  }
}

void EventSystem::SetSelectedGameObject(VeltoEngine::GameObject* selected, UIEventData* pointer) {
  // Select and deselect handlers run while the guard is set, so a handler that tries to change the
  // selection gets an error and the call has no effect.
  if (m_SelectionGuard) {
    const std::string name = VeltoEngine::Object::ImplicitToBool(selected)
                                 ? RuntimeApi::StringToUTF8(selected->get_name())
                                 : std::string("null");
    VeltoEngine::Debug::LogErrorWithContext(
        MakeManagedString("Attempting to select " + name + " while already selecting an object."), this);
    return;
  }
  m_SelectionGuard = true;
  // Selecting the current object again sends no events.
  if (VeltoEngine::Object::OperatorEqual(selected, m_CurrentSelected)) {
    m_SelectionGuard = false;
    return;
  }
  // Sent before the field changes, so deselect handlers still see the old selection, while select
  // handlers below see the new one.
  UIEventDispatch::Send<IUIDeselectHandler*>(m_CurrentSelected, pointer, UIEventDispatch::get_deselect());
  m_CurrentSelected = selected;
  UIEventDispatch::Send<IUISelectHandler*>(m_CurrentSelected, pointer, UIEventDispatch::get_select());
  m_SelectionGuard = false;
}

// A negative result puts lhs earlier in the list, and FirstValidRaycast later takes the earliest
// live hit. Arguments passed as (rhs, lhs) sort descending, those passed as (lhs, rhs) ascending.
int32_t EventSystem::CompareRaycastResultsBody(UIRaycastResult lhs, UIRaycastResult rhs) {
  if (VeltoEngine::Object::OperatorNotEqual(lhs.module, rhs.module)) {
    // Each raycaster's rank as a whole, so the order is total: its camera's depth (a raycaster
    // without a camera, such as an overlay canvas's, draws over every camera and ranks as the
    // greatest depth), then the two priorities; a missing raycaster ranks last.
    const bool leftAlive = VeltoEngine::Object::ImplicitToBool(lhs.module);
    const bool rightAlive = VeltoEngine::Object::ImplicitToBool(rhs.module);
    if (leftAlive != rightAlive) return leftAlive ? -1 : 1;
    if (leftAlive) {
      // With lhs on a camera of depth 0 and rhs without a camera, this compares infinity with 0
      // and returns 1, so rhs comes first.
      if (int32_t c = CompareFloats(RankDepth(rhs.module), RankDepth(lhs.module))) return c;
      if (int32_t c = CompareInts(rhs.module->get_sortOrderPriority(), lhs.module->get_sortOrderPriority())) return c;
      if (int32_t c = CompareInts(rhs.module->get_renderOrderPriority(), lhs.module->get_renderOrderPriority()))
        return c;
    }
  }
  if (lhs.sortingLayer != rhs.sortingLayer) {
    // Layers are ranked by their looked-up value, not by ID. Two different IDs with equal values
    // fall through to the sorting order.
    const int32_t c = CompareInts(VeltoEngine::SortingLayer::GetLayerValueFromID(rhs.sortingLayer),
                                  VeltoEngine::SortingLayer::GetLayerValueFromID(lhs.sortingLayer));
    if (c != 0) return c;
  }
  if (int32_t c = CompareInts(rhs.sortingOrder, lhs.sortingOrder)) return c;
  if (int32_t c = CompareInts(rhs.depth, lhs.depth)) return c;
  // Ascending: the nearer hit wins, and after that the lower index.
  if (int32_t c = CompareFloats(lhs.distance, rhs.distance)) return c;
  return CompareFloats(lhs.index, rhs.index);
}

void EventSystem::RaycastAll(UIPointerEventData* eventData,
                             System::Collections::Generic::List<UIRaycastResult>* raycastResults) {
  // Old results are dropped first, so callers can reuse one list for many raycasts.
  raycastResults->Clear();
  System::Collections::Generic::List<UIRaycasterBase*>* raycasters = UIRaycasterRegistry::GetRaycasters();
  for (int32_t i = 0; i < raycasters->get_Count(); ++i) {
    UIRaycasterBase* raycaster = raycasters->get_Item(i);
    if (!VeltoEngine::Object::ImplicitToBool(raycaster) || !raycaster->IsActive()) continue;
    raycaster->Raycast(eventData, raycastResults);
  }
  if (raycastResults->get_Count() > 1) raycastResults->Sort(s_RaycastComparer);
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId) {
  // Without a live current module no pointer is tracked, so the answer is false.
  if (!VeltoEngine::Object::ImplicitToBool(m_CurrentInputModule)) return false;
  return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

void EventSystem::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  // The first enabled system stays current; another takes the place only if none is alive when it
  // is enabled. Update does nothing in the others.
  if (!VeltoEngine::Object::ImplicitToBool(s_Current)) s_Current = this;
}

void EventSystem::OnDisableBody() {
  if (VeltoEngine::Object::ImplicitToBool(m_CurrentInputModule)) {
    // The module is deactivated while this system is still current and before the base class
    // handles the disabling.
    m_CurrentInputModule->Deactivate();
    m_CurrentInputModule = nullptr;
  }
  // Another system may be the current one and must then keep its place.
  if (s_Current == this) s_Current = nullptr;
  UIComponentBase::OnDisableBody();
}

// The old module is deactivated before the new one is activated. The field changes last, so code
// run by Activate still finds the old module there. A null module leaves the system with none.
void EventSystem::SwitchModule(UIInputModuleBase* module) {
  if (module == m_CurrentInputModule) return;
  if (VeltoEngine::Object::ImplicitToBool(m_CurrentInputModule)) m_CurrentInputModule->Deactivate();
  if (module) module->Activate();
  m_CurrentInputModule = module;
}

void EventSystem::Update() {
  if (get_current() != this) return;
  // Modules that are not current are updated too, because their ShouldActivate may depend on what
  // UpdateModule records, such as the last two mouse positions.
  for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i) {
    UIInputModuleBase* module = m_SystemInputModules->get_Item(i);
    if (VeltoEngine::Object::ImplicitToBool(module)) module->UpdateModule();
  }
  bool switched = false;
  for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i) {
    UIInputModuleBase* module = m_SystemInputModules->get_Item(i);
    if (!VeltoEngine::Object::ImplicitToBool(module)) continue;  // destroyed since the last refresh
    // The first module in list order that is supported and wants control wins, and the search ends
    // there even if it is already current. If none wants control, the current module stays.
    if (module->IsSupported() && module->ShouldActivate()) {
      if (m_CurrentInputModule != module) {
        SwitchModule(module);
        switched = true;
      }
      break;
    }
  }
  // With no module at all, the first supported one is taken without asking ShouldActivate, and it
  // starts processing on a later update.
  if (!m_CurrentInputModule) {
    for (int32_t i = 0; i < m_SystemInputModules->get_Count(); ++i) {
      UIInputModuleBase* module = m_SystemInputModules->get_Item(i);
      if (VeltoEngine::Object::ImplicitToBool(module) && module->IsSupported()) {
        SwitchModule(module);
        break;
      }
    }
    return;
  }
  // A module chosen in this update is not processed until the next one.
  if (!switched) m_CurrentInputModule->Process();
}

ManagedString* EventSystem::ToStringBody() {
  ManagedString* module = VeltoEngine::Object::ImplicitToBool(m_CurrentInputModule)
                              ? ObjectToString(m_CurrentInputModule)
                              : MakeManagedString("no input module");
  return ManagedStrings::FormatValues("selected: {0}\n\n\n{1}", static_cast<ManagedObject*>(m_CurrentSelected), module);
}

}  // namespace VeltoEngine::EventSystems
