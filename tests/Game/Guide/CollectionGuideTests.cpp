// Guides 1101 and 1102 on the home screen: when they may start, their steps from the tab button
// to the detail panel's button (each lifted above the mask and put back), skipping, and a
// delayed step that finds nothing to show.
#include <gtest/gtest.h>

#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideSequenceB.h"
#include "Game/Guide/GuideSequenceC.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Guide/RewardGuideSequence.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Screens/UnitDetailPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Guide/GuideTestSupport.h"

namespace guide_tests {
namespace {
namespace events = game_content::events;
using Game::UnitCard;

class CollectionGuideTest : public GuideTest {
 protected:
  void SetUp() override {
    GuideTest::SetUp();
    m_Overlay = MakeRegisteredOverlay();
    ConnectedServer("acc-a");
    // The home page with its two tab buttons and the collection panel: two owned leaders in the
    // first section, two reserve units, and one detail panel.
    m_Home = Under(m_Root, game_content::pages::kHome);
    m_Home->SetActive(false);
    m_HomeScreen = m_Home->AddComponentGeneric<Game::HomeScreen>();
    m_HomeScreen->leaderTabButton = Under(m_Home, "LeaderTab")->AddComponentGeneric<Tarq::UIButton>();
    m_HomeScreen->teamTabButton = Under(m_Home, "TeamTab")->AddComponentGeneric<Tarq::UIButton>();
    VE::GameObject* panelObject = Under(m_Home, "Collection");
    m_Collection = panelObject->AddComponentGeneric<Game::UnitCollectionScreen>();
    m_HomeScreen->collectionPanel = m_Collection;
    m_Content = Under(panelObject, "Content");
    m_Collection->firstSectionCards = RuntimeApi::New<System::Collections::Generic::List<UnitCard*>>();
    m_Collection->reserveCards = RuntimeApi::New<System::Collections::Generic::List<UnitCard*>>();
    for (int32_t id : {1001, 1002}) m_Collection->firstSectionCards->Add(Card(id));
    for (int32_t id : {20, 21}) m_Collection->reserveCards->Add(Card(id));
    m_Detail = Under(panelObject, "Detail")->AddComponentGeneric<Game::UnitDetailPanel>();
    m_Detail->chooseButton = Under(m_Detail->get_gameObject(), "ChooseButton");
    m_Collection->detailPanels = ManagedArrayOf<Game::UnitDetailPanel*>::New(1);
    (*m_Collection->detailPanels)[0] = m_Detail;
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    (*player->progress)[0] = 1001;
  }
  UnitCard* Card(int32_t id) {
    VE::GameObject* object =
        Under(m_Content, (std::string(game_content::texts::kShopKindUnit) + std::to_string(id)).c_str());
    UnitCard* card = object->AddComponentGeneric<UnitCard>();
    card->unitId = id;
    return card;
  }
  /// A squad of eight whose eighth slot holds unit 1002.
  static void SquadOfEight() {
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    player->deck = ManagedArrayOf<int32_t>::New(8);
    for (int32_t i = 0; i < 8; ++i) (*player->deck)[size_t(i)] = i == 7 ? 1002 : 100 + i;
  }
  /// The squad guide started and past its opening delay: the team tab lifted.
  static Game::SquadGuide* SquadGuideAtTheTab() {
    auto* guide = RuntimeApi::New<Game::SquadGuide>();
    guide->Start();
    Wait(guide, 0.2f);
    return guide;
  }
  VE::Transform* Highlight() { return m_Overlay->highlightParent->get_transform(); }
  bool Lifted(VE::Component* component) { return component->get_transform()->get_parent() == Highlight(); }
  bool Lifted(VE::GameObject* object) { return object->get_transform()->get_parent() == Highlight(); }
  /// Ticks the guide's delayed call through the seconds in steps of a tenth.
  static void Wait(Game::GuideSequenceBase* guide, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) guide->TickDelayedCall(0.1f);
  }

