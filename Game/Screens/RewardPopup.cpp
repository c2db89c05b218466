/*
 * Opens a popup when a rewards event arrives and lays out its rewards as cards that pop in one
 * after another. A single static listener, shared through a subscription count, receives the
 * event, opens the screen and hands the event to Show. Show clears the cards of the last popup,
 * reads item and count pairs from the event's arguments, and places the template and copies of it
 * in one or two rows. Closing the popup sends two further events for other parts of the game.
 */
#include "Game/Screens/RewardPopup.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
constexpr float kCardSpacing = 116.0f;
constexpr float kEvenRowShift = 48.0f;
constexpr float kOneRowY = 76.0f;
constexpr float kTwoRowsY = 140.0f;
constexpr int32_t kTwoRowPairs = 6;
constexpr float kFirstDelay = 0.3f;
constexpr float kDelayStep = 0.2f;

template <class T>
T* GetOrAddTween(VE::GameObject* object) {
  T* tween = object->GetComponentGeneric<T>();
  return VE::Present(tween) ? tween : object->AddComponentGeneric<T>();
}

// Plays a tween once from its start after the delay.
void PlayOnceFromStart(Tarq::UITweenBase* tween, float delay, float duration) {
  tween->delay = delay;
  tween->duration = duration;
  tween->style = Tarq::UITweenBase::Style::Once;
  tween->PlayForward();
  tween->Rewind();
}
}  // namespace

// Drops the listener whatever the count is, then sets the count to 0. The handler object itself is
// kept for the next AcquireListener.
void RewardPopup::ForgetState() {
  if (s_Handler && s_Subscriptions > 0)
    GameEventBus::GetInstance()->RemoveListener(game_content::events::kRewards, s_Handler);
  s_Subscriptions = 0;
}

// The bus gets the handler at the first subscription alone; later ones raise the count. After two
// acquires, one release leaves the listener in place and the second removes it. The handler is
// kept in a static because removal has to name the same object that was added.
void RewardPopup::AcquireListener() {
  if (!s_Handler) s_Handler = System::MakeCallableDelegate<EventListener>([](GameEvent* e) { OnGameEvent(e); });
  if (s_Subscriptions == 0) GameEventBus::GetInstance()->AddListener(game_content::events::kRewards, s_Handler);
  ++s_Subscriptions;
}

void RewardPopup::ReleaseListener() {
  // A release without a subscription changes nothing: the count never goes below 0.
  if (s_Subscriptions <= 0) return;
  if (--s_Subscriptions == 0) GameEventBus::GetInstance()->RemoveListener(game_content::events::kRewards, s_Handler);
}

void RewardPopup::OnGameEvent(GameEvent* e) {
  if (!e || e->GetId() != game_content::events::kRewards) return;
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kRewardPopup));
  if (!VE::Present(screen)) return;
  RewardPopup* popup = screen->GetComponentGeneric<RewardPopup>();
  if (VE::Present(popup)) popup->Show(e);
}

void RewardPopup::Start() {
  Tarq::AddClick(closeButton, [this] { OnClose(); });
  KeepTemplate();
}

// The set holds the objects that Show must not destroy. Adding the template twice changes nothing,
// so both Start and Show can call this.
void RewardPopup::KeepTemplate() {
  if (!keepSet) keepSet = RuntimeApi::New<System::Collections::Generic::HashSet<VE::GameObject*>>();
  if (VE::Present(cardTemplate)) keepSet->Add(cardTemplate->get_gameObject());
}

void RewardPopup::OnClose() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  // The screen is closed before the events go out, so their listeners run after the close call.
  ScreenStack::CloseScreen(MakeManagedString(""));
  GameEventBus::GetInstance()->Dispatch(game_content::events::kGuideRequest, nullptr);
  GameEventBus::GetInstance()->Dispatch(game_content::events::kRewardPopupClosed, nullptr);
}

