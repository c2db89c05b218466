/*
 * Keeps a widget's setting in PlayerPrefs between runs. Awake looks for a popup list, a toggle or
 * a progress bar on the same object; OnEnable restores the stored value and subscribes a handler
 * that saves each later change. With none of them, the object is treated as a group of child
 * toggles: the name of the checked one is stored when the object is disabled. All paths share the
 * key from get_key.
 */
#include "Game/Toolkits/Widgets/Interaction/UISavedOption.h"

#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// The start of the key of an option saved without a key name; the object's name follows.
constexpr char kSavedOptionKeyPrefix[] = "Saved option: ";
}  // namespace

// Without a key name, renaming the object starts a new entry, and objects of the same name share
// one.
ManagedString* UISavedOption::get_key() {
  if (keyName != nullptr && keyName->GetLength() != 0) return keyName;
  return ManagedStrings::FormatValues("{0}{1}", kSavedOptionKeyPrefix, get_gameObject()->get_name());
}

void UISavedOption::Awake() {
  VE::GameObject* go = get_gameObject();
  list = go->GetComponentGeneric<UIPopupList>();
  check = go->GetComponentGeneric<UIToggle>();
  slider = go->GetComponentGeneric<UIProgressBar>();
}

void UISavedOption::OnEnable() {
  // Created once and kept, so that OnDisable removes the same delegates that were added here.
  if (!listHandler) {
    listHandler = System::MakeCallableDelegate<EventDelegate::Callback>([this] { SaveSelection(); });
    checkHandler = System::MakeCallableDelegate<EventDelegate::Callback>([this] { SaveState(); });
    sliderHandler = System::MakeCallableDelegate<EventDelegate::Callback>([this] { SaveProgress(); });
  }
  if (VE::Present(list)) {
    EventDelegate::Add(list->onChange, listHandler);
    ManagedString* stored = VE::PlayerPrefs::GetStringOrEmpty(get_key());
    // An empty result means nothing was stored, and the list keeps its value.
    if (stored->GetLength() != 0) list->set_value(stored);
    return;
  }
  if (VE::Present(check)) {
    EventDelegate::Add(check->onChange, checkHandler);
    // With nothing stored, the toggle's own starting state is the default.
    check->SetValue(VE::PlayerPrefs::GetInt(get_key(), check->startsActive ? 1 : 0) != 0);
    return;
  }
  if (VE::Present(slider)) {
    EventDelegate::Add(slider->onChange, sliderHandler);
    slider->Set(VE::PlayerPrefs::GetFloat(get_key(), slider->GetValue()), true);
    return;
  }
  ManagedString* stored = VE::PlayerPrefs::GetStringOrEmpty(get_key());
  ManagedArrayOf<UIToggle*>* toggles = get_gameObject()->GetComponentsInChildrenGeneric<UIToggle>(true);
  for (int32_t i = 0; toggles && i < int32_t(toggles->Length()); ++i) {
    UIToggle* toggle = (*toggles)[i];
    // The child whose name was stored is switched on and the others off.
    toggle->SetValue(ManagedStrings::Equals(toggle->get_gameObject()->get_name(), stored));
  }
}

void UISavedOption::OnDisable() {
  if (VE::Present(check)) {
    EventDelegate::Remove(check->onChange, checkHandler);
    return;
  }
  if (VE::Present(list)) {
    EventDelegate::Remove(list->onChange, listHandler);
    return;
  }
  if (VE::Present(slider)) {
    EventDelegate::Remove(slider->onChange, sliderHandler);
    return;
  }
  ManagedArrayOf<UIToggle*>* toggles = get_gameObject()->GetComponentsInChildrenGeneric<UIToggle>(true);
  for (int32_t i = 0; toggles && i < int32_t(toggles->Length()); ++i) {
    UIToggle* toggle = (*toggles)[i];
    // Only the first checked toggle is stored.
    if (toggle->GetValue()) {
      VE::PlayerPrefs::SetString(get_key(), toggle->get_gameObject()->get_name());
      return;
    }
  }
}

// The list is taken from current, which is set while its callbacks run.
void UISavedOption::SaveSelection() {
  UIPopupList* current = UIPopupList::current;
  if (current) VE::PlayerPrefs::SetString(get_key(), current->get_value());
}

void UISavedOption::SaveState() {
  UIToggle* current = UIToggle::current;
  if (current) VE::PlayerPrefs::SetInt(get_key(), current->GetValue() ? 1 : 0);
}

void UISavedOption::SaveProgress() {
  UIProgressBar* current = UIProgressBar::current;
  if (current) VE::PlayerPrefs::SetFloat(get_key(), current->get_value());
}

}  // namespace Tarq
