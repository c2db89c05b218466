// The shop's cells and prices (integer friend-slot prices, currencies by price), its rebuild on
// a friend-capacity change, its balance labels and one dialog per tapped cell; the exchange's offers, icons and
// rebuilds, and against the loopback game server an offer priced at the whole balance sent.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Online/OnlineJson.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ShopScreen.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "tests/Game/Screens/StoreScreensTestSupport.h"

namespace game_screens_tests {
namespace {

// Builds the cell that both fixtures hand to their screen, as cellTemplate for the shop and
// rowTemplate for the exchange, so Cells and TapCell work on either list. The caller gets it
// inactive and without a parent; the rebuild test checks that filling the grid leaves it inactive.
VE::GameObject* MakeCellTemplate(const char* name) {
  VE::GameObject* cell = RuntimeApi::New<VE::GameObject>(S(name));
  cell->SetActive(false);
  cell->AddComponentGeneric<VE::BoxCollider>();  // taps reach a cell through its collider, as in the sheet
  Game::ShopCell* component = cell->AddComponentGeneric<Game::ShopCell>();
  component->iconSprite = StoreChild(cell, "Icon")->AddComponentGeneric<Tarq::UISprite>();
  component->titleLabel = StoreChild(cell, "Title")->AddComponentGeneric<Tarq::UILabel>();
  component->descriptionLabel = StoreChild(cell, "Description")->AddComponentGeneric<Tarq::UILabel>();
  component->priceLabel = StoreChild(cell, "Price")->AddComponentGeneric<Tarq::UILabel>();
  return cell;
}

// A tap on a cell as the widget camera delivers it: the click message to the cell's object.
void TapCell(Game::ShopCell* cell) {
  Tarq::UICamera::Notify(cell->get_gameObject(), S(Tarq::Texts::kOnClick), nullptr);
}

// Collects the shown cells under a parent in child order, which is the order the tests compare ids
// and icons in. Inactive children and children without a ShopCell are skipped. The test is on the
// child's own active flag, so cells under a switched-off screen are still found.
std::vector<Game::ShopCell*> Cells(VE::GameObject* parent) {
  std::vector<Game::ShopCell*> out;
  VE::Transform* t = parent->get_transform();
  for (int32_t i = 0; i < t->get_childCount(); ++i) {
    VE::GameObject* child = t->GetChild(i)->get_gameObject();
    if (Game::ShopCell* cell = child->GetComponentGeneric<Game::ShopCell>();
        VE::Present(cell) && child->get_activeSelf())
      out.push_back(cell);
  }
  return out;
}

class ShopScreens : public StoreScreensTest {
 protected:
  // Wires a shop by hand under the base fixture's root, and a purchase dialog beside it for a
  // tapped cell to open. Tests switch the shop on themselves, after setting the balances or
  // capacity they need.
  void SetUp() override {
    StoreScreensTest::SetUp();
    // The shop is reached through a static instance that outlives a single test, so it is dropped
    // here and again in TearDown; otherwise GetInstance could answer with an earlier test's shop.
    Game::ShopScreen::ForgetInstance();
    VE::GameObject* shop = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kShop));
    // Inactive while its fields are assigned: activation is what fills the grid, and that needs
    // the grid, template and labels in place.
    shop->SetActive(false);
    shop->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Shop = shop->AddComponentGeneric<Game::ShopScreen>();
    m_Shop->grid = StoreChild(shop, "Grid")->AddComponentGeneric<Tarq::UIGrid>();
    m_Shop->cellTemplate = MakeCellTemplate("Cell");
    m_Shop->closeButton = StoreChild(shop, "Close");
    m_Shop->currencyALabel = StoreChild(shop, "CurrencyA")->AddComponentGeneric<Tarq::UILabel>();
    m_Shop->currencyBLabel = StoreChild(shop, "CurrencyB")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* purchase = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kPurchase));
    purchase->SetActive(false);
    purchase->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Purchase = purchase->AddComponentGeneric<Game::PurchaseDialog>();
  }
  void TearDown() override {
    Game::ShopScreen::ForgetInstance();
    StoreScreensTest::TearDown();
  }
  // Searches the grid afresh on each call and gives nullptr when no shown cell sells the item.
  // Tests call it again after a player-data change instead of keeping a pointer, because a rebuild
  // replaces the cells.
  Game::ShopCell* Cell(int32_t id) const {
    for (Game::ShopCell* cell : Cells(m_Shop->grid->get_gameObject()))
      if (cell->itemId == id) return cell;
    return nullptr;
  }
  Game::ShopScreen* m_Shop = nullptr;
  Game::PurchaseDialog* m_Purchase = nullptr;
};

