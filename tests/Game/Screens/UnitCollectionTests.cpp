// The unit collection and its detail panels: the card grid of both tabs against a table of
// positions worked from the row rules, the section breaks, the excluded unit, tabs, swap mode,
// the panels' buttons and texts, and the set-leader, upgrade and swap requests against the
// loopback game server, accepted and refused.
//
// Sections: The tables and the fixture; The card grid and tabs; Swap mode and the panels; The
// guides, the home page and the daily reward; Requests against the loopback game server.
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Screens/DailyRewardScreen.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Screens/UnitDetailPanel.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "tests/Game/Screens/StoreScreensTestSupport.h"
#include "tests/TestSupport/SheetFiles.h"

namespace game_screens_tests {
namespace {
namespace gc = game_content;

// --- The tables and the fixture ------------------------------------------------------------------

// Eighteen ordinary units (0 to 17; 16 is the excluded one) and three leaders, in table order.
std::string CollectionUnitTable() {
  std::string text =
      "name,id,placement,bonusC,bonusD,bonusB,hitPoints,targetClass,armor,moveSpeed,attackA,attackB,reach,attackRate,"
      "link,projectile,effects\n";
  for (int id = 0; id < 18; ++id)
    text += "U" + std::to_string(id) + "," + std::to_string(id) + ",0,1,2,3," + std::to_string(50 + id) +
            ",0,1,0.5,6,3,1.5,1.25,,,\n";
  for (int id = 1001; id <= 1003; ++id)
    text += "L" + std::to_string(id) + "," + std::to_string(id) +
            ",1,0,0,0,600,1,4,0,20,10,4,1.5,,,101|1|-1|20#102|2|-1|2\n";
  text.pop_back();  // the table reader takes no empty last line
  return text;
}
constexpr char kCollectionTuning[] = "key,value\nexcludedUnit,16";
constexpr char kCollectionScaling[] =
    "id,hpMode,hpFactor,attackAMode,attackAFactor,attackBMode,attackBFactor,rateMode,rateFactor,reachMode,reachFactor,"
    "armorMode,armorFactor\n"
    "1001,1,40,1,2,1,1,0,0,0,0,0,0\n1002,1,40,1,2,1,1,0,0,0,0,0,0\n1003,1,40,1,2,1,1,0,0,0,0,0,0";
constexpr char kCollectionDailyRewards[] = "amount,second,unit,fourth\n20,1,-1,7\n140,7,5,7";
// Unit 12 only for gems, 13 only for coins, 14 for both, leader 1003 for both; unit 11 has none.
constexpr char kCollectionShop[] =
    "id,kind,gemPrice,coinPrice,amount,category,icon,titleKey,descriptionKey\n"
    "20,unit,30,0,12,1,icon_gems,unit_12,shop_unit_text\n"
    "21,unit,0,50,13,1,icon_coins,unit_13,shop_unit_text\n"
    "22,unit,15,70,14,1,icon_coins,unit_14,shop_unit_text\n"
    "1003,leader,40,900,1003,1,icon_gems,unit_1003,shop_unit_text";
constexpr char kCollectionTexts[] =
    "KEY,English,Chinese\n"
    "collection_squad_title,Squad,SQ\n"
    "collection_leader_title,Leaders,LD\n"
    "unit_use,Use,US\n"
    "unit_make_leader,Make leader,ML\n"
    "unit_swap_cancel,Cancel swap,CS\n"
    "coins_word,coins,CW\n"
    "gems_word,gems,GW\n"
    "detail_price,{0} {1},PR\n"
    "detail_upgrade_level,Upgrade at Lv {0},UA\n"
    "upgrade_waits_for_level,{0} to Lv {1} at Lv {1}; you are Lv {2}; {3} to go,UW\n"
    "upgrade_result,Spent {0} coins: {1} Lv {2},UR\n"
    "level_format,Lv {0},LV\n"
    "reward_unit_notice,Notice: {0},RN\n"
    "reward_unit_text,daily,RT\n"
    "unit_title,{0},UT\n"
    "unit_title_level,{0} Lv {1},UL\n"
    "unit_detail_text,{0}|{1},DT\n"
    "leader_description,HP {0},LD\n"
    "unit_description,Cost {0},UD\n"
    "abilities_title,Skills,AB\n"
    "effect_101,hp {0} +{1},E1\n"
    "effect_102,attack {0} +{1},E2\n"
    "effect_all_units,all units,AU\n"
    "level_limit,Level too low.,LL\n"
    "not_enough_coins,Not enough coins.,NC\n"
    "unit_12,Twelfth,TW\n"
    "unit_1003,Third leader,TL\n";

// The player of the layout cases: seven in the squad, ten unlocked, leaders 1001 (level 1) and
// 1002 (level 5, the current one), level 5 with 100 coins.
constexpr char kCollectionPlayer[] =
    R"({"xp": 10, "coins": 100, "p0": 1002, "deck": [0, 1, 2, 3, 4, 5, 6],
        "leaders": {"1001": {"id": 1001, "level": 1}, "1002": {"id": 1002, "level": 5}},
        "unlocked": {"0": {"id": 0, "level": 1}, "1": {"id": 1, "level": 1}, "2": {"id": 2, "level": 1}, "3": {"id": 3, "level": 1},
                     "4": {"id": 4, "level": 1}, "5": {"id": 5, "level": 1}, "6": {"id": 6, "level": 1}, "7": {"id": 7, "level": 1},
                     "8": {"id": 8, "level": 1}, "9": {"id": 9, "level": 1}}})";

std::string CollectionUnlocked(int count) {
  std::string text = "{";
  for (int id = 0; id < count; ++id)
    text += (id ? ", " : "") + std::string("\"") + std::to_string(id) + "\": {\"id\": " + std::to_string(id) +
            ", \"level\": 1}";
  return text + "}";
}
std::string CollectionSquad(int count) {
  std::string text = "[";
  for (int id = 0; id < count; ++id) text += (id ? ", " : "") + std::to_string(id);
  return text + "]";
}

