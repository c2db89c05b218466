#pragma once
// Stand-in default textures for one case: dimension d answers id 100 + d (none for 0 and 1),
// so a binding shows which dimension's default it took. Puts the installed source back after.

#include "Runtime/GfxDevice/DefaultTextures.h"

inline TextureID StandInDefaultTextureId(int32_t dimension) {
  return dimension >= 2 && dimension <= 5 ? TextureID(100 + dimension) : TextureID();
}

struct StandInDefaultTexturesScope {
  DefaultTextureIdSource previous = SetDefaultTextureIdSource(&StandInDefaultTextureId);
  ~StandInDefaultTexturesScope() { SetDefaultTextureIdSource(previous); }
};
