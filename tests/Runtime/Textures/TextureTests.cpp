// The texture base: its values after construction, setters that push sampling state only on a
// change, the colour space the device sees, the consistency clamps, the texture map, the
// quality and anisotropy changes that reach every live texture, and cleanup.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureClasses.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Tests the texture base class through a small subclass whose uploads and unloads are written to
// one shared call log, and through a null device that records sampling pushes and released ids.
// The fixture clears the log, registers and initialises the classes and installs the device before
// a case; afterwards it destroys the textures made through Make while that device is still
// installed. A case changes a texture or a global setting, then compares the log or the device's
// lists with what it expects. Scope objects put back the anisotropy and colour space state that
// outlives a case.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A concrete texture that records what the base asks of it (a test class id: the render
// texture of this library has its own class).
class TestTexture : public Texture {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestTexture, Texture, 1084)

 public:
  TestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
  int32_t GetDimension() const override { return kTextureDimension2D; }
  // With a size of 64 by 32 the texel sizes 1/64 and 1/32 are exact in float, so the tests can
  // compare them with EXPECT_EQ.
  int32_t GetDataWidth() const override { return 64; }
  int32_t GetDataHeight() const override { return 32; }
  // The "!" marks a forced unload, so an expected "a.unload" also checks that force was false.
  void UnloadFromDevice(bool force) override { Calls().push_back(Tag() + ".unload" + (force ? "!" : "")); }
  void UploadToDevice() override { Calls().push_back(Tag() + ".upload"); }
  bool ExtractImage(ImageView&, int32_t, bool, int32_t) override { return false; }
  // Writes the count straight into the base, with no upload and no push to the device.
  void SetMipCount(int32_t count) { m_MipCount = count; }
  void RefreshTexelSize() { UpdateTexelSize(); }
  std::string Tag() const { return GetName(); }
};

// The procedural texture, which reloads leave to its material.
class TestProceduralTexture : public TestTexture {
  // It takes the real procedural class id while deriving from TestTexture. If a reload did touch
  // it, its calls would show up in the log.
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestProceduralTexture, TestTexture, kProceduralTextureClassID)

 public:
  using TestTexture::TestTexture;
};

// Keeps whole parameter sets in push order, so a case can count the pushes as well as read their
// fields.
class ParamsRecordingDevice : public GfxDeviceNull {
 public:
  void SetTextureParams(const GfxTextureParams& params) override { pushes.push_back(params); }
  void ReleaseTextureId(TextureID texture) override { released.push_back(texture); }
  std::vector<GfxTextureParams> pushes;
  std::vector<TextureID> released;
};

class TextureClassesEnvironment : public ::testing::Environment {
 public:
  // Runs once for the whole test program, ahead of the first fixture SetUp, while the registration
  // in TextureTest::SetUp is repeated for each case.
  void SetUp() override {
    RegisterTextureClasses();
    AddClassImplementation(MakeClassImplementation<TestTexture>(nullptr, nullptr, nullptr));
  }
};
// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it, and the variable itself is not read again.
[[maybe_unused]] ::testing::Environment* const g_TextureClasses =
    ::testing::AddGlobalTestEnvironment(new TextureClassesEnvironment);

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is a static that lives on between cases, so entries of the previous case have to go
    // first.
    Calls().clear();
    RegisterAllNativeClasses();
    // The hook goes in after the native classes are registered and before InitializeAllClasses,
    // and adds the type information of both test classes, the base ahead of the derived one.
    RegisterClassCallbacks(
        kProceduralTextureClassID,
        [] {
          RegisterClassTypeInfo<TestTexture>();
          RegisterClassTypeInfo<TestProceduralTexture>();
        },
        nullptr, nullptr, nullptr);
    InitializeAllClasses();
    RunClassInitializers();
    SetMainGfxDevice(&device);
  }
  void TearDown() override {
    // The device must still be installed here, because destroying a texture releases its id on the
    // device.
    for (Texture* texture : made) DestroyObjectChecked(texture, 0);
    SetMainGfxDevice(nullptr);
    // An empty listener set removes the callbacks a case installed, so the next case starts
    // without them.
    SetTextureReloadListeners(TextureReloadListeners());
    Texture::CleanupClass();
  }

  // The fixture destroys what it makes. A case that destroys such a texture itself must first
  // erase it from made, or TearDown would destroy it a second time.
  template <class T = TestTexture>
  T* Make(const char* name) {
    T* texture = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetName(name);
    made.push_back(texture);
    return texture;
  }

  ParamsRecordingDevice device;
  std::vector<Texture*> made;
};

