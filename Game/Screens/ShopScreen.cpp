/*
 * Runs two purchase screens whose lists are filled with cells made from a hidden template: a shop
 * paid in coins or gems, and an exchange paid in gems. Records from ShopCatalog reach
 * ShopCell::Init, and a click returns through the cell's onClick to its screen. The shop hands the
 * item id to PurchaseDialog, while the exchange checks the balance and sends the purchase itself.
 * PlayerData's change events, subscribed while a screen is enabled, update which prices are within
 * reach.
 */
#include "Game/Screens/ShopScreen.h"

#include <string>

#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;

namespace {
constexpr int32_t kFirstOfferIcon = 3;

ManagedString* ShopText(const std::string& text) { return MakeManagedString(text); }
std::string ManagedText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

// Every cell of the grid shows its price in or out of the player's reach again.
void RefreshReachOfCells(Tarq::UIGrid* grid) {
  if (!VE::Present(grid)) return;
  VE::Transform* cells = grid->get_transform();
  for (int32_t i = 0; i < cells->get_childCount(); ++i)
    if (ShopCell* cell = cells->GetChild(i)->get_gameObject()->GetComponentGeneric<ShopCell>(); VE::Present(cell))
      cell->RefreshReach();
}

void ResetList(Tarq::UIGrid* grid, Tarq::UIScrollView* scrollView) {
  if (VE::Present(grid)) grid->Reposition();
  if (VE::Present(scrollView)) scrollView->ResetToContentPivot();
}
}  // namespace

// --- cells ---------------------------------------------------------------------------------------

// A cell takes its taps through the widget camera's OnClick message alone: a click listener beside
// it would open the purchase dialog twice for one tap.
void ShopCell::Init(int32_t id, ManagedString* icon, ManagedString* cellTitle, ManagedString* description,
                    ManagedString* currency, int32_t amount) {
  // The id, currency and price are stored even when labels are missing, because clicks and
  // RefreshReach read them later. Null strings are replaced by empty ones, so currencyText can be
  // used without a check.
  itemId = id;
  title = cellTitle ? cellTitle : MakeManagedString("");
  currencyText = currency ? currency : MakeManagedString("");
  price = amount;
  if (VE::Present(iconSprite)) iconSprite->SetSpriteName(icon ? icon : MakeManagedString(""));
  if (VE::Present(titleLabel)) titleLabel->SetText(title);
  if (VE::Present(descriptionLabel)) descriptionLabel->SetText(description ? description : MakeManagedString(""));
  if (VE::Present(priceLabel))
    priceLabel->SetText(
        ShopText(ManagedText(CurrencyWord(PlayerData::CurrencyOfKey(currencyText))) + " " + std::to_string(amount)));
  // Has to follow the assignments of price and currencyText; earlier, the reach would be judged on
  // the previous values.
  RefreshReach();
}

void ShopCell::RefreshReach() {
  ShowReach(priceLabel, PlayerData::GetInstance()->CanPay(price, PlayerData::CurrencyOfKey(currencyText)), priceColour,
            priceColourKept);
}

// --- shop ----------------------------------------------------------------------------------------

ShopScreen* ShopScreen::GetInstance() {
  // A live cached instance is returned at once. Otherwise only the direct children of the game
  // root are searched and the first hit is cached; without a root or such a child the result is
  // null.
  if (VE::Present(s_Instance)) return s_Instance;
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return nullptr;
  VE::Transform* parent = root->get_transform();
  for (int32_t i = 0; i < parent->get_childCount(); ++i) {
    ShopScreen* found = parent->GetChild(i)->get_gameObject()->GetComponentGeneric<ShopScreen>();
    if (VE::Present(found)) return s_Instance = found;
  }
  return nullptr;
}

// Gems win when a record has both prices: gemPrice 5 with coinPrice 300 is sold for gems, gemPrice
// 0 with coinPrice 300 for coins. A null record counts as coins.
ManagedString* ShopScreen::PriceCurrency(ShopRecord* record) {
  namespace t = game_content::texts;
  return MakeManagedString(record && record->gemPrice >= 1 ? t::kRewardGemsKey : t::kRewardCoinsKey);
}

