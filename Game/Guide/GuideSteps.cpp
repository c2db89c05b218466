#include "Game/Guide/GuideSteps.h"

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Flow/Localization.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/UnitCollectionScreen.h"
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
  VE::Transform* parent = transform->get_parent();
  VE::GameObject* former = parent ? parent->get_gameObject() : nullptr;
  transform->SetParent(GuideOverlay::GetHighlightParent()->get_transform(), true);
  return former;
}

void MoveBack(VE::Component* target, VE::GameObject* parent) {
  if (!VE::Present(target))
    RuntimeApi::RaiseNullReferenceException("a guide step puts back an object that is not there");
  target->get_transform()->SetParent(VE::Present(parent) ? parent->get_transform() : nullptr, true);
}

VE::GameObject* Lift(VE::Component* target) {
  VE::GameObject* former = MoveAboveMask(target);
  GameRoot::Reactivate();
  return former;
}

void PutBack(VE::Component* target, VE::GameObject* parent) {
  MoveBack(target, parent);
  GameRoot::Reactivate();
}

void PointAt(VE::Vector3 world) {
  const VE::Vector3 p = ScreenOffset(world, VE::Vector3{0.0f, 0.0f, 0.0f});
  guide_commands::Direct::Pointer(p);
  guide_commands::Direct::Spot(p);
}

bool LeaderOnOverlay(BattleParticipant* participant, VE::Vector3& at) {
  BattleCamera* camera = BattleCamera::Current();
  if (!participant || !VE::Present(participant->mainUnit) || !(participant->GetHpRatio() > 0.0f) ||
      !VE::Present(camera) || !VE::Present(camera->pointerCamera))
    return false;
  // The field's camera: the sprite lens's, or the plain camera on the battle camera's object.
  VE::Camera* world = VE::Present(camera->spriteCamera) ? camera->spriteCamera->get_EngineCamera()
                                                        : camera->GetComponentGeneric<VE::Camera>();
  if (!VE::Present(world)) return false;
  at = camera->pointerCamera->ScreenToWorldPoint(
      world->WorldToScreenPoint(participant->mainUnit->get_transform()->get_position()));
  return true;
}

ManagedString* Text(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

HomeScreen* Home() {
  HomeScreen* home = HomeScreen::GetInstance();
  if (!home) RuntimeApi::RaiseNullReferenceException("the guide finds no home screen");
  return home;
}

UnitCollectionScreen* HomeCollection() {
  auto* panel = ManagedCast<UnitCollectionScreen>(Home()->collectionPanel);
  if (!VE::Present(panel)) RuntimeApi::RaiseNullReferenceException("the guide finds no unit collection panel");
  return panel;
}

VE::Transform* DetailActionButton() {
  UnitDetailPanel* panel = HomeCollection()->GetVisibleDetailPanel();
  if (!VE::Present(panel) || !VE::Present(panel->chooseButton))
    RuntimeApi::RaiseNullReferenceException("no detail panel is shown");
  return panel->chooseButton->get_transform();
}

bool ServerOpen() {
  GameServerClient* client = GameServerClient::GetInstance();
  return VE::Present(client) && client->IsConnected();
}

}  // namespace Game::guide_steps
