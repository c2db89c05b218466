/*
 * Chooses which guide sequence runs, drives it each frame and remembers which ones are done. A
 * request event gathers flags and sets a pending start; Update then starts the first fitting
 * sequence once CanStartNow agrees. While a sequence is current, new requests are dropped, until a
 * finished event or a stop clears it. Done marks live in PlayerPrefs under keys that depend on
 * whether the server connection is open, and while connected the server's own list counts too.
 */
#include "Game/Guide/GuideManager.h"

#include <string>

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Flow/GuideId.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
// The sequences in the manager's order (GuideSequenceTable.cpp).
void AppendGuideSequences(System::Collections::Generic::List<IGuideSequence*>* list);

namespace {
namespace VE = VeltoEngine;
namespace events = game_content::events;
// Players who already own more leaders, or this many unlocked units, skip the collection guides.
constexpr int32_t kSquadGuideUnlockedUnits = 16;
}  // namespace

GuideManager* GuideManager::GetInstance() { return VE::Present(s_Instance) ? s_Instance : nullptr; }

void GuideManager::Awake() {
  s_Instance = this;
  startPending = false;
  requestFlags = 0;
  GameEventBus* bus = GameEventBus::GetInstance();
  // The delegates are kept in fields because OnDestroy has to hand these same objects to
  // RemoveListener.
  requestHandler = System::MakeCallableDelegate<EventListener>([this](GameEvent* e) { HandleGuideRequest(e); });
  finishedHandler = System::MakeCallableDelegate<EventListener>([this](GameEvent* e) { HandleGuideFinished(e); });
  skipHandler = System::MakeCallableDelegate<EventListener>([this](GameEvent* e) { OnSkipRequested(e); });
  readyHandler = System::MakeCallableDelegate<EventListener>([this](GameEvent* e) { OnServerReady(e); });
  bus->AddListener(events::kGuideRequest, requestHandler);
  bus->AddListener(events::kGuideFinished, finishedHandler);
  bus->AddListener(events::kGuideSkip, skipHandler);
  bus->AddListener(events::kServerReady, readyHandler);
  // What the screens and the battle ask of the guides, without naming this library.
  BattleCamera::guideRunning = System::MakeCallableDelegate<GuideRunningQuery>([] {
    // The hooks look the manager up on each call instead of capturing this, so they give a plain
    // "no guide" answer when no manager is present.
    GuideManager* manager = GetInstance();
    return manager && manager->IsRunning();
  });
  GuideHooks::currentGuideId = System::MakeCallableDelegate<GuideIdQuery>([] {
    GuideManager* manager = GetInstance();
    return manager ? manager->GetCurrentGuideId() : kNoGuide;
  });
  GuideHooks::findStartable = System::MakeCallableDelegate<GuideStartableQuery>([](int32_t flags) {
    GuideManager* manager = GetInstance();
    return manager && manager->FindStartable(flags) != nullptr;
  });
  GuideHooks::stopCurrentGuide = System::MakeCallableDelegate<System::Action>([] {
    if (GuideManager* manager = GetInstance()) manager->StopCurrentGuide();
  });
  BuildSequences();
}

void GuideManager::OnDestroy() {
  if (GameEventBus* bus = GameEventBus::GetInstance()) {
    bus->RemoveListener(events::kGuideRequest, requestHandler);
    bus->RemoveListener(events::kGuideFinished, finishedHandler);
    bus->RemoveListener(events::kGuideSkip, skipHandler);
    bus->RemoveListener(events::kServerReady, readyHandler);
  }
  // A manager that has already been replaced leaves the hooks alone, since by then they serve its
  // successor.
  if (s_Instance == this) {
    s_Instance = nullptr;
    BattleCamera::guideRunning = nullptr;
    GuideHooks::Forget();
  }
}

void GuideManager::BuildSequences() {
  AppendGuideSequences(sequences);
  // Before any connection, so these marks use the device's key.
  if (PlayerAccount::HasSavedField3() || PlayerAccount::HasSavedLogin()) {
    MarkGuideStepDone(kFirstBattleGuide);
    MarkGuideStepDone(kBattleGuide);
    MarkGuideStepDone(kRewardGuide);
  }
}

