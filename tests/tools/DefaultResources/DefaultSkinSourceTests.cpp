// The default skin's text source: the repository's skin names every built-in skin texture, its
// backgrounds are its own textures and its borders fit them; malformed sources are refused with
// the line named.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClasses.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/DefaultResources/DefaultSkinSource.h"

namespace {

// Each test gets a fresh object model and an empty source that it fills by parsing. The source
// holds plain Texture2D pointers, so the fixture releases them itself.
class DefaultSkinSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTextureClasses();
    InitializeObjectModel();
  }
  void TearDown() override {
    // The textures are objects of the model, so they are destroyed while it is still up.
    default_resources::DestroyDefaultSkinTextures(source);
    CleanupObjectModel();
  }
  default_resources::DefaultSkinSource source;
};

}  // namespace

TEST_F(DefaultSkinSourceTest, TheSkinNamesEveryBuiltInSkinTextureAndItsStylesFitTheirTextures) {
  std::string error;
  ASSERT_TRUE(default_resources::ReadDefaultSkinSource(VELTO_DEFAULT_SKIN_SOURCE, source, error)) << error;
  // 11001 to 11026 is 26 ids. With exactly 26 textures and every id found below, each texture
  // matches one id, which leaves no room for a duplicate or an extra one.
  ASSERT_EQ(source.textures.size(), 26u);
  for (int64_t id = 11001; id <= 11026; ++id) {
    bool found = false;
    for (Texture2D* texture : source.textures)
      found |= default_resources::BuiltinResourceLocalID(kTexture2DClassID, texture->GetName()) == id;
    EXPECT_TRUE(found) << "local id " << id;
  }
  // Slots are checked by name, so a missing one is reported by its own name.
  for (const char* slot : {"box", "button", "toggle", "label", "textfield", "window", "horizontalscrollbar",
                           "horizontalscrollbarthumb", "verticalscrollbar", "verticalscrollbarthumb"})
    EXPECT_NE(source.Find(slot), nullptr) << slot;
  for (const auto& style : source.styles) {
    SCOPED_TRACE(style->name);
    const GUIRectOffset& border = style->offsets[GUIStyleRecord::kBorder];
    for (const GUIStyleStateRecord& state : style->states) {
      // Zero means the state has no background, so there is no texture to measure the border
      // against.
      if (state.background == 0) continue;
      Texture2D* background = nullptr;
      // State backgrounds are instance IDs; matching them against the source's own textures also
      // proves that the skin refers to nothing outside itself.
      for (Texture2D* texture : source.textures)
        if (texture->GetInstanceID() == state.background) background = texture;
      ASSERT_NE(background, nullptr) << "a background is one of the skin's textures";
      // Nine-slicing needs the borders inside the texture.
      EXPECT_LT(border.left + border.right, background->GetDataWidth());
      EXPECT_LT(border.top + border.bottom, background->GetDataHeight());
    }
  }
  const GUIStyleRecord* button = source.Find("button");
  ASSERT_NE(button, nullptr);
  // State 0 is the normal state and state 1 the hover state. Different backgrounds and text
  // colours (0.9 against 1.0 in red) show that a setting for one does not spill into the other.
  EXPECT_NE(button->states[1].background, button->states[0].background);
  EXPECT_EQ(button->alignment, 4);
  EXPECT_FLOAT_EQ(button->states[1].textColor.r, 1.0f) << "hovertext sets the hover state only";
  EXPECT_FLOAT_EQ(button->states[0].textColor.r, 0.9f);
}

// Puts one bad line at a time into an otherwise valid file and checks that the reader fails, names
// the file and line, and gives the expected message.
TEST_F(DefaultSkinSourceTest, AMalformedLineIsRefusedWithItsLineNumber) {
  struct Case {
    const char* line;
    const char* message;
  };
  // The bad lines cover a colour with three components, a missing field, an undeclared texture, an
  // unknown setting, too few or too many numbers, an unknown state and an unknown line kind.
  const Case cases[] = {
      {"texture | a.png | 1 1 1 | 0 0 0 1", "a texture line is"},
      {"texture | a.png | 1 1 1 1", "a texture line is"},
      {"style | box | normal=missing.png", "bad style setting 'normal=missing.png'"},
      {"style | box | sparkle=1", "bad style setting 'sparkle=1'"},
      {"style | box | border=1 2 3", "bad style setting 'border=1 2 3'"},
      {"style | box | alignment=4 5", "bad style setting 'alignment=4 5'"},
      {"style | box | nowhere text=1 1 1 1", "bad style setting"},
      {"frame | a.png", "a line is a texture or a style"},
  };
  const std::string path = ProcessTempDir() + "/bad-skin.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    {
      // The inner block closes the stream, so the text is on disk before the reader opens the
      // file.
      std::ofstream out(path);
      out << "# a comment\n\ntexture | a.png | 0 0 0 1 | 1 1 1 1\n" << c.line << "\n";
    }
    // The valid third line can leave a texture in the source even though the read fails, so
    // textures and styles are cleared before the next case.
    default_resources::DestroyDefaultSkinTextures(source);
    source.styles.clear();
    std::string error;
    EXPECT_FALSE(default_resources::ReadDefaultSkinSource(path, source, error));
    EXPECT_NE(error.find(path + ":4: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  // A file that cannot be opened has no line to name, so just the reason is checked.
  EXPECT_FALSE(default_resources::ReadDefaultSkinSource(ProcessTempDir() + "/none.txt", source, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}