VE::GameObject* CollectionChild(VE::GameObject* parent, const char* name, float x = 0.0f, float y = 0.0f) {
  VE::GameObject* object = StoreChild(parent, name);
  object->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
  return object;
}

Game::UnitCard* MakeCollectionCard(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = CollectionChild(parent, name);
  Game::UnitCard* card = object->AddComponentGeneric<Game::UnitCard>();
  card->frame = CollectionChild(object, "Frame")->AddComponentGeneric<Tarq::UISprite>();
  card->itemIcon = CollectionChild(object, "Icon")->AddComponentGeneric<Tarq::UISprite>();
  card->nameLabel = CollectionChild(object, "Name")->AddComponentGeneric<Tarq::UILabel>();
  return card;
}

Game::UnitCard* CollectionCardIn(System::Collections::Generic::List<Game::UnitCard*>* cards, int32_t id) {
  for (int32_t i = 0; i < cards->get_Count(); ++i)
    if (cards->get_Item(i)->GetUnitId() == id) return cards->get_Item(i);
  return nullptr;
}

struct CollectionCardPlace {
  std::string name;
  float x, y;
};

class UnitCollectionTest : public StoreScreensTest {
 protected:
  void SetUp() override {
    StoreScreensTest::SetUp();
    ForgetCollectionState();
    ShipText(std::string(gc::resource_folders::kTables) + gc::tables::kUnits, CollectionUnitTable());
    ShipText(std::string(gc::resource_folders::kTables) + gc::tables::kTuning, kCollectionTuning);
    ShipText(std::string(gc::resource_folders::kTables) + gc::tables::kLevelScaling, kCollectionScaling);
    ShipText(std::string(gc::resource_folders::kTables) + gc::tables::kDailyRewards, kCollectionDailyRewards);
    Game::DataTableCache::GetInstance()->Init();
    Game::ShopCatalog::LoadText(S(kCollectionShop));
    auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(sizeof(kCollectionTexts) - 1));
    for (size_t i = 0; i + 1 < sizeof(kCollectionTexts); ++i) (*bytes)[i] = uint8_t(kCollectionTexts[i]);
    Tarq::Localization::LoadCSV(bytes, false);
    Apply(kCollectionPlayer);
    VE::GameObject* purchase = StoreChild(m_Root, gc::screens::kPurchase);
    purchase->SetActive(false);
    m_Purchase = purchase->AddComponentGeneric<Game::PurchaseDialog>();
    BuildScreen();
  }
  void TearDown() override {
    ForgetCollectionState();
    StoreScreensTest::TearDown();
  }
  static void ForgetCollectionState() {
    Game::UnitCatalog::ForgetRunState();
    Game::LevelScaling::ForgetRunState();
    Game::UnitDetailPanel::ForgetRunState();
    Game::UnitCollectionScreen::ForgetRunState();
    Game::DailyRewardScreen::ForgetRunState();
  }
  static void Apply(const std::string& json) {
    Game::PlayerData::GetInstance()->ApplyServerRecordJson(Game::Json::parse(json));
  }

  void BuildScreen() {
    VE::GameObject* object = StoreChild(m_Root, gc::screens::kUnitCollection);
    m_Screen = object->AddComponentGeneric<Game::UnitCollectionScreen>();
    m_Screen->titleLabel = CollectionChild(object, "Title")->AddComponentGeneric<Tarq::UILabel>();
    m_Screen->closeButton = CollectionChild(object, "Close");
    m_Content = CollectionChild(object, "Content", 217.4f, 0.0f);
    m_Screen->content = m_Content;
    m_Screen->topHeader = CollectionChild(m_Content, "TopHeader", -217.4f, 160.0f);
    m_Screen->contentSize = CollectionChild(m_Content, "Size", -217.4f, 160.0f)->AddComponentGeneric<Tarq::UIWidget>();
    m_Screen->selectionMarker = CollectionChild(m_Content, "Marker")->AddComponentGeneric<Tarq::UISprite>();
    m_Screen->templateCard = MakeCollectionCard(m_Content, "Card")->get_gameObject();
    m_Screen->reserveHeader = CollectionChild(m_Content, "ReserveHeader");
    m_Screen->lockedHeader = CollectionChild(m_Content, "LockedHeader");
    VE::GameObject* panelObject = CollectionChild(object, "Detail", 150.0f, 0.0f);
    Tarq::UIPanel* layer = panelObject->AddComponentGeneric<Tarq::UIPanel>();
    Game::UnitDetailPanel* panel = panelObject->AddComponentGeneric<Game::UnitDetailPanel>();
    panel->chooseButton = CollectionChild(panelObject, "ChooseButton");
    panel->coinsButton = CollectionChild(panelObject, "CoinsButton");
    panel->closeButton = CollectionChild(panelObject, "DetailClose");
    panel->descriptionLabel = CollectionChild(panelObject, "Text")->AddComponentGeneric<Tarq::UILabel>();
    panel->noticeLabel = CollectionChild(panelObject, "Notice")->AddComponentGeneric<Tarq::UILabel>();
    panel->titleLabel = CollectionChild(panelObject, "DetailTitle")->AddComponentGeneric<Tarq::UILabel>();
    panel->chooseLabel = CollectionChild(panel->chooseButton, "ChooseLabel")->AddComponentGeneric<Tarq::UILabel>();
    panel->coinsLabel = CollectionChild(panel->coinsButton, "CoinsLabel")->AddComponentGeneric<Tarq::UILabel>();
    panel->card = MakeCollectionCard(panelObject, "DetailCard");
    m_Screen->detailPanels = ManagedArrayOf<Game::UnitDetailPanel*>::New(1);
    m_Screen->detailPanels->Data()[0] = panel;
    m_Screen->panelLayers = ManagedArrayOf<Tarq::UIPanel*>::New(1);
    m_Screen->panelLayers->Data()[0] = layer;
    m_Screen->Start();
  }
  /// The active cards under the content in child order, with their local positions.
  std::vector<CollectionCardPlace> Places() const {
    std::vector<CollectionCardPlace> out;
    VE::Transform* t = m_Content->get_transform();
    for (int32_t i = 0; i < t->get_childCount(); ++i) {
      VE::GameObject* child = t->GetChild(i)->get_gameObject();
      if (!child->get_activeSelf() || !VE::Present(child->GetComponentGeneric<Game::UnitCard>())) continue;
      const VE::Vector3 at = child->get_transform()->get_localPosition();
      out.push_back({Text(child->get_name()), at.x, at.y});
    }
    return out;
  }
  Game::UnitCard* Card(int32_t id) const { return m_Screen->FindCard(id); }
  void Tap(int32_t id) const { m_Screen->OnCardClicked(Card(id)->get_gameObject(), id); }
  Game::UnitDetailPanel* Panel(int i) const { return m_Screen->detailPanels->Data()[i]; }
  static bool Shown(VE::GameObject* object) { return object->get_activeSelf(); }
  VE::Vector3 LocalOf(VE::GameObject* object) const { return object->get_transform()->get_localPosition(); }
  std::vector<int32_t> Ids(System::Collections::Generic::List<Game::UnitCard*>* cards) const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < cards->get_Count(); ++i) ids.push_back(cards->get_Item(i)->GetUnitId());
    return ids;
  }

  Game::UnitCollectionScreen* m_Screen = nullptr;
  VE::GameObject* m_Content = nullptr;
  Game::PurchaseDialog* m_Purchase = nullptr;
};

