// The opaque order the three render paths share (OpaqueSortOrder.h): each key against the next,
// and what the options and the pass keys add, over real material and shader objects (the order
// reads their instance ids).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/DeferredShading.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/OpaqueSortOrder.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

// One side of a case: the record's keys, its shader and material as the first, second or third
// object in instance-id order, and its pass keys.
struct Side {
  // Both sides start from the same defaults, so a case names only the keys in which they differ.
  uint32_t globalKey = 0x80008000u;
  int16_t queue = 2000;
  // Distances are negative and the one closer to zero is nearer: -1 is in front of -100.
  float distance = -4.0f;
  uint32_t lightmaps = 0;
  int32_t staticBatch = 0;
  int shader = 0;
  int material = 0;
  uint16_t canvas = 0;
  // Kept apart from the record's keys because the comparison takes pass keys as separate
  // arguments.
  OpaquePassKeys pass;
};

struct Case {
  const char* what;
  OpaqueSortOptions options;
  Side a, b;
  // -1: a draws first, 1: b draws first, 0: neither.
  int expected;
};

// Changes a copy and returns it, so a table row can build its side in place. The lambdas must
// capture nothing, or they would not convert to a plain function pointer.
Side With(Side side, void (*change)(Side&)) {
  change(side);
  return side;
}

// The first flag is front to back, the second puts the shader before the material. These constants
// stand above the table because it copies them during initialisation, which runs in order of
// definition within a file.
const OpaqueSortOptions kPlain{false, false};
const OpaqueSortOptions kFrontToBack{true, false};
const OpaqueSortOptions kShaderFirst{false, true};

// Rows run from the strongest key to the weakest. In the rows above the last two, another key is
// set to favour the opposite side, so swapping the two keys in the comparison flips the result.
// For example, static batch 7 with material 2 meets batch 0 with material 1: the batch puts a
// first, the material alone would put b first. A new key needs a row built the same way.
const Case kCases[] = {
    {"the sorting layer key before the queue", kPlain, With({}, [](Side& s) { s.queue = 2450; }),
     With({}, [](Side& s) { s.globalKey = 0x80008001u; }), -1},
    {"the queue before the state keys", kPlain, With({}, [](Side& s) { s.lightmaps = 9; }),
     With({}, [](Side& s) { s.queue = 2001; }), -1},
    {"an object's first pass before additive passes, even farther with front to back", kFrontToBack,
     With({}, [](Side& s) { s.pass.firstPass = true, s.distance = -100.0f; }),
     With({}, [](Side& s) { s.distance = -1.0f; }), -1},
    {"front to back: the nearer distance bucket before the lightmaps", kFrontToBack,
     With({}, [](Side& s) { s.distance = -100.0f; }), With({}, [](Side& s) { s.distance = -1.0f, s.lightmaps = 9; }),
     1},
    {"without front to back the lightmaps decide", kPlain, With({}, [](Side& s) { s.distance = -100.0f; }),
     With({}, [](Side& s) { s.distance = -1.0f, s.lightmaps = 9; }), -1},
    {"one distance bucket (-4 and -4.5) leaves it to the lightmaps", kFrontToBack,
     With({}, [](Side& s) { s.distance = -4.5f; }), With({}, [](Side& s) { s.lightmaps = 2; }), -1},
    {"the larger static batch first", kPlain, With({}, [](Side& s) { s.staticBatch = 7, s.material = 2; }),
     With({}, [](Side& s) { s.material = 1; }), -1},
    {"with the shader option the shader before the material", kShaderFirst,
     With({}, [](Side& s) { s.shader = 2, s.material = 1; }), With({}, [](Side& s) { s.shader = 1, s.material = 2; }),
     1},
    {"without it the material alone", kPlain, With({}, [](Side& s) { s.shader = 2, s.material = 1; }),
     With({}, [](Side& s) { s.shader = 1, s.material = 2; }), -1},
    {"the material before the pass index", kPlain, With({}, [](Side& s) { s.material = 1, s.pass.passIndex = 3; }),
     With({}, [](Side& s) { s.material = 2; }), -1},
    {"the pass index before the distance", kPlain, With({}, [](Side& s) { s.pass.passIndex = 1, s.distance = -1.0f; }),
     With({}, [](Side& s) { s.distance = -9.0f; }), 1},
    {"the nearer one first within a material", kPlain, With({}, [](Side& s) { s.distance = -9.0f, s.canvas = 5; }),
     With({}, [](Side& s) { s.distance = -1.0f; }), 1},
    {"the larger canvas key first", kPlain, With({}, [](Side& s) { s.canvas = 2, s.pass.recordIndex = 8; }),
     With({}, [](Side& s) { s.canvas = 1; }), -1},
    {"the record index last", kPlain, With({}, [](Side& s) { s.pass.recordIndex = 3; }),
     With({}, [](Side& s) { s.pass.recordIndex = 4; }), -1},
    {"records alike in every key are equal", kFrontToBack, Side{}, Side{}, 0},
};

class OpaqueSortOrderTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      materials.push_back(
          static_cast<Material*>(CreateObjectFromClassID(kMaterialClassID, 0, kMemBaseObject, kCreateObjectDefault)));
      shaders.push_back(
          static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    }
    // The comparison reads instance ids, and creation order need not match id order. After
    // sorting, index 0, 1 or 2 in a Side is also the object's rank, which the expected results
    // depend on.
    auto byId = [](const Object* x, const Object* y) { return x->GetInstanceID() < y->GetInstanceID(); };
    std::sort(materials.begin(), materials.end(), byId);
    std::sort(shaders.begin(), shaders.end(), byId);
  }
  // Looks up the shader and material by rank, so it works only after SetUp has filled and sorted
  // both arrays. The pass keys are left out and handed to the comparison separately.
  RenderObjectData Record(const Side& side) const {
    RenderObjectData record;
    record.globalSortKey = side.globalKey;
    record.queue = side.queue;
    record.sortDistance = side.distance;
    record.lightmapIndices = side.lightmaps;
    record.staticBatchIndex = side.staticBatch;
    record.shader = shaders[size_t(side.shader)];
    record.material = materials[size_t(side.material)];
    record.canvasSortKey = side.canvas;
    return record;
  }
  std::vector<Material*> materials;
  std::vector<Shader*> shaders;
};

TEST_F(OpaqueSortOrderTest, EachKeyDecidesOnlyWhereTheKeysBeforeItAgree) {
  // Each pair is compared both ways round. One call alone could not tell "b first" from "equal",
  // and two equal records must give false both times, as a strict ordering for std::sort requires.
  for (const Case& c : kCases) {
    const RenderObjectData a = Record(c.a), b = Record(c.b);
    EXPECT_EQ(CompareOpaqueRenderObjects(c.options, a, b, c.a.pass, c.b.pass), c.expected < 0) << c.what;
    EXPECT_EQ(CompareOpaqueRenderObjects(c.options, b, a, c.b.pass, c.a.pass), c.expected > 0) << c.what;
  }
}

TEST_F(OpaqueSortOrderTest, DeferredOrdersRecordsByMaterialAloneAndForwardAddsTheShaderAndPassKeys) {
  // a's shader sorts later, its material earlier.
  RenderObjectData records[2] = {Record(With({}, [](Side& s) { s.shader = 2, s.material = 1; })),
                                 Record(With({}, [](Side& s) { s.shader = 1, s.material = 2; }))};
  // Material rank 1 beats rank 2, although the shader ranks say the opposite.
  EXPECT_TRUE(CompareDeferredRenderObjects(false, records[0], records[1]));
  const ForwardOpaqueLess forward{records, false};
  // The second field selects the record by its index in the array, and the third holds the pass
  // index together with the first-pass bit. Both entries carry the bit here, so the records' own
  // keys decide.
  const ForwardPassEntry first{nullptr, 0, ForwardPassEntry::kFirstPassBit};
  const ForwardPassEntry second{nullptr, 1, ForwardPassEntry::kFirstPassBit};
  EXPECT_TRUE(forward(second, first)) << "the shader decides first";
  // The additive pass of the earlier shader after every first pass.
  const ForwardPassEntry additive{nullptr, 1, 1u};
  // By shader alone record 1 would win, as it did just above. Without the first-pass bit its entry
  // still has to wait for record 0.
  EXPECT_TRUE(forward(first, additive));
  // Passes of one record: by pass index.
  const ForwardPassEntry pass0{nullptr, 0, 0u}, pass2{nullptr, 0, 2u};
  // Both entries point to record 0 and neither has the first-pass bit, so only the pass index is
  // left to separate them.
  EXPECT_TRUE(forward(pass0, pass2));
  EXPECT_FALSE(forward(pass2, pass0));
}

TEST(OpaqueSortFrontToBack, TheCameraModeDecidesAndModeZeroFollowsTheDevice) {
  struct Row {
    int32_t mode;
    bool glesTargetFlag;
    bool frontToBack;
  };
  // Mode 0 gives front to back only while the flag is clear. Mode 1 gives it with either flag
  // value, and mode 2 is checked with the flag clear.
  const Row rows[] = {{0, false, true}, {0, true, false}, {1, true, true}, {1, false, true}, {2, false, false}};
  for (const Row& row : rows)
    EXPECT_EQ(IsOpaqueSortFrontToBack(row.mode, row.glesTargetFlag), row.frontToBack)
        << "mode " << row.mode << ", flag " << row.glesTargetFlag;
}

}  // namespace
