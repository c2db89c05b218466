/*
 * Plays frame clips on a sprite, driven by an elapsed position counted in frames. A library object
 * finds clips by name or index, the animator picks one and puts its frame on the sprite, and
 * Advance then moves the position by frame rate times delta time. The playback mode turns that
 * position into a frame index, after which the events of the frames passed on the way are raised.
 * Bit 0 of the animator's state marks a running clip, and shownFrame ties one step to the next.
 * PlivAnimatedSprite wraps such an animator and passes its callbacks on in its own terms.
 */
#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"

#include <string>

#include "Managed/Engine/Debug.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
void LogError(const std::string& text) { VE::Debug::LogError(MakeManagedString(text)); }

/// The remainder with the sign of x; x itself when n is 0.
int32_t Mod(int32_t x, int32_t n) { return n == 0 ? x : x % n; }
/// The remainder in [0, n) (x itself when n is 0).
int32_t EuclideanMod(int32_t x, int32_t n) {
  if (n == 0) return x;
  const int32_t r = x % n;
  // Moves a negative remainder up by the size of n: x = -1 with n = 8 gives r = -1 and returns 7.
  // A negative n is negated first, so the result is still not below 0.
  return r < 0 ? r + (n < 0 ? -n : n) : r;
}
int32_t FrameCount(PlivClip* clip) { return Len(PlivSpriteAnimator::NonNull(clip)->frames); }
}  // namespace

// --- clips ---------------------------------------------------------------------------------------

void PlivClip::CopyFrom(PlivClip* source) {
  name = source->name;
  if (!source->frames) {
    frames = nullptr;
  } else {
    frames = ManagedArrayOf<PlivClipFrame*>::New(source->frames->Length());
    // Each frame is copied into a new object, so later edits to the source frames do not reach
    // this clip. A null slot in the source stays null at the same index, which keeps frame numbers
    // aligned.
    for (int32_t i = 0; i < frames->Length(); ++i)
      if (PlivClipFrame* frame = (*source->frames)[size_t(i)]) {
        auto* copy = RuntimeApi::New<PlivClipFrame>();
        copy->CopyFromWithEvent(frame, true);
        (*frames)[size_t(i)] = copy;
      }
  }
  frameRate = source->frameRate;
  loopFrom = source->loopFrom;
  playback = source->playback;
  // Runs after the copy so that it tests the new playback mode and trims this clip's own array;
  // the source keeps its frames. A still clip copied with 5 frames ends up with 1.
  if (playback == ClipPlayback::Still && frames && frames->Length() >= 2) {
    auto* single = ManagedArrayOf<PlivClipFrame*>::New(1);
    (*single)[0] = (*frames)[0];
    frames = single;
    LogError("PlivClip: a still clip keeps only its first frame: " + RuntimeApi::StringToUTF8(name));
  }
}

// Linear search in which the first clip with an equal name wins. A null slot met before the match
// raises instead of being skipped, unlike in FirstPlayableClip.
PlivClip* PlivSpriteAnimation::FindClip(ManagedString* clipName) {
  for (int32_t i = 0; i < Len(clips); ++i) {
    PlivClip* clip = At(clips, i);
    if (!clip) RuntimeApi::RaiseNullReferenceException();
    if (ManagedStrings::Equals(clip->name, clipName)) return clip;
  }
  return nullptr;
}

// An index outside the array and a blank clip both give null, so callers need a single check.
PlivClip* PlivSpriteAnimation::ClipAt(int32_t index) {
  if (index < 0 || index >= Len(clips)) return nullptr;
  PlivClip* clip = At(clips, index);
  return clip->get_IsBlank() ? nullptr : clip;
}

int32_t PlivSpriteAnimation::FindClipIndex(ManagedString* clipName) {
  for (int32_t i = 0; i < Len(clips); ++i) {
    PlivClip* clip = At(clips, i);
    if (!clip) RuntimeApi::RaiseNullReferenceException();
    if (ManagedStrings::Equals(clip->name, clipName)) return i;
  }
  return -1;
}

