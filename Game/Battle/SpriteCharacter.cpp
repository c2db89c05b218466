#include "Game/Battle/SpriteCharacter.h"

#include "Game/Flow/PrefabPool.h"
#include "Managed/Engine/GameObject.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
// The prefab's sprite, or the runtime's null-reference failure.
Pliv::PlivBaseSprite* SpriteOf(Pliv::PlivBaseSprite* sprite) {
  if (!VE::Present(sprite)) RuntimeApi::RaiseNullReferenceException();
  return sprite;
}
}  // namespace

void SpriteCharacter::CacheComponents() {
  cachedTransform = get_transform();
  // A copy whose sprite field was not carried over finds the sprite on its own object.
  if (!VE::Present(sprite)) sprite = get_gameObject()->GetComponentGeneric<Pliv::PlivBaseSprite>();
}

void SpriteCharacter::SetPosition() {
  if (!VE::Present(cachedTransform)) CacheComponents();
  cachedTransform->set_position(VE::Vector3{x, y + height, y * 0.1f});
}

void SpriteCharacter::PlayAnimation(ManagedString* clipName) {
  if (VE::Present(animator)) animator->PlayByName(clipName);
}

void SpriteCharacter::SetAlpha(float alpha) {
  VE::Color colour = SpriteOf(sprite)->GetColor();
  colour.a = alpha;
  sprite->SetColor(colour);
}

VE::Vector3 SpriteCharacter::GetFacing() { return SpriteOf(sprite)->GetScale(); }

void SpriteCharacter::SetFacing(float facing) {
  SpriteOf(sprite)->SetScale(VE::Vector3{scaleFactor * facing, scaleFactor, 1.0f});
}

void SpriteCharacter::ReturnToPool() { PrefabPool::Release(get_gameObject()); }
}  // namespace Game
