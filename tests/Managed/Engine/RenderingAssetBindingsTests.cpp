// Textures, shaders, materials, renderers and sprites through their managed wrappers on the
// engine's own objects.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Engine/Material.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/SpriteData.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

// The material test looks up `_Color`, `_MainTex` and `_Glow` by name, so renaming a property here
// breaks its lookups.
constexpr char kShaderText[] =
    "Shader \"Test/Textured\" { Properties { _Color (\"col\", Color) = (1, 1, 1, 1) _MainTex (\"t\", 2D) = "
    "\"white\" {} _Glow (\"g\", Float) = 0 } SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } "
    "Program \"fp\" { SubProgram { \"f\" } } } } }";

// The cast is unchecked: the caller must name the managed type that matches the object's class.
template <class T>
T* WrapperOf(Object* object) {
  return static_cast<T*>(GetOrCreateScriptingWrapper(object));
}

// Adds a source of shaders to the common binding fixture, for the tests that need a material.
class RenderingAssetBindings : public BindingTest {
 protected:
  // Each call builds a separate shader object from the same text. The material test depends on
  // that when it tells two shaders apart by pointer.
  VE::Shader* MakeShader() {
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The length leaves out the terminating zero that `sizeof` counts.
    shader->SetScriptText(kShaderText, sizeof kShaderText - 1);
    return WrapperOf<VE::Shader>(shader);
  }
};