// Calls the two static price functions on a bare record, with the shop never switched on. One
// record and the shared player data are overwritten for each case, so every field a price depends
// on is set anew in the loop.
TEST_F(ShopScreens, PricesShowTheirCurrencyAndTheFriendSlotsPriceInIntegers) {
  namespace t = game_content::texts;
  auto* record = RuntimeApi::New<Game::ShopRecord>();
  struct Case {
    int32_t id, gemPrice, coinPrice, amount, capacity;
    const char* currency;
    int32_t shown;
  };
  // A gem price wins over a coin price, as items 3 and 9 show. Item 2, the friend slots, fits
  // (capacity + 10) / amount x coin price, divided in integers first: at capacity 6 and amount 5,
  // 16 / 5 is 3 and 3 x 3 is 9, the same as at capacity 5. Amount 0 gives 0 instead of dividing,
  // and amount -1 gives -16 x 3 = -48. Items 4 and 9 have amount 0 and keep their plain price, so
  // the division belongs to item 2 alone.
  const Case cases[] = {{4, 0, 50, 0, 5, t::kRewardCoinsKey, 50}, {3, 30, 7, 13, 5, t::kRewardGemsKey, 30},
                        {2, 0, 3, 5, 5, t::kRewardCoinsKey, 9},   {2, 0, 3, 5, 6, t::kRewardCoinsKey, 9},
                        {2, 0, 3, 0, 6, t::kRewardCoinsKey, 0},   {2, 0, 3, -1, 6, t::kRewardCoinsKey, -48},
                        {9, 1, 3, 0, 6, t::kRewardGemsKey, 1}};
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  for (const Case& c : cases) {
    record->id = c.id;
    record->gemPrice = c.gemPrice;
    record->coinPrice = c.coinPrice;
    record->amount = c.amount;
    player->friendCapacity = c.capacity;
    EXPECT_EQ(Text(Game::ShopScreen::PriceCurrency(record)), c.currency) << c.id;
    EXPECT_EQ(Game::ShopScreen::PriceAmount(record), c.shown) << c.id << " capacity " << c.capacity;
  }
}