// --- The card grid and tabs ----------------------------------------------------------------------

// The rows: x from -437.4 in steps of 110, five to a row; rows 105 (squad) or 120 (leader) apart,
// the first row's centre at 130 - half a row; a section's last row closed once; 45 below a header.
TEST_F(UnitCollectionTest, BothTabsPlaceTheirCardsAsTheGoldenTable) {
  const float c[5] = {-437.4f, -327.4f, -217.4f, -107.4f, 2.6f};
  struct Tab {
    int32_t tab;
    std::vector<CollectionCardPlace> cards;
    float reserveY, lockedY;
    int32_t height;
  };
  const Tab tabs[] = {
      {1,
       {{"unit0", c[0], 77.5f},
        {"unit1", c[1], 77.5f},
        {"unit2", c[2], 77.5f},
        {"unit3", c[3], 77.5f},
        {"unit4", c[4], 77.5f},
        {"unit5", c[0], -27.5f},
        {"unit6", c[1], -27.5f},
        {"unit7", c[0], -177.5f},
        {"unit8", c[1], -177.5f},
        {"unit9", c[2], -177.5f},
        {"unit10", c[0], -327.5f},
        {"unit11", c[1], -327.5f},
        {"unit12", c[2], -327.5f},
        {"unit13", c[3], -327.5f},
        {"unit14", c[4], -327.5f},
        {"unit15", c[0], -432.5f},
        {"unit17", c[1], -432.5f}},
       -80.0f,
       -230.0f,
       698},
      {2, {{"unit1001", c[0], 70.0f}, {"unit1002", c[1], 70.0f}, {"unit1003", c[0], -95.0f}}, 0.0f, 10.0f, 375},
  };
  for (const Tab& t : tabs) {
    m_Screen->SetTab(Game::CollectionTab(t.tab), false);
    std::vector<CollectionCardPlace> got = Places();
    std::sort(got.begin(), got.end(), [](const CollectionCardPlace& a, const CollectionCardPlace& b) {
      return a.y != b.y ? a.y > b.y : a.x < b.x;
    });
    ASSERT_EQ(got.size(), t.cards.size()) << "tab " << t.tab;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, t.cards[i].name) << "tab " << t.tab << " card " << i;
      EXPECT_NEAR(got[i].x, t.cards[i].x, 1e-3) << t.cards[i].name;
      EXPECT_NEAR(got[i].y, t.cards[i].y, 1e-3) << t.cards[i].name;
    }
    EXPECT_EQ(Shown(m_Screen->reserveHeader), t.tab == 1);
    if (t.tab == 1) {
      EXPECT_NEAR(LocalOf(m_Screen->reserveHeader).y, t.reserveY, 1e-3);
    }
    EXPECT_NEAR(LocalOf(m_Screen->lockedHeader).y, t.lockedY, 1e-3) << "tab " << t.tab;
    EXPECT_NEAR(LocalOf(m_Screen->lockedHeader).x, -217.4f, 1e-3);
    EXPECT_TRUE(Shown(m_Screen->lockedHeader)) << "tab " << t.tab << " has locked cards under its header";
    EXPECT_EQ(m_Screen->contentSize->GetHeight(), t.height) << "tab " << t.tab;
  }
  EXPECT_EQ(Ids(m_Screen->GetFirstSectionCards()), (std::vector<int32_t>{1001, 1002}));
  EXPECT_TRUE(Shown(m_Screen->selectionMarker->get_gameObject())) << "the current leader is marked";
  EXPECT_NEAR(m_Screen->selectionMarker->get_transform()->get_position().x,
              Card(1002)->get_transform()->get_position().x, 1e-3);
  EXPECT_EQ(m_Screen->selectionMarker->GetWidth(), 130);
  EXPECT_EQ(Card(1003)->available, 0);
  EXPECT_EQ(Card(1001)->available, 1);
}

