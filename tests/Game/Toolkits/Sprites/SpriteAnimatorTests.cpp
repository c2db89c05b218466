// The sprite animator: the seven playback modes stepped by hand, frame events and completion
// in their order, play requests, pause, frame jumps and clip copies.
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

// Steps an animator by hand over a six-entry collection and reads the result from the sprite's
// index and from a text log. Playing() builds the clip, the animator and its recorder, then starts
// the clip; Steps() and direct Advance calls move it on. Frame i of a test clip shows sprite i, so
// a sprite index can be read as a frame number. At 10 frames per second, a step of 0.1 s is one
// frame. Tests that need another set-up build their own clips and animators.
class SpriteAnimator : public SpriteToolkitTest {
 protected:
  void SetUp() override {
    SpriteToolkitTest::SetUp();
    data = NewCollection(6);
    sprite = NewSprite(data, 0);
  }
  /// An animator playing a clip of `frames` frames at 10 frames per second, recorded.
  Pliv::PlivSpriteAnimator* Playing(Pliv::ClipPlayback mode, int32_t frames,
                                    std::initializer_list<int32_t> events = {}) {
    clip = NewClip(data, frames, mode);
    // Event marks and the recorder must be in place before Play, because Play itself shows frame 0
    // and raises its event.
    for (int32_t e : events) (*clip->frames)[size_t(e)]->raisesEvent = true;
    Pliv::PlivSpriteAnimator* animator = NewAnimator(sprite, {clip});
    recorder = Record(animator);
    animator->Play(clip);
    return animator;
  }
  /// The shown sprite index after each step of `seconds`.
  std::string Steps(Pliv::PlivSpriteAnimator* animator, int32_t count, float seconds = 0.1f) {
    std::string shown;
    for (int32_t i = 0; i < count; ++i) {
      animator->Advance(seconds);
      shown += std::to_string(sprite->GetSpriteIndex());
    }
    return shown;
  }
  // The recorder is null until Playing() has run, so only tests that start there may call this.
  std::string Log() const { return Text(recorder->log); }

  Pliv::PlivSpriteCollectionData* data = nullptr;
  Pliv::PlivSprite* sprite = nullptr;
  Pliv::PlivClip* clip = nullptr;
  SpriteToolkitTests::AnimatorRecorder* recorder = nullptr;
};

TEST_F(SpriteAnimator, ModesWalkTheirFrames) {
  // BackAndForth over 4 frames has a period of 6 (0 1 2 3 2 1), not 8, since the end frames are
  // not doubled. RepeatFromLoopStart with loopFrom 2 plays 0 to 3 once and then alternates 2 and
  // 3.
  const struct {
    Pliv::ClipPlayback mode;
    int32_t frames;
    int32_t loopFrom;
    const char* shown;  // sprite after each of 8 steps of one frame
  } cases[] = {
      {Pliv::ClipPlayback::Repeat, 4, 0, "12301230"},       {Pliv::ClipPlayback::RepeatFromLoopStart, 4, 2, "12323232"},
      {Pliv::ClipPlayback::OneShot, 4, 0, "12333333"},      {Pliv::ClipPlayback::BackAndForth, 4, 0, "12321012"},
      {Pliv::ClipPlayback::BackAndForth, 1, 0, "00000000"}, {Pliv::ClipPlayback::Still, 1, 0, "00000000"},
  };
  for (const auto& c : cases) {
    // No clip here reaches sprite 5, so the rows of zeros prove that Play set the sprite rather
    // than finding it at 0.
    sprite->SetSpriteIndex(5);
    clip = NewClip(data, c.frames, c.mode);
    clip->loopFrom = c.loopFrom;
    Pliv::PlivSpriteAnimator* animator = NewAnimator(sprite, {clip});
    animator->Play(clip);
    // A hair past each frame, so float steps never land short of the next one.
    animator->Advance(0.0001f);
    EXPECT_EQ(Steps(animator, 8), c.shown) << "mode " << int32_t(c.mode) << " with " << c.frames << " frames";
    VE::Object::DestroyImmediateKeepAssets(animator);
    VE::Object::DestroyImmediateKeepAssets(animator->library);
  }
}

