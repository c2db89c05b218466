/*
 * Builds sprite animation libraries from text assets and keeps the outcome for each name, so a
 * name is loaded once at most. FindBody goes from the name to the text, from its atlas lines to
 * sprite collections shared through s_Atlases, and from its clip lines to clips whose frames point
 * into those collections. The finished library is a component on one holder object.
 * CollectionOfBody goes the other way, from a library back to a collection. StaticCtor has to run
 * first, since FindBody uses both dictionaries unchecked.
 */
#include "Game/Battle/UnitClipLibraries.h"

#include <sstream>
#include <string>
#include <vector>

#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Managed/Engine/Texture.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;
// Atlas pixels a world unit: a unit's 32 pixels cover 1.28 world units.
constexpr float kAtlasPixelsPerUnit = 25.0f;

// Adds no separator, so the folder text must end with its own.
ManagedString* FolderPath(const char* folder, const std::string& name) {
  return MakeManagedString((std::string(folder) + name).c_str());
}
}  // namespace

void UnitClipLibraries::StaticCtor() {
  s_Libraries = RuntimeApi::New<Dictionary<ManagedString*, Pliv::PlivSpriteAnimation*>>();
  s_Atlases = RuntimeApi::New<Dictionary<ManagedString*, Pliv::PlivSpriteCollectionData*>>();
  s_Holder = nullptr;
}

Pliv::PlivSpriteAnimation* UnitClipLibraries::FindBody(ManagedString* libraryName) {
  if (!libraryName) return nullptr;
  Pliv::PlivSpriteAnimation* known = nullptr;
  if (s_Libraries->TryGetValue(libraryName, known)) return VE::Present(known) ? known : nullptr;
  // Null is stored before loading, so every early return below leaves a remembered failure: the
  // next call with this name finds the entry and returns null without loading or warning again.
  s_Libraries->set_Item(libraryName, nullptr);
  const std::string name = RuntimeApi::StringToUTF8(libraryName);
  auto* text = VE::Resources::LoadGeneric<VE::TextAsset>(FolderPath(game_content::resource_folders::kLibraries, name));
  if (!VE::Present(text)) {
    VE::Debug::LogWarning(MakeManagedString(("UnitClipLibraries: no clip library " + name).c_str()));
    return nullptr;
  }
  std::istringstream lines(RuntimeApi::StringToUTF8(text->get_text()));
  Pliv::PlivSpriteCollectionData* collection = nullptr;
  auto* clips = RuntimeApi::New<List<Pliv::PlivClip*>>();
  // A clip line reads like "clip walk 12 loop a b": name, rate, mode, then sprite names to the
  // end. Extraction skips white space, so a carriage return at the line's end does no harm.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream record(line);
    std::string kind;
    record >> kind;
    if (kind == "atlas") {
      std::string atlas;
      record >> atlas;
      ManagedString* key = MakeManagedString(atlas.c_str());
      if (!s_Atlases->TryGetValue(key, collection)) {
        ManagedString* path = FolderPath(game_content::resource_folders::kAtlases, atlas);
        auto* texture = VE::Resources::LoadGeneric<VE::Texture2D>(path);
        // Texture and packer text share one path and are told apart by asset type alone.
        auto* packer = VE::Resources::LoadGeneric<VE::TextAsset>(path);
        collection =
            VE::Present(texture) && VE::Present(packer)
                ? Pliv::PlivSpriteCollectionData::CreateFromPackerText(
                      Pliv::PlivCollectionSize::PixelsPerWorldUnit(kAtlasPixelsPerUnit), packer->get_text(), texture)
                : nullptr;
        // A failed atlas is stored as null too, so later libraries naming it do not load it again.
        s_Atlases->set_Item(key, collection);
      }
      continue;
    }
    std::string clipName, mode;
    float rate = 0.0f;
    // A clip takes its sprites from the nearest atlas line above it. Without a usable one, or with
    // name, rate or mode missing, the line is passed over silently.
    if (kind != "clip" || !collection || !(record >> clipName >> rate >> mode)) continue;
    auto* clip = RuntimeApi::New<Pliv::PlivClip>();
    clip->name = MakeManagedString(clipName.c_str());
    clip->frameRate = rate;
    clip->playback = mode == "loop" ? Pliv::ClipPlayback::Repeat : Pliv::ClipPlayback::OneShot;
    std::vector<int32_t> sprites;
    for (std::string sprite; record >> sprite;)
      sprites.push_back(collection->GetSpriteIndexByName(MakeManagedString(sprite.c_str()), 0));
    // A clip line without sprite names still yields a clip, with an empty frame array;
    // CollectionOfBody therefore tests the length before taking frame 0.
    clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(int32_t(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
      auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
      frame->collection = collection;
      frame->spriteIndex = sprites[i];
      (*clip->frames)[i] = frame;
    }
    clips->Add(clip);
  }
  if (!collection || clips->get_Count() == 0) {
    VE::Debug::LogWarning(
        MakeManagedString(("UnitClipLibraries: the clip library " + name + " has no atlas or no clip").c_str()));
    return nullptr;
  }
  if (!VE::Present(s_Holder)) {
    s_Holder = RuntimeApi::New<VE::GameObject>(MakeManagedString("UnitClipLibraries"));
    VE::Object::DontDestroyOnLoad(s_Holder);
  }
  auto* library = s_Holder->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
  library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(clips->get_Count());
  for (int32_t i = 0; i < clips->get_Count(); ++i) (*library->clips)[size_t(i)] = clips->get_Item(i);
  s_Libraries->set_Item(libraryName, library);
  return library;
}

// Answers with the collection of the first clip that has a usable first frame, so for a library
// drawn from several atlases it names just one of them.
Pliv::PlivSpriteCollectionData* UnitClipLibraries::CollectionOfBody(Pliv::PlivSpriteAnimation* library) {
  if (!VE::Present(library) || !library->clips) return nullptr;
  for (int32_t i = 0; i < library->clips->Length(); ++i)
    if (Pliv::PlivClip* clip = (*library->clips)[size_t(i)]; clip && clip->frames && clip->frames->Length() > 0)
      if (Pliv::PlivClipFrame* frame = (*clip->frames)[0]; frame && frame->collection) return frame->collection;
  return nullptr;
}
}  // namespace Game
