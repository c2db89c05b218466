// Sections: helpers; BattleCard; BattleScreen.

#include "Game/Screens/BattleScreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleMode.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/BackButton.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Flow/GuideId.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Random.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/Regex.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace gc = game_content;
using System::Collections::Generic::List;
using Listener = Tarq::UIEventListener;

constexpr float kBattleCardSpacing = 75.0f;
// The battle guide, whose battle plays with the deck of eleven.
constexpr float kSpectatorBarAlpha = 0.01f;
constexpr float kCameraRestSeconds = 2.0f;
constexpr float kMarkerPopDelay = 0.3f;
constexpr float kEmoteGapSeconds = 0.15f;
// A shown emote pops up from nothing, stays a while, then fades and goes back to the pool.
constexpr float kEmotePopSeconds = 0.25f;
constexpr float kEmoteShownSeconds = 3.0f;
constexpr float kEmoteFadeSeconds = 0.5f;
constexpr float kDragShowsDetails = 8.0f;
constexpr float kDetailsRise = 20.0f;
// Half the width of the game root's design, where no UI root says how wide the view is.
constexpr float kDesignHalfWidth = 320.0f;
constexpr float kDetailsSeconds = 0.2f;
constexpr float kChatScrollSeconds = 14.0f;
constexpr float kBattleMusicFade = 3.0f;
constexpr float kBattleMusicDelay = 3.0f;
constexpr float kAlternativeMusicFade = 2.0f;
// A received chat text longer than this is cut: another player's text is not to cover the HUD.
constexpr int32_t kChatTextLimit = 120;
// The chat lines on the panel at once, and the seconds between two chat sounds.
constexpr int32_t kChatLinesShown = 6;
constexpr float kChatSoundGap = 0.25f;
// How long the notice of a player back in the match, or of one that forfeited, stays.
constexpr float kPresenceBackSeconds = 3.0f;
const VE::Color kCardGray{0.5f, 0.5f, 0.5f, 1.0f};

// --- helpers -------------------------------------------------------------------------------------

ManagedString* S(const char* text) { return MakeManagedString(text); }
ManagedString* PrefabPath(const char* name) { return S((std::string(gc::resource_folders::kPrefabs) + name).c_str()); }
void PlaySound(const char* name) { GameHelpers::PlayNamedSound(S(name)); }

bool GameServerOpen() {
  GameServerClient* client = GameServerClient::GetInstance();
  return VE::Present(client) && client->IsConnected();
}

MatchServerClient* OpenMatch() {
  MatchServerClient* match = MatchServerClient::FindMatchServerClient();
  return VE::Present(match) && match->IsConnected() ? match : nullptr;
}

ManagedObject* BoxInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }

void RaiseWithId(int32_t eventId, int32_t id) {
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
  arguments->Data()[0] = BoxInt(id);
  GameEventBus::GetInstance()->Dispatch(eventId, arguments);
}

void SetShown(VE::Component* component, bool shown) {
  if (VE::Present(component)) component->get_gameObject()->SetActive(shown);
}

// The index of an id on the bar, or -1.
int32_t IndexOnBar(ManagedArrayOf<int32_t>* ids, int32_t id) {
  for (int32_t i = 0; ids && i < ids->Length(); ++i)
    if ((*ids)[size_t(i)] == id) return i;
  return -1;
}

// The size of the widget on the object (0 x 0 without one).
VE::Vector2 WidgetSize(VE::Component* on) {
  Tarq::UIWidget* widget = VE::Present(on) ? on->get_gameObject()->GetComponentGeneric<Tarq::UIWidget>() : nullptr;
  return VE::Present(widget) ? VE::Vector2{float(widget->GetWidth()), float(widget->GetHeight())}
                             : VE::Vector2{0.0f, 0.0f};
}

// The object's place in the local space of another's parent.
VE::Vector3 PlaceBeside(VE::Component* object, VE::Component* other) {
  VE::Transform* parent = other->get_transform()->get_parent();
  const VE::Vector3 world = object->get_transform()->get_position();
  return VE::Present(parent) ? parent->InverseTransformPoint(world) : world;
}
}  // namespace

// --- BattleCard ----------------------------------------------------------------------------------

void BattleCard::SetUnitId(int32_t id) {
  unitId = id;
  if (id < 0) {
    get_gameObject()->SetActive(false);
    return;
  }
  get_gameObject()->SetActive(true);
  definition = UnitCatalog::GetUnitById(id);
  if (VE::Present(icon)) icon->SetSpriteName(S(FillBraces(gc::texts::kCardNameFormat, {std::to_string(id)}).c_str()));
}

void BattleCard::RefreshAvailability(int32_t value) {
  if (!definition) return;
  const bool enabled = definition->CardThreshold() <= value;
  if (VE::Present(button)) button->set_isEnabled(enabled);
  if (VE::Present(icon)) icon->SetColor(enabled ? VE::Color::White() : kCardGray);
}

void BattleCard::OnLongPress() {
  // The held card is no click: the event camera sends none when it is let go.
  if (BattleScreen* screen = BattleScreen::GetInstance(); VE::Present(screen))
    screen->ShowUnitDetails(get_gameObject());
}

// --- BattleScreen --------------------------------------------------------------------------------

void BattleScreen::Ctor() {
  mutedNames = RuntimeApi::New<List<ManagedString*>>();
  chatFeed = RuntimeApi::New<ChatFeed>(S("BattleScreen"));
  shownChatLabels = RuntimeApi::New<List<VE::GameObject*>>();
  lastChatSoundTime = -kChatSoundGap;
  random = RuntimeApi::New<System::Random>(int32_t(VE::Time::get_frameCount()));
}

ManagedString* BattleScreen::FormatClock(float seconds) {
  const int32_t whole = int32_t(seconds);
  const int32_t minutes = whole / 60, rest = whole % 60;
  auto part = [](int32_t n) {
    return (n < 10 ? std::string(gc::texts::kBattleClockLeading) : std::string()) + std::to_string(n);
  };
  return S((part(minutes) + gc::texts::kBattleClockSeparator + part(rest)).c_str());
}

ManagedString* BattleScreen::EmoteText(int32_t number) {
  return S(FillBraces(gc::texts::kEmoteFormat, {std::to_string(number)}).c_str());
}

