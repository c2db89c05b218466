/*
 * Supplies the guide steps with object lifting, pointing, clipping and hint texts on top of the
 * shared GuideOverlay. A step lifts an object under the overlay's highlight parent, keeps the
 * returned former parent, and hands it back to PutBack or MoveBack on leaving. Pointing goes from
 * a world position through the battle camera to pointer, spot and frame commands, with sizes
 * brought into the overlay's pixels on the way. Clipping is state of the one highlight parent, so
 * it affects all objects lifted at that time until UnclipLifted is called.
 */
#include "Game/Guide/GuideSteps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Guide/GuideRects.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game::guide_steps {

VE::Vector3 ScreenOffset(VE::Vector3 world, VE::Vector3 offset) {
  BattleCamera* camera = BattleCamera::Current();
  return VE::Present(camera) ? camera->OffsetInScreenSpace(world, offset) : world;
}

VE::GameObject* MoveAboveMask(VE::Component* target) {
  if (!VE::Present(target)) RuntimeApi::RaiseNullReferenceException("a guide step lifts an object that is not there");
  VE::Transform* transform = target->get_transform();
  // The parent must be read before SetParent replaces it. Lifting an object that is already lifted
  // returns the highlight parent itself, so a caller must keep the result of the first lift. An
  // object at the scene root gives null.
  VE::Transform* parent = transform->get_parent();
  VE::GameObject* former = parent ? parent->get_gameObject() : nullptr;
  transform->SetParent(GuideOverlay::GetHighlightParent()->get_transform(), true);
  return former;
}

void MoveBack(VE::Component* target, VE::GameObject* parent) {
  if (!VE::Present(target))
    RuntimeApi::RaiseNullReferenceException("a guide step puts back an object that is not there");
  // A null parent puts the object at the scene root, which matches the null MoveAboveMask returns
  // for an object that had no parent.
  target->get_transform()->SetParent(VE::Present(parent) ? parent->get_transform() : nullptr, true);
}

VE::GameObject* Lift(VE::Component* target) {
  VE::GameObject* former = MoveAboveMask(target);
  // Reactivation follows the move, so the widgets rebuild under their new parent. A missing target
  // raises before this point and leaves the root untouched.
  GameRoot::Reactivate();
  return former;
}

void PutBack(VE::Component* target, VE::GameObject* parent) {
  MoveBack(target, parent);
  GameRoot::Reactivate();
}

void PointAt(VE::Vector3 world) {
  // The offset is zero, so the call serves only for the camera's handling of the point; without a
  // battle camera the world point is used unchanged.
  const VE::Vector3 p = ScreenOffset(world, VE::Vector3{0.0f, 0.0f, 0.0f});
  guide_commands::Direct::Pointer(p);
  guide_commands::Direct::Spot(p);
}

namespace {
// Design pixels between the pointer's foot and the card name it stands over.
constexpr float kPointerNameGap = 2.0f;

// The world point the pointer stands at over a unit card: the card's middle, raised until the
// pointer (hanging from its point by its height) ends above the card's name.
VE::Vector3 PointerOverCard(UnitCard* card, VE::Vector3 at) {
  GuideOverlay* overlay = GuideOverlay::GetInstance();
  // Without an overlay pointer or a visible name there is nothing to keep clear of, and the card's
  // own point is returned.
  if (!overlay || !VE::Present(overlay->pointer) || !VE::Present(card->nameLabel) ||
      !card->nameLabel->get_gameObject()->get_activeInHierarchy())
    return at;
  VE::Transform* pointerParent = overlay->pointer->get_transform()->get_parent();
  // The gap and the pointer's height are in pixels while the label's corners are in world units;
  // the vertical scale of the pointer's parent converts between them.
  const float scale = VE::Present(pointerParent) ? pointerParent->get_lossyScale().y : 1.0f;
  ManagedArrayOf<VE::Vector3>* corners = card->nameLabel->GetWorldCorners();
  // All corners are compared, so the highest one is found whatever their order or the label's
  // rotation.
  float nameTop = (*corners)[0].y;
  for (int32_t i = 1; i < corners->Length(); ++i) nameTop = std::max(nameTop, (*corners)[size_t(i)].y);
  const float foot = nameTop + kPointerNameGap * scale;
  const float height = float(overlay->pointer->GetHeight()) * scale;
  // The point is only ever raised. With the name's top at 100, scale 0.5 and a pointer 40 high,
  // the foot is at 101 and the point at 121; a card middle at 130 would stay at 130.
  at.y = std::max(at.y, foot + height);
  return at;
}
}  // namespace

