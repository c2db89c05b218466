/*
 * Checks the player settings and build settings objects: their defaults, their correction of bad
 * values, and their stored form. Tests create objects through the class registry, write them to
 * bytes and read those into a second object, either directly or guided by a type tree. The type
 * tree is also inspected on its own, because its names and types describe the stored layout. For
 * build settings, the level names and the numeric version are derived by OnLoadComplete, so tests
 * call it by hand after filling the fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// Holds no objects itself: what Make returns belongs to the test, which has to destroy it before
// TearDown cleans up the class registry.
class SettingsManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    PlayerSettings::InitializeClass();
  }
  void TearDown() override { CleanupPlayerClassesForTests(); }

  // T must provide kClassID, and that ID must belong to class T, since the cast is unchecked.
  template <class T>
  T* Make() {
    return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  // Uses EXPECT because gtest's ASSERT macros can only return from void functions. After a failed
  // write the caller still receives whatever is in the buffer.
  static std::vector<uint8_t> Bytes(Object& object) {
    SerializedByteBuffer buffer;
    EXPECT_TRUE(WriteObjectToBuffer(object, buffer, 0));
    return TransferTest::ToVector(buffer);
  }
  // Reads without a type tree, so the bytes must have the layout that the object writes today. A
  // failed ASSERT leaves only this helper; the calling test carries on.
  static void Read(Object& object, const std::vector<uint8_t>& bytes) {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    ASSERT_TRUE(ReadObjectFromBuffer(object, buffer, 0));
  }
  // Reads bytes whose layout is described by the given tree, which may name fields differently
  // from the current class. The buffer and reader are declared before the transfer so that they
  // outlive it, and FinishReading closes what SetupReading opened.
  static void SafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes) {
    SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
    MemoryCacheReader reader(buffer);
    SafeReadTransfer transfer;
    transfer.SetupReading(tree, &reader, 0, buffer.size(), 0);
    object.TransferSafeRead(transfer);
    transfer.FinishReading();
  }
  // Describes the fields as the object would write them now; the tree holds names and types, while
  // the values stay in the byte buffer.
  static TypeTree Tree(Object& object) {
    TypeTree tree;
    BuildTypeTreeForObject(object, tree, 0);
    return tree;
  }
};

}  // namespace

// --- player settings -----------------------------------------------------------------------------

TEST_F(SettingsManagersTest, FreshPlayerSettingsHoldTheTableDefaults) {
  PlayerSettings* settings = Make<PlayerSettings>();
  EXPECT_STREQ(settings->bundleIdentifier.text.c_str(), "com.Company.ProductName");
  EXPECT_STREQ(settings->bundleVersion.text.c_str(), "1.0");
  EXPECT_EQ(settings->defaultScreenOrientation, 4);
  EXPECT_EQ(settings->accelerometerFrequency, 60);
  EXPECT_EQ(settings->defaultScreenWidth, 1024);
  EXPECT_EQ(settings->defaultScreenHeight, 768);
  EXPECT_EQ(settings->defaultScreenWidthWeb, 960);
  EXPECT_EQ(settings->defaultScreenHeightWeb, 600);
  for (uint32_t orientation = 0; orientation < 4; ++orientation)
    EXPECT_TRUE(settings->GetAutoRotationAllowed(orientation));
  const AspectRatios& ratios = settings->m_SupportedAspectRatios;
  EXPECT_TRUE(ratios.ratio4x3 && ratios.ratio5x4 && ratios.ratio16x10 && ratios.ratio16x9 && ratios.others);
  EXPECT_TRUE(settings->GetSubmitAnalytics());
  EXPECT_EQ(settings->GetMobileRenderingPath(), 1);
  DestroyObject(settings);
}

// A reset does not give the same result as a new object. Version 9.9 returns to 1.0 and width 2 to
// 1024, but the company name, the aspect ratio flag and the preloaded asset list keep what was
// set.
TEST_F(SettingsManagersTest, ResetRestoresDefaultsButKeepsIdentityAndReferences) {
  PlayerSettings* settings = Make<PlayerSettings>();
  settings->companyName.text = "Studio";
  settings->bundleVersion.text = "9.9";
  settings->defaultScreenWidth = 2;
  settings->m_SupportedAspectRatios.others = false;
  settings->preloadedAssets.push_back(PPtr<Object>(42));
  settings->ResetToDefaults();
  EXPECT_STREQ(settings->companyName.text.c_str(), "Studio");
  EXPECT_STREQ(settings->bundleVersion.text.c_str(), "1.0");
  EXPECT_EQ(settings->defaultScreenWidth, 1024);
  EXPECT_FALSE(settings->m_SupportedAspectRatios.others);
  EXPECT_EQ(settings->preloadedAssets.size(), 1u);
  DestroyObject(settings);
}

// The rendering path is held to 0 through 3 and the colour space to 0 or 1: the pair 7 and 5
// becomes 3 and 1, and negatives become 0. The last case is in range and must come through
// unchanged.
TEST_F(SettingsManagersTest, ConsistencyClampsPathAndColourSpaceSilently) {
  struct Case {
    int32_t storedPath, storedSpace, path, space;
  } cases[] = {{7, 5, 3, 1}, {-2, -1, 0, 0}, {2, 1, 2, 1}};
  PlayerSettings* settings = Make<PlayerSettings>();
  for (const Case& c : cases) {
    settings->m_RenderingPath = c.storedPath;
    settings->m_ActiveColorSpace = c.storedSpace;
    // A new capture for each case, opened just before the call, so any line it holds comes from
    // this check.
    LogCapture log;
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_RenderingPath, c.path);
    EXPECT_EQ(settings->m_ActiveColorSpace, c.space);
    EXPECT_TRUE(log.Lines().empty());
  }
  DestroyObject(settings);
}

TEST_F(SettingsManagersTest, AutoRotationOutOfRangeIsLoggedAndColourSpaceNeedsSRGB) {
  PlayerSettings* settings = Make<PlayerSettings>();
  settings->allowedAutorotateToLandscapeLeft = false;
  // Index 3 is answered by the landscape-left flag cleared above.
  EXPECT_FALSE(settings->GetAutoRotationAllowed(3));
  {
    LogCapture log;
    // Valid orientations are 0 to 3, so 4 is the first one outside. It gives false, like a
    // forbidden orientation, and only the log line tells the two apart.
    EXPECT_FALSE(settings->GetAutoRotationAllowed(4));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("orientation out of range"), std::string::npos);
  }
  settings->m_ActiveColorSpace = 1;
  GpuCapabilities& caps = GetGpuCapabilities();
  // A copy by value, because caps refers to the shared capabilities that are overwritten below and
  // restored from this copy.
  const GpuCapabilities saved = caps;
  caps.hasSRGBTextures = caps.hasSRGBRenderTargets = false;
  // The getter reports what the device can do, not what is stored: the field stays 1 while the
  // answer falls to 0, and it returns to 1 once both capabilities are back.
  EXPECT_EQ(settings->GetActiveColorSpace(), 0);
  caps.hasSRGBTextures = caps.hasSRGBRenderTargets = true;
  EXPECT_EQ(settings->GetActiveColorSpace(), 1);
  caps = saved;
  DestroyObject(settings);
}

TEST_F(SettingsManagersTest, PlayerSettingsRoundTripByteForByteAndTheTreeFollowsTheTable) {
  PlayerSettings* settings = Make<PlayerSettings>();
  settings->productName.text = "Battle";
  // The values set here differ from each other, so fields read in the wrong order would show up in
  // the checks after reading.
  settings->cursorHotspot = Vector2f(3.0f, 4.0f);
  settings->xboxSpeechDB = 77;
  settings->wiiUControllerCount = 2;
  settings->m_SupportedAspectRatios.ratio5x4 = false;
  settings->preloadedAssets.push_back(PPtr<Object>(0));
  settings->cloudEnabled = true;
  const std::vector<uint8_t> bytes = Bytes(*settings);
  PlayerSettings* read = Make<PlayerSettings>();
  Read(*read, bytes);
  EXPECT_STREQ(read->productName.text.c_str(), "Battle");
  EXPECT_EQ(read->cursorHotspot.y, 4.0f);
  EXPECT_EQ(read->xboxSpeechDB, 77u);
  EXPECT_FALSE(read->m_SupportedAspectRatios.ratio5x4);
  EXPECT_TRUE(read->cloudEnabled);
  EXPECT_EQ(read->preloadedAssets.size(), 1u);
  // Writing the second object again also covers fields without a check of their own, such as
  // wiiUControllerCount.
  EXPECT_EQ(Bytes(*read), bytes) << "every field, other platforms' included, survives";

  const TypeTree tree = Tree(*settings);
  EXPECT_STREQ(tree.Root().GetTypeName(), "PlayerSettings");
  EXPECT_EQ(tree.Root().Node().m_Version, 8);
  // Paths use the stored names, which can differ from the C++ members: ratio16x10 is stored as
  // 16:10, and one name contains spaces. Changing such a name changes the layout that existing
  // data is matched against.
  struct NodeCase {
    const char* path;
    const char* type;
  } nodes[] = {{"AndroidProfiler", "bool"},
               {"defaultCursor", "PPtr<Texture2D>"},
               {"cursorHotspot", "Vector2f"},
               {"cursorHotspot.x", "float"},
               {"Override IPod Music", "bool"},
               {"xboxSpeechDB", "unsigned int"},
               {"m_SupportedAspectRatios", "AspectRatios"},
               {"m_SupportedAspectRatios.16:10", "bool"},
               {"bundleIdentifier", "string"},
               {"preloadedAssets", "vector"},
               {"preloadedAssets.Array.data", "PPtr<Object>"},
               {"cloudEnabled", "bool"}};
  for (const NodeCase& c : nodes) {
    const TypeTreeIterator node = tree.Root().FindPath(c.path);
    // Stops at a missing path, since the next line uses the node.
    ASSERT_TRUE(node) << c.path;
    EXPECT_STREQ(node.GetTypeName(), c.type) << c.path;
  }
  EXPECT_TRUE(tree.Root().FindPath("cursorHotspot").Node().m_MetaFlag & 0x200000);
  DestroyObject(read);
  DestroyObject(settings);
}

// Data saved under an earlier field name must still reach the current field. A new rename needs an
// entry in this table, a stored value and a check.
TEST_F(SettingsManagersTest, SafeReadTakesEveryOldFieldName) {
  struct Rename {
    const char* current;
    const char* old;
  } renames[] = {{"defaultScreenWidthWeb", "defaultWebScreenWidth"},
                 {"defaultScreenHeightWeb", "defaultWebScreenHeight"},
                 {"bundleIdentifier", "iPhoneBundleIdentifier"},
                 {"bundleVersion", "iPhoneBundleVersion"},
                 {"submitAnalytics", "enableHWStatistics"}};
  PlayerSettings* stored = Make<PlayerSettings>();
  // All five values differ from the defaults, for example 11 against 960. An old name that is not
  // recognised would leave the default in place and fail the check.
  stored->defaultScreenWidthWeb = 11;
  stored->defaultScreenHeightWeb = 12;
  stored->bundleIdentifier.text = "com.velto.battle";
  stored->bundleVersion.text = "2.3";
  stored->submitAnalytics = false;
  const std::vector<uint8_t> bytes = Bytes(*stored);
  TypeTree tree = Tree(*stored);
  // Only the names in the tree change. The bytes hold no field names, so the same buffer now
  // stands for data written under the old ones.
  for (const Rename& r : renames) tree.SetName(tree.Root().FindPath(r.current), r.old);
  PlayerSettings* read = Make<PlayerSettings>();
  SafeRead(*read, tree, bytes);
  EXPECT_EQ(read->defaultScreenWidthWeb, 11);
  EXPECT_EQ(read->defaultScreenHeightWeb, 12);
  EXPECT_STREQ(read->bundleIdentifier.text.c_str(), "com.velto.battle");
  EXPECT_STREQ(read->bundleVersion.text.c_str(), "2.3");
  EXPECT_FALSE(read->submitAnalytics);
  DestroyObject(read);
  DestroyObject(stored);
}

// --- build settings ------------------------------------------------------------------------------

TEST_F(SettingsManagersTest, BuildSettingsDeriveLevelNamesAndVersionAfterLoading) {
  BuildSettings* build = Make<BuildSettings>();
  EXPECT_TRUE(build->hasShadows && build->enableDynamicBatching && build->isDebugBuild && build->usesOnMouseEvents);
  EXPECT_FALSE(build->hasClusterRendering);
  // Loading with an empty scene list must work too, and leaves no names behind.
  build->OnLoadComplete(0);
  EXPECT_STREQ(build->GetLevelName(0), "") << "no scenes, no level names";
  for (const char* scene : {"Assets/A.scene", "Assets/B.scene", "Assets/C.scene"})
    build->scenes.push_back(AlignedString(scene));
  build->m_Version.text = "2.1.0f3";
  // Names and numeric version are computed here from the scenes and the version text, so changing
  // either needs another call before the getters are used.
  build->OnLoadComplete(0);
  EXPECT_STREQ(build->GetLevelName(0), "level0");
  // The name comes from the position in the list and not from the scene path: Assets/C.scene is at
  // index 2 and becomes level2.
  EXPECT_STREQ(build->GetLevelName(2), "level2");
  // Index 3 is one past the last scene and -1 lies before the first; both give an empty name.
  EXPECT_STREQ(build->GetLevelName(3), "");
  EXPECT_STREQ(build->GetLevelName(-1), "");
  EXPECT_EQ(build->GetNumericVersion(), VersionStringToNumber("2.1.0f3"));
  DestroyObject(build);
}

TEST_F(SettingsManagersTest, BuildSettingsRoundTripAndHashLookupsOrderByUnsignedWords) {
  BuildSettings* build = Make<BuildSettings>();
  build->scenes.push_back(AlignedString("Assets/Battle.scene"));
  build->preloadedPlugins.push_back(AlignedString("Ads"));
  build->hasSoftShadows = false;
  build->m_AuthToken.text = "token";
  // The ids are added in ascending order because this test looks them up without calling
  // OnLoadComplete first. Each hash carries its id, so a hit on the wrong entry is noticed.
  for (int32_t id : {1, 4, 114, 2048}) build->runtimeClassHashes.push_back({id, Hash128(uint64_t(id), 7)});
  // The first word of high has all bits set. Compared as a signed number it would be -1 and sort
  // before 1, which would put this list out of order.
  const Hash128 low(0x01, 0), high(~uint64_t(0), 0);
  build->scriptHashes.push_back({low, Hash128(1, 1)});
  build->scriptHashes.push_back({high, Hash128(2, 2)});
  EXPECT_TRUE(build->m_GraphicsAPIs.empty());
  build->m_GraphicsAPIs.push_back(11);
  build->m_GraphicsAPIs.push_back(8);

  EXPECT_EQ(build->FindRuntimeClassHash(1), Hash128(1, 7)) << "first entry";
  EXPECT_EQ(build->FindRuntimeClassHash(2048), Hash128(2048, 7)) << "last entry";
  EXPECT_FALSE(build->FindRuntimeClassHash(5).IsValid()) << "between two listed ids";
  EXPECT_EQ(build->FindScriptHash(high), Hash128(2, 2)) << "all-0xFF sorts after 0x01";
  // 0x02 falls between the two stored keys, so the search must report an invalid hash and not a
  // neighbour.
  EXPECT_FALSE(build->FindScriptHash(Hash128(0x02, 0)).IsValid());

  const std::vector<uint8_t> bytes = Bytes(*build);
  BuildSettings* read = Make<BuildSettings>();
  Read(*read, bytes);
  ASSERT_EQ(read->scenes.size(), 1u);
  EXPECT_STREQ(read->scenes[0].text.c_str(), "Assets/Battle.scene");
  EXPECT_FALSE(read->hasSoftShadows);
  EXPECT_EQ(read->FindRuntimeClassHash(114), Hash128(114, 7));
  ASSERT_EQ(read->m_GraphicsAPIs.size(), 2u);
  // The API list keeps its order, 11 before 8; it is not sorted like a lookup table.
  EXPECT_EQ(read->m_GraphicsAPIs[1], 8);
  EXPECT_EQ(Bytes(*read), bytes);

  const TypeTree tree = Tree(*build);
  // The hash tables are stored as maps of pairs although the code fills them like vectors, so the
  // tree must show map, pair and first.
  EXPECT_EQ(tree.Root().Node().m_Version, 2);
  EXPECT_STREQ(tree.Root().FindPath("runtimeClassHashes").GetTypeName(), "map");
  EXPECT_STREQ(tree.Root().FindPath("runtimeClassHashes.Array.data").GetTypeName(), "pair");
  EXPECT_STREQ(tree.Root().FindPath("scriptHashes.Array.data.first").GetTypeName(), "Hash128");
  // A hash is laid out as single bytes numbered from 0, which makes index 15 the last of its 16.
  EXPECT_STREQ(tree.Root().FindPath("scriptHashes.Array.data.first.bytes[15]").GetTypeName(), "UInt8");
  EXPECT_STREQ(tree.Root().FindPath("scenes.Array.data").GetTypeName(), "string");
  DestroyObject(read);
  DestroyObject(build);
}

TEST_F(SettingsManagersTest, AnUnsortedStoredHashTableIsStillSearchedCompletely) {
  BuildSettings* build = Make<BuildSettings>();
  // A binary search over 50, 3, 20 would start at 3, go right for 50 and miss it.
  for (int32_t id : {50, 3, 20}) build->runtimeClassHashes.push_back({id, Hash128(uint64_t(id), 1)});
  build->OnLoadComplete(0);  // as loading does
  for (int32_t id : {50, 3, 20}) EXPECT_EQ(build->FindRuntimeClassHash(id), Hash128(uint64_t(id), 1)) << id;
  // 4 lies between the stored ids 3 and 20, so a lookup that settles for the nearest entry would
  // fail here.
  EXPECT_FALSE(build->FindRuntimeClassHash(4).IsValid());
  DestroyObject(build);
}