// Squads of 0, 5, 6 and 10 and reserves of 0 and 5: the break comes after the fifth card and a
// full last row adds none; an empty squad leaves the reserve header at the first row's top.
TEST_F(UnitCollectionTest, SectionEndsBreakAfterTheFifthAndAddNoRowWhenFull) {
  struct Case {
    int squad, unlocked;
    size_t firstCards;
    float reserveY, lockedY;
  };
  const Case cases[] = {{0, 0, 0, 130.0f, 85.0f},      {5, 5, 5, 25.0f, -20.0f},  {6, 6, 6, -80.0f, -125.0f},
                        {10, 10, 10, -80.0f, -125.0f}, {0, 5, 0, 130.0f, -20.0f}, {5, 10, 5, 25.0f, -125.0f}};
  for (const Case& c : cases) {
    Apply("{\"deck\": " + CollectionSquad(c.squad) + ", \"unlocked\": " + CollectionUnlocked(c.unlocked) + "}");
    m_Screen->SetTab(Game::CollectionTab::Squad, true);
    EXPECT_EQ(size_t(m_Screen->GetFirstSectionCards()->get_Count()), c.firstCards) << c.squad;
    EXPECT_EQ(size_t(m_Screen->GetReserveCards()->get_Count()), size_t(c.unlocked - c.squad)) << c.squad;
    EXPECT_NEAR(LocalOf(m_Screen->reserveHeader).y, c.reserveY, 1e-3)
        << "squad " << c.squad << " unlocked " << c.unlocked;
    EXPECT_NEAR(LocalOf(m_Screen->lockedHeader).y, c.lockedY, 1e-3)
        << "squad " << c.squad << " unlocked " << c.unlocked;
  }
}

TEST_F(UnitCollectionTest, TheExcludedUnitNeverShowsAndTabZeroShowsEveryOtherUnitLocked) {
  EXPECT_EQ(m_Screen->GetTab(), Game::CollectionTab::None);
  EXPECT_EQ(Text(m_Screen->selectionMarker->GetSpriteName()), gc::texts::kCollectionLeaderMarker);
  EXPECT_EQ(m_Screen->selectionMarker->GetWidth(), 130);
  EXPECT_FLOAT_EQ(m_Screen->rowHeight, 120.0f);
  EXPECT_EQ(m_Screen->GetFirstSectionCards()->get_Count(), 0);
  EXPECT_EQ(m_Screen->GetReserveCards()->get_Count(), 0);
  // Every unit but the excluded one, besides the template card as it was laid out.
  size_t locked = 0;
  VE::Transform* t = m_Content->get_transform();
  for (int32_t i = 0; i < t->get_childCount(); ++i) {
    VE::GameObject* child = t->GetChild(i)->get_gameObject();
    Game::UnitCard* card = child->GetComponentGeneric<Game::UnitCard>();
    if (!child->get_activeSelf() || !VE::Present(card) || child == m_Screen->templateCard) continue;
    ++locked;
    EXPECT_EQ(card->available, 0) << Text(child->get_name());
  }
  EXPECT_EQ(locked, 20u);
  for (int32_t tab : {0, 1, 2}) {
    m_Screen->SetTab(Game::CollectionTab(tab), true);
    for (const CollectionCardPlace& p : Places()) EXPECT_NE(p.name, "unit16") << "tab " << tab;
  }
}

TEST_F(UnitCollectionTest, SetTabRebuildsOnlyForANewTabOrWhenForcedAndReusesItsCards) {
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Game::UnitCard* second = Card(1);
  second->get_gameObject()->set_name(S("marked"));
  const int32_t children = m_Content->get_transform()->get_childCount();
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  EXPECT_EQ(Text(second->get_gameObject()->get_name()), "marked") << "no rebuild for the current tab";
  m_Screen->SetTab(Game::CollectionTab::Squad, true);
  EXPECT_EQ(Text(second->get_gameObject()->get_name()), "unit1") << "forced: rebuilt";
  EXPECT_EQ(m_Content->get_transform()->get_childCount(), children) << "the cards came from the pool";
  m_Screen->SetTab(Game::CollectionTab::Leader, false);
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  EXPECT_EQ(m_Content->get_transform()->get_childCount(), children);
  // Destroying and copying every card lays out the same grid.
  std::vector<CollectionCardPlace> pooled = Places();
  m_Screen->destroyCards = true;
  m_Screen->Refresh(true);
  std::vector<CollectionCardPlace> copied = Places();
  ASSERT_EQ(pooled.size(), copied.size());
  for (size_t i = 0; i < pooled.size(); ++i) {
    EXPECT_EQ(pooled[i].name, copied[i].name);
    EXPECT_FLOAT_EQ(pooled[i].x, copied[i].x);
    EXPECT_FLOAT_EQ(pooled[i].y, copied[i].y);
  }
}

// --- Swap mode and the panels --------------------------------------------------------------------

TEST_F(UnitCollectionTest, SwapModeEndsOnTheSelectedCardAndAnotherCardSelectsItself) {
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(7);
  ASSERT_EQ(m_Screen->selectedUnit, 7);
  ASSERT_NE(m_Screen->GetVisibleDetailPanel(), nullptr);
  EXPECT_FALSE(Shown(m_Screen->closeButton));
  EXPECT_EQ(Text(m_Screen->GetVisibleDetailPanel()->chooseLabel->GetText()), "Use");
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  EXPECT_EQ(m_Screen->swapMode, Game::SwapMode::Choosing);
  EXPECT_TRUE(VE::Present(Card(0)->wobbleTween)) << "the squad wobbles";
  EXPECT_EQ(Text(m_Screen->GetVisibleDetailPanel()->chooseLabel->GetText()), "Cancel swap");
  Tap(7);
  EXPECT_EQ(m_Screen->swapMode, Game::SwapMode::Off);
  EXPECT_EQ(m_Screen->selectedUnit, -1);
  EXPECT_EQ(m_Screen->GetVisibleDetailPanel(), nullptr);
  EXPECT_FALSE(VE::Present(Card(0)->wobbleTween));
  // A reserve card and a locked card tapped in swap mode select themselves.
  for (int32_t other : {8, 12}) {
    Tap(7);
    m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
    ASSERT_EQ(m_Screen->swapMode, Game::SwapMode::Choosing);
    Tap(other);
    EXPECT_EQ(m_Screen->swapMode, Game::SwapMode::Off) << other;
    EXPECT_EQ(m_Screen->selectedUnit, other);
    EXPECT_TRUE(Panel(0)->IsShown() != Panel(1)->IsShown() || !Panel(0)->IsShown())
        << "the new panel slides in, the old out";
    Tap(other);
  }
}

