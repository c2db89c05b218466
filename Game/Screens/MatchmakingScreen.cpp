/*
 * Shows the wait of a matchmaking search: the seats taken so far, a running clock, the player's
 * tier and a cancel button. SetMode and SetSearching work on the shared instance, storing the mode
 * or the count and letting ShowSeats redraw from those two fields. SetMode puts the count back to
 * one, so it has to come before the counts of its search. While enabled the screen listens for a
 * lost connection, and Update rewrites the clock text.
 */
#include "Game/Screens/MatchmakingScreen.h"

#include <algorithm>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/UILocalize.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/RootScreens.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

MatchmakingScreen* MatchmakingScreen::GetInstance() {
  // A kept screen that is no longer present is looked up or made again. The return turns one that
  // is still not present into a plain null, so callers need only test the pointer.
  if (!VE::Present(Instance)) Instance = FindOrMakeRootScreen<MatchmakingScreen>(game_content::screens::kMatchmaking);
  return VE::Present(Instance) ? Instance : nullptr;
}

void MatchmakingScreen::SetMode(MatchMode mode) {
  MatchmakingScreen* screen = GetInstance();
  if (!screen) return;
  screen->shownMode = mode;
  // The player is searching too, so a new mode starts with one seat taken until SetSearching
  // reports otherwise.
  screen->searchingCount = 1;
  screen->ShowSeats();
}

void MatchmakingScreen::SetSearching(int32_t count) {
  MatchmakingScreen* screen = GetInstance();
  if (!screen) return;
  screen->searchingCount = count;
  screen->ShowSeats();
}

void MatchmakingScreen::CentreSeats(bool four) {
  // The four seats stand in one row at even steps; the wait for one opponent shows the first two
  // alone, centred where the row's middle pair stands. The last two seats never move, so the row's
  // places are read from them whichever layout was shown before.
  if (!seatIcons || seatIcons->Length() < 4) return;
  Tarq::UISprite* third = (*seatIcons)[2];
  Tarq::UISprite* fourth = (*seatIcons)[3];
  if (!VE::Present(third) || !VE::Present(fourth)) return;
  const VE::Vector3 anchor = third->get_transform()->get_localPosition();
  const float step = fourth->get_transform()->get_localPosition().x - anchor.x;
  for (int32_t i = 0; i < 2; ++i) {
    Tarq::UISprite* icon = (*seatIcons)[size_t(i)];
    if (!VE::Present(icon)) continue;
    VE::Transform* transform = icon->get_transform();
    VE::Vector3 at = transform->get_localPosition();
    // With the last two seats at x 100 and 200 the step is 100: four seats put the first two at
    // -100 and 0, two seats put them at 0 and 100. Each place is worked out from the anchor and
    // not from the icon's old place, so repeated calls do not make the icons drift.
    at.x = anchor.x + float(i - (four ? 2 : 1)) * step;
    transform->set_localPosition(at);
  }
}

void MatchmakingScreen::ShowSeats() {
  const bool four = shownMode == MatchMode::FourSeats;
  const int32_t seats = four ? game_content::match_mode_seats::kFourSeats : game_content::match_mode_seats::kTwoSeats;
  // The count is held between 1 and the mode's seats: where there are four, a count of 0 shows as
  // 1 and a count of 6 as 4.
  const int32_t searching = std::max(1, std::min(searchingCount, seats));
  CentreSeats(four);
  for (int32_t i = 0; seatIcons && i < seatIcons->Length() && i < 4; ++i) {
    Tarq::UISprite* icon = (*seatIcons)[size_t(i)];
    if (!VE::Present(icon)) continue;
    // The seats of the players searching show their side's face, the others an empty seat: the
    // player searching alone for an opponent sees its own face beside the seat still to fill.
    const char* face = i % 2 == 0 ? game_content::sprites::kSeatIconFirst : game_content::sprites::kSeatIconSecond;
    icon->SetSpriteName(MakeManagedString(i >= searching ? game_content::sprites::kSeatFreeFrame : face));
    // The first two seats serve both modes, so only the later ones are switched on or off.
    if (i >= 2) icon->get_gameObject()->SetActive(four);
  }
  if (VE::Present(heading)) {
    // The key has to be in place before OnLocalize runs, which refreshes the heading.
    heading->key = MakeManagedString(four ? game_content::localisation::kMatchmakingPlayers
                                          : game_content::localisation::kMatchmaking);
    heading->OnLocalize();
  }
  if (!VE::Present(seatsNeededLabel)) return;
  seatsNeededLabel->get_gameObject()->SetActive(four);
  auto* values = ManagedArrayOf<ManagedObject*>::New(2);
  int32_t shown = searching, needed = seats;
  values->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &shown);
  values->Data()[1] = RuntimeApi::Box(ClassOf<int32_t>(), &needed);
  seatsNeededLabel->SetText(
      Tarq::Localization::Format(MakeManagedString(game_content::localisation::kMatchmakingSearching), values));
}