// Compares by identity, not by name: a copy of a clip is not found and gives -1.
int32_t PlivSpriteAnimation::IndexOfClip(PlivClip* clip) {
  for (int32_t i = 0; i < Len(clips); ++i)
    if (At(clips, i) == clip) return i;
  return -1;
}

// A clip counts as playable when its first frame exists, has a collection and has a sprite index
// other than -1. Later frames are not looked at.
PlivClip* PlivSpriteAnimation::FirstPlayableClip() {
  for (int32_t i = 0; i < Len(clips); ++i) {
    PlivClip* clip = At(clips, i);
    if (!clip || clip->get_IsBlank()) continue;
    PlivClipFrame* first = At(clip->frames, 0);
    if (first && Present(first->collection) && first->spriteIndex != -1) return clip;
  }
  return nullptr;
}

// --- the animator --------------------------------------------------------------------------------

PlivBaseSprite* PlivSpriteAnimator::get_TargetSpriteBody() {
  // The lookup is repeated for as long as the cache holds no usable sprite, so a sprite added
  // later is still found; each failed try logs again.
  if (Present(spriteCache)) return spriteCache;
  spriteCache = GetComponentGeneric<PlivBaseSprite>();
  if (!Present(spriteCache))
    LogError("PlivSpriteAnimator: no sprite on '" + RuntimeApi::StringToUTF8(get_gameObject()->get_name()) +
             "' to animate");
  return spriteCache;
}

// Shows the first frame of the chosen clip at once but starts no playback, and clipIndex is not
// stored on the animator.
PlivSpriteAnimator* PlivSpriteAnimator::AddTo(VE::GameObject* target, PlivSpriteAnimation* clipLibrary,
                                              int32_t clipIndex) {
  PlivSpriteAnimator* animator = target->AddComponentGeneric<PlivSpriteAnimator>();
  animator->library = clipLibrary;
  PlivClipFrame* frame = At(At(clipLibrary->clips, clipIndex)->frames, 0);
  animator->ApplySprite(frame->collection, frame->spriteIndex);
  return animator;
}

PlivClip* PlivSpriteAnimator::LookUpClip(ManagedString* clipName) {
  if (!Present(library)) {
    LogError("PlivSpriteAnimator: no clip library to look clips up in");
    return nullptr;
  }
  PlivClip* clip = library->FindClip(clipName);
  if (!clip) LogClipNotFound(clipName);
  return clip;
}

void PlivSpriteAnimator::LogClipNotFound(ManagedString* clipName) {
  LogError("PlivSpriteAnimator: no clip named '" + RuntimeApi::StringToUTF8(clipName) + "' in the library");
}

void PlivSpriteAnimator::PlayCurrent() {
  // Unlike the two methods below, this stores the default clip in activeClip before playing it.
  if (!activeClip) activeClip = get_DefaultClip();
  Play(activeClip);
}

void PlivSpriteAnimator::PlayCurrentAtFrame(int32_t frame) {
  PlayAtFrame(activeClip ? activeClip : get_DefaultClip(), frame);
}

void PlivSpriteAnimator::PlayCurrentAtTime(float time) {
  PlayAtTime(activeClip ? activeClip : get_DefaultClip(), time);
}

// A missing library is reported here as a clip that was not found, whereas LookUpClip has a
// message of its own for that case.
void PlivSpriteAnimator::PlayByNameFromTime(ManagedString* clipName, float time) {
  PlivClip* clip = Present(library) ? library->FindClip(clipName) : nullptr;
  if (clip)
    PlayAtTime(clip, time);
  else
    LogClipNotFound(clipName);
}

// Does nothing when the frame is already up, so Advance can call it on each tick without setting
// the sprite again. Code that sets shownFrame to -1 makes the next call apply its frame again.
void PlivSpriteAnimator::ShowFrame(int32_t index) {
  if (index == shownFrame) return;
  PlivClipFrame* frame = At(activeClip->frames, index);
  ApplySprite(frame->collection, frame->spriteIndex);
  shownFrame = index;
}