TEST_F(SpriteAnimator, AOneShotRaisesItsLastEventBeforeCompletingStopped) {
  Pliv::PlivSpriteAnimator* animator = Playing(Pliv::ClipPlayback::OneShot, 4, {2, 3});
  // This is 2.05 frames: frame 1 is passed without an event, frame 2 raises one. The plus sign is
  // logged while the animator plays; the next step, to 4.05, stops the clip before e3 is raised,
  // so e3 has none.
  animator->Advance(0.205f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  EXPECT_EQ(Log(), "e2+");
  animator->Advance(0.2f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 3);
  EXPECT_EQ(Log(), "e2+ e3 done") << "events first, then completion, both after the stop";
  EXPECT_EQ(animator->shownFrame, -1);
  EXPECT_FALSE(animator->get_IsPlaying());
}

TEST_F(SpriteAnimator, RepeatingPastTheEndRaisesTheWrappedEventsInOrder) {
  Pliv::PlivSpriteAnimator* animator = Playing(Pliv::ClipPlayback::Repeat, 4, {0, 1, 3});
  // The false keeps the jump from logging e3. Setting elapsedFrames by hand then puts the clock
  // exactly at the start of frame 3, so the 2-frame step is sure to wrap.
  animator->JumpToFrameWithEvent(3, false);
  animator->elapsedFrames = 3.0f;
  animator->Advance(0.2f);  // 3 -> 5, that is frame 1
  EXPECT_EQ(sprite->GetSpriteIndex(), 1);
  EXPECT_EQ(Log(), "e0+ e0+ e1+") << "frame 0 at play, then 0 and 1 on the wrap, none for 3";
}

TEST_F(SpriteAnimator, PlayRequests) {
  Pliv::PlivSpriteAnimator* animator = Playing(Pliv::ClipPlayback::Repeat, 4);
  animator->Advance(0.25f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  animator->PlayClip(clip, 0.0f, 20.0f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2) << "the playing clip with start 0 only takes the rate";
  EXPECT_EQ(animator->get_FrameRate(), 20.0f);
  // 0.001 s is at most 0.02 of a frame, so still frame 0, but it is not zero, and that separates a
  // restart from a mere rate change.
  animator->PlayByNameFromTime(S("clip"), 0.001f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 0) << "a start time restarts it";

  // Frame rate 0: a one-shot shows its last frame at once and stops without completion.
  Pliv::PlivClip* still = NewClip(data, 3, Pliv::ClipPlayback::OneShot, 0.0f, "zero");
  recorder->log = S("");
  animator->Play(still);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  EXPECT_FALSE(animator->get_IsPlaying());
  EXPECT_EQ(Log(), "");

  LogCapture log;
  // The animator is already stopped here, so the completion comes from the failed request and not
  // from a clip being cut short.
  animator->PlayByName(S("missing"));
  EXPECT_NE(log.Text().find("missing"), std::string::npos);
  EXPECT_EQ(Log(), "done") << "a request without a clip completes";
  EXPECT_FALSE(animator->get_IsPlaying());
}

TEST_F(SpriteAnimator, RandomStillPicksAFrameAndStops) {
  Pliv::PlivSpriteAnimator* animator = Playing(Pliv::ClipPlayback::RandomStill, 4);
  EXPECT_FALSE(animator->get_IsPlaying());
  EXPECT_EQ(animator->shownFrame, -1);
  EXPECT_LT(sprite->GetSpriteIndex(), 4);
  const int32_t shown = sprite->GetSpriteIndex();
  // The pick is random, so it is compared with itself. One second is 10 frames; a clip still
  // repeating over 4 frames would have moved on by 2 and shown another sprite.
  animator->Advance(1.0f);
  EXPECT_EQ(sprite->GetSpriteIndex(), shown);
}

TEST_F(SpriteAnimator, PausedAnimatorsShowTheirStartButWait) {
  clip = NewClip(data, 4, Pliv::ClipPlayback::Repeat);
  Pliv::PlivSpriteAnimator* animator = NewAnimator(sprite, {clip});
  sprite->SetSpriteIndex(5);
  animator->Pause();
  // Pause holds back Advance, not the play request: frame 2 is shown at once, and the first step
  // leaves it there.
  animator->PlayAtFrame(clip, 2);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  animator->Advance(0.1f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  animator->Resume();
  // A static switch on top of the animator's own pause: after Resume it alone holds the animator.
  // It outlives this test's objects, so it has to be cleared again.
  Pliv::PlivSpriteAnimator::set_AllPaused(true);
  animator->Advance(0.1f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 2);
  Pliv::PlivSpriteAnimator::set_AllPaused(false);
  animator->Advance(0.1f);
  EXPECT_EQ(sprite->GetSpriteIndex(), 3);
}

TEST_F(SpriteAnimator, FrameJumpsWrapEuclideanly) {
  Pliv::PlivSpriteAnimator* animator = Playing(Pliv::ClipPlayback::Repeat, 4, {1, 3});
  recorder->log = S("");
  animator->JumpToFrame(5);
  EXPECT_EQ(sprite->GetSpriteIndex(), 1);
  EXPECT_EQ(Log(), "e1+");
  // In C++ -1 % 4 is -1, which would index before the array; the Euclidean remainder is 3.
  animator->JumpToFrame(-1);
  EXPECT_EQ(sprite->GetSpriteIndex(), 3) << "a negative frame counts back from the end";
  EXPECT_EQ(Log(), "e1+ e3+");
}

TEST_F(SpriteAnimator, LibrariesAndClipCopies) {
  Pliv::PlivClip* blank = NewClip(data, 0, Pliv::ClipPlayback::Repeat, 10.0f, "blank");
  Pliv::PlivClip* walk = NewClip(data, 3, Pliv::ClipPlayback::Still, 10.0f, "walk");
  Pliv::PlivSpriteAnimator* animator = NewAnimator(sprite, {blank, walk});
  Pliv::PlivSpriteAnimation* library = animator->GetLibrary();
  // The blank clip still takes up index 0, so walk stays at 1. A null answer thus means either a
  // blank clip or an index past the end.
  EXPECT_EQ(library->ClipAt(0), nullptr) << "blank clips are never handed out";
  EXPECT_EQ(library->ClipAt(1), walk);
  EXPECT_EQ(library->ClipAt(2), nullptr);
  EXPECT_EQ(library->FindClipIndex(S("walk")), 1);
  EXPECT_EQ(library->IndexOfClip(walk), 1);
  EXPECT_EQ(library->FirstPlayableClip(), walk);

  LogCapture log;
  auto* copy = RuntimeApi::New<Pliv::PlivClip>(walk);
  EXPECT_EQ(copy->frames->Length(), 1) << "a still clip keeps one frame";
  EXPECT_NE((*copy->frames)[0], (*walk->frames)[0]) << "frames are copied";
  EXPECT_NE(log.Text().find("walk"), std::string::npos);
}

TEST_F(SpriteAnimator, TheObsoleteAnimatedSpriteForwardsToAnAnimatorOfItsOwn) {
  Pliv::PlivClip* idle = NewClip(data, 2, Pliv::ClipPlayback::Repeat, 10.0f, "idle");
  Pliv::PlivClip* hit = NewClip(data, 3, Pliv::ClipPlayback::OneShot, 10.0f, "hit");
  (*hit->frames)[1]->raisesEvent = true;
  auto* object = RuntimeApi::New<VE::GameObject>(S("Legacy"));
  auto* library = object->AddComponentGeneric<Pliv::PlivSpriteAnimation>();
  library->clips = ManagedArrayOf<Pliv::PlivClip*>::New(2);
  (*library->clips)[0] = idle;
  (*library->clips)[1] = hit;
  Pliv::PlivAnimatedSprite* legacy = Pliv::PlivAnimatedSprite::AddTo(object, library, 1);
  legacy->clipIndex = 1;
  Pliv::PlivSpriteAnimator* animator = legacy->get_Animator();
  ASSERT_TRUE(Present(animator));
  EXPECT_EQ(animator->GetLibrary(), library) << "a new animator takes the sprite's library";
  EXPECT_EQ(animator->get_DefaultClipIndex(), 1);
  legacy->Start();
  int32_t completedIndex = -2, eventFrame = -1;
  legacy->onClipCompleted = System::MakeCallableDelegate<Pliv::PlivAnimatedSprite::LegacyClipCompleted>(
      [&completedIndex](Pliv::PlivAnimatedSprite*, int32_t index) { completedIndex = index; });
  legacy->onFrameEvent = System::MakeCallableDelegate<Pliv::PlivAnimatedSprite::LegacyFrameEvent>(
      [&eventFrame](Pliv::PlivAnimatedSprite*, Pliv::PlivClip*, Pliv::PlivClipFrame* frame, int32_t index) {
        eventFrame = frame->spriteIndex == index ? index : -3;
      });
  legacy->PlayDefault();
  EXPECT_TRUE(legacy->IsPlayingName(S("hit")));
  // 3.5 frames run past the end of the 3-frame clip, so the event of frame 1 and the completion
  // both come from this one call.
  legacy->Advance(0.35f);
  EXPECT_EQ(eventFrame, 1);
  EXPECT_EQ(completedIndex, 1) << "the finished clip's index in the library";
  EXPECT_FALSE(legacy->IsPlayingNow());
}

}  // namespace
}  // namespace sprite_toolkit_tests