// The steps depend on each other: pixels are written and encoded while the texture is readable,
// and the resulting PNG is kept for loading after access has been locked.
TEST_F(RenderingAssetBindings, TexturesMadeFromScriptAndTheirPixels) {
  auto* texture = RuntimeApi::New<VE::Texture2D>(4, 2);
  auto& native = NativeReceiver<::Texture2D>(texture);
  EXPECT_EQ(native.GetTextureFormat(), 5);
  EXPECT_TRUE(native.HasMipMap());
  EXPECT_EQ(texture->get_width(), 4) << "through the virtual size slot";
  // The two-argument constructor above gives a mip chain; this longer one takes the choice as its
  // last argument.
  auto* flat = RuntimeApi::New<VE::Texture2D>(4, 2, VE::TextureFormat::RGBA32, false);
  EXPECT_FALSE(NativeReceiver<::Texture2D>(flat).HasMipMap());

  texture->SetPixel(1, 1, VE::Color{1, 0, 0, 1});
  ManagedArrayOf<VE::Color>* pixels = texture->GetPixelsAll();
  ASSERT_EQ(pixels->Length(), 8);
  // Pixels are stored row by row, so (1, 1) in a texture 4 wide is at 1 x 4 + 1 = 5.
  EXPECT_FLOAT_EQ(pixels->Data()[5].r, 1.0f);
  EXPECT_EQ(texture->GetPixelsForMip(1)->Length(), 2) << "mip 1 of 4 x 2 is 2 x 1";
  {
    LogCapture log;
    // `flat` has no mip chain, so level 1 does not exist. This is reported in the log and not
    // raised, unlike the refusals for an unreadable texture below.
    flat->SetPixels32ForMip(ManagedArrayOf<VE::Color32>::New(8), 1);
    EXPECT_TRUE(log.Contains("SetPixels32 failed: invalid miplevel, must be between 0 and 1")) << log.Text();
  }
  texture->ApplyDefault();
  ManagedArrayOf<uint8_t>* png = texture->EncodeToPNG();
  ASSERT_NE(png, nullptr);
  // Starts at 1 x 1, so the width of 4 afterwards can only have come from the image data.
  auto* loaded = RuntimeApi::New<VE::Texture2D>(1, 1);
  EXPECT_TRUE(loaded->LoadImageReadable(png));
  EXPECT_EQ(loaded->get_width(), 4);

  // Refused sizes destroy the half-made texture and leave the object unbound.
  auto* huge = static_cast<VE::Texture2D*>(RuntimeApi::NewObject(ClassOf<VE::Texture2D>()));
  // The object is allocated without running a constructor, and `Ctor` is then called by hand. That
  // keeps a pointer to it after the exception, so its unbound state can be checked.
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { huge->Ctor(20000, 4); }),
            "Failed to create texture because of invalid parameters.");
  EXPECT_EQ(huge->NativePointer(), nullptr);

  // Not readable: every pixel access raises, loading still works.
  native.SetName("Locked");
  // The texture is named first because the refusal quotes the name. Reading, writing, applying and
  // encoding must each refuse on their own, so each is tried.
  native.SetReadable(false);
  const std::string refusal = RaisedManagedMessage<VE::VeltoException>([&] { texture->SetPixel(0, 0, VE::Color{}); });
  EXPECT_NE(refusal.find("Texture 'Locked' is not readable"), std::string::npos) << refusal;
  // The helper returns "<nothing raised>" when no exception came, so a mismatch here means that
  // one was raised, whatever its text.
  EXPECT_NE(RaisedManagedMessage<VE::VeltoException>([&] { texture->GetPixelsAll(); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<VE::VeltoException>([&] { texture->ApplyDefault(); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<VE::VeltoException>([&] { texture->EncodeToPNG(); }), "<nothing raised>");
  // Loading replaces the content and has no need of the old pixels, so the lock does not stop it.
  EXPECT_TRUE(texture->LoadImage(png, false));
}

// Values are set through one route and read through another, by name, by the main-property
// shortcuts or on the engine object, to show that they all reach the same storage.
TEST_F(RenderingAssetBindings, MaterialsOverShadersAndProperties) {
  VE::Shader* shader = MakeShader();
  auto* material = RuntimeApi::New<VE::Material>(shader);
  ASSERT_NE(material->NativePointer(), nullptr);
  EXPECT_EQ(material->get_shader(), shader);
  // The managed lookup must give the same id as the engine's own, since ids from either side are
  // used on the same material. A null name gives -1 instead of raising.
  EXPECT_EQ(VE::Shader::PropertyToID(MakeManagedString("_Glow")), GetShaderPropertyId("_Glow"));
  EXPECT_EQ(VE::Shader::PropertyToID(nullptr), -1);

  // One component lies above 1 and one below 0, so clamping anywhere on the way would be seen. The
  // main colour is read back from the property named `_Color`.
  material->SetColorByName(MakeManagedString("_Color"), VE::Vector4{2, -1, 0.5f, 1});
  const VE::Color color = material->GetMainColor();
  EXPECT_EQ(color.r, 2.0f) << "unclamped";
  EXPECT_EQ(color.g, -1.0f);
  // An integer set on a float property is stored as a float, so 3 comes back as 3.0.
  material->SetIntByName(MakeManagedString("_Glow"), 3);
  EXPECT_EQ(NativeReceiver<::Material>(material).GetFloat(GetShaderPropertyId("_Glow")), 3.0f);
  EXPECT_TRUE(material->HasPropertyByName(MakeManagedString("_Glow")));
  EXPECT_FALSE(material->HasPropertyByName(MakeManagedString("_NoSuchProperty")));

  auto* texture = RuntimeApi::New<VE::Texture2D>(2, 2);
  material->SetMainTexture(texture);
  EXPECT_EQ(material->GetMainTexture(), texture);
  // Scale and offset share one vector, the scale in x and y and the offset in z and w, giving (2,
  // 3, 0.5, 0.25). Setting the offset second proves that it does not overwrite the scale.
  material->SetMainTextureScale(VE::Vector2{2, 3});
  material->SetMainTextureOffset(VE::Vector2{0.5f, 0.25f});
  const Vector4f scaleOffset =
      NativeReceiver<::Material>(material).GetTextureScaleAndOffset(GetShaderPropertyId("_MainTex"));
  EXPECT_EQ(scaleOffset.x, 2.0f) << "the offset keeps the scale";
  EXPECT_EQ(scaleOffset.w, 0.25f);

  material->EnableKeyword(MakeManagedString("GLOW_ON"));
  ManagedArrayOf<ManagedString*>* keywords = material->get_shaderKeywords();
  ASSERT_EQ(keywords->Length(), 1);
  EXPECT_EQ(RuntimeApi::StringToUTF8(keywords->Data()[0]), "GLOW_ON");
  material->DisableKeyword(MakeManagedString("GLOW_ON"));
  // With no keywords left the result is an empty array, not null, so its length can be read.
  EXPECT_EQ(material->get_shaderKeywords()->Length(), 0);

  material->set_renderQueue(2450);
  EXPECT_EQ(material->get_renderQueue(), 2450);
  EXPECT_EQ(NativeReceiver<::Material>(material).GetRenderQueue(), 2450);

  // Copying takes the property values along, here the unclamped red of 2.
  auto* copy = RuntimeApi::New<VE::Material>(material);
  EXPECT_EQ(copy->GetMainColor().r, 2.0f);
  LogCapture log;
  copy->CopyPropertiesFromMaterial(nullptr);
  EXPECT_TRUE(log.Contains("Trying to copy properties from null material."));
  // Again allocated without a constructor, so the object can still be inspected after `Ctor`
  // raises. The cast selects the shader overload, because a bare nullptr would also fit the one
  // that takes a material.
  auto* unbound = static_cast<VE::Material*>(RuntimeApi::NewObject(ClassOf<VE::Material>()));
  EXPECT_NE(
      RaisedManagedMessage<System::NullReferenceException>([&] { unbound->Ctor(static_cast<VE::Shader*>(nullptr)); }),
      "<nothing raised>");
  EXPECT_EQ(unbound->NativePointer(), nullptr) << "no material for a missing shader";

  // Replacing the shader on the copy must not reach the material it was made from.
  VE::Shader* other = MakeShader();
  copy->set_shader(other);
  EXPECT_EQ(copy->get_shader(), other);
  EXPECT_EQ(material->get_shader(), shader) << "the copy has its own shader";
}

TEST_F(RenderingAssetBindings, RendererMaterialsAndSorting) {
  GameObject* gameObject = MakeGameObjectWithComponents("Drawn", "Transform", "MeshRenderer", nullptr);
  auto* renderer = WrapperOf<VE::Renderer>(gameObject->QueryComponentExactClass(23));
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->get_sharedMaterial(), nullptr);
  // Assigning null does not empty the list: the renderer keeps one slot that holds no material.
  renderer->set_material(nullptr);
  EXPECT_EQ(NativeReceiver<::Renderer>(renderer).GetMaterialCount(), 1) << "one empty slot";

  auto* shared = RuntimeApi::New<VE::Material>(MakeShader());
  renderer->set_material(shared);
  EXPECT_EQ(renderer->get_sharedMaterial(), shared);
  // The first read makes a copy that belongs to this renderer, so changes to it do not touch
  // `shared`. The second read must return that copy and not make another.
  VE::Material* own = renderer->get_material();
  EXPECT_NE(own, shared);
  EXPECT_EQ(renderer->get_material(), own) << "copied once";

  auto* list = ManagedArrayOf<VE::Material*>::New(3);
  // Only the first of the three elements is filled. The null ones still take up slots, so the
  // count becomes 3.
  list->Data()[0] = shared;
  renderer->set_sharedMaterials(list);
  EXPECT_EQ(NativeReceiver<::Renderer>(renderer).GetMaterialCount(), 3);
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { renderer->set_sharedMaterials(nullptr); }),
            "material array is null");
  // A null array raises before anything is changed, so the three slots are still there.
  EXPECT_EQ(NativeReceiver<::Renderer>(renderer).GetMaterialCount(), 3);

  // The order is kept in 16 signed bits, so 40000 wraps round to 40000 - 65536 = -25536.
  renderer->set_sortingOrder(40000);
  EXPECT_EQ(renderer->get_sortingOrder(), -25536);
  EXPECT_EQ(renderer->get_sortingLayerID(), 0);
  EXPECT_EQ(RuntimeApi::StringToUTF8(renderer->get_sortingLayerName()), "Default");
  renderer->set_sortingLayerName(MakeManagedString(""));
  EXPECT_EQ(renderer->get_sortingLayerID(), 0) << "an empty name is the default layer";
}