void MatchmakingScreen::Start() {
  // A screen that starts while none is kept becomes the shared instance; one already kept stays.
  if (!VE::Present(Instance)) Instance = this;
  Tarq::AddClick(cancelButton, [this] { OnCancelClicked(); });
}

void MatchmakingScreen::OnEnable() {
  startTime = VE::Time::get_time();
  waited = 0.0f;
  if (VE::Present(tierLabel)) {
    auto* values = ManagedArrayOf<ManagedObject*>::New(1);
    int32_t tier = PlayerData::GetInstance()->GetTier();
    values->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &tier);
    tierLabel->SetText(
        Tarq::Localization::Format(MakeManagedString(game_content::localisation::kMatchmakingTier), values));
  }
  // The delegate is made once and kept, because OnDisable has to remove the same one that was
  // added here. Later showings add it again without making another.
  if (!disconnectedHandler)
    disconnectedHandler = System::MakeCallableDelegate<System::Action>([this] { OnDisconnected(); });
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->AddDisconnectedHandler(disconnectedHandler);
}

void MatchmakingScreen::OnDisable() {
  // Without this removal a hidden screen would still answer a lost connection and call CloseScreen
  // while another screen may be open.
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client) && disconnectedHandler)
    client->RemoveDisconnectedHandler(disconnectedHandler);
}

ManagedString* MatchmakingScreen::WaitClockText(float seconds) {
  // Fractions are cut and anything not above zero counts as 0, so 75.9 gives 1 minute and 15
  // seconds. Minutes wrap at the hour: 3675 seconds also gives 1 and 15.
  const int64_t whole = seconds > 0.0f ? int64_t(seconds) : 0;
  const std::string formatText = game_content::texts::kTwoDigitFormat;
  // Each char is widened to one UTF-16 unit by itself, which is correct only while the format
  // stays plain ASCII.
  const std::u16string format(formatText.begin(), formatText.end());
  int32_t minutes = int32_t(whole / 60 % 60), rest = int32_t(whole % 60);
  ManagedString* minutesText = ManagedStrings::FormatValue(RuntimeApi::Box(ClassOf<int32_t>(), &minutes), format);
  ManagedString* secondsText = ManagedStrings::FormatValue(RuntimeApi::Box(ClassOf<int32_t>(), &rest), format);
  return ManagedStrings::Concat(
      ManagedStrings::Concat(minutesText, MakeManagedString(game_content::texts::kWaitClockSeparator)), secondsText);
}

void MatchmakingScreen::Update() {
  // The wait is taken from the start time and not summed up frame by frame. It is stored before
  // the label is checked, so it stays current even without a label.
  waited = VE::Time::get_time() - startTime;
  if (!VE::Present(waitLabel)) return;
  auto* values = ManagedArrayOf<ManagedObject*>::New(1);
  values->Data()[0] =
      ManagedStrings::Concat(MakeManagedString(game_content::texts::kWaitClockPrefix), WaitClockText(waited));
  waitLabel->SetText(
      Tarq::Localization::Format(MakeManagedString(game_content::localisation::kMatchmakingWait), values));
}

void MatchmakingScreen::OnDisconnected() { ScreenStack::CloseScreen(MakeManagedString("")); }

void MatchmakingScreen::OnCancelClicked() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClose));
  // Only the request to cancel goes out from here; this handler does not close the screen itself.
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->CancelMatchmaking(nullptr);
}

}  // namespace Game
