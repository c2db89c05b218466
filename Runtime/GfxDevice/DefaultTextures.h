#pragma once
// The default texture of each texture dimension, which a shader texture binds while it has no
// texture of its own. The textures belong to the texture side, above this layer: it installs
// their source at start-up. One rule for every binding path (the material values and the
// device's prepared GPU-program values).

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BuiltinShaderParamValues;
struct BuiltinTextureRecord;
struct ShaderTextureRecord;

/// Answers the default texture id of a dimension (0-5).
using DefaultTextureIdSource = TextureID (*)(int32_t dimension);
/// Installs the source (null removes it); answers the one it replaces.
DefaultTextureIdSource SetDefaultTextureIdSource(DefaultTextureIdSource source);
/// The installed source's id for the dimension; an empty id while none is installed.
TextureID GetDefaultTextureIdForDimension(int32_t dimension);
/// The texture id itself, or the default texture of the dimension when it is 0.
TextureID TextureIdOrDefault(int32_t textureId, int32_t dimension);
/// The built-in texture a sheet's texture value declared as its default ("white", "black",
/// "bump", ...) when the built-in block (the main device's when null) holds one of `dimension`
/// (5: any; 0: the value's declared dimension); null otherwise.
const BuiltinTextureRecord* FindDeclaredDefaultTexture(const ShaderTextureRecord& value, int32_t dimension,
                                                       const BuiltinShaderParamValues* builtins = nullptr);
/// What a sheet's texture value binds on a sampler of `dimension` (5: any; 0: the value's
/// declared one for its default): its texture; while it has none, its declared default
/// built-in texture; else the default texture of `dimension`.
TextureID TextureIdOrDeclaredDefault(const ShaderTextureRecord& value, int32_t dimension,
                                     const BuiltinShaderParamValues* builtins = nullptr);
