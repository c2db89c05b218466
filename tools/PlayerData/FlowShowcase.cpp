// The game foundations' showcase: the game data folder's tables as text assets and a label
// object (with a GUIText) for the script's binding.
#include "tools/PlayerData/FlowShowcase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Game/Content/GameContent.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "tools/PlayerData/Scripts/FlowShowcase.h"

bool WriteFlowShowcaseLevel(const std::string& folder, const std::string& tablesFolder, FlowShowcaseLevelWriter write) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(tablesFolder, error))
    if (entry.path().extension() == ".csv") files.push_back(entry.path());
  if (files.empty()) {
    std::fprintf(stderr, "velto_make_player_data: the flow showcase finds no table in %s\n", tablesFolder.c_str());
    return false;
  }
  std::sort(files.begin(), files.end());
  std::vector<Object*> tables;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* table =
        static_cast<TextAsset*>(CreateObjectFromClassID(kTextAssetClassID, 0, kMemBaseObject, kCreateObjectDefault));
    table->SetName((game_content::resource_folders::kTables + file.stem().string()).c_str());
    table->AssignScriptText(bytes.c_str());
    tables.push_back(table);
  }
  GameObject* label = MakeGameObjectWithComponents(Battle::FlowShowcase::kLabelName, "Transform", "GUIText", nullptr);
  // The writer destroys what it wrote, the tables and the label included.
  return write(folder, ClassOf<Battle::FlowShowcase>(), ColorRGBAf(0.12f, 0.12f, 0.1f, 1.0f), tables, {label});
}
