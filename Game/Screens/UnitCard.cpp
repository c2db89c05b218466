#include "Game/Screens/UnitCard.h"

#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Managed/Engine/Math/Quaternion.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;

void UnitCard::ShowUnitCard(int32_t id, int32_t isAvailable, bool leaderFrame) {
  unitId = id;
  RewardCell::Show(RuntimeApi::Box(ClassOf<int32_t>(), &id), 1, leaderFrame);
  available = isAvailable;
  const VE::Color colour = available ? VE::Color::White() : VE::Color::Grey();
  if (VE::Present(itemIcon)) itemIcon->SetColor(colour);
  if (VE::Present(frame)) frame->SetColor(colour);
}

void UnitCard::Start() {
  Tarq::UIEventListener* listener = Tarq::UIEventListener::GetOrAdd(get_gameObject());
  auto* click = System::MakeCallableDelegate<Tarq::UIEventListener::VoidCallback>([this](VE::GameObject* clicked) { OnCardClicked(clicked); });
  listener->onClick = static_cast<Tarq::UIEventListener::VoidCallback*>(RuntimeApi::DelegateCombine(listener->onClick, click));
}

void UnitCard::OnCardClicked(VE::GameObject* clicked) {
  if (onClick) onClick->Invoke(clicked, unitId);
}

void UnitCard::StartWobble() {
  if (VE::Present(wobbleTween)) return;
  Tarq::TweenRotation* tween = Tarq::TweenRotation::Begin(get_gameObject(), 0.2f, VE::Quaternion::Identity());
  tween->from = VE::Vector3{0.0f, 0.0f, -5.0f};
  tween->to = VE::Vector3{0.0f, 0.0f, 5.0f};
  tween->style = Tarq::UITweenBase::Style::PingPong;
  wobbleTween = tween;
}

void UnitCard::StopWobble() {
  if (!VE::Present(wobbleTween)) return;
  VE::Object::DestroyImmediateKeepAssets(wobbleTween);
  wobbleTween = nullptr;
  get_transform()->set_localRotation(VE::Quaternion::Identity());
}

void UnitCard::MoveFromTo(VE::Vector3 from, VE::Vector3 to, float duration) {
  if (VE::Present(moveTween)) return;
  get_transform()->set_localPosition(from);
  moveTween = Tarq::TweenPosition::BeginLocal(get_gameObject(), duration, to);
  moveTween->SetOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnMoveFinished(); }));
}

void UnitCard::OnMoveFinished() {
  if (!VE::Present(moveTween)) return;
  Tarq::TweenPosition* finished = moveTween;
  moveTween = nullptr;
  VE::Object::DestroyImmediateKeepAssets(finished);
}

}  // namespace Game
