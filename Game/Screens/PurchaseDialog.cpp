/*
 * Sells one shop item, or a new display name, through a dialog opened by item id. Opening wires
 * the buttons once, then Setup works out name, currency and price for that item. A press on buy
 * checks the balance and sends either a purchase or a rename to the game server; the reply closes
 * the dialog and runs the caller's completion. Since the dialog can be set up again while a
 * purchase is under way, a serial number tells its reply which set-up it belongs to.
 */
#include "Game/Screens/PurchaseDialog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;

namespace {

ManagedString* CurrencyAKey() { return MakeManagedString(game_content::texts::kRewardCoinsKey); }
ManagedString* CurrencyBKey() { return MakeManagedString(game_content::texts::kRewardGemsKey); }
bool IsKey(ManagedString* text, const char* key) { return text && ManagedStrings::EqualsUTF8(text, key); }
void Sound(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }
// A price line names its currency by the currency's word in the player's language.
ManagedString* PriceLine(const char* key, ManagedString* currencyKey, int32_t price) {
  return FormatText(key, {CurrencyWord(PlayerData::CurrencyOfKey(currencyKey)), price});
}
}  // namespace

// Returns null when the screen or its component is not available, and then the completion is not
// kept. A null currency lets Setup choose the item's default one.
PurchaseDialog* PurchaseDialog::OpenScreenComponent(int32_t id, System::Action* done, ManagedString* currency) {
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kPurchase));
  if (!VE::Present(screen)) return nullptr;
  PurchaseDialog* dialog = screen->GetComponentGeneric<PurchaseDialog>();
  if (!VE::Present(dialog)) return nullptr;
  dialog->Wire();
  dialog->Setup(id, currency);
  dialog->onDone = done;
  return dialog;
}

// The price grows with the capacity already owned. With a capacity of 50, an amount of 10 and a
// coin price of 100, it is (50 + 10) / 10 * 100 = 600. The division drops the remainder, so a
// capacity of 55 also costs 600. A missing record or a zero amount gives 0, which avoids dividing
// by zero.
int32_t PurchaseDialog::FriendSlotsPriceFor(ShopRecord* record, int32_t friendCapacity) {
  if (!record || record->amount == 0) return 0;
  // In 64 bits and held to the int range, as the catalogue's progress values are: the capacity
  // comes from the server and the step and price from a table it may replace.
  const int64_t price = ((int64_t(friendCapacity) + 10) / record->amount) * record->coinPrice;
  return int32_t(std::clamp<int64_t>(price, INT32_MIN, INT32_MAX));
}

int32_t PurchaseDialog::FriendSlotsPrice(ShopRecord* record) {
  return FriendSlotsPriceFor(record, PlayerData::GetInstance()->friendCapacity);
}

// Must choose by the same tests as DefaultCurrencyKey, or the amount would be charged in the other
// currency. A gem price wins when there is one: 5 gems and 300 coins gives 5 gems, 0 gems and 300
// coins gives 300 coins. Friend slots always use the growing coin price.
int32_t PurchaseDialog::DefaultPrice(ShopRecord* record) {
  if (!record) return 0;
  if (ShopCatalog::IsFriendSlotsItem(record)) return FriendSlotsPrice(record);
  return record->gemPrice > 0 ? record->gemPrice : record->coinPrice;
}

ManagedString* PurchaseDialog::DefaultCurrencyKey(ShopRecord* record) {
  if (!record || ShopCatalog::IsFriendSlotsItem(record)) return CurrencyAKey();
  return record->gemPrice > 0 ? CurrencyBKey() : CurrencyAKey();
}

// The flag keeps a dialog that is opened again from collecting a second set of click handlers,
// which would make one press act twice.
void PurchaseDialog::Wire() {
  if (wired) return;
  wired = true;
  Tarq::AddClick(buyButton, [this] { OnBuyClicked(); });
  Tarq::AddClick(closeButton, [this] { OnCloseClicked(); });
}

bool PurchaseDialog::IsFirstNaming() { return itemId == kRenameItem && PlayerData::GetInstance()->hideNameFlag; }

void PurchaseDialog::Setup(int32_t id, ManagedString* currency) {
  itemId = id;
  // A fresh set-up can buy at once, even if an earlier purchase has not been answered. Raising the
  // serial is what keeps that older reply from touching the new state.
  awaitingReply = false;
  ++setupSerial;
  ShopRecord* record = ShopCatalog::FindShopRecordById(id);
  if (!record) return;
  // For a unit item the amount is the number that completes the name's text key, not a quantity to
  // display.
  if (ShopCatalog::IsUnitItem(record)) {
    itemName =
        Tarq::Localization::Get(MakeManagedString(FillNumber(game_content::texts::kUnitNameFormat, record->amount)));
  } else if (record->amount != 0) {
    // Here the title is a text with a place for the amount, while an item with amount 0 uses its
    // title as plain text.
    itemName = FormatText(record->titleKey ? RuntimeApi::StringToUTF8(record->titleKey).c_str() : "", {record->amount});
  } else {
    itemName = Tarq::Localization::Get(record->titleKey ? record->titleKey : MakeManagedString(""));
  }
  // A currency named by the caller overrides the default. Anything else, null included, falls back
  // to the item's own currency and price.
  if (IsKey(currency, game_content::texts::kRewardCoinsKey)) {
    currencyKey = CurrencyAKey();
    price = ShopCatalog::IsFriendSlotsItem(record) ? FriendSlotsPrice(record) : record->coinPrice;
  } else if (IsKey(currency, game_content::texts::kRewardGemsKey)) {
    currencyKey = CurrencyBKey();
    price = record->gemPrice;
  } else {
    currencyKey = DefaultCurrencyKey(record);
    price = DefaultPrice(record);
  }
  if (VE::Present(nameInput)) nameInput->get_gameObject()->SetActive(id == kRenameItem);
  PlayerData* player = PlayerData::GetInstance();
  // The first naming suggests a random name and hides the close button, so the dialog offers no
  // way to back out. The other branch must show the button again, as the same dialog may serve
  // both cases.
  if (IsFirstNaming()) {
    if (VE::Present(titleLabel)) titleLabel->SetText(LocalText(loc::kFirstNameTitle));
    if (VE::Present(priceLabel)) priceLabel->SetText(PriceLine(loc::kFirstNamePrice, currencyKey, price));
    if (VE::Present(nameInput)) nameInput->set_value(RandomDisplayName());
    if (VE::Present(closeButton)) closeButton->SetActive(false);
  } else {
    if (VE::Present(titleLabel)) titleLabel->SetText(itemName);
    if (VE::Present(priceLabel)) priceLabel->SetText(PriceLine(loc::kPriceLine, currencyKey, price));
    if (VE::Present(nameInput))
      nameInput->set_value(id == kRenameItem && player->displayName ? player->displayName : MakeManagedString(""));
    if (VE::Present(closeButton)) closeButton->SetActive(true);
  }
  // Comes last because CanPay depends on the item, currency and price set above.
  ShowReach(priceLabel, CanPay(), priceColour, priceColourKept);
}