int32_t BattleScreen::EmoteNumberOf(ManagedString* text) {
  if (!text) return -1;
  if (!s_EmotePattern)
    s_EmotePattern = RuntimeApi::New<System::Text::RegularExpressions::Regex>(S(gc::patterns::kEmote));
  System::Text::RegularExpressions::Match* match = s_EmotePattern->Match(text);
  if (!match || !match->get_Success()) return -1;
  const std::string digits = RuntimeApi::StringToUTF8(match->GroupValue(1));
  if (digits.empty() || digits.size() > 6) return -1;
  return std::stoi(digits);
}

ManagedString* BattleScreen::SafeChatText(ManagedString* text) {
  std::string line = text ? RuntimeApi::StringToUTF8(text) : std::string();
  const std::string prefix = gc::texts::kVipPrefix, suffix = gc::texts::kVipSuffix;
  const bool vip = line.size() >= prefix.size() + suffix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
                   line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (vip) line = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  ManagedString* inner = S(line.c_str());
  if (inner->GetLength() > kChatTextLimit) inner = ManagedStrings::Substring(inner, 0, kChatTextLimit);
  // "[" opens the labels' markup; doubled it is shown as a bracket.
  std::string escaped;
  for (char c : RuntimeApi::StringToUTF8(inner)) {
    escaped += c;
    if (c == '[') escaped += "[]";
  }
  if (vip) escaped = prefix + escaped + suffix;
  return S(escaped.c_str());
}

bool BattleScreen::IsMuted(ManagedString* name) {
  for (int32_t i = 0; name && i < mutedNames->get_Count(); ++i)
    if (ManagedStrings::Equals(mutedNames->get_Item(i), name)) return true;
  return false;
}

bool BattleScreen::LocalTakesPart() {
  BattleController* controller = BattleController::FindBattleController();
  return VE::Present(controller) && BattleParticipant::HasLocalParticipant(controller->participants);
}

void BattleScreen::SetButtonShown(VE::GameObject* button, bool shown) {
  if (VE::Present(button)) button->SetActive(shown);
}

void BattleScreen::Awake() {
  Instance = this;
  if (VE::Present(cardBar)) cardBarHomeX = cardBar->get_transform()->get_localPosition().x;
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  controller->AddSecondEventHandler(System::MakeCallableDelegate<System::Action>([this] { OnBattleOver(); }));
  controller->AddBattleStartedHandler(System::MakeCallableDelegate<System::Action>([] {}));
  if (MatchServerClient* match = MatchServerClient::FindMatchServerClient(); VE::Present(match)) {
    match->AddMatchOverHandler(System::MakeCallableDelegate<System::Action>([this] { OnMatchResult(); }));
    match->AddPlayerPresenceHandler(System::MakeCallableDelegate<PlayerPresenceHandler>(
        [this](ManagedString* player, bool away, int32_t grace) { OnPlayerPresence(player, away, grace); }));
  }
  Tarq::AddClick(chatButton, [this](VE::GameObject*) { OnChatButton(); });
  Tarq::AddClick(resultButton, [this](VE::GameObject*) { OnResultClicked(); });
  if (VE::Present(chatInput))
    Tarq::EventDelegate::Add(chatInput->onSubmit,
                             System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnChatSubmit(); }));
  BindButtons();
  for (int32_t i = 0; nameplates && i < nameplates->Length(); ++i)
    if (ParticipantPanel* plate = (*nameplates)[size_t(i)]; VE::Present(plate))
      Tarq::AddClick(plate->get_gameObject(), [this](VE::GameObject* go) { OnNameplateClicked(go); });
  for (int32_t i = 0; unitCards && i < unitCards->Length(); ++i) {
    BattleCard* card = (*unitCards)[size_t(i)];
    if (!VE::Present(card)) continue;
    Tarq::AddClick(card->get_gameObject(), [this](VE::GameObject* go) { OnBattleCardClicked(go); });
    Listener* listener = Listener::GetOrAdd(card->get_gameObject());
    listener->onDrag = RuntimeApi::CombineDelegates(
        listener->onDrag, System::MakeCallableDelegate<Listener::VectorCallback>(
                              [this](VE::GameObject* go, VE::Vector2 delta) { OnBattleCardDragged(go, delta); }));
  }
  for (int32_t i = 0; emoteButtons && i < emoteButtons->Length(); ++i)
    Tarq::AddClick((*emoteButtons)[size_t(i)], [this](VE::GameObject* go) { OnEmoteClicked(go); });
  Tarq::AddClick(emotePanelBackdrop, [this](VE::GameObject*) { OnEmotePanelClose(); });
  wired = true;
}

void BattleScreen::BindButtons() {
  for (int32_t i = 0; quitButtons && i < quitButtons->Length(); ++i)
    Tarq::AddClick((*quitButtons)[size_t(i)], [this](VE::GameObject*) { OnQuitClicked(); });
  Tarq::AddClick(menuButton, [this](VE::GameObject*) { OnMenuClicked(); });
  Tarq::AddClick(cameraModeButton, [this](VE::GameObject*) { OnCameraModeClicked(); });
  RefreshCameraModeLabel();
  CloseMenu();
}

