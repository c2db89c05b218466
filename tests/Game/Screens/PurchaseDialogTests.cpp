// The purchase dialog: integer prices, the currency rules, the first naming and the rename
// checks, the balance boxes, and against the loopback game server the purchase and rename
// requests completed only in their replies, once, also when the connection drops.
#include <cstdint>
#include <filesystem>
#include <regex>
#include <utility>

#include "Game/Flow/GameHelpers.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "tests/Game/Screens/StoreScreensTestSupport.h"
#include "tests/TestSupport/SheetFiles.h"

namespace game_screens_tests {
namespace {

class PurchaseDialogs : public StoreScreensTest {
 protected:
  void SetUp() override {
    StoreScreensTest::SetUp();
    VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kPurchase));
    screen->SetActive(false);
    screen->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Dialog = screen->AddComponentGeneric<Game::PurchaseDialog>();
    m_Dialog->titleLabel = StoreChild(screen, "Title")->AddComponentGeneric<Tarq::UILabel>();
    m_Dialog->priceLabel = StoreChild(screen, "Price")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* field = StoreChild(screen, "Name");
    m_Dialog->nameInput = field->AddComponentGeneric<Tarq::UIInput>();
    m_Dialog->nameInput->label = StoreChild(field, "Label")->AddComponentGeneric<Tarq::UILabel>();
    m_Dialog->buyButton = StoreChild(screen, "Buy");
    m_Dialog->closeButton = StoreChild(screen, "Close");
    for (const char* name : {game_content::screens::kShop, game_content::screens::kCurrencyExchange,
                             game_content::screens::kDailyReward}) {
      VE::GameObject* other = RuntimeApi::New<VE::GameObject>(S(name));
      other->SetActive(false);
      other->get_transform()->SetParent(m_Root->get_transform(), false);
    }
  }
  Game::PurchaseDialog* Open(int32_t id, const char* currency = nullptr) {
    m_Done = 0;
    return Game::PurchaseDialog::OpenScreenComponent(
        id, System::MakeCallableDelegate<System::Action>([this] { ++m_Done; }), currency ? S(currency) : nullptr);
  }
  bool IsOpen() const { return m_Dialog->get_gameObject()->get_activeSelf(); }
  static bool Popped(VE::GameObject* object) {
    Tarq::TweenScale* tween = object->GetComponentGeneric<Tarq::TweenScale>();
    return VE::Present(tween) && tween->to.x == 1.2f;
  }
  Game::PurchaseDialog* m_Dialog = nullptr;
  int32_t m_Done = 0;
};

// The friend slots' price: the shared cases (tests/rules/friend_slots_price.json, which the game
// server's test reads too), each the capacity plus the rules' base over the step, times the price;
// a server's capacity near the int range holds the sum and product to it, not wrapped.
TEST_F(PurchaseDialogs, TheFriendListItemCostsCapacityPlusTheRulesBaseOverTheStepTimesThePriceInIntegers) {
  const nlohmann::json cases =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_RULE_CASES_DIR) / "friend_slots_price.json").at("cases");
  ASSERT_FALSE(cases.empty());
  auto* record = RuntimeApi::New<Game::ShopRecord>();
  for (const auto& c : cases) {
    const int64_t capacity = c.at("total").get<int64_t>() - game_content::rules::kFriendSlotsPriceBase;
    ASSERT_TRUE(capacity >= INT32_MIN && capacity <= INT32_MAX) << c;
    record->amount = c.at("step");
    record->coinPrice = c.at("price");
    EXPECT_EQ(Game::PurchaseDialog::FriendSlotsPriceFor(record, int32_t(capacity)), c.at("expected").get<int32_t>())
        << c;
  }
  // The dialog's price is the local player's capacity's, of the shop's own friend slots row.
  Game::ShopRecord* slots = Game::ShopCatalog::FindShopRecordById(game_content::shop_items::kFriendSlots);
  ASSERT_NE(slots, nullptr);
  Game::PlayerData::GetInstance()->friendCapacity = 20;
  EXPECT_EQ(Game::PurchaseDialog::FriendSlotsPrice(slots), Game::PurchaseDialog::FriendSlotsPriceFor(slots, 20));
  Game::PlayerData::GetInstance()->friendCapacity = 25;
  EXPECT_EQ(Game::PurchaseDialog::FriendSlotsPrice(slots), Game::PurchaseDialog::FriendSlotsPriceFor(slots, 25));
}

