/*
 * Plays frame animations, one over an array of engine sprites and one over atlas entries chosen by
 * name prefix. The first uses its enabled state as the playing flag and a stored time for the next
 * step. The second adds up frame time and may step several frames in one update. Each hands its
 * current frame to a sprite component found on the same object.
 */
#include "Game/Toolkits/Widgets/Drawing/UISprite2DAnimation.h"
#include "Game/Toolkits/Widgets/Drawing/UISpriteAnimation.h"

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Drawing/UIAtlas.h"
#include "Managed/Engine/GameObject.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- frames of engine sprites --------------------------------------------------------------------

void UISprite2DAnimation::Play() {
  if (!frames || frames->Length() == 0) return;
  const int32_t count = frames->Length();
  if (!get_enabled() && !loop) {
    // A one-shot run stops with its index on the last frame shown, so a step past either end marks
    // it as finished. A paused run in the middle goes on from where it was.
    const int32_t next = framerate > 0 ? frameIndex + 1 : frameIndex - 1;
    // A finished one-shot animation starts over.
    if (next < 0 || next >= count) frameIndex = framerate < 0 ? count - 1 : 0;
  }
  set_enabled(true);
  UpdateSprite();
}

void UISprite2DAnimation::ResetToBeginning() {
  const int32_t count = frames ? frames->Length() : 0;
  // A negative rate plays backwards and starts at the last frame. With no frames that gives -1,
  // which UpdateSprite refuses.
  frameIndex = framerate < 0 ? count - 1 : 0;
  UpdateSprite();
}

void UISprite2DAnimation::Update() {
  if (!frames || frames->Length() == 0) {
    set_enabled(false);
    return;
  }
  if (framerate == 0) return;
  const float t = Clock();
  if (!(t > nextFrameTime)) return;
  // At most one frame is stepped per update, however late it comes; UpdateSprite then sets the
  // next time from the clock.
  nextFrameTime = t;
  const int32_t count = frames->Length();
  const int32_t next = framerate > 0 ? frameIndex + 1 : frameIndex - 1;
  if (!loop && (next < 0 || next >= count)) {
    // The index is not moved, so the last frame stays shown and Play can tell that the run ended.
    set_enabled(false);
    return;
  }
  // Only a looping run can be out of range here: after frame 4 of 5 comes frame 0.
  frameIndex = TarqMath::RepeatIndex(next, count);
  UpdateSprite();
}

void UISprite2DAnimation::UpdateSprite() {
  if (!VE::Present(spriteRenderer) && !VE::Present(uiSprite)) {
    spriteRenderer = GetComponentGeneric<VE::SpriteRenderer>();
    uiSprite = GetComponentGeneric<UISprite2D>();
    if (!VE::Present(spriteRenderer) && !VE::Present(uiSprite)) {
      set_enabled(false);
      return;
    }
  }
  const float t = Clock();
  // The sign gives only the direction, so 12 and -12 both wait 1/12 second. Zero is left out to
  // avoid dividing by it.
  if (framerate != 0) nextFrameTime = t + VE::Mathf::Abs(1.0f / float(framerate));
  // An index outside the frames (an empty array, or one changed behind the animation) shows
  // nothing rather than reading past the end.
  if (!frames || frameIndex < 0 || frameIndex >= frames->Length()) return;
  VE::Sprite* frame = (*frames)[size_t(frameIndex)];
  // A renderer takes the frame at once and has precedence. A UISprite2D gets it through nextSprite
  // and takes it over in its own frame step.
  if (VE::Present(spriteRenderer))
    spriteRenderer->SetSprite(frame);
  else
    uiSprite->nextSprite = frame;
}

// --- frames of atlas sprites ---------------------------------------------------------------------

void UISpriteAnimation::SetNamePrefix(ManagedString* value) {
  if (ManagedStrings::Equals(namePrefix, value)) return;
  namePrefix = value;
  RebuildFrames();
}

void UISpriteAnimation::Rewind() {
  playing = true;
  frameIndex = 0;
  if (VE::Present(target) && frameNames->get_Count() > 0) {
    target->SetSpriteName(frameNames->get_Item(0));
    if (snap) target->MakePixelPerfect();
  }
}

void UISpriteAnimation::RebuildFrames() {
  if (!VE::Present(target)) target = GetComponentGeneric<UISprite>();
  frameNames->Clear();
  if (!VE::Present(target) || !VE::Present(target->GetAtlas())) return;
  System::Collections::Generic::List<UISpriteEntry*>* list = target->GetAtlas()->GetSpriteList();
  // An empty prefix takes every named entry of the atlas.
  const bool all = !namePrefix || namePrefix->GetLength() == 0;
  const std::u16string_view prefix = all ? std::u16string_view() : ManagedStrings::View(namePrefix);
  const int32_t count = list->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    UISpriteEntry* entry = list->get_Item(i);
    if (!entry || !entry->name) continue;
    const std::u16string_view name = ManagedStrings::View(entry->name);
    if (all || (name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0))
      frameNames->Add(entry->name);
  }
  // Playing order is name order, not atlas order, so the names must sort in the sequence wanted.
  frameNames->Sort(UIAtlas::NameComparison());
}

void UISpriteAnimation::Update() { Advance(RealTimeClock::GetDeltaTime()); }

void UISpriteAnimation::Advance(float deltaTime) {
  const int32_t count = frameNames->get_Count();
  if (!playing || count < 2 || framesPerSecond < 1) return;
  // One update adds at most a second, so a long stall cannot set off a long run of steps.
  elapsed += VE::Mathf::Min(1.0f, deltaTime);
  const float rate = 1.0f / float(framesPerSecond);
  // Time left over is carried on: at 10 frames a second an update of 0.25 steps two frames and
  // keeps about 0.05.
  while (elapsed > rate) {
    elapsed = rate > 0.0f ? elapsed - rate : 0.0f;
    if (++frameIndex >= count) {
      frameIndex = 0;
      playing = loop;
    }
    // A one-shot run that just ended keeps its last frame shown and frameIndex 0.
    if (!playing) break;
    if (VE::Present(target)) {
      target->SetSpriteName(frameNames->get_Item(frameIndex));
      if (snap) target->MakePixelPerfect();
    }
  }
}

}  // namespace Tarq
