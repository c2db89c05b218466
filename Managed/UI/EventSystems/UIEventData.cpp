// The event data, the raycast results and the dispatch's static state.
#include "Managed/UI/EventSystems/EventSystems.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::EventSystems {

// --- UIEventData ---------------------------------------------------------------------------------

void UIEventData::Ctor(EventSystem* eventSystem) {
  // Null is refused here because the accessors below go through m_EventSystem without testing it.
  if (!eventSystem) RuntimeApi::RaiseArgumentNullException("eventSystem");
  m_EventSystem = eventSystem;
}

UIInputModuleBase* UIEventData::get_currentInputModule() { return m_EventSystem->get_currentInputModule(); }

VeltoEngine::GameObject* UIEventData::get_selectedObject() { return m_EventSystem->get_currentSelectedGameObject(); }

void UIEventData::set_selectedObject(VeltoEngine::GameObject* value) {
  // The selection lives in the event system, not in this object, so events that share a system
  // read the same selected object. This event is passed along as the data for the change.
  m_EventSystem->SetSelectedGameObject(value, this);
}

// --- UIRaycastResult -----------------------------------------------------------------------------

bool UIRaycastResult::get_isValid() {
  // Both references are needed: a result with a module but no object, or the reverse, counts as no
  // hit.
  return VeltoEngine::Object::OperatorNotEqual(module, nullptr) &&
         VeltoEngine::Object::OperatorNotEqual(gameObject, nullptr);
}

// Nulling module and gameObject is what makes get_isValid return false afterwards, so a result can
// be reused for the next raycast.
void UIRaycastResult::Clear() {
  gameObject = nullptr;
  module = nullptr;
  distance = 0;
  index = 0;
  depth = 0;
  sortingLayer = 0;
  sortingOrder = 0;
  worldPosition = VeltoEngine::Vector3{0, 0, 0};
  // The normal resets to the unit up vector; the other fields go back to zero or null.
  worldNormal = VeltoEngine::Vector3{0, 1, 0};
  screenPosition = VeltoEngine::Vector2{0, 0};
}

ManagedString* UIRaycastResult::ToString() {
  // Returning early also guards the calls through module below, which need a valid one.
  if (!get_isValid()) return MakeManagedString("");
  // This is the camera on the module's own object. It can differ from get_eventCamera, which in
  // PhysicsRaycaster may fall back to the main camera.
  VeltoEngine::Camera* camera = module->GetComponentGeneric<VeltoEngine::Camera>();
  return ManagedStrings::FormatValues(
      "Name: {0}\nmodule: {1}\nmodule camera: {2}\ndistance: {3}\nindex: {4}\ndepth: {5}\nworldNormal: {6}\n"
      "worldPosition: {7}\nscreenPosition: {8}\nmodule.sortOrderPriority: {9}\nmodule.renderOrderPriority: {10}\n"
      "sortingLayer: {11}\nsortingOrder: {12}",
      static_cast<ManagedObject*>(gameObject), static_cast<ManagedObject*>(module), static_cast<ManagedObject*>(camera),
      distance, index, depth, worldNormal, worldPosition, screenPosition, module->get_sortOrderPriority(),
      module->get_renderOrderPriority(), sortingLayer, sortingOrder);
}

// --- UIPointerEventData --------------------------------------------------------------------------

void UIPointerEventData::Init() {
  // Each call creates a new list, so a second Init drops the earlier hovered entries instead of
  // emptying the list that others may still hold.
  hovered = RuntimeApi::New<System::Collections::Generic::List<VeltoEngine::GameObject*>>();
  eligibleForClick = false;
  pointerId = -1;
  useDragThreshold = true;
  dragging = false;
  button = UIPointerButton::Left;
}

void UIPointerEventData::set_pointerPress(VeltoEngine::GameObject* value) {
  // Setting the same object again must not touch lastPress. After A, B, B, lastPress is still A;
  // without this test it would become B. Null counts as a value: A, null, A leaves lastPress null.
  if (VeltoEngine::Object::OperatorEqual(m_PointerPress, value)) return;
  lastPress = m_PointerPress;
  m_PointerPress = value;
}