void BattleScreen::OnEnable() {
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  // The music: the alternative track, or the map's music and announcement.
  if (SoundPlayer::IsOption3On()) {
    SoundPlayer::PlayMusic(S(gc::sounds::kBattleMusicAlternative), true, kAlternativeMusicFade, 0.0f);
  } else {
    PlaySound(gc::sounds::kBattleStart);
    const char* music = gc::sounds::kBattleMusicOther;
    const char* announce = gc::sounds::kBattleAnnounceOther;
    switch (controller->mapNumber) {
      case 1:
        music = gc::sounds::kBattleMusic1;
        announce = gc::sounds::kBattleAnnounce1;
        break;
      case 2:
        music = gc::sounds::kBattleMusic2;
        announce = gc::sounds::kBattleAnnounce2;
        break;
      case 3:
        music = gc::sounds::kBattleMusic3;
        announce = gc::sounds::kBattleAnnounce3;
        break;
      default: break;
    }
    SoundPlayer::PlayMusic(S(music), true, kBattleMusicFade, kBattleMusicDelay);
    PlaySound(announce);
  }
  // The deck on the card bar.
  const bool online = GameServerOpen();
  PlayerData* player = PlayerData::GetInstance();
  if (online && player->deck) {
    cardUnitIds = player->deck;
  } else {
    cardUnitIds = ManagedArrayOf<int32_t>::New(int32_t(gc::decks::kOffline15.size()));
    std::copy(gc::decks::kOffline15.begin(), gc::decks::kOffline15.end(), cardUnitIds->Data());
  }
  if (controller->IsOfflineMode()) {
    // The battle guide plays with the deck of eleven, every other offline battle with the
    // first guided battle's deck of six.
    if (GuideHooks::CurrentGuideId() == kBattleGuide) {
      cardUnitIds = ManagedArrayOf<int32_t>::New(int32_t(gc::decks::kGuide11.size()));
      std::copy(gc::decks::kGuide11.begin(), gc::decks::kGuide11.end(), cardUnitIds->Data());
    } else {
      cardUnitIds = ManagedArrayOf<int32_t>::New(int32_t(gc::decks::kGuide6.size()));
      std::copy(gc::decks::kGuide6.begin(), gc::decks::kGuide6.end(), cardUnitIds->Data());
    }
  }
  // The cards and the counters of the local participant; a spectator sees neither.
  BattleParticipant* local = BattleParticipant::FindLocalParticipant(controller->participants);
  const int32_t cardCount = unitCards ? unitCards->Length() : 0;
  if (local) {
    LayOutCards(local);
    const int32_t n = cardUnitIds->Length();
    local->selectedUnitId = online && n > 0 ? (*cardUnitIds)[0] : 0;
    // A match's battle opens with the selection the match server holds for the player (its
    // entry's first number: the first card when the battle starts, the player's own when it
    // rejoins a running one), and in selection mode 1 with its round's unit (the second).
    if (online && !controller->IsDecidedLocally() && IndexOnBar(cardUnitIds, local->entrySelection) >= 0) {
      local->selectedUnitId = local->entrySelection;
      if (controller->selectionMode == UnitSelection::RoundStart && IndexOnBar(cardUnitIds, local->entryRoundUnit) >= 0)
        local->alternativeUnitId = local->entryRoundUnit;
    }
    if (VE::Present(cardBar)) cardBar->set_alpha(1.0f);
    shownFirst = shownSecond = shownThird = 0;
    const int32_t counters[3] = {local->funds, local->income, local->supply};
    for (int32_t i = 0; counterLabels && i < counterLabels->Length() && i < 3; ++i)
      if (Tarq::UILabel* label = (*counterLabels)[size_t(i)]; VE::Present(label)) {
        label->get_gameObject()->SetActive(true);
        label->SetText(ManagedStrings::FormatValues("{0}", counters[i]));
      }
    SetShown(selectionMarker, true);
    // A bar wider than the view opens centred: the selected card is brought into it.
    BringCardIntoView(IndexOnBar(cardUnitIds, local->selectedUnitId));
  } else {
    for (int32_t i = 0; i < cardCount; ++i)
      if (BattleCard* card = (*unitCards)[size_t(i)]; VE::Present(card)) card->SetUnitId(-1);
    if (VE::Present(cardBar)) cardBar->set_alpha(kSpectatorBarAlpha);
    for (int32_t i = 0; counterLabels && i < counterLabels->Length(); ++i) SetShown((*counterLabels)[size_t(i)], false);
    SetShown(selectionMarker, false);
  }
  // The menus, the result button and the emotes start closed.
  RefreshCameraModeLabel();
  CloseMenu();
  SetButtonShown(resultButton, false);
  resultTaken = resultTapAhead = resultDue = leaveAsked = false;
  HidePresence();
  if (!forfeitHandler)
    forfeitHandler =
        System::MakeCallableDelegate<MatchForfeitHandler>([this](ManagedString* who) { OnPlayerForfeited(who); });
  BattleSync::RemoveForfeitHandler(forfeitHandler);
  BattleSync::AddForfeitHandler(forfeitHandler);
  if (VE::Present(openEffect)) openEffect->set_enabled(false);
  SetButtonShown(emotePanel, false);
  lastEmoteTime = 0.0f;
  // The match connection: its chat, and the selected unit announced.
  if (MatchServerClient* match = OpenMatch()) {
    if (!chatHandler)
      chatHandler = System::MakeCallableDelegate<TextPairHandler>(
          [this](ManagedString* sender, ManagedString* text) { OnChatReceived(sender, text); });
    match->RemoveMatchChatLineHandler(chatHandler);
    match->AddMatchChatLineHandler(chatHandler);
    if (BattleSync::IsLocalPlayerListed() && local)
      SendToMatch(gc::match_client_messages::kAnnounceSelectedUnit, nullptr, local->selectedUnitId);
  }
  // Guided battles have no quit button and no chat; the quit buttons say what quitting does here:
  // a battle without a match ends, a match is left.
  SetShown(participantInfoPopup, false);
  const bool offlineMode = controller->IsOfflineMode();
  if (quitButtons && quitButtons->Length() > 0) SetButtonShown((*quitButtons)[0], !offlineMode);
  ManagedString* quitText = Tarq::Localization::Get(
      S(!online || controller->IsDecidedLocally() ? gc::localisation::kBattleEnd : gc::localisation::kBattleLeave));
  for (int32_t i = 0; quitButtons && i < quitButtons->Length(); ++i)
    if (VE::GameObject* button = (*quitButtons)[size_t(i)]; VE::Present(button))
      if (Tarq::UILabel* label = button->GetComponentInChildrenGeneric<Tarq::UILabel>(); VE::Present(label))
        label->SetText(quitText);
  SetButtonShown(chatButton, online && !offlineMode);
  // The camera rests, then goes to the local spawn point; the local marker pops.
  if (local) {
    if (BattleCamera* camera = BattleCamera::Current(); VE::Present(camera)) {
      camera->pauseTimer = kCameraRestSeconds;
      camera->target = local->spawnPosition;
    }
    if (VE::Present(localMarker)) {
      localMarker->get_gameObject()->SetActive(true);
      localMarker->delay = kMarkerPopDelay;
      localMarker->Rewind();
      localMarker->PlayForward();
      localMarker->SetOnFinishedCallback(
          System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnLocalMarkerPopped(); }));
    }
  }
  // The name tags and nameplates.
  for (size_t i = 0; controller->participants && i < controller->participants->GetLength(); ++i) {
    BattleParticipant* participant = controller->participants->Data()[i];
    if (!baseTags || int32_t(i) >= baseTags->Length() || !nameplates || int32_t(i) >= nameplates->Length()) break;
    if (ParticipantNameTag* tag = (*baseTags)[i]; VE::Present(tag)) tag->Init(participant);
    if (ParticipantPanel* plate = (*nameplates)[i]; VE::Present(plate)) plate->Bind(participant);
  }
}