// The position is in frames, not seconds, and its fraction is kept in elapsedFrames. With 5
// frames, position 7.5 becomes 7 and wraps to frame 2. The event of the landing frame alone is
// raised, not those of frames before it.
void PlivSpriteAnimator::ShowFrameAtTime(PlivClip* clip, float position) {
  elapsedFrames = position;
  const int32_t index = Mod(int32_t(position), FrameCount(clip));
  PlivClipFrame* frame = At(clip->frames, index);
  ApplySprite(frame->collection, frame->spriteIndex);
  if (frame->raisesEvent && onFrameEvent) onFrameEvent->Invoke(this, clip, index);
  shownFrame = index;
}

// Walks from the frame after "from" up to and including "to": from 2 to 5 raises for 3, 4 and 5.
// Passing -1 as "from" therefore includes frame 0.
void PlivSpriteAnimator::RaiseFrameEvents(int32_t from, int32_t to, int32_t direction) {
  if (to == from || !onFrameEvent) return;
  const int32_t sign = to - from >= 0 ? 1 : -1;
  // A walk against the direction would never meet "to" and so would not end, hence the early
  // return. Direction has to be 1 or -1 for the same reason.
  if (sign != (direction >= 0 ? 1 : -1)) return;
  for (int32_t i = from + direction;; i += direction) {
    // The delegate is tested again on each turn because a handler may clear it during the walk.
    if (At(activeClip->frames, i)->raisesEvent && onFrameEvent) onFrameEvent->Invoke(this, activeClip, i);
    if (i == to) break;
  }
}

void PlivSpriteAnimator::FinishClip() {
  // Reset before the callback, so that a handler which starts another clip keeps the shownFrame
  // set by that clip.
  shownFrame = -1;
  if (onCompleted) onCompleted->Invoke(this, activeClip);
}

// The start time is in seconds, and an override of 0 or less means the clip's own frame rate.
// Depending on the mode, the clip is left running for Advance or is shown once and stopped by
// clearing bit 0.
void PlivSpriteAnimator::PlayClip(PlivClip* clip, float startTime, float frameRateOverride) {
  if (!clip) {
    LogError("PlivSpriteAnimator: asked to play no clip");
    FinishClip();
    state &= ~1;
    return;
  }
  const float rate = frameRateOverride > 0 ? frameRateOverride : clip->frameRate;
  // Asking again for the running clip from time 0 changes its speed but does not restart it, so
  // callers may repeat the request each tick.
  if (startTime == 0 && (state & 1) && clip == activeClip) {
    frameRate = rate;
    return;
  }
  state |= 1;
  activeClip = clip;
  frameRate = rate;
  if (clip->playback == ClipPlayback::Still || !clip->frames) {
    ShowFrameAtTime(clip, 0);
    state &= ~1;
    return;
  }
  const int32_t count = clip->frames->Length();
  // The start time is ignored in both random modes. RandomStartRepeat stays running with
  // elapsedFrames at k, so Advance carries on from there and wraps like Repeat.
  if (clip->playback == ClipPlayback::RandomStill || clip->playback == ClipPlayback::RandomStartRepeat) {
    const int32_t k = VE::Random::RangeInt(0, count);
    ShowFrameAtTime(activeClip, float(k));
    if (clip->playback == ClipPlayback::RandomStill) {
      shownFrame = -1;
      state &= ~1;
    }
    return;
  }
  const float p = rate * startTime;
  // A start at or past the end shows the last frame and stops without calling onCompleted. At rate
  // 10 with 8 frames, a start of 1.0 gives p = 10, which is not below 8, so frame 7 is shown.
  if (clip->playback == ClipPlayback::OneShot && p >= rate * float(count)) {
    ShowFrameAtTime(clip, float(count - 1));
    state &= ~1;
    return;
  }
  ShowFrameAtTime(clip, p);
  elapsedFrames = p;
}

// Stops without calling onCompleted. The clip stays active, so PlayCurrent picks the same one
// again.
void PlivSpriteAnimator::StopAtFirstFrame() {
  if (activeClip) {
    PlivClipFrame* frame = At(activeClip->frames, 0);
    ApplySprite(frame->collection, frame->spriteIndex);
  }
  state &= ~1;
}

