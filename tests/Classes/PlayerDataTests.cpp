// The player over the data folder the build writes: the shader lookup names the default
// resources' own shaders so name lookups find them, the light-volume meshes load from them, the graphics settings'
// preloaded variant collection (written on request) is loaded and warmed up at graphics start-up, and the preferences
// reach their file at the pause and at the shutdown, not at each change.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/UIKit/RunLoop.h"
#include "Managed/Engine/GUISkin.h"
#include "Managed/Engine/GUIStyle.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/DeferredLighting.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The default GUI skin loads from the built-in resources with its managed styles: the box
// and the button over their nine-slice textures, the label without a background. A function of
// its own, so that no pointer to the managed skin stays in the frame that later shuts the player
// down: the collector scans the stack, and such a pointer would keep the skin alive past the
// managed runtime's last collection.
[[gnu::noinline]] void ExpectTheDefaultSkinWithItsStyles(const LogCapture& log) {
  auto* skinBehaviour = dynamic_cast<GameBehaviour*>(GetDefaultGUISkin());
  ASSERT_NE(skinBehaviour, nullptr) << "GameSkin/GameSkin.guiskin is in the built-in resources";
  auto* skin = static_cast<VeltoEngine::GUISkin*>(skinBehaviour->GetInstance());
  ASSERT_NE(skin, nullptr) << log.Text();
  ASSERT_NE(skin->m_box, nullptr);
  ASSERT_NE(skin->m_button, nullptr);
  ASSERT_NE(skin->m_label, nullptr);
  const GUIStyleRecord& box = *skin->m_box->nativeStyle;
  EXPECT_EQ(box.name, "box");
  EXPECT_EQ(box.offsets[GUIStyleRecord::kBorder].left, 6);
  // The backgrounds load as the GUI's style renderer first resolves them.
  ASSERT_NE(GetGUIStyleRenderer(), nullptr);
  int32_t width = 0, height = 0;
  EXPECT_TRUE(GetGUIStyleRenderer()->ResolveTexture(box.states[0].background, width, height));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  auto* boxTexture = dynamic_cast<Texture2D*>(InstanceIDToObjectIfLive(box.states[0].background));
  ASSERT_NE(boxTexture, nullptr);
  EXPECT_STREQ(boxTexture->GetName(), "GameSkin/box.png");
  const GUIStyleRecord& button = *skin->m_button->nativeStyle;
  for (int32_t state : {0, 1, 2})
    EXPECT_TRUE(GetGUIStyleRenderer()->ResolveTexture(button.states[state].background, width, height)) << state;
  EXPECT_NE(button.states[1].background, button.states[0].background);
  EXPECT_EQ(button.alignment, 4) << "middle centre";
  EXPECT_EQ(skin->m_label->nativeStyle->states[0].background, 0);
  EXPECT_TRUE(skin->m_label->nativeStyle->wordWrap);
  EXPECT_EQ(skin->LookUpStyle(MakeManagedString("Window")), skin->m_window);
}

}  // namespace

