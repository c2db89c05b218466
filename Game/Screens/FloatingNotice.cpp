/*
 * Shows a short text that pops up, drifts sideways, fades and goes back to the prefab pool. Show
 * finds the prefab, places a copy under the game root, sets the text and calls Play, which starts
 * the tweens; the end of the fade calls OnFadeFinished to release the copy. Because copies are
 * reused, Play must reset alpha and scale before each run. A small button helper that opens a web
 * address also lives here.
 */
#include "Game/Screens/FloatingNotice.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/PlayTriggers.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
constexpr float kPopSeconds = 0.3f;
constexpr float kDriftSeconds = 1.5f;
constexpr float kDriftX = 350.0f;
// The fade ends at 1.0 + 0.3 = 1.3 seconds, before the 1.5 second drift is over, so the notice is
// released while still moving.
constexpr float kFadeDelay = 1.0f;
constexpr float kFadeSeconds = 0.3f;
}  // namespace

// Returns null when there is no root, no prefab or no notice on the copy, so callers must test the
// result.
FloatingNotice* FloatingNotice::Show(ManagedString* text) {
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return nullptr;
  ManagedString* path = ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs),
                                               MakeManagedString(game_content::prefabs::kFloatingNotice));
  PrefabPoolEntry* entry = PrefabPool::FindEntry(path);
  // The pool's own prefab is preferred; the resource is loaded only when the pool has no entry for
  // this path.
  VE::GameObject* prefab = entry ? entry->prefab : VE::Resources::LoadGeneric<VE::GameObject>(path);
  if (!VE::Present(prefab)) return nullptr;
  // It starts where the prefab places it under the root, and drifts from there.
  const VE::Vector3 at = prefab->get_transform()->get_localPosition();
  FloatingNotice* notice = GameHelpers::InstantiatePrefabUnder<FloatingNotice*>(path, root->get_transform(), at);
  if (!VE::Present(notice)) return nullptr;
  if (Tarq::UILabel* label = VE::Present(notice->front) ? ManagedCast<Tarq::UILabel>(notice->front) : nullptr)
    label->SetText(text ? text : MakeManagedString(""));
  // A first copy of an active prefab played before it had its place: played again from there.
  notice->Play();
  return notice;
}

void FloatingNotice::Play() {
  // A reused copy ended its last run faded to 0, so both parts are made opaque again before the
  // new fade starts.
  if (VE::Present(front)) front->set_alpha(1.0f);
  if (VE::Present(back)) back->set_alpha(1.0f);
  VE::Transform* transform = get_transform();
  transform->set_localScale(VE::Vector3{0.0f, 0.0f, 0.0f});
  Tarq::TweenScale::Begin(get_gameObject(), kPopSeconds, VE::Vector3{1.0f, 1.0f, 1.0f});
  // The target is a place, not an offset: a notice at (0, 120) ends at (350, 120).
  Tarq::TweenPosition::BeginLocal(get_gameObject(), kDriftSeconds,
                                  VE::Vector3{kDriftX, transform->get_localPosition().y, 0.0f});
  if (VE::Present(back)) {
    // Only the fade of back carries the callback. The fade of front runs with the same times and
    // has none, so one run does not release the notice twice.
    Tarq::TweenAlpha* fade = Tarq::TweenAlpha::Begin(back->get_gameObject(), kFadeSeconds, 0.0f);
    fade->delay = kFadeDelay;
    fade->SetOnFinishedCallback(
        System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnFadeFinished(); }));
  }
  if (VE::Present(front)) Tarq::TweenAlpha::Begin(front->get_gameObject(), kFadeSeconds, 0.0f)->delay = kFadeDelay;
}

void FloatingNotice::OnFadeFinished() { PrefabPool::Release(get_gameObject()); }

// Turns off the click sound on the same object, and only when the flag asks for it.
void UrlButton::DisableSibling() {
  if (!disableSibling) return;
  if (Tarq::UIPlaySound* sound = get_gameObject()->GetComponentGeneric<Tarq::UIPlaySound>(); VE::Present(sound))
    sound->set_enabled(false);
}

// A null or empty address makes the click do nothing.
void UrlButton::OpenUrl() {
  if (address && address->GetLength() > 0) VE::Application::OpenURL(address);
}

void ServiceFacadeA::Open() { RuntimeApi::RaiseException(RuntimeApi::New<System::NotImplementedException>()); }
void ServiceFacadeA::Close() { RuntimeApi::RaiseException(RuntimeApi::New<System::NotImplementedException>()); }

}  // namespace Game
