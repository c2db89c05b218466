/*
 * Shows the player's summary and drives the dialog where a code is typed in. The panel fills its
 * labels from PlayerData in one pass, and while enabled it also listens for coin and gem changes,
 * so those two labels follow the account between full refreshes. Both paths write the same decimal
 * text, which is how a change event can tell that its value is already on show. The code dialog
 * checks only for empty input and leaves requesting and submitting codes to HomeScreen.
 */
#include "Game/Screens/PlayerSummaryPanel.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/PopEffect.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace keys = game_content::localisation;

// A record carries the currencies whether they changed or not: only a value the label does not
// show yet pops (shown at once, so that the records of one frame pop it once, however many).
void PopCurrency(Tarq::UILabel* label, int32_t value) {
  if (!VE::Present(label)) return;
  ManagedString* shown = home_texts::Decimal(value);
  // The label's own text serves as the memory of the last value. With "100" on show, an event
  // carrying 100 stops here, while 120 is written, popped and sounded.
  if (ManagedStrings::Equals(label->GetText(), shown)) return;
  label->SetText(shown);
  PopEffect::Play(label->get_gameObject(), false);
  home_texts::Sound(game_content::sounds::kReward);
}

}  // namespace

// Each handler is made once and kept in a field, because OnDisable must hand back the very
// delegate that was added. A later enable reuses it. The handlers read the balance when they run,
// so they hold no old value.
void PlayerSummaryPanel::OnEnable() {
  if (!currencyAHandler)
    currencyAHandler = System::MakeCallableDelegate<System::Action>(
        [this] { PopCurrency(currencyALabel, PlayerData::GetInstance()->Coins()); });
  if (!currencyBHandler)
    currencyBHandler = System::MakeCallableDelegate<System::Action>(
        [this] { PopCurrency(currencyBLabel, PlayerData::GetInstance()->Gems()); });
  PlayerData* player = PlayerData::GetInstance();
  player->AddCoinsChanged(currencyAHandler);
  player->AddGemsChanged(currencyBHandler);
}

// Mirrors OnEnable, so a disabled panel gets no currency events and enabling it again does not
// register a handler twice. The null tests cover a disable that comes before the handlers exist.
void PlayerSummaryPanel::OnDisable() {
  PlayerData* player = PlayerData::GetInstance();
  if (currencyAHandler) player->RemoveCoinsChanged(currencyAHandler);
  if (currencyBHandler) player->RemoveGemsChanged(currencyBHandler);
}

// Builds the text in a fixed order: benefit A, benefit B, then VIP. A benefit with zero or
// negative days left adds no entry of its own.
ManagedString* PlayerSummaryPanel::BenefitsText(int32_t benefitADays, int32_t benefitBDays, int32_t vipDays) {
  ManagedString* text = MakeManagedString("");
  ManagedString* separator = MakeManagedString(game_content::texts::kSummaryLineSeparator);
  // An entry is the localized name followed by the days in brackets, so a name "Bonus" with 3 days
  // left reads "Bonus (3)".
  auto line = [](const char* key, int32_t days) {
    return ManagedStrings::FormatValues("{0} ({1})", home_texts::Text(key), days);
  };
  if (benefitADays > 0) text = ManagedStrings::Concat(text, line(keys::kBenefitA, benefitADays));
  if (text->GetLength() > 0) text = ManagedStrings::Concat(text, separator);
  if (benefitBDays > 0) text = ManagedStrings::Concat(text, line(keys::kBenefitB, benefitBDays));
  if (text->GetLength() > 0) text = ManagedStrings::Concat(text, separator);
  if (vipDays > 0) text = ManagedStrings::Concat(text, line(keys::kVipBenefit, vipDays));
  return text;
}

// Writes the currency labels directly, without the pop or sound of PopCurrency. A change event
// that then brings the same amounts finds them on show and stays quiet.
void PlayerSummaryPanel::Refresh() {
  PlayerData* player = PlayerData::GetInstance();
  if (VE::Present(nameLabel)) {
    // The server's name is shown as it is (its brackets are not read as label markup); the VIP
    // decoration's colour tints the label instead of wrapping the name in markup.
    nameLabel->supportEncoding = false;
    // PurchaseDialog reads the same flag to detect a first naming, so a player who has still to
    // choose a name gets an empty label here.
    nameLabel->SetText(player->hideNameFlag || !player->displayName ? MakeManagedString("") : player->displayName);
    // The colour is set on both branches, so a label tinted earlier turns white again once the
    // player is no longer VIP.
    nameLabel->SetColor(player->IsVip()
                            ? Tarq::TarqText::ParseColor(MakeManagedString(game_content::texts::kVipPrefix), 1)
                            : VE::Color::White());
  }
  if (VE::Present(currencyALabel)) currencyALabel->SetText(home_texts::Decimal(player->Coins()));
  if (VE::Present(currencyBLabel)) currencyBLabel->SetText(home_texts::Decimal(player->Gems()));
  if (VE::Present(levelLabel)) levelLabel->SetText(LevelText(PlayerData::LevelOf(player->experience)));
  if (VE::Present(rankPointsLabel)) rankPointsLabel->SetText(home_texts::Decimal(player->rankPoints));
  if (VE::Present(avatarSprite)) {
    avatarSprite->SetSpriteName(ManagedStrings::Concat(player->avatarName ? player->avatarName : MakeManagedString(""),
                                                       MakeManagedString(game_content::texts::kSummaryAvatarSuffix)));
    avatarSprite->MakePixelPerfect();
  }
  if (VE::Present(benefitsLabel))
    benefitsLabel->SetText(BenefitsText(player->BenefitADaysLeft(), player->BenefitBDaysLeft(), player->VipDaysLeft()));
}

void CodeEntryDialog::OnEnable() { OnLocalize(); }

void CodeEntryDialog::OnLocalize() {
  if (VE::Present(codeInput)) codeInput->SetDefaultText(home_texts::Text(keys::kPrompt));
}

// The input's submit event is what leads to Submit; the three buttons clear the field, ask for a
// code and close the dialog.
void CodeEntryDialog::Start() {
  OnLocalize();
  if (VE::Present(codeInput)) {
    Tarq::EventDelegate::Add(codeInput->onSubmit,
                             System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { Submit(); }));
  }
  Tarq::AddClick(clearButton, [this] { Clear(); });
  Tarq::AddClick(askButton, [this] { Ask(); });
  Tarq::AddClick(closeButton, [this] { Close(); });
}

void CodeEntryDialog::Clear() {
  if (VE::Present(codeInput)) codeInput->set_value(MakeManagedString(""));
}

void CodeEntryDialog::Ask() { HomeScreen::RequestCode(nullptr); }

// A missing input field counts as empty text and gets the same message. A non-empty code is passed
// on exactly as typed, and the dialog stays open.
void CodeEntryDialog::Submit() {
  ManagedString* code = VE::Present(codeInput) ? codeInput->get_value() : nullptr;
  if (!code || code->GetLength() == 0) {
    MessageBox::ShowMessageBox(home_texts::Text(keys::kEmptyCode), nullptr, nullptr);
    return;
  }
  if (HomeScreen* home = HomeScreen::GetInstance()) home->SubmitCode(code);
}

void CodeEntryDialog::Close() {
  home_texts::Sound(game_content::sounds::kClick);
  ScreenStack::CloseScreen(MakeManagedString(""));
}

}  // namespace Game
