/*
 * Passes input events on to another object, target, as messages. Each handler picks its own on/off
 * flag and message name and boxes a plain value such as a bool or a vector, then Forward decides
 * whether anything is sent.
 */
#include "Game/Toolkits/Widgets/Input/UIForwardEvents.h"

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Input/InputTexts.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UIForwardEvents::Forward(bool flag, const char* name, ManagedObject* argument) {
  // The argument is already boxed by the time this test runs, so a switched-off event still costs
  // the boxing but sends nothing.
  if (!flag || !VE::Present(target)) return;
  // ReceiverOptional lets the target lack a method of that name.
  target->SendMessage(MakeManagedString(name), argument, VE::SendMessageOptions::ReceiverOptional);
}

void UIForwardEvents::OnHover(bool isOver) {
  Forward(onHover, Texts::kOnHover, RuntimeApi::Box(ClassOf<bool>(), &isOver));
}
void UIForwardEvents::OnPress(bool pressed) {
  Forward(onPress, Texts::kOnPress, RuntimeApi::Box(ClassOf<bool>(), &pressed));
}
void UIForwardEvents::OnClick() { Forward(onClick, Texts::kOnClick, nullptr); }
void UIForwardEvents::OnDoubleClick() { Forward(onDoubleClick, Texts::kOnDoubleClick, nullptr); }
void UIForwardEvents::OnSelect(bool selected) {
  Forward(onSelect, Texts::kOnSelect, RuntimeApi::Box(ClassOf<bool>(), &selected));
}
void UIForwardEvents::OnDrag(VE::Vector2 delta) {
  Forward(onDrag, Texts::kOnDrag, RuntimeApi::Box(ClassOf<VE::Vector2>(), &delta));
}
void UIForwardEvents::OnDrop(VE::GameObject* go) { Forward(onDrop, Texts::kOnDrop, go); }
void UIForwardEvents::OnSubmit() { Forward(onSubmit, InputTexts::kOnSubmit, nullptr); }
void UIForwardEvents::OnScroll(float delta) {
  Forward(onScroll, Texts::kOnScroll, RuntimeApi::Box(ClassOf<float>(), &delta));
}

}  // namespace Tarq
