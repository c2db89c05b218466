#pragma once
// A controller's replacement of one of its clips (by the overridden clip's instance id).

#include <cstdint>

class AnimationClip;

namespace kinevra {

struct ClipOverride {
  int32_t overriddenInstanceID = 0;
  AnimationClip* replacement = nullptr;
};

}  // namespace kinevra