TEST_F(ShopScreens, TheCellsFollowTheCatalogueAndACapacityChangeRebuildsThem) {
  // A price shows its currency's word in the player's language, not the currency's key.
  const std::string coins = Text(Tarq::Localization::Get(S(game_content::localisation::kCoinsWord)));
  const std::string gems = Text(Tarq::Localization::Get(S(game_content::localisation::kGemsWord)));
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  // Set before activation, because the first fill already prices the friend slots from it: (15 /
  // 5) x 3 = 9.
  player->friendCapacity = 5;
  m_Shop->get_gameObject()->SetActive(true);
  std::vector<int32_t> ids;
  for (Game::ShopCell* cell : Cells(m_Shop->grid->get_gameObject())) ids.push_back(cell->itemId);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4})) << "category 1 in catalogue order";
  EXPECT_FALSE(m_Shop->cellTemplate->get_activeSelf());
  EXPECT_EQ(Text(Cell(2)->priceLabel->GetText()), coins + " 9");
  EXPECT_EQ(Text(Cell(3)->priceLabel->GetText()), gems + " 30");
  EXPECT_EQ(Text(Cell(2)->titleLabel->GetText()), Text(Game::FormatText("shop_friend_slots", {5})));
  EXPECT_EQ(Text(Cell(1)->titleLabel->GetText()), Text(Tarq::Localization::Get(S("shop_rename"))));
  EXPECT_EQ(Text(Cell(2)->iconSprite->GetSpriteName()), "icon_coins");
  // The record is applied while the shop is on, and the new price is expected at once, with no
  // frame run between.
  player->ApplyServerRecordJson(Game::Json::parse(R"({"fcap": 40})"));
  EXPECT_EQ(Text(Cell(2)->priceLabel->GetText()), coins + " 30") << "(50 / 5) x 3";
  EXPECT_EQ(Cells(m_Shop->grid->get_gameObject()).size(), 4u) << "rebuilt, not added to";
  m_Shop->get_gameObject()->SetActive(false);
  // At capacity 5 a rebuild would bring the price back to 9, so the 30 read next shows that a
  // switched-off shop does not react to the change.
  player->ApplyServerRecordJson(Game::Json::parse(R"({"fcap": 5})"));
  EXPECT_EQ(Text(Cell(2)->priceLabel->GetText()), coins + " 30") << "a disabled shop keeps its cells";
}

// Coins belong to currencyALabel and gems to currencyBLabel. The pop is recognised by the
// TweenScale component it leaves on the label's object, so the label whose balance did not change
// must have none.
TEST_F(ShopScreens, ACurrencyChangePopsOnlyItsLabelAndBothShowTheBalances) {
  m_Shop->get_gameObject()->SetActive(true);
  Game::PlayerData::GetInstance()->ApplyServerRecordJson(Game::Json::parse(R"({"coins": 777})"));
  EXPECT_TRUE(VE::Present(m_Shop->currencyALabel->get_gameObject()->GetComponentGeneric<Tarq::TweenScale>()));
  EXPECT_FALSE(VE::Present(m_Shop->currencyBLabel->get_gameObject()->GetComponentGeneric<Tarq::TweenScale>()));
  // Called directly to refresh the label texts, so the test needs no running frame loop. The 20
  // expected for gems is the balance the test starts with, untouched by the coins record.
  m_Shop->Update();
  EXPECT_EQ(Text(m_Shop->currencyALabel->GetText()), "777");
  EXPECT_EQ(Text(m_Shop->currencyBLabel->GetText()), "20");
}

TEST_F(ShopScreens, APriceBeyondTheBalanceReadsOutOfReachUntilTheBalanceCoversIt) {
  // The cells stay pressable (the purchase says what is missing); their prices read as in reach
  // or not, in the label's own colour or the sheet's out-of-reach colour.
  const VE::Color out = Tarq::TarqText::ParseColor(S(game_content::texts::kOutOfReachColour), 1);
  // Compares red, green and blue and leaves alpha out, so a difference in transparency alone does
  // not count as another colour.
  auto reads = [](Game::ShopCell* cell, VE::Color colour) {
    const VE::Color shown = cell->priceLabel->GetColor();
    return shown.r == colour.r && shown.g == colour.g && shown.b == colour.b;
  };
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  // One gem short of item 3's price of 30. The later record brings exactly 30, which must count as
  // enough: the price reads out of reach when the balance is below it, not when the two are equal.
  player->currencyB = 29;
  m_Shop->get_gameObject()->SetActive(true);
  // Copied while the shop is freshly filled, then used as the in-reach colour for item 3 as well
  // as item 1. As a copy it stays valid even if the cells are replaced by the records applied
  // below.
  const VE::Color own = Cell(1)->priceColour;
  EXPECT_TRUE(reads(Cell(3), out)) << "30 gems with 29";
  EXPECT_TRUE(reads(Cell(1), own)) << "100 coins with 500";
  player->ApplyServerRecordJson(Game::Json::parse(R"({"gems": 30})"));
  EXPECT_TRUE(reads(Cell(3), own)) << "the balance now covers it";
  player->ApplyServerRecordJson(Game::Json::parse(R"({"coins": 99})"));
  EXPECT_TRUE(reads(Cell(1), out)) << "100 coins with 99";
}