// Restores the anisotropic mode and the limits a case changes.
class TextureAnisoScope {
 public:
  TextureAnisoScope() : m_Mode(GetAnisotropicFilteringMode()) { Texture::GetGlobalAnisoLimits(m_Min, m_Max); }
  ~TextureAnisoScope() {
    // The set is forced, so it goes through even when the case ended in the original mode. The
    // textures of the case are still alive at this point, because TearDown runs later.
    SetAnisotropicFilteringMode(m_Mode, true);
    Texture::SetGlobalAnisoLimits(m_Min, m_Max);
  }

 private:
  int32_t m_Mode, m_Min = 1, m_Max = 16;
};

// Makes the active colour space linear for the case (a detached null device that can render
// sRGB), and gamma again after it.
class LinearColorSpaceScope {
 public:
  LinearColorSpaceScope() { Start(kLinearColorSpace); }
  ~LinearColorSpaceScope() { Start(kGammaColorSpace); }

 private:
  // The desired space becomes the active one through starting a device, so a throwaway device is
  // started and deleted at once; the active space outlasts it. The capability flag is raised only
  // for that start and then restored. The device is detached, so the fixture's recording device
  // stays the main one and goes on receiving pushes.
  static void Start(ColorSpace space) {
    GpuCapabilities& caps = GetGpuCapabilities();
    const bool srgb = caps.hasSRGBRenderTargets;
    caps.hasSRGBRenderTargets = true;
    SetDesiredColorSpace(space);
    GfxDevice* device = StartGraphicsDevice(kGfxCreateNullDevice | kGfxCreateDetached);
    DeleteWithLabel(device, kMemGfxDevice);
    caps.hasSRGBRenderTargets = srgb;
  }
};

TEST_F(TextureTest, StartsWithTheDefaultsAndANewId) {
  TestTexture* first = Make("a");
  TestTexture* second = Make("b");
  EXPECT_EQ(first->GetClassID(), TestTexture::kClassID);
  EXPECT_TRUE(first->IsDerivedFromClassID(kTextureClassID));
  EXPECT_TRUE(first->GetTextureId().IsValid());
  EXPECT_NE(first->GetTextureId(), second->GetTextureId());
  const GLTextureSettings& settings = first->GetSettings();
  EXPECT_EQ(settings.filterMode, 1);
  EXPECT_EQ(settings.aniso, 1);
  EXPECT_EQ(settings.mipBias, 0.0f);
  EXPECT_EQ(settings.wrapMode, 0);
  EXPECT_EQ(first->GetLightmapFormat(), 0);
  EXPECT_EQ(first->GetColorSpace(), 0);
  // The texel size stays 1 after construction although the data is 64 by 32; it follows the size
  // only once UpdateTexelSize has run, as checked below.
  EXPECT_EQ(first->GetTexelSizeX(), 1.0f);
  EXPECT_EQ(first->GetTexelSizeY(), 1.0f);
  EXPECT_EQ(first->CountMipmaps(), 1);
  EXPECT_FALSE(first->HasMipMap());
  EXPECT_EQ(first->GetShadowSamplingMode(), kShadowSamplingNone);
  EXPECT_FALSE(first->CanKeepNonPowerOfTwoSize());
  EXPECT_EQ(first->GetDeviceWidth(), 64);
  EXPECT_EQ(first->GetDeviceHeight(), 32);
  EXPECT_TRUE(first->SkipInUnusedAssetScan());
  first->RefreshTexelSize();
  EXPECT_EQ(first->GetTexelSizeX(), 1.0f / 64);
  EXPECT_EQ(first->GetTexelSizeY(), 1.0f / 32);
  first->SetMipCount(7);
  EXPECT_TRUE(first->HasMipMap());
}