TEST_F(UnitCollectionTest, TwoPanelsTakeTurnsOnTopAsTheSelectionChanges) {
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  ASSERT_EQ(m_Screen->detailPanels->GetLength(), 2u);
  ASSERT_TRUE(VE::Present(Panel(1)));
  EXPECT_NE(Panel(0), Panel(1));
  Tap(7);
  EXPECT_TRUE(Panel(0)->IsShown());
  EXPECT_EQ(m_Screen->panelLayers->Data()[0]->GetDepth(), 3);
  EXPECT_EQ(Panel(0)->unitId, 7);
  Tap(8);
  EXPECT_FALSE(Panel(0)->IsShown());
  EXPECT_TRUE(Panel(1)->IsShown());
  EXPECT_EQ(Panel(1)->unitId, 8);
  EXPECT_EQ(m_Screen->panelLayers->Data()[0]->GetDepth(), 1);
  EXPECT_EQ(m_Screen->panelLayers->Data()[1]->GetDepth(), 3);
  EXPECT_EQ(m_Screen->GetVisibleDetailPanel(), Panel(1));
}

// What each panel offers: the choose and coins buttons, their labels, and the notice.
TEST_F(UnitCollectionTest, ThePanelOffersTheActionsThatApply) {
  struct Case {
    const char* about;
    int32_t id;
    const char* player;
    bool choose, coins, notice;
    const char* chooseLabel;
    const char* coinsLabel;
    const char* noticeText;
  };
  const Case cases[] = {
      {"an owned leader below the player's level", 1001, "", true, true, false, "Make leader", "20 coins", ""},
      {"the current leader at the player's level waits for the next", 1002, "", false, true, false, nullptr,
       "Upgrade at Lv 6", ""},
      {"a leader at level 30 has no upgrade", 1001, R"({"leader": {"id": 1001, "level": 30}})", true, false, false,
       "Make leader", nullptr, ""},
      {"a leader not owned, for both currencies", 1003, "", true, true, true, "40 gems", "900 coins", ""},
      {"a squad unit has nothing to do", 3, "", false, false, false, nullptr, nullptr, ""},
      {"a reserve unit goes into the squad", 8, "", true, false, false, "Use", nullptr, ""},
      {"a locked reward unit shows the notice only", 5, R"({"deck": [0], "unlocked": {"0": {"id": 0, "level": 1}}})",
       false, false, true, nullptr, nullptr, "Notice: daily"},
      {"a locked unit without a shop record", 11, "", false, false, true, nullptr, nullptr, ""},
      {"a zero second price hides the coins button only", 12, "", true, false, true, "30 gems", nullptr, ""},
      {"a zero first price hides the choose button only", 13, "", false, true, true, nullptr, "50 coins", ""},
      {"both prices", 14, "", true, true, true, "15 gems", "70 coins", ""},
  };
  Game::UnitDetailPanel* panel = Panel(0);
  for (const Case& c : cases) {
    Apply(kCollectionPlayer);
    if (*c.player) Apply(c.player);
    panel->ShowUnit(c.id);
    EXPECT_EQ(Shown(panel->chooseButton), c.choose) << c.about;
    EXPECT_EQ(Shown(panel->coinsButton), c.coins) << c.about;
    EXPECT_EQ(Shown(panel->noticeLabel->get_gameObject()), c.notice) << c.about;
    if (c.chooseLabel) {
      EXPECT_EQ(Text(panel->chooseLabel->GetText()), c.chooseLabel) << c.about;
    }
    if (c.coinsLabel) {
      EXPECT_EQ(Text(panel->coinsLabel->GetText()), c.coinsLabel) << c.about;
    }
    if (c.notice) {
      EXPECT_EQ(Text(panel->noticeLabel->GetText()), c.noticeText) << c.about;
    }
  }
  // A leader not owned: the skill of required level 1 unlocked, the others locked.
  panel->ShowUnit(1003);
  const std::string text = Text(panel->descriptionLabel->GetText());
  EXPECT_NE(text.find(gc::texts::kAbilityTitlePrefix), std::string::npos) << text;
  // Each skill as the effect registry describes it: target -1 reaches all units.
  EXPECT_NE(text.find("hp all units +20\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[808080]attack all units +2 (Lv 2)"), std::string::npos) << text;
  EXPECT_EQ(Text(panel->titleLabel->GetText()), Text(Tarq::Localization::Get(S("unit_1003"))));
  panel->ShowUnit(1002);
  EXPECT_EQ(Text(panel->titleLabel->GetText()), Text(Tarq::Localization::Get(S("unit_1002"))) + " Lv 5");
  EXPECT_EQ(Game::UnitDefinitionPool::SpareCount() > 0, true) << "the levelled copy went back to the pool";
}