namespace {
// The account the guides' marks are kept for: the connected player's, else none (the device's).
std::string GuidesAccount() {
  // Read afresh on each call, so keys built from it follow the connection as it opens or closes.
  PlayerData* player = guide_steps::ServerOpen() ? PlayerData::GetInstance() : nullptr;
  return player && player->accountId ? RuntimeApi::StringToUTF8(player->accountId) : std::string();
}

ManagedString* ReachedStepKey(int32_t guideId) {
  return MakeManagedString(
      FillBraces(game_content::preferences::kGuideStep, {GuidesAccount(), std::to_string(guideId)}).c_str());
}
}  // namespace

// The key is chosen at the moment of the call: the same guide id gives an account key while
// connected and a device key otherwise. Reading and marking both go through here, so they agree as
// long as the connection state has not changed in between.
ManagedString* GuideManager::GuideKey(int32_t guideId) {
  const std::string id = std::to_string(guideId);
  if (guide_steps::ServerOpen())
    return MakeManagedString(FillBraces(game_content::preferences::kGuideDone, {GuidesAccount(), id}).c_str());
  return MakeManagedString(FillBraces(game_content::preferences::kGuideDoneOffline, {id}).c_str());
}

// Gives 0 both for a guide with no saved step and for one saved at step 0.
int32_t GuideManager::ReachedStep(int32_t guideId) { return VE::PlayerPrefs::GetInt(ReachedStepKey(guideId), 0); }

void GuideManager::KeepReachedStep(int32_t guideId, int32_t step) {
  ManagedString* key = ReachedStepKey(guideId);
  // Only equality is tested, so a lower step replaces a higher one. A missing entry reads as 0, so
  // keeping step 0 for a fresh guide writes nothing.
  if (VE::PlayerPrefs::GetInt(key, 0) == step) return;
  VE::PlayerPrefs::SetInt(key, step);
  VE::PlayerPrefs::Save();
}

// Done on this device, or, while connected, by the account anywhere (the server's guide list).
bool GuideManager::IsGuideStepDone(int32_t guideId) {
  ManagedString* key = GuideKey(guideId);
  // The local mark is tried first and only the value 1 counts; the account's list is asked only
  // when that fails.
  if (VE::PlayerPrefs::HasKey(key) && VE::PlayerPrefs::GetInt(key, 0) == 1) return true;
  PlayerData* player = guide_steps::ServerOpen() ? PlayerData::GetInstance() : nullptr;
  return player && player->HasFinishedGuide(guideId);
}

// Written to disk at once (a game killed in the background keeps it) and, while connected, told
// to the game server, which keeps it with the account for the account's other devices.
void GuideManager::MarkGuideStepDone(int32_t guideId) {
  ManagedString* key = GuideKey(guideId);
  // Saved once: a guide marked again (at every connect, at every start) costs no write.
  if (!VE::PlayerPrefs::HasKey(key) || VE::PlayerPrefs::GetInt(key, 0) != 1) {
    VE::PlayerPrefs::SetInt(key, 1);
    VE::PlayerPrefs::Save();
  }
  if (!guide_steps::ServerOpen()) return;
  PlayerData* player = PlayerData::GetInstance();
  // The server is told only when the player's list lacks the guide, even if the local mark was
  // already there. A mark that never reached the account is thus sent again at the next call.
  if (player && !player->HasFinishedGuide(guideId)) GameServerClient::GetInstance()->MarkGuideFinished(guideId);
}

void GuideManager::MarkDone(int32_t guideId) { MarkGuideStepDone(guideId); }

int32_t GuideManager::GetCurrentGuideId() { return current ? current->GetId() : kNoGuide; }

// The list order is the priority: the first sequence that is not done and accepts the flags wins.
// Null means nothing fits.
IGuideSequence* GuideManager::FindStartable(int32_t flags) {
  for (int32_t i = 0; i < sequences->get_Count(); ++i) {
    IGuideSequence* guide = sequences->get_Item(i);
    if (IsGuideStepDone(guide->GetId())) continue;
    if (guide->CanStart(flags)) return guide;
  }
  return nullptr;
}