  Game::GuideOverlay* m_Overlay = nullptr;
  VE::GameObject* m_Home = nullptr;
  VE::GameObject* m_Content = nullptr;
  Game::HomeScreen* m_HomeScreen = nullptr;
  Game::UnitCollectionScreen* m_Collection = nullptr;
  Game::UnitDetailPanel* m_Detail = nullptr;
};

TEST_F(CollectionGuideTest, TheyStartOnlineForALargerCollectionAndTheDefaultRequest) {
  auto* leader = RuntimeApi::New<Game::LeaderGuide>();
  auto* squad = RuntimeApi::New<Game::SquadGuide>();
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->unitMapA = UnitMap(2, 1001);
  player->unitMapB = UnitMap(3);
  player->deck = ManagedArrayOf<int32_t>::New(3);
  EXPECT_TRUE(leader->CanStart(1));
  EXPECT_FALSE(leader->CanStart(2)) << "the title's guide request does not start it";
  EXPECT_FALSE(squad->CanStart(1)) << "a squad as large as the unlocked units";
  player->unitMapB = UnitMap(4);
  EXPECT_TRUE(squad->CanStart(3));
  player->hideNameFlag = true;
  EXPECT_FALSE(leader->CanStart(1));
  EXPECT_FALSE(squad->CanStart(1));
  player->hideNameFlag = false;
  player->unitMapA = UnitMap(1, 1001);
  EXPECT_FALSE(leader->CanStart(1));
}

TEST_F(CollectionGuideTest, TheLeaderGuideWalksFromTheTabToTheSetLeaderButton) {
  EventRecorder finished({events::kGuideFinished});
  m_Collection->isShown = true;
  auto* guide = RuntimeApi::New<Game::LeaderGuide>();
  guide->Start();
  EXPECT_FALSE(m_Collection->IsShown()) << "the panel is hidden at once";
  EXPECT_EQ(guide->step, 0);
  EXPECT_TRUE(Active(m_Overlay->mask));
  Wait(guide, 0.2f);
  ASSERT_EQ(guide->step, 1);
  EXPECT_TRUE(Lifted(m_HomeScreen->leaderTabButton));
  EXPECT_EQ(guide->savedParent, m_Home);
  EXPECT_TRUE(Active(m_Overlay->pointer));
  EXPECT_TRUE(Active(m_Overlay->hintLabel));
  EXPECT_NEAR(m_Overlay->maskButton->GetNormalColor().a, 0.26f, 1e-6f);
  Raise(events::kLeaderTabOpened);
  ASSERT_EQ(guide->step, 2);
  EXPECT_FALSE(Lifted(m_HomeScreen->leaderTabButton));
  EXPECT_EQ(m_HomeScreen->leaderTabButton->get_transform()->get_parent(), m_Home->get_transform());
  // The leaders page's step says from its start which card to tap: the leader it points at.
  const std::string named = Text(Game::guide_steps::UnitText(game_content::localisation::kGuideHintLeaderCard, 1002));
  EXPECT_TRUE(Active(m_Overlay->hintLabel)) << "a hint from the step's start";
  EXPECT_EQ(Text(m_Overlay->hintLabel->GetText()), named);
  UnitCard* other = m_Collection->firstSectionCards->get_Item(1);
  Wait(guide, 0.7f);
  EXPECT_TRUE(Lifted(other)) << "the first leader card that is not the current leader";
  EXPECT_TRUE(Active(m_Overlay->hintLabel)) << "the hint stays with the pointer";
  EXPECT_EQ(Text(m_Overlay->hintLabel->GetText()), named);
  EXPECT_FALSE(Lifted(m_Collection->firstSectionCards->get_Item(0)));
  Raise(events::kLeaderChosen);
  ASSERT_EQ(guide->step, 3);
  EXPECT_EQ(other->get_transform()->get_parent(), m_Content->get_transform());
  m_Detail->isShown = true;
  Wait(guide, 0.7f);
  EXPECT_TRUE(Lifted(m_Detail->chooseButton));
  EXPECT_TRUE(Active(m_Overlay->hintLabel));
  Raise(events::kSetLeaderSent);
  EXPECT_EQ(guide->step, 4);
  EXPECT_FALSE(Lifted(m_Detail->chooseButton));
  EXPECT_EQ(finished.seen.size(), 1u);
  EXPECT_FALSE(Game::GameEventBus::GetInstance()->HasListeners(events::kSetLeaderSent));
}

TEST_F(CollectionGuideTest, TheSquadGuideEndsOnTheEighthSlotWithTheSquadLifted) {
  EventRecorder finished({events::kGuideFinished});
  SquadOfEight();
  Game::SquadGuide* guide = SquadGuideAtTheTab();
  EXPECT_TRUE(Lifted(m_HomeScreen->teamTabButton));
  Raise(events::kSquadTabOpened);
  Wait(guide, 0.7f);
  UnitCard* last = m_Collection->reserveCards->get_Item(1);
  EXPECT_TRUE(Lifted(last)) << "the last reserve card";
  Raise(events::kSquadUnitChosen);
  EXPECT_FALSE(Lifted(last));
  m_Detail->isShown = true;
  Wait(guide, 0.7f);
  EXPECT_TRUE(Lifted(m_Detail->chooseButton));
  Raise(events::kSwapModeEntered);
  ASSERT_EQ(guide->step, 4);
  EXPECT_FALSE(Lifted(m_Detail->chooseButton));
  for (int32_t i = 0; i < 2; ++i) EXPECT_TRUE(Lifted(m_Collection->firstSectionCards->get_Item(i))) << i;
  EXPECT_TRUE(Active(m_Overlay->frame)) << "the frame over the eighth slot's card (unit 1002)";
  EXPECT_EQ(m_Overlay->frame->GetWidth(), 600);
  EXPECT_EQ(m_Overlay->frame->GetHeight(), 370);
  Raise(events::kSwapSent);
  EXPECT_EQ(guide->step, 5);
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(m_Collection->firstSectionCards->get_Item(i)->get_transform()->get_parent(), m_Content->get_transform())
        << i;
  EXPECT_EQ(finished.seen.size(), 1u);
}

// The reserve step tells the player what to tap from its start, before the card is lifted; the
// pointer then stands on the card's picture with its foot above the card's name, the spot on the
// card itself.
TEST_F(CollectionGuideTest, TheReserveStepHintsFromItsStartAndPointsClearOfTheCardsName) {
  m_Overlay->pointer->SetDimensions(48, 48);
  UnitCard* last = m_Collection->reserveCards->get_Item(1);
  last->nameLabel = Under(last->get_gameObject(), "Name")->AddComponentGeneric<Tarq::UILabel>();
  last->nameLabel->SetDimensions(92, 20);
  last->nameLabel->get_transform()->set_localPosition(VE::Vector3{0.0f, -34.0f, 0.0f});
  last->get_transform()->set_localPosition(VE::Vector3{100.0f, -50.0f, 0.0f});
  Game::SquadGuide* guide = SquadGuideAtTheTab();
  Raise(events::kSquadTabOpened);
  ASSERT_EQ(guide->step, 2);
  EXPECT_TRUE(Active(m_Overlay->hintLabel)) << "a hint from the step's start";
  EXPECT_EQ(Text(m_Overlay->hintLabel->GetText()),
            Text(Game::guide_steps::Text(game_content::localisation::kGuideHintReserve)));
  EXPECT_FALSE(Active(m_Overlay->pointer));
  Wait(guide, 0.7f);
  ASSERT_TRUE(Lifted(last));
  EXPECT_TRUE(Active(m_Overlay->hintLabel)) << "the hint stays with the pointer";
  const VE::Vector3 card = last->get_transform()->get_position();
  const VE::Vector3 pointer = m_Overlay->pointer->get_transform()->get_position();
  const float scale = m_Overlay->get_transform()->get_lossyScale().y;
  // The name's top 24 under the card's middle; the pointer hangs 48 from its point.
  EXPECT_NEAR(pointer.x, card.x, 1e-3f);
  EXPECT_GE(pointer.y - 48.0f * scale, card.y - 24.0f * scale) << "the pointer's foot above the name";
  EXPECT_NEAR(m_Overlay->spot->get_transform()->get_position().y, card.y, 1e-3f) << "the spot on the card";
  guide->Stop();
}

// After Use the squad is lifted but drawn only where the list shows it: inside the list's window,
// every card of it (the detail panel goes down beneath the squad then, so none lies under it);
// the frame goes round all the squad's cards, and putting the squad back draws the lifted layer
// whole again.
TEST_F(CollectionGuideTest, TheLiftedSquadShowsWholeInTheListsWindow) {
  auto* window = m_Content->AddComponentGeneric<Tarq::UIPanel>();
  window->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  window->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 600.0f, 380.0f});
  m_Collection->scrollView = m_Content->AddComponentGeneric<Tarq::UIScrollView>();
  m_Collection->scrollView->panel = window;  // as its wake-up finds it (the home page is inactive here)
  // The squad's row at y 50, the reserve's under it, each card 96 square.
  const float cardX[] = {-200.0f, 100.0f};
  for (int32_t i = 0; i < 4; ++i) {
    UnitCard* card = (i < 2 ? m_Collection->firstSectionCards : m_Collection->reserveCards)->get_Item(i % 2);
    card->get_transform()->set_localPosition(VE::Vector3{cardX[i % 2], i < 2 ? 50.0f : -80.0f, 0.0f});
    Under(card->get_gameObject(), "Frame")->AddComponentGeneric<Tarq::UISprite>()->SetDimensions(96, 96);
  }
  m_Detail->get_transform()->set_localPosition(VE::Vector3{150.0f, 0.0f, 0.0f});
  Under(m_Detail->get_gameObject(), "Background")->AddComponentGeneric<Tarq::UISprite>()->SetDimensions(320, 420);
  SquadOfEight();
  Game::SquadGuide* guide = SquadGuideAtTheTab();
  Raise(events::kSquadTabOpened);
  Wait(guide, 0.7f);
  Raise(events::kSquadUnitChosen);
  m_Detail->isShown = true;
  Wait(guide, 0.7f);
  Raise(events::kSwapModeEntered);
  ASSERT_EQ(guide->step, 4);
  auto* lifted = ManagedCast<Tarq::UIPanel>(m_Overlay->highlightParent);
  ASSERT_EQ(lifted->GetClippingMode(), Tarq::UIDrawCall::Clipping::SoftRect);
  // The whole window, from -300 to 300 and 380 high, whatever the detail panel's place.
  const VE::Vector4 clip = lifted->get_baseClipRegion();
  EXPECT_NEAR(clip.x, 0.0f, 1e-3f);
  EXPECT_NEAR(clip.y, 0.0f, 1e-3f);
  EXPECT_NEAR(clip.z, 600.0f, 1e-3f);
  EXPECT_NEAR(clip.w, 380.0f, 1e-3f);
  // The frame round the squad's cards, -248 to 148 and 2 to 98.
  EXPECT_EQ(m_Overlay->frame->GetWidth(), 396);
  EXPECT_EQ(m_Overlay->frame->GetHeight(), 96);
  EXPECT_NEAR(m_Overlay->frame->get_transform()->get_position().x, -50.0f, 1e-3f);
  Raise(events::kSwapSent);
  EXPECT_EQ(lifted->GetClippingMode(), Tarq::UIDrawCall::Clipping::None);
}

