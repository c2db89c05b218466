/*
 * Collects UI elements that need a layout or graphic rebuild in two indexed sets and works both
 * off in one pass, run from the canvas will-render callback that get_instanceBody hooks up. A pass
 * drops destroyed elements, sorts the layout queue by depth in the hierarchy, runs the layout
 * stages, lets the registered clippers cull, then runs the graphic stages. While a queue is being
 * walked, its pass flag makes the register and unregister methods refuse changes that would
 * disturb the walk. The clipper registry is a separate lazily created singleton that the pass
 * calls between its two halves.
 */
#include "Managed/UI/Core/UICanvasUpdate.h"

#include <algorithm>
#include <string>

namespace VeltoEngine::UI {

namespace {
using ElementSet = UIIndexedSet<IUICanvasElement*>;

// Reinterprets the pointer without adjusting it, so it relies on an interface pointer holding the
// object's own address.
ManagedObject* AsObject(IUICanvasElement* element) { return reinterpret_cast<ManagedObject*>(element); }

/// The element's own text, for the error lines that name it.
std::string ElementText(IUICanvasElement* element) {
  ManagedString* text = ObjectToString(AsObject(element));
  return text ? RuntimeApi::StringToUTF8(text) : std::string("null");
}

void LogElementError(IUICanvasElement* element, const char* what) {
  VeltoEngine::Debug::LogError(MakeManagedString(ElementText(element) + what));
}
}  // namespace

void UICanvasUpdateQueue::StaticCtor() {
  s_SortLayoutFunction = System::MakeCallableDelegate<System::Comparison<IUICanvasElement*>>(
      [](IUICanvasElement* x, IUICanvasElement* y) { return SortLayoutList(x, y); });
}

void UICanvasUpdateQueue::Ctor() {
  m_LayoutQueue = RuntimeApi::New<ElementSet>();
  m_GraphicQueue = RuntimeApi::New<ElementSet>();
  m_ParentCounts = RuntimeApi::New<System::Collections::Generic::Dictionary<IUICanvasElement*, int32_t>>();
}

UICanvasUpdateQueue* UICanvasUpdateQueue::get_instanceBody() {
  if (!s_Instance) {
    // The instance is stored before the handler is added, and the handler reads s_Instance when it
    // fires instead of capturing a pointer.
    s_Instance = RuntimeApi::New<UICanvasUpdateQueue>();
    VeltoEngine::Canvas::AddWillRenderHandler(
        System::MakeCallableDelegate<VeltoEngine::Canvas::WillRenderCallback>([] { s_Instance->RunRebuildPass(); }));
  }
  return s_Instance;
}

// Allowed even during the layout pass: the running stage still reaches the new element, as do
// later stages, but it misses the sort and any stage already finished.
bool UICanvasUpdateQueue::InternalRegisterForLayoutRebuild(IUICanvasElement* element) {
  return LayoutQueue()->AddUnique(element);
}

bool UICanvasUpdateQueue::InternalRegisterForGraphicRebuild(IUICanvasElement* element) {
  // Refused only while graphic stages run. An element registered during layout or culling is still
  // rebuilt in the same pass.
  if (m_InGraphicPass) {
    LogElementError(element, kGraphicAddMessage);
    return false;
  }
  return GraphicQueue()->AddUnique(element);
}

void UICanvasUpdateQueue::InternalUnregisterForRebuild(IUICanvasElement* element) {
  if (!element) RuntimeApi::RaiseArgumentNullException("element");
  // The two halves are independent: during the layout pass the element stays in the layout queue
  // but is still taken out of the graphic one. Removing from a queue under a forward walk would
  // move its last element into a slot already visited, and that element would be skipped.
  if (m_InLayoutPass) {
    LogElementError(element, kRemoveMessage);
  } else {
    element->LayoutRebuildDone();
    LayoutQueue()->Remove(element);
  }
  if (m_InGraphicPass) {
    LogElementError(element, kRemoveMessage);
  } else {
    element->GraphicRebuildDone();
    GraphicQueue()->Remove(element);
  }
}

// Elements that are engine objects must also pass the engine's liveness test; others count as
// valid whenever they are non-null.
bool UICanvasUpdateQueue::ObjectValidForUpdateBody(IUICanvasElement* element) {
  if (!element) return false;
  if (auto* engineObject = ManagedCast<VeltoEngine::Object>(AsObject(element)))
    return VeltoEngine::Object::ImplicitToBool(engineObject);
  return true;
}

// Counts ancestors: a root gives 0, its grandchild 2, and a null or destroyed transform 0.
int32_t UICanvasUpdateQueue::ParentCountBody(VeltoEngine::Transform* child) {
  if (!VeltoEngine::Object::ImplicitToBool(child)) return 0;
  int32_t count = 0;
  for (VeltoEngine::Transform* parent = child->get_parent(); VeltoEngine::Object::ImplicitToBool(parent);
       parent = parent->get_parent())
    ++count;
  return count;
}

int32_t UICanvasUpdateQueue::CachedParentCount(IUICanvasElement* element) {
  int32_t count = 0;
  if (m_ParentCounts->TryGetValue(element, count)) return count;
  return ParentCount(element->get_transform());
}

// Ascending by ancestor count, so shallow elements come first: a root (0) against a grandchild (2)
// gives -2. The counts are never negative, so the subtraction cannot overflow.
int32_t UICanvasUpdateQueue::SortLayoutListBody(IUICanvasElement* x, IUICanvasElement* y) {
  if (s_Instance) return s_Instance->CachedParentCount(x) - s_Instance->CachedParentCount(y);
  return ParentCount(x->get_transform()) - ParentCount(y->get_transform());
}

void UICanvasUpdateQueue::CleanInvalidItems() {
  // Walked backwards: a removal moves the last element into the gap, already looked at.
  for (int32_t i = LayoutQueue()->get_Count() - 1; i >= 0; --i) {
    IUICanvasElement* item = LayoutQueue()->get_Item(i);
    if (!item) {
      LayoutQueue()->RemoveAt(i);
    } else if (item->IsDestroyed()) {
      LayoutQueue()->RemoveAt(i);
      item->LayoutRebuildDone();
    }
  }
  for (int32_t i = GraphicQueue()->get_Count() - 1; i >= 0; --i) {
    IUICanvasElement* item = GraphicQueue()->get_Item(i);
    if (!item) {
      GraphicQueue()->RemoveAt(i);
    } else if (item->IsDestroyed()) {
      GraphicQueue()->RemoveAt(i);
      item->GraphicRebuildDone();
    }
  }
}

void UICanvasUpdateQueue::RunStage(UIIndexedSet<IUICanvasElement*>* queue, UIRebuildStage stage) {
  // The count is read afresh: elements queued by a running stage are reached in the same loop.
  for (int32_t j = 0; j < queue->get_Count(); ++j) {
    IUICanvasElement* element = queue->get_Item(j);
    // Checked right before each Rebuild, because an earlier element's rebuild may have destroyed
    // this one.
    if (!ObjectValidForUpdate(element)) continue;
    // Caught per element, so that one failing Rebuild neither ends the stage nor leaves the queue
    // uncleared and the pass flag set.
    try {
      element->Rebuild(stage);
    } catch (const ManagedException& e) {
      auto* exception = reinterpret_cast<System::Exception*>(e.GetObject());
      VeltoEngine::Debug::LogExceptionWithContext(exception, element->get_transform());
    }
  }
}

void UICanvasUpdateQueue::RunRebuildPass() {
  CleanInvalidItems();

  m_InLayoutPass = true;
  for (int32_t i = 0; i < LayoutQueue()->get_Count(); ++i) {
    IUICanvasElement* element = LayoutQueue()->get_Item(i);
    // Counts are worked out once per element, sparing the comparer a walk up the parents on each
    // comparison.
    m_ParentCounts->set_Item(element, ParentCount(element->get_transform()));
  }
  LayoutQueue()->Sort(s_SortLayoutFunction);
  // Dropped straight after the sort, since reparenting during a rebuild would make the counts
  // stale.
  m_ParentCounts->Clear();
  // Every element goes through one stage before the next stage starts.
  for (int32_t stage = static_cast<int32_t>(UIRebuildStage::BeforeLayout);
       stage <= static_cast<int32_t>(UIRebuildStage::AfterLayout); ++stage)
    RunStage(LayoutQueue(), static_cast<UIRebuildStage>(stage));
  // The flag is still set here, so an unregister call made from the callback cannot alter the
  // queue under this loop.
  for (int32_t i = 0; i < LayoutQueue()->get_Count(); ++i) LayoutQueue()->get_Item(i)->LayoutRebuildDone();
  LayoutQueue()->Clear();
  m_InLayoutPass = false;

  // Runs after layout has settled and before m_InGraphicPass is set, so graphic rebuilds requested
  // while clipping are accepted and done below.
  UIClipperRegistry::get_instance()->Cull();

  m_InGraphicPass = true;
  for (int32_t stage = static_cast<int32_t>(UIRebuildStage::BeforeRender);
       stage <= static_cast<int32_t>(UIRebuildStage::LateBeforeRender); ++stage)
    RunStage(GraphicQueue(), static_cast<UIRebuildStage>(stage));
  for (int32_t i = 0; i < GraphicQueue()->get_Count(); ++i) GraphicQueue()->get_Item(i)->GraphicRebuildDone();
  GraphicQueue()->Clear();
  m_InGraphicPass = false;
}

void UIClipperRegistry::Ctor() { m_Clippers = RuntimeApi::New<UIIndexedSet<IUIClipper*>>(); }

UIClipperRegistry* UIClipperRegistry::get_instance() {
  if (!s_Instance) s_Instance = RuntimeApi::New<UIClipperRegistry>();
  return s_Instance;
}

void UIClipperRegistry::Register(IUIClipper* c) {
  if (!c) return;
  get_instance()->Clippers()->AddUnique(c);
}

void UIClipperRegistry::Unregister(IUIClipper* c) { get_instance()->Clippers()->Remove(c); }

void UIClipperRegistry::Cull() {
  for (int32_t i = 0; i < Clippers()->get_Count(); ++i) Clippers()->get_Item(i)->ApplyClipping();
}

}  // namespace VeltoEngine::UI