TEST(PlayerData, TheBuiltDataNamesItsShadersWarmsItsCollectionAndSavesPreferencesAtPauseAndShutdown) {
  RunInFreshProcess([] {
    char pattern[] = "/tmp/velto-data-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string data = root + "/Data";
    std::filesystem::create_directories(data);
    ASSERT_EQ(std::system((VELTO_MAKE_PLAYER_DATA " " + data + " --preload-shaders").c_str()), 0);
    // The default resource file the build packed, beside the written data.
    std::filesystem::copy_file(
        std::filesystem::path(VELTO_PLAYER_PROGRAM).parent_path() / "Data" / "velto default resources",
        data + "/velto default resources");
    const std::string preferences = root + "/preferences";
    PreferenceStore::SetFilePath(preferences);
    SetFileSystemHooks(&CreateFileSystem, &DestroyFileSystem);
    CreateFileSystem();
    DetectSystemVersion();
    LogCapture log;
    VeltoAppController app(root, data);
    Application::Shared().Launch(&app);
    Application::Shared().BecomeActive();
    RunLoop::Main().RunDue(0);
    ASSERT_TRUE(appReady);

    // Name lookups, as the managed shader search makes them.
    ASSERT_NE(GetScriptMapper(), nullptr) << "the shader lookup is loaded with the global managers";
    MaterialServices* materials = GetMaterialServices();
    ASSERT_NE(materials, nullptr);
    for (const char* name : {"Standard", "Unlit/Transparent"}) {
      Object* found = materials->FindShader(name);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_STREQ(found->GetName(), name);
      EXPECT_TRUE(static_cast<Shader*>(found)->IsSupported()) << name;
    }
    EXPECT_EQ(materials->FindShader("Unlit-Transparent"), nullptr) << "the file name is no shader name";

    // The light-volume meshes the deferred light passes draw, packed with the shaders.
    for (const char* name : {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"}) {
      Mesh* mesh = DeferredLighting::FindBuiltinMesh(name);
      ASSERT_NE(mesh, nullptr) << name;
      EXPECT_GT(mesh->GetVertexCount(), 0u) << name;
    }

    // The preloaded collection came from the data and was warmed up by graphics start-up.
    GraphicsSettings* graphics = GetGraphicsSettings();
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(graphics->GetPreloadedShaders().size(), 1u);
    auto* collection = dynamic_cast<ShaderVariantCollection*>(graphics->GetPreloadedShaders()[0].Dereference());
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(collection->IsPersistent());
    EXPECT_EQ(collection->shaders.size(), 2u);
    EXPECT_TRUE(collection->warmedUp);

    // The text module started with the engine; the default font loads from the built-in
    // resources and packs a label's text into its texture, Chinese included.
    EXPECT_NE(GetTextRenderingInterface(), nullptr);
    ASSERT_NE(GetBuiltinResourceTable(), nullptr);
    auto* font = static_cast<TextRenderingPrivate::Font*>(
        GetBuiltinResourceTable()->GetResource(TextRenderingPrivate::Font::kClassID, "Arial.ttf"));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->m_FontSize, 16);
    ASSERT_FALSE(font->m_FontNames.empty());
    EXPECT_EQ(font->m_FontNames.front(), "DejaVu Sans");
    EXPECT_NEAR(font->m_LineSpacing, 18.625f, 1e-4);
    const std::u16string label = u"Play \u4E2D\u6587";
    EXPECT_TRUE(TextRenderingPrivate::RequestCharactersInTexture(*font, reinterpret_cast<const uint16_t*>(label.data()),
                                                                 int32_t(label.size()), 0, 0, nullptr, 0, 1.0f));
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance('P', 0, 0), 10.0f);
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance(0x4E2D, 0, 0), 16.0f);
    ASSERT_NE(font->GetWritableTexture(), nullptr);
    EXPECT_EQ(font->GetTexture(), font->GetWritableTexture()->GetInstanceID());
    EXPECT_NE(font->m_DefaultMaterial.Dereference(), nullptr);
    // A label's text through the text cache without a font of its own: laid out in the
    // default font, one triangle pair per glyph, the space without.
    const TextCache::Handle laid =
        TextCache::GetGenerator(reinterpret_cast<const uint16_t*>(label.data()), int32_t(label.size()), nullptr, 0, 0,
                                false, true, kOpaqueWhite32, 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
    const TextCacheEntry* entry = TextCache::Resolve(laid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->font, font->GetInstanceID());
    ASSERT_NE(entry->GetMesh(), nullptr);
    EXPECT_EQ(entry->GetMesh()->GetVertexCount(), 4u * label.size() + 4u);
    EXPECT_EQ(entry->GetMesh()->GetSubMesh(0, false).indexCount, 6u * (label.size() - 1));
    EXPECT_GT(entry->rect.width, 32.0f);
    EXPECT_FLOAT_EQ(entry->cursorPositions[6].x - entry->cursorPositions[5].x, 16.0f);
    // A screen-space label without a font of its own draws with the default font and its
    // material, and covers its text's rectangle around its position.
    GameObject* labelObject = CreateGameObjectFromScript("Label");
    auto* element = static_cast<TextRenderingPrivate::GUIText*>(
        AddComponentByClass(*labelObject, TextRenderingPrivate::GUIText::kClassID, nullptr, nullptr));
    ASSERT_NE(element, nullptr);
    element->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    element->m_Text = "Play \xE4\xB8\xAD\xE6\x96\x87";
    TextRenderingPrivate::Font* drawFont = nullptr;
    Material* drawMaterial = nullptr;
    ASSERT_TRUE(element->GetFontAndMaterial(drawFont, drawMaterial));
    EXPECT_EQ(drawFont, font);
    EXPECT_EQ(drawMaterial, font->m_DefaultMaterial.Dereference());
    element->Render(Rectf(0, 0, 1023, 767));
    const Rectf screenRect = element->GetScreenRect(Rectf(0, 0, 1023, 767));
    EXPECT_FLOAT_EQ(screenRect.width, entry->rect.width);
    EXPECT_GT(screenRect.height, 0.0f);
    DestroyGameObjectHierarchy(*labelObject);

    ASSERT_NO_FATAL_FAILURE(ExpectTheDefaultSkinWithItsStyles(log));

    // Preferences: written at the pause, and what changed after it at the shutdown.
    app.Repaint();
    PlayerPrefs::SetInt("best@score", 7);
    EXPECT_FALSE(Exists(preferences)) << "a change alone writes nothing";
    app.WillResignActive();
    EXPECT_NE(ReadText(preferences).find("i\tbest_score\t7\n"), std::string::npos) << ReadText(preferences);
    app.DidBecomeActive();
    PlayerPrefs::SetString("last", "seen");
    Application::Shared().Terminate();
    EXPECT_NE(ReadText(preferences).find("s\tlast\tseen\n"), std::string::npos) << ReadText(preferences);
    EXPECT_FALSE(log.Contains("could not be loaded")) << log.Text();
    PreferenceStore::SetFilePath("");
    std::filesystem::remove_all(root);
  });
}