TEST_F(CollectionGuideTest, SkipBeforeADelayedLiftPutsNothingBackAndFinishes) {
  EventRecorder finished({events::kGuideFinished});
  auto* guide = RuntimeApi::New<Game::LeaderGuide>();
  guide->Start();
  Wait(guide, 0.2f);
  Raise(events::kLeaderTabOpened);
  ASSERT_EQ(guide->step, 2);
  guide->Skip();  // before the 0.7-second call lifted a card
  EXPECT_EQ(guide->step, 4);
  EXPECT_EQ(finished.seen.size(), 1u);
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(m_Collection->firstSectionCards->get_Item(i)->get_transform()->get_parent(), m_Content->get_transform())
        << i;
  Wait(guide, 1.0f);
  EXPECT_EQ(finished.seen.size(), 1u) << "the cleared call does not run";
  auto* squad = RuntimeApi::New<Game::SquadGuide>();
  squad->Start();
  Wait(squad, 0.2f);
  squad->Stop();
  EXPECT_EQ(squad->step, -1);
  EXPECT_FALSE(Lifted(m_HomeScreen->teamTabButton)) << "stopping puts the lifted button back";
  EXPECT_FALSE(Game::GameEventBus::GetInstance()->HasListeners(events::kSquadTabOpened));
}