void BattleScreen::LayOutCards(BattleParticipant* local) {
  const int32_t n = cardUnitIds ? cardUnitIds->Length() : 0;
  const int32_t cardCount = unitCards ? unitCards->Length() : 0;
  // Card places are the bar's: a card a guide step lifted above its mask (under another parent)
  // keeps its slot on the bar's line.
  VE::Transform* barSpace = VE::Present(cardBar) ? cardBar->get_transform() : nullptr;
  auto inBar = [barSpace](BattleCard* card) {
    VE::Transform* t = card->get_transform();
    return !barSpace || t->get_parent() == barSpace ? t->get_localPosition()
                                                    : barSpace->InverseTransformPoint(t->get_position());
  };
  auto placeInBar = [barSpace](BattleCard* card, VE::Vector3 at) {
    VE::Transform* t = card->get_transform();
    if (!barSpace || t->get_parent() == barSpace)
      t->set_localPosition(at);
    else
      t->set_position(barSpace->TransformPoint(at));
  };
  VE::Vector3 first{};
  if (cardCount > 0 && VE::Present((*unitCards)[0])) first = inBar((*unitCards)[0]);
  // Every battle opens with the bar at its first card: the cards centred on the bar when they
  // fit the view, else the bar moved as far to the right as the drag takes it, the first card's edge on
  // the view's left edge, and the rest a drag to the left away.
  if (VE::Present(cardBar)) {
    VE::Transform* bar = cardBar->get_transform();
    const VE::Vector3 at = bar->get_localPosition();
    bar->set_localPosition(VE::Vector3{cardBarHomeX + CardBarReach(), at.y, at.z});
  }
  for (int32_t i = 0; i < cardCount; ++i) {
    BattleCard* card = (*unitCards)[size_t(i)];
    if (!VE::Present(card)) break;
    if (i < n) {
      card->SetUnitId((*cardUnitIds)[size_t(i)]);
      placeInBar(card, VE::Vector3{-37.5f * float(n - 1) + kBattleCardSpacing * float(i), first.y, first.z});
      if (local) card->RefreshAvailability(local->income);
    } else {
      card->SetUnitId(-1);
    }
  }
}

void BattleScreen::SendToMatch(int32_t type, ManagedString* text, int32_t value) {
  if (sentToMatch) sentToMatch->Invoke(type, text ? static_cast<ManagedObject*>(text) : BoxInt(value));
  MatchServerClient* match = MatchServerClient::FindMatchServerClient();
  if (!VE::Present(match)) return;
  if (type == gc::match_client_messages::kBattleChat)
    match->SayInBattle(text);
  else
    match->AnnounceSelectedUnit(value);
}

void BattleScreen::OnLocalMarkerPopped() { SetShown(localMarker, false); }

void BattleScreen::Update() {
  ShowWaitingChat();
  RefreshPresence();
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  // The result continues on a tap anywhere ("tap to continue"), not only on its banner.
  if (resultDue || (VE::Present(resultButton) && resultButton->get_activeSelf() && TouchedThisFrame())) {
    resultDue = false;
    OnResultClicked();
    return;
  }
  // A card chosen while the battle waits (a guide's step) shows as chosen at once.
  if (BattleParticipant* local = BattleParticipant::FindLocalParticipant(controller->participants))
    PlaceSelectionMarker(controller, local);
  if (!controller->running) return;
  const float r = controller->remaining;
  if (VE::Present(clockLabel)) clockLabel->SetText(ManagedStrings::FormatValues("{0}", ClockSeconds(r)));
  if (VE::Present(clockFill)) clockFill->SetFillAmount(GaugeFill(r));
  BattleParticipant* local = BattleParticipant::FindLocalParticipant(controller->participants);
  for (int32_t i = 0; emoteButtons && i < emoteButtons->Length(); ++i)
    if (VE::GameObject* emote = (*emoteButtons)[size_t(i)];
        VE::Present(emote) && emote->get_activeSelf() != (local != nullptr))
      emote->SetActive(local != nullptr);
  if (VE::Present(elapsedLabel)) {
    if (GameServerOpen()) {
      elapsedLabel->SetText(S(""));
    } else {
      auto* values = ManagedArrayOf<ManagedObject*>::New(1);
      values->Data()[0] = FormatClock(controller->elapsed);
      elapsedLabel->SetText(Tarq::Localization::Format(S(gc::localisation::kBattleElapsed), values));
    }
  }
  if (local) {
    const int32_t counters[3] = {local->funds, local->income, local->supply};
    int32_t* shown[3] = {&shownFirst, &shownSecond, &shownThird};
    for (int32_t i = 0; i < 3; ++i) {
      if (counters[i] == *shown[i]) continue;
      *shown[i] = counters[i];
      if (counterLabels && i < counterLabels->Length() && VE::Present((*counterLabels)[size_t(i)]))
        (*counterLabels)[size_t(i)]->SetText(ManagedStrings::FormatValues("{0}", counters[i]));
      if (i == 1)
        for (int32_t c = 0; unitCards && c < unitCards->Length(); ++c)
          if (BattleCard* card = (*unitCards)[size_t(c)]; VE::Present(card)) card->RefreshAvailability(counters[1]);
    }
  }
  if (TouchedThisFrame()) HideUnitDetails();
}

bool BattleScreen::TouchedThisFrame() {
  bool touched = VE::Input::GetMouseButtonDown(0);
  for (int32_t i = 0; !touched && i < VE::Input::get_touchCount(); ++i)
    touched = VE::Input::GetTouch(i).GetPhase() == VE::TouchPhase::Began;
  return touched;
}

