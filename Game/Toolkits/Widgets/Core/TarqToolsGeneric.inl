// Bodies of TarqTools's members that are generic over a component type.
#pragma once

namespace Tarq {

template <class T>
void TarqTools::CallOnComponentsBody(VeltoEngine::GameObject* target, ManagedString* methodName) {
  if (!target) RuntimeApi::RaiseNullReferenceException();
  ManagedArrayOf<T>* components = target->template GetComponentsGeneric<std::remove_pointer_t<T>>();
  if (!components) return;
  for (int32_t i = 0; i < components->Length(); ++i) InvokeByName((*components)[size_t(i)], methodName);
}

template <class T>
void TarqTools::CallOnHierarchyBody(VeltoEngine::GameObject* root, ManagedString* methodName) {
  if (!root) RuntimeApi::RaiseNullReferenceException();
  CallOnComponents<T>(root, methodName);
  VeltoEngine::Transform* t = root->get_transform();
  for (int32_t i = 0; i < t->get_childCount(); ++i) CallOnHierarchy<T>(t->GetChild(i)->get_gameObject(), methodName);
}

template <class T>
T TarqTools::AddChildComponentBody(VeltoEngine::GameObject* parent) {
  VeltoEngine::GameObject* child = AddChild(parent);
  child->set_name(CachedTypeName(VeltoEngine::Object::TypeObjectOf<std::remove_pointer_t<T>>()));
  return child->template AddComponentGeneric<std::remove_pointer_t<T>>();
}

template <class T>
T TarqTools::GetOrAddComponentBody(VeltoEngine::GameObject* target) {
  if (!target) RuntimeApi::RaiseNullReferenceException();
  T found = target->template GetComponentGeneric<std::remove_pointer_t<T>>();
  return VeltoEngine::Present(found) ? found : target->template AddComponentGeneric<std::remove_pointer_t<T>>();
}

template <class T>
T TarqTools::AddChildWidgetBody(VeltoEngine::GameObject* parent, int32_t depth) {
  if (depth == 2147483647) depth = CalculateNextDepth(parent);
  T widget = AddChildComponent<T>(parent);
  SetWidgetSizeAndDepth(AsWidget(widget), depth);
  return widget;
}

template <class T>
T TarqTools::DrawWidgetByIdBody(ManagedString* id, System::ActionOf<T>* init) {
  using Widget = std::remove_pointer_t<T>;
  if (UIWidget* existing = FindImmediateWidget(id)) return ManagedCastChecked<Widget>(existing);
  T widget = AddChildWidget<T>(ImmediateRoot(), 2147483647);
  widget->get_gameObject()->set_name(id);
  KeepImmediateWidget(id, AsWidget(widget));
  if (init) init->Invoke(widget);
  return widget;
}

}  // namespace Tarq