void GuideManager::HandleGuideRequest(GameEvent* e) {
  if (current) return;  // dropped, not queued
  // An event without arguments counts as a request with the default flags; a first argument that
  // is null or not a boxed int32 raises.
  int32_t flags = GuideFlagDefault;
  if (e && e->GetArgCount() > 0) {
    ManagedObject* first = e->GetArg(0);
    if (!first || first->GetClass() != ClassOf<int32_t>())
      RuntimeApi::RaiseInvalidCastException("a guide request's flags are not an integer");
    flags = *static_cast<int32_t*>(RuntimeApi::Unbox(first));
  }
  // Flags of several requests add up until Update handles the pending start: 1 followed by 2 is
  // searched as 3.
  requestFlags |= flags;
  if (FindStartable(requestFlags)) startPending = true;
}

void GuideManager::Update() {
  // The running guide goes first. If it finishes in this call, current is empty again and a
  // request made right after it can start the next guide in the same frame.
  if (current) current->Update();
  if (startPending && CanStartNow()) {
    // Searched again because the wait for the home page may have been long, and a guide that
    // fitted at the request may be done by now. The request is used up even if nothing is found.
    if (IGuideSequence* guide = FindStartable(requestFlags)) StartGuide(guide);
    startPending = false;
    requestFlags = 0;
  }
}

// Offline a guide may start at once. While connected the start waits until the home page is
// current with no screen open over it; the page is recognised by its object's name, so renaming
// that object would hold the guides back.
bool GuideManager::CanStartNow() {
  if (!guide_steps::ServerOpen()) return true;
  ScreenStack* stack = ScreenStack::Instance;
  if (!VE::Present(stack) || !VE::Present(stack->current)) return false;
  return ManagedStrings::Equals(stack->current->get_gameObject()->get_name(),
                                MakeManagedString(game_content::pages::kHome)) &&
         !ScreenStack::HasOpenScreens();
}

void GuideManager::StartGuide(IGuideSequence* guide) {
  // The overlay is shown and cleared before the guide starts, otherwise the reset would wipe the
  // first things the guide puts on it.
  GuideOverlay::SetVisible(true);
  GuideOverlay::Reset();
  guide->Start();
  current = guide;
}

void GuideManager::HandleGuideFinished(GameEvent*) {
  guide_commands::Direct::ActionButton(false);
  if (!current) return;
  // The id comes from the running guide, not from the event, so the mark must be made before
  // current is cleared.
  MarkGuideStepDone(current->GetId());
  GuideOverlay::SetVisible(false);
  current = nullptr;
}

void GuideManager::OnSkipRequested(GameEvent*) {
  // Skipping leaves current set; it is cleared when the guide reports itself finished or is
  // stopped.
  if (current) current->Skip();
}

void GuideManager::OnServerReady(GameEvent*) {
  if (!guide_steps::ServerOpen()) return;
  PlayerData* player = PlayerData::GetInstance();
  if (!player) return;
  // Owning 2 leaders marks the leader guide done; 16 unlocked units mark the squad guide done,
  // while 15 do not.
  if (player->OwnedLeaderCount() > 1) MarkGuideStepDone(kLeaderGuide);
  if (player->UnlockedUnitCount() >= kSquadGuideUnlockedUnits) MarkGuideStepDone(kSquadGuide);
}

// Unlike a finished guide, a stopped one gets no done mark here, so it can be found startable
// again. The pending start is dropped too, or Update could open another guide straight after.
void GuideManager::StopCurrentGuide() {
  startPending = false;
  if (current) current->Stop();
  current = nullptr;
  if (BattleController* controller = BattleController::FindBattleController(); VE::Present(controller))
    controller->ClearParticipants();
  guide_commands::Direct::HideAll();
  guide_commands::Direct::ActionButton(false);
}

}  // namespace Game
