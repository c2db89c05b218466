/*
 * Holds the editable source settings of a sprite collection, with the code to copy, compare and
 * upgrade them. Copies duplicate outlines, regions and attach points record by record but share
 * asset references such as textures. Comparison follows the same structure, so a copy can be
 * checked against its source by value. Collections stored with an older version number are brought
 * up to date in steps, each one guarded by that number.
 */
#include "Game/Toolkits/Sprites/PlivSpriteCollection.h"

#include <string>

#include "Managed/Engine/Debug.h"

namespace Pliv {
namespace VE = VeltoEngine;

// Builds a new point array, so the two outlines can be edited apart.
void PlivColliderOutline::CopyFrom(PlivColliderOutline* source) {
  closed = source->closed;
  points = ManagedArrayOf<VE::Vector2>::New(Len(source->points));
  for (int32_t i = 0; i < points->Length(); ++i) (*points)[size_t(i)] = (*source->points)[size_t(i)];
}

// Points are compared in order: the same shape listed from another starting vertex counts as
// different. The lengths are checked first, which keeps the loop inside both arrays.
bool PlivColliderOutline::CompareTo(PlivColliderOutline* other) {
  if (closed != other->closed || Len(points) != Len(other->points)) return false;
  for (int32_t i = 0; i < points->Length(); ++i)
    if (VE::Vector2::OperatorNotEqual((*points)[size_t(i)], (*other->points)[size_t(i)])) return false;
  return true;
}

bool PlivSourceRegion::CompareTo(PlivSourceRegion* other) {
  return ManagedStrings::Equals(name, other->name) && kind == other->kind &&
         VE::Vector2::OperatorEqual(origin, other->origin) && VE::Vector2::OperatorEqual(extent, other->extent) &&
         value == other->value;
}

namespace {
// Element-by-element copies of the settings' outline arrays and record lists, and their
// comparisons by length and element equality.
ManagedArrayOf<PlivColliderOutline*>* CopyOutlines(ManagedArrayOf<PlivColliderOutline*>* source) {
  // Null stays null and an empty array stays empty. SameOutlines tells the two apart, so the
  // distinction has to survive a copy.
  if (!source) return nullptr;
  auto* copy = ManagedArrayOf<PlivColliderOutline*>::New(source->Length());
  for (int32_t i = 0; i < source->Length(); ++i) {
    auto* outline = RuntimeApi::New<PlivColliderOutline>();
    outline->CopyFrom((*source)[size_t(i)]);
    (*copy)[size_t(i)] = outline;
  }
  return copy;
}
bool SameOutlines(ManagedArrayOf<PlivColliderOutline*>* a, ManagedArrayOf<PlivColliderOutline*>* b) {
  // When either side is null, they are equal only if both are; null and an empty array differ.
  if (!a || !b) return a == b;
  if (a->Length() != b->Length()) return false;
  for (int32_t i = 0; i < a->Length(); ++i)
    if (!(*a)[size_t(i)]->CompareTo((*b)[size_t(i)])) return false;
  return true;
}
// Record needs a CopyFrom method, just as SameList needs CompareTo. The list and its records are
// new objects.
template <class Record>
System::Collections::Generic::List<Record*>* CopyList(System::Collections::Generic::List<Record*>* source) {
  if (!source) return nullptr;
  auto* copy = RuntimeApi::New<System::Collections::Generic::List<Record*>>();
  for (int32_t i = 0; i < source->get_Count(); ++i) {
    auto* record = RuntimeApi::New<Record>();
    record->CopyFrom(source->get_Item(i));
    copy->Add(record);
  }
  return copy;
}
template <class Record>
bool SameList(System::Collections::Generic::List<Record*>* a, System::Collections::Generic::List<Record*>* b) {
  if (!a || !b) return a == b;
  if (a->get_Count() != b->get_Count()) return false;
  for (int32_t i = 0; i < a->get_Count(); ++i)
    if (!a->get_Item(i)->CompareTo(b->get_Item(i))) return false;
  return true;
}
}  // namespace

// Lists and outline arrays start empty instead of null. This matters to ValueEquals, which treats
// null and empty as different.
void PlivTextureSettings::Ctor() {
  name = MakeManagedString("");
  scale = VE::Vector3{1, 1, 1};
  padding = 4;
  outlines = ManagedArrayOf<PlivColliderOutline*>::New(0);
  sliceWidth = sliceHeight = 64;
  regions = RuntimeApi::New<System::Collections::Generic::List<PlivSourceRegion*>>();
  polygonOutlines = ManagedArrayOf<PlivColliderOutline*>::New(0);
  colliderDivisions = 1;
  attachPoints = RuntimeApi::New<System::Collections::Generic::List<PlivSpritePoint*>>();
}

// The plain values of the settings, in field order: one list both the copy and the comparison walk.
// clang-format off
#define PLIV_TEXTURE_SETTING_VALUES(X)                                                                                \
  X(additive) X(trimmed) X(padding) X(sliceWidth) X(sliceHeight) X(extractRegion) X(regionX) X(regionY) X(regionWidth) \
  X(regionHeight) X(regionId) X(customGeometry) X(anchor) X(anchorX) X(anchorY) X(overrideSettings) X(colliderType)  \
  X(physicsKind) X(boxMinX) X(boxMinY) X(boxMaxX) X(boxMaxY) X(colliderConvex) X(colliderSmooth) X(dice)            \
  X(diceUnitX) X(diceUnitY) X(diceFilter) X(padMode) X(materialId) X(fromSpriteSheet) X(sheetIndex) X(flipMode)     \
  X(colliderDivisions)
// clang-format on

void PlivTextureSettings::CopyFrom(PlivTextureSettings* source) {
  // The string and the two textures are taken over by reference; the outlines, regions and attach
  // points further down get copies of their own.
  name = source->name;
  scale = source->scale;
  texture = source->texture;
  normalMap = source->normalMap;
// A plain field missing from the list is silently neither copied nor compared, so new ones belong
// there. References, arrays and lists need their own lines in both methods instead.
#define PLIV_COPY(field) field = source->field;
  PLIV_TEXTURE_SETTING_VALUES(PLIV_COPY)
#undef PLIV_COPY
  outlines = CopyOutlines(source->outlines);
  polygonOutlines = CopyOutlines(source->polygonOutlines);
  regions = CopyList(source->regions);
  attachPoints = CopyList(source->attachPoints);
}

// Textures are compared as engine objects, not by their pixels. The walks through outlines and
// lists come last, so a difference in a simple value ends the comparison early.
bool PlivTextureSettings::ValueEquals(PlivTextureSettings* other) {
  if (!ManagedStrings::Equals(name, other->name) || VE::Vector3::OperatorNotEqual(scale, other->scale) ||
      VE::Object::OperatorNotEqual(texture, other->texture) ||
      VE::Object::OperatorNotEqual(normalMap, other->normalMap))
    return false;
#define PLIV_COMPARE(field) \
  if (field != other->field) return false;
  PLIV_TEXTURE_SETTING_VALUES(PLIV_COMPARE)
#undef PLIV_COMPARE
  return SameOutlines(outlines, other->outlines) && SameOutlines(polygonOutlines, other->polygonOutlines) &&
         SameList(regions, other->regions) && SameList(attachPoints, other->attachPoints);
}
#undef PLIV_TEXTURE_SETTING_VALUES

// Without both font data and a texture the font is shown as "Empty". Data named "Title" with no
// gradient texture gives "Title (no gradient)".
ManagedString* PlivSourceFont::DisplayName() {
  if (!Present(data) || !Present(texture)) return MakeManagedString("Empty");
  std::string text = RuntimeApi::StringToUTF8(data->get_name());
  if (!Present(gradientTexture)) text += " (no gradient)";
  return MakeManagedString(text);
}

// A shallow copy: both fonts refer to the same assets afterwards.
void PlivSourceFont::CopyFrom(PlivSourceFont* source) {
  data = source->data;
  texture = source->texture;
  gradientTexture = source->gradientTexture;
  fontData = source->fontData;
  fontAsset = source->fontAsset;
  material = source->material;
  useGradient = source->useGradient;
  useFullTexture = source->useFullTexture;
  charPadding = source->charPadding;
  scale = source->scale;
  gradientCount = source->gradientCount;
  texelScale = source->texelScale;
}

void PlivSpriteCollection::Ctor() {
  platforms = RuntimeApi::New<System::Collections::Generic::List<PlivAssetPlatform*>>();
  maxTextureWidth = maxTextureHeight = maxAtlasSize = 2048;
  allowMultipleAtlases = true;
  textureAssets = ManagedArrayOf<VE::TextAsset*>::New(0);
  // The legacy height and orthographic size still matter: UpgradeToCurrent passes them to
  // ApplyLegacy for collections of version 3 or lower.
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

// The steps build on each other and run from oldest to newest. Version 0 goes through all of them,
// versions 1 and 2 skip the options, and version 3 has just its size converted.
void PlivSpriteCollection::UpgradeToCurrent() {
  if (version == kCurrentVersion) return;
  VE::Debug::Log(MakeManagedString(RuntimeApi::StringToUTF8(get_name()) +
                                   ": upgrading the sprite collection source from version " + std::to_string(version)));
  if (version == 0) {
    // The new option is the reverse of the old one: optionA set gives 0, otherwise 1.
    optionB = optionA ? 0 : 1;
    optionC = true;
  }
  // Textures are matched to settings by position, so this runs only when both arrays have the same
  // length. Otherwise the legacy array is left in place.
  if (version < 3 && legacyTextures && textureSettings && legacyTextures->Length() == textureSettings->Length()) {
    for (int32_t i = 0; i < legacyTextures->Length(); ++i)
      (*textureSettings)[size_t(i)]->texture = (*legacyTextures)[size_t(i)];
    legacyTextures = nullptr;
  }
  if (version <= 3) {
    if (!size) RuntimeApi::RaiseNullReferenceException();
    size->ApplyLegacy(legacyUseCameraSettings, legacyOrthographicSize, float(legacyTargetHeight));
  }
  // Written last: if the missing size above raises, the old version number remains and a later
  // call tries the upgrade again.
  version = kCurrentVersion;
}

}  // namespace Pliv