TEST_F(TextureTest, SettersPushOnlyAChangedValue) {
  TestTexture* texture = Make("t");
  // More than one mip level makes the expected hasMipMap 1 in each push.
  texture->SetMipCount(3);
  struct Case {
    const char* what;
    void (*set)(Texture&, int32_t);
    int32_t value;
  };
  // Each value differs from the constructed default, so the first call is a real change and the
  // second, with the same value, must push nothing. The lambdas capture nothing, which lets them
  // convert to plain function pointers.
  const Case cases[] = {
      {"filter", [](Texture& t, int32_t v) { t.SetFilterMode(v); }, 2},
      {"aniso", [](Texture& t, int32_t v) { t.SetAnisoLevel(v); }, 4},
      {"wrap", [](Texture& t, int32_t v) { t.SetWrapMode(v); }, 1},
      {"usage", [](Texture& t, int32_t v) { t.SetLightmapFormat(v); }, 6},
      {"colour space", [](Texture& t, int32_t v) { t.SetColorSpace(v); }, 1},
  };
  for (const Case& c : cases) {
    device.pushes.clear();
    c.set(*texture, c.value);
    c.set(*texture, c.value);
    ASSERT_EQ(device.pushes.size(), 1u) << c.what;
    const GfxTextureParams& pushed = device.pushes.back();
    EXPECT_EQ(pushed.texture, texture->GetTextureId()) << c.what;
    EXPECT_EQ(pushed.dimension, kTextureDimension2D) << c.what;
    EXPECT_EQ(pushed.hasMipMap, 1) << c.what;
    EXPECT_EQ(pushed.compareMode, kShadowSamplingNone) << c.what;
  }
  EXPECT_EQ(texture->GetLightmapFormat(), 6);
  // The cases share one texture, so the push made by the colour space change still carries the
  // filter, wrap and level set before it.
  const GfxTextureParams& last = device.pushes.back();
  EXPECT_EQ(last.filter, 2);
  EXPECT_EQ(last.wrap, 1);
  EXPECT_EQ(last.anisoLevel, 4);

  // The stored colour space changes nothing on the device.
  device.pushes.clear();
  texture->SetStoredColorSpace(0);
  EXPECT_EQ(texture->GetColorSpace(), 0);
  EXPECT_TRUE(device.pushes.empty());
}

TEST_F(TextureTest, TheDeviceSeesTheColourSpaceOnlyWhileRenderingIsLinear) {
  TestTexture* texture = Make("srgb");
  // The stored setter does not push, so the single push expected below is the explicit one.
  texture->SetStoredColorSpace(1);
  ASSERT_EQ(GetActiveColorSpace(), kGammaColorSpace);
  texture->PushSamplingSettings();
  ASSERT_EQ(device.pushes.size(), 1u);
  EXPECT_EQ(device.pushes.back().srgbDecode, 0);
  {
    // The texture keeps its colour space of 1 throughout. Only the active space changes, and that
    // alone turns srgbDecode from 0 to 1.
    LinearColorSpaceScope linear;
    ASSERT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    texture->PushSamplingSettings();
    EXPECT_EQ(device.pushes.back().srgbDecode, 1);
  }
  EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace);
}

TEST_F(TextureTest, ConsistencyClampsAndResetClearsUsageAndColourSpace) {
  TestTexture* texture = Make("t");
  // Writing through GetSettings goes round the setters, so the out-of-range values are still there
  // when CheckConsistency runs.
  texture->GetSettings().filterMode = 5;
  texture->GetSettings().wrapMode = -1;
  texture->CheckConsistency();
  EXPECT_EQ(texture->GetSettings().filterMode, 2);
  EXPECT_EQ(texture->GetSettings().wrapMode, 0);
  texture->SetLightmapFormat(6);
  texture->SetColorSpace(1);
  texture->GetSettings().aniso = 9;
  texture->ResetToDefaults();
  EXPECT_EQ(texture->GetLightmapFormat(), 0);
  EXPECT_EQ(texture->GetColorSpace(), 0);
  EXPECT_EQ(texture->GetSettings().aniso, 9) << "the base keeps the sampling settings";
}

TEST_F(TextureTest, TheMapKeepsTheFirstTextureOfAnIdAndCleanupErasesAndReleases) {
  TestTexture* first = Make("first");
  TestTexture* second = Make("second");
  const TextureID id = first->GetTextureId();
  Texture::TextureIdMapInsert(id, first);
  // The id is already taken, so this insert is ignored. Three inserts over two distinct ids leave
  // a map of size 2.
  Texture::TextureIdMapInsert(id, second);
  Texture::TextureIdMapInsert(second->GetTextureId(), second);
  EXPECT_EQ(Texture::FindTextureByID(id), first);
  EXPECT_EQ(Texture::FindTextureByID(second->GetTextureId()), second);
  EXPECT_EQ(Texture::TextureIdMapSize(), 2u);

  // The first texture leaves made before it is destroyed, so that TearDown does not destroy it
  // again.
  made.erase(made.begin());
  DestroyObjectChecked(first, 0);
  EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
  EXPECT_EQ(Texture::TextureIdMapSize(), 1u);
  ASSERT_EQ(device.released.size(), 1u);
  EXPECT_EQ(device.released[0], id);
  EXPECT_EQ(Texture::FindTextureByID(TextureID(0)), nullptr);
}