// Repeats PriceCurrency's test so that amount and currency belong together: the two example
// records give 5 and 300. The friend slots item takes its amount from PurchaseDialog, while its
// currency still follows gemPrice.
int32_t ShopScreen::PriceAmount(ShopRecord* record) {
  if (!record) return 0;
  if (record->id == kFriendSlotsItem) return PurchaseDialog::FriendSlotsPrice(record);
  return record->gemPrice >= 1 ? record->gemPrice : record->coinPrice;
}

void ShopScreen::Awake() {
  if (!s_Instance) s_Instance = this;
  Tarq::AddClick(closeButton, [this] { Close(); });
  if (VE::Present(cellTemplate)) {
    // The template is kept under the screen, not the grid, because RebuildList trims the grid's
    // children to none and needs the template afterwards.
    cellTemplate->get_transform()->SetParent(get_transform(), false);
    cellTemplate->SetActive(false);
  }
}

void ShopScreen::OnEnable() {
  PlayerData* player = PlayerData::GetInstance();
  // The delegates are made once and kept, because OnDisable has to hand back the very ones that
  // were added here.
  if (!currencyAHandler) {
    currencyAHandler = System::MakeCallableDelegate<System::Action>([this] {
      if (VE::Present(currencyALabel)) PopObject(currencyALabel->get_gameObject());
      RefreshReachOfCells(grid);
    });
    currencyBHandler = System::MakeCallableDelegate<System::Action>([this] {
      if (VE::Present(currencyBLabel)) PopObject(currencyBLabel->get_gameObject());
      RefreshReachOfCells(grid);
    });
    // A friends update rebuilds the whole list, since the friend slots price is worked out only
    // while cells are built; recolouring alone would keep the earlier amount.
    friendsHandler = System::MakeCallableDelegate<System::Action>([this] { RebuildList(); });
  }
  player->AddCoinsChanged(currencyAHandler);
  player->AddGemsChanged(currencyBHandler);
  player->AddFriendsUpdated(friendsHandler);
  RebuildList();
}

// Undoes each subscription of OnEnable, so that enabling the screen again does not leave a handler
// registered twice. The handlers are null if OnEnable has not run.
void ShopScreen::OnDisable() {
  PlayerData* player = PlayerData::GetInstance();
  if (currencyAHandler) player->RemoveCoinsChanged(currencyAHandler);
  if (currencyBHandler) player->RemoveGemsChanged(currencyBHandler);
  if (friendsHandler) player->RemoveFriendsUpdated(friendsHandler);
}

// The balance texts are written every frame, which is why the change handlers only pop the labels
// and refresh the cells.
void ShopScreen::Update() {
  PlayerData* player = PlayerData::GetInstance();
  if (VE::Present(currencyALabel)) currencyALabel->SetText(NumberText(player->Coins()));
  if (VE::Present(currencyBLabel)) currencyBLabel->SetText(NumberText(player->Gems()));
}