TEST_F(ShopScreens, ATouchedCellOpensThePurchaseDialogForItsItem) {
  m_Shop->get_gameObject()->SetActive(true);
  TapCell(Cell(3));
  EXPECT_TRUE(m_Purchase->get_gameObject()->get_activeSelf());
  // The dialog learns what to sell through itemId, which has to be the tapped cell's own id and
  // not its position in the list.
  EXPECT_EQ(m_Purchase->itemId, 3);
  ASSERT_NE(m_Purchase->onDone, nullptr) << "a completed purchase rebuilds the list";
  EXPECT_EQ(Game::ShopScreen::GetInstance(), m_Shop);
  // One tap opens the dialog once: closed by name, the shop is the top screen again.
  EXPECT_EQ(Game::ScreenStack::CloseScreen(S(game_content::screens::kPurchase)), m_Purchase->get_gameObject());
  EXPECT_EQ(Game::ScreenStack::CloseScreen(S("")), nullptr) << "the shop was never opened through the stack";
}

// A unit the player has is not offered: once the purchase's reply brought it, the completed
// purchase rebuilds the list without it, and the shop opened again leaves it out; a leader
// the player owns alike.
TEST_F(ShopScreens, AUnitThePlayerHasIsNotOfferedAgain) {
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  m_Shop->get_gameObject()->SetActive(true);
  TapCell(Cell(3));
  ASSERT_NE(m_Purchase->onDone, nullptr);
  // Item 3 carries 13 as its amount, and for a unit item the amount is the unit's id. The reply
  // has to be applied before onDone runs, since the rebuild decides what to leave out from the
  // units the player holds at that moment.
  player->ApplyServerRecordJson(Game::Json::parse(R"({"unit": {"id": 13, "level": 1}})"));
  m_Purchase->onDone->Invoke();
  std::vector<int32_t> ids;
  for (Game::ShopCell* cell : Cells(m_Shop->grid->get_gameObject())) ids.push_back(cell->itemId);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 4})) << "the bought unit's item left the list";
  // Switching off and on again stands for closing and reopening the shop, and activation fills the
  // list anew.
  m_Shop->get_gameObject()->SetActive(false);
  m_Shop->get_gameObject()->SetActive(true);
  EXPECT_EQ(Cell(3), nullptr) << "nor does the shop opened again offer it";
  // A record built by hand, so the ownership check can be tried on a leader without a catalogue
  // item for one. It is asked before and after the leader arrives, which shows that the answer
  // follows the player's data and that leaders are looked up as well as units.
  auto* leader = RuntimeApi::New<Game::ShopRecord>();
  leader->kind = S(game_content::texts::kShopKindUnit);
  leader->amount = 1002;
  EXPECT_FALSE(Game::ShopScreen::IsOwnedUnitItem(leader));
  player->ApplyServerRecordJson(Game::Json::parse(R"({"leader": {"id": 1002, "level": 1}})"));
  EXPECT_TRUE(Game::ShopScreen::IsOwnedUnitItem(leader)) << "a leader the player owns";
}

