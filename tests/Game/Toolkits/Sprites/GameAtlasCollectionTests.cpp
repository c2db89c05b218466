// The game's atlases, as the data build packs them, build into run-time collections: one entry
// per sprite of the packer text, each found by name, its texture coordinates the region the
// packer text gives (y from the top) over the atlas's size.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Toolkits/Sprites/PlivCollectionBuilder.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

class GameAtlasCollections : public SpriteToolkitTest {};

struct PackedSprite {
  std::string name;
  float x = 0, y = 0, w = 0, h = 0;
};

TEST_F(GameAtlasCollections, EveryPackedSpriteBecomesAnEntryOverItsRegion) {
  namespace sprites = game_content::sprites;
  for (const char* atlas : {sprites::kUIAtlas, sprites::kBattleAtlas, sprites::kUnitsAtlas}) {
    // The loose packer text beside the resources: the atlases' folder without its slash.
    const std::string folder = game_content::resource_folders::kAtlases;
    std::ifstream in(std::string(VELTO_GAME_DATA_DIR) + "/" + folder.substr(0, folder.size() - 1) + "/" + atlas +
                     ".txt");
    ASSERT_TRUE(in) << atlas;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The packer text read independently: its size and each block's name and region.
    std::istringstream lines(text);
    std::string line;
    int32_t width = 0, height = 0;
    std::vector<PackedSprite> sprites;
    while (std::getline(lines, line)) {
      std::istringstream parts(line.substr(line.size() > 1 ? 2 : line.size()));
      if (line.rfind("w ", 0) == 0) parts >> width;
      if (line.rfind("h ", 0) == 0) parts >> height;
      if (line.rfind("n ", 0) == 0) sprites.push_back({line.substr(2)});
      if (line.rfind("s ", 0) == 0)
        parts >> sprites.back().x >> sprites.back().y >> sprites.back().w >> sprites.back().h;
    }
    ASSERT_GT(width, 0);
    ASSERT_FALSE(sprites.empty());
    Pliv::PlivSpriteCollectionData* data = Pliv::PlivSpriteCollectionData::CreateFromPackerText(
        Pliv::PlivCollectionSize::Standard(), S(text.c_str()), NewTexture(width, height));
    ASSERT_EQ(data->GetSpriteCount(), int32_t(sprites.size())) << atlas;
    for (const PackedSprite& sprite : sprites) {
      Pliv::PlivSpriteEntry* entry = data->GetSpriteByName(S(sprite.name.c_str()));
      ASSERT_NE(entry, nullptr) << sprite.name;
      const VE::Vector2 bottomLeft = (*entry->uvs)[0], topRight = (*entry->uvs)[3];
      EXPECT_NEAR(bottomLeft.x, sprite.x / float(width), 1e-4f) << sprite.name;
      EXPECT_NEAR(topRight.x, (sprite.x + sprite.w) / float(width), 1e-4f) << sprite.name;
      EXPECT_NEAR(topRight.y, 1.0f - sprite.y / float(height), 1e-4f) << sprite.name;
      EXPECT_NEAR(bottomLeft.y, 1.0f - (sprite.y + sprite.h) / float(height), 1e-4f) << sprite.name;
    }
  }
}

}  // namespace
}  // namespace sprite_toolkit_tests
