/*
 * Shows the outcome of a finished battle: win and lose headings, the local player's rewards, the
 * player rows, a banner and an experience bar that fills up. Enabling the screen runs Fill, which
 * reads the shared BattleSync and writes every widget once; if it succeeds and experience was
 * gained, a coroutine then animates the bar. BattleSync must therefore already hold the results
 * when the screen is enabled. The bar's levels come from PlayerData, whose experience total is
 * taken to include this battle's gain.
 */
#include "Game/Screens/BattleResultScreen.h"

#include <cmath>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/PlayerData.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
constexpr float kFillSeconds = 2.0f;
// Slightly longer than kFillSeconds, so a bar reaches its end before the next level restarts it.
constexpr float kLevelStepSeconds = 2.05f;
constexpr float kRowsUpY = 20.0f;
constexpr float kRowsDownY = -20.0f;

ManagedString* ResultText(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }
void ResultLabel(Tarq::UILabel* label, ManagedString* text) {
  // Null text is written as an empty string, which is how Fill clears a reward line left from an
  // earlier showing.
  if (VE::Present(label)) label->SetText(text ? text : MakeManagedString(""));
}
void ResultFill(Tarq::UISprite* sprite, float value) {
  if (VE::Present(sprite)) sprite->SetFillAmount(value);
}
}  // namespace

ManagedString* BattleResultScreen::AmountLine(const char* nameKey, int32_t amount) {
  return ManagedStrings::FormatValues(game_content::texts::kRewardAmountFormat, ResultText(nameKey), amount);
}

ManagedString* BattleResultScreen::LevelLine(const char* key, int32_t level) {
  auto* values = ManagedArrayOf<ManagedObject*>::New(1);
  values->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &level);
  return Tarq::Localization::Format(MakeManagedString(key), values);
}

// Finds the local player's seat by name and returns its index modulo 2: seat 2 gives 0, seat 3
// gives 1. Returns -1 when there is no local result, no player list or no matching name.
int32_t BattleResultScreen::LocalSide() {
  // Seats alternate between the sides: the first and the third seat are the left side's.
  BattleSync* sync = BattleSync::GetInstance();
  ManagedString* local = sync->localResult ? sync->localResult->name : nullptr;
  for (int32_t i = 0; local && sync->players && i < sync->players->get_Count(); ++i)
    if (MatchPlayerEntry* entry = sync->players->get_Item(i); entry && ManagedStrings::Equals(entry->name, local))
      return i % 2;
  return -1;
}

void BattleResultScreen::PlaceRewards(int32_t side) {
  // The prefab's places are the left side's; the right side's mirror them about the middle.
  VE::Component* rewards[] = {rewardLabelA, rewardLabelB, rewardLabelC, rewardItemView};
  for (VE::Component* reward : rewards) {
    if (!VE::Present(reward)) continue;
    VE::Transform* transform = reward->get_transform();
    VE::Vector3 at = transform->get_localPosition();
    // Setting the sign from the absolute value makes repeated calls harmless: for side 1, both
    // -120 and 120 become 120. Any other side, including the -1 for an unknown seat, keeps the
    // left placement.
    at.x = side == 1 ? std::fabs(at.x) : -std::fabs(at.x);
    transform->set_localPosition(at);
  }
}

void BattleResultScreen::Start() {
  for (VE::GameObject* button : {leaveButton, nextButton})
    Tarq::AddClick(button, [this](VE::GameObject* go) { OnButtonClicked(go); });
}

void BattleResultScreen::OnEnable() {
  // A coroutine from an earlier showing would keep writing to the same bar and caption, so it is
  // stopped before Fill resets them.
  if (experienceTask) StopCoroutineEnumerator(experienceTask);
  experienceTask = nullptr;
  if (!Fill()) return;
  BattleSync* sync = BattleSync::GetInstance();
  // Fill returned true, so localResult is not null here. Without a gain both bars stay at the zero
  // Fill gave them.
  if (sync->localResult->experience >= 1) {
    experienceTask = AnimateExperience(sync->localResult->experience);
    StartCoroutineEnumerator(experienceTask);
  }
}