TEST_F(UnitCollectionTest, TheUpgradeCostsTwentyCoinsALevelAndRefusesOnTheDevice) {
  Game::UnitDetailPanel* panel = Panel(0);
  struct Case {
    const char* player;
    int32_t price;
    bool can, coins;
    // The upgrade button's caption, in its own colour unless the coins are short: an upgrade that
    // waits for the player's level reads plainly, and a press says what it waits for.
    const char* caption;
  };
  const Case cases[] = {{R"({"coins": 20})", 20, true, true, "20 coins"},
                        {R"({"coins": 19})", 20, true, false, "20 coins"},
                        {R"({"leader": {"id": 1001, "level": 5}, "coins": 500})", 100, false, true, "Upgrade at Lv 6"},
                        {R"({"leader": {"id": 1001, "level": 4}, "coins": 80})", 80, true, true, "80 coins"}};
  const VE::Color own = panel->coinsLabel->GetColor();
  for (const Case& c : cases) {
    Apply(kCollectionPlayer);
    Apply(c.player);
    panel->ShowUnit(1001);
    EXPECT_EQ(panel->GetUpgradePrice(), c.price) << c.player;
    EXPECT_EQ(panel->CanUpgrade(), c.can) << c.player;
    EXPECT_EQ(panel->HasCoinsForUpgrade(), c.coins) << c.player;
    EXPECT_EQ(Text(panel->coinsLabel->GetText()), c.caption) << c.player;
    const VE::Color shown = panel->coinsLabel->GetColor();
    EXPECT_EQ(shown.r == own.r && shown.g == own.g && shown.b == own.b, !c.can || c.coins) << c.player;
  }
  // At the player's level (5, from 10 experience) the button shows and a tap says what the next
  // level waits for: the player's level 6, 15 experience, 5 more.
  Apply(R"({"leader": {"id": 1001, "level": 5}})");
  panel->ShowUnit(1001);
  ASSERT_TRUE(Shown(panel->coinsButton));
  panel->OnActionBClicked();
  ASSERT_NE(ShownBox(), nullptr);
  EXPECT_EQ(Text(ShownBox()->label->GetText()), "unit_1001 to Lv 6 at Lv 6; you are Lv 5; 5 to go");
}

// The upgrade's price: the shared cases (tests/rules/leader_upgrade_price.json, which the game
// server's test reads too), each the price in the rules' coins a level for the level the record holds.
TEST_F(UnitCollectionTest, TheUpgradePriceKeepsTheCasesTheGameServerShares) {
  const nlohmann::json cases =
      test_support::ReadJsonFile(std::filesystem::path(VELTO_RULE_CASES_DIR) / "leader_upgrade_price.json").at("cases");
  ASSERT_FALSE(cases.empty());
  Game::UnitDetailPanel* panel = Panel(0);
  for (const auto& c : cases) {
    nlohmann::json leader = {{"id", 1001}};
    if (c.contains("level")) leader["level"] = c.at("level");
    Apply(kCollectionPlayer);
    Apply(nlohmann::json{{"leader", leader}}.dump());
    panel->ShowUnit(1001);
    EXPECT_EQ(panel->GetUpgradePrice(), c.at("expected").get<int32_t>() * game_content::rules::kUpgradeCoinsPerLevel)
        << c;
  }
}

TEST_F(UnitCollectionTest, BuyingOpensThePurchaseDialogForTheItemAndCurrency) {
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(12);
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  EXPECT_TRUE(m_Purchase->get_gameObject()->get_activeSelf());
  EXPECT_EQ(m_Purchase->itemId, 20);
  EXPECT_EQ(Text(m_Purchase->currencyKey), gc::texts::kRewardGemsKey);
  EXPECT_EQ(m_Purchase->price, 30);
  ASSERT_NE(m_Purchase->onDone, nullptr);
  // Closing the dialog refreshes the list.
  Card(0)->get_gameObject()->set_name(S("marked"));
  m_Purchase->onDone->Invoke();
  EXPECT_EQ(Text(Card(0)->get_gameObject()->get_name()), "unit0");
  Tap(11);
  m_Purchase->itemId = -1;
  m_Screen->OnPanelAction(S(gc::texts::kRewardCoinsKey));
  EXPECT_EQ(m_Purchase->itemId, -1) << "a unit without a shop record buys nothing";
}

// --- The guides, the home page and the daily reward ----------------------------------------------

TEST_F(UnitCollectionTest, TheGuidesHearTheChoiceSwapModeAndRequestSteps) {
  namespace ev = gc::events;
  std::vector<int32_t> heard;
  int32_t swapModeHeard = -1;
  auto* listener = System::MakeCallableDelegate<Game::EventListener>([&](Game::GameEvent* e) {
    heard.push_back(e->GetId());
    if (e->GetId() == ev::kSwapModeEntered) swapModeHeard = int32_t(m_Screen->swapMode);
  });
  const int32_t ids[] = {ev::kLeaderChosen, ev::kSquadUnitChosen, ev::kSetLeaderSent, ev::kSwapModeEntered,
                         ev::kSwapSent};
  for (int32_t id : ids) Game::GameEventBus::GetInstance()->AddListener(id, listener);
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(7);
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  Tap(2);
  m_Screen->SetTab(Game::CollectionTab::Leader, false);
  Tap(1001);
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  m_Screen->SetTab(Game::CollectionTab::None, false);
  Tap(1003);
  for (int32_t id : ids) Game::GameEventBus::GetInstance()->RemoveListener(id, listener);
  EXPECT_EQ(heard, (std::vector<int32_t>{ev::kSquadUnitChosen, ev::kSwapModeEntered, ev::kSwapSent, ev::kLeaderChosen,
                                         ev::kSetLeaderSent}))
      << "no event for a card chosen before the first tab";
  EXPECT_EQ(swapModeHeard, 1) << "swap mode is on (the list at its top) when its event is heard";
}