void BattleScreen::PlaceSelectionMarker(BattleController* controller, BattleParticipant* local) {
  if (!VE::Present(selectionMarker)) return;
  if (selectionMarker->get_gameObject()->get_activeSelf() != local->markerVisible)
    selectionMarker->get_gameObject()->SetActive(local->markerVisible);
  UnitDefinition* d = UnitCatalog::GetUnitById(local->UnitToSpawn(controller->selectionMode));
  // With the round start's selection the round's unit shows half clear while it can be deployed.
  const bool alternative = controller->selectionMode == UnitSelection::RoundStart && local->CanDeploy(d);
  const int32_t index = IndexOnBar(cardUnitIds, alternative ? local->alternativeUnitId : local->selectedUnitId);
  selectionMarker->set_alpha(alternative ? 0.5f : 1.0f);
  if (index >= 0 && unitCards && index < unitCards->Length() && VE::Present((*unitCards)[size_t(index)]))
    selectionMarker->get_transform()->set_position((*unitCards)[size_t(index)]->get_transform()->get_position());
}

void BattleScreen::BringCardIntoView(int32_t index) {
  if (!VE::Present(cardBar) || !unitCards || index < 0 || index >= unitCards->Length()) return;
  BattleCard* card = (*unitCards)[size_t(index)];
  if (!VE::Present(card) || card->get_transform()->get_parent() != cardBar->get_transform()) return;
  const float barX = cardBar->get_transform()->get_localPosition().x - cardBarHomeX;
  const float at = barX + card->get_transform()->get_localPosition().x;
  const float side = ViewHalfWidth(cardBar->get_gameObject(), kDesignHalfWidth) - WidgetSize(card).x / 2.0f;
  if (at < -side)
    MoveCardBar(-side - at);
  else if (at > side)
    MoveCardBar(side - at);
}

void BattleScreen::HideUnitDetails() {
  if (!VE::Present(unitInfoPopup)) return;
  unitInfoPopup->SetAlpha(0.0f);
  unitInfoPopup->get_transform()->set_localPosition(VE::Vector3{1000.0f, 1000.0f, 1000.0f});
}

BattleCard* BattleScreen::FindCard(VE::GameObject* go) {
  for (int32_t i = 0; unitCards && i < unitCards->Length(); ++i)
    if (BattleCard* card = (*unitCards)[size_t(i)]; VE::Present(card) && card->get_gameObject() == go) return card;
  return nullptr;
}

void BattleScreen::OnBattleCardClicked(VE::GameObject* go) {
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  BattleParticipant* local = BattleParticipant::FindLocalParticipant(controller->participants);
  if (!local) return;
  BattleCard* card = FindCard(go);
  if (!card) return;
  const int32_t id = card->GetUnitId();
  local->selectedUnitId = id;
  if (GameServerOpen()) SendToMatch(gc::match_client_messages::kAnnounceSelectedUnit, nullptr, id);
  RaiseWithId(gc::events::kUnitCardClicked, id);
}

void BattleScreen::OnBattleCardDragged(VE::GameObject* go, VE::Vector2 delta) {
  if (std::abs(delta.x) > std::abs(delta.y)) {
    MoveCardBar(delta.x * (VE::Present(cardBar) ? Tarq::UIRoot::GetPixelScale(cardBar->get_gameObject()) : 1.0f));
    return;
  }
  if (delta.x * delta.x + delta.y * delta.y > kDragShowsDetails) ShowUnitDetails(go);
}

float BattleScreen::CardBarReach() {
  const int32_t cardCount = unitCards ? unitCards->Length() : 0;
  const int32_t n = std::min(cardUnitIds ? cardUnitIds->Length() : 0, cardCount);
  if (n <= 0 || !VE::Present((*unitCards)[0])) return 0.0f;
  const float halfSpan = 0.5f * kBattleCardSpacing * float(n - 1) + 0.5f * WidgetSize((*unitCards)[0]).x;
  return std::max(0.0f, halfSpan - ViewHalfWidth(cardBar->get_gameObject(), kDesignHalfWidth));
}

void BattleScreen::MoveCardBar(float dx) {
  if (!VE::Present(cardBar)) return;
  VE::Transform* bar = cardBar->get_transform();
  const VE::Vector3 at = bar->get_localPosition();
  const float reach = CardBarReach();
  bar->set_localPosition(VE::Vector3{std::clamp(at.x + dx, cardBarHomeX - reach, cardBarHomeX + reach), at.y, at.z});
}

void BattleScreen::ShowUnitDetails(VE::GameObject* go) {
  BattleCard* card = FindCard(go);
  if (!card || !VE::Present(unitInfoPopup)) return;
  FillUnitDetails(card->GetUnitId());
  // Over the card where the bar has it, the panel's bottom on the card's top, and moved in
  // from a side of the view it would cross.
  const VE::Vector2 panel = WidgetSize(unitInfoPopup), cardSize = WidgetSize(card);
  VE::Vector3 at = PlaceBeside(card, unitInfoPopup);
  const float side = std::max(0.0f, ViewHalfWidth(unitInfoPopup->get_gameObject(), kDesignHalfWidth) - panel.x / 2.0f);
  at.x = std::clamp(at.x, -side, side);
  at.y += (cardSize.y + panel.y) / 2.0f;
  unitInfoPopup->SetAlpha(0.0f);
  unitInfoPopup->get_transform()->set_localPosition(VE::Vector3{at.x, at.y - kDetailsRise, at.z});
  Tarq::TweenAlpha::Begin(unitInfoPopup->get_gameObject(), kDetailsSeconds, 1.0f);
  Tarq::TweenPosition::BeginLocal(unitInfoPopup->get_gameObject(), kDetailsSeconds, at);
  RaiseWithId(gc::events::kUnitDetailsOpened, card->GetUnitId());
}

void BattleScreen::FillUnitDetails(int32_t unitId) {
  ManagedString* owner = GameServerOpen() ? PlayerData::GetInstance()->accountId : S(gc::opponent::kLocalPlayer);
  UnitDefinition* definition = UnitCatalog::GetDefinition(owner, unitId, 1);
  if (!definition) return;
  if (VE::Present(unitInfoPopup)) unitInfoPopup->Show(definition);
  // The popup only reads the numbers into its labels. A copy built for this look alone (neither
  // the side's prepared copy nor the catalogue's record) goes back to the pool.
  if (definition != UnitCatalog::FindCachedDefinition(UnitCatalog::SideKey(owner, unitId)) &&
      definition != UnitCatalog::GetUnitById(unitId))
    UnitDefinitionPool::Release(definition);
}

