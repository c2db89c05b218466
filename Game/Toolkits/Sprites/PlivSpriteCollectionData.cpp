/*
 * Serves the built sprite data at run time: entries, materials and textures. Most lookups first go
 * through Resolve, which picks the collection itself or a platform variant, remembers the choice
 * and prepares its materials. Preparation may clone materials and decode textures, and the destroy
 * methods release those copies again. A non-null materialCopies marks a collection as prepared, so
 * setting it to null makes the next Resolve prepare it afresh.
 */
#include "Game/Toolkits/Sprites/PlivSpriteCollectionData.h"

#include <string>

#include "Game/Toolkits/Sprites/PlivCollectionBuilder.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"

namespace Pliv {
namespace VE = VeltoEngine;

ManagedArrayOf<int32_t>* PlivSpriteEntry::NewQuadTriangles() {
  auto* triangles = ManagedArrayOf<int32_t>::New(6);
  // Two triangles, 0-3-1 and 2-3-0, share the edge between corners 0 and 3 and together cover the
  // quad.
  const int32_t order[6] = {0, 3, 1, 2, 3, 0};
  for (size_t i = 0; i < 6; ++i) (*triangles)[i] = order[i];
  return triangles;
}

void PlivSpriteEntry::Ctor() {
  secondaryUvs = ManagedArrayOf<VE::Vector2>::New(0);
  // Each entry gets an index array of its own, so changing one entry's triangles leaves the others
  // alone.
  triangles = NewQuadTriangles();
  sourceRegion = ManagedArrayOf<int32_t>::New(5);
  shapes = ManagedArrayOf<PlivEntryShape*>::New(0);
  polygonOutlines = ManagedArrayOf<PlivOutline2D*>::New(0);
  edgeOutlines = ManagedArrayOf<PlivOutline2D*>::New(0);
  points = ManagedArrayOf<PlivSpritePoint*>::New(0);
}

// Translates the camera's lens into a collection size. Perspective uses a fixed 100 pixels per
// world unit. Orthographic by view height takes the half height and the native height: 5 and 1080
// give size 5 at height 1080. Combinations not handled here keep what Make set up.
PlivCollectionSize* PlivCollectionSize::ForCamera(PlivCamera* camera) {
  PlivCollectionSize* size = Make();
  if (!camera) RuntimeApi::RaiseNullReferenceException();
  PlivLensSettings* s = camera->GetLensSettings();
  if (!s) RuntimeApi::RaiseNullReferenceException();
  if (s->projection == LensProjection::Perspective) {
    size->kind = PlivSizing::PixelsPerWorldUnit;
    size->pixelsPerWorldUnit = 100.0f;
  } else if (s->projection == LensProjection::Orthographic) {
    if (s->sizing == LensSizing::ByViewHeight) {
      size->kind = PlivSizing::Explicit;
      size->orthographicSize = s->halfViewHeight;
      size->height = float(camera->nativeHeight);
    } else if (s->sizing == LensSizing::ByPixelsPerWorldUnit) {
      size->kind = PlivSizing::PixelsPerWorldUnit;
      size->pixelsPerWorldUnit = s->pixelsPerWorldUnit;
    }
  }
  return size;
}

// --- PlivSpriteCollectionData --------------------------------------------------------------------

void PlivSpriteCollectionData::Ctor() {
  textureCopies = ManagedArrayOf<VE::Texture2D*>::New(0);
  textureSources = ManagedArrayOf<VE::TextAsset*>::New(0);
  materialTextureSlots = ManagedArrayOf<int32_t>::New(0);
  textureFilter = 1;
  storedAssetName = MakeManagedString("");
  orthoSizeReciprocal = 1.0f;
  pixelHalfHeight = 1.0f;
  sourceKey = MakeManagedString("");
}

// The result is cached in platformVariant, so the choice and any load happen once. After a failed
// load the base collection is what gets cached, and the load is not tried again until
// ReleasePlatformVariant clears it.
PlivSpriteCollectionData* PlivSpriteCollectionData::Resolve() {
  if (!Present(platformVariant)) {
    if (!hasPlatformVariants) {
      platformVariant = this;
    } else {
      ManagedString* id = PlivSystemSettings::PlatformVariantId(platformNames, platformAssetIds);
      platformVariant = PlivSystemSettings::LoadByAssetId<PlivSpriteCollectionData*>(id);
      if (!Present(platformVariant)) {
        // A variant that cannot be loaded: the base collection stands in, reported once per try.
        VE::Debug::LogError(MakeManagedString(
            "PlivSpriteCollectionData: the platform variant '" + RuntimeApi::StringToUTF8(id) + "' of '" +
            RuntimeApi::StringToUTF8(get_name()) + "' could not be loaded; using the base collection"));
        platformVariant = this;
      }
    }
  }
  // Called on each Resolve; Prepare returns at once when the work is already done.
  platformVariant->Prepare();
  return platformVariant;
}

void PlivSpriteCollectionData::BuildNameIndex() {
  // Built once and then reused, so entries renamed or replaced afterwards are not picked up while
  // the index exists.
  if (nameIndex) return;
  const int32_t count = Len(entries);
  nameIndex = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, int32_t>>(count);
  for (int32_t i = 0; i < count; ++i) {
    PlivSpriteEntry* entry = At(entries, i);
    if (!entry) RuntimeApi::RaiseNullReferenceException();
    // Setting instead of adding lets names repeat: the entry with the highest index wins. Entries
    // without a name cannot be found by name.
    if (entry->spriteName) nameIndex->set_Item(entry->spriteName, i);
  }
}

int32_t PlivSpriteCollectionData::GetSpriteIndexByName(ManagedString* name, int32_t fallback) {
  PlivSpriteCollectionData* resolved = Resolve();
  resolved->BuildNameIndex();
  int32_t index = 0;
  // The null test comes first because a dictionary lookup with a null key throws.
  if (name && resolved->nameIndex->TryGetValue(name, index)) return index;
  return fallback;
}

PlivSpriteEntry* PlivSpriteCollectionData::GetSpriteByName(ManagedString* name) {
  const int32_t index = GetSpriteIndexByName(name, -1);
  // The index belongs to the resolved collection, so the entry must be read from there and not
  // from this object's own array.
  return index == -1 ? nullptr : At(Resolve()->entries, index);
}

// Returns the first entry with a non-empty name, passing over null entries, or -1 when there is
// none.
int32_t PlivSpriteCollectionData::FirstValidIndex() {
  PlivSpriteCollectionData* resolved = Resolve();
  for (int32_t i = 0; i < Len(resolved->entries); ++i) {
    PlivSpriteEntry* entry = At(resolved->entries, i);
    if (entry && entry->spriteName && RuntimeApi::GetStringLength(entry->spriteName) != 0) return i;
  }
  return -1;
}

PlivSpriteEntry* PlivSpriteCollectionData::FirstValidEntry() {
  const int32_t index = FirstValidIndex();
  return index < 0 ? nullptr : At(Resolve()->entries, index);
}

bool PlivSpriteCollectionData::IsValidSpriteIndex(int32_t index) {
  PlivSpriteCollectionData* resolved = Resolve();
  if (index < 0 || index >= Len(resolved->entries)) return false;
  return At(resolved->entries, index)->IsValid();
}

// Gives each entry the position of its material in the materials array. Prepare later uses that
// position to choose the entry's live material.
void PlivSpriteCollectionData::ResolveMaterialSlots() {
  PlivSpriteCollectionData* resolved = Resolve();
  if (resolved->materialSlotsResolved) return;
  int32_t first = -1;
  const int32_t count = Len(resolved->materials);
  for (int32_t i = 0; i < count && first < 0; ++i)
    if (Present(At(resolved->materials, i))) first = i;
  // Returns without setting materialSlotsResolved, so a later call searches again and logs again
  // if there is still no material.
  if (first < 0) {
    VE::Debug::LogError(MakeManagedString("PlivSpriteCollectionData: '" +
                                          RuntimeApi::StringToUTF8(resolved->get_name()) +
                                          "' has no material to give its sprites"));
    return;
  }
  for (int32_t e = 0; e < Len(resolved->entries); ++e) {
    PlivSpriteEntry* entry = At(resolved->entries, e);
    // Starts from the first present material, which stays in force when the entry's own is missing
    // or not listed. With materials A and B, an entry using B gets slot 1 and one using an
    // unlisted C gets slot 0.
    int32_t slot = first;
    // The first listed position of the entry's material (none listed: the first present one).
    for (int32_t i = 0; i < count; ++i)
      if (Present(entry->material) && VE::Object::OperatorEqual(At(resolved->materials, i), entry->material)) {
        slot = i;
        break;
      }
    entry->materialSlot = slot;
  }
  resolved->materialSlotsResolved = true;
}

void PlivSpriteCollectionData::Prepare() {
  // An array of length 0 also counts as prepared, so a collection without materials does not
  // repeat this work.
  if (materialCopies) return;
  if (!entries) entries = ManagedArrayOf<PlivSpriteEntry*>::New(0);
  if (!materials) materials = ManagedArrayOf<VE::Material*>::New(0);
  materialCopies = ManagedArrayOf<VE::Material*>::New(materials->Length());
  // Without copying, materialCopies holds the original materials. DestroyMaterialCopies therefore
  // checks copyMaterials before it destroys what is in the array.
  if (!copyMaterials) {
    for (int32_t j = 0; j < materials->Length(); ++j) (*materialCopies)[size_t(j)] = (*materials)[size_t(j)];
    for (int32_t i = 0; i < entries->Length(); ++i) At(entries, i)->liveMaterial = At(entries, i)->material;
    return;
  }
  bool decoded = false;
  // Textures stored as raw image bytes are decoded into new texture objects, which this collection
  // then has to destroy itself.
  if (Len(textureSources) > 0) {
    textureCopies = ManagedArrayOf<VE::Texture2D*>::New(textureSources->Length());
    for (int32_t j = 0; j < textureSources->Length(); ++j) {
      auto* texture = RuntimeApi::New<VE::Texture2D>(4, 4, VE::TextureFormat(5), textureMipmaps);
      texture->LoadImageReadable(At(textureSources, j)->get_bytes());
      (*textureCopies)[size_t(j)] = texture;
      texture->set_filterMode(VE::FilterMode(textureFilter));
      texture->Apply(textureMipmaps, true);
    }
    decoded = true;
  }
  for (int32_t j = 0; j < materials->Length(); ++j) {
    VE::Material* copy = VE::Object::InstantiateGeneric<VE::Material>((*materials)[size_t(j)]);
    (*materialCopies)[size_t(j)] = copy;
    if (decoded) {
      // The slot table maps a material index to a decoded texture, so materials can share one: a
      // table of 0, 0, 1 gives the third material the second texture. With no table, all materials
      // use texture 0.
      const int32_t slot = Len(materialTextureSlots) == 0 ? 0 : At(materialTextureSlots, j);
      copy->SetMainTexture(At(textureCopies, slot));
    }
  }
  for (int32_t i = 0; i < entries->Length(); ++i) {
    PlivSpriteEntry* entry = At(entries, i);
    // materialCopies runs parallel to materials, so materialSlot must be a valid index into that
    // array.
    entry->liveMaterial = At(materialCopies, entry->materialSlot);
  }
}

// Resolves first, so the textures of the variant in use are unloaded. The material and texture
// copies are destroyed as well, and the next Resolve prepares them anew.
void PlivSpriteCollectionData::UnloadTextures() {
  PlivSpriteCollectionData* resolved = Resolve();
  for (int32_t i = 0; i < Len(resolved->textures); ++i) {
    auto* texture = ManagedCastChecked<VE::Texture2D>(At(resolved->textures, i));
    VE::Resources::UnloadAsset(texture);
  }
  resolved->DestroyMaterialCopies();
  resolved->DestroyTextureCopies();
}

void PlivSpriteCollectionData::DestroyMaterialCopies() {
  if (copyMaterials && materialCopies)
    for (int32_t i = 0; i < materialCopies->Length(); ++i)
      VE::Object::DestroyImmediateKeepAssets((*materialCopies)[size_t(i)]);
  // Set to null even when nothing was destroyed, because that is what lets Prepare run again.
  materialCopies = nullptr;
}

void PlivSpriteCollectionData::DestroyTextureCopies() {
  if (textureCopies)
    for (int32_t i = 0; i < textureCopies->Length(); ++i)
      VE::Object::DestroyImmediateKeepAssets((*textureCopies)[size_t(i)]);
  // Leaves an empty array in place of null, the same state the constructor sets up.
  textureCopies = ManagedArrayOf<VE::Texture2D*>::New(0);
}

void PlivSpriteCollectionData::ReleasePlatformVariant() {
  // The variant can be this very object, in which case the call below already covers its texture
  // copies.
  if (Present(platformVariant) && VE::Object::OperatorNotEqual(platformVariant, this))
    platformVariant->DestroyTextureCopies();
  DestroyTextureCopies();
  // Forgetting both the variant and the prepared materials makes the next Resolve choose and
  // prepare again.
  if (Present(platformVariant)) platformVariant = nullptr;
  materialCopies = nullptr;
}

void PlivSpriteCollectionData::OnDestroy() {
  // A collection created at run time owns its materials and destroys the originals. Otherwise just
  // the copies made by Prepare are destroyed, and the originals are left alone.
  if (createdAtRuntime) {
    if (materials)
      for (int32_t i = 0; i < materials->Length(); ++i) VE::Object::DestroyImmediateKeepAssets((*materials)[size_t(i)]);
  } else if (copyMaterials) {
    if (materialCopies)
      for (int32_t i = 0; i < materialCopies->Length(); ++i)
        VE::Object::DestroyImmediateKeepAssets((*materialCopies)[size_t(i)]);
    materialCopies = ManagedArrayOf<VE::Material*>::New(0);
    DestroyTextureCopies();
  }
  ReleasePlatformVariant();
}

PlivSpriteCollectionData* PlivSpriteCollectionData::CreateFromTextureRegionsBody(VE::Texture* texture,
                                                                                 PlivCollectionSize* size,
                                                                                 ManagedArrayOf<ManagedString*>* names,
                                                                                 ManagedArrayOf<VE::Rect>* regions,
                                                                                 ManagedArrayOf<VE::Vector2>* anchors) {
  // Checked up front because the texture's width and height are read for the builder call.
  if (!texture) RuntimeApi::RaiseNullReferenceException();
  return PlivCollectionBuilder::BuildFromRegions(nullptr, texture, size, names, regions, nullptr, anchors,
                                                 texture->get_width(), texture->get_height(), nullptr);
}

PlivSpriteCollectionData* PlivSpriteCollectionData::CreateFromPackerTextBody(PlivCollectionSize* size,
                                                                             ManagedString* text,
                                                                             VE::Texture* texture) {
  return PlivCollectionBuilder::BuildFromPackerText(size, text, texture);
}

void PlivSpriteCollectionData::StaticCtor() { s_ToolkitName = MakeManagedString("Sprite Forge"); }

}  // namespace Pliv