TEST_F(PurchaseDialogs, TheCurrencyAndPriceFollowTheFirstMatchingRule) {
  namespace t = game_content::texts;
  struct Case {
    int32_t id;
    const char* requested;
    const char* key;
    int32_t price;
  };
  const Case cases[] = {
      {4, nullptr, t::kRewardCoinsKey, 50},  // B 0, A 50: sold for A
      {3, nullptr, t::kRewardGemsKey, 30},   // B above 0 wins without a request
      {3, t::kRewardCoinsKey, t::kRewardCoinsKey, 0},
      {4, t::kRewardGemsKey, t::kRewardGemsKey, 0},
      {2, nullptr, t::kRewardCoinsKey, 18},  // the friend-list item: its grown price in A
      {2, t::kRewardCoinsKey, t::kRewardCoinsKey, 18},
      {2, "other", t::kRewardCoinsKey, 18},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(c.id, c.requested), m_Dialog);
    EXPECT_EQ(m_Dialog->itemId, c.id);
    EXPECT_EQ(Text(m_Dialog->currencyKey), c.key) << c.id << " " << (c.requested ? c.requested : "none");
    EXPECT_EQ(m_Dialog->price, c.price) << c.id;
    EXPECT_FALSE(m_Dialog->nameInput->get_gameObject()->get_activeSelf()) << "the name field is item 1's";
  }
}

// The price line names its currency by the currency's word in the player's language, never by the
// currency's key (which the purchase request carries).
TEST_F(PurchaseDialogs, ThePriceLineNamesItsCurrencyInThePlayersLanguage) {
  const std::string texts =
      "KEY,English,Chinese\ncoins_word,coins,\xE9\x87\x91\xE5\xB8\x81\ngems_word,gems,\xE5\xAE\x9D\xE7\x9F\xB3\n"
      "price_line,Price: {1} {0},\xE4\xBB\xB7\xE6\xA0\xBC\xEF\xBC\x9A{1} {0}\n";
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i) (*bytes)[i] = uint8_t(texts[i]);
  Tarq::Localization::LoadCSV(bytes, true);
  const struct {
    const char* language;
    int32_t id;
    const char* line;
  } cases[] = {{"English", 3, "Price: 30 gems"},
               {"English", 2, "Price: 18 coins"},
               {"Chinese", 3,
                "\xE4\xBB\xB7\xE6\xA0\xBC\xEF\xBC\x9A"
                "30 \xE5\xAE\x9D\xE7\x9F\xB3"},
               {"Chinese", 2,
                "\xE4\xBB\xB7\xE6\xA0\xBC\xEF\xBC\x9A"
                "18 \xE9\x87\x91\xE5\xB8\x81"}};
  for (const auto& c : cases) {
    Tarq::Localization::set_language(S(c.language));
    Open(c.id);
    EXPECT_EQ(Text(m_Dialog->priceLabel->GetText()), c.line) << c.language << " " << c.id;
  }
}

TEST_F(PurchaseDialogs, AnItemWithoutARecordKeepsThePreviousTexts) {
  Open(3);
  const std::string price = Text(m_Dialog->priceLabel->GetText());
  Open(99);
  EXPECT_EQ(m_Dialog->itemId, 99);
  EXPECT_EQ(Text(m_Dialog->priceLabel->GetText()), price);
  EXPECT_EQ(m_Dialog->price, 30);
}

