/*
 * Builds a small battle scene from loaded assets and plays its idle animations at a fixed step.
 * Awake gathers the atlas, tables and font, sets up the camera, then gives each of four
 * participants a unit with its clips and a nameplate. The animators it creates go into a shared
 * list, which Update advances. A participant whose unit record or clip library can't be found
 * stays in the array without a unit.
 */
#include "tools/PlayerData/Scripts/BattleShowcase.h"

#include <sstream>
#include <string>
#include <vector>

#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/TextTable.h"
#include "Game/Toolkits/Sprites/PlivCamera.h"
#include "Game/Toolkits/Sprites/PlivFont.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Core/Logging/Log.h"
#include "tools/PlayerData/Scripts/GlyphTableFont.h"

namespace Battle {
namespace VE = VeltoEngine;
namespace {
// Scans the objects of one type and returns the first with exactly this name, or null when there
// is none. The type matters as much as the name: the atlas texture and its packer text share
// kAtlasName, and the font pair shares kFontName.
VE::Object* FindShowcaseAsset(ManagedTypeObject* type, const std::string& name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)];
  return nullptr;
}

VE::TextAsset* FindShowcaseText(const std::string& name) {
  return ManagedCast<VE::TextAsset>(FindShowcaseAsset(VE::Object::TypeObjectOf<VE::TextAsset>(), name));
}

/// The clips of a clip library text ("clip <name> <rate> <loop|once> <sprite>..." lines) over
/// the collection's sprites.
ManagedArrayOf<Pliv::PlivClip*>* ReadClipLibrary(Pliv::PlivSpriteCollectionData* collection, const std::string& text) {
  // The clip count is unknown until the text has been read, so clips collect in a list and are
  // copied to an exactly sized array at the end.
  auto* clips = RuntimeApi::New<System::Collections::Generic::List<Pliv::PlivClip*>>();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream record(line);
    std::string kind, name, mode;
    float rate = 0;
    record >> kind;
    // Lines of another kind, or lacking a name, numeric rate or mode, are skipped. For example,
    // "clip idle 8 loop a b" gives a repeating clip named idle with frame rate 8 and two frames.
    if (kind != "clip" || !(record >> name >> rate >> mode)) continue;
    auto* clip = RuntimeApi::New<Pliv::PlivClip>();
    clip->name = MakeManagedString(name.c_str());
    clip->frameRate = rate;
    // Any mode word other than "loop" yields a one-shot clip.
    clip->playback = mode == "loop" ? Pliv::ClipPlayback::Repeat : Pliv::ClipPlayback::OneShot;
    std::vector<int32_t> sprites;
    for (std::string sprite; record >> sprite;)
      sprites.push_back(collection->GetSpriteIndexByName(MakeManagedString(sprite.c_str()), 0));
    // A line that names no sprites still produces a clip, with an empty frame array.
    clip->frames = ManagedArrayOf<Pliv::PlivClipFrame*>::New(int32_t(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
      auto* frame = RuntimeApi::New<Pliv::PlivClipFrame>();
      frame->collection = collection;
      frame->spriteIndex = sprites[i];
      (*clip->frames)[i] = frame;
    }
    clips->Add(clip);
  }
  auto* out = ManagedArrayOf<Pliv::PlivClip*>::New(clips->get_Count());
  for (int32_t i = 0; i < clips->get_Count(); ++i) (*out)[size_t(i)] = clips->get_Item(i);
  return out;
}

// The four slots' players, as a match would name them.
constexpr const char* kPlayers[] = {"Ada", "Bo", "Cy", "Di"};
}  // namespace