// Returns false as soon as needed data is missing, and OnEnable then starts no animation. Widgets
// written before that point keep their new content.
bool BattleResultScreen::Fill() {
  BattleSync* sync = BattleSync::GetInstance();
  MatchResultEntry* const* results = sync->resultList ? sync->resultList->Data() : nullptr;
  if (!results || sync->resultList->Length() < 1 || !results[0]) return false;
  // The first entry alone decides both headings; the second always shows the opposite, so a draw
  // has no display of its own.
  const bool firstWon = results[0]->won;
  ResultLabel(sideHeadingA,
              ResultText(firstWon ? game_content::localisation::kWin : game_content::localisation::kLose));
  ResultLabel(sideHeadingB,
              ResultText(firstWon ? game_content::localisation::kLose : game_content::localisation::kWin));
  MatchResultEntry* local = sync->localResult;
  if (!local) return false;
  PlaceRewards(LocalSide());
  ResultLabel(rewardLabelA,
              local->experience != 0 ? AmountLine(game_content::localisation::kRewardXp, local->experience) : nullptr);
  ResultLabel(rewardLabelB,
              local->coins != 0 ? AmountLine(game_content::localisation::kRewardCoins, local->coins) : nullptr);
  ResultLabel(rewardLabelC, local->rankPoints != 0
                                ? AmountLine(game_content::localisation::kProfileRankPoints, local->rankPoints)
                                : nullptr);
  if (VE::Present(rewardItemView)) {
    const bool hasItem = local->rewardItem > 0;
    rewardItemView->get_gameObject()->SetActive(hasItem);
    if (hasItem) {
      int32_t item = local->rewardItem;
      rewardItemView->Show(RuntimeApi::Box(ClassOf<int32_t>(), &item), 1, false);
    }
  }
  // Entries that are null or have an empty name do not count as players here.
  int32_t named = 0;
  for (int32_t i = 0; i < sync->resultList->Length(); ++i)
    if (results[i] && results[i]->name && results[i]->name->GetLength() > 0) ++named;
  for (int32_t i = 0; playerRows && i < 2 && i < playerRows->Length(); ++i) {
    PlayerActionPopup* row = (*playerRows)[size_t(i)];
    if (!VE::Present(row)) continue;
    VE::Vector3 at = row->get_transform()->get_localPosition();
    // Just the first two rows move: with three or more named players they sit at 20, with one or
    // two at -20.
    at.y = named >= 3 ? kRowsUpY : kRowsDownY;
    row->get_transform()->set_localPosition(at);
  }
  if (!playerRows || !sync->players) return false;
  for (int32_t i = 0; i < 4 && i < playerRows->Length(); ++i) {
    if (i >= sync->players->get_Count()) return false;
    if (PlayerActionPopup* row = (*playerRows)[size_t(i)]; VE::Present(row)) row->ShowEntry(sync->players->get_Item(i));
  }
  if (VE::Present(resultBanner))
    resultBanner->SetSpriteName(
        MakeManagedString(local->won ? game_content::sprites::kWinBanner : game_content::sprites::kLoseBanner));
  ResultLabel(resultBannerLabel,
              ResultText(local->won ? game_content::localisation::kWin : game_content::localisation::kLose));
  ResultFill(xpBarBase, 0.0f);
  ResultFill(xpBarFill, 0.0f);
  // The level the bar fills first: the one the player had before this battle's experience.
  ResultLabel(xpCaption, LevelLine(game_content::localisation::kResultExperienceCaption,
                                   PlayerData::LevelOf(PlayerData::GetInstance()->experience - local->experience)));
  return true;
}

void BattleResultScreen::StartFill(float from, float to) {
  ResultFill(xpBarFill, from);
  if (!VE::Present(xpBarFill)) return;
  Tarq::TweenFill* tween = Tarq::TweenFill::Begin(xpBarFill->get_gameObject(), kFillSeconds, to);
  // The start is set explicitly so that the tween runs from the same value the bar was just given.
  if (VE::Present(tween)) tween->from = from;
}

// Replays the gain level by level. The amount is passed in, so the coroutine does not need
// BattleSync after it starts; BattleScreen resets that state right after switching here.
CoroutineBody BattleResultScreen::AnimateExperienceBody(int32_t gained) {
  const int32_t e1 = PlayerData::GetInstance()->experience, e0 = e1 - gained;
  const int32_t l1 = PlayerData::LevelOf(e1), l0 = PlayerData::LevelOf(e0);
  // One full bar per level gained: going from level 3 to 5 runs for 3 and 4, with captions for 4
  // and 5. The first bar starts at the old progress, later ones at zero.
  for (int32_t level = l0; level < l1; ++level) {
    const float start = level == l0 ? PlayerData::LevelProgress(e0) : 0.0f;
    ResultFill(xpBarBase, start);
    StartFill(start, 1.0f);
    co_yield RuntimeApi::New<VE::WaitForSeconds>(kLevelStepSeconds);
    // The bar is full: the caption tells the level reached; the experience line stays.
    ResultLabel(xpCaption, LevelLine(game_content::localisation::kResultLevelUpCaption, level + 1));
  }
  // Without a level-up the loop never ran, so the last fill starts at the old progress; after one
  // it starts from an empty bar.
  const float start = l0 >= l1 ? PlayerData::LevelProgress(e0) : 0.0f;
  ResultFill(xpBarBase, start);
  StartFill(start, PlayerData::LevelProgress(e1));
}

// Serves both buttons wired in Start and tells them apart by the clicked object; any other object
// is ignored.
void BattleResultScreen::OnButtonClicked(VE::GameObject* clicked) {
  if (!clicked) return;
  if (VE::Present(leaveButton) && clicked == leaveButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
    BattleController::LeaveOnlineBattle();
  } else if (VE::Present(nextButton) && clicked == nextButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kConfirm));
    ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kBattleResultNext));
  }
}

}  // namespace Game
