/*
 * Turns a plain texture into a one-sprite collection at run time and shows it on the sprite
 * component of the same object. CreateFrom drops the previous collection, builds a new one on a
 * separate holder object and hands it to the sprite that EnsureSprite finds or adds. The generated
 * collection belongs to this component, so ReleaseCollection destroys its material and its holder,
 * both before a rebuild and from OnDestroy.
 */
#include "Game/Toolkits/Sprites/PlivSpriteFromTexture.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Transform.h"

namespace Pliv {
namespace VE = VeltoEngine;

void PlivSpriteFromTexture::CreateFrom(PlivCollectionSize* size, VE::Texture* source, SpritePivot where) {
  // The old collection goes first, so an absent texture leaves the component with no generated
  // collection and its stored settings unchanged.
  ReleaseCollection();
  if (!Present(source)) return;
  const int32_t w = source->get_width(), h = source->get_height();
  sizing->CopyFrom(size);
  texture = source;
  anchor = where;
  const std::string textureName = RuntimeApi::StringToUTF8(source->get_name());
  auto* holder = RuntimeApi::New<VE::GameObject>(MakeManagedString(kObjectPrefix + textureName));
  VE::Transform* t = holder->get_transform();
  t->set_localPosition(VE::Vector3{0, 0, 0});
  t->set_localRotation(VE::Quaternion::Identity());
  t->set_localScale(VE::Vector3{1, 1, 1});
  holder->set_hideFlags(VE::HideFlags::DontSave);
  auto* names = ManagedArrayOf<ManagedString*>::New(1);
  (*names)[0] = MakeManagedString(kSpriteName);
  auto* regions = ManagedArrayOf<VE::Rect>::New(1);
  (*regions)[0] = VE::Rect{0, 0, float(w), float(h)};
  // The anchor is in texels from the top-left corner: a 64 by 32 texture with a centred pivot
  // gives (32, 16).
  auto* anchors = ManagedArrayOf<VE::Vector2>::New(1);
  (*anchors)[0] = PlivSpriteGeometry::AnchorOffset(where, float(w), float(h));
  auto* rotated = ManagedArrayOf<bool>::New(1);
  generatedCollection =
      PlivCollectionBuilder::BuildFromRegions(holder, source, sizing, names, regions, nullptr, anchors, w, h, rotated);
  generatedCollection->displayName = MakeManagedString(kDisplayPrefix + textureName);
  if (VE::Material* material = At(generatedCollection->entries, 0)->material; Present(material)) {
    material->set_name(generatedCollection->displayName);
    material->set_hideFlags(VE::HideFlags(54));
  }
  EnsureSprite()->SetSpriteFromCollection(generatedCollection, 0);
}

PlivBaseSprite* PlivSpriteFromTexture::EnsureSprite() {
  if (Present(spriteCache)) return spriteCache;
  spriteCache = GetComponentGeneric<PlivBaseSprite>();
  if (!Present(spriteCache)) {
    VE::Debug::Log(MakeManagedString("PlivSpriteFromTexture: '" + RuntimeApi::StringToUTF8(get_name()) +
                                     "' has no sprite; adding a PlivSprite"));
    spriteCache = get_gameObject()->AddComponentGeneric<PlivSprite>();
  }
  return spriteCache;
}

void PlivSpriteFromTexture::ReleaseCollection() {
  if (!generatedCollection) return;
  // When the reference is set but its object is no longer present, nothing is destroyed and only
  // the reference is cleared.
  if (Present(generatedCollection)) {
    if (VE::Material* material = At(generatedCollection->entries, 0)->material; Present(material))
      VE::Object::DestroyImmediateKeepAssets(material);
    VE::Object::DestroyImmediateKeepAssets(generatedCollection->get_gameObject());
  }
  generatedCollection = nullptr;
}

void PlivSpriteFromTexture::OnDestroy() {
  ReleaseCollection();
  // The renderer may still hold the material just destroyed, so its slot is emptied afterwards.
  if (VE::Renderer* renderer = GetComponentGeneric<VE::Renderer>(); Present(renderer)) renderer->set_material(nullptr);
}

}  // namespace Pliv
