#include "Game/Toolkits/Sprites/PlivSpriteCollection.h"

#include <string>

#include "Managed/Engine/Debug.h"

namespace Pliv {
namespace VE = VeltoEngine;

void PlivColliderOutline::CopyFrom(PlivColliderOutline* source) {
  closed = source->closed;
  points = ManagedArrayOf<VE::Vector2>::New(Len(source->points));
  for (int32_t i = 0; i < points->Length(); ++i) (*points)[size_t(i)] = (*source->points)[size_t(i)];
}

bool PlivColliderOutline::CompareTo(PlivColliderOutline* other) {
  if (closed != other->closed || Len(points) != Len(other->points)) return false;
  for (int32_t i = 0; i < points->Length(); ++i)
    if (VE::Vector2::OperatorNotEqual((*points)[size_t(i)], (*other->points)[size_t(i)])) return false;
  return true;
}

void PlivTextureSettings::CopyFrom(PlivTextureSettings* source) {
  name = source->name;
  texture = source->texture;
  scale = source->scale;
  padding = source->padding;
  outlines = ManagedArrayOf<PlivColliderOutline*>::New(Len(source->outlines));
  for (int32_t i = 0; i < outlines->Length(); ++i) {
    auto* copy = RuntimeApi::New<PlivColliderOutline>();
    copy->Ctor();
    copy->CopyFrom((*source->outlines)[size_t(i)]);
    (*outlines)[size_t(i)] = copy;
  }
}

bool PlivTextureSettings::ValueEquals(PlivTextureSettings* other) {
  if (!ManagedStrings::Equals(name, other->name) || VE::Object::OperatorNotEqual(texture, other->texture) ||
      VE::Vector3::OperatorNotEqual(scale, other->scale) || padding != other->padding || Len(outlines) != Len(other->outlines))
    return false;
  for (int32_t i = 0; i < outlines->Length(); ++i)
    if (!(*outlines)[size_t(i)]->CompareTo((*other->outlines)[size_t(i)])) return false;
  return true;
}

void PlivSpriteCollection::Ctor() {
  platforms = RuntimeApi::New<System::Collections::Generic::List<PlivAssetPlatform*>>();
  platforms->Ctor();
  maxTextureWidth = maxTextureHeight = maxAtlasSize = 2048;
  allowMultipleAtlases = true;
  textureAssets = ManagedArrayOf<VE::TextAsset*>::New(0);
  legacyTargetHeight = 640;
  legacyOrthographicSize = 10.0f;
  size = PlivCollectionSize::Standard();
  globalScale = VE::Vector2{1, 1};
  optionB = 1;
  filterMode = 1;
  padding = 1;
  spacing = 0.1f;
  atlasFormat = -1;
  mipLevels = 1;
  textureScale = 1.0f;
  assetName = MakeManagedString("");
}

void PlivSpriteCollection::UpgradeToCurrent() {
  if (version == kCurrentVersion) return;
  VE::Debug::Log(MakeManagedString(RuntimeApi::StringToUTF8(get_name()) + ": upgrading the sprite collection source from version " +
                                   std::to_string(version)));
  if (version == 0) {
    optionB = optionA ? 0 : 1;
    optionC = true;
  }
  if (version < 3 && legacyTextures && textureSettings && legacyTextures->Length() == textureSettings->Length()) {
    for (int32_t i = 0; i < legacyTextures->Length(); ++i) (*textureSettings)[size_t(i)]->texture = (*legacyTextures)[size_t(i)];
    legacyTextures = nullptr;
  }
  if (version <= 3) {
    if (!size) RuntimeApi::RaiseNullReferenceException();
    size->ApplyLegacy(legacyUseCameraSettings, legacyOrthographicSize, float(legacyTargetHeight));
  }
  version = kCurrentVersion;
}

}  // namespace Pliv
