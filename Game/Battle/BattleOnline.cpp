/*
 * Keeps the list of match-start handlers and calls them in the order they were added, and reads
 * the ad-free preference, which counts as off unless it is stored as 1.
 */
#include "Game/Battle/BattleOnline.h"

#include "Game/Content/GameContent.h"
#include "Managed/Engine/PlayerPrefs.h"

namespace Game {
bool BattleOnline::IsAdFree() {
  return VeltoEngine::PlayerPrefs::GetInt(MakeManagedString(game_content::preferences::kAdFree), 0) == 1;
}

void BattleOnline::AddMatchStartedHandler(System::Action* handler) {
  if (!s_MatchStarted) s_MatchStarted = RuntimeApi::New<System::Collections::Generic::List<System::Action*>>();
  s_MatchStarted->Add(handler);
}

void BattleOnline::RemoveMatchStartedHandler(System::Action* handler) {
  if (s_MatchStarted) s_MatchStarted->Remove(handler);
}

void BattleOnline::RaiseMatchStarted() {
  if (!s_MatchStarted) return;
  // The count is read again on each pass, so a handler added by another handler still runs.
  for (int32_t i = 0; i < s_MatchStarted->get_Count(); ++i)
    if (System::Action* handler = s_MatchStarted->get_Item(i)) handler->Invoke();
}
}  // namespace Game