TEST_F(CollectionGuideTest, ALeaderStepWithNoCardToShowEndsTheGuideAndClearsTheMask) {
  EventRecorder finished({events::kGuideFinished});
  for (int32_t i = 0; i < 2; ++i)
    m_Collection->firstSectionCards->get_Item(i)->unitId = 1001;  // every card shows the current leader
  auto* guide = RuntimeApi::New<Game::LeaderGuide>();
  guide->Start();
  Wait(guide, 0.2f);
  Raise(events::kLeaderTabOpened);
  LogCapture log;
  Wait(guide, 0.7f);
  EXPECT_EQ(finished.seen.size(), 1u);
  EXPECT_FALSE(Active(m_Overlay->mask)) << "no dimmed screen is left behind";
}

TEST_F(CollectionGuideTest, TheLeaderGuideMayStartWhenTheLeadersGrowAfterTheServerIsReady) {
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  auto* rootStack = m_Root->AddComponentGeneric<Game::ScreenStack>();
  Game::ScreenStack::Instance = rootStack;
  rootStack->current = m_Home->AddComponentGeneric<Game::ScreenStack>();
  Game::GuideManager* manager = MakeManager();
  for (int32_t id : {1001, 1002, 1003}) Game::GuideManager::MarkGuideStepDone(id);
  player->unitMapA = UnitMap(1, 1001);
  Raise(events::kServerReady);
  EXPECT_FALSE(Game::GuideManager::IsGuideStepDone(1101));
  player->unitMapA = UnitMap(2, 1001);
  Raise(events::kGuideRequest);
  manager->Update();
  EXPECT_EQ(manager->GetCurrentGuideId(), 1101);
  manager->StopCurrentGuide();

  // A player who had two leaders already when the server became ready never gets it.
  PreferenceStore::DeleteAll();
  for (int32_t id : {1001, 1002, 1003}) Game::GuideManager::MarkGuideStepDone(id);
  Raise(events::kServerReady);
  EXPECT_TRUE(Game::GuideManager::IsGuideStepDone(1101));
  Raise(events::kGuideRequest);
  manager->Update();
  EXPECT_NE(manager->GetCurrentGuideId(), 1101);
}
// Advance takes each home guide through its named steps in order; a finished guide stays done.
TEST_F(CollectionGuideTest, AdvanceWalksEachHomeGuideThroughItsStepsAndStaysDone) {
  using Squad = Game::SquadGuideStep;
  using Leader = Game::LeaderGuideStep;
  using Reward = Game::RewardGuideStep;
  auto* squad = RuntimeApi::New<Game::SquadGuide>();
  auto* leader = RuntimeApi::New<Game::LeaderGuide>();
  auto* reward = RuntimeApi::New<Game::RewardGuideSequence>();
  const struct {
    Game::GuideSequenceBase* guide;
    int32_t from, next;
  } cases[] = {
      {squad, int32_t(Squad::Stopped), int32_t(Squad::Opening)},
      {squad, int32_t(Squad::Opening), int32_t(Squad::SquadTab)},
      {squad, int32_t(Squad::SquadTab), int32_t(Squad::ReserveUnit)},
      {squad, int32_t(Squad::ReserveUnit), int32_t(Squad::SwapButton)},
      {squad, int32_t(Squad::SwapButton), int32_t(Squad::SquadSlot)},
      {squad, int32_t(Squad::SquadSlot), int32_t(Squad::Done)},
      {squad, int32_t(Squad::Done), int32_t(Squad::Done)},
      {leader, int32_t(Leader::Stopped), int32_t(Leader::Opening)},
      {leader, int32_t(Leader::Opening), int32_t(Leader::LeaderTab)},
      {leader, int32_t(Leader::LeaderTab), int32_t(Leader::OtherLeader)},
      {leader, int32_t(Leader::OtherLeader), int32_t(Leader::SetLeaderButton)},
      {leader, int32_t(Leader::SetLeaderButton), int32_t(Leader::Done)},
      {leader, int32_t(Leader::Done), int32_t(Leader::Done)},
      {reward, int32_t(Reward::Stopped), int32_t(Reward::Showing)},
      {reward, int32_t(Reward::Showing), int32_t(Reward::Done)},
      {reward, int32_t(Reward::Done), int32_t(Reward::Done)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.guide->NextStep(c.from), c.next) << c.from;
  // The named steps keep the numbers the cases above read from `step`.
  EXPECT_EQ(int32_t(Squad::Done), 5);
  EXPECT_EQ(int32_t(Leader::Done), 4);
  EXPECT_EQ(int32_t(Reward::Done), 1);
}

TEST_F(CollectionGuideTest, ThePlayButtonOnlyTellsARunningGuideThatItWasPressed) {
  EventRecorder pressed({events::kHighlightedButton});
  Game::GuideManager* manager = MakeManager();
  m_HomeScreen->OnPlay();
  EXPECT_TRUE(pressed.seen.empty()) << "without a guide the play button opens the battle modes' menu";
  manager->current = manager->sequences->get_Item(manager->sequences->get_Count() - 1);
  m_HomeScreen->OnPlay();
  EXPECT_EQ(pressed.seen, (std::vector<int32_t>{events::kHighlightedButton}));
  manager->current = nullptr;
}
}  // namespace
}  // namespace guide_tests
