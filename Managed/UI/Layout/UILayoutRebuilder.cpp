/*
 * Finds which rect must be laid out again after a change, queues a task for it, and runs the
 * layout passes. A mark climbs from the changed rect through its parent groups to the topmost one,
 * and a pooled task for that root goes to the canvas update queue. When the task runs, it measures
 * from the children up and applies from the parent down, first for widths and then for heights.
 * Component lists are borrowed from a shared pool and go back on each way out.
 */
#include "Managed/UI/Layout/UILayoutRebuilder.h"

#include <string>

namespace VeltoEngine::UI {

namespace {
using ComponentList = System::Collections::Generic::List<VeltoEngine::Component*>;

bool Alive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

/// The rect's components that implement `Interface`, into `list`.
template <class Interface>
void CollectComponents(VeltoEngine::RectTransform* rect, ComponentList* list) {
  // The same list is refilled for one rect after another, so entries from the last query have to
  // go first.
  list->Clear();
  rect->GetComponentsIntoList(RuntimeApi::GetTypeObject(ClassOf<Interface>()), reinterpret_cast<ManagedObject*>(list));
}

template <class Interface>
Interface* As(VeltoEngine::Component* component) {
  return ManagedCast<Interface>(reinterpret_cast<ManagedObject*>(component));
}

VeltoEngine::RectTransform* AsRect(VeltoEngine::Transform* transform) {
  return ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(transform));
}
}  // namespace

void UILayoutRebuilder::StaticCtor() {
  s_Rebuilders = RuntimeApi::New<UIObjectPool<UILayoutRebuilder*>>(
      static_cast<System::ActionOf<UILayoutRebuilder*>*>(nullptr),
      System::MakeCallableDelegate<System::ActionOf<UILayoutRebuilder*>>(
          [](UILayoutRebuilder* task) { task->Clear(); }));
  // These four delegates call through the cast without a null test. The compute pair may only get
  // components collected as layout elements, and the apply pair those collected as layout
  // controllers.
  s_ComputeHorizontal = System::MakeCallableDelegate<System::ActionOf<VeltoEngine::Component*>>(
      [](VeltoEngine::Component* c) { As<IUILayoutElement>(c)->ComputeHorizontalInput(); });
  s_ComputeVertical = System::MakeCallableDelegate<System::ActionOf<VeltoEngine::Component*>>(
      [](VeltoEngine::Component* c) { As<IUILayoutElement>(c)->ComputeVerticalInput(); });
  s_ApplyHorizontal = System::MakeCallableDelegate<System::ActionOf<VeltoEngine::Component*>>(
      [](VeltoEngine::Component* c) { As<IUILayoutController>(c)->ApplyHorizontalLayout(); });
  s_ApplyVertical = System::MakeCallableDelegate<System::ActionOf<VeltoEngine::Component*>>(
      [](VeltoEngine::Component* c) { As<IUILayoutController>(c)->ApplyVerticalLayout(); });
  s_IsDisabledBehaviour =
      System::MakeCallableDelegate<System::Predicate<VeltoEngine::Component*>>([](VeltoEngine::Component* c) {
        auto* behaviour = ManagedCast<VeltoEngine::Behaviour>(reinterpret_cast<ManagedObject*>(c));
        // Components that are not behaviours cannot be disabled, so they are kept.
        return behaviour != nullptr && !behaviour->get_isActiveAndEnabled();
      });
  VeltoEngine::RectTransform::AddReapplyDrivenPropertiesHandler(
      System::MakeCallableDelegate<VeltoEngine::RectTransform::DrivenPropertiesCallback>(
          [](VeltoEngine::RectTransform* driven) { ReapplyDrivenProperties(driven); }));
}

void UILayoutRebuilder::Initialize(VeltoEngine::RectTransform* controller) {
  m_ToRebuild = controller;
  // The hash is taken once here and stored, so it does not depend on the rect later on.
  m_CachedHashFromTransform = ObjectGetHashCode(reinterpret_cast<ManagedObject*>(controller));
}

void UILayoutRebuilder::Clear() {
  m_ToRebuild = nullptr;
  m_CachedHashFromTransform = 0;
}

// Two tasks are equal when they aim at the same rect, even if they are different pooled objects.
bool UILayoutRebuilder::EqualsBody(ManagedObject* obj) {
  auto* other = ManagedCast<UILayoutRebuilder>(obj);
  return other != nullptr && other->m_ToRebuild == m_ToRebuild;
}

ManagedString* UILayoutRebuilder::ToStringBody() {
  ManagedString* root = m_ToRebuild ? ObjectToString(reinterpret_cast<ManagedObject*>(m_ToRebuild)) : nullptr;
  return MakeManagedString("(Layout Rebuilder for) " + (root ? RuntimeApi::StringToUTF8(root) : std::string()));
}

void UILayoutRebuilder::StripDisabledBehavioursFromListBody(ComponentList* components) {
  components->RemoveAll(s_IsDisabledBehaviour);
}

// Besides answering, this leaves the enabled groups of the parent in the list. A dead parent
// returns before the list is touched.
bool UILayoutRebuilder::ValidLayoutGroupBody(VeltoEngine::RectTransform* parent, ComponentList* comps) {
  if (!Alive(parent)) return false;
  CollectComponents<IUILayoutGroup>(parent, comps);
  StripDisabledBehavioursFromListBody(comps);
  return comps->get_Count() > 0;
}

