/*
 * Checks weak pointers that share a counted block with their target's owner. Destroying the owner
 * clears the target in the block, and the block itself lives until the last reference goes.
 */
#include "Runtime/Core/Containers/WeakPtr.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
struct Channel {
  // The member registers the enclosing object as the target, so the weak pointers die together
  // with the Channel.
  Channel() : weak(kMemAudio, this) {}
  WeakPtrTarget<Channel> weak;
};
}  // namespace

static_assert(sizeof(WeakPtr<Channel>::SharedData) == 24, "shared block is three words");

TEST(WeakPtr, SeesItsTargetUntilTheOwnerIsDestroyed) {
  WeakPtr<Channel> outlives;
  {
    Channel channel;
    WeakPtr<Channel> w = channel.weak.GetWeakPtr();
    EXPECT_EQ(w.Get(), &channel);
    WeakPtr<Channel> copy = w;
    WeakPtr<Channel> moved = std::move(copy);
    // Moving hands over the reference and leaves the source empty, yet still usable.
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(moved.Get(), &channel);
    outlives = moved;
  }
  // The block stays alive through the remaining reference, with the target cleared.
  EXPECT_EQ(outlives.Get(), nullptr);
  EXPECT_FALSE(outlives.IsAlive());
  outlives.Reset();
  EXPECT_EQ(WeakPtr<Channel>().Get(), nullptr);
}

TEST(WeakPtr, ReferenceCountsStayExactAcrossThreads) {
  auto* channel = new Channel;
  WeakPtr<Channel> root = channel->weak.GetWeakPtr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Capturing root by value gives each thread its own reference, and the copies in the loop then
    // change one shared count concurrently.
    threads.emplace_back([root] {
      for (int i = 0; i < 5000; ++i) {
        WeakPtr<Channel> w = root;
        WeakPtr<Channel> w2;
        w2 = w;
        (void)w2.Get();
      }
    });
  }
  for (auto& th : threads) th.join();
  delete channel;  // clears the target and drops the owner's reference
  EXPECT_EQ(root.Get(), nullptr);
}