void BattleScreen::OnNameplateClicked(VE::GameObject* go) {
  PlaySound(gc::sounds::kClick);
  ParticipantPanel* plate = VE::Present(go) ? go->GetComponentGeneric<ParticipantPanel>() : nullptr;
  if (!VE::Present(plate) || !VE::Present(participantInfoPopup)) return;
  participantInfoPopup->get_gameObject()->SetActive(true);
  participantInfoPopup->Show(plate->participant);
}

void BattleScreen::OnChatButton() {
  if (LocalTakesPart()) {
    if (VE::Present(emotePanel)) emotePanel->SetActive(!emotePanel->get_activeSelf());
  } else {
    FocusChatInput();
  }
}

void BattleScreen::FocusChatInput() {
  if (VE::Present(chatInput)) chatInput->set_isSelected(true);
}

void BattleScreen::OnEmotePanelClose() {
  PlaySound(gc::sounds::kClose);
  SetButtonShown(emotePanel, false);
}

void BattleScreen::OnEmoteClicked(VE::GameObject* go) {
  const float now = VE::Time::get_time();
  if (now - lastEmoteTime < kEmoteGapSeconds) return;
  if (!VE::Present(go)) return;
  const std::string name = RuntimeApi::StringToUTF8(go->get_name());
  if (name.size() < 6 || name[5] < '0' || name[5] > '9') return;
  SendToMatch(gc::match_client_messages::kBattleChat, EmoteText(name[5] - '0'), 0);
  lastEmoteTime = now;
  // The pick is made: the panel closes (the emote comes back from the match server to show).
  SetButtonShown(emotePanel, false);
}

void BattleScreen::OnChatSubmit() {
  if (!VE::Present(chatInput)) return;
  ManagedString* line = chatInput->get_value();
  if (!line || line->GetLength() == 0) return;
  PlayerData* player = PlayerData::GetInstance();
  ManagedString* text = ManagedStrings::Concat(
      ManagedStrings::Concat(player->displayName ? player->displayName : S(""), S(gc::texts::kBattleChatSeparator)),
      line);
  if (player->IsVip()) text = PlayerData::DecorateName(text);
  SendToMatch(gc::match_client_messages::kBattleChat, text, 0);
  chatInput->set_value(S(""));
}

void BattleScreen::OnChatReceived(ManagedString* sender, ManagedString* text) {
  if (text && !IsMuted(sender)) chatFeed->Keep(sender, text);
}

void BattleScreen::ShowWaitingChat() {
  chatFeed->ShowFrame([this](ManagedString* sender, ManagedString* text) { ShowChatLine(sender, text); });
}

void BattleScreen::ShowChatLine(ManagedString* sender, ManagedString* text) {
  // A sound for a line, but not one on top of the last: a burst of lines plays it once.
  const float now = VE::Time::get_time();
  if (!(now - lastChatSoundTime < kChatSoundGap)) {
    lastChatSoundTime = now;
    PlaySound(gc::sounds::kBattleChatMessage);
  }
  const int32_t emote = EmoteNumberOf(text);
  BattleController* controller = BattleController::FindBattleController();
  if (emote >= 0) {
    if (!emoteButtons || emote < 1 || emote > emoteButtons->Length()) {
      VE::Debug::LogWarning(S(FillBraces(gc::texts::kBattleEmoteDropped, {RuntimeApi::StringToUTF8(text)}).c_str()));
      return;
    }
    BattleParticipant* participant = VE::Present(controller) ? controller->FindParticipant(sender) : nullptr;
    const int32_t slot = participant ? int32_t(participant->kind) : 0;
    if (!participant || !messageAnchors || slot < 1 || slot >= messageAnchors->Length()) return;
    VE::GameObject* anchorObject = (*messageAnchors)[size_t(slot)];
    if (!VE::Present(anchorObject)) return;
    VE::Transform* anchor = anchorObject->get_transform();
    // A slot shows a few emotes at once: the first of them gives its place to the new one.
    int32_t shownEmotes = 0;
    VE::GameObject* firstEmote = nullptr;
    for (int32_t i = 0; i < anchor->get_childCount(); ++i)
      if (VE::GameObject* child = anchor->GetChild(i)->get_gameObject(); child->get_activeSelf()) {
        if (!firstEmote) firstEmote = child;
        ++shownEmotes;
      }
    if (shownEmotes >= kChatLinesShown) PrefabPool::Release(firstEmote);
    const float y = float(random->Next(-60, 60));
    auto* sprite = GameHelpers::InstantiatePrefabUnder<Tarq::UISprite*>(PrefabPath(gc::texts::kBattleEmote), anchor,
                                                                        VE::Vector3{0.0f, y, 0.0f});
    if (!VE::Present(sprite)) return;
    sprite->get_transform()->set_localScale(VE::Vector3{0.0f, 0.0f, 0.0f});
    sprite->SetSpriteName(S((std::string(gc::texts::kBattleEmoteSpritePrefix) + std::to_string(emote)).c_str()));
    // A pooled emote may come back faded: it shows whole, grows to its size, then fades out.
    sprite->set_alpha(1.0f);
    VE::GameObject* emoteObject = sprite->get_gameObject();
    Tarq::TweenScale::Begin(emoteObject, kEmotePopSeconds, VE::Vector3{1.0f, 1.0f, 1.0f});
    if (Tarq::TweenAlpha* fade = Tarq::TweenAlpha::Begin(emoteObject, kEmoteFadeSeconds, 0.0f)) {
      fade->delay = kEmotePopSeconds + kEmoteShownSeconds;
      fade->SetOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>(
          [emoteObject] { PrefabPool::Release(emoteObject); }));
    }
    return;
  }
  // A text in the emote form whose number the pattern refuses is neither shown nor sent on.
  if (RuntimeApi::StringToUTF8(text).rfind(":e", 0) == 0) {
    VE::Debug::LogWarning(S(FillBraces(gc::texts::kBattleEmoteDropped, {RuntimeApi::StringToUTF8(text)}).c_str()));
    return;
  }
  if (!messageAnchors || messageAnchors->Length() == 0 || !VE::Present((*messageAnchors)[0])) return;
  // The panel holds a few lines: the oldest still scrolling gives its place to the new one.
  for (int32_t i = shownChatLabels->get_Count() - 1; i >= 0; --i) {
    VE::GameObject* shownLabel = shownChatLabels->get_Item(i);
    if (!VE::Present(shownLabel) || !shownLabel->get_activeSelf()) shownChatLabels->RemoveAt(i);
  }
  if (shownChatLabels->get_Count() >= kChatLinesShown) {
    PrefabPool::Release(shownChatLabels->get_Item(0));
    shownChatLabels->RemoveAt(0);
  }
  const int32_t w = Tarq::UIRoot::activeRoots->size > 0 ? Tarq::UIRoot::activeRoots->get_Item(0)->designWidth : 640;
  const float x = float(w / 2);
  const float y = float(VE::Random::RangeInt(-150, 150));
  auto* label = GameHelpers::InstantiatePrefabUnder<Tarq::UILabel*>(
      PrefabPath(gc::texts::kBattleChatLabel), (*messageAnchors)[0]->get_transform(), VE::Vector3{x, y, 0.0f});
  if (!VE::Present(label)) return;
  label->SetText(SafeChatText(text));
  Tarq::TweenPosition* scroll = Tarq::TweenPosition::BeginLocal(label->get_gameObject(), kChatScrollSeconds,
                                                                VE::Vector3{-(x + float(label->GetWidth())), y, 0.0f});
  VE::GameObject* labelObject = label->get_gameObject();
  shownChatLabels->Add(labelObject);
  if (scroll)
    scroll->SetOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>(
        [labelObject] { PrefabPool::Release(labelObject); }));
}