bool SpotSizeOver(VE::Transform* target, float halo, VE::Vector2& size) {
  auto* widget = target->get_gameObject()->GetComponentGeneric<Tarq::UIWidget>();
  // A unit card without a widget on its own object is measured by its frame; a widget on the
  // object itself takes precedence.
  if (auto* card = target->get_gameObject()->GetComponentGeneric<UnitCard>(); !VE::Present(widget) && VE::Present(card))
    widget = card->frame;
  if (!VE::Present(widget)) return false;
  // The widget's extent in its UI root's pixels (the overlay's), whatever scales lie between.
  auto* root = target->get_gameObject()->GetComponentInParentGeneric<Tarq::UIRoot>();
  // Without a UI root the target's own space is used for measuring.
  const GuideRect rect = guide_rects::RectIn(widget, VE::Present(root) ? root->get_transform() : target);
  // The halo is added on both sides of each axis: a 100 by 40 widget with a halo of 12 gives 124
  // by 64. The size is written only on success, so a caller must not use it after false.
  size = VE::Vector2{rect.x1 - rect.x0 + 2.0f * halo, rect.y1 - rect.y0 + 2.0f * halo};
  return true;
}

void PointAtTarget(VE::Component* target) {
  const VE::Vector3 at = target->get_transform()->get_position();
  // The cast gives null for anything but a unit card, and the pointer then shares the spot's
  // point. On a card only the pointer is raised, while the spot stays centred on the card's
  // position.
  auto* card = ManagedCast<UnitCard>(target);
  const VE::Vector3 p = ScreenOffset(at, VE::Vector3{0.0f, 0.0f, 0.0f});
  guide_commands::Direct::Pointer(
      VE::Present(card) ? ScreenOffset(PointerOverCard(card, at), VE::Vector3{0.0f, 0.0f, 0.0f}) : p);
  VE::Vector2 size{};
  if (SpotSizeOver(target->get_transform(), kSpotHalo, size))
    guide_commands::Direct::Spot(p, size);
  else
    guide_commands::Direct::Spot(p);
}