// The home page's leader and team buttons open the collection prefab in its place, in their tab.
TEST_F(UnitCollectionTest, TheHomePagesCollectionButtonsOpenTheScreenOnTheirTab) {
  VE::GameObject* prefab = m_Screen->get_gameObject();
  prefab->SetActive(false);
  prefab->get_transform()->SetParent(nullptr, false);
  std::string path = std::string(gc::resource_folders::kPrefabs) + gc::screens::kUnitCollection;
  for (char& ch : path) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  Game::HomeScreen::ForgetInstance();
  VE::GameObject* page = StoreChild(m_Root, gc::pages::kHome);
  page->SetActive(false);
  Game::HomeScreen* home = page->AddComponentGeneric<Game::HomeScreen>();
  VE::GameObject* holder = CollectionChild(page, "Collection", 0.0f, 12.0f);
  home->collectionPanel = holder->AddComponentGeneric<Game::SlidingPanel>();
  home->leaderTabButton = CollectionChild(page, "LeaderTab")->AddComponentGeneric<Tarq::UIButton>();
  home->teamTabButton = CollectionChild(page, "TeamTab")->AddComponentGeneric<Tarq::UIButton>();
  page->SetActive(true);
  auto* screen = home->GetCollectionScreen();
  ASSERT_NE(screen, nullptr) << "the prefab took the panel's place";
  EXPECT_NE(screen, m_Screen);
  EXPECT_FLOAT_EQ(screen->get_transform()->get_localPosition().y, 12.0f);
  EXPECT_FALSE(holder->get_activeSelf());
  home->OnLeaderTab();
  EXPECT_TRUE(screen->IsShown());
  EXPECT_EQ(screen->GetTab(), Game::CollectionTab::Leader);
  EXPECT_EQ(Ids(screen->GetFirstSectionCards()), (std::vector<int32_t>{1001, 1002}));
  home->OnTeamTab();
  EXPECT_TRUE(screen->IsShown());
  EXPECT_EQ(screen->GetTab(), Game::CollectionTab::Squad);
  EXPECT_EQ(screen->GetFirstSectionCards()->get_Count(), 7);
  home->OnTeamTab();
  EXPECT_FALSE(screen->IsShown()) << "the open tab's button closes it";
  Game::HomeScreen::ForgetInstance();
}

TEST_F(UnitCollectionTest, ADailyRewardUnitAlreadyOwnedShowsTheAmountAndAnUnownedOneTheUnit) {
  // Units 5 and leader 1001 are the player's; unit 12 and leader 1003 are not.
  struct Case {
    int32_t unit, amount;
    bool unowned;
  } cases[] = {{5, 30, false}, {12, 40, true}, {1001, 50, false}, {1003, 60, true}, {-1, 70, false}};
  VE::GameObject* page = StoreChild(m_Root, gc::screens::kDailyReward);
  page->SetActive(false);
  auto* daily = page->AddComponentGeneric<Game::DailyRewardScreen>();
  daily->grid = StoreChild(page, "Grid");
  auto* rewards = ManagedArrayOf<Game::DailyRewardRecord*>::New(int32_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    VE::GameObject* cell = StoreChild(daily->grid, "Day");
    auto* slot = cell->AddComponentGeneric<Game::DailyRewardSlot>();
    slot->frameSprite = StoreChild(cell, "Frame")->AddComponentGeneric<Tarq::UISprite>();
    slot->iconSprite = StoreChild(cell, "Icon")->AddComponentGeneric<Tarq::UISprite>();
    slot->iconSprite->SetSpriteName(S("blank"));
    slot->iconSprite->SetWidth(20);
    slot->captionLabel = StoreChild(cell, "Caption")->AddComponentGeneric<Tarq::UILabel>();
    auto* record = RuntimeApi::New<Game::DailyRewardRecord>();
    record->amount = cases[i].amount;
    record->unit = cases[i].unit;
    record->currency = S(gc::texts::kRewardGemsKey);
    (*rewards)[i] = record;
  }
  Game::DailyRewardScreen::UseRewards(rewards);
  daily->Refresh();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto* slot = Game::GameHelpers::GetChildComponent<Game::DailyRewardSlot*>(daily->grid, int32_t(i));
    EXPECT_EQ(Game::DailyRewardScreen::IsRewardUnowned(c.unit), c.unowned) << c.unit;
    // The unit's localised name, as its card shows it (not the table's own name of the unit).
    const std::string unitName = c.unit >= 1000 ? "Third leader" : "Twelfth";
    EXPECT_EQ(Text(slot->captionLabel->GetText()),
              c.unowned ? unitName : std::string(gc::texts::kDailyAmountPrefix) + std::to_string(c.amount))
        << c.unit;
    EXPECT_EQ(Text(slot->iconSprite->GetSpriteName()),
              c.unowned ? std::string(gc::texts::kDailyIconPrefix) + std::to_string(c.unit)
                        : std::string(gc::sprites::kRewardGemsIcon))
        << c.unit;
    EXPECT_EQ(slot->iconSprite->GetWidth(), c.unowned ? 96 : 20) << c.unit;
  }
}

// --- Requests against the loopback game server ---------------------------------------------------

// Against the loopback game server: 107, 108 and 147 with the replies' player records, and the
// same requests refused, which leave the screen as it was.
class UnitCollectionServer : public UnitCollectionTest {
 protected:
  void Run(const char* scenario) {
    Connect(scenario);
    Apply(kCollectionPlayer);
  }
};