class ExchangeScreens : public StoreScreensTest {
 protected:
  // Sets up the exchange as the shop's fixture does: fields wired on an inactive object that the
  // tests then open through the screen stack by name.
  void SetUp() override {
    StoreScreensTest::SetUp();
    VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kCurrencyExchange));
    screen->SetActive(false);
    screen->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Exchange = screen->AddComponentGeneric<Game::ExchangeScreen>();
    m_Exchange->list = StoreChild(screen, "List")->AddComponentGeneric<Tarq::UIGrid>();
    m_Exchange->rowTemplate = MakeCellTemplate("Offer");
    m_Exchange->closeButton = StoreChild(screen, "Close");
    m_Exchange->premiumLabel = StoreChild(screen, "Premium")->AddComponentGeneric<Tarq::UILabel>();
    m_Exchange->ordinaryLabel = StoreChild(screen, "Ordinary")->AddComponentGeneric<Tarq::UILabel>();
    m_Exchange->hiddenPanel = StoreChild(screen, "Hidden");
    // Run by hand before the screen is first opened, so tests can open it and read its offers
    // straight away without stepping frames.
    m_Exchange->Start();
  }
  // Read afresh on each use, as reopening rebuilds the rows. Index 0 is the offer of 500 coins for
  // 10 gems, and index 1 that of 3000 for 50.
  std::vector<Game::ShopCell*> Offers() const { return Cells(m_Exchange->list->get_gameObject()); }
  bool IsOpen() const { return m_Exchange->get_gameObject()->get_activeSelf(); }
  Game::ExchangeScreen* m_Exchange = nullptr;
};

TEST_F(ExchangeScreens, OffersShowTheirIconsFromThreeAndARebuildLeavesNoEarlierRows) {
  Game::ScreenStack::OpenScreen(S(game_content::screens::kCurrencyExchange));
  ASSERT_TRUE(IsOpen());
  EXPECT_FALSE(m_Exchange->hiddenPanel->get_activeSelf());
  std::vector<std::string> icons;
  for (Game::ShopCell* offer : Offers()) icons.push_back(Text(offer->iconSprite->GetSpriteName()));
  const std::string prefix = game_content::sprites::kExchangeIconPrefix;
  // The icon number is the offer's position plus three, so the three offers at 0, 1 and 2 use
  // icons 3, 4 and 5.
  EXPECT_EQ(icons, (std::vector<std::string>{prefix + "3", prefix + "4", prefix + "5"}));
  EXPECT_EQ(Text(Offers()[1]->descriptionLabel->GetText()),
            std::string(game_content::texts::kExchangeAmountPrefix) + "3000");
  EXPECT_EQ(Offers()[1]->price, 50);
  EXPECT_EQ(Text(m_Exchange->premiumLabel->GetText()), "20");
  EXPECT_EQ(Text(m_Exchange->ordinaryLabel->GetText()), "500");
  m_Exchange->get_gameObject()->SetActive(false);
  m_Exchange->get_gameObject()->SetActive(true);
  EXPECT_EQ(Offers().size(), 3u);
  // The raw child count also includes inactive children, which Offers skips. Earlier rows must
  // therefore be gone from the list and not just hidden, and the template must not sit under it.
  EXPECT_EQ(m_Exchange->list->get_transform()->get_childCount(), 3);
}

TEST_F(ExchangeScreens, AGrantedExchangeSaysWhatItSpentAndGainedAtOnce) {
  // One tap sends it (nothing asks first); its granted reply shows the result line, which the
  // next opening hides again.
  Tarq::UILabel* line = m_Exchange->hiddenPanel->AddComponentGeneric<Tarq::UILabel>();
  Connect("game_screens.json");
  Game::ScreenStack::OpenScreen(S(game_content::screens::kCurrencyExchange));
  EXPECT_FALSE(m_Exchange->hiddenPanel->get_activeSelf());
  TapCell(Offers()[0]);
  // The request names the gems to spend, here the first offer's 10, which the starting balance of
  // 20 covers.
  ASSERT_TRUE(PeerGot(R"({"data": {"gems": 10}, "rid": 1, "type": 106})")) << m_Peer->Log();
  // The reply comes back over the connection, so frames are run until the line appears instead of
  // checking right after the tap.
  ASSERT_TRUE(Frames([&] { return m_Exchange->hiddenPanel->get_activeSelf(); })) << m_Peer->Log();
  EXPECT_EQ(Text(line->GetText()), Text(Game::FormatText(game_content::localisation::kExchangeResult, {10, 500})));
  m_Exchange->get_gameObject()->SetActive(false);
  m_Exchange->get_gameObject()->SetActive(true);
  EXPECT_FALSE(m_Exchange->hiddenPanel->get_activeSelf());
}

