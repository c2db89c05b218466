#include "Runtime/GfxDevice/DefaultTextures.h"

#include <atomic>

namespace {
// Set at start-up and cleared at shutdown; read from the main and the render thread.
std::atomic<DefaultTextureIdSource> s_Source{nullptr};
}  // namespace

DefaultTextureIdSource SetDefaultTextureIdSource(DefaultTextureIdSource source) { return s_Source.exchange(source); }

TextureID GetDefaultTextureIdForDimension(int32_t dimension) {
  DefaultTextureIdSource source = s_Source.load();
  return source ? source(dimension) : TextureID();
}

TextureID TextureIdOrDefault(int32_t textureId, int32_t dimension) {
  return textureId != 0 ? TextureID(textureId) : GetDefaultTextureIdForDimension(dimension);
}
