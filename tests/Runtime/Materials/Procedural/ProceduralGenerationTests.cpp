/*
 * Drives procedural materials through three stages: linking their graphs, computing their outputs
 * and caching the results on disk. The linking cases mostly hand a list straight to PackSubstances
 * and inspect the linkedData it leaves on each material. The others set pending, queue the
 * material on the started system and run it to idle, then read what was computed and which bytes
 * reached the host's uploads. The cache cases do the same with materials that share a hash, so a
 * later one finds the files an earlier one wrote.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Materials/Procedural/ProceduralOutputCache.h"
#include "tests/Runtime/Materials/Procedural/ProceduralTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using ProceduralLinking = ProceduralTest;
using ProceduralGeneration = ProceduralTest;
using ProceduralCache = ProceduralTest;

// Returns addresses inside the given materials, so these have to outlive the list.
std::vector<ProceduralMaterialData*> Pointers(std::initializer_list<FakeMaterial*> list) {
  std::vector<ProceduralMaterialData*> out;
  for (FakeMaterial* m : list) out.push_back(&m->data);
  return out;
}

// Both materials use one prototype and are linked together, so they share a single linkedData that
// counts two references and two pending materials. The same graph cannot appear twice under equal
// UIDs in one link, which is why the second copy is renamed.
TEST_F(ProceduralLinking, SamePrototypeTwiceGetsRenamedUIDsAndDifferentPrototypesShareOnePush) {
  FakeMaterial& a = AddMaterial(1);
  FakeMaterial& b = AddMaterial(2);
  std::vector<ProceduralMaterialData*> list = Pointers({&a, &b});
  PackSubstances(list);
  ASSERT_NE(a.data.linkedData, nullptr);
  EXPECT_EQ(a.data.linkedData, b.data.linkedData);
  EXPECT_EQ(a.data.linkedData->references.load(), 2);
  EXPECT_EQ(a.data.linkedData->pendingMaterials.load(), 2);
  // The second copy of the graph was renamed: its outputs' sources are fresh UIDs.
  EXPECT_EQ(a.data.outputs[0].sourceUID, 1u);
  EXPECT_NE(b.data.outputs[0].sourceUID, 1u);
  EXPECT_NE(b.data.inputs[1].linkedIdentifier, 11u);
  EXPECT_NE(a.data.inputs[1].internalIndex, b.data.inputs[1].internalIndex);
  EXPECT_FALSE(package->pushed);

  FakeMaterial& c = AddMaterial(3);
  FakeMaterial& d = AddMaterial(4);
  // Only the prototype name differs here, the package is the same. With each prototype present
  // once nothing needs renaming, so both materials keep source UID 1 and even the same input
  // index.
  d.data.prototypeName = "other";
  std::vector<ProceduralMaterialData*> second = Pointers({&c, &d});
  PackSubstances(second);
  EXPECT_EQ(c.data.outputs[0].sourceUID, 1u);
  EXPECT_EQ(d.data.outputs[0].sourceUID, 1u);  // one push serves both prototypes
  EXPECT_EQ(c.data.inputs[1].internalIndex, d.data.inputs[1].internalIndex);
}

// The graph's colour goes in as 0.2, 0.2, 0.6, 0.4, which is 51, 51, 153, 102 in bytes. Usage 4
// turns green into 255 - 51 = 204 and leaves alpha at 102. Inverted alpha gives 255 - 102 = 153
// and leaves green at 51.
TEST_F(ProceduralLinking, ShuffleInvertsGreenForUsageFourAndOnlyAlphaWhenInverted) {
  system->Start();
  FakeMaterial& m = AddMaterial(1, {1});
  m.data.inputs[1].value = {{0.2f, 0.2f, 0.6f, 0.4f}, 0};
  m.data.outputs[0].usageCopy = 4;
  FakeMaterial& n = AddMaterial(2, {1});
  n.data.inputs[1].value = {{0.2f, 0.2f, 0.6f, 0.4f}, 0};
  n.data.outputs[0].alphaInverted = true;
  n.data.outputs[0].alphaIsGreyscale = false;
  for (FakeMaterial* x : {&m, &n}) {
    x->pending = 1;
    system->QueueSubstance(*x, false);
  }
  RunToIdle();
  const std::vector<uint8_t>& normal = host.uploads[m.data.outputs[0].textureId];
  const std::vector<uint8_t>& inverted = host.uploads[n.data.outputs[0].textureId];
  ASSERT_FALSE(normal.empty());
  ASSERT_FALSE(inverted.empty());
  // Compares the first pixel only, as four bytes in red, green, blue, alpha order.
  EXPECT_EQ((std::vector<uint8_t>(normal.begin(), normal.begin() + 4)), (std::vector<uint8_t>{51, 204, 153, 102}));
  EXPECT_EQ((std::vector<uint8_t>(inverted.begin(), inverted.begin() + 4)), (std::vector<uint8_t>{51, 51, 153, 153}));
}

// Each case adds an input with identifier 99, which the graph does not have. Being named
// $outputsize does not excuse it by itself: the material must also carry the fixed system inputs
// flag.
TEST_F(ProceduralLinking, MissingInputBreaksTheMaterialUnlessItIsAFixedSystemInput) {
  struct Case {
    const char* name;
    bool fixed;
    bool broken;
  } cases[] = {{"unknown", false, true}, {"$outputsize", false, true}, {"$outputsize", true, false}};
  uint32_t id = 1;
  for (const Case& c : cases) {
    FakeMaterial& m = AddMaterial(id++);
    m.data.inputs.push_back(MakeInput(c.name, 99, 8, 0, {}, {2.7f, 2.2f, 0, 0}));
    if (c.fixed) {
      m.data.flags |= kProceduralFlagFixedSystemInputs;
      m.data.inputs[0].name = "$unused";  // the one fixed $outputsize is the new one
    }
    LogCapture log;
    std::vector<ProceduralMaterialData*> list = Pointers({&m});
    PackSubstances(list);
    // The three signs of failure have to agree in every case: the broken flag, the absent link and
    // the logged message.
    EXPECT_EQ(m.data.HasFlag(kProceduralFlagBroken), c.broken) << c.name;
    EXPECT_EQ(m.data.linkedData == nullptr, c.broken);
    EXPECT_EQ(log.Contains("Failed to pack substances (SubstanceInputDesc)"), c.broken);
  }
}

TEST_F(ProceduralLinking, FixedOutputSizeIsLinkedAsIntegersAndSelectionFailureDropsOneMaterial) {
  system->Start();
  FakeMaterial& m = AddMaterial(1, {1});
  m.data.flags |= kProceduralFlagFixedSystemInputs;
  // The fixed size is a pair of exponents cut down to integers: 2.7 becomes 2 and 1.9 becomes 1,
  // so the output is 4 by 2 pixels at 4 bytes each, 32 bytes in total. Rounding would give 8 by 4.
  m.data.inputs[0].value = {{2.7f, 1.9f, 0, 0}, 0};
  m.pending = 1;
  system->QueueSubstance(m, false);
  RunToIdle();
  ASSERT_NE(m.data.linkedData, nullptr);
  // A size fixed at link time is no longer an input of the linked graph, so it has no index there.
  EXPECT_EQ(m.data.inputs[0].internalIndex, 0xFFFFFFFFu);
  EXPECT_EQ(host.uploads[m.data.outputs[0].textureId].size(), 4u * 2u * 4u);  // 2^2 x 2^1

  FakeMaterial& good = AddMaterial(2, {1});
  FakeMaterial& bad = AddMaterial(3, {1});
  // The unknown UID makes only this material fail. The good one in the same list must still come
  // out linked.
  bad.data.outputs[0].outputUID = uint64_t(77) << 32 | 77;  // no such output
  LogCapture log;
  std::vector<ProceduralMaterialData*> list = Pointers({&good, &bad});
  PackSubstances(list);
  EXPECT_NE(good.data.linkedData, nullptr);
  EXPECT_TRUE(bad.data.HasFlag(kProceduralFlagBroken));
  EXPECT_TRUE(log.Contains("Failed to pack substance (ShuffleOutputs,")) << log.Text();
}

// The linked bytes are kept in the package under the prototype name, here "graph". The second
// clone is linked in a separate call and gets its own linkedData object, but that object points at
// the same bytes.
TEST_F(ProceduralLinking, CloneAloneStoresItsLinkInThePackageAndTheNextCloneSharesIt) {
  FakeMaterial& a = AddMaterial(1);
  a.data.flags |= kProceduralFlagClone;
  std::vector<ProceduralMaterialData*> list = Pointers({&a});
  PackSubstances(list);
  ASSERT_NE(a.data.linkedData, nullptr);
  // The flag records that these bytes belong to the package and not to this one link.
  EXPECT_TRUE(a.data.linkedData->ownedByPackage);
  EXPECT_EQ(a.data.linkedData->data, package->GetLinkedData(CoreString("graph")));
  FakeMaterial& b = AddMaterial(2);
  b.data.flags |= kProceduralFlagClone;
  list = Pointers({&b});
  PackSubstances(list);
  ASSERT_NE(b.data.linkedData, nullptr);
  EXPECT_EQ(b.data.linkedData->data, a.data.linkedData->data);
  EXPECT_NE(b.data.linkedData, a.data.linkedData);
}

TEST_F(ProceduralLinking, LostIdentifiersAreRecoveredThroughATemporaryLink) {
  FakeMaterial& m = AddMaterial(1);
  // Zero marks an identifier as lost. Linking has to find the graph's own values again, such as 11
  // and 13, before it can match the inputs, or the material would end up broken.
  for (SubstanceInput& in : m.data.inputs) in.internalIdentifier = 0;
  std::vector<ProceduralMaterialData*> list = Pointers({&m});
  PackSubstances(list);
  ASSERT_FALSE(m.data.HasFlag(kProceduralFlagBroken));
  EXPECT_EQ(m.data.inputs[1].internalIdentifier, 11u);
  EXPECT_EQ(m.data.inputs[3].internalIdentifier, 13u);
}

// --- generation ----------------------------------------------------------------------------------
TEST_F(ProceduralGeneration, ChangingOneInputComputesOnlyTheOutputItNames) {
  system->Start();
  FakeMaterial& m = AddMaterial(1);
  m.pending = 1;
  system->QueueSubstance(m, false);
  RunToIdle();
  // Computed keeps growing over the material's whole life, so the sizes below are running totals:
  // 4 after the first run, 5 after one edit, still 5 after an idle run, and 5 + 4 = 9 once the
  // material is readable.
  std::vector<uint32_t> first = Computed(m);
  ASSERT_EQ(first.size(), 4u);  // freshly loaded: everything
  m.data.inputs[1].value = {{0, 0, 1, 1}, 0};
  // The value was written directly into the data, so the changed flag has to be set by hand; it is
  // what selects the outputs to compute.
  m.data.inputs[1].flags |= kSubstanceInputChanged;
  m.pending = 1;
  system->QueueSubstance(m, false);
  RunToIdle();
  std::vector<uint32_t> all = Computed(m);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.back(), m.data.outputs[0].LinkedUID());
  // Byte 2 is blue, which the new value sets to 1, stored as 255. The second output was not
  // touched by the edit, so its upload count stays at 1.
  EXPECT_EQ(host.uploads[m.data.outputs[0].textureId][2], 255);
  EXPECT_EQ(host.uploadCount[m.data.outputs[1].textureId], 1);

  // Nothing changed: nothing computed, and pending drops through command 14.
  m.pending = 1;
  system->QueueSubstance(m, false);
  RunToIdle();
  EXPECT_EQ(Computed(m).size(), 5u);
  EXPECT_EQ(m.pending, 0);

  // A readable material computes every output each time.
  m.data.flags |= kProceduralFlagReadable;
  m.pending = 1;
  system->QueueSubstance(m, false);
  RunToIdle();
  EXPECT_EQ(Computed(m).size(), 9u);
}

TEST_F(ProceduralGeneration, UnsupportedInputTypeIsReportedAndTheComputationStillRuns) {
  system->Start();
  FakeMaterial& m = AddMaterial(1, {1});
  // Identifier 11 is known to the graph, so the material still links and only the type, 6, is
  // refused. The one output is computed regardless.
  m.data.inputs.push_back(MakeInput("odd", 11, 6, 1, {}, {}));
  LogCapture log;
  m.pending = 1;
  system->QueueSubstance(m, false);
  RunToIdle();
  EXPECT_TRUE(log.Contains("Unsupported substance input type Material(Mat) Error Code (0)")) << log.Text();
  EXPECT_EQ(Computed(m).size(), 1u);
}

// --- cache ---------------------------------------------------------------------------------------
class CachedMaterial : public ProceduralCache {
 protected:
  // Gives every material the same hash and thus the same cache folder. That is how a second
  // material with another ID can load what the first one stored.
  FakeMaterial& Fresh(uint32_t id) {
    FakeMaterial& m = AddMaterial(id);
    m.data.loadingBehavior = 4;
    m.data.hash = Hash128(0x1111, 0x2222);
    return m;
  }
  // Sets pending before queueing, as the generation cases do, and returns only once the system is
  // idle, so callers can look at the files straight away.
  void Generate(FakeMaterial& m) {
    m.pending = 1;
    system->QueueSubstance(m, false);
    RunToIdle();
  }
  // The folder comes from the material and the file name from the output, so each output has a
  // path of its own.
  std::string File(FakeMaterial& m, int output) {
    return std::string(ProceduralOutputCache::GetFolderPath(m.data).c_str()) + "/" +
           ProceduralOutputCache::GetFileName(m.data.outputs[output]).c_str();
  }
};

TEST_F(CachedMaterial, EmptyCacheWritesOneFilePerOutputAndTheNextLoadGeneratesNothing) {
  system->Start();
  FakeMaterial& first = Fresh(1);
  Generate(first);
  EXPECT_TRUE(first.data.HasFlag(kProceduralFlagCacheWritten));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(access(File(first, i).c_str(), F_OK), 0) << i;
  std::map<uint32_t, std::vector<uint8_t>> generated = host.uploads;

  host.uploads.clear();
  FakeMaterial& again = Fresh(2);
  // Uploads are recorded by texture ID. Reusing the first material's IDs lets the two upload maps
  // be compared whole.
  for (size_t i = 0; i < 4; ++i) again.data.outputs[i].textureId = first.data.outputs[i].textureId;
  Generate(again);
  // Nothing was computed and yet the uploads are equal, so the pixels can only have come from the
  // files.
  EXPECT_TRUE(Computed(again).empty());
  EXPECT_EQ(host.uploads, generated);
}

// Each case damages the file of one output in its own way: a missing last byte, a changed first
// byte, or a changed size field. The three intact files still load, so exactly one output is
// computed. That run also writes the file again, which gives the next case a complete folder to
// start from.
TEST_F(CachedMaterial, ShortOrForeignFileIsDeletedAndOnlyItsOutputGenerated) {
  system->Start();
  FakeMaterial& first = Fresh(1);
  Generate(first);
  struct Case {
    const char* what;
    int output;
  } cases[] = {{"one byte short", 1}, {"other magic", 2}, {"size of another format", 3}};
  uint32_t id = 2;
  for (const Case& c : cases) {
    std::string path = File(first, c.output);
    std::string bytes = FilesTest::ReadAll(path);
    // Makes sure that byte 16, changed in the last case, exists.
    ASSERT_GT(bytes.size(), 20u);
    if (c.output == 1) bytes.pop_back();
    if (c.output == 2) bytes[0] ^= 0x5A;
    if (c.output == 3) bytes[16] ^= 0x01;  // U no longer the chain's size
    FilesTest::WriteAll(path, bytes);
    FakeMaterial& m = Fresh(id++);
    Generate(m);
    std::vector<uint32_t> computed = Computed(m);
    ASSERT_EQ(computed.size(), 1u) << c.what;
    EXPECT_EQ(computed[0], m.data.outputs[static_cast<size_t>(c.output)].LinkedUID()) << c.what;
    // Generated again and stored again.
    EXPECT_EQ(FilesTest::ReadAll(path).size() > 20, true) << c.what;
  }
}

TEST_F(CachedMaterial, EditedInputsBypassTheCacheAndFolderNamesAreDecimalBytes) {
  system->Start();
  FakeMaterial& m = Fresh(1);
  // With edited inputs the results no longer belong to the stored hash, so they are neither marked
  // as written nor saved under it.
  m.data.flags |= kProceduralFlagInputChangedSinceCache;
  Generate(m);
  EXPECT_FALSE(m.data.HasFlag(kProceduralFlagCacheWritten));
  EXPECT_NE(access(File(m, 0).c_str(), F_OK), 0);

  // Sixteen bytes of 255 are written one after another in decimal, giving 48 digits.
  Hash128 full(~0ull, ~0ull);
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "255";
  EXPECT_EQ(std::string(ProceduralOutputCache::GetFolderName(full).c_str()), expected);
  Hash128 mixed;
  // The bytes are taken in memory order and without padding: 0x01, 0xC8 and 0x03 become "1", "200"
  // and "3", hence "12003".
  std::memcpy(&mixed, "\x01\xC8\x03\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  EXPECT_EQ(std::string(ProceduralOutputCache::GetFolderName(mixed).c_str()).substr(0, 5), "12003");
}

TEST_F(CachedMaterial, WhenTheLastFileFailsTheEntryFolderIsDeleted) {
  system->Start();
  // With a single output, its file is also the last one in the folder, so one failure leaves
  // nothing worth keeping.
  FakeMaterial& first = AddMaterial(1, {1});
  first.data.loadingBehavior = 4;
  Generate(first);
  std::string folder = ProceduralOutputCache::GetFolderPath(first.data).c_str();
  std::string path = File(first, 0);
  FilesTest::WriteAll(path, "garbage");
  std::set<uint32_t> loaded;
  FakeMaterial& m = AddMaterial(2, {1});
  m.data.loadingBehavior = 4;
  m.data.hash = first.data.hash;
  // Called directly and not through the system, because a queued generation would write the folder
  // again and hide that it was deleted.
  EXPECT_FALSE(ProceduralOutputCache::LoadOutputs(m.data, loaded));
  struct stat info;
  EXPECT_NE(stat(folder.c_str(), &info), 0);
}

}  // namespace