void BattleShowcase::Awake() {
  // Created before the early return below, so after a failed setup Update finds an empty list and
  // does nothing.
  animators = RuntimeApi::New<System::Collections::Generic::List<Pliv::PlivSpriteAnimator*>>();
  auto* atlas = ManagedCast<VE::Texture2D>(FindShowcaseAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kAtlasName));
  VE::TextAsset* packer = FindShowcaseText(kAtlasName);
  VE::TextAsset* units =
      FindShowcaseText(std::string(game_content::resource_folders::kTables) + game_content::tables::kUnits);
  auto* fontAtlas = ManagedCast<VE::Texture2D>(FindShowcaseAsset(VE::Object::TypeObjectOf<VE::Texture2D>(), kFontName));
  VE::TextAsset* fontTable = FindShowcaseText(kFontName);
  // All five assets are required; one missing stops the setup before any component or object is
  // created.
  if (!VE::Present(atlas) || !VE::Present(packer) || !VE::Present(units) || !VE::Present(fontAtlas) ||
      !VE::Present(fontTable)) {
    VE::Debug::LogError(MakeManagedString("BattleShowcase: the scene lacks its atlas, unit table or font"));
    return;
  }
  // The toolkit camera over the native 960 x 640 design, the field's 19.2 x 12.8 units.
  Pliv::PlivCamera* lens = get_gameObject()->AddComponentGeneric<Pliv::PlivCamera>();
  lens->dataVersion = Pliv::PlivCamera::kCurrentVersion;
  lens->settings->Ctor();
  // The font below is scaled by the reciprocal of this same constant, so glyph pixels and camera
  // pixels stay matched if it changes.
  lens->settings->pixelsPerWorldUnit = kPixelsPerUnit;
  lens->screenRules = ManagedArrayOf<Pliv::PlivScreenRule*>::New(1);
  (*lens->screenRules)[0] = Pliv::PlivScreenRule::MakeDefault();

  Pliv::PlivSpriteCollectionData* collection = Pliv::PlivSpriteCollectionData::CreateFromPackerText(
      Pliv::PlivCollectionSize::PixelsPerWorldUnit(kAtlasPixelsPerUnit), packer->get_text(), atlas);
  collection->displayName = MakeManagedString(kAtlasName);
  // The nameplates' font, in world units of the screen's pixels, without kerning.
  Pliv::PlivFontData* font = MakeGlyphTableFont(fontAtlas, fontTable, 1.0f / kPixelsPerUnit, false);
  ManagedArrayOf<Game::UnitDefinition*>* records =
      Game::TextTable::ParseTextTable<Game::UnitDefinition*>(units->get_text());

  participants = ManagedArrayOf<Game::BattleParticipant*>::New(4);
  // Slots are numbered from 1 but the arrays from 0, hence kind - 1: slot 3 is stored at index 2
  // and named "Cy".
  for (int32_t kind = 1; kind <= 4; ++kind) {
    auto* participant = RuntimeApi::New<Game::BattleParticipant>(Game::BattleSlot(kind));
    (*participants)[size_t(kind - 1)] = participant;
    participant->name = MakeManagedString(kPlayers[kind - 1]);
    participant->displayName = participant->name;
    // The top slots lead with the first main unit, the bottom ones with the second.
    participant->avatarNumber = kind <= 2 ? 1001 : 1002;
    Game::UnitDefinition* definition = nullptr;
    // The loop doesn't stop at a match, so if two records share an id the later one wins. Null
    // records are passed over.
    for (size_t i = 0; records && i < records->GetLength(); ++i)
      if ((*records)[i] && (*records)[i]->id == participant->avatarNumber) definition = (*records)[i];
    // The participant is already stored, so skipping here leaves it named but with no main unit or
    // nameplate.
    if (!definition) {
      PrintLog("BattleShowcase: the unit table has no unit %d\n", participant->avatarNumber);
      continue;
    }
    const std::string unitName = RuntimeApi::StringToUTF8(definition->name);
    // Each side's own set of the unit's library, as the battle picks it.
    VE::TextAsset* library = FindShowcaseText((participant->IsLeftSide() ? game_content::sprites::kLibraryPrefix
                                                                         : game_content::sprites::kRightLibraryPrefix) +
                                              unitName);
    if (!VE::Present(library)) {
      PrintLog("BattleShowcase: the scene has no clip library for %s\n", unitName.c_str());
      continue;
    }
    auto* object = RuntimeApi::New<VE::GameObject>(definition->name);
    Pliv::PlivSprite* sprite = Pliv::PlivSprite::AddSpriteTo(object, collection, 0);
    auto* clips = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
    clips->clips = ReadClipLibrary(collection, RuntimeApi::StringToUTF8(library->get_text()));
    auto* animator = object->AddComponentGeneric<Pliv::PlivSpriteAnimator>();
    animator->SetLibrary(clips);
    // Stepped here with a fixed frame time instead of the frame's own.
    animator->set_enabled(false);
    // Update reaches the animator only through this list; as it is disabled above, leaving it out
    // would lose its stepping.
    animators->Add(animator);

    Game::BattleUnit* unit = object->AddComponentGeneric<Game::BattleUnit>();
    unit->sprite = sprite;
    unit->animator = animator;
    unit->typeId = definition->id;
    // The unit starts at full health: a record with 120 hit points gives 120 for both values.
    unit->maxHp = float(definition->hitPoints);
    unit->hp = float(definition->hitPoints);
    unit->CacheComponents();
    // SetPosition takes no arguments, so the coordinates have to be written to the unit first.
    unit->x = participant->spawnPosition.x;
    unit->y = participant->spawnPosition.y;
    unit->SetPosition();
    // Left-side units get facing 1 and right-side ones -1, so the two sides look opposite ways.
    unit->SetFacing(participant->IsLeftSide() ? 1.0f : -1.0f);
    unit->PlayAnimation(MakeManagedString("idle"));
    // Set before the panel below binds the participant, so the panel is handed one that already
    // has its unit.
    participant->mainUnit = unit;

    auto* plate = RuntimeApi::New<VE::GameObject>(MakeManagedString("Nameplate"));
    // Depth follows the unit's own height, without the lift: a unit at y = 2 puts its plate at z =
    // 0.2. The unit's x and y must be set by now.
    plate->get_transform()->set_position(VE::Vector3{unit->x, unit->y + kNameplateLift, unit->y * 0.1f});
    auto* label = plate->AddComponentGeneric<Pliv::PlivTextMesh>();
    label->set_Font(font);
    label->set_MaxGlyphs(32);
    label->set_Anchor(4);
    auto* panel = plate->AddComponentGeneric<Game::ParticipantPanel>();
    panel->nameLabel = label;
    // The label is assigned and the participant bound before Refresh, which is given neither.
    panel->Bind(participant);
    panel->Refresh();
    PrintLog("BattleShowcase: %s's %s at (%g, %g)\n", kPlayers[kind - 1], unitName.c_str(), double(unit->x),
             double(unit->y));
  }
}

void BattleShowcase::Update() {
  // The list is null until Awake has run.
  if (!animators) return;
  // Every Update advances each clip by the same kStep, whatever time has really passed, so
  // playback depends only on the number of Updates: ten of them move a clip by 10 * kStep.
  for (int32_t i = 0; i < animators->get_Count(); ++i) animators->get_Item(i)->Advance(kStep);
}
}  // namespace Battle