TEST_F(UnitCollectionServer, TheSetLeaderUpgradeAndSwapRepliesChangeTheScreen) {
  Run("unit_collection.json");
  m_Screen->SetTab(Game::CollectionTab::Leader, false);
  Tap(1001);
  Game::UnitDetailPanel* panel = m_Screen->GetVisibleDetailPanel();
  ASSERT_NE(panel, nullptr);
  panel->OnActionAClicked();
  ASSERT_TRUE(PeerGot(R"({"data": 1001, "rid": 1, "type": 107})")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return !Shown(panel->chooseButton); }));
  EXPECT_EQ(Game::PlayerData::GetInstance()->progress->Data()[0], 1001);
  EXPECT_NEAR(m_Screen->selectionMarker->get_transform()->get_position().x,
              Card(1001)->get_transform()->get_position().x, 1e-3);
  // The upgrade at level 1: 20 coins of 100.
  panel->OnActionBClicked();
  ASSERT_TRUE(PeerGot(R"({"data": 1001, "rid": 2, "type": 108})")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return Text(panel->titleLabel->GetText()).find("Lv 2") != std::string::npos; }));
  EXPECT_EQ(Text(panel->coinsLabel->GetText()), "40 coins");
  // The one-tap upgrade says what it spent and gained.
  EXPECT_TRUE(Shown(panel->noticeLabel->get_gameObject()));
  EXPECT_EQ(Text(panel->noticeLabel->GetText()), "Spent 20 coins: unit_1001 Lv 2");
  // Reserve unit 7 into squad slot 2 (unit 2's).
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(7);
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  ASSERT_EQ(m_Screen->swapMode, Game::SwapMode::Choosing);
  const VE::Vector3 slot2 = LocalOf(Card(2)->get_gameObject());
  Tap(2);
  ASSERT_TRUE(PeerGot(R"({"data": {"2": 7}, "rid": 3, "type": 147})")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] {
    return m_Screen->GetFirstSectionCards()->get_Count() == 7 && Ids(m_Screen->GetFirstSectionCards())[2] == 7;
  }));
  EXPECT_EQ(m_Screen->swapMode, Game::SwapMode::Off);
  EXPECT_EQ(Ids(m_Screen->GetReserveCards()), (std::vector<int32_t>{2, 8, 9}));
  Game::UnitCard* moved = CollectionCardIn(m_Screen->GetFirstSectionCards(), 7);
  ASSERT_TRUE(VE::Present(moved->moveTween)) << "the moving card slides into its slot";
  EXPECT_FLOAT_EQ(moved->moveTween->to.x, slot2.x);
  EXPECT_FLOAT_EQ(moved->moveTween->to.y, slot2.y);
  EXPECT_TRUE(VE::Present(CollectionCardIn(m_Screen->GetReserveCards(), 2)->moveTween))
      << "the replaced card slides out";
}

// After a swap the unit's panel, which stood lowered beneath the squad while the slot was chosen,
// closes: it does not rise back over half the squad's grid, and the screen's close shows again.
TEST_F(UnitCollectionServer, AfterASwapTheUnitsPanelClosesAndTheSquadShowsWhole) {
  Run("unit_collection.json");
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(7);
  Game::UnitDetailPanel* panel = m_Screen->GetVisibleDetailPanel();
  ASSERT_NE(panel, nullptr);
  panel->OnActionAClicked();
  ASSERT_EQ(m_Screen->swapMode, Game::SwapMode::Choosing);
  Tap(2);
  ASSERT_TRUE(PeerGot(R"({"data": {"2": 7}, "rid": 1, "type": 147})")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return Ids(m_Screen->GetFirstSectionCards())[2] == 7; }));
  EXPECT_EQ(m_Screen->GetVisibleDetailPanel(), nullptr) << "no panel over the squad";
  EXPECT_EQ(m_Screen->selectedUnit, -1);
  EXPECT_TRUE(Frames([&] { return Shown(m_Screen->closeButton); })) << "the screen's close once the panel is out";
  // The next tap on a card opens its panel as before.
  Tap(8);
  EXPECT_NE(m_Screen->GetVisibleDetailPanel(), nullptr);
}

// A guide lifts the squad's cards above its mask (under another parent, keeping their places on
// the screen) before the player taps the slot; the swap's reply moves only the cards whose place
// in the list changed.
TEST_F(UnitCollectionServer, ASwapTappedWhileAGuideLiftsTheSquadMovesOnlyTheCardsThatChangePlace) {
  Run("unit_collection.json");
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(7);
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  VE::GameObject* above = StoreChild(m_Root, "Highlight");
  auto* squad = m_Screen->GetFirstSectionCards();
  for (int32_t i = 0; i < squad->get_Count(); ++i)
    squad->get_Item(i)->get_transform()->SetParent(above->get_transform(), true);
  m_Screen->OnCardClicked(CollectionCardIn(squad, 2)->get_gameObject(), 2);
  for (int32_t i = 0; i < squad->get_Count(); ++i)
    squad->get_Item(i)->get_transform()->SetParent(m_Content->get_transform(), true);
  ASSERT_TRUE(PeerGot(R"({"data": {"2": 7}, "rid": 1, "type": 147})")) << m_Peer->Log();
  ASSERT_TRUE(Frames([&] { return Ids(m_Screen->GetFirstSectionCards())[2] == 7; }));
  for (int32_t id : {0, 1, 3, 4, 5, 6})
    EXPECT_FALSE(VE::Present(CollectionCardIn(m_Screen->GetFirstSectionCards(), id)->moveTween))
        << "unit " << id << " kept its slot";
  EXPECT_TRUE(VE::Present(CollectionCardIn(m_Screen->GetFirstSectionCards(), 7)->moveTween));
}

TEST_F(UnitCollectionServer, RefusedRequestsLeaveTheScreenAsItWas) {
  Run("unit_collection_refused.json");
  m_Screen->SetTab(Game::CollectionTab::Leader, false);
  Tap(1001);
  Game::UnitDetailPanel* panel = m_Screen->GetVisibleDetailPanel();
  panel->OnActionAClicked();
  panel->OnActionBClicked();
  m_Screen->SetTab(Game::CollectionTab::Squad, false);
  Tap(7);
  m_Screen->GetVisibleDetailPanel()->OnActionAClicked();
  Tap(2);
  ASSERT_TRUE(PeerGot(R"("type": 147)")) << m_Peer->Log();
  Settle();
  EXPECT_EQ(Game::PlayerData::GetInstance()->progress->Data()[0], 1002);
  EXPECT_EQ(Ids(m_Screen->GetFirstSectionCards()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m_Screen->swapMode, Game::SwapMode::Choosing) << "a refused swap leaves swap mode on";
  EXPECT_EQ(Game::UnitDetailPanel::OwnedLevel(1001), 1);
  EXPECT_TRUE(PeerHas(R"({"data": 1001, "rid": 1, "type": 107})"));
  EXPECT_TRUE(PeerHas(R"({"data": 1001, "rid": 2, "type": 108})"));
}

}  // namespace
}  // namespace game_screens_tests
