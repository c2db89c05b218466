/*
 * Slides a sheet with three options up from below the screen and runs the action of the one
 * chosen. Enabling the sheet places it out of sight and slides it in; a choice runs its action and
 * calls Close, which slides it out and starts the coroutine that releases it to the pool. The
 * closing flag lets only one choice through until the sheet is enabled again.
 */
#include "Game/Screens/OptionSheet.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;

// Below the screen's bottom edge by one screen height.
VE::Vector3 HiddenPosition() { return VE::Vector3{0.0f, -float(VE::Screen::get_height()), 0.0f}; }

void SlideTo(VE::GameObject* sheet, VE::Vector3 position) {
  Tarq::TweenPosition* tween = Tarq::TweenPosition::BeginLocal(sheet, OptionSheet::kSlideSeconds, position);
  if (tween) tween->easing = Tarq::UITweenBase::Easing::Linear;
}
}  // namespace

OptionSheet* OptionSheet::Show() {
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return nullptr;
  ManagedString* path = ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs),
                                               MakeManagedString(game_content::prefabs::kOptionSheet));
  return GameHelpers::InstantiatePrefabUnder<OptionSheet*>(path, root->get_transform(), VE::Vector3{0.0f, 0.0f, 0.0f});
}

void OptionSheet::Start() {
  VE::GameObject* buttons[] = {optionA, optionB, optionC};
  for (int32_t option = 0; option < 3; ++option) {
    // The option is captured by value, because the loop variable is gone by the time a click
    // arrives.
    Tarq::AddClick(buttons[option], [this, option] { OnOptionClicked(option); });
  }
}

void OptionSheet::OnEnable() {
  // Reset here and not in Start, which does not run a second time when a pooled sheet is enabled
  // again.
  closing = false;
  get_transform()->set_localPosition(HiddenPosition());
  SlideTo(get_gameObject(), VE::Vector3{0.0f, 0.0f, 0.0f});
}

void OptionSheet::OnOptionClicked(int32_t option) {
  if (closing) return;
  switch (option) {
    case 0: FirstAction(0); break;
    case 1: FirstAction(1); break;
    case 2: SecondAction(0); break;
    default: return;
  }
  Close();
}

void OptionSheet::Close() {
  if (closing) return;
  closing = true;
  SlideTo(get_gameObject(), HiddenPosition());
  StartCoroutineEnumerator(ReleaseAfterClose());
}

CoroutineBody OptionSheet::ReleaseAfterCloseBody() {
  // Releasing at once would cut off the slide that Close has just begun.
  co_yield RuntimeApi::New<VE::WaitForSeconds>(kReleaseDelaySeconds);
  PrefabPool::Release(get_gameObject());
}

}  // namespace Game
