/*
 * Lets the player ask someone to be a friend, by id or by name. The tabs set the mode, which
 * ApplyMode turns into the field's hint, keyboard and accepted characters, and which Send passes
 * along with the text. Send refuses a text already in the shared request table of FriendsScreen,
 * and when the friend list is full it offers a purchase of more places instead. After that
 * purchase the panel is opened anew.
 */
#include "Game/Screens/AddFriendPanel.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/ShopCatalog.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;

namespace {
// A mode not yet set matches neither text, so ApplyMode then leaves the field's settings alone.
bool ModeIs(ManagedString* mode, const char* text) { return mode && ManagedStrings::EqualsUTF8(mode, text); }
}  // namespace

// Gives null both when the screen does not open and when it carries no such panel, so callers must
// check the result.
AddFriendPanel* AddFriendPanel::Open() {
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kAddFriend));
  if (!VE::Present(screen)) return nullptr;
  AddFriendPanel* panel = screen->GetComponentGeneric<AddFriendPanel>();
  return VE::Present(panel) ? panel : nullptr;
}

void AddFriendPanel::Wire() {
  // The flag keeps a repeated call from adding the click handlers again, which could make one
  // click act twice.
  if (wired) return;
  wired = true;
  for (Tarq::UIButton* tab : {idTabButton, nameTabButton})
    Tarq::AddClick(Tarq::ButtonObject(tab), [this](VE::GameObject* o) { OnTabClick(o); });
  for (VE::GameObject* button : {sendButton, closeButton})
    Tarq::AddClick(button, [this](VE::GameObject* o) { OnButtonClick(o); });
}

// The mode survives from the last use, but the text does not.
void AddFriendPanel::OnEnable() {
  ApplyMode();
  if (VE::Present(input)) input->set_value(MakeManagedString(""));
}

void AddFriendPanel::OnTabClick(VE::GameObject* clicked) {
  namespace t = game_content::texts;
  namespace sp = game_content::sprites;
  const bool idTab = VE::Present(idTabButton) && clicked == idTabButton->get_gameObject();
  const bool nameTab = !idTab && VE::Present(nameTabButton) && clicked == nameTabButton->get_gameObject();
  if (idTab || nameTab) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kTab));
    const char* wanted = idTab ? t::kFriendSearchIdMode : t::kFriendSearchNameMode;
    // The text is dropped only on a real change of mode, since an id is of no use as a name.
    // Pressing the tab already selected keeps what was typed.
    if (!ModeIs(mode, wanted)) {
      if (VE::Present(input)) input->set_value(MakeManagedString(""));
      mode = MakeManagedString(wanted);
    }
    Tarq::UIButton* selected = idTab ? idTabButton : nameTabButton;
    Tarq::UIButton* other = idTab ? nameTabButton : idTabButton;
    if (VE::Present(selected)) selected->SetNormalSprite(MakeManagedString(sp::kTabSelected));
    if (VE::Present(other)) other->SetNormalSprite(MakeManagedString(sp::kTabUnselected));
  }
  ApplyMode();
}

void AddFriendPanel::ApplyMode() {
  if (!VE::Present(input)) return;
  namespace t = game_content::texts;
  if (ModeIs(mode, t::kFriendSearchIdMode)) {
    // An id as the profile shows it: letters and digits ("P12"); a field of digits alone
    // dropped its letters.
    input->SetDefaultText(LocalText(loc::kIdMode));
    input->keyboardType = Tarq::UIInput::KeyboardType::ASCIICapable;
    input->validation = Tarq::UIInput::Validation::Alphanumeric;
  } else if (ModeIs(mode, t::kFriendSearchNameMode)) {
    input->SetDefaultText(LocalText(loc::kNameMode));
    input->keyboardType = Tarq::UIInput::KeyboardType::Default;
    // Names may hold any characters, so the alphanumeric limit of the id mode has to be lifted
    // here when the tabs are switched.
    input->validation = Tarq::UIInput::Validation::None;
  }
}

void AddFriendPanel::OnButtonClick(VE::GameObject* clicked) {
  if (VE::Present(sendButton) && clicked == sendButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
    Send();
  } else if (VE::Present(closeButton) && clicked == closeButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kCancel));
    Close();
  }
}

void AddFriendPanel::Send() {
  // The request is the entered text without the white space around it; an empty one is not
  // sent.
  ManagedString* text = TrimText(VE::Present(input) ? input->get_value() : nullptr);
  // An empty entry is answered by a pop of the field instead of a message, and the panel stays
  // open.
  if (text->GetLength() == 0) {
    if (VE::Present(input)) PopObject(input->get_gameObject());
    return;
  }
  // Must come before the lookup below, which uses the request table without a null check.
  FriendsScreen::EnsureTables();
  if (FriendListHasRoom()) {
    // The table is keyed by the trimmed text alone, so a text requested as an id also counts as
    // requested when entered as a name.
    if (FriendsScreen::requests->ContainsKey(text)) {
      MessageBox::ShowMessageBox(LocalText(loc::kAlreadyRequested), nullptr, nullptr);
      return;
    }
    GameServerClient* client = GameServerClient::GetInstance();
    // Without a client nothing is recorded and the panel stays open, so the player can try the
    // same text again.
    if (!client) return;
    client->RequestFriend(text, mode, FriendRequestAnswer());
    // Stores the time of the request under its text; this entry is what makes a second attempt end
    // in the message above.
    FriendsScreen::requests->set_Item(text, VE::Time::get_time());
    ScreenStack::CloseScreen(MakeManagedString(""));
    return;
  }
  // Reached only when the list is full. The price is put into the question, and nothing is bought
  // unless the player confirms.
  const int32_t price = PurchaseDialog::FriendSlotsPrice(ShopCatalog::FindShopRecordById(kFriendSlotsItem));
  MessageBox::ShowMessageBox(FormatText(loc::kFriendLimit, {price}),
                             System::MakeCallableDelegate<System::Action>([this] { OnListFullConfirmed(); }), nullptr);
}

void AddFriendPanel::Close() { ScreenStack::CloseScreen(MakeManagedString("")); }

// This panel is closed before the purchase dialog opens, so the callback for the finished purchase
// captures no panel and goes through the static Open instead.
void AddFriendPanel::OnListFullConfirmed() {
  Close();
  // After the enlargement the panel comes back for the request.
  PurchaseDialog::OpenScreenComponent(
      kFriendSlotsItem, System::MakeCallableDelegate<System::Action>([] { AddFriendPanel::Open(); }), nullptr);
}

}  // namespace Game