TEST_F(PurchaseDialogs, AFirstNamingHasNoCloseButtonAndSuggestsALetterAndEightDigits) {
  Game::PlayerData::GetInstance()->hideNameFlag = true;
  const std::regex suggested("[a-y][1-9][0-9]{7}");
  for (int i = 0; i < 20; ++i) {
    Open(1);
    EXPECT_TRUE(m_Dialog->IsFirstNaming());
    EXPECT_FALSE(m_Dialog->closeButton->get_activeSelf());
    EXPECT_TRUE(m_Dialog->nameInput->get_gameObject()->get_activeSelf());
    const std::string name = Text(m_Dialog->nameInput->get_value());
    EXPECT_TRUE(std::regex_match(name, suggested)) << name;
    const int64_t number = std::stoll(name.substr(1));
    EXPECT_LE(number, 99999998);
  }
  EXPECT_EQ(Text(m_Dialog->titleLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFirstNameTitle))));
  Game::PlayerData::GetInstance()->hideNameFlag = false;
  Open(1);
  EXPECT_TRUE(m_Dialog->closeButton->get_activeSelf());
  EXPECT_EQ(Text(m_Dialog->nameInput->get_value()), "Ann") << "a rename starts from the current name";
  // The field takes no more than the rules' longest name, which the server takes.
  const std::string longest(game_content::rules::kLongestName, 'n');
  m_Dialog->nameInput->set_value(S((longest + "more").c_str()));
  EXPECT_EQ(Text(m_Dialog->nameInput->get_value()), longest);
}

TEST_F(PurchaseDialogs, RenameChecksRefuseOnTheDeviceAndSendNothing) {
  Game::GameHelpers::SetBlockedWords(ManagedArrayOf<ManagedString*>::New(0));
  Open(1);
  const std::string priceLine = Text(m_Dialog->priceLabel->GetText());
  m_Dialog->nameInput->set_value(S("  Ann \t"));
  StoreClick(m_Dialog->buyButton);
  EXPECT_TRUE(Popped(m_Dialog->nameInput->get_gameObject())) << "the same name pops the field";
  EXPECT_EQ(Text(m_Dialog->priceLabel->GetText()), priceLine);
  EXPECT_FALSE(m_Dialog->awaitingReply);
  m_Dialog->nameInput->set_value(S(" Bo "));
  StoreClick(m_Dialog->buyButton);
  EXPECT_EQ(Text(m_Dialog->priceLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kTooShort))));
  EXPECT_TRUE(Popped(m_Dialog->priceLabel->get_gameObject()));
  EXPECT_FALSE(m_Dialog->awaitingReply);
  auto* words = ManagedArrayOf<ManagedString*>::New(1);
  words->Data()[0] = S("darn");
  Game::GameHelpers::SetBlockedWords(words);
  m_Dialog->nameInput->set_value(S("Xdarnx"));
  StoreClick(m_Dialog->buyButton);
  EXPECT_EQ(Text(m_Dialog->priceLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kBlockedWord))));
  Game::GameHelpers::SetBlockedWords(ManagedArrayOf<ManagedString*>::New(0));
  Game::PlayerData::GetInstance()->currencyA = 10;
  m_Dialog->nameInput->set_value(S("Bobby"));
  StoreClick(m_Dialog->buyButton);
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(m_Dialog->awaitingReply) << "100 A is not there: refused before any request";
  EXPECT_EQ(m_Done, 0);
}

