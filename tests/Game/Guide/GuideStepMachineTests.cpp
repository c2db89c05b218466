// The guided battles' step machines over a battle in the scene (controller, offline driver,
// battle screen with its cards and nameplates): guide 1001's roads against their golden step
// traces, its timing, its no-op and its skip; guide 1002's watchers and its reinforcement.
//
// Sections: the fixture of both guided battles; guide 1001; guide 1002.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Guide/BattleGuideSequence.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideSequence.h"
#include "Game/Guide/GuideStepTables.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Services/DataTableCache.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Guide/GuideTestSupport.h"

namespace guide_step_tests {
namespace {
namespace gc = game_content;
namespace VE = VeltoEngine;
using game_screens_tests::Under;
using game_services_tests::S;
using game_services_tests::Text;

// One sixtieth has no exact float form, so summed frames drift by a hair. Checks on elapsed time
// therefore allow 1e-4 or an extra frame.
constexpr float kFrame = 1.0f / 60.0f;
namespace first_steps = guide_tables::first_battle_steps;
namespace battle_steps = guide_tables::battle_guide_steps;

// --- the fixture of both guided battles ----------------------------------------------------------

class GuideBattles : public guide_tests::GuideTest {
 protected:
  // The order carries the set-up: table texts are shipped before the table cache is initialised
  // from them, and the trace observer goes in last, so nothing done here can show up in a golden
  // trace.
  void SetUp() override {
    GuideTest::SetUp();
    overlay = MakeRegisteredOverlay();
    // These calls go to the classes, not to an object: what they drop is shared by the whole
    // process and could carry over from the test before.
    Game::UnitCatalog::ForgetRunState();
    Game::LevelScaling::ForgetRunState();
    Game::UnitCatalog::ReleaseParticipantDefinitions();
    for (const char* name : gc::tables::kCacheOrder) {
      std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Tables" / (std::string(name) + ".csv"),
                       std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      ShipText(std::string(gc::resource_folders::kTables) + name, text.str());
    }
    Game::DataTableCache::GetInstance()->Init();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    GetSettableFrameTimeSource().Reset();
    InstallManager<TimeManager>(kTimeManagerSlot);
    ShipUnitPrefab();
    // With both hooks empty the controller has no screen callback of its own here; a test puts the
    // battle screen up itself through OpenScreen.
    Game::BattleController::showBattleScreen = nullptr;
    Game::BattleController::leaveBattleScreen = nullptr;
    controller = Under(nullptr, "Battlefield")->AddComponentGeneric<Game::BattleController>();
    start = controller->get_gameObject()->AddComponentGeneric<Game::BattleStartOverlay>();
    // A 640 x 480 screen over an orthographic widget camera of one world unit a pixel: a screen
    // offset of (dx, dy) moves a point by (dx, dy).
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 640;
      height = 480;
      return true;
    });
    VE::GameObject* eye = Under(nullptr, "Widget Camera");
    VE::Camera* widgets = eye->AddComponentGeneric<VE::Camera>();
    widgets->set_orthographic(true);
    // The orthographic size is half the height of the view, so 240 spans 480 world units over the
    // 480 rows of pixels.
    widgets->set_orthographicSize(240.0f);
    eye->get_transform()->set_position(VE::Vector3{0.0f, 0.0f, -10.0f});
    Under(nullptr, "Battle Camera")->AddComponentGeneric<Game::BattleCamera>()->pointerCamera = widgets;
    // The local player is the placeholder account: the card bar shows its deck.
    Game::BattleOnline::localAccountId = System::MakeCallableDelegate<Game::AccountQuery>(
        []() -> ManagedString* { return S(gc::texts::kPlaceholderAccount); });
    Game::GuideStepTrace::observer = System::MakeCallableDelegate<Game::GuideTraceObserver>(
        [this](ManagedString* line) { trace.push_back(Text(line)); });
  }
  // Undoes what outlives the fixture object: static hooks, found instances, bus listeners and the
  // prefab pool. The base class is torn down last, mirroring SetUp, because these steps still work
  // on the scene it built.
  void TearDown() override {
    // Only a failed test prints the tail of its trace. With 53 lines the loop begins at 33; with
    // 20 or fewer it begins at 0, which also keeps the unsigned subtraction from wrapping.
    if (HasFailure())
      for (size_t i = trace.size() > 20 ? trace.size() - 20 : 0; i < trace.size(); ++i)
        std::printf("trace: %s\n", trace[i].c_str());
    // The observer captures this fixture, so it has to go before the fixture does; a guide traced
    // later would otherwise write into a dead vector.
    Game::GuideStepTrace::observer = nullptr;
    Game::BattleOnline::localAccountId = nullptr;
    Game::GuideHooks::Forget();
    SetCameraScreenSizeQuery(nullptr);
    Game::GameEventBus* bus = Game::GameEventBus::GetInstance();
    // The bus is reached through GetInstance and lasts beyond one test. A listener left on one of
    // these ids would be called by the next test's events, with captures that no longer exist.
    for (int32_t id :
         {gc::events::kGuideTap, gc::events::kBattleOver, gc::events::kRoundStart, gc::events::kHighlightedButton,
          gc::events::kUnitCardClicked, gc::events::kUnitDetailsOpened, gc::events::kRewardPopupClosed,
          gc::events::kGuideRequest, gc::events::kGuideFinished, gc::events::kRewards})
      bus->RemoveAllListeners(id);
    Game::BattleScreen::ForgetInstance();
    Game::BattleController::ForgetFound();
    Game::BattleStartOverlay::ForgetFound();
    Game::BattleCamera::ForgetCurrent();
    Game::PrefabPool::Clear();
    GuideTest::TearDown();
  }
  // The unit prefab every spawn copies.
  void ShipUnitPrefab() {
    VE::GameObject* prefab = Under(nullptr, gc::prefabs::kBattleUnit);
    prefab->AddComponentGeneric<Game::BattleUnit>();
    // The template stays inactive so that it does not take part in the scene as a unit of its own.
    prefab->SetActive(false);
    std::string path = std::string(gc::resource_folders::kPrefabs) + gc::prefabs::kBattleUnit;
    // The resource is registered under its lower-case path. The cast matters because tolower is
    // undefined for a negative char.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  }
  /// The battle screen with 15 cards at x = 75 i, four nameplates, the clock gauge and three
  /// counters; opened over the started battle.
  Game::BattleScreen* OpenScreen() {
    VE::GameObject* object = Under(m_Root, gc::screens::kBattleHud);
    // The object stays inactive while its fields are filled and is switched on at the end, so the
    // screen wakes with its labels, cards and nameplates already in place.
    object->SetActive(false);
    screen = object->AddComponentGeneric<Game::BattleScreen>();
    screen->clockLabel = Under(object, "Clock")->AddComponentGeneric<Tarq::UILabel>();
    screen->elapsedLabel = Under(object, "Elapsed")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* gauge = Under(object, "ClockFill");
    gauge->get_transform()->set_position(VE::Vector3{0.0f, 200.0f, 0.0f});
    screen->clockFill = gauge->AddComponentGeneric<Tarq::UISprite>();
    VE::GameObject* bar = Under(object, "CardBar");
    screen->cardBar = bar->AddComponentGeneric<Tarq::UIWidget>();
    screen->unitCards = ManagedArrayOf<Game::BattleCard*>::New(15);
    for (int32_t i = 0; i < 15; ++i) {
      VE::GameObject* card = Under(bar, ("Card" + std::to_string(i)).c_str());
      // Every card gets x 0 here, so the spread between cards comes about after this loop. Tests
      // read it back through CardPlace instead of assuming a distance.
      card->get_transform()->set_localPosition(VE::Vector3{0.0f, -200.0f, 0.0f});
      Game::BattleCard* battleCard = card->AddComponentGeneric<Game::BattleCard>();
      battleCard->icon = Under(card, "Icon")->AddComponentGeneric<Tarq::UISprite>();
      (*screen->unitCards)[size_t(i)] = battleCard;
    }
    screen->nameplates = ManagedArrayOf<Game::ParticipantPanel*>::New(4);
    for (int32_t i = 0; i < 4; ++i) {
      VE::GameObject* plate = Under(object, "Nameplate");
      // i % 2 picks the column: plates 0 and 2 stand at x -250, plates 1 and 3 at x 250, all at
      // height 210.
      plate->get_transform()->set_localPosition(VE::Vector3{-250.0f + 500.0f * float(i % 2), 210.0f, 0.0f});
      (*screen->nameplates)[size_t(i)] = plate->AddComponentGeneric<Game::ParticipantPanel>();
    }
    screen->counterLabels = ManagedArrayOf<Tarq::UILabel*>::New(3);
    for (int32_t i = 0; i < 3; ++i) {
      VE::GameObject* label = Under(object, "Counter");
      label->get_transform()->set_localPosition(VE::Vector3{-300.0f + 60.0f * float(i), 180.0f, 0.0f});
      (*screen->counterLabels)[size_t(i)] = label->AddComponentGeneric<Tarq::UILabel>();
    }
    object->SetActive(true);
    return screen;
  }
  void Raise(int32_t id) { Game::GameEventBus::GetInstance()->Dispatch(id, nullptr); }
  void RaiseWith(int32_t id, int32_t value) {
    // The value travels as a boxed int32 in an array of one, which is what the card and details
    // handlers are given. A managed string in its place is refused, as
    // ANonIntegerCardArgumentStopsTheHandlerAndTheStepStays shows.
    auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
    (*arguments)[0] = RuntimeApi::Box(ClassOf<int32_t>(), &value);
    Game::GameEventBus::GetInstance()->Dispatch(id, arguments);
  }
  void Tap() { Raise(gc::events::kGuideTap); }
  /// Frames of 1/60 s of the guide's tick until `seconds` have passed, and one more (the
  /// frame time's rounding leaves a delay a hair above 0 after its exact count).
  template <class Guide>
  void Frames(Guide* guide, float seconds) {
    // The added half makes the truncating cast round to the nearest frame. For 3.25 s that is 195
    // frames plus the extra one, 196 ticks. Only the guide is ticked: the engine's own clock does
    // not move.
    for (int32_t n = int32_t(seconds / kFrame + 0.5f) + 1; n > 0; --n) guide->Tick(kFrame);
  }
  /// The trace so far against tests/Game/Guide/golden/<name>.trace (VELTO_WRITE_GOLDENS=1 writes
  /// it); the golden's lines were checked by hand against the steps' tables.
  void ExpectGoldenTrace(const char* name) {
    // With the write switch on, the file is replaced before it is read, so that run compares the
    // trace with itself and proves nothing about the steps. A golden that cannot be opened reads
    // as empty, and the first traced line is then reported against "<end>".
    const std::filesystem::path golden = std::filesystem::path(VELTO_GUIDE_GOLDEN_DIR) / (std::string(name) + ".trace");
    std::string got;
    for (const std::string& line : trace) got += line + "\n";
    if (const char* write = std::getenv("VELTO_WRITE_GOLDENS"); write && std::string(write) == "1") {
      std::ofstream(golden, std::ios::binary) << got;
    }
    std::ifstream in(golden, std::ios::binary);
    std::ostringstream want;
    want << in.rdbuf();
    std::istringstream a(got), b(want.str());
    std::string x, y;
    for (int32_t line = 1;; ++line) {
      // Both streams are read before either result is looked at, so neither falls a line behind.
      // When one side runs out first, its missing line is compared as "<end>", which fails on the
      // first surplus line and names its number.
      const bool moreA = bool(std::getline(a, x)), moreB = bool(std::getline(b, y));
      if (!moreA && !moreB) break;
      ASSERT_EQ(moreA ? x : "<end>", moreB ? y : "<end>") << name << " line " << line;
    }
  }
  /// The game's own texts (the data build's language table), in the language.
  static void LoadGameTexts(const char* language) {
    std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Localisation" / "Localization.csv",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    game_screens_tests::LoadTextTable(text.str());
    Tarq::Localization::set_language(S(language));
  }
  /// The localised text of a key.
  static std::string Localised(const std::string& key) { return Text(Tarq::Localization::Get(S(key.c_str()))); }
  /// The name of the unit a guide deck puts on card i.
  template <size_t N>
  static std::string UnitOnCard(const std::array<int32_t, N>& deck, size_t i) {
    // Deck slot and card index are the same number: card i shows the unit whose id is deck[i], and
    // that id fills the braces of the name key. The name comes back in the language set at the
    // time of the call.
    return Localised(Game::FillBraces(gc::texts::kUnitNameKeyFormat, {std::to_string(deck[i])}));
  }
  /// The place of the last hint the trace shows (its command's first argument).
  VE::Vector3 LastHintPlace() const {
    // Stays at the origin when the trace holds no hint.
    VE::Vector3 at{};
    for (auto line = trace.rbegin(); line != trace.rend(); ++line)
      if (line->rfind("cmd 103 (", 0) == 0) {
        // The prefix "cmd 103 (" is nine characters long, so the scan starts right at the first
        // number.
        std::sscanf(line->c_str() + 9, "%f,%f,%f", &at.x, &at.y, &at.z);
        break;
      }
    return at;
  }
  /// Where card i of the bar stands, as a hint's place.
  static VE::Vector3 CardPlace(int32_t i) {
    Game::BattleScreen* screen = Game::BattleScreen::GetInstance();
    // The card's position goes through the overlay's own conversion, so it can be compared
    // directly with the place in a traced hint. The battle screen has to be open already.
    return Game::GuideOverlay::HintPlaceAt((*screen->unitCards)[size_t(i)]->get_transform()->get_position());
  }
  /// The text of the last hint the trace shows (its command's quoted text).
  std::string LastHint() const {
    // Searching from the end finds the newest hint. The text runs from the first quote to the
    // last, so quotes inside it are kept: for x "ab" y the quotes are at 2 and 5, and the two
    // characters from 3 are returned.
    for (auto line = trace.rbegin(); line != trace.rend(); ++line)
      if (line->rfind("cmd 103 ", 0) == 0)
        return line->substr(line->find('"') + 1, line->rfind('"') - line->find('"') - 1);
    return "<none>";
  }
  /// The battle ended from the step `before`, once won and once lost: the end's hint shows the
  /// win's text when the opponent's side (1) lost, the loss's otherwise.
  template <class Guide>
  void ExpectEndsByTheWinner(Guide* guide, int32_t before) {
    LoadGameTexts("en");
    for (const auto& [losingSide, word] :
         {std::pair{1, gc::localisation::kWin}, std::pair{0, gc::localisation::kLose}}) {
      // Going back to `before` is needed for the second round, because the first battle end has
      // already moved the guide on. The losing side is set before the event, as the handler
      // chooses the text while the event is being dispatched.
      guide->SetState(before);
      controller->losingSide = losingSide;
      Raise(gc::events::kBattleOver);
      EXPECT_EQ(LastHint(), Localised(word)) << "losing side " << losingSide << ", step " << guide->step;
    }
  }
  int32_t Count(const char* prefix) const {
    int32_t n = 0;
    for (const std::string& line : trace) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  // Traced lines in the order they were raised: step changes, overlay commands and raised events.
  // A test that wants to see the effect of one action alone clears it just before.
  std::vector<std::string> trace;
  Game::GuideOverlay* overlay = nullptr;
  Game::BattleController* controller = nullptr;
  Game::BattleStartOverlay* start = nullptr;
  // Null until OpenScreen has run.
  Game::BattleScreen* screen = nullptr;
};

// --- guide 1001 ----------------------------------------------------------------------------------

class FirstGuide : public GuideBattles {
 protected:
  void SetUp() override {
    GuideBattles::SetUp();
    guide = RuntimeApi::New<Game::GuideSequence>();
  }
  /// Start offline; the battle screen opens over the started battle.
  void StartOffline() {
    // The guide starts first because it brings up the battle; the screen opened afterwards then
    // takes its deck of cards from a battle that is already there.
    guide->Start();
    OpenScreen();
  }
  Game::GuideSequence* guide = nullptr;
};

TEST_F(FirstGuide, OfflineStepOneFollowsStartAtOnceAndStepThreeShowsAfter3_2Seconds) {
  StartOffline();
  EXPECT_EQ(guide->step, 1) << "step 1 at once, without a frame";
  EXPECT_TRUE(controller->running) << "the guided battle started";
  EXPECT_EQ(controller->mode, Game::BattleMode::FirstGuide);
  float elapsed = 0.0f;
  // The 10-second limit turns a guide that never reaches step 3 into a failed check below instead
  // of an endless loop.
  while (guide->step != 3 && elapsed < 10.0f) {
    guide->Tick(kFrame);
    elapsed += kFrame;
    if (guide->step == 2) {
      EXPECT_GE(elapsed, 0.2f - 1e-4f);
    }
  }
  ASSERT_EQ(guide->step, 3);
  // Each delay counts from the frame after the one that set it: within two frames of 3.2 s.
  EXPECT_GE(elapsed, 3.2f - 1e-4f) << "0.2 s to step 2, then 3.0 s to step 3";
  // Two delays in a row may each cost one frame more, hence the two frames of slack: the upper
  // bound is about 3.233 s.
  EXPECT_LE(elapsed, 3.2f + 2 * kFrame + 1e-4f);
  EXPECT_FALSE(controller->running) << "step 3 halts the battle";
}

class OnlineFirstGuide : public FirstGuide {
 protected:
  void SetUp() override {
    FirstGuide::SetUp();
    client = Under(nullptr, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
    // No server is contacted; this flag alone makes the guide take its online road.
    client->connected = true;  // as after the server's ready message
    Game::PlayerData::GetInstance()->accountId = S("acc-1");
    // Online, a player with experience is refused by CanStart, so the fixture needs 0 for the
    // guide to begin.
    Game::PlayerData::GetInstance()->experience = 0;
    // The home page with its play button (not woken: only its button is pointed at).
    VE::GameObject* home = Under(m_Root, gc::pages::kHome);
    home->SetActive(false);
    // This local hides the fixture's battle screen of the same name, which is still null at this
    // point.
    Game::HomeScreen* screen = home->AddComponentGeneric<Game::HomeScreen>();
    VE::GameObject* play = Under(home, "Play");
    // An uneven point away from the origin, so that the traced pointer and spot can only match if
    // they were taken from the button.
    play->get_transform()->set_localPosition(VE::Vector3{100.0f, -50.0f, 0.0f});
    screen->playButton = play->AddComponentGeneric<Tarq::UIButton>();
  }
  void TearDown() override {
    // The account and experience sit in an object reached through GetInstance, which outlasts this
    // fixture. The connection is dropped first, so that the base tear-down already runs offline.
    client->connected = false;
    Game::PlayerData::GetInstance()->accountId = nullptr;
    Game::HomeScreen::ForgetInstance();
    FirstGuide::TearDown();
  }
  Game::GameServerClient* client = nullptr;
};

TEST_F(OnlineFirstGuide, ItStepsZeroOneTwoFourAndNeverShowsThree) {
  guide->Start();
  ASSERT_EQ(guide->step, 0) << "online the guide begins on the home screen";
  Game::HomeScreen* home = Game::HomeScreen::GetInstance();
  VE::Transform* play = home->playButton->get_transform();
  EXPECT_TRUE(play->IsChildOf(overlay->highlightParent->get_transform())) << "the play button is lifted above the mask";
  EXPECT_EQ(play->get_position().x, 100.0f) << "keeping its world placement";
  Raise(gc::events::kHighlightedButton);
  EXPECT_EQ(guide->step, 1);
  EXPECT_EQ(play->get_parent()->get_gameObject(), home->get_gameObject()) << "and back under the home page";
  OpenScreen();
  Frames(guide, 3.25f);
  EXPECT_EQ(guide->step, 4);
  std::vector<std::string> steps;
  // The trace mixes commands and events with the steps; keeping only the step lines lets the exact
  // sequence be compared, so a visit to step 3, however brief, would fail.
  for (const std::string& line : trace)
    if (line.rfind("step ", 0) == 0) steps.push_back(line);
  EXPECT_EQ(steps, (std::vector<std::string>{"step -1 -> 0", "step 0 -> 1", "step 1 -> 2", "step 2 -> 4"}));
  // The step-0 pointer and spot at the button's point.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "cmd 102 (100.0,-50.0,0.0)"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "cmd 101 (100.0,-50.0,0.0)"), trace.end());
}

TEST_F(OnlineFirstGuide, APlayerWithExperienceHasTheGuideMarkedDoneInsteadOfStarting) {
  struct Case {
    bool online;
    int32_t experience, flags;
    bool starts, done;
  };
  // Offline, experience does not matter and flags 1 and 2 both let the guide start, while 4 does
  // not. Online, experience 5 turns the start down and marks the guide done. That mark lasts, so
  // the case has to stay the last one: a row after it would find 1001 done already.
  for (const Case& c : {Case{false, 5, 1, true, false}, Case{false, 0, 2, true, false}, Case{false, 0, 4, false, false},
                        Case{true, 0, 1, true, false}, Case{true, 5, 1, false, true}}) {
    client->connected = c.online;
    Game::PlayerData::GetInstance()->experience = c.experience;
    // CanStart is called before the done mark is read because setting the mark is a side effect of
    // that call.
    EXPECT_EQ(guide->CanStart(c.flags), c.starts) << c.online << " " << c.experience << " " << c.flags;
    EXPECT_EQ(Game::GuideManager::IsGuideStepDone(1001), c.done) << c.online << " " << c.experience;
  }
}

TEST_F(FirstGuide, SetStateWithTheCurrentStepChangesNothing) {
  StartOffline();
  // The delays up to step 3 add up to 3.2 s, or 192 frames. The 196 ticks of this call also cover
  // the frame each delay may add.
  Frames(guide, 3.25f);
  ASSERT_EQ(guide->step, 3);
  trace.clear();
  // Step 3 halted the battle on entry. Running it again by hand makes a repeated entry visible,
  // since that would halt it once more.
  controller->Run();
  guide->SetState(3);
  EXPECT_TRUE(trace.empty()) << "no overlay command, no listener change: " << (trace.empty() ? "" : trace[0]);
  EXPECT_TRUE(controller->running) << "and no entry action";
  Tap();
  EXPECT_EQ(guide->step, 4) << "the tap still listens";
}

TEST_F(FirstGuide, SkipInStepFourMarksTheGuideDoneEndsTheBattleAndRequestsTheNext) {
  guide_tests::EventRecorder raised({gc::events::kGuideFinished, gc::events::kGuideRequest});
  Game::GuideManager* manager = Under(m_Root, "Guides")->AddComponentGeneric<Game::GuideManager>();
  // The request leaves a start pending; the manager's Update is what creates and starts the guide.
  // The same pair of steps leads to guide 1002 at the end of this test.
  Raise(gc::events::kGuideRequest);
  manager->Update();
  ASSERT_EQ(manager->GetCurrentGuideId(), 1001);
  // From here on the test drives the guide the manager made. The fixture's own guide is never
  // started in this test.
  auto* running = static_cast<Game::GuideSequence*>(static_cast<ManagedObject*>(manager->current));
  OpenScreen();
  EXPECT_EQ(screen->cardUnitIds->Length(), int32_t(gc::decks::kGuide6.size())) << "the first guided battle's deck";
  Frames(running, 3.25f);
  Tap();
  ASSERT_EQ(running->step, 4);
  // The recorder has already heard the request that began this guide; without clearing it the
  // exact list below would hold one entry too many.
  raised.seen.clear();
  Raise(gc::events::kGuideSkip);  // the overlay's action button
  EXPECT_EQ(running->step, 21);
  EXPECT_EQ(raised.seen, (std::vector<int32_t>{gc::events::kGuideFinished, gc::events::kGuideRequest}))
      << "finished, then the next guide requested";
  EXPECT_TRUE(Game::GuideManager::IsGuideStepDone(1001)) << "marked done through 1000002";
  EXPECT_FALSE(controller->participant1->IsPresent()) << "the guide battle is over";
  EXPECT_FALSE(controller->running);
  EXPECT_TRUE(manager->startPending) << "guide 1002 may start next";
  manager->Update();
  EXPECT_EQ(manager->GetCurrentGuideId(), 1002);
}

// Walks every step an offline player passes when the battle is won. The number beside a line is
// the step it leads to; the checks in between try inputs a step has to ignore, which must not move
// it.
TEST_F(FirstGuide, TheOfflineRoadMatchesItsGoldenTrace) {
  StartOffline();
  Frames(guide, 3.25f);  // 1, 2, 3
  Tap();                 // 4
  Tap();                 // 5
  Frames(guide, 0.6f);   // the focus hint
  Tap();                 // 6
  Tap();                 // 7
  Tap();                 // 8
  RaiseWith(gc::events::kUnitCardClicked, 0);
  EXPECT_TRUE(controller->running);
  Frames(guide, 10.0f);  // 9
  ASSERT_EQ(guide->step, 9);
  Raise(gc::events::kRoundStart);
  Frames(guide, 0.5f);  // 10
  ASSERT_EQ(guide->step, 10);
  RaiseWith(gc::events::kUnitDetailsOpened, 2);
  EXPECT_EQ(guide->step, 10) << "unit 2's details are hidden again";
  RaiseWith(gc::events::kUnitDetailsOpened, 3);  // 11
  Tap();                                         // 12
  RaiseWith(gc::events::kUnitDetailsOpened, 4);  // 13
  Tap();                                         // 14
  // The lift is a change of parent, so the card has to be handed back to the bar when the step is
  // left; the check after step 15 covers that half.
  EXPECT_TRUE(screen->unitCards->Data()[4]->get_transform()->IsChildOf(overlay->highlightParent->get_transform()))
      << "card 4 is lifted above the mask";
  RaiseWith(gc::events::kUnitCardClicked, 2);
  EXPECT_EQ(guide->step, 14) << "only unit 4 goes on";
  RaiseWith(gc::events::kUnitCardClicked, 4);  // 15
  ASSERT_EQ(guide->step, 15);
  EXPECT_EQ(Text(screen->unitCards->Data()[4]->get_transform()->get_parent()->get_gameObject()->get_name()), "CardBar")
      << "and back in the card bar";
  // Unit 0 makes the round start halt the battle, and the click on card 2 is what sets it running
  // again and moves on to step 16.
  controller->participant1->selectedUnitId = 0;
  Raise(gc::events::kRoundStart);
  EXPECT_FALSE(controller->running) << "the player's unit is neither 2 nor 3";
  RaiseWith(gc::events::kUnitCardClicked, 2);  // 16
  EXPECT_TRUE(controller->running);
  Raise(gc::events::kRoundStart);
  // No card is clicked here, so only the delayed call can lead on. Six seconds come to 361 ticks,
  // one more than the 360 frames of the delay.
  Frames(guide, 6.0f);  // 17 by the timeout
  ASSERT_EQ(guide->step, 17);
  Raise(gc::events::kRoundStart);
  RaiseWith(gc::events::kUnitCardClicked, 1);  // 18
  ASSERT_EQ(guide->step, 18);
  // With side 1 as the loser the end of the battle leads to step 19, and the tap after it jumps to
  // 21, passing over 20, the step of a lost battle.
  controller->losingSide = 1;
  Raise(gc::events::kBattleOver);  // 19
  ASSERT_EQ(guide->step, 19);
  Tap();  // 21
  EXPECT_EQ(guide->step, 21);
  EXPECT_TRUE(controller->running) << "the result tap lets the end of the battle run";
  // Compared once, at the end. The trace is not cleared in this test, so what Start itself raised
  // counts as well.
  ExpectGoldenTrace("guide_1001_offline");
}

// The hold and choose hints name the unit on the card they point at (the first guided battle's
// deck puts it there), in each language.
// Each hold and choose hint names the unit on its card and stands on that card (over its middle,
// wherever the bar puts it), in both languages.
TEST_F(FirstGuide, TheHoldAndChooseHintsNameTheUnitOnTheirCardAndStandOnItInBothLanguages) {
  StartOffline();
  // Each row names the step to come from, the step whose hint is checked and the card it should
  // point at. The last two rows share their starting step and card but enter different steps.
  const struct {
    int32_t before, step, card;
  } steps[] = {{first_steps::kOpponentFocus, first_steps::kFirstDetails, 3},
               {first_steps::kSecondUnit, first_steps::kSecondDetails, 4},
               {first_steps::kSecondUnit, first_steps::kChooseSecondUnit, 4}};
  // If both cards stood at the same x, a hint over the wrong one would pass the place check below.
  ASSERT_NE(CardPlace(3).x, CardPlace(4).x) << "the bar lays its cards apart";
  for (const char* language : {"en", "zh-Hans"}) {
    // The language comes first, because both the expected unit name and the hint shown on entering
    // the step are looked up in it.
    LoadGameTexts(language);
    for (const auto& s : steps) {
      const std::string unit = UnitOnCard(gc::decks::kGuide6, size_t(s.card));
      ASSERT_FALSE(unit.empty());
      // Passing through the step before forces a real entry. SetState with the current step does
      // nothing, and LastHint would then return an older hint.
      guide->SetState(s.before);
      guide->SetState(s.step);
      EXPECT_NE(LastHint().find(unit), std::string::npos) << language << " step " << s.step << ": " << LastHint();
      // A remaining "{0}" would mean the text was shown without its unit name filled in.
      EXPECT_EQ(LastHint().find("{0}"), std::string::npos) << LastHint();
      EXPECT_FLOAT_EQ(LastHintPlace().x, CardPlace(s.card).x) << language << " step " << s.step;
      EXPECT_GT(LastHintPlace().y, CardPlace(s.card).y) << "above its card";
    }
  }
}

// Each guided battle ends saying who won: the win's text when the opponent's side (1) lost, the
// loss's otherwise.
TEST_F(FirstGuide, TheBattlesEndSaysWhoWon) {
  StartOffline();
  ExpectEndsByTheWinner(guide, first_steps::kFreeRounds);
}

TEST_F(FirstGuide, ABattleLostInStepSixteenEndsInTwentyAndTheTimeoutStillMovesOnByOne) {
  StartOffline();
  // Jumps straight to step 16 instead of playing up to it; entering the step sets up its listeners
  // and its delayed call just the same.
  guide->SetState(16);
  controller->participant1->selectedUnitId = 3;
  Raise(gc::events::kRoundStart);
  EXPECT_FALSE(controller->running);
  controller->losingSide = 0;
  Raise(gc::events::kBattleOver);
  EXPECT_EQ(guide->step, 20);
  // The delayed call survives the change to step 20, and it adds one to whatever step is current
  // instead of naming 17 as its goal. So it takes 20 to 21 here, where it takes 16 to 17 on the
  // won road.
  Frames(guide, 6.0f);
  EXPECT_EQ(guide->step, 21) << "the 6-second call of step 16 moves 20 on by one";
}

TEST_F(FirstGuide, ANonIntegerCardArgumentStopsTheHandlerAndTheStepStays) {
  StartOffline();
  guide->SetState(14);
  // The argument is the managed string "4", not a boxed 4. A click on card 4 is what step 14 waits
  // for, so staying in 14 shows that the type was refused and the text was not read as a number.
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
  (*arguments)[0] = reinterpret_cast<ManagedObject*>(S("4"));
  // The handler's failure has to end inside the dispatch, or the check after it would not be
  // reached.
  Game::GameEventBus::GetInstance()->Dispatch(gc::events::kUnitCardClicked, arguments);
  EXPECT_EQ(guide->step, 14);
}

TEST_F(FirstGuide, StopRemovesEveryListenerOfTheGuideSoALaterBattleIsNotHeard) {
  StartOffline();
  Frames(guide, 3.25f);
  // -1 is the step of a guide that is not running, the same value the online trace starts from.
  // Step 3 was waiting for a tap, so the tap below would move a guide that still had its listener.
  guide->Stop();
  EXPECT_EQ(guide->step, -1);
  Raise(gc::events::kBattleOver);
  EXPECT_EQ(guide->step, -1) << "10004 no longer reaches the stopped guide";
  Tap();
  EXPECT_EQ(guide->step, -1);
}

// A step's delayed call that fails gives the guided battle up: its listeners go (a later battle
// end is not heard), the overlay is cleared and the action button hidden through the traced
// commands, and 1000002 is raised once.
TEST_F(FirstGuide, AFailingDelayedCallGivesTheGuideUpAndALaterBattleIsNotHeard) {
  StartOffline();
  guide_tests::EventRecorder finished({gc::events::kGuideFinished});
  // Takes the place of the call step 1 was waiting on, as a guide keeps a single delayed call. The
  // guide therefore fails while it is still in step 1.
  guide->SetDelayedCall(
      System::MakeCallableDelegate<System::Action>([] { RuntimeApi::RaiseNullReferenceException("no card"); }), 0.1f);
  trace.clear();
  // This gives 7 ticks: the call fails on one of them and those left over must not raise the
  // finish event again.
  Frames(guide, 0.1f);
  EXPECT_EQ(finished.seen.size(), 1u);
  EXPECT_EQ(guide->delayedCall, nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"cmd 0", "cmd 11 false", "raise 1000002"}));
  // The step is remembered, not compared with -1: what counts is that later events no longer move
  // it.
  const int32_t step = guide->step;
  Raise(gc::events::kBattleOver);
  Tap();
  EXPECT_EQ(guide->step, step) << "the given-up guide hears neither 10004 nor a tap";
  EXPECT_EQ(finished.seen.size(), 1u);
}

// --- guide 1002 ----------------------------------------------------------------------------------

class BattleGuide : public GuideBattles {
 protected:
  void SetUp() override {
    GuideBattles::SetUp();
    guide = RuntimeApi::New<Game::BattleGuideSequence>();
    // What the manager answers while this guide runs: the battle screen then plays the 11-deck.
    Game::GuideHooks::currentGuideId = System::MakeCallableDelegate<Game::GuideIdQuery>([] { return 1002; });
  }
  /// Start offline and close the reward popup: the second guided battle runs in step 2.
  void StartBattle() {
    // Offline, closing the popup leads from step 0 straight into the battle, and the screen is
    // opened only then so that it takes the battle guide's deck. A failed ASSERT leaves this
    // helper only; the test that called it goes on.
    guide->Start();
    EXPECT_EQ(guide->step, 0);
    Raise(gc::events::kRewardPopupClosed);
    OpenScreen();
    ASSERT_EQ(guide->step, 2);
    ASSERT_TRUE(controller->running);
    ASSERT_EQ(controller->mode, Game::BattleMode::BattleGuide);
    ASSERT_EQ(screen->cardUnitIds->Length(), int32_t(gc::decks::kGuide11.size())) << "the battle guide's deck";
  }
  Game::BattleGuideSequence* guide = nullptr;
};

TEST_F(BattleGuide, TheFundsTestHoldsOnlyFrom150ToCostPlus149) {
  struct Case {
    int32_t funds, cost;
    bool ready;
  };
  // For cost 40 the range is 150 to 189, so 190 fails. For cost 1 only 150 itself passes. For cost
  // 0 the upper end, 149, lies below the lower one, so no amount of funds passes.
  for (const Case& c : {Case{149, 1, false}, Case{149, 500, false}, Case{149, 0, false}, Case{150, 1, true},
                        Case{150, 0, false}, Case{150, 40, true}, Case{189, 40, true}, Case{190, 40, false}})
    EXPECT_EQ(Game::BattleGuideSequence::FundsReady(c.funds, c.cost), c.ready) << c.funds << " " << c.cost;
}

TEST_F(BattleGuide, TheStepFiveWatcherNeverAdvancesAt149AndAdvancesAt150) {
  StartBattle();
  guide->SetState(5);
  Game::BattleParticipant* player = controller->participant1;
  player->selectedUnitId = 0;
  Game::UnitDefinition* definition = Game::UnitCatalog::GetUnitById(0);
  ASSERT_NE(definition, nullptr);
  // bonusB serves as the unit's cost. With a cost of at least 1 the upper limit is at least 150,
  // so the 150 used below is sure to lie in the range.
  ASSERT_GE(definition->bonusB, 1) << "unit 0 costs at least 1";
  guide->endingTriggered = true;  // the ending watcher stays out of this case
  player->funds = 149;
  // Far beyond the 30 seconds the watcher waits first, so only the funds can be holding it back.
  // That is also why a single tick is enough once they reach 150.
  Frames(guide, 60.0f);
  EXPECT_EQ(guide->step, 5) << "at 149 never, however long";
  player->funds = 150;
  guide->Tick(kFrame);
  EXPECT_EQ(guide->step, 6);
}

TEST_F(BattleGuide, TheStepFiveWatcherWaitsItsThirtySecondsFirst) {
  StartBattle();
  guide->endingTriggered = true;
  controller->participant1->selectedUnitId = 0;
  controller->participant1->funds = 150;
  guide->SetState(5);
  // The funds are right from the start, so only the wait is tested. This call makes 1795 ticks,
  // about 29.92 s; the 13 ticks of the next one bring the total to about 30.13 s.
  Frames(guide, 29.9f);
  EXPECT_EQ(guide->step, 5);
  Frames(guide, 0.2f);
  EXPECT_EQ(guide->step, 6);
}

TEST_F(BattleGuide, TheLongBattleEndingCountsRunningTimeOnly) {
  StartBattle();
  guide->SetState(9);
  controller->Halt();
  // 300 s would be more than enough to end the battle if halted time counted.
  Frames(guide, 300.0f);
  EXPECT_EQ(guide->battleTime, 0.0f);
  EXPECT_EQ(guide->step, 9) << "a halted battle's time does not count";
  controller->Run();
  // Each round runs for 100 s and then halts for 100 s, so 400 s of ticks hold only 200 s of
  // running time.
  for (int32_t i = 0; i < 2; ++i) {
    Frames(guide, 100.0f);
    controller->Halt();
    Frames(guide, 100.0f);
    controller->Run();
  }
  EXPECT_EQ(guide->step, 9) << "200 s of running time";
  // Each 100 s call is 6001 ticks, so the exact sum is about 200.03 s, and adding up thousands of
  // float steps drifts a little further. Hence the tolerance of 0.1.
  EXPECT_NEAR(guide->battleTime, 200.0f, 0.1f);
  Frames(guide, 20.5f);
  EXPECT_EQ(guide->step, 2002);
  EXPECT_FALSE(controller->running);
}

TEST_F(BattleGuide, TheReinforcementComesAtMostOnce) {
  StartBattle();
  guide->SetState(9);
  Game::BattleUnit* main = controller->participant1->mainUnit;
  ASSERT_NE(main, nullptr);
  const int32_t before = controller->leftUnits->get_Count();
  ASSERT_LE(before, 9);
  // Both conditions of the danger watcher now hold: a main unit well below full health and a left
  // side of nine units or fewer. One tick is enough for it to see them.
  main->hp = 0.4f * main->maxHp;
  guide->Tick(kFrame);
  ASSERT_EQ(guide->step, 2001) << "in danger with at most 9 units";
  Tap();
  ASSERT_EQ(guide->step, 2101);
  Frames(guide, 1.0f);
  EXPECT_EQ(guide->step, 9);
  EXPECT_EQ(controller->leftUnits->get_Count(), before + 30) << "30 reinforcements";
  main->hp = 0.1f * main->maxHp;
  // Takes away 29 of the 30 newcomers, which brings the left side back close to its size when the
  // danger was first noticed, with the main unit weaker still.
  for (int32_t i = 0; i < 29; ++i) controller->leftUnits->RemoveAt(controller->leftUnits->get_Count() - 1);
  // 300 s of running time is also past the length that ends a long battle, so this one wait covers
  // both ways the ending could come a second time.
  Frames(guide, 300.0f);
  EXPECT_EQ(guide->step, 9) << "neither danger nor length again";
  EXPECT_EQ(controller->leftUnits->get_Count(), before + 1) << "no second reinforcement";
}

TEST_F(BattleGuide, DangerWaitsUntilTheLeftSideIsDownToNineUnits) {
  StartBattle();
  guide->SetState(9);
  Game::BattleUnit* main = controller->participant1->mainUnit;
  ASSERT_NE(main, nullptr);
  // Fills the left side up to ten whatever the battle began with: with 4 units it spawns 6. A side
  // that already had more than ten would be caught by the check after the loop.
  for (int32_t i = controller->leftUnits->get_Count(); i < 10; ++i)
    controller->SpawnUnit(controller->participant1, 100 + i, 0, 1);
  ASSERT_EQ(controller->leftUnits->get_Count(), 10);
  main->hp = 0.4f * main->maxHp;
  guide->Tick(kFrame);
  EXPECT_EQ(guide->step, 9);
  // Index 9 is the tenth and last entry, so one newcomer goes and the units before it stay. The
  // count drops to nine, and the very next tick sees the danger.
  controller->leftUnits->RemoveAt(9);
  guide->Tick(kFrame);
  EXPECT_EQ(guide->step, 2001);
}

TEST_F(BattleGuide, TheStartHandsTheLargerDecksNewUnitsToTheRewardPopup) {
  std::vector<int32_t> rewards;
  // The listener has to be in place before Start, because the rewards event is raised inside that
  // call.
  Game::GameEventBus::GetInstance()->AddListener(
      gc::events::kRewards, System::MakeCallableDelegate<Game::EventListener>([&rewards](Game::GameEvent* e) {
        for (int32_t i = 0; i < e->GetArgCount(); ++i)
          rewards.push_back(*static_cast<int32_t*>(RuntimeApi::Unbox(e->GetArg(i))));
      }));
  guide->Start();
  std::vector<int32_t> want;
  // Expected are pairs of unit id and 1, in the order of the larger deck, for units the smaller
  // deck lacks: a new unit 9 would add 9, 1. Comparing whole lists checks order and counts as
  // well.
  for (int32_t id : gc::decks::kGuide11)
    if (std::find(gc::decks::kGuide6.begin(), gc::decks::kGuide6.end(), id) == gc::decks::kGuide6.end())
      want.insert(want.end(), {id, 1});
  EXPECT_EQ(rewards, want);
  EXPECT_EQ(guide->step, 0);
}

// The game ended once the popup was up (killed right after the first guided battle): the next
// run's guide, over the same preference store, starts again past the popup, which shows once;
// online it waits for the play button, as the popup's close would have it.
TEST_F(BattleGuide, AStartAgainAfterThePopupShowedGoesOnPastIt) {
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    // The second pass has to begin like a first run; the mark left by the offline pass would
    // otherwise skip its popup.
    PreferenceStore::DeleteAll();
    if (online) ConnectedServer("A1");
    int32_t popups = 0;
    Game::GameEventBus::GetInstance()->AddListener(
        gc::events::kRewards,
        System::MakeCallableDelegate<Game::EventListener>([&popups](Game::GameEvent*) { ++popups; }));
    guide->Start();
    EXPECT_EQ(guide->step, battle_steps::kRewardPopup);
    EXPECT_EQ(popups, 1);
    // The old guide is not stopped first, just as a killed game would not stop it. Only the stored
    // preferences tell the new object that the popup has been up.
    guide = RuntimeApi::New<Game::BattleGuideSequence>();  // the next run's
    guide->Start();
    EXPECT_EQ(popups, 1) << "the popup shows once";
    EXPECT_EQ(guide->step, online ? battle_steps::kPlayButton : battle_steps::kBattleStart);
    guide->Stop();
    // The listener refers to this pass's counter, which ends with the loop body. Left on the bus,
    // it would write to a dead variable when the next pass raises the event.
    Game::GameEventBus::GetInstance()->RemoveAllListeners(gc::events::kRewards);
  }
}