void ShopScreen::RebuildList() {
  if (!VE::Present(grid)) return;
  // Old cells go before the template is checked, so a screen without a template has an empty list
  // rather than an outdated one.
  PrefabPool::TrimChildren(grid->get_gameObject(), 0);
  if (!VE::Present(cellTemplate)) return;
  auto* items = ShopCatalog::GetItemsOfCategory(ShopCatalog::kShopCategory);
  for (int32_t i = 0; i < items->get_Count(); ++i) {
    ShopRecord* item = items->get_Item(i);
    if (IsOwnedUnitItem(item)) continue;
    ManagedString* titleKey = item->titleKey ? item->titleKey : MakeManagedString("");
    // A nonzero amount is passed as the title's format argument, for example 50; amount 0 takes
    // the localised title as it stands.
    ManagedString* cellTitle = item->amount != 0 ? FormatText(ManagedText(titleKey).c_str(), {item->amount})
                                                 : Tarq::Localization::Get(titleKey);
    ManagedString* description =
        Tarq::Localization::Get(item->descriptionKey ? item->descriptionKey : MakeManagedString(""));
    ShopCell* cell = GameHelpers::InstantiatePrefabUnder<ShopCell*>(cellTemplate, grid->get_transform(),
                                                                    VE::Vector3{0.0f, 0.0f, 0.0f});
    if (!VE::Present(cell)) continue;
    cell->Init(item->id, item->icon, cellTitle, description, PriceCurrency(item), PriceAmount(item));
    cell->onClick = System::MakeCallableDelegate<System::ActionOf<ShopCell*>>(
        [this](ShopCell* clicked) { OnCellClicked(clicked); });
  }
  ResetList(grid, scrollView);
}

// For unit items the amount field holds a unit code, not a quantity. Large codes are looked up
// among the player's leaders, the others among the unlocked units. Other kinds never count as
// owned, so RebuildList keeps listing them after a purchase.
bool ShopScreen::IsOwnedUnitItem(ShopRecord* item) {
  if (!item || !ShopCatalog::IsUnitItem(item)) return false;
  PlayerData* player = PlayerData::GetInstance();
  return UnitDefinition::IsLargeCode(item->amount) ? player->OwnsLeader(item->amount)
                                                   : player->HasUnlockedUnit(item->amount);
}

void ShopScreen::OnCellClicked(ShopCell* cell) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  // A unit bought leaves the list (the reply's record holds it by then).
  PurchaseDialog::OpenScreenComponent(cell->itemId,
                                      System::MakeCallableDelegate<System::Action>([this] { RebuildList(); }), nullptr);
}

void ShopScreen::Close() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kSecondButton));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

// --- exchange ------------------------------------------------------------------------------------

void ExchangeScreen::Start() {
  // A second call would move the template and wire the close button again.
  if (started) return;
  started = true;
  if (VE::Present(rowTemplate)) {
    rowTemplate->get_transform()->SetParent(get_transform(), true);
    rowTemplate->SetActive(false);
  }
  Tarq::AddClick(closeButton, [this] { Close(); });
}

void ExchangeScreen::OnEnable() {
  if (VE::Present(hiddenPanel)) hiddenPanel->SetActive(false);
  RefreshOffers();
  RefreshCurrencies();
  PlayerData* player = PlayerData::GetInstance();
  if (!premiumHandler) {
    premiumHandler = System::MakeCallableDelegate<System::Action>([this] {
      RefreshCurrencies();
      if (VE::Present(premiumLabel)) PopObject(premiumLabel->get_gameObject());
    });
    ordinaryHandler = System::MakeCallableDelegate<System::Action>([this] {
      RefreshCurrencies();
      if (VE::Present(ordinaryLabel)) PopObject(ordinaryLabel->get_gameObject());
    });
  }
  player->AddGemsChanged(premiumHandler);
  player->AddCoinsChanged(ordinaryHandler);
}

void ExchangeScreen::OnDisable() {
  PlayerData* player = PlayerData::GetInstance();
  if (premiumHandler) player->RemoveGemsChanged(premiumHandler);
  if (ordinaryHandler) player->RemoveCoinsChanged(ordinaryHandler);
}

// Runs on enable and from both change handlers. This screen has no per-frame update of its labels
// as the shop has, so a new balance shows only through these calls.
void ExchangeScreen::RefreshCurrencies() {
  PlayerData* player = PlayerData::GetInstance();
  if (VE::Present(ordinaryLabel)) ordinaryLabel->SetText(NumberText(player->Coins()));
  if (VE::Present(premiumLabel)) premiumLabel->SetText(NumberText(player->Gems()));
  RefreshReachOfCells(list);
}

