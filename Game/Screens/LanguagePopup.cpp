/*
 * Fills a drop-down with the languages that GameRoot::LoadSavedLanguage returns, preselects the
 * current one and hands the player's pick to GameRoot::SetLanguage. Update keeps the shown entry
 * in step when the language changes elsewhere.
 */
#include "Game/Screens/LanguagePopup.h"

#include "Game/Screens/GameRoot.h"
#include "Game/Flow/Localization.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
}  // namespace

void LanguagePopup::Awake() {
  popup = get_gameObject()->GetComponentGeneric<Tarq::UIPopupList>();
  if (!VE::Present(popup)) popup = nullptr;
  Fill();
}

void LanguagePopup::Fill() {
  if (!popup) return;
  ManagedArrayOf<ManagedString*>* names = GameRoot::LoadSavedLanguage();
  if (!names) return;
  popup->Clear();
  for (size_t i = 0; i < names->GetLength(); ++i) popup->AddItem(names->Data()[i]);
  // The change handler joins only at start, so this preselection switches nothing.
  popup->set_value(Tarq::Localization::get_language());
}

void LanguagePopup::Update() {
  // The list is left alone while it is the current one, so a pick being handled is not
  // overwritten.
  if (!popup || Tarq::UIPopupList::current == popup) return;
  ManagedString* language = Tarq::Localization::currentLanguage;
  if (language && !ManagedStrings::Equals(popup->selectedItem, language)) popup->selectedItem = language;
}

void LanguagePopup::Start() {
  if (!popup) return;
  // One delegate serves all instances: it captures nothing and finds the list that fired through
  // UIPopupList::current.
  if (!s_OnChosen) s_OnChosen = System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([] { OnLanguageChosen(); });
  Tarq::EventDelegate::Add(popup->onChange, s_OnChosen);
}

void LanguagePopup::OnLanguageChosen() {
  Tarq::UIPopupList* current = Tarq::UIPopupList::current;
  if (!VE::Present(current)) return;
  GameRoot::SetLanguage(current->get_value());
}

}  // namespace Game