TEST_F(TextureTest, QualityChangesReloadEveryTextureButProceduralOnes) {
  // It is static because a lambda without captures can use a static local but not an ordinary one.
  // The reset on the next line matters when the case is repeated in one process.
  static int listenerCalls = 0;
  listenerCalls = 0;
  TextureReloadListeners listeners;
  listeners.rebuildProceduralTextures = [](bool unload, bool upload) {
    Calls().push_back(std::string("procedural.rebuild") + (unload ? "+unload" : "") + (upload ? "+upload" : ""));
    ++listenerCalls;
  };
  listeners.refreshSpriteTextureCoordinates = [] { Calls().push_back("sprites.refresh"), ++listenerCalls; };
  SetTextureReloadListeners(listeners);
  Make("a");
  Make("b");
  Make<TestProceduralTexture>("procedural");
  const int32_t quality = Texture::GetGlobalTextureQuality();

  Texture::SetGlobalTextureQuality(quality, true);
  EXPECT_TRUE(Calls().empty()) << "the same level reloads nothing";

  // This moves the level away without a reload, so that setting it back with a reload below counts
  // as a change.
  Texture::SetGlobalTextureQuality(quality + 2, false);
  EXPECT_EQ(Texture::GetGlobalTextureQuality(), quality + 2);
  EXPECT_TRUE(Calls().empty()) << "no reload asked";

  Texture::SetGlobalTextureQuality(quality, true);
  // Creation order is descending instance id; the reload walks them ascending.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"b.unload", "b.upload", "a.unload", "a.upload",
                                               "procedural.rebuild+unload+upload", "sprites.refresh"}));

  Calls().clear();
  Texture::ReloadAllTextures(false, true);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"b.upload", "a.upload", "procedural.rebuild+upload", "sprites.refresh"}));
  Calls().clear();
  Texture::ReloadAllTextures(true, false);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"b.unload", "a.unload", "procedural.rebuild+unload", "sprites.refresh"}));
  Texture::SetGlobalTextureQuality(quality, false);
}

TEST_F(TextureTest, AnisotropicModeChangesPushEveryTexture) {
  TextureAnisoScope scope;
  // Starting from mode 1 makes the first entry of the table, mode 0, a real change.
  Texture::SetAnisotropicFilteringMode(1, true);
  TestTexture* point = Make("point");
  TestTexture* bilinear = Make("bilinear");
  // The other texture keeps the default filter 1. Only the point texture is held at level 1 in
  // each mode, despite its stored 9.
  point->GetSettings().filterMode = 0;
  point->GetSettings().aniso = 9;
  bilinear->GetSettings().aniso = 3;
  struct Case {
    int32_t mode, pointAniso, bilinearAniso;
  };
  // Each mode differs from the one before it (1, then 0, 2 and 1), so each unforced set pushes
  // both textures. The bilinear level of 3 becomes 1 in mode 0, 9 in mode 2 and stays 3 in mode 1.
  const Case cases[] = {{0, 1, 1}, {2, 1, 9}, {1, 1, 3}};
  for (const Case& c : cases) {
    device.pushes.clear();
    Texture::SetAnisotropicFilteringMode(c.mode, false);
    ASSERT_EQ(device.pushes.size(), 2u) << c.mode;
    // The expected level is chosen by texture id, so the check does not depend on the order of the
    // pushes.
    for (const GfxTextureParams& pushed : device.pushes)
      EXPECT_EQ(pushed.anisoLevel, pushed.texture == point->GetTextureId() ? c.pointAniso : c.bilinearAniso) << c.mode;
  }
  device.pushes.clear();
  Texture::SetAnisotropicFilteringMode(1, false);
  EXPECT_TRUE(device.pushes.empty()) << "the same mode pushes nothing";
  Texture::SetAnisotropicFilteringMode(1, true);
  EXPECT_EQ(device.pushes.size(), 2u) << "forced";

  LogCapture capture;
  Texture::SetGlobalAnisoLimits(0, 17);
  int32_t minimum = 0, maximum = 0;
  Texture::GetGlobalAnisoLimits(minimum, maximum);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 17);
  EXPECT_NE(capture.Text().find("gUserMinAniso < 1"), std::string::npos);
}

}  // namespace