void PlivSpriteAnimator::JumpToFrameWithEvent(int32_t frame, bool raiseEvent) {
  if (!activeClip) activeClip = get_DefaultClip();
  if (!activeClip) return;
  const int32_t count = FrameCount(activeClip);
  // Euclidean: a negative frame counts back from the end instead of failing.
  const int32_t f = EuclideanMod(frame, count);
  ShowFrame(f);
  // Starting one frame back makes the walk cover f alone, so a jump raises no events for the
  // frames it skipped.
  if (raiseEvent && count > 0) RaiseFrameEvents(f - 1, f, 1);
}

int32_t PlivSpriteAnimator::get_FrameAtPosition() {
  const int32_t t = int32_t(elapsedFrames);
  const int32_t n = FrameCount(activeClip);
  const int32_t loop = activeClip->loopFrom;
  switch (activeClip->playback) {
    case ClipPlayback::Repeat:
    case ClipPlayback::RandomStartRepeat: return Mod(t, n);
    // Frames before the loop point play once, then the rest repeats. With 6 frames and loop point
    // 2, t = 9 gives 2 + 7 % 4 = 5.
    case ClipPlayback::RepeatFromLoopStart: return t < loop ? t : loop + Mod(t - loop, n - loop);
    case ClipPlayback::OneShot: return t < n - 1 ? t : n - 1;
    case ClipPlayback::BackAndForth: {
      // A full swing lasts 2n - 2 steps because the end frames are not shown twice: 4 frames run 0
      // 1 2 3 2 1 and repeat. At t = 4, c is 4 and the result is 8 - 4 - 2 = 2. A single frame is
      // pinned to 0, since its period would be 0 and Mod would hand t back unchanged.
      const int32_t c = n < 2 ? 0 : Mod(t, 2 * n - 2);
      return c < n ? c : 2 * n - c - 2;
    }
    case ClipPlayback::Still: return 0;
    default:
      LogError("PlivSpriteAnimator: no frame position for the playback mode " +
               std::to_string(int32_t(activeClip->playback)));
      return Mod(t, n);
  }
}

void PlivSpriteAnimator::Advance(float deltaTime) {
  // The two states combined must be exactly 1. Any other bit, in either one, holds the animation:
  // 1 and 2 give 3 and nothing moves.
  if ((state | globalState) != 1) return;
  elapsedFrames += frameRate * deltaTime;
  const int32_t t = int32_t(elapsedFrames);
  // Read before ShowFrame overwrites shownFrame; the event walk needs the old frame as its start.
  const int32_t prev = shownFrame;
  const int32_t n = FrameCount(activeClip);
  switch (activeClip->playback) {
    case ClipPlayback::Repeat:
    case ClipPlayback::RandomStartRepeat: {
      const int32_t f = Mod(t, n);
      ShowFrame(f);
      if (f >= prev) {
        RaiseFrameEvents(prev, f, 1);
      } else {
        // The position wrapped, so the walk is split at the end of the clip. With 5 frames, going
        // from 3 to t = 6 shows frame 1 and raises for 4, then for 0 and 1.
        RaiseFrameEvents(prev, n - 1, 1);
        RaiseFrameEvents(-1, f, 1);
      }
      break;
    }
    case ClipPlayback::RepeatFromLoopStart: {
      const int32_t loop = activeClip->loopFrom;
      if (t < loop) {
        ShowFrame(t);
        RaiseFrameEvents(prev, t, 1);
        break;
      }
      const int32_t f = loop + Mod(t - loop, n - loop);
      ShowFrame(f);
      // Coming from the intro, the walk finishes the intro and then enters the loop. On a wrap
      // inside the loop it runs to the last frame and resumes at the loop point instead of at 0:
      // with 6 frames and loop point 2, going from 4 to 3 raises for 5, 2 and 3.
      if (prev < loop) {
        RaiseFrameEvents(prev, loop - 1, 1);
        RaiseFrameEvents(loop - 1, f, 1);
      } else if (f >= prev) {
        RaiseFrameEvents(prev, f, 1);
      } else {
        RaiseFrameEvents(prev, n - 1, 1);
        RaiseFrameEvents(loop - 1, f, 1);
      }
      break;
    }
    case ClipPlayback::OneShot:
      if (t < n) {
        ShowFrame(t);
        RaiseFrameEvents(prev, t, 1);
      } else {
        ShowFrame(n - 1);
        // Cleared before the callbacks, so that a completion handler which starts a new clip
        // leaves it running. The last frame's event is raised before completion is reported.
        state &= ~1;
        RaiseFrameEvents(prev, n - 1, 1);
        FinishClip();
      }
      break;
    case ClipPlayback::BackAndForth: {
      const int32_t c = n < 2 ? 0 : Mod(t, 2 * n - 2);
      int32_t f = c, direction = 1;
      if (c >= n) {
        f = 2 * n - c - 2;
        direction = -1;
      }
      // A step can cross the low turning point and still land below the previous frame. The walk
      // must then go down, or RaiseFrameEvents would reject it.
      if (f < prev) direction = -1;
      ShowFrame(f);
      RaiseFrameEvents(prev, f, direction);
      break;
    }
    default: break;
  }
}