void ExchangeScreen::RefreshOffers() {
  if (!VE::Present(list)) return;
  PrefabPool::TrimChildren(list->get_gameObject(), 0);
  auto* offers = ShopCatalog::GetItemsOfCategory(ShopCatalog::kExchangeCategory);
  int32_t number = kFirstOfferIcon;
  // The icon number follows the position in the list, not the item id: three offers get the
  // suffixes 3, 4 and 5. Reordering the table therefore gives offers other icons.
  for (int32_t i = 0; i < offers->get_Count(); ++i, ++number) {
    ShopRecord* offer = offers->get_Item(i);
    CreateOffer(offer->id, ShopText(std::string(game_content::sprites::kExchangeIconPrefix) + std::to_string(number)),
                offer->gemPrice, offer->amount);
  }
  ResetList(list, scrollView);
}

// The currency key is gems for every offer, in line with the gem check in OnOfferClick, and the
// same key is later sent with the purchase. Null comes back if the template, the list or the new
// row is missing; RefreshOffers ignores the result.
ShopCell* ExchangeScreen::CreateOffer(int32_t id, ManagedString* iconName, int32_t price, int32_t amount) {
  if (!VE::Present(rowTemplate) || !VE::Present(list)) return nullptr;
  ShopCell* row =
      GameHelpers::InstantiatePrefabUnder<ShopCell*>(rowTemplate, list->get_transform(), VE::Vector3{0.0f, 0.0f, 0.0f});
  if (!VE::Present(row)) return nullptr;
  row->Init(id, iconName, MakeManagedString(""),
            ShopText(std::string(game_content::texts::kExchangeAmountPrefix) + std::to_string(amount)),
            MakeManagedString(game_content::texts::kRewardGemsKey), price);
  row->onClick =
      System::MakeCallableDelegate<System::ActionOf<ShopCell*>>([this](ShopCell* clicked) { OnOfferClick(clicked); });
  return row;
}

void ExchangeScreen::OnOfferClick(ShopCell* row) {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  // The line tells the last exchange granted: a new press, refused or not yet answered, clears it.
  if (VE::Present(hiddenPanel)) hiddenPanel->SetActive(false);
  if (!PlayerData::GetInstance()->CanPay(row->price, Currency::Gems)) {
    if (VE::Present(premiumLabel)) PopObject(premiumLabel->get_gameObject());
    // The box's OK leaves the exchange, whether it offers the day's reward or only informs.
    ShowNotEnough(Currency::Gems, System::MakeCallableDelegate<System::Action>([this] { Close(); }), true);
    return;
  }
  ShopRecord* offer = ShopCatalog::FindShopRecordById(row->itemId);
  // Price and amount are copied by value for the reply, which may come after RefreshOffers has
  // trimmed this row. An id not found in the catalogue gives amount 0.
  const int32_t price = row->price, amount = offer ? offer->amount : 0;
  // The balances follow the reply's player record; the line says what this exchange did.
  if (GameServerClient* client = GameServerClient::GetInstance())
    client->PurchaseItem(row->itemId, row->currencyText,
                         System::MakeCallableDelegate<System::ActionOf<bool>>([this, price, amount](bool ok) {
                           // The screen may be gone when the reply arrives, so it is tested before
                           // use. After a refused purchase the panel stays hidden, as the click
                           // left it.
                           if (ok && VE::Present(this)) ShowExchanged(price, amount);
                         }));
}

// The label sits on hiddenPanel itself, so the panel is switched on before its text is set and it
// pops. Price 10 and amount 1000 are passed to the text in that order.
void ExchangeScreen::ShowExchanged(int32_t price, int32_t amount) {
  if (!VE::Present(hiddenPanel)) return;
  hiddenPanel->SetActive(true);
  if (Tarq::UILabel* line = hiddenPanel->GetComponentGeneric<Tarq::UILabel>(); VE::Present(line))
    line->SetText(FormatText(loc::kExchangeResult, {price, amount}));
  PopObject(hiddenPanel);
}

void ExchangeScreen::Close() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClose));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

}  // namespace Game
