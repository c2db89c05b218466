// The text module's life cycle and hooks, FreeType over the engine allocator, the device
// layer's re-creation lists, and the terrain shader property names registered before main.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"
#include "Runtime/GfxDevice/GfxDeviceCallbackLists.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Text/TextCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"

using namespace TextRenderingPrivate;

// Checks the text module's registration, its hooks and the services it relies on. Registering only
// adds Create and Destroy to the module lists; Create then publishes the interface and installs
// the hooks, and Destroy takes the interface and the player loop hook away again. The cases that
// change global lists or the main device run through RunInFreshProcess, since they expect state
// that nothing has touched before. The others read the state of the test program itself.
TEST(TextRenderingModule, CreatePublishesTheModuleAndInstallsItsHooks) {
  RunInFreshProcess([] {
    EXPECT_EQ(GetTextRenderingInterface(), nullptr) << "absent until the module lists run";
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // Compared with the count before, so entries already in the list do not matter.
    const uint32_t before = lists.initialize.GetCount();
    RegisterTextRenderingModule();
    EXPECT_EQ(lists.initialize.GetCount(), before + 1);
    EXPECT_TRUE(lists.initialize.IsRegistered(&TextRenderingModule::Create));
    EXPECT_TRUE(lists.cleanup.IsRegistered(&TextRenderingModule::Destroy));
    // Called directly instead of running the list, so no other module's initializer takes part.
    TextRenderingModule::Create();
    ASSERT_NE(GetTextRenderingInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().textCacheExpire, &TextCacheExpireHook);
    EXPECT_EQ(GetEngineCallbackLists().beforeSceneLoad.GetCount(), 1u);
    EXPECT_TRUE(GetGfxDeviceCallbackLists().rebuildDeviceResources.IsRegistered(&RebuildAllDynamicFontTextures));
    EXPECT_TRUE(GetGfxDeviceCallbackLists().dropDeviceCaches.IsRegistered(&TextCache::Clear));
    TextRenderingModule::Destroy();
    EXPECT_EQ(GetTextRenderingInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().textCacheExpire, nullptr) << "the text hook slot is cleared";
  });
}

TEST(TextRenderingModule, FreeTypeAllocatesThroughTheEngineAllocator) {
  ASSERT_TRUE(IsFreeTypeInitialized());
  FT_Library library = GetFreeTypeLibrary();
  ASSERT_NE(library, nullptr);
  // The total must rise while the face is open and return to exactly this value once it is closed,
  // which would not happen if part of the face stayed allocated.
  const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
  FT_Face face = nullptr;
  // Zero is FreeType's success code; the case needs the DejaVu file installed at this path.
  ASSERT_EQ(FT_New_Face(library, text_test::kDejaVuSansPath, 0, &face), 0);
  EXPECT_GT(GetMemoryManager().GetTotalAllocatedMemory(), before);
  FT_Done_Face(face);
  EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
}

namespace {
// The callbacks are free functions without arguments, so they note their calls in a variable at
// file scope.
std::vector<std::string> s_DeviceSteps;
void NoteDrop() { s_DeviceSteps.push_back("drop"); }
void NoteRebuild() { s_DeviceSteps.push_back("rebuild"); }
}  // namespace

TEST(GfxDeviceCallbackLists, RunWhenTheDeviceIsRecreated) {
  RunInFreshProcess([] {
    GfxDeviceCallbackLists& lists = GetGfxDeviceCallbackLists();
    // Registered in the opposite order to the one expected below, which shows that the drop list
    // runs first whatever the order of registration.
    lists.rebuildDeviceResources.Register(&NoteRebuild);
    lists.dropDeviceCaches.Register(&NoteDrop);
    GfxDevice* first = StartGraphicsDevice(kGfxCreateNullDevice);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(s_DeviceSteps.empty()) << "the first device is no re-creation";
    DestroyMainGfxDevice();
    // The second start, after the first device is gone, is what runs both lists, once each.
    ASSERT_NE(StartGraphicsDevice(kGfxCreateNullDevice), nullptr);
    EXPECT_EQ(s_DeviceSteps, (std::vector<std::string>{"drop", "rebuild"}));
    DestroyMainGfxDevice();
  });
}

TEST(TerrainShaderNames, AreRegisteredBeforeMain) {
  // Nothing is registered in this case; the name has to be known already when the test starts.
  const int32_t splat3 = FastPropertyName::IdForName("_Splat3");
  EXPECT_NE(splat3, -1);
  // A name that begins another name has an id of its own.
  EXPECT_NE(FastPropertyName::IdForName("_Smoothness"), FastPropertyName::IdForName("_Smoothness0"));
  EXPECT_EQ(FastPropertyName::IdForName("_WindQuality"), FastPropertyName::IdForName("_WindQuality"));
  EXPECT_STREQ(FastPropertyName::GetName(splat3), "_Splat3");
}