void PlivSpriteAnimator::Start() {
  if (!Present(get_TargetSprite())) set_enabled(false);
  if (autoStart) Play(get_DefaultClip());
}

}  // namespace Pliv

namespace Pliv {

// An animator already on the object is used with its own settings. The library, default clip and
// autoStart are handed over just to one that is added here.
void PlivAnimatedSprite::EnsureAnimator() {
  if (Present(animatorCache)) return;
  animatorCache = get_gameObject()->GetComponentGeneric<PlivSpriteAnimator>();
  if (Present(animatorCache)) return;
  animatorCache = get_gameObject()->AddComponentGeneric<PlivSpriteAnimator>();
  animatorCache->SetLibrary(library);
  animatorCache->defaultClipIndex = clipIndex;
  animatorCache->autoStart = autoStart;
}

void PlivAnimatedSprite::Start() {
  EnsureAnimator();
  // Assigned, not added: handlers set on the animator earlier are replaced by these forwards.
  animatorCache->onCompleted =
      MakeDelegate<PlivSpriteAnimator::ClipCompleted, &PlivAnimatedSprite::ForwardCompleted>(this);
  animatorCache->onFrameEvent =
      MakeDelegate<PlivSpriteAnimator::FrameEvent, &PlivAnimatedSprite::ForwardFrameEvent>(this);
}

void PlivAnimatedSprite::OnDestroy() {
  // The delegates are bound to this sprite, so they are cleared to keep an animator that outlives
  // it from calling back into it.
  if (Present(animatorCache)) {
    animatorCache->onCompleted = nullptr;
    animatorCache->onFrameEvent = nullptr;
  }
  PlivSprite::OnDestroy();
}

// Turns the clip into its index in the animator's library, matched by identity. Listeners get -1
// when there is no library or the clip is not in it.
void PlivAnimatedSprite::ForwardCompleted(PlivSpriteAnimator* animator, PlivClip* clip) {
  if (!onClipCompleted) return;
  int32_t index = -1;
  PlivSpriteAnimation* source = animator->GetLibrary();
  if (Present(source) && source->clips)
    for (int32_t i = 0; i < source->clips->Length(); ++i)
      if ((*source->clips)[size_t(i)] == clip) {
        index = i;
        break;
      }
  onClipCompleted->Invoke(this, index);
}

void PlivAnimatedSprite::ForwardFrameEvent(PlivSpriteAnimator* animator, PlivClip* clip, int32_t frameIndex) {
  (void)animator;
  if (onFrameEvent) onFrameEvent->Invoke(this, clip, At(clip->frames, frameIndex), frameIndex);
}

// Shows the clip's first frame and stores the library; neither playback nor the clip index is set
// here.
PlivAnimatedSprite* PlivAnimatedSprite::AddTo(VE::GameObject* target, PlivSpriteAnimation* clipLibrary, int32_t index) {
  PlivAnimatedSprite* sprite = target->AddComponentGeneric<PlivAnimatedSprite>();
  PlivClipFrame* frame = At(At(clipLibrary->clips, index)->frames, 0);
  sprite->SetSpriteFromCollection(frame->collection, frame->spriteIndex);
  sprite->library = clipLibrary;
  return sprite;
}

}  // namespace Pliv