// Can run many times on the same popup, so it first undoes the last showing. The event's arguments
// alternate between an item and its count.
void RewardPopup::Show(GameEvent* e) {
  if (VE::Present(closeButton)) closeButton->set_isEnabled(true);
  if (!VE::Present(cardGrid)) return;
  // The first event can arrive before the popup's start-up ran: the template is spared anyway.
  KeepTemplate();
  VE::Transform* grid = cardGrid->get_transform();
  // Collected first: destroying while walking the children would skip some.
  std::vector<VE::GameObject*> doomed;
  for (int32_t i = 0; i < grid->get_childCount(); ++i) {
    VE::GameObject* child = grid->GetChild(i)->get_gameObject();
    if (!keepSet->Contains(child)) doomed.push_back(child);
  }
  // Removed at once, so the old cards are gone before the new ones are placed under the same grid.
  for (VE::GameObject* child : doomed) VE::Object::DestroyImmediateKeepAssets(child);

  // The cards to make: the pairs a card can show, up to the rows' room; a count that is no
  // integer ends the list there.
  const int32_t n = e ? e->GetArgCount() : 0;
  std::vector<std::pair<ManagedObject*, int32_t>> shown;
  int32_t unknown = 0, beyond = 0;
  // Testing i + 1 skips a last item that has no count: with 5 arguments, two pairs are read.
  for (int32_t i = 0; i + 1 < n; i += 2) {
    ManagedObject* item = e->GetArg(i);
    ManagedObject* count = e->GetArg(i + 1);
    if (!count || count->GetClass() != ClassOf<int32_t>()) {
      VE::Debug::LogError(ManagedStrings::FormatValues(
          "RewardPopup: the count of reward {0} is not an integer; the rest is not shown", i / 2));
      break;
    }
    // The kind is tested before the room, so a reward that can't be shown takes no place from one
    // that can.
    if (!RewardCell::CanShow(item))
      ++unknown;
    else if (int32_t(shown.size()) >= kMostCards)
      ++beyond;
    else
      shown.emplace_back(item, *static_cast<int32_t*>(RuntimeApi::Unbox(count)));
  }
  if (unknown > 0 || beyond > 0) {
    const std::string line = "RewardPopup: " + std::to_string(unknown) + " rewards of no kind a card shows and " +
                             std::to_string(beyond) + " beyond the popup's " + std::to_string(kMostCards) +
                             " cards are not shown";
    VE::Debug::LogWarning(MakeManagedString(line.c_str()));
  }
  const int32_t pairs = int32_t(shown.size());
  // From 6 cards on there are two rows, the first taking the larger half: 7 cards give ceil(3.5) =
  // 4 and 3.
  const int32_t perRow = pairs >= kTwoRowPairs ? int32_t(std::ceil(float(pairs) * 0.5f)) : pairs;
  // Three cards start at 1 * -116 and stand at -116, 0 and 116. Four start at 2 * -116 + 48 = -184
  // and stand at -184, -68, 48 and 164.
  const float startX = std::floor(float(perRow) * 0.5f) * -kCardSpacing + (perRow % 2 == 0 ? kEvenRowShift : 0.0f);
  const float firstY = pairs < kTwoRowPairs ? kOneRowY : kTwoRowsY;
  // Two rows lie at y = 140 and 140 - 116 = 24; a single row lies at 76.
  const float secondY = firstY - kCardSpacing;
  if (!VE::Present(cardTemplate)) return;
  // With nothing to show the template shows no card of an earlier popup either.
  cardTemplate->get_gameObject()->SetActive(pairs > 0);
  if (pairs < 1) return;
  float x = startX, y = firstY, delay = kFirstDelay;
  for (int32_t i = 0; i < pairs; ++i) {
    // The first card is the template itself, so n cards need n - 1 copies. The copies are made
    // after the template got its tweens and bring their own along.
    RewardCell* card = cardTemplate;
    if (i > 0) {
      auto* copy = static_cast<VE::GameObject*>(VE::Object::Instantiate(cardTemplate->get_gameObject()));
      copy->get_transform()->SetParent(grid, false);
      card = copy->GetComponentGeneric<RewardCell>();
    }
    card->Show(shown[size_t(i)].first, shown[size_t(i)].second, false);
    VE::GameObject* object = card->get_gameObject();
    object->get_transform()->set_localPosition(VE::Vector3{x, y, 0.0f});
    // After the last card of the first row, x goes back to the start. With a single row this is
    // also the last card, and the new position goes unused.
    if (i == perRow - 1) {
      x = startX;
      y = secondY;
    } else {
      x += kCardSpacing;
    }
    if (Tarq::UIWidget* widget = object->GetComponentGeneric<Tarq::UIWidget>(); VE::Present(widget))
      widget->set_alpha(0.01f);
    Tarq::TweenScale* scale = GetOrAddTween<Tarq::TweenScale>(object);
    scale->from = VE::Vector3{3.0f, 3.0f, 0.0f};
    scale->to = VE::Vector3{1.0f, 1.0f, 0.0f};
    PlayOnceFromStart(scale, delay, 0.3f);
    Tarq::TweenAlpha* alpha = GetOrAddTween<Tarq::TweenAlpha>(object);
    alpha->from = 0.01f;
    alpha->to = 1.0f;
    // The fade takes just 0.01 s, so the card appears almost at once while the scale shrinks from
    // 3 to 1 over 0.3 s.
    PlayOnceFromStart(alpha, delay, 0.01f);
    // Cards start 0.2 s apart: at 0.3, 0.5, 0.7 s and so on, running on across both rows.
    delay += kDelayStep;
  }
}

}  // namespace Game
