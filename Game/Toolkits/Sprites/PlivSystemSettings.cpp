/*
 * Holds the shared sprite settings object and the lookups that depend on it. Both instance getters
 * try the stored asset first through one loader; one creates a default object when that fails, the
 * other gives null. The platform lookup starts from the shared instance, while the resource lookup
 * searches the entries of the object it is called on. A resource name found there can be handed to
 * the holder loader, which unwraps the real asset. Variant choice depends only on the current
 * platform string and the two arrays passed in.
 */
#include "Game/Toolkits/Sprites/PlivSystemSettings.h"

#include <iterator>
#include <string>

#include "Game/Toolkits/Sprites/PlivHelpers.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Pliv {
namespace {
// The default asset platforms, in order, with their scales.
constexpr struct {
  const char* name;
  float scale;
} kDefaultPlatforms[] = {{"1x", 1.0f}, {"2x", 2.0f}, {"4x", 4.0f}};

// The result can be missing, so both getters test it with ImplicitToBool before relying on it.
PlivSystemSettings* LoadSettingsAsset() {
  VeltoEngine::Object* loaded = VeltoEngine::Resources::Load(MakeManagedString(PlivSystemSettings::kResourcePath),
                                                             VeltoEngine::Object::TypeObjectOf<PlivSystemSettings>());
  return ManagedCast<PlivSystemSettings>(loaded);
}
}  // namespace

void PlivSystemSettings::Ctor() {
  assetPlatforms = ManagedArrayOf<PlivAssetPlatform*>::New(int32_t(std::size(kDefaultPlatforms)));
  for (size_t i = 0; i < std::size(kDefaultPlatforms); ++i) {
    auto* platform =
        RuntimeApi::New<PlivAssetPlatform>(MakeManagedString(kDefaultPlatforms[i].name), kDefaultPlatforms[i].scale);
    (*assetPlatforms)[i] = platform;
  }
  // Starts as an empty array rather than null, so a fresh object simply finds no entries.
  resourceEntries = ManagedArrayOf<PlivResourceEntry*>::New(0);
}
}  // namespace Pliv

namespace Pliv {
PlivSystemSettings* PlivSystemSettings::get_InstanceBody() {
  if (!VeltoEngine::Object::ImplicitToBool(s_Instance)) {
    // A static reference that tests false is loaded again here, so the getter recovers when the
    // earlier instance is gone.
    s_Instance = LoadSettingsAsset();
    if (!VeltoEngine::Object::ImplicitToBool(s_Instance))
      s_Instance = VeltoEngine::ScriptableObject::CreateInstanceGeneric<PlivSystemSettings>();
    VeltoEngine::Object::DontDestroyOnLoad(s_Instance);
  }
  return s_Instance;
}

// Never creates defaults, but does try to load. A failed load is not remembered, so the next call
// tries again.
PlivSystemSettings* PlivSystemSettings::get_InstanceIfLoadedBody() {
  if (!VeltoEngine::Object::ImplicitToBool(s_Instance)) s_Instance = LoadSettingsAsset();
  return VeltoEngine::Object::ImplicitToBool(s_Instance) ? s_Instance : nullptr;
}

void PlivSystemSettings::set_CurrentPlatformBody(ManagedString* value) {
  // Compares text, not pointers: setting an equal string keeps the one already stored.
  if (!ManagedStrings::Equals(currentPlatform, value)) currentPlatform = value;
}

PlivAssetPlatform* PlivSystemSettings::GetAssetPlatformBody(ManagedString* platformName) {
  PlivSystemSettings* settings = get_InstanceIfLoaded();
  if (!settings || !settings->assetPlatforms) return nullptr;
  for (int32_t i = 0; i < settings->assetPlatforms->Length(); ++i) {
    PlivAssetPlatform* platform = (*settings->assetPlatforms)[size_t(i)];
    if (platform && ManagedStrings::Equals(platform->name, platformName)) return platform;
  }
  return nullptr;
}

// Null means no entry matched. Empty slots are skipped, and the first of several entries with the
// same id wins.
ManagedString* PlivSystemSettings::ResourceNameFor(ManagedString* assetId) {
  if (!resourceEntries) return nullptr;
  for (int32_t i = 0; i < resourceEntries->Length(); ++i) {
    PlivResourceEntry* entry = (*resourceEntries)[size_t(i)];
    if (entry && ManagedStrings::Equals(entry->assetId, assetId)) return entry->resourceName;
  }
  return nullptr;
}

VeltoEngine::Object* PlivSystemSettings::LoadHolderTarget(ManagedString* resourceName) {
  std::string path = std::string(kHolderPrefix) + RuntimeApi::StringToUTF8(resourceName);
  VeltoEngine::Object* loaded = VeltoEngine::Resources::Load(MakeManagedString(path.c_str()),
                                                             VeltoEngine::Object::TypeObjectOf<PlivResourceHolder>());
  auto* holder = ManagedCast<PlivResourceHolder>(loaded);
  if (!VeltoEngine::Object::ImplicitToBool(holder)) return nullptr;
  return holder->target;
}
void PlivSystemSettings::StaticCtor() { currentPlatform = MakeManagedString(""); }

// With names {"1x", "2x"} and ids {"a", "b"}, platform "2x" gives "b", while "4x" matches nothing
// and falls back to slot 0, "a".
ManagedString* PlivSystemSettings::PlatformVariantIdBody(ManagedArrayOf<ManagedString*>* platformNames,
                                                         ManagedArrayOf<ManagedString*>* platformAssetIds) {
  ManagedString* current = currentPlatform;
  ManagedString* id = nullptr;
  if (platformNames)
    for (int32_t i = 0; i < platformNames->Length(); ++i)
      if (ManagedStrings::Equals((*platformNames)[size_t(i)], current)) {
        id = At(platformAssetIds, i);
        break;
      }
  // Also covers a matching platform whose id was left blank: the search has already stopped, so
  // slot 0 is used and later slots are not tried.
  if (!id || RuntimeApi::GetStringLength(id) == 0) id = At(platformAssetIds, 0);
  return id;
}

}  // namespace Pliv
