#pragma once
// The default texture of each texture dimension, which a shader texture binds while it has no
// texture of its own. The textures belong to the texture side, above this layer: it installs
// their source at start-up. One rule for every binding path (the material values and the
// device's prepared GPU-program values).

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// Answers the default texture id of a dimension (0-5).
using DefaultTextureIdSource = TextureID (*)(int32_t dimension);
/// Installs the source (null removes it); answers the one it replaces.
DefaultTextureIdSource SetDefaultTextureIdSource(DefaultTextureIdSource source);
/// The installed source's id for the dimension; an empty id while none is installed.
TextureID GetDefaultTextureIdForDimension(int32_t dimension);
/// The texture id itself, or the default texture of the dimension when it is 0.
TextureID TextureIdOrDefault(int32_t textureId, int32_t dimension);