// A first naming passes whatever the balance is.
bool PurchaseDialog::CanPay() {
  return IsFirstNaming() || PlayerData::GetInstance()->CanPay(price, PlayerData::CurrencyOfKey(currencyKey));
}

void PurchaseDialog::OnBuyClicked() {
  Sound(game_content::sounds::kClick);
  // Blocks a second press while a request is out, which would otherwise send the purchase twice.
  if (awaitingReply) return;
  if (!CanPay()) {
    // The box says where the currency comes from; a road it offers leaves the dialog.
    if (VE::Present(priceLabel)) PopObject(priceLabel->get_gameObject());
    ShowNotEnough(PlayerData::CurrencyOfKey(currencyKey),
                  System::MakeCallableDelegate<System::Action>([this] { OnCloseClicked(); }));
    return;
  }
  if (itemId == kRenameItem) {
    Rename();
    return;
  }
  GameServerClient* client = GameServerClient::GetInstance();
  if (!client) return;
  // Each acquire is matched by one release in the reply, on the current path through
  // OnPurchaseReply and on the outdated path in the callback. It is taken before sending, so the
  // listener is in place when the answer comes.
  RewardPopup::AcquireListener();
  awaitingReply = true;
  const int32_t sentSerial = setupSerial;
  // Copied now because opening the dialog for another item overwrites onDone. If item A was sent
  // under serial 1 and the dialog then moves to serial 2, A's reply still runs A's completion.
  System::Action* done = onDone;
  client->PurchaseItem(itemId, currencyKey,
                       System::MakeCallableDelegate<System::ActionOf<bool>>([this, sentSerial, done](bool ok) {
                         if (sentSerial == setupSerial) return OnPurchaseReply(ok);
                         // The dialog now shows another set-up: this purchase's own completion, nothing of the dialog.
                         RewardPopup::ReleaseListener();
                         if (ok && done) done->Invoke();
                       }));
}

void PurchaseDialog::Rename() {
  PlayerData* player = PlayerData::GetInstance();
  ManagedString* name = TrimText(VE::Present(nameInput) ? nameInput->get_value() : nullptr);
  // The price was found paid before (OnBuyClicked); a name the device refuses says why.
  auto refuse = [this](const char* key) {
    if (!VE::Present(priceLabel)) return;
    priceLabel->SetText(LocalText(key));
    PopObject(priceLabel->get_gameObject());
  };
  // Entering the current name again sends nothing; the input pops to show that it has to change.
  if (player->displayName && ManagedStrings::Equals(name, player->displayName)) {
    if (VE::Present(nameInput)) PopObject(nameInput->get_gameObject());
    return;
  }
  // A refusal is a text key shown in place of the price, and null means the name may be sent.
  if (const char* refusal = DisplayNameRefusal(name)) return refuse(refusal);
  GameServerClient* client = GameServerClient::GetInstance();
  if (!client) return;
  awaitingReply = true;
  client->SetDisplayName(name,
                         System::MakeCallableDelegate<System::ActionOf<bool>>([this](bool ok) { OnRenameReply(ok); }));
}

// Buying is unlocked and the listener released on failure too, so the player can try again in the
// open dialog. The close is requested before the completion runs, because a completion may open a
// screen or message of its own.
void PurchaseDialog::OnPurchaseReply(bool ok) {
  awaitingReply = false;
  RewardPopup::ReleaseListener();
  if (!ok) return;
  OnCloseClicked();
  if (onDone) onDone->Invoke();
}

// Follows the same order as a purchase but has no reward listener to release, since Rename takes
// none.
void PurchaseDialog::OnRenameReply(bool ok) {
  awaitingReply = false;
  if (!ok) return;
  OnCloseClicked();
  if (onDone) onDone->Invoke();
  // A new day's calendar opens through the home screen, whose closed hook then asks for the next
  // guide.
  if (!PlayerData::GetInstance()->IsNewDay()) return;
  if (HomeScreen* home = HomeScreen::GetInstance())
    home->OpenDailyScreen();
  else
    ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kDailyReward));
}

void PurchaseDialog::OnCloseClicked() {
  Sound(game_content::sounds::kClose);
  ScreenStack::CloseScreen(MakeManagedString(game_content::screens::kPurchase));
}

}  // namespace Game