void BattleScreen::OnMenuClicked() {
  PlaySound(gc::sounds::kClick);
  if (VE::Present(menuPanel)) SetMenuOpen(!menuPanel->get_activeSelf());
  SetButtonShown(cameraModeButton, !(GameServerOpen() && LocalTakesPart()));
}

// The Menu button is the open drop-down's back button: the back key (Escape) closes the
// drop-down as the button's second tap does, and does nothing to the battle while it is closed.
void BattleScreen::SetMenuOpen(bool open) {
  SetButtonShown(menuPanel, open);
  if (!VE::Present(menuButton)) return;
  if (BackButton* back = menuButton->GetComponentGeneric<BackButton>(); VE::Present(back)) back->set_enabled(open);
}

void BattleScreen::OnCameraModeClicked() {
  PlaySound(gc::sounds::kClick);
  BattleCamera::SetSavedMode(BattleCamera::GetSavedMode() == BattleCameraMode::Following ? BattleCameraMode::Free
                                                                                         : BattleCameraMode::Following);
  RefreshCameraModeLabel();
}

void BattleScreen::RefreshCameraModeLabel() {
  if (!VE::Present(BattleCamera::Current()) || !VE::Present(cameraModeLabel)) return;
  const std::string follow = RuntimeApi::StringToUTF8(Tarq::Localization::Get(S(gc::localisation::kCameraFollow)));
  const std::string free = RuntimeApi::StringToUTF8(Tarq::Localization::Get(S(gc::localisation::kCameraFree)));
  const char* format = BattleCamera::GetSavedMode() == BattleCameraMode::Following ? gc::texts::kCameraModeFollowing
                                                                                   : gc::texts::kCameraModeFree;
  cameraModeLabel->SetText(S(FillBraces(format, {follow, free}).c_str()));
}

void BattleScreen::CloseMenu() {
  PlaySound(gc::sounds::kClose);
  SetMenuOpen(false);
}

void BattleScreen::OnQuitClicked() {
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  // A battle without a match (guided or practice) has no server side to leave: it finishes here.
  if (!GameServerOpen() || controller->IsDecidedLocally()) {
    controller->FinishBattle();
    return;
  }
  // A spectator leaves at once; a player confirms first, since leaving gives the match up.
  if (!LocalTakesPart()) {
    BattleController::LeaveOnlineBattle();
    return;
  }
  // A match is given up at the game server, which has the match forfeit the player; any other
  // online battle is left at once. The box takes the menu's place: a player who cancels is back
  // in the battle, the menu closed.
  const bool match = controller->mode == BattleMode::Match;
  SetMenuOpen(false);
  MessageBox::ShowMessageBox(
      Tarq::Localization::Get(S(gc::localisation::kBattleLeaveConfirm)),
      System::MakeCallableDelegate<System::Action>([this, match] {
        if (!match) {
          BattleController::LeaveOnlineBattle();
          return;
        }
        GameServerClient* client = GameServerClient::GetInstance();
        if (!VE::Present(client)) return;
        leaveAsked = true;
        client->LeaveBattle(System::MakeCallableDelegate<System::ActionOf<bool>>([this](bool) { OnLeaveAnswered(); }));
      }),
      nullptr);
}

void BattleScreen::OnLeaveAnswered() {
  // An answer that comes after this battle is over (its result taken, another battle begun)
  // concerns nothing on screen.
  if (!leaveAsked || !VE::Present(this) || !get_gameObject()->get_activeInHierarchy()) return;
  leaveAsked = false;
  // A leave that ends the match (no partner of the player's side still standing, as in a match of
  // two) brings the match's end and result over the match connection as any match's do.
  if (BattleSync::GetInstance()->localResult || !PartnerStands()) return;
  // The match goes on without the player: it has forfeited, so it leaves at once, its match
  // connection closed after the forfeit so that the match counts it as gone, not away.
  BattleController::CloseOnlineBattle();
}

bool BattleScreen::PartnerStands() {
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller) || !controller->participants) return false;
  BattleParticipant* local = BattleParticipant::FindLocalParticipant(controller->participants);
  if (!local) return false;
  for (size_t i = 0; i < controller->participants->GetLength(); ++i) {
    BattleParticipant* other = controller->participants->Data()[i];
    if (other && other != local && other->IsPresent() && other->IsLeftSide() == local->IsLeftSide() &&
        other->GetHpRatio() > 0.0f)
      return true;
  }
  return false;
}

