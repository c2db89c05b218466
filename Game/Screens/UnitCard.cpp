/*
 * Drives a unit's card and the popup that explains a unit. A card keeps the id it was last shown
 * with and hands it to its click handler, so its owner can tell which unit was tapped. It can also
 * wobble and slide, each through one tween held in a field; while that field is set, a repeated
 * start is ignored. The popup fills its texts from a unit definition and shows the same unit on a
 * card of its own.
 */
#include "Game/Screens/UnitCard.h"

#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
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
  Tarq::AddClick(get_gameObject(), [this](VE::GameObject* clicked) { OnCardClicked(clicked); });
}

void UnitCard::OnCardClicked(VE::GameObject* clicked) {
  if (onClick) onClick->Invoke(clicked, unitId);
}

void UnitCard::StartWobble() {
  if (VE::Present(wobbleTween)) return;
  Tarq::TweenRotation* tween = Tarq::TweenRotation::Begin(get_gameObject(), 0.2f, VE::Quaternion::Identity());
  // The card swings between -5 and 5 degrees about z until StopWobble; these ends replace the
  // identity target given to Begin.
  tween->from = VE::Vector3{0.0f, 0.0f, -5.0f};
  tween->to = VE::Vector3{0.0f, 0.0f, 5.0f};
  tween->style = Tarq::UITweenBase::Style::PingPong;
  wobbleTween = tween;
}

void UnitCard::StopWobble() {
  if (!VE::Present(wobbleTween)) return;
  VE::Object::DestroyImmediateKeepAssets(wobbleTween);
  wobbleTween = nullptr;
  // The swing can be cut off at any angle, so the card is set upright by hand.
  get_transform()->set_localRotation(VE::Quaternion::Identity());
}

void UnitCard::MoveFromTo(VE::Vector3 from, VE::Vector3 to, float duration) {
  if (VE::Present(moveTween)) return;
  // Only the end is passed to the tween, so the card has to stand at its start first.
  get_transform()->set_localPosition(from);
  moveTween = Tarq::TweenPosition::BeginLocal(get_gameObject(), duration, to);
  moveTween->SetOnFinishedCallback(
      System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { OnMoveFinished(); }));
}

// Runs when the tween ends, and also from ReturnCards to cut a move short; without a tween it does
// nothing. Clearing the field lets MoveFromTo accept the next move.
void UnitCard::OnMoveFinished() {
  if (!VE::Present(moveTween)) return;
  Tarq::TweenPosition* finished = moveTween;
  moveTween = nullptr;
  VE::Object::DestroyImmediateKeepAssets(finished);
}

}  // namespace Game

namespace Game {
namespace {
ManagedString* UnitText(const char* format, int32_t value) {
  return MakeManagedString(FillBraces(format, {std::to_string(value)}).c_str());
}
ManagedObject* BoxedFloat(float value) { return RuntimeApi::Box(ClassOf<float>(), &value); }
ManagedObject* BoxedInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
}  // namespace

void UnitInfoPopup::Start() { rootWidget = get_gameObject()->GetComponentGeneric<Tarq::UIWidget>(); }

float UnitInfoPopup::GetAlpha() { return VeltoEngine::Present(rootWidget) ? rootWidget->get_alpha() : 0.0f; }

void UnitInfoPopup::SetAlpha(float value) {
  if (VeltoEngine::Present(rootWidget)) rootWidget->set_alpha(value);
}

void UnitInfoPopup::Show(UnitDefinition* definition) {
  if (!definition) return;
  if (VeltoEngine::Present(nameLabel))
    nameLabel->SetText(Tarq::Localization::Get(UnitText(game_content::texts::kUnitNameKeyFormat, definition->id)));
  if (VeltoEngine::Present(descriptionLabel)) {
    auto* values = ManagedArrayOf<ManagedObject*>::New(11);
    // The order is a contract with the localised text, whose placeholders pick values by index, 0
    // to 10. A further value needs a larger array as well.
    ManagedObject** v = values->Data();
    v[0] = BoxedInt(definition->IncomeBonus());
    v[1] = BoxedInt(definition->SupplyCost());
    v[2] = BoxedInt(definition->Cost());
    v[3] = BoxedInt(definition->hitPoints);
    v[4] = BoxedInt(definition->armor);
    v[5] = UnitKindText(definition);
    v[6] = BoxedFloat(definition->moveSpeed);
    v[7] = BoxedInt(definition->AttackVsLight());
    v[8] = BoxedInt(definition->AttackVsArmoured());
    v[9] = BoxedFloat(definition->reach);
    v[10] = BoxedFloat(definition->attackRate);
    descriptionLabel->SetText(
        Tarq::Localization::Format(MakeManagedString(game_content::localisation::kUnitDescription), values));
  }
  if (VeltoEngine::Present(card)) card->ShowUnitCard(definition->id, 1, false);
}

}  // namespace Game