void ClipLifted(VE::Vector3 low, VE::Vector3 high) {
  auto* panel = ManagedCast<Tarq::UIPanel>(GuideOverlay::GetHighlightParent());
  if (!VE::Present(panel)) RuntimeApi::RaiseNullReferenceException("the guide overlay's highlight is no panel");
  VE::Transform* space = panel->get_transform();
  // The corners are converted to the panel's local space because the clip region is set there.
  const VE::Vector3 a = space->InverseTransformPoint(low), b = space->InverseTransformPoint(high);
  panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
  // SoftRect with a soft edge of zero cuts sharply at the rectangle's border.
  panel->set_softEdge(VE::Vector2{0.0f, 0.0f});
  // The region is a centre and a size, not two corners: local corners (-100, -50) and (300, 150)
  // give centre (100, 50) and size 400 by 200. The absolute values allow the corners in either
  // order.
  panel->set_baseClipRegion(
      VE::Vector4{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
}

void UnclipLifted() {
  auto* panel = ManagedCast<Tarq::UIPanel>(GuideOverlay::GetHighlightParent());
  // A missing panel is passed over here, unlike in ClipLifted, so clearing the clip does not fail
  // when the overlay is gone.
  if (VE::Present(panel)) panel->SetClippingMode(Tarq::UIDrawCall::Clipping::None);
}

void FrameAround(VE::Vector3 low, VE::Vector3 high) {
  GuideOverlay* overlay = GuideOverlay::GetInstance();
  VE::Transform* parent =
      overlay && VE::Present(overlay->frame) ? overlay->frame->get_transform()->get_parent() : nullptr;
  // The frame's size is set in its parent's units, so world lengths are divided by that scale: 2
  // world units at scale 0.01 become 200. Without a frame or parent the scale is taken as 1.
  const VE::Vector3 scale = VE::Present(parent) ? parent->get_lossyScale() : VE::Vector3{1.0f, 1.0f, 1.0f};
  const VE::Vector3 middle{(low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f};
  guide_commands::Direct::Frame(ScreenOffset(middle, VE::Vector3{0.0f, 0.0f, 0.0f}),
                                VE::Vector2{std::fabs(high.x - low.x) / scale.x, std::fabs(high.y - low.y) / scale.y});
}

bool LeaderOnOverlay(BattleParticipant* participant, VE::Vector3& at) {
  BattleCamera* camera = BattleCamera::Current();
  // The negated comparison rejects a ratio of zero and also one that is not a number.
  if (!participant || !VE::Present(participant->mainUnit) || !(participant->GetHpRatio() > 0.0f) ||
      !VE::Present(camera) || !VE::Present(camera->pointerCamera))
    return false;
  // The field's camera: the sprite lens's, or the plain camera on the battle camera's object.
  VE::Camera* world = VE::Present(camera->spriteCamera) ? camera->spriteCamera->get_EngineCamera()
                                                        : camera->GetComponentGeneric<VE::Camera>();
  if (!VE::Present(world)) return false;
  // The leader is seen by the field's camera and the overlay by another, so the position goes to
  // screen coordinates through the first and back to world through the second. The output is
  // written only here, after every check has passed.
  at = camera->pointerCamera->ScreenToWorldPoint(
      world->WorldToScreenPoint(participant->mainUnit->get_transform()->get_position()));
  return true;
}

ManagedString* Text(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

ManagedString* UnitText(const char* key, int32_t unit) {
  // Two lookups are needed: the unit's number fills the name key's format, and the text found
  // under that key then fills the hint. For unit 7 the hint shows the localised name, not the 7.
  ManagedString* name = Tarq::Localization::Get(
      MakeManagedString(FillBraces(game_content::texts::kUnitNameKeyFormat, {std::to_string(unit)}).c_str()));
  auto* values = ManagedArrayOf<ManagedObject*>::New(1);
  (*values)[0] = reinterpret_cast<ManagedObject*>(name);
  return Tarq::Localization::Format(MakeManagedString(key), values);
}

HomeScreen* Home() {
  HomeScreen* home = HomeScreen::GetInstance();
  if (!home) RuntimeApi::RaiseNullReferenceException("the guide finds no home screen");
  return home;
}

UnitCollectionScreen* HomeCollection() {
  // A panel of another type gives null from the cast and fails in the same way as a missing one.
  auto* panel = ManagedCast<UnitCollectionScreen>(Home()->collectionPanel);
  if (!VE::Present(panel)) RuntimeApi::RaiseNullReferenceException("the guide finds no unit collection panel");
  return panel;
}

VE::Transform* DetailActionButton() {
  // The button is taken from the detail panel visible now, so a step must ask for it after the
  // panel has opened.
  UnitDetailPanel* panel = HomeCollection()->GetVisibleDetailPanel();
  if (!VE::Present(panel) || !VE::Present(panel->chooseButton))
    RuntimeApi::RaiseNullReferenceException("no detail panel is shown");
  return panel->chooseButton->get_transform();
}

bool ServerOpen() {
  GameServerClient* client = GameServerClient::GetInstance();
  // A missing client counts as a closed connection instead of a failure, so this can be asked
  // before any client exists.
  return VE::Present(client) && client->IsConnected();
}

}  // namespace Game::guide_steps