bool UILayoutRebuilder::ValidControllerBody(VeltoEngine::RectTransform* layoutRoot, ComponentList* comps) {
  if (!Alive(layoutRoot)) return false;
  CollectComponents<IUILayoutController>(layoutRoot, comps);
  StripDisabledBehavioursFromListBody(comps);
  return comps->get_Count() > 0;
}

void UILayoutRebuilder::MarkLayoutForRebuildBody(VeltoEngine::RectTransform* rect) {
  if (!Alive(rect)) return;
  ComponentList* comps = UIListPool<VeltoEngine::Component*>::Get();
  VeltoEngine::RectTransform* layoutRoot = rect;
  // Climbs while the direct parent has an enabled group. If A and B are groups and A holds B,
  // which holds the rect, the root is A. A parent without a group ends the climb, even if another
  // group sits above it.
  for (;;) {
    VeltoEngine::RectTransform* parent = AsRect(layoutRoot->get_parent());
    if (!ValidLayoutGroupBody(parent, comps)) break;
    layoutRoot = parent;
  }
  // With no group above it, the rect is worth queueing only if it has an enabled controller of its
  // own, such as a size fitter.
  if (layoutRoot == rect && !ValidControllerBody(rect, comps)) {
    UIListPool<VeltoEngine::Component*>::Release(comps);
    return;
  }
  MarkLayoutRootForRebuildBody(layoutRoot);
  UIListPool<VeltoEngine::Component*>::Release(comps);
}

void UILayoutRebuilder::MarkLayoutRootForRebuildBody(VeltoEngine::RectTransform* controller) {
  if (!Alive(controller)) return;
  UILayoutRebuilder* task = s_Rebuilders->Get();
  task->Initialize(controller);
  // A task the queue does not accept goes straight back to the pool. An accepted one must stay out
  // of it, or it could be cleared and reused while still queued.
  if (!UICanvasUpdateQueue::TryRegisterForLayoutRebuild(ManagedCast<IUICanvasElement>(task)))
    s_Rebuilders->Release(task);
}

// Skips the queue and finishes the layout before returning. It does not climb either: the pass
// starts at the given rect, so groups above it are not updated.
void UILayoutRebuilder::ForceRebuildLayoutImmediateBody(VeltoEngine::RectTransform* layoutRoot) {
  if (!Alive(layoutRoot)) return;
  UILayoutRebuilder* task = s_Rebuilders->Get();
  task->Initialize(layoutRoot);
  task->Rebuild(UIRebuildStage::Layout);
  s_Rebuilders->Release(task);
}

void UILayoutRebuilder::ReapplyDrivenPropertiesBody(VeltoEngine::RectTransform* driven) {
  MarkLayoutForRebuildBody(driven);
}

void UILayoutRebuilder::Rebuild(UIRebuildStage executing) {
  if (executing != UIRebuildStage::Layout) return;
  // The order of these four steps matters. Widths must be applied before heights are measured,
  // since a height can depend on the width, as in a grid that wraps its cells. Each apply step in
  // turn uses the totals its compute step has just stored.
  PerformLayoutCalculation(m_ToRebuild, s_ComputeHorizontal);
  PerformLayoutControl(m_ToRebuild, s_ApplyHorizontal);
  PerformLayoutCalculation(m_ToRebuild, s_ComputeVertical);
  PerformLayoutControl(m_ToRebuild, s_ApplyVertical);
}

// Works from the parent down, because a child's controllers need the size that the parent has just
// given it.
void UILayoutRebuilder::PerformLayoutControl(VeltoEngine::RectTransform* rect,
                                             System::ActionOf<VeltoEngine::Component*>* action) {
  if (!Alive(rect)) return;
  ComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  CollectComponents<IUILayoutController>(rect, components);
  StripDisabledBehavioursFromListBody(components);
  // A rect without an enabled controller ends the descent, so controllers deeper in that branch
  // are not reached from this root.
  if (components->get_Count() > 0) {
    // Self-sizing controllers first, so groups place children inside the final size.
    for (int32_t i = 0; i < components->get_Count(); ++i)
      if (As<IUILayoutSelfController>(components->get_Item(i))) action->Invoke(components->get_Item(i));
    for (int32_t i = 0; i < components->get_Count(); ++i)
      if (!As<IUILayoutSelfController>(components->get_Item(i))) action->Invoke(components->get_Item(i));
    for (int32_t i = 0; i < rect->get_childCount(); ++i) PerformLayoutControl(AsRect(rect->GetChild(i)), action);
  }
  UIListPool<VeltoEngine::Component*>::Release(components);
}

void UILayoutRebuilder::PerformLayoutCalculation(VeltoEngine::RectTransform* rect,
                                                 System::ActionOf<VeltoEngine::Component*>* action) {
  if (!Alive(rect)) return;
  // Each level borrows its own list, since this one is still needed after the calls for the
  // children return.
  ComponentList* components = UIListPool<VeltoEngine::Component*>::Get();
  CollectComponents<IUILayoutElement>(rect, components);
  StripDisabledBehavioursFromListBody(components);
  // The descent also ends at a rect without an enabled layout element, and nothing below it is
  // measured in this pass.
  if (components->get_Count() > 0) {
    // Children first, so a group sees its children's sizes.
    for (int32_t i = 0; i < rect->get_childCount(); ++i) PerformLayoutCalculation(AsRect(rect->GetChild(i)), action);
    for (int32_t i = 0; i < components->get_Count(); ++i) action->Invoke(components->get_Item(i));
  }
  UIListPool<VeltoEngine::Component*>::Release(components);
}

}  // namespace VeltoEngine::UI