namespace {
// Gives null when there is no module, so the two camera getters below can be called before any
// raycast has hit.
VeltoEngine::Camera* ModuleCamera(UIRaycasterBase* module) {
  return VeltoEngine::Object::ImplicitToBool(module) ? module->get_eventCamera() : nullptr;
}
}  // namespace

VeltoEngine::Camera* UIPointerEventData::get_enterEventCamera() { return ModuleCamera(pointerCurrentRaycast.module); }

// Uses the raycast stored for the press, so it can differ from get_enterEventCamera once the
// pointer has moved onto something hit by another module.
VeltoEngine::Camera* UIPointerEventData::get_pressEventCamera() { return ModuleCamera(pointerPressRaycast.module); }

// Builds on UIRaycastResult::ToString, so a raycast that hit nothing leaves an empty line under
// its heading.
ManagedString* UIPointerEventData::ToStringBody() {
  return ManagedStrings::FormatValues(
      "position: {0}\ndelta: {1}\neligibleForClick: {2}\npointerEnter: {3}\npointerPress: {4}\nlastPress: {5}\n"
      "pointerDrag: {6}\nuseDragThreshold: {7}\ncurrent raycast:\n{8}\npress raycast:\n{9}",
      position, delta, eligibleForClick, static_cast<ManagedObject*>(pointerEnter),
      static_cast<ManagedObject*>(m_PointerPress), static_cast<ManagedObject*>(lastPress),
      static_cast<ManagedObject*>(pointerDrag), useDragThreshold, pointerCurrentRaycast.ToString(),
      pointerPressRaycast.ToString());
}

// --- UIEventDispatch -----------------------------------------------------------------------------

namespace {
// Builds the delegate that connects an event to one handler method. Operation is a template
// argument, so the lambda captures nothing and each handler type gets its own function with the
// method fixed at compile time.
template <class Handler, class Data, auto Operation>
UIEventFunction<Handler*>* MakeEventFunction() {
  return System::MakeCallableDelegate<UIEventFunction<Handler*>>([](Handler* handler, UIEventDataBase* eventData) {
    // The branch is chosen at compile time. Handlers that take plain UIEventData need only the
    // checked cast to that type; those that take a more specific type, such as UIPointerEventData,
    // go through CastEventData.
    if constexpr (std::is_same_v<Data, UIEventData>) {
      (handler->*Operation)(ManagedCastChecked<UIEventData>(eventData));
    } else {
      (handler->*Operation)(UIEventDispatch::CastEventData<Data*>(eventData));
    }
  });
}
}  // namespace

