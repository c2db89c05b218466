#pragma once
// A hierarchy world with the clip class registered, clips with events made in code,
// and a recorder of fired events.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

/// Records "name@time" for each event a state fires; an optional action runs per event.
struct FiredEvents {
  static FiredEvents*& Current() {
    static FiredEvents* current = nullptr;
    return current;
  }
  static bool Fire(AnimationEvent& event, Object*, AnimationState* state) {
    FiredEvents& self = *Current();
    char text[64];
    std::snprintf(text, sizeof text, "%s@%g", event.functionName.c_str(), double(event.time));
    self.names.push_back(text);
    if (self.action) self.action(event, *state);
    return true;
  }
  std::vector<std::string> names;
  std::function<void(AnimationEvent&, AnimationState&)> action;
};

class LegacyAnimationTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    FiredEvents::Current() = &fired;
    AnimationState::SetEventFireFunction(&FiredEvents::Fire);
    AnimationClip::SetAnimationClipStateCallback(&AnimationState::OnClipChanged);
  }
  void TearDown() override {
    AnimationState::SetEventFireFunction(nullptr);
    AnimationClip::SetAnimationClipStateCallback(nullptr);
    FiredEvents::Current() = nullptr;
    HierarchyTest::TearDown();
  }
  /// A clip whose float curve spans [start, stop], with events at the given times ("e<time>").
  AnimationClip* MakeClip(float start, float stop, std::initializer_list<float> eventTimes = {}) {
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->GetFloatCurves().emplace_back();
    FloatCurve& curve = clip->GetFloatCurves().back();
    curve.curve.AddKey(AnimationCurve::Keyframe(start, 0.0f));
    curve.curve.AddKey(AnimationCurve::Keyframe(stop, 1.0f));
    for (float t : eventTimes) {
      AnimationEvent event;
      event.time = t;
      char name[32];
      std::snprintf(name, sizeof name, "e%g", double(t));
      event.functionName = name;
      clip->AddEvent(event);
    }
    clip->NotifyChanged();
    return clip;
  }
  FiredEvents fired;
};
