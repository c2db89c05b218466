// The battle showcase's assets: the game data folder's unit atlas, main-unit clip libraries and
// unit table, and the nameplates' bitmap font.
#include "tools/PlayerData/BattleShowcase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Game/Content/GameContent.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/PlayerData/BitmapFontBaker.h"
#include "tools/PlayerData/Scripts/BattleShowcase.h"

namespace {
// Binary mode keeps the PNG's bytes unchanged, since the same reader serves the atlas and the text
// files. When the file cannot be opened, `bytes` keeps its old content and the path goes to the
// error output; an empty file still counts as read.
bool ReadShowcaseFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velto_make_player_data: the battle showcase needs %s\n", path.string().c_str());
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Returns a raw pointer that the caller puts in the asset list handed to the level writer.
TextAsset* NewShowcaseText(const std::string& name, const std::string& text) {
  auto* asset =
      static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
  asset->SetName(name.c_str());
  asset->AssignScriptText(text.c_str());
  return asset;
}
}  // namespace

// The atlas, its packer text and the unit table are read before any object is created, so a
// missing one ends the call with nothing made. The libraries can only be read later, because their
// names come from the table's rows.
bool WriteBattleShowcaseLevel(const std::string& folder, const std::string& gameDataFolder, const std::string& fontFile,
                              BattleShowcaseLevelWriter write) {
  namespace fs = std::filesystem;
  const fs::path data(gameDataFolder);
  const std::string atlasName = Battle::BattleShowcase::kAtlasName;
  std::string png, packer, units, kingLibrary, queenLibrary;
  // The main units' libraries by the unit table's names of 1001 and 1002.
  if (!ReadShowcaseFile(data / "Atlases" / (atlasName + ".png"), png) ||
      !ReadShowcaseFile(data / "Atlases" / (atlasName + ".txt"), packer) ||
      !ReadShowcaseFile(data / "Tables" / (std::string(game_content::tables::kUnits) + ".csv"), units))
    return false;
  // Filled in this order: atlas, packer text, unit table, clip libraries in row order, font
  // texture, font table.
  std::vector<Object*> assets;
  auto* atlas =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  atlas->SetName(atlasName.c_str());
  if (!atlas->LoadImageFromMemory(reinterpret_cast<const uint8_t*>(png.data()), png.size(), false, false)) {
    std::fprintf(stderr, "velto_make_player_data: the unit atlas does not decode\n");
    return false;
  }
  atlas->SetFilterMode(0);
  assets.push_back(atlas);
  // The packer text carries the same name as the texture, so the two differ only by type; the
  // font's texture and table are paired the same way further down.
  assets.push_back(NewShowcaseText(atlasName, packer));
  assets.push_back(
      NewShowcaseText(std::string(game_content::resource_folders::kTables) + game_content::tables::kUnits, units));
  // Every main unit's library (the unit table's names of the ids above 1000), each side's set.
  std::istringstream rows(units);
  std::string row;
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) {
    const size_t comma = row.find(',');
    if (comma == std::string::npos) continue;
    const std::string name = row.substr(0, comma);
    // The id is the second column, and strtol stops at the comma after it: "Name,1001,5" gives
    // 1001. Text that is no number gives 0, which the next test drops.
    const long id = std::strtol(row.c_str() + comma + 1, nullptr, 10);
    if (id <= 1000) continue;
    // Both prefixes must have a file for each unit kept; one missing library fails the whole
    // level.
    for (const char* prefix : {game_content::sprites::kLibraryPrefix, game_content::sprites::kRightLibraryPrefix}) {
      const std::string libraryName = prefix + name;
      std::string library;
      if (!ReadShowcaseFile(data / "Libraries" / (libraryName + ".txt"), library)) return false;
      assets.push_back(NewShowcaseText(libraryName, library));
    }
  }
  BakedBitmapFont font;
  std::string error;
  if (!BakeBitmapFont(fontFile, 16, 256, font, error)) {
    std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
    return false;
  }
  auto* fontTexture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  fontTexture->SetName(Battle::BattleShowcase::kFontName);
  if (!fontTexture->InitTexture(font.width, font.height, kTexFormatRGBA32, 0, 1, -1, 0)) return false;
  std::vector<ColorRGBA32> texels(size_t(font.width) * size_t(font.height));
  // The baker's rows run from the top while the texture's are filled in the opposite order, so the
  // rows are flipped here. With a height of 256, r = 0 takes baked row 255 and r = 255 takes row
  // 0; columns keep their order.
  for (int32_t r = 0; r < font.height; ++r)
    for (int32_t x = 0; x < font.width; ++x) {
      const uint8_t* t = &font.rgba[(size_t(font.height - 1 - r) * size_t(font.width) + size_t(x)) * 4];
      texels[size_t(r) * size_t(font.width) + size_t(x)] = ColorRGBA32(t[0], t[1], t[2], t[3]);
    }
  fontTexture->SetPixels32(0, texels.data(), int32_t(texels.size()));
  fontTexture->SetFilterMode(1);
  assets.push_back(fontTexture);
  assets.push_back(NewShowcaseText(Battle::BattleShowcase::kFontName, font.table));
  // The writer destroys what it wrote.
  return write(folder, ClassOf<Battle::BattleShowcase>(), ColorRGBAf(0.16f, 0.24f, 0.14f, 1.0f), assets);
}
