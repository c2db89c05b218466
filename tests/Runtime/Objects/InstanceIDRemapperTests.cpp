/*
 * Checks the two-way mapping between an instance id and a place, which is a file index plus a path
 * id inside that file. Ordinary ids come from a counter that climbs in steps of two and are stored
 * as pairs, while a contiguous range computes ids for one whole file without storing pairs. Both
 * share the highest id, so the expected numbers depend on the order of the calls in each test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Objects/InstanceIDRemapper.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Drops the success flag, since a failed lookup is visible in the result itself: the place comes
// back as {-1, 0}.
SerializedObjectIdentifier Place(const InstanceIDRemapper& remapper, int32_t id) {
  SerializedObjectIdentifier place;
  remapper.InstanceIDToFileAndLocalID(id, place);
  return place;
}
}  // namespace

TEST(InstanceIDRemapper, HandsOutEvenIdsOncePerPlace) {
  InstanceIDRemapper remapper;
  EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 5), 2);
  EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 6), 4);
  EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 5), 2);
  EXPECT_EQ(remapper.GetOrCreateInstanceID(-1, 5), 0);
  // The refused request for file -1 used up no id, so this one gets 6. File index 0 and negative
  // path ids are valid.
  EXPECT_EQ(remapper.GetOrCreateInstanceID(0, -7), 6);
  EXPECT_EQ(Place(remapper, 4), (SerializedObjectIdentifier{1, 6}));

  SerializedObjectIdentifier none{3, 3};
  EXPECT_FALSE(remapper.InstanceIDToFileAndLocalID(8, none));
  EXPECT_EQ(none, (SerializedObjectIdentifier{-1, 0}));

  remapper.RemoveInstanceID(2);
  // Removing an id that was never handed out has no effect.
  remapper.RemoveInstanceID(100);
  EXPECT_FALSE(remapper.InstanceIDToFileAndLocalID(2, none));
  EXPECT_EQ(remapper.GetOrCreateInstanceID(1, 5), 8) << "ids are never reused";

  remapper.ReserveInstanceIDs();
  EXPECT_EQ(remapper.GetOrCreateInstanceID(2, 1), 10002);
  // The first reservation moved the next id from 10 to 10002; this second one leaves the highest
  // id where it is.
  remapper.ReserveInstanceIDs();
  EXPECT_EQ(remapper.GetHighestInstanceID(), 10002);
}

TEST(InstanceIDRemapper, ContiguousRangeDescribesAWholeFile) {
  InstanceIDRemapper remapper;
  remapper.SetContiguousRange(100, 140, 3, 140);
  // Inside the range the path id is half the distance from the start: (120 - 100) / 2 = 10. Both
  // ends belong to the range.
  EXPECT_EQ(Place(remapper, 120), (SerializedObjectIdentifier{3, 10}));
  EXPECT_EQ(Place(remapper, 100), (SerializedObjectIdentifier{3, 0}));
  EXPECT_EQ(Place(remapper, 140), (SerializedObjectIdentifier{3, 20}));
  EXPECT_EQ(Place(remapper, 142), (SerializedObjectIdentifier{-1, 0})) << "outside the range: the maps";
  // The same rule backwards: 100 + 7 * 2 = 114, with no pair stored.
  EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 7), 114);
  EXPECT_EQ(remapper.GetPairCount(), 0u);
  EXPECT_EQ(remapper.GetOrCreateInstanceID(2, 7), 142);
  EXPECT_EQ(remapper.GetPairCount(), 1u);
  // Path ids of the range's file that the range does not cover get ordinary ids.
  EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 21), 144);
  // By the range formula path -1 would give 98, below the start. Path 21 above would give 142,
  // which file 2 already holds.
  EXPECT_EQ(remapper.GetOrCreateInstanceID(3, -1), 146);

  remapper.ClearContiguousRange();
  EXPECT_EQ(Place(remapper, 120), (SerializedObjectIdentifier{-1, 0}));
  EXPECT_EQ(remapper.GetHighestInstanceID(), 146);

  // A whole-file range starts above the highest id, and refuses ends beyond 32 bits.
  EXPECT_TRUE(remapper.BeginContiguousRange(4, 10));
  EXPECT_EQ(remapper.GetRangeStart(), 148);
  // The start is 146 + 2 = 148, and path 10 ends the range at 148 + 10 * 2 = 168. The highest id
  // moves to that end, so later ids cannot overlap the range even once it is cleared.
  EXPECT_EQ(remapper.GetRangeEnd(), 168);
  EXPECT_EQ(remapper.GetHighestInstanceID(), 168);
  remapper.ClearContiguousRange();
  // 170 + 2 * 2^31 does not fit a signed 32-bit id. The refusal must leave no range behind and the
  // highest id unchanged.
  EXPECT_FALSE(remapper.BeginContiguousRange(4, int64_t(1) << 31));
  EXPECT_FALSE(remapper.HasContiguousRange());
  EXPECT_EQ(remapper.GetHighestInstanceID(), 168);
}

TEST(InstanceIDRemapper, RemovingAFileLeavesItsNeighbours) {
  InstanceIDRemapper remapper;
  std::vector<int32_t> ofFileTwo;
  remapper.GetOrCreateInstanceID(1, 1);
  for (int64_t path : {9, -3, 4}) ofFileTwo.push_back(remapper.GetOrCreateInstanceID(2, path));
  // Ordered by file and then path, this is the first possible key after file 2, so a removal that
  // runs one entry too far would take it.
  remapper.GetOrCreateInstanceID(3, std::numeric_limits<int64_t>::min());
  remapper.GetOrCreateInstanceID(3, 2);

  LogCapture log;
  dynamic_array<int32_t> removed;
  remapper.RemoveFile(2, removed);
  EXPECT_TRUE(log.Lines().empty());
  std::vector<int32_t> got(removed.begin(), removed.end());
  std::sort(got.begin(), got.end());
  // The ids 4, 6 and 8 were recorded in ascending order, so sorting the removed ids is enough and
  // the order in which RemoveFile reports them stays open.
  EXPECT_EQ(got, ofFileTwo);
  for (int32_t id : ofFileTwo) EXPECT_EQ(Place(remapper, id).serializedFileIndex, -1);
  EXPECT_EQ(remapper.GetPairCount(), 3u);
  EXPECT_EQ(Place(remapper, 2), (SerializedObjectIdentifier{1, 1}));
  EXPECT_EQ(remapper.GetOrCreateInstanceID(3, 2), 12);
}

TEST(InstanceIDRemapper, CollectsOnlyLiveObjectsOfAFile) {
  InitializeClassesForTests();
  InstanceIDRemapper remapper;
  int32_t live = remapper.GetOrCreateInstanceID(5, 1);
  // This id has a place in file 5 but no object is created for it, so it must be missing from the
  // collected set.
  remapper.GetOrCreateInstanceID(5, 2);
  int32_t otherFile = remapper.GetOrCreateInstanceID(6, 1);
  Object* a = CreateObjectFromClassID(10, live, kMemBaseObject, kCreateObjectDefault);
  Object* b = CreateObjectFromClassID(10, otherFile, kMemBaseObject, kCreateObjectDefault);
  std::set<int32_t> ids;
  remapper.CollectLiveInstanceIDs(5, ids);
  EXPECT_EQ(ids, std::set<int32_t>{live});
  DestroyObject(a);
  DestroyObject(b);
}