TEST_F(PurchaseDialogs, AShortBalanceReadsOutOfReachAndItsBoxOffersOnlyARoadThatIsOpen) {
  // The box names where the currency comes from. Short of coins with gems for an exchange offer,
  // its confirm leaves for the exchange; else, with the daily reward claimable (no claim yet),
  // for the daily reward; with neither it informs, and the dialog stays for another choice.
  namespace loc = game_content::localisation;
  constexpr const char* kClaimed = "9999-12-30 00:00:00";
  struct Case {
    int32_t id;
    int32_t a, b;
    const char* lastDaily;
    const char* opened;
    const char* box;
    const char* offer;
  };
  const Case cases[] = {
      {3, 500, 29, kClaimed, nullptr, loc::kNotEnoughGems, nullptr},
      {3, 500, 29, "", game_content::screens::kDailyReward, loc::kNotEnoughGems, loc::kOfferDailyReward},
      {2, 17, 10, kClaimed, game_content::screens::kCurrencyExchange, loc::kNotEnoughCoins, loc::kOfferExchange},
      {2, 17, 9, "", game_content::screens::kDailyReward, loc::kNotEnoughCoins, loc::kOfferDailyReward},
      {2, 17, 9, kClaimed, nullptr, loc::kNotEnoughCoins, nullptr}};
  const VE::Color own = m_Dialog->priceLabel->GetColor();
  auto ownColour = [&] {
    const VE::Color shown = m_Dialog->priceLabel->GetColor();
    return shown.r == own.r && shown.g == own.g && shown.b == own.b;
  };
  for (const Case& c : cases) {
    const std::string about = std::to_string(c.id) + " with " + std::to_string(c.a) + " coins and " +
                              std::to_string(c.b) + " gems, last claim \"" + c.lastDaily + "\"";
    Game::PlayerData::GetInstance()->currencyA = c.a;
    Game::PlayerData::GetInstance()->currencyB = c.b;
    Game::PlayerData::GetInstance()->lastDailyDate = S(c.lastDaily);
    Open(c.id);
    EXPECT_FALSE(ownColour()) << "a price out of reach reads so: " << about;
    StoreClick(m_Dialog->buyButton);
    EXPECT_TRUE(Popped(m_Dialog->priceLabel->get_gameObject()));
    EXPECT_FALSE(m_Dialog->awaitingReply) << "nothing is sent";
    ASSERT_NE(ShownBox(), nullptr);
    std::string text = Text(Tarq::Localization::Get(S(c.box)));
    if (c.offer) text += "\n" + Text(Tarq::Localization::Get(S(c.offer)));
    EXPECT_EQ(Text(ShownBox()->label->GetText()), text) << about;
    ASSERT_TRUE(ConfirmBox());
    EXPECT_EQ(IsOpen(), c.opened == nullptr) << about << ": the dialog leaves only for a road";
    for (const char* screen :
         {game_content::screens::kShop, game_content::screens::kCurrencyExchange, game_content::screens::kDailyReward})
      EXPECT_EQ(Game::PrefabPool::FindChildByName(m_Root, S(screen))->get_activeSelf(),
                c.opened && std::string(c.opened) == screen)
          << about << " " << screen;
    Game::ScreenStack::CloseAllScreens();
  }
  // Enough of the currency: the price reads in the label's own colour again.
  Game::PlayerData::GetInstance()->currencyB = 30;
  Open(3);
  EXPECT_TRUE(ownColour());
}

TEST_F(PurchaseDialogs, APurchaseIsSentUnderItsCurrencyKeyAndCompletesOnlyInItsReply) {
  Connect("game_screens.json");
  ASSERT_EQ(Open(2), m_Dialog);
  StoreClick(m_Dialog->buyButton);
  StoreClick(m_Dialog->buyButton);
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 1) << "the reward popup listens while the purchase is out";
  EXPECT_TRUE(IsOpen()) << "nothing changes before the reply";
  EXPECT_EQ(m_Done, 0);
  ASSERT_TRUE(PeerGot(R"("got": {"data": {"coins": 2}, "rid": 1, "type": 106})")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return !IsOpen(); }));
  EXPECT_EQ(m_Done, 1);
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0);
  Settle();
  EXPECT_FALSE(PeerHas(R"("rid": 2, "type": 106)")) << "the second click while waiting sent nothing";
  EXPECT_EQ(m_Done, 1);

  // Item 3 in B: {gems: 3}.
  Game::PlayerData::GetInstance()->currencyB = 40;
  Open(3);
  StoreClick(m_Dialog->buyButton);
  ASSERT_TRUE(PeerGot(R"({"data": {"gems": 3})"));
  ASSERT_TRUE(Frames([&] { return m_Done == 1 && !IsOpen(); }));
}

TEST_F(PurchaseDialogs, AFirstNamingIsSentWithNoCurrencyAndARefusalKeepsTheDialogOpen) {
  Connect("game_screens.json");
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->hideNameFlag = true;
  player->currencyA = 0;
  Open(1);
  const std::string name = Text(m_Dialog->nameInput->get_value());
  StoreClick(m_Dialog->buyButton);
  ASSERT_TRUE(PeerGot(R"({"data": ")" + name + R"(", "rid": )")) << m_Peer->Log();
  EXPECT_TRUE(PeerHas(R"("type": 102})"));
  ASSERT_TRUE(Frames([&] { return !m_Dialog->awaitingReply; }));
  EXPECT_TRUE(IsOpen()) << "the server refused the name";
  EXPECT_EQ(m_Done, 0);
}