TEST_F(RenderingAssetBindings, SpritesAndTheirPacking) {
  auto* sprite =
      static_cast<::Sprite*>(CreateObjectFromClassID(kSpriteClassID, 0, kMemBaseObject, kCreateObjectDefault));
  sprite->ResetToDefaults();
  sprite->SetBorder(Vector4f(1, 2, 3, 4));
  sprite->SetRect(Rectf{0, 0, 16, 8});
  auto* wrapper = WrapperOf<VE::Sprite>(sprite);
  // The minimum size is the room the borders need: 1 + 3 = 4 across and 2 + 4 = 6 upwards. The
  // sprite's own 16 x 8 rectangle does not enter into it.
  const VE::Vector2 minSize = VE::Sprites::DataUtility::GetMinSize(wrapper);
  EXPECT_EQ(minSize.x, 4.0f);
  EXPECT_EQ(minSize.y, 6.0f);
  EXPECT_EQ(wrapper->get_rect().width, 16.0f);
  EXPECT_EQ(wrapper->get_border().w, 4.0f);
  // Written straight into the engine's render data. The same rectangle stays there while the
  // settings change below, so whether the getter answers depends on the settings alone.
  sprite->GetRenderData().textureRect = Rectf{1, 2, 3, 4};
  EXPECT_EQ(wrapper->get_textureRect().height, 4.0f) << "unpacked: answers";
  sprite->GetRenderData().settingsRaw = 1;
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { wrapper->get_textureRect(); }),
            "Sprite is not rectangle-packed. TextureRect is invalid.");
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { wrapper->GetTextureRectOffset(); }),
            "Sprite is not rectangle-packed. TextureRectOffset is invalid.");
  sprite->GetRenderData().settingsRaw = 3;
  EXPECT_EQ(wrapper->get_textureRect().x, 1.0f) << "rectangle-packed: answers";

  GameObject* gameObject = MakeGameObjectWithComponents("Sprite", "Transform", "SpriteRenderer", nullptr);
  auto* renderer = WrapperOf<VE::SpriteRenderer>(gameObject->QueryComponentExactClass(212));
  renderer->SetSprite(wrapper);
  // The assignment is checked by instance id on the engine side, which shows that the wrapper was
  // resolved to the sprite it stands for.
  EXPECT_EQ(NativeReceiver<::SpriteRenderer>(renderer).GetSpriteID(), sprite->GetInstanceID());
  renderer->set_color(VE::Color{0.5f, 0.25f, 1, 1});
  EXPECT_EQ(renderer->get_color().g, 0.25f);
}

}  // namespace
