/*
 * Keeps an on/off control, its graphic and its group in step. SetIsOn is the centre: it stores the
 * value, lets the group switch the other members off, fades the graphic and then tells listeners.
 * Enabling and disabling go through JoinGroup. The group walks its list of members and relies on
 * SetIsOn for the rule that one stays on unless switching off is allowed.
 */
#include "Managed/UI/Widgets/UIToggle.h"

#include "Managed/Engine/Canvas.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::UI {

namespace ES = VeltoEngine::EventSystems;

// --- toggle --------------------------------------------------------------------------------------

void Toggle::SetIsOn(bool value, bool sendCallback) {
  // An unchanged value stops here, with no fade and no callback.
  if (m_IsOn == value) return;
  // Stored before the group is called, so that AnyOn already counts this toggle while the others
  // are being switched off.
  m_IsOn = value;
  if (VeltoEngine::Present(m_Group) && IsActive()) {
    if (m_IsOn) {
      m_Group->TurnOffOthers(this);
    } else if (!m_Group->AnyOn() && !m_Group->get_allowSwitchOff()) {
      // This was the last toggle on in a group that needs one, so it goes back on. Listeners are
      // still invoked below, with true.
      m_IsOn = true;
      m_Group->TurnOffOthers(this);
    }
  }
  ShowState(toggleTransition == UIToggleTransition::None);
  if (sendCallback) onValueChanged->Invoke(m_IsOn);
}

// With setMemberValue false, m_Group keeps its value and only the group's member list changes.
void Toggle::JoinGroup(ToggleGroup* newGroup, bool setMemberValue) {
  ToggleGroup* oldGroup = m_Group;
  if (VeltoEngine::Present(m_Group)) m_Group->RemoveToggle(this);
  if (setMemberValue) m_Group = newGroup;
  if (VeltoEngine::Present(m_Group) && IsActive()) m_Group->AddToggle(this);
  if (VeltoEngine::Present(newGroup) && VeltoEngine::Object::OperatorNotEqual(newGroup, oldGroup) && m_IsOn &&
      IsActive())
    m_Group->TurnOffOthers(this);
}

void Toggle::ShowState(bool instant) {
  if (!VeltoEngine::Present(graphic)) return;
  graphic->FadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : kFadeDuration, true);
}

void Toggle::OnPointerClickBody(ES::UIPointerEventData* eventData) {
  if (eventData->button != ES::UIPointerButton::Left) return;
  Flip();
}

void Toggle::OnEnableBody() {
  Selectable::OnEnableBody();
  JoinGroup(m_Group, false);
  ShowState(true);
}

void Toggle::OnDisableBody() {
  JoinGroup(nullptr, false);
  Selectable::OnDisableBody();
}

void Toggle::OnDidApplyAnimationPropertiesBody() {
  // The graphic's alpha still shows the state before the animation wrote m_IsOn. With m_IsOn true
  // and alpha 0, visible is false: m_IsOn is put back to false so that SetIsOn(true) sees a change
  // and runs in full.
  if (VeltoEngine::Present(graphic)) {
    const bool visible = !VeltoEngine::Mathf::NearlyEqual(graphic->get_canvasRenderer()->GetColor().a, 0.0f);
    if (m_IsOn != visible) {
      m_IsOn = visible;
      SetIsOn(!visible, true);
    }
  }
  Selectable::OnDidApplyAnimationPropertiesBody();
}

// --- group ---------------------------------------------------------------------------------------

void ToggleGroup::CheckMembership(Toggle* toggle) {
  // A null toggle is refused as well, and is named "null" in the message.
  if (toggle && m_Toggles->Contains(toggle)) return;
  const std::string toggleText = toggle ? RuntimeApi::StringToUTF8(toggle->ToString()) : std::string("null");
  const std::string groupText = RuntimeApi::StringToUTF8(ToString());
  RuntimeApi::RaiseArgumentException("toggle",
                                     ("Toggle " + toggleText + " is not part of ToggleGroup " + groupText).c_str());
}

void ToggleGroup::TurnOffOthers(Toggle* toggle) {
  CheckMembership(toggle);
  for (int32_t i = 0; i < m_Toggles->get_Count(); ++i) {
    Toggle* other = m_Toggles->get_Item(i);
    if (other == toggle) continue;
    other->set_isOn(false);
  }
}

bool ToggleGroup::AnyOn() {
  for (int32_t i = 0; i < m_Toggles->get_Count(); ++i)
    if (m_Toggles->get_Item(i)->get_isOn()) return true;
  return false;
}

CoroutineBody ToggleGroup::TogglesOnBody() {
  for (int32_t i = 0; i < m_Toggles->get_Count(); ++i) {
    Toggle* toggle = m_Toggles->get_Item(i);
    // The caller runs between yields, so a later toggle is tested with the state it has by then.
    if (toggle->get_isOn()) co_yield toggle;
  }
}

void ToggleGroup::TurnAllOff() {
  const bool oldAllowSwitchOff = m_AllowSwitchOff;
  // Lifts the rule in SetIsOn that would turn the last toggle back on, and is restored after the
  // loop.
  m_AllowSwitchOff = true;
  for (int32_t i = 0; i < m_Toggles->get_Count(); ++i) m_Toggles->get_Item(i)->set_isOn(false);
  m_AllowSwitchOff = oldAllowSwitchOff;
}

}  // namespace VeltoEngine::UI