// The not-enough box's OK leaves the exchange whatever the box offers: the day's reward while it
// is claimable, nothing once it is claimed (the box then only informs, its one button leaving).
// The day's state is the case's own: a run of every case in one process leaves the player data
// as the case before left it.
TEST_F(ExchangeScreens, AnOfferPricedAtTheWholeBalanceIsSentAndADearerOneSaysSo) {
  Connect("game_screens.json");
  Game::PlayerData::GetInstance()->lastDailyDate = S("");  // the day's reward claimable
  Game::ScreenStack::OpenScreen(S(game_content::screens::kCurrencyExchange));
  // Set after opening, so the tap must compare the price with the current balance and not one
  // remembered from when the rows were built. With 10 gems, the offer at 50 is refused and the one
  // at exactly 10 goes through.
  Game::PlayerData::GetInstance()->currencyB = 10;
  TapCell(Offers()[1]);
  ASSERT_NE(ShownBox(), nullptr) << "50 is more than 10";
  EXPECT_TRUE(VE::Present(m_Exchange->premiumLabel->get_gameObject()->GetComponentGeneric<Tarq::TweenScale>()));
  // TapCell delivers the click straight to the cell's object, so it arrives although the
  // not-enough box is still up. The box is confirmed afterwards.
  TapCell(Offers()[0]);
  // Request number 1 goes to this offer, so the refused tap before it took no number and sent no
  // exchange.
  ASSERT_TRUE(PeerGot(R"({"data": {"gems": 10}, "rid": 1, "type": 106})")) << m_Peer->Log();
  ASSERT_TRUE(ConfirmBox());
  EXPECT_FALSE(IsOpen()) << "the not-enough box's confirm closes the screen";
  // The checks that something was not sent come after this, as a message still on its way would
  // not yet show at the peer.
  Settle();
  EXPECT_FALSE(PeerHas(R"({"gems": 11})"));
  // The fragment relies on the order in which the request is written, with rid directly before
  // type, as in the full message matched above. A second exchange would carry rid 2.
  EXPECT_FALSE(PeerHas(R"("rid": 2, "type": 106)"));
}

TEST_F(ExchangeScreens, OnceTheDaysRewardIsClaimedTheInformingBoxStillLeavesAndARefusalClearsTheLastLine) {
  Connect("game_screens.json");
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->lastDailyDate = S("2999-01-01 00:00:00");  // claimed: no later day has come
  Game::ScreenStack::OpenScreen(S(game_content::screens::kCurrencyExchange));
  player->currencyB = 10;
  TapCell(Offers()[0]);
  ASSERT_TRUE(PeerGot(R"({"data": {"gems": 10}, "rid": 1, "type": 106})")) << m_Peer->Log();
  // The line has to be showing before the refused tap, so that finding it hidden afterwards proves
  // the refusal cleared it.
  ASSERT_TRUE(Frames([&] { return m_Exchange->hiddenPanel->get_activeSelf(); })) << "the granted exchange's line";
  // Put back to 10 whatever the granted reply made of the balance, so the next offer at 50 is
  // certain to be refused.
  player->currencyB = 10;
  TapCell(Offers()[1]);
  EXPECT_FALSE(m_Exchange->hiddenPanel->get_activeSelf()) << "the refused exchange leaves no earlier line";
  Game::MessageBox* box = ShownBox();
  ASSERT_NE(box, nullptr);
  // With the cancel button hidden, the confirm button is the one way out of the box, and it must
  // close the exchange just as it does while the reward is claimable.
  EXPECT_FALSE(box->cancelButton->get_activeSelf()) << "nothing to offer: the box only informs";
  ASSERT_TRUE(ConfirmBox());
  EXPECT_FALSE(IsOpen()) << "its one button leaves the exchange";
}

}  // namespace
}  // namespace game_screens_tests
