#include "Game/Screens/LoginChooserScreen.h"

#include "Game/Flow/ScreenStack.h"
#include "Game/Screens/AccountForm.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;

// The button places: three choices on a Chinese system, else two placed symmetrically.
const VE::Vector3 kGuestPlaceOfThree{-258.0f, 10.0f, 0.0f};
const VE::Vector3 kEmailPlaceOfThree{228.0f, 10.0f, 0.0f};
const VE::Vector3 kGuestPlaceOfTwo{-180.0f, 10.0f, 0.0f};
const VE::Vector3 kEmailPlaceOfTwo{180.0f, 10.0f, 0.0f};
// Two choices have room for wide buttons; three keep the prefab's narrow width, which holds the
// outer two (at -258 and 228) inside the panel's frame.
constexpr int32_t kButtonWidthOfTwo = 200;
// A button's label keeps this margin inside its button.
constexpr int32_t kLabelMargin = 6;

void Place(VE::GameObject* button, VE::Vector3 place) {
  if (VE::Present(button)) button->get_transform()->set_localPosition(place);
}

// The button's sprite and the label on it made `width` wide.
void Widen(VE::GameObject* button, int32_t width) {
  if (!VE::Present(button)) return;
  if (auto* sprite = button->GetComponentGeneric<Tarq::UISprite>(); VE::Present(sprite)) sprite->SetWidth(width);
  if (auto* label = button->GetComponentInChildrenGeneric<Tarq::UILabel>(); VE::Present(label))
    label->SetWidth(width - kLabelMargin);
}
}  // namespace

LoginChooserScreen* LoginChooserScreen::GetInstance() {
  if (!VE::Present(Instance)) Instance = VE::Object::FindObjectOfTypeGeneric<LoginChooserScreen>();
  return VE::Present(Instance) ? Instance : nullptr;
}

void LoginChooserScreen::ShowChoices() {
  LoginChooserScreen* screen = GetInstance();
  if (!screen) return;
  if (VE::Present(screen->choicePanel)) screen->choicePanel->SetActive(true);
  if (VE::Present(screen->accountForm)) screen->accountForm->get_gameObject()->SetActive(false);
}

void LoginChooserScreen::Start() {
  if (!VE::Present(Instance)) Instance = this;
  Tarq::AddClick(guestButton, [this] { OnGuestClicked(); });
  Tarq::AddClick(phoneButton, [this] { OnPhoneClicked(); });
  Tarq::AddClick(emailButton, [this] { OnEmailClicked(); });
  Tarq::AddClick(closeButton, [this] { OnCloseClicked(); });
  GameSettings* settings = GameSettings::GetInstance();
  if (!VE::Present(settings)) return;
  const bool chinese = settings->IsChineseSystemLanguage();
  Place(guestButton, chinese ? kGuestPlaceOfThree : kGuestPlaceOfTwo);
  Place(emailButton, chinese ? kEmailPlaceOfThree : kEmailPlaceOfTwo);
  if (!chinese) {
    Widen(guestButton, kButtonWidthOfTwo);
    Widen(emailButton, kButtonWidthOfTwo);
  }
  if (VE::Present(phoneButton)) phoneButton->SetActive(chinese);
}

void LoginChooserScreen::OnEnable() {
  // The screen opened first (from its prefab) is the one the class-wide calls reach.
  if (!VE::Present(Instance)) Instance = this;
  if (Instance == this) ShowChoices();
}

void LoginChooserScreen::OnGuestClicked() {
  PlayerAccount::SetSavedField3(VE::SystemInfo::get_deviceUniqueIdentifier());
  ScreenStack::CloseScreen(nullptr);
  if (onSignedIn) onSignedIn->Invoke();
}

void LoginChooserScreen::OpenForm(ContactKind kind) {
  if (!VE::Present(accountForm)) return;
  accountForm->get_gameObject()->SetActive(true);
  accountForm->SetContactKind(kind);
  accountForm->onClose =
      System::MakeCallableDelegate<System::ActionOf<int32_t>>([this](int32_t ok) { OnFormClosed(ok); });
  if (VE::Present(choicePanel)) choicePanel->SetActive(false);
}

void LoginChooserScreen::OnPhoneClicked() { OpenForm(ContactKind::Phone); }

void LoginChooserScreen::OnEmailClicked() { OpenForm(ContactKind::Email); }

void LoginChooserScreen::OnFormClosed(int32_t ok) {
  ScreenStack::CloseScreen(nullptr);
  if (ok != 0 && onSignedIn) onSignedIn->Invoke();
}

void LoginChooserScreen::OnCloseClicked() { ScreenStack::CloseScreen(nullptr); }

}  // namespace Game
