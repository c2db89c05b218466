/*
 * Pins the mapping between property names and integer ids, which is held in state shared by the
 * whole process. The top two bits of an id tell its family: built-in names start from 0x40000000,
 * 0x80000000 or 0xC0000000, and other names get ids below those. Requests made before start-up are
 * queued and filled in by InitializeFastPropertyNames, so the test for them runs in a process of
 * its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/ShaderValues/BuiltinShaderNames.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/TestSupport/FreshProcess.h"

TEST(FastPropertyName, BuiltinNamesAndAliasesGiveTheirFamilyIdAndCanonicalName) {
  // Aliases share one id and read back as one canonical name: "velto_World2Shadow0" comes back as
  // "_World2Shadow". Ids from 0x80000000 up are negative as int32_t, hence the casts below.
  const struct {
    const char* name;
    uint32_t id;
    const char* canonical;
  } cases[] = {
      {"velto_World2Shadow0", 0x80000005u, "_World2Shadow"},
      {"velto_World2Shadow", 0x80000005u, "_World2Shadow"},
      {"velto_World2Shadow3", 0x80000008u, "_World2Shadow3"},
      {"glstate_light2_position", 0x4000000Au, "velto_LightPosition2"},
      {"glstate_light3_attenuation", 0x4000001Bu, "velto_LightAtten3"},
      {"_Time", 0x40000046u, "_Time"},
      {"velto_BillboardCameraParams", 0x40000075u, "velto_BillboardCameraParams"},
      {"velto_CameraInvProjection", 0x80000010u, "velto_CameraInvProjection"},
      {"white", 0xC0000000u, "white"},
      {"bump", 0xC0000007u, "bump"},
      {"_PlanarReflectionTex2", 0xC0000017u, "_PlanarReflectionTex2"},
  };
  for (const auto& c : cases) {
    FastPropertyName name;
    name.Init(c.name);
    EXPECT_EQ(uint32_t(name.index), c.id) << c.name;
    EXPECT_STREQ(FastPropertyName::GetName(name.index), c.canonical) << c.name;
    EXPECT_EQ(uint32_t(FastPropertyName::IdForName(c.name)), c.id) << c.name;
  }
}

TEST(FastPropertyName, OtherNamesGetStableDynamicIdsThatDifferByCase) {
  // The per-object matrices are no family: they are ordinary names here.
  int32_t mvp = FastPropertyName::IdForName("glstate_matrix_mvp");
  EXPECT_GE(mvp, 0);
  EXPECT_LT(mvp, 0x40000000);
  int32_t lower = FastPropertyName::IdForName("_dynamicCaseTest");
  int32_t upper = FastPropertyName::IdForName("_DynamicCaseTest");
  EXPECT_NE(lower, upper);
  EXPECT_EQ(FastPropertyName::IdForName("_dynamicCaseTest"), lower);
  int32_t again = -1;
  FastPropertyName::Init(again, "_DynamicCaseTest");
  EXPECT_EQ(again, upper);
  EXPECT_STREQ(FastPropertyName::GetName(upper), "_DynamicCaseTest");
  EXPECT_EQ(FastPropertyName::IdForName(""), -1);
}

TEST(FastPropertyName, IdsWithoutANameReadAsNoninit) {
  EXPECT_STREQ(FastPropertyName::GetName(-1), "<noninit>");
  EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
  EXPECT_STREQ(FastPropertyName::GetName(0x3FFFFFF0), "<noninit>");
  // Index 17 is one past velto_CameraInvProjection, which is 0x80000010 or index 16. In the same
  // way 118 below is one past velto_BillboardCameraParams at 0x75, or 117.
  EXPECT_STREQ(FastPropertyName::GetName(int32_t(0x80000000u | 17)), "<noninit>");
  EXPECT_STREQ(FastPropertyName::GetName(0x40000000 | 118), "<noninit>");
}

TEST(FastPropertyName, HashNameIsZlibCrcWithoutTheTopFourBits) {
  EXPECT_EQ(FastPropertyName::HashName("abc"), 0x052441C2u);
  EXPECT_EQ(FastPropertyName::HashName(""), 0u);
  // crc32("123456789") = 0xCBF43926.
  EXPECT_EQ(FastPropertyName::HashName("123456789"), 0x0BF43926u);
}

TEST(FastPropertyName, FindByNameHashFindsRequestedNamesOnly) {
  int32_t id = FastPropertyName::IdForName("_HashLookupTint");
  int32_t found = 12345;
  FastPropertyName::FindByNameHash(found, FastPropertyName::HashName("_HashLookupTint"));
  EXPECT_EQ(found, id);
  // A built-in name is found once some request has named it.
  FastPropertyName::IdForName("_LightMatrix0");
  FastPropertyName::FindByNameHash(found, FastPropertyName::HashName("_LightMatrix0"));
  EXPECT_EQ(uint32_t(found), 0x8000000Eu);
  // A miss writes -1 over the id left by the previous lookup; it does not leave the output alone.
  FastPropertyName::FindByNameHash(found, FastPropertyName::HashName("_NeverRequestedAnywhere"));
  EXPECT_EQ(found, -1);
}

namespace {
// Requests made before the table exists, as static ids of other modules make them.
constexpr int kQueuedCount = 700;
// Start-up writes the queued results through the addresses given to Init, so these ints must stay
// in place until then, which static storage ensures.
int32_t s_Queued[kQueuedCount];
std::string s_QueuedNames[kQueuedCount];
}  // namespace

TEST(FastPropertyName, RequestsBeforeStartUpAreResolvedInQueueingOrderPastFiveHundred) {
  RunInFreshProcess([] {
    // Removes the table so that the requests below are queued. In a shared process this would
    // disturb the ids other tests rely on.
    CleanupFastPropertyNames();
    for (int i = 0; i < kQueuedCount; ++i) {
      s_Queued[i] = -1;
      s_QueuedNames[i] = "_Queued" + std::to_string(i);
      FastPropertyName::Init(s_Queued[i], s_QueuedNames[i].c_str());
      EXPECT_EQ(s_Queued[i], -1);
    }
    int32_t early = -1;
    FastPropertyName::FindByNameHash(early, FastPropertyName::HashName("_Queued0"));
    EXPECT_EQ(early, -1);
    EXPECT_EQ(FastPropertyName::IdForName("_Queued0"), -1);
    InitializeFastPropertyNames();
    // Steps of exactly one show both that the queue order is kept and that no request is lost
    // beyond the five hundredth.
    for (int i = 1; i < kQueuedCount; ++i) ASSERT_EQ(s_Queued[i], s_Queued[i - 1] + 1) << i;
    EXPECT_GE(s_Queued[0], 0);
    for (int i = 0; i < kQueuedCount; i += 99)
      EXPECT_EQ(FastPropertyName::IdForName(s_QueuedNames[i].c_str()), s_Queued[i]) << i;
  });
}