TEST_F(PurchaseDialogs, ADroppedConnectionCompletesThePurchaseFalseOnceAndKeepsTheBalances) {
  Connect("game_screens_drop.json");
  ASSERT_EQ(Game::PlayerData::GetInstance()->currencyA, 500);
  Open(2);
  StoreClick(m_Dialog->buyButton);
  ASSERT_TRUE(PeerGot(R"("fault": "drop")")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return !m_Client->IsConnected(); }));
  m_Ticks += 11LL * 10000000LL;
  ASSERT_TRUE(Frames([&] { return !m_Dialog->awaitingReply; })) << "the dropped request completes";
  for (int i = 0; i < 20; ++i) m_Client->Update();
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0) << "released once, not twice";
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(m_Done, 0);
  EXPECT_EQ(Game::PlayerData::GetInstance()->currencyA, 500);
  EXPECT_EQ(Game::PlayerData::GetInstance()->currencyB, 20);
}

// A purchase whose answer comes after the 10-second request time-out: the server may already
// have taken the price, so the purchase stays pending (no second one goes out) and its late
// answer completes it. The peer holds the answer until the cue; the clock is the test's.
TEST_F(PurchaseDialogs, APurchaseAnsweredAfterTheTimeOutStaysPendingUntilItsAnswer) {
  Connect("store_stall.json");
  Open(2);
  StoreClick(m_Dialog->buyButton);
  ASSERT_TRUE(PeerGot(R"("fault": "late_reply")")) << m_Peer->Log();
  m_Ticks += 11LL * 10000000LL;
  Settle();  // frames past the time-out
  EXPECT_TRUE(m_Dialog->awaitingReply) << "the time-out does not give the purchase up";
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(m_Done, 0);
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 1);
  EXPECT_EQ(m_Client->PendingCount(), 1);
  StoreClick(m_Dialog->buyButton);
  Settle();
  const std::string log = m_Peer->Log();
  EXPECT_EQ(log.find(R"("type": 106})"), log.rfind(R"("type": 106})")) << "no second purchase while one is out";
  m_Peer->Cue("answer");
  ASSERT_TRUE(Frames([&] { return !IsOpen(); })) << m_Peer->Log();
  EXPECT_EQ(m_Done, 1);
  EXPECT_FALSE(m_Dialog->awaitingReply);
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0);
  EXPECT_EQ(m_Client->PendingCount(), 0);
  EXPECT_EQ(Game::PlayerData::GetInstance()->currencyA, 482) << "the late answer's record";
  EXPECT_EQ(Game::PlayerData::GetInstance()->friendCapacity, 25);
}

// No answer to a purchase can come over another socket: a drop completes it with false at once,
// without waiting for the time-out.
TEST_F(PurchaseDialogs, APurchaseWhoseSocketDropsCompletesFalseAtTheDrop) {
  Connect("game_screens_drop.json");
  Open(2);
  StoreClick(m_Dialog->buyButton);
  ASSERT_TRUE(PeerGot(R"("fault": "drop")")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return !m_Dialog->awaitingReply; })) << "the clock stands: the drop completes it";
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(m_Done, 0);
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0);
  EXPECT_EQ(m_Client->PendingCount(), 0);
}

// The player closes the dialog of a pending purchase and opens it for another item: the late
// answer completes the first purchase's own callback and leaves the new set-up alone.
TEST_F(PurchaseDialogs, ALateAnswerAfterTheDialogWasSetUpAnewCompletesOnlyItsOwnPurchase) {
  Connect("store_stall.json");
  int32_t firstDone = 0;
  Game::PurchaseDialog::OpenScreenComponent(
      2, System::MakeCallableDelegate<System::Action>([&firstDone] { ++firstDone; }), nullptr);
  StoreClick(m_Dialog->buyButton);
  ASSERT_TRUE(PeerGot(R"("fault": "late_reply")")) << m_Peer->Log();
  m_Ticks += 11LL * 10000000LL;
  Settle();
  StoreClick(m_Dialog->closeButton);
  ASSERT_FALSE(IsOpen());
  Open(4);
  ASSERT_TRUE(IsOpen());
  m_Peer->Cue("answer");
  ASSERT_TRUE(Frames([&] { return firstDone == 1; })) << m_Peer->Log();
  Settle();
  EXPECT_EQ(firstDone, 1);
  EXPECT_TRUE(IsOpen()) << "the new set-up stays";
  EXPECT_EQ(m_Dialog->itemId, 4);
  EXPECT_EQ(m_Done, 0);
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0);
}

}  // namespace
}  // namespace game_screens_tests
