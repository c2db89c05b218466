#pragma once
// The shop, purchase, friends and notice suites' fixture: the game screens' fixture with a
// screen stack on the game root, the message box shipped, the shop table loaded, the player
// data in a known state, and a game-server client against the loopback game server where a
// case needs to see what was sent.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/ShopCatalog.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/WsPeer.h"

namespace game_screens_tests {

inline constexpr const char kStoreShopTable[] =
    "id,kind,gemPrice,coinPrice,amount,category,icon,titleKey,descriptionKey\n"
    "1,rename,0,100,0,1,button,shop_rename,shop_rename_text\n"
    "2,friend_slots,0,3,5,1,icon_coins,shop_friend_slots,shop_friend_slots_text\n"
    "3,unit,30,0,13,1,icon_gems,unit_13,shop_unit_text\n"
    "4,coins,0,50,0,1,icon_coins,shop_unit_text,shop_unit_text\n"
    "10,exchange,10,0,500,2,icon_coins,reward_coins,reward_coins\n"
    "11,exchange,50,0,3000,2,icon_coins,reward_coins,reward_coins\n"
    "12,exchange,100,0,7000,2,icon_coins,reward_coins,reward_coins\n";

inline VE::GameObject* StoreChild(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
  object->get_transform()->SetParent(parent->get_transform(), false);
  return object;
}

/// What the listener does for a click on an object with an enabled collider.
inline void StoreClick(VE::GameObject* button) { Tarq::UIEventListener::GetOrAdd(button)->onClick->Invoke(button); }

class StoreScreensTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    ShipMessageBox();
    Game::ShopCatalog::ForgetRecords();
    Game::ShopCatalog::LoadText(S(kStoreShopTable));
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    player->Reset();
    player->accountId = S("A1");
    player->displayName = S("Ann");
    player->currencyA = 500;
    player->currencyB = 20;
    player->friendCapacity = 20;
    player->friends = nullptr;
    player->hideNameFlag = false;
    player->accountCounterB = 2;  // the friends panel's second actions left
  }
  void TearDown() override {
    if (m_Peer) {
      m_Peer->Stop();
      SetWebSocketCAFile("");
      delete m_Peer;
      m_Peer = nullptr;
    }
    Game::ShopCatalog::ForgetRecords();
    Game::GameServerClient::showServerNotice = nullptr;
    Game::OnlineHooks::Reset();  // a case's message box hook, as the game root sets it
    GameScreensTest::TearDown();
  }
  /// A friend record as the player data keeps them (a map of the protocol's keys).
  static ManagedObject* FriendRecord(const std::string& id, const std::string& name, int32_t status, int32_t grade,
                                     const std::string& join = "") {
    namespace fk = game_content::friend_record;
    auto* map = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
    map->set_Item(S(fk::kId), S(id));
    map->set_Item(S(fk::kName), S(name));
    map->set_Item(S(fk::kJoin), S(join));
    int32_t values[2] = {status, grade};
    map->set_Item(S(fk::kStatus), RuntimeApi::Box(ClassOf<int32_t>(), &values[0]));
    map->set_Item(S(fk::kGrade), RuntimeApi::Box(ClassOf<int32_t>(), &values[1]));
    return map;
  }
  static void SetFriendCount(int32_t count) {
    auto* friends = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
    for (int32_t i = 0; i < count; ++i)
      friends->set_Item(S("F" + std::to_string(i)),
                        FriendRecord("F" + std::to_string(i), "P" + std::to_string(i), 1, 1));
    Game::PlayerData::GetInstance()->friends = friends;
  }

  /// Starts the loopback game server with the scenario and logs a client in; the player data
  /// then holds the scenario's player record.
  void Connect(const char* scenario) {
    m_Peer = new WsPeer();
    ASSERT_TRUE(m_Peer->Start("game", scenario, "screens"));
    SetWebSocketCAFile(m_Peer->CAFile());
    m_Client = StoreChild(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
    m_Client->logSends = true;
    m_Client->SetClock([this] { return m_Ticks.load(); });
    bool ready = false;
    m_Client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([&ready] { ready = true; }));
    m_Client->ConnectWithParams(S(m_Peer->Url("/game")), S("A1"), S("secret"), S("dev"), S("en"), S(""));
    ASSERT_TRUE(Frames([&] { return ready; })) << m_Peer->Log();
  }
  /// Runs the client's frames until the predicate holds (real time bounds only a hang).
  template <class P>
  bool Frames(P predicate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (m_Client) m_Client->Update();
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  /// True once the peer logged the text (a received envelope's JSON, keys sorted).
  bool PeerGot(const std::string& text) {
    return Frames([&] { return m_Peer->Log().find(text) != std::string::npos; });
  }
  bool PeerHas(const std::string& text) const { return m_Peer->Log().find(text) != std::string::npos; }
  /// Lets a round trip pass: a 104 sent after everything else is answered after it.
  void Settle() {
    bool answered = false;
    m_Client->Send104(System::MakeCallableDelegate<System::ActionOf<bool>>([&answered](bool) { answered = true; }));
    ASSERT_TRUE(Frames([&] { return answered; }));
  }

  /// Confirms the shown message box; false when none is shown.
  bool ConfirmBox() {
    Game::MessageBox* box = ShownBox();
    if (!box) return false;
    StoreClick(box->confirmButton);
    return true;
  }

  Game::ScreenStack* m_Stack = nullptr;
  std::atomic<int64_t> m_Ticks{1000LL * 10000000LL};
  WsPeer* m_Peer = nullptr;
  Game::GameServerClient* m_Client = nullptr;
};

}  // namespace game_screens_tests