// Fills the static handlers and the list pool, so it must run before anything reads them. In each
// call the Data argument has to match the parameter of the named method, since the lambda casts
// the event to that type before calling it. For a new event, add its line here with the interface,
// data type and method together.
void UIEventDispatch::StaticCtor() {
  s_PointerEnterHandler =
      MakeEventFunction<IUIPointerEnterHandler, UIPointerEventData, &IUIPointerEnterHandler::OnPointerEnter>();
  s_PointerExitHandler =
      MakeEventFunction<IUIPointerExitHandler, UIPointerEventData, &IUIPointerExitHandler::OnPointerExit>();
  s_PointerDownHandler =
      MakeEventFunction<IUIPointerDownHandler, UIPointerEventData, &IUIPointerDownHandler::OnPointerDown>();
  s_PointerUpHandler = MakeEventFunction<IUIPointerUpHandler, UIPointerEventData, &IUIPointerUpHandler::OnPointerUp>();
  s_PointerClickHandler =
      MakeEventFunction<IUIPointerClickHandler, UIPointerEventData, &IUIPointerClickHandler::OnPointerClick>();
  s_PotentialDragHandler =
      MakeEventFunction<IUIPotentialDragHandler, UIPointerEventData, &IUIPotentialDragHandler::OnPotentialDrag>();
  s_BeginDragHandler = MakeEventFunction<IUIBeginDragHandler, UIPointerEventData, &IUIBeginDragHandler::OnBeginDrag>();
  s_DragHandler = MakeEventFunction<IUIDragHandler, UIPointerEventData, &IUIDragHandler::OnDrag>();
  s_EndDragHandler = MakeEventFunction<IUIEndDragHandler, UIPointerEventData, &IUIEndDragHandler::OnEndDrag>();
  s_DropHandler = MakeEventFunction<IUIDropHandler, UIPointerEventData, &IUIDropHandler::OnDrop>();
  s_ScrollHandler = MakeEventFunction<IUIScrollHandler, UIPointerEventData, &IUIScrollHandler::OnScroll>();
  s_UpdateSelectedHandler =
      MakeEventFunction<IUIUpdateSelectedHandler, UIEventData, &IUIUpdateSelectedHandler::OnUpdateSelected>();
  s_SelectHandler = MakeEventFunction<IUISelectHandler, UIEventData, &IUISelectHandler::OnSelect>();
  s_DeselectHandler = MakeEventFunction<IUIDeselectHandler, UIEventData, &IUIDeselectHandler::OnDeselect>();
  // Move is the one event here that carries UIAxisEventData; the pointer events above use
  // UIPointerEventData, and the select, submit and cancel groups use plain UIEventData.
  s_MoveHandler = MakeEventFunction<IUIMoveHandler, UIAxisEventData, &IUIMoveHandler::OnMove>();
  s_SubmitHandler = MakeEventFunction<IUISubmitHandler, UIEventData, &IUISubmitHandler::OnSubmit>();
  s_CancelHandler = MakeEventFunction<IUICancelHandler, UIEventData, &IUICancelHandler::OnCancel>();
  using HandlerList = System::Collections::Generic::List<IUIEventHandler*>;
  // Empties a pooled list so that handlers gathered for one use do not turn up in the next. It is
  // passed as the second of the pool's two callbacks; the first is left null.
  auto* clear = System::MakeCallableDelegate<System::ActionOf<HandlerList*>>([](HandlerList* list) { list->Clear(); });
  s_HandlerListPool = RuntimeApi::New<VeltoEngine::UI::UIObjectPool<HandlerList*>>(
      static_cast<System::ActionOf<HandlerList*>*>(nullptr), clear);
}

void UIEventDispatch::BuildParentChainBody(VeltoEngine::GameObject* root,
                                           System::Collections::Generic::List<VeltoEngine::Transform*>* chain) {
  // Clearing first lets the caller reuse one list, and means a null root yields an empty chain
  // rather than the previous one.
  chain->Clear();
  if (!VeltoEngine::Object::ImplicitToBool(root)) return;
  // The chain starts with root's own transform and climbs until there is no parent: a label inside
  // a button inside a panel gives label, button, panel.
  for (VeltoEngine::Transform* t = root->get_transform(); VeltoEngine::Object::ImplicitToBool(t); t = t->get_parent())
    chain->Add(t);
}

void UIEventDispatch::LogHandlerException(const ManagedException& e, ManagedObject* handler) {
  // The cast is unchecked, so the caught object has to be a System::Exception.
  auto* exception = reinterpret_cast<System::Exception*>(e.GetObject());
  // The handler goes along as context, cast because it arrives as a plain managed object.
  VeltoEngine::Debug::LogExceptionWithContext(exception, ManagedCast<VeltoEngine::Object>(handler));
}

void UIEventDispatch::LogWrongHandler(ManagedObject* entry, const ManagedClass* expected) {
  // Starting from std::string makes each + join text. With expected class UI.IFoo and an entry of
  // class UI.Bar the text is "Type UI.IFoo expected UI.Bar received." The entry must not be null,
  // as its class is read here.
  const std::string message = std::string("Type ") + expected->m_Namespace + "." + expected->m_Name + " expected " +
                              entry->m_Class->m_Namespace + "." + entry->m_Class->m_Name + " received.";
  // The exception is created only to be logged, not thrown, so control returns to the caller after
  // a mismatched handler.
  auto* exception =
      reinterpret_cast<System::Exception*>(RuntimeApi::NewException(ClassOf<System::Exception>(), message.c_str()));
  VeltoEngine::Debug::LogException(exception);
}

}  // namespace VeltoEngine::EventSystems
