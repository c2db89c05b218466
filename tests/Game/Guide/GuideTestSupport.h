#pragma once
// The guide suites' fixture: the game screens' fixture with a UI root on the game root, an
// overlay built like its prefab (every reference set), and the guides' run-wide statics
// forgotten between cases.
#include <string>
#include <vector>

#include "Game/Flow/GameEventBus.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace guide_tests {
using namespace game_screens_tests;

/// The bus events of some ids, recorded in order while the recorder lives.
class EventRecorder {
 public:
  explicit EventRecorder(std::vector<int32_t> ids) : m_Ids(std::move(ids)) {
    m_Listener =
        System::MakeCallableDelegate<Game::EventListener>([this](Game::GameEvent* e) { seen.push_back(e->GetId()); });
    m_Handle = RuntimeApi::GCHandleNew(m_Listener, false);
    for (int32_t id : m_Ids) Game::GameEventBus::GetInstance()->AddListener(id, m_Listener);
  }
  ~EventRecorder() {
    for (int32_t id : m_Ids) Game::GameEventBus::GetInstance()->RemoveListener(id, m_Listener);
    RuntimeApi::GCHandleFree(m_Handle);
  }
  std::vector<int32_t> seen;

 private:
  std::vector<int32_t> m_Ids;
  Game::EventListener* m_Listener = nullptr;
  uint32_t m_Handle = 0;
};

class GuideTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    ForgetGuideState();
    m_Root->AddComponentGeneric<Tarq::UIRoot>();
    // The player's record as a fresh run has it.
    Game::PlayerData* player = Game::PlayerData::GetInstance();
    player->accountId = nullptr;
    player->unitMapA = UnitMap(0);
    player->unitMapB = UnitMap(0);
    player->deck = ManagedArrayOf<int32_t>::New(0);
    player->progress = ManagedArrayOf<int32_t>::New(1);
    player->experience = 0;
    player->hideNameFlag = false;
    player->guidesDone = nullptr;
  }
  void TearDown() override {
    ForgetGuideState();
    GameScreensTest::TearDown();
  }
  /// A game-server client in the scene that reads as connected (no socket behind it).
  Game::GameServerClient* ConnectedServer(const char* accountId) {
    VE::GameObject* object = Under(m_Root, "GameServer");
    auto* client = object->AddComponentGeneric<Game::GameServerClient>();
    client->connected = true;
    Game::PlayerData::GetInstance()->accountId = S(accountId);
    return client;
  }
  /// A unit map of the ids (values are boxed 1s).
  static System::Collections::Generic::Dictionary<int32_t, ManagedObject*>* UnitMap(int32_t count, int32_t first = 0) {
    auto* map = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, ManagedObject*>>();
    for (int32_t i = 0; i < count; ++i) map->set_Item(first + i, nullptr);
    return map;
  }
  static void ForgetGuideState() {
    Game::GuideOverlay::ForgetInstance();
    Game::GuideManager::ForgetInstance();
  }
  /// An overlay object under the game root with every reference its prefab sets, not yet
  /// registered.
  Game::GuideOverlay* MakeOverlay() {
    // Inactive like the prefab's copy, so its wake-up waits for the registration.
    VE::GameObject* object = Under(m_Root, "GuideOverlay");
    object->SetActive(false);
    auto* overlay = object->AddComponentGeneric<Game::GuideOverlay>();
    auto widget = [object](const char* name) { return Under(object, name)->AddComponentGeneric<Tarq::UISprite>(); };
    overlay->spot = widget("Spot");
    overlay->secondSpot = widget("SecondSpot");
    overlay->pointer = widget("Pointer");
    overlay->frame = widget("Frame");
    overlay->hintLabel = Under(object, "Hint")->AddComponentGeneric<Tarq::UILabel>();
    overlay->hintPlate =
        Under(overlay->hintLabel->get_gameObject(), "HintPlate")->AddComponentGeneric<Tarq::UISprite>();
    overlay->tapPrompt = Under(overlay->hintLabel->get_gameObject(), "TapPrompt")->AddComponentGeneric<Tarq::UILabel>();
    overlay->tapPrompt->pivot = Tarq::UIWidget::Pivot::Top;
    overlay->tapPrompt->get_gameObject()->SetActive(false);
    overlay->mask = widget("Mask");
    overlay->maskButton = overlay->mask->get_gameObject()->AddComponentGeneric<Tarq::UIButton>();
    Tarq::UISprite* action = widget("Action");
    overlay->actionButton = action->get_gameObject()->AddComponentGeneric<Tarq::UIButton>();
    overlay->actionLabel = Under(action->get_gameObject(), "ActionLabel")->AddComponentGeneric<Tarq::UILabel>();
    overlay->markerTemplate = widget("Marker");
    overlay->markerTemplate->get_gameObject()->AddComponentGeneric<Tarq::TweenScale>();
    overlay->pointerTweens = ManagedArrayOf<Tarq::UITweenBase*>::New(1);
    (*overlay->pointerTweens)[0] = overlay->pointer->get_gameObject()->AddComponentGeneric<Tarq::TweenPosition>();
    overlay->highlightParent = Under(object, "Highlight")->AddComponentGeneric<Tarq::UIPanel>();
    // The parts start hidden, as after the overlay's reset.
    for (VE::Component* part :
         {static_cast<VE::Component*>(overlay->spot), static_cast<VE::Component*>(overlay->secondSpot),
          static_cast<VE::Component*>(overlay->pointer), static_cast<VE::Component*>(overlay->frame),
          static_cast<VE::Component*>(overlay->hintLabel), static_cast<VE::Component*>(overlay->mask),
          static_cast<VE::Component*>(overlay->actionButton), static_cast<VE::Component*>(overlay->markerTemplate)})
      part->get_gameObject()->SetActive(false);
    return overlay;
  }
  Game::GuideOverlay* MakeRegisteredOverlay() {
    Game::GuideOverlay* overlay = MakeOverlay();
    Game::GuideOverlay::Register(overlay);
    Game::GuideOverlay::SetVisible(true);
    return overlay;
  }
  static bool Active(VE::Component* component) { return component->get_gameObject()->get_activeSelf(); }
  /// The scene's guide manager (its wake-up builds the sequences of the game).
  Game::GuideManager* MakeManager() { return Under(nullptr, "Guide")->AddComponentGeneric<Game::GuideManager>(); }
  static void Raise(int32_t id) { Game::GameEventBus::GetInstance()->Dispatch(id, nullptr); }
  static void Raise(int32_t id, int32_t argument) {
    Game::GameEventBus::GetInstance()->Dispatch(id,
                                                Game::guide_commands::Arguments({Game::guide_commands::Box(argument)}));
  }
};
}  // namespace guide_tests
