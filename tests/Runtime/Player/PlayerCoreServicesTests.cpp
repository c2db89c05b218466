/*
 * Tests small player services that are independent of one another: platform queries, vertex
 * welding, two-way link lists, the screen manager and the advertising identifier. The welding
 * tests fill a fixture and look at its arrays after the call. The link tests walk a list and check
 * the far end of each link. For the screen manager and the advertising service, recording
 * subclasses keep what they are told. Most tests work on local objects, but the orientation and
 * advertising tests change process-wide state and put it back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Player/AdvertisingIdService.h"
#include "Runtime/Player/LinkList.h"
#include "Runtime/Player/PlatformQueries.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/VertexWelding.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

// --- platform queries ----------------------------------------------------------------------------

TEST(PlatformQueries, PlatformLanguageCodesAndLowerCase) {
  EXPECT_EQ(GetRuntimePlatform(), 8);
  struct Case {
    int32_t language;
    // The codes run from 0 to 39, and an index outside that range on either side gives an empty
    // string.
    const char* code;
  } cases[] = {{0, "af"}, {10, "en"}, {22, "ja"}, {31, "hr"}, {39, "vi"}, {40, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_STREQ(GetSystemLanguageCode(c.language), c.code) << c.language;
  // The two escaped bytes are one capital letter in UTF-8. They must come through unchanged, since
  // altering single bytes above 127 would break the encoding. The space behind them also ends the
  // hex escape, which would otherwise take in the digits that follow.
  std::string text = "Mixed CASE \xC3\x84 09_Z";
  ToLowerASCII(text);
  EXPECT_EQ(text, "mixed case \xC3\x84 09_z") << "only A-Z change";
}

// --- vertex welding ------------------------------------------------------------------------------

namespace {
// Input and output of one weld. The call changes positions, influences and indices in place, and
// fills remap with the new index of each old vertex. Tests that leave influences empty use the
// overload without them.
struct WeldFixture {
  dynamic_array<Vector3f> positions{kMemTempAlloc};
  dynamic_array<BoneInfluence> influences{kMemTempAlloc};
  dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemTempAlloc);
  dynamic_array<uint16_t> remap = dynamic_array<uint16_t>(kMemTempAlloc);
};
// The two weights add up to 1 and the second bone stays 1, so a change of firstWeight changes both
// weights.
BoneInfluence Influence(float firstWeight, int32_t firstBone) {
  return BoneInfluence{{firstWeight, 1.0f - firstWeight, 0, 0}, {firstBone, 1, 0, 0}};
}
}  // namespace

TEST(VertexWelding, SharedPositionsMergeAndIndicesFollow) {
  WeldFixture f;
  for (const Vector3f& p :
       {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)})
    f.positions.push_back(p);
  for (uint16_t i : {0, 1, 3, 2, 3, 4}) f.indices.push_back(i);
  ASSERT_TRUE(WeldVertices(f.positions, f.indices, f.remap));
  ASSERT_EQ(f.positions.size(), 3u);
  // Vertex 2 repeats 0 and vertex 4 repeats 1, so 0, 1 and 3 survive in their old order and become
  // 0, 1 and 2. The indices 0, 1, 3, 2, 3, 4 are then looked up in the remap and give 0, 1, 2, 0,
  // 2, 1.
  EXPECT_EQ(std::vector<uint16_t>(f.remap.begin(), f.remap.end()), (std::vector<uint16_t>{0, 1, 0, 2, 1}));
  EXPECT_EQ(std::vector<uint16_t>(f.indices.begin(), f.indices.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 1}));
}

TEST(VertexWelding, UniqueVerticesChangeNothingAndTheRemapIsTheIdentity) {
  WeldFixture f;
  for (int i = 0; i < 5; ++i) f.positions.push_back(Vector3f(float(i), 0, 0));
  // Vertex 3 is used by no index and must still be kept: welding merges equal vertices but does
  // not drop unused ones.
  for (uint16_t i : {0, 1, 2, 4}) f.indices.push_back(i);
  EXPECT_FALSE(WeldVertices(f.positions, f.indices, f.remap));
  EXPECT_EQ(f.positions.size(), 5u);
  EXPECT_EQ(std::vector<uint16_t>(f.indices.begin(), f.indices.end()), (std::vector<uint16_t>{0, 1, 2, 4}));
  EXPECT_EQ(std::vector<uint16_t>(f.remap.begin(), f.remap.end()), (std::vector<uint16_t>{0, 1, 2, 3, 4}));
}

TEST(VertexWelding, BoneInfluencesDecideAmongEqualPositions) {
  // The positions are equal in all cases, so the influence alone decides. A weight of 0.5000005 is
  // off by 0.0000005 and inside the tolerance, while 0.51 is off by 0.01 and keeps the vertices
  // apart. Bones have to match exactly.
  struct Case {
    BoneInfluence second;
    bool merged;
    const char* what;
  } cases[] = {{Influence(0.5f, 0), true, "identical"},
               {Influence(0.5000005f, 0), true, "weights within 0.000001"},
               {Influence(0.5f, 7), false, "another bone"},
               {Influence(0.51f, 0), false, "weights apart"}};
  for (const Case& c : cases) {
    WeldFixture f;
    f.positions.push_back(Vector3f(1, 2, 3));
    f.positions.push_back(Vector3f(1, 2, 3));
    f.influences.push_back(Influence(0.5f, 0));
    f.influences.push_back(c.second);
    EXPECT_EQ(WeldVertices(f.positions, f.influences, f.indices, f.remap), c.merged) << c.what;
    EXPECT_EQ(f.influences.size(), c.merged ? 1u : 2u) << c.what;
  }
}

TEST(VertexWelding, PlusAndMinusZeroMergeAndOversizedMeshesAreRefused) {
  WeldFixture f;
  f.positions.push_back(Vector3f(0.0f, 1.0f, 0.0f));
  // The two zeros compare equal but differ in their bits, so a lookup that hashes the raw floats
  // would miss this pair.
  f.positions.push_back(Vector3f(-0.0f, 1.0f, -0.0f));
  EXPECT_TRUE(WeldVertices(f.positions, f.indices, f.remap)) << "+0 and -0 are one position";

  WeldFixture big;
  // One vertex more than the 65536 that a uint16_t index can address. All positions are equal, so
  // without the limit the mesh would weld. The refusal logs one line and leaves the positions as
  // they were.
  big.positions.resize_initialized(65537, Vector3f(0, 0, 0));
  LogCapture log;
  EXPECT_FALSE(WeldVertices(big.positions, big.indices, big.remap));
  EXPECT_EQ(big.positions.size(), 65537u);
  EXPECT_EQ(log.Lines().size(), 1u);

  WeldFixture mismatch;
  mismatch.positions.push_back(Vector3f(0, 0, 0));
  mismatch.positions.push_back(Vector3f(0, 0, 0));
  // Two equal positions but only one influence: the counts have to match, or the second vertex
  // would have no influence to compare.
  mismatch.influences.push_back(Influence(1.0f, 0));
  EXPECT_FALSE(WeldVertices(mismatch.positions, mismatch.influences, mismatch.indices, mismatch.remap));
}

// --- link lists ----------------------------------------------------------------------------------

namespace {
/// Every link is recorded at both ends, each pointing at the other's index.
void ExpectSymmetric(const LinkList& list) {
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const LinkList::Entry& entry = list.GetEntry(i);
    // A position of -1 marks the other end as a slot, which holds a single link and so needs no
    // index. Any other value is the index of the matching entry in the other list. The pointer
    // carries no type, so this test has to come before the cast.
    if (entry.position == -1) {
      const LinkSlot* slot = static_cast<const LinkSlot*>(entry.other);
      EXPECT_EQ(slot->GetList(), &list);
      EXPECT_EQ(slot->GetPosition(), i);
    } else {
      const LinkList::Entry& back = static_cast<const LinkList*>(entry.other)->GetEntry(entry.position);
      EXPECT_EQ(back.other, &list);
      EXPECT_EQ(back.position, i);
    }
  }
}
}  // namespace

TEST(LinkLists, SlotsMoveBetweenListsAndRemovalRepairsTheMovedLink) {
  LinkList a, b;
  LinkSlot s1, s2, s3;
  s1.LinkTo(a);
  s2.LinkTo(a);
  s3.LinkTo(a);
  // Taking out the first of three entries can change the place of others, so the symmetry check
  // afterwards matters more than the count: s2 and s3 must know their current positions.
  s1.LinkTo(b);  // moves: a loses exactly one entry
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_EQ(b.GetCount(), 1);
  ExpectSymmetric(a);
  ExpectSymmetric(b);
  s3.Unlink();  // the last entry: nothing to repair
  EXPECT_EQ(a.GetCount(), 1);
  EXPECT_EQ(s3.GetList(), nullptr);
  ExpectSymmetric(a);
}

TEST(LinkLists, UnlinkAllLeavesNoStaleEntryAnywhere) {
  LinkList hub, other, third;
  LinkSlot slot;
  other.LinkBoth(third);
  hub.LinkBoth(other);
  slot.LinkTo(hub);
  hub.LinkBoth(third);
  hub.LinkBoth(other);  // two links between the same lists
  ExpectSymmetric(hub);
  ExpectSymmetric(other);
  // At this point hub has four entries: other, slot, third and other again. The double link is the
  // hard case, since removing one of the pair can move the second while the list is being emptied.
  // Afterwards other and third keep just the link between them.
  hub.UnlinkAll();
  EXPECT_EQ(hub.GetCount(), 0);
  EXPECT_EQ(slot.GetList(), nullptr);
  EXPECT_EQ(slot.GetPosition(), -1);
  EXPECT_EQ(other.GetCount(), 1) << "only the link to third is left";
  EXPECT_EQ(third.GetCount(), 1);
  ExpectSymmetric(other);
  ExpectSymmetric(third);
}

// --- screen manager ------------------------------------------------------------------------------

namespace {
// A window of fixed size that applies nothing and only notes the calls. appliedFullScreen and
// cursorVisible start as true, so a test that expects false proves that a call has set them.
class RecordingScreen final : public ScreenManager {
 public:
  int32_t GetWidth() const override { return 800; }
  int32_t GetHeight() const override { return 600; }
  ScreenResolution GetCurrentResolution() const override { return {800, 600, 60}; }
  bool SetResolutionImmediate(int32_t width, int32_t height, bool fullScreen, int32_t refresh) override {
    applied.push_back({width, height, refresh});
    appliedFullScreen = fullScreen;
    return true;
  }
  int32_t GetCursorLockState() const override { return lockState; }
  void SetCursorLockState(int32_t state) override { lockState = state; }
  void SetCursorVisible(bool visible) override { cursorVisible = visible; }
  void AttemptRotationToDeviceOrientation() override { ++rotationAttempts; }

  std::vector<ScreenResolution> applied;
  bool appliedFullScreen = true;
  int32_t lockState = 0;
  bool cursorVisible = true;
  int rotationAttempts = 0;
};
}  // namespace

TEST(ScreenManager, APartialRequestTakesTheCurrentValuesAndIsClearedAfterOneUpdate) {
  RecordingScreen screen;
  EXPECT_FALSE(screen.Update()) << "nothing requested";
  // In a request -1 means "keep the current value". Only the width is given, so height 600 and
  // rate 60 come from GetCurrentResolution, and the mode stays windowed.
  screen.RequestResolution(1280, -1, -1, -1);
  EXPECT_TRUE(screen.Update());
  ASSERT_EQ(screen.applied.size(), 1u);
  EXPECT_EQ(screen.applied[0].width, 1280);
  EXPECT_EQ(screen.applied[0].height, 600);
  EXPECT_EQ(screen.applied[0].refreshRate, 60);
  EXPECT_FALSE(screen.appliedFullScreen);
  // The request was used up by the update before. If it stayed, the resolution would be applied
  // again in every frame.
  EXPECT_FALSE(screen.Update());
  screen.RequestResolution(-1, -1, 1, -1);
  screen.Update();
  EXPECT_TRUE(screen.appliedFullScreen);
}

TEST(ScreenManager, CursorAndOrientationRules) {
  RecordingScreen screen;
  screen.lockState = 1;
  screen.SetCursorInsideWindow(true);
  EXPECT_TRUE(screen.GetCursorInsideWindow());
  EXPECT_FALSE(screen.cursorVisible) << "a locked cursor stays hidden";
  // Withdrawing the permission also releases a lock that is already in place, through the
  // overridden setter.
  screen.SetAllowCursorLock(false);
  EXPECT_EQ(screen.lockState, 0);

  struct Case {
    int32_t setting, requested;
  } cases[] = {{0, kPortrait}, {1, kPortraitUpsideDown}, {2, kLandscapeRight}, {3, kLandscapeLeft}};
  for (const Case& c : cases) {
    screen.RequestOrientationFromSettings(c.setting);
    EXPECT_EQ(screen.GetRequestedOrientation(), c.requested) << c.setting;
  }
  // Setting 4 makes no request of its own, so the value left by the last case of the loop is still
  // there. The current orientation stays portrait throughout, as a request alone does not change
  // it.
  screen.RequestOrientationFromSettings(4);
  EXPECT_EQ(screen.GetRequestedOrientation(), kLandscapeLeft) << "auto-rotation is the platform's";
  EXPECT_EQ(screen.GetScreenOrientation(), kPortrait);
}

TEST(ScreenManager, OrientationSettingsComeFromThePlayerSettings) {
  InitializePlayerClassesForTests();
  PlayerSettings* settings = CreateManagerForTests<PlayerSettings>(kPlayerSettingsSlot);
  // Only two of the four directions are switched off. The other two keep their default of allowed
  // and make up the expected mask.
  settings->allowedAutorotateToPortraitUpsideDown = false;
  settings->allowedAutorotateToLandscapeRight = false;
  RecordingScreen screen;
  screen.ApplyOrientationSettings();
  EXPECT_EQ(screen.GetAllowedAutorotation(), kAutorotatePortrait | kAutorotateLandscapeLeft);
  EXPECT_EQ(screen.rotationAttempts, 4);
  // The settings object goes before the class cleanup, in reverse order of the setup.
  DestroyObject(settings);
  CleanupPlayerClassesForTests();
}

// --- advertising identifier ----------------------------------------------------------------------

namespace {
struct RecordingListener final : IAdsIdListener {
  void OnAdvertisingId(const std::string& identifier, bool tracking, const std::string& error) override {
    // Folds the three arguments into one string, so a single comparison checks them all. An empty
    // identifier leaves a leading space, as in " not tracking".
    calls.push_back(identifier + (tracking ? " tracking" : " not tracking") + (error.empty() ? "" : " " + error));
  }
  std::vector<std::string> calls;
};
}  // namespace

TEST(AdvertisingIdService, NativeListenersAreAnsweredDuringTheirOwnRequestFromTheSetting) {
  AdvertisingIdService* service = GetAdvertisingIdService();
  ASSERT_NE(service, nullptr);
  RecordingListener first, second;
  // The answer arrives inside the call, so it can be checked on the next line without waiting.
  // This first request relies on no identifier having been set before.
  EXPECT_TRUE(service->RequestForListener(&first));
  EXPECT_EQ(first.calls, std::vector<std::string>{" not tracking"}) << "no identifier unless one is set";
  SetAdvertisingIdentitySetting({"A1B2", true});
  EXPECT_TRUE(service->RequestForListener(&second));
  EXPECT_EQ(second.calls, std::vector<std::string>{"A1B2 tracking"});
  EXPECT_EQ(first.calls.size(), 1u) << "an answered listener is not called again";
  // The setting outlives the test, so it is emptied again for whatever runs next in the same
  // process.
  SetAdvertisingIdentitySetting({});
}