void BattleScreen::SetResultSprite(const char* spriteName, const char* wordKey) {
  if (!VE::Present(resultButton)) return;
  if (Tarq::UISprite* sprite = resultButton->GetComponentGeneric<Tarq::UISprite>(); VE::Present(sprite))
    sprite->SetSpriteName(S(spriteName));
  if (VE::Present(resultLabel)) resultLabel->SetText(Tarq::Localization::Get(S(wordKey)));
}

void BattleScreen::OnBattleOver() {
  BattleController* controller = BattleController::FindBattleController();
  // A guided or practice battle is the local player's own even while the game server is
  // connected: it shows its win or loss, never the spectator's badge.
  if (GameServerOpen() && !(VE::Present(controller) && controller->IsDecidedLocally())) {
    if (!BattleSync::IsLocalPlayerListed())
      SetResultSprite(gc::texts::kBattleSpectatorBanner, gc::localisation::kBattleWatched);
    else if (BattleSync::GetInstance()->localResult)
      OnMatchResult();  // the match's result, also one that came before this screen was up
  } else if (VE::Present(controller) && controller->localWon) {
    SetResultSprite(gc::sprites::kWinBanner, gc::localisation::kWin);
  } else {
    SetResultSprite(gc::sprites::kLoseBanner, gc::localisation::kLose);
  }
  ShowResultButton();
}

void BattleScreen::ShowResultButton() {
  resultTaken = false;
  // The battle is over: the menu and the notice of an away player have nothing left to say.
  SetButtonShown(menuPanel, false);
  HidePresence();
  // Already answered by the guide's result tap: one banner, the result continues next frame.
  if (resultTapAhead) {
    resultDue = true;
    return;
  }
  SetButtonShown(resultButton, true);
  if (VE::Present(resultButtonTween)) {
    resultButtonTween->set_enabled(true);
    resultButtonTween->Rewind();
    resultButtonTween->PlayForward();
  }
}

void BattleScreen::OnMatchResult() {
  BattleSync* sync = BattleSync::GetInstance();
  if (sync->localResult && sync->localResult->won)
    SetResultSprite(gc::sprites::kWinBanner, gc::localisation::kWin);
  else
    SetResultSprite(gc::sprites::kLoseBanner, gc::localisation::kLose);
}

void BattleScreen::OnPlayerPresence(ManagedString* player, bool away, int32_t graceSeconds) {
  ShowPresence(player, away, false, away ? float(graceSeconds) : kPresenceBackSeconds);
}

void BattleScreen::OnPlayerForfeited(ManagedString* player) { ShowPresence(player, false, true, kPresenceBackSeconds); }

void BattleScreen::ShowPresence(ManagedString* player, bool away, bool forfeited, float seconds) {
  if (!player || ManagedStrings::Equals(player, PlayerData::GetInstance()->accountId)) return;
  MatchPlayerEntry* entry = BattleSync::GetInstance()->FindPlayer(player);
  ManagedString* name =
      entry && entry->displayName && entry->displayName->GetLength() > 0 ? entry->displayName : player;
  presenceName = SafeChatText(name);
  presenceAway = away;
  presenceForfeited = forfeited;
  presenceUntil = VE::Time::get_unscaledTime() + seconds;
  presenceShownSeconds = -1;
  RefreshPresence();
}

void BattleScreen::RefreshPresence() {
  if (!presenceName || !VE::Present(presenceLabel)) return;
  const float left = presenceUntil - VE::Time::get_unscaledTime();
  if (!presenceAway && left <= 0.0f) {
    HidePresence();
    return;
  }
  const int32_t seconds = presenceAway ? int32_t(std::ceil(std::max(left, 0.0f))) : 0;
  if (seconds == presenceShownSeconds) return;
  presenceShownSeconds = seconds;
  auto* values = ManagedArrayOf<ManagedObject*>::New(2);
  values->Data()[0] = presenceName;
  values->Data()[1] = ManagedStrings::FormatValues("{0}", seconds);
  const char* key = presenceAway        ? gc::localisation::kBattlePlayerAway
                    : presenceForfeited ? gc::localisation::kBattlePlayerForfeited
                                        : gc::localisation::kBattlePlayerBack;
  presenceLabel->SetText(Tarq::Localization::Format(S(key), values));
  presenceLabel->get_gameObject()->SetActive(true);
}

void BattleScreen::HidePresence() {
  presenceName = nullptr;
  presenceShownSeconds = -1;
  SetShown(presenceLabel, false);
}

void BattleScreen::OnResultClicked() {
  // The banner's own click after a tap anywhere has taken it already.
  if (resultTaken) return;
  resultTaken = true;
  PlaySound(gc::sounds::kClick);
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) return;
  if (controller->IsOfflineMode()) {
    controller->FinishBattle();
    GameEventBus::GetInstance()->Dispatch(gc::events::kGuideRequest, nullptr);
    return;
  }
  // A practice battle has no match to leave or report, connected or not.
  if (GameServerOpen() && !controller->IsDecidedLocally()) {
    BattleSync* sync = BattleSync::GetInstance();
    if (sync->FindPlayer(PlayerData::GetInstance()->accountId)) {
      // The online result screen is the post-match screen.
      ScreenStack::SwitchTo(S(gc::screens::kBattleResult));
      sync->Reset();
      CustomRoomState::GetInstance()->Reset();
    } else {
      BattleController::LeaveOnlineBattle();
    }
    return;
  }
  controller->FinishBattle();
}

void BattleScreen::OnDisable() {
  if (MatchServerClient* match = MatchServerClient::FindMatchServerClient(); VE::Present(match) && chatHandler)
    match->RemoveMatchChatLineHandler(chatHandler);
  if (forfeitHandler) BattleSync::RemoveForfeitHandler(forfeitHandler);
  // The lines still waiting belong to this battle.
  chatFeed->Clear();
  for (int32_t i = 1; messageAnchors && i < messageAnchors->Length(); ++i)
    if (VE::GameObject* anchor = (*messageAnchors)[size_t(i)]; VE::Present(anchor)) PrefabPool::ReleaseChildren(anchor);
}

}  // namespace Game