TEST_F(BattleGuide, TheChooseHintNamesTheUnitOnItsCardAndStandsOnItInBothLanguages) {
  StartBattle();
  for (const char* language : {"en", "zh-Hans"}) {
    LoadGameTexts(language);
    // Leaving for the step before makes the second language enter kTryUnit anew; otherwise
    // SetState would change nothing and the hint would still be in the first language.
    guide->SetState(battle_steps::kNewUnits);
    guide->SetState(battle_steps::kTryUnit);
    EXPECT_NE(LastHint().find(UnitOnCard(gc::decks::kGuide11, 6)), std::string::npos) << language << ": " << LastHint();
    EXPECT_FLOAT_EQ(LastHintPlace().x, CardPlace(6).x) << language;
    EXPECT_GT(LastHintPlace().y, CardPlace(6).y) << "above its card";
  }
}

TEST_F(BattleGuide, TheBattlesEndSaysWhoWon) {
  StartBattle();
  ExpectEndsByTheWinner(guide, battle_steps::kRounds);
}

TEST_F(BattleGuide, TheOfflineRoadMatchesItsGoldenTrace) {
  StartBattle();
  // Keeps the danger and long-battle endings out of the road, so that neither can break into the
  // golden trace, whatever happens to the main unit or the clock.
  guide->endingTriggered = true;
  Frames(guide, 3.05f);  // 3
  ASSERT_EQ(guide->step, 3);
  Tap();  // 4
  Tap();  // 5
  // Unit and funds are set before the wait, so that the step 5 watcher finds them right as soon as
  // its 30 seconds are over. The 1801 ticks of the next line go just past that.
  controller->participant1->selectedUnitId = 0;
  controller->participant1->funds = 150;
  Frames(guide, 30.0f);  // 6
  ASSERT_EQ(guide->step, 6);
  Tap();  // 7
  // Step 7 waits for card 6, so a click on card 2 must leave it where it is.
  RaiseWith(gc::events::kUnitCardClicked, 2);
  EXPECT_EQ(guide->step, 7);
  RaiseWith(gc::events::kUnitCardClicked, 6);  // 8
  Tap();                                       // 9
  ASSERT_EQ(guide->step, 9);
  // The clock is set by hand, so the round start finds a long battle without minutes of ticks. The
  // opponent then has 6000 funds and unit 10 selected.
  guide->battleTime = 171.0f;
  Raise(gc::events::kRoundStart);
  EXPECT_EQ(controller->participant2->funds, 6000);
  EXPECT_EQ(controller->participant2->selectedUnitId, 10);
  Raise(gc::events::kBattleOver);  // 10
  Tap();                           // 11
  EXPECT_EQ(guide->step, 11);
  ExpectGoldenTrace("guide_1002_offline");
}

}  // namespace
}  // namespace guide_step_tests
