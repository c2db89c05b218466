// The animator's recorder: rings of a fixed capacity, unlimited lists, seeking, the warning
// without a capacity, and blob copies that keep the recorded values.

#include <gtest/gtest.h>

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Kinevra/AvatarRecords.h"
#include "tests/TestSupport/LogCapture.h"

namespace avatar_playback_tests {

using namespace kinevra;

// Records synthetic frames into a playback and checks which ones are kept, how times map to frames
// and what a seek hands back. The helper changes one avatar memory in place between calls, so the
// tests pass only if each frame holds its own copy. A capacity must be set before recording, since
// without one no frame is kept. Values run from 1 and times from 0, so the frame with value v sits
// at v - 1 seconds.
struct Recording {
  AvatarMemory memory;
  AvatarPlayback playback;
  /// Frames whose avatar x translation is 1, 2, ... n, one second apart.
  void Record(int n) {
    for (int i = 1; i <= n; ++i) {
      memory.m_AvatarX.t.x = float(i);
      playback.Record(memory, nullptr, 1.0f, 42);
    }
  }
  float ValueAt(int32_t index) const { return playback.GetFrames()[size_t(index)].avatarMemory->m_AvatarX.t.x; }
};

TEST(AvatarPlayback, RingOfThreeKeepsTheLastThreeFrames) {
  Recording r;
  r.playback.SetCapacity(3);
  EXPECT_EQ(r.playback.GetFrames().size(), 3u) << "a ring holds its frames from the start";
  // Frames 1 to 5 go to slots 0, 1, 2, 0, 1. The slots end as 4, 5, 3, so the oldest frame is in
  // slot 2 and the newest in slot 1.
  r.Record(5);
  EXPECT_EQ(r.playback.GetStartIndex(), 2);
  EXPECT_EQ(r.playback.GetEndIndex(), 1);
  EXPECT_FLOAT_EQ(r.ValueAt(2), 3.0f);
  EXPECT_FLOAT_EQ(r.ValueAt(0), 4.0f);
  EXPECT_FLOAT_EQ(r.ValueAt(1), 5.0f);
  // Frame times count from the first frame; a seek before the oldest returns the oldest.
  AvatarPlayback::SeekResult s = r.playback.Seek(-10.0f);
  EXPECT_FLOAT_EQ(s.avatarMemory->m_AvatarX.t.x, 3.0f);
  EXPECT_FLOAT_EQ(r.playback.CursorTime(), 2.0f);
  // 3.5 lies between value 4 at 3 s and value 5 at 4 s. The earlier frame is returned with its own
  // time; nothing is blended.
  s = r.playback.Seek(3.5f);
  EXPECT_FLOAT_EQ(s.time, 3.0f);
  EXPECT_FLOAT_EQ(s.avatarMemory->m_AvatarX.t.x, 4.0f);
  s = r.playback.Seek(100.0f);
  EXPECT_FLOAT_EQ(s.avatarMemory->m_AvatarX.t.x, 5.0f) << "past the last frame: the end frame";
  EXPECT_FLOAT_EQ(r.playback.EndTime(), 4.0f);
}

TEST(AvatarPlayback, UnlimitedCapacityAppendsEveryFrame) {
  Recording r;
  r.playback.SetCapacity(0);
  r.Record(4);
  EXPECT_EQ(r.playback.GetFrames().size(), 4u);
  EXPECT_EQ(r.playback.GetStartIndex(), 0);
  EXPECT_EQ(r.playback.GetEndIndex(), 3);
  r.playback.Clear();
  EXPECT_EQ(r.playback.CursorTime(), -1.0f);
  EXPECT_EQ(r.playback.Seek(1.0f).avatarMemory, nullptr) << "an empty recording restores nothing";
}

TEST(AvatarPlayback, WithoutACapacityRecordingWarnsAndKeepsNothing) {
  Recording r;
  LogCapture log;
  r.Record(2);
  EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 2u);
  EXPECT_TRUE(r.playback.GetFrames().empty());
  // A negative capacity acts like none. The log is not cleared, so the count goes from 2 to 3.
  r.playback.SetCapacity(-1);
  r.Record(1);
  EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 3u);
}

TEST(AvatarPlayback, ControllerMemoryIsRecordedAsABlob) {
  memory::KinevraAllocator alloc;
  const uint32_t motionSets[] = {1};
  ControllerMemory* cm = CreateControllerMemory(1, motionSets, nullptr, 1, nullptr, nullptr, alloc);
  cm->m_StateMachineMemory[0]->m_CurrentStateIndex = 3;
  Recording r;
  r.playback.SetCapacity(0);
  r.playback.Record(r.memory, cm, 0.5f);
  // The source goes before the seek, so the 3 read back must come from the recording's own copy.
  DestroyControllerMemory(cm, alloc);
  const ControllerMemory* copy = r.playback.Seek(0.0f).controllerMemory;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_StateMachineMemory[0]->m_CurrentStateIndex, 3);
}

}  // namespace avatar_playback_tests
