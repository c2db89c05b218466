/*
 * Creates, fills, configures and deletes GL textures, samplers and renderbuffers, and keeps the
 * records that tie engine texture ids to GL names. Allocation, uploads and mip generation bind
 * through ScopedTextureBind, while the sampler-state, swizzle and sparse-creation functions act on
 * the texture already bound to the active unit. The format entry picks the path: entries with the
 * storage flag get immutable storage and sub-image uploads, the others get glTexImage-style calls.
 * Allocation and upload must therefore be given the same entry. Sparse textures add a process-wide
 * map, filled on creation and read by tile uploads.
 */
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"

#include <algorithm>
#include <map>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

// --- Texture records -----------------------------------------------------------------------------

TextureGLES* FindTextureGLES(TextureID texture) {
  // The map check comes first because lookups may run before any record has been made; they then
  // answer null and do not create the map.
  if (!texture.IsValid() || !HasTextureIdMap()) return nullptr;
  return static_cast<TextureGLES*>(TextureIdMapQuery(texture));
}

// The id map is created on first need, just before the first record goes in. The new record has
// name 0, so a caller that needs a GL texture must still generate one and store its name in the
// record.
TextureGLES* EnsureTextureGLES(TextureID texture) {
  if (!texture.IsValid()) return nullptr;
  if (TextureGLES* record = FindTextureGLES(texture)) return record;
  CreateTextureIdMap();
  TextureGLES* record = NewWithLabel<TextureGLES>(kMemGfxDevice);
  TextureIdMapUpdate(texture, record);
  return record;
}

GLuint GetTextureGLName(TextureID texture) {
  TextureGLES* record = FindTextureGLES(texture);
  return record ? record->name : 0;
}

void DestroyTextureGLES(TextureID texture) {
  TextureGLES* record = FindTextureGLES(texture);
  if (!record) return;
  // The id leaves the map before the record is freed, so no lookup can return a dangling pointer.
  TextureIdMapRemove(texture);
  DeleteWithLabel(record, kMemGfxDevice);
}

// --- Helpers -------------------------------------------------------------------------------------

namespace {

// Binds a texture on the active unit and puts the unit's previous binding back on exit.
class ScopedTextureBind {
 public:
  ScopedTextureBind(ApiGLES& api, GLuint name, int dimension) : m_Api(api) {
    // A negative unit means the cache knows of no active unit. Unit 0 is selected so that the
    // destructor has a definite unit to return to.
    if (api.GetActiveTextureUnit() < 0) api.ActiveTexture(0);
    m_Unit = api.GetActiveTextureUnit();
    m_PreviousName = api.GetBoundTexture(m_Unit);
    m_PreviousDimension = api.GetBoundTextureDimension(m_Unit);
    // A negative dimension means the cache has no known binding for this unit. There is nothing to
    // put back then, so the destructor will bind name 0 on the target used here, which leaves the
    // texture unbound.
    if (m_PreviousDimension < 0) {
      m_PreviousName = 0;
      m_PreviousDimension = dimension;
    }
    api.BindTexture(name, dimension);
  }
  ~ScopedTextureBind() {
    // The unit is selected again before the bind because BindTexture acts on the active unit, and
    // code inside the scope may have switched it.
    m_Api.ActiveTexture(m_Unit);
    m_Api.BindTexture(m_PreviousName, m_PreviousDimension);
  }
  ScopedTextureBind(const ScopedTextureBind&) = delete;
  ScopedTextureBind& operator=(const ScopedTextureBind&) = delete;

 private:
  ApiGLES& m_Api;
  int m_Unit = 0;
  GLuint m_PreviousName = 0;
  int m_PreviousDimension = kTexDim2D;
};

bool IsCompressed(const GLESFormatEntry& format) { return (format.flags & kGLESFormatCompressed) != 0; }

// Bits per texel of the PVRTC entries (0 for every other entry).
int PvrtcBitsPerTexel(int entry) {
  switch (entry) {
    case 39:
    case 40:
    case 43:
    case 44: return 2;
    case 41:
    case 42:
    case 45:
    case 46: return 4;
    default: return 0;
  }
}
bool UsesStorage(const GLESFormatEntry& format) { return (format.flags & kGLESFormatStorage) != 0; }

// glTexImage's internal format: the external one on ES 2.0, where unsized formats are required.
GLint ImageInternalFormat(const ApiGLES& api, const GLESFormatEntry& format) {
  return static_cast<GLint>(api.GetLevel() == kGLESLevelES2 ? format.externalFormat : format.internalFormat);
}

// Edge length in texels of the smallest mip level that AllocateTextureStorage keeps for this
// format. Uncompressed entries answer 1, so their chain can run down to a single texel; 4 x 4
// block formats stop at 4.
int SmallestLevelSize(int entry, int dimension, const GLESFormatEntry& format) {
  switch (PvrtcBitsPerTexel(entry)) {
    case 2: return 16;
    case 4: return dimension == kTexDim2D ? 8 : 16;
    default: return (format.flags & kGLESFormatBlock4x4) ? 4 : 1;
  }
}

struct SparseTextureRecord {
  TextureID texture;
  int width;
  int height;
  int tileWidth;
  int tileHeight;
  int sparseLevels;
  int entry;
};

using SparseTextureMap = std::map<int32_t, SparseTextureRecord, std::less<int32_t>,
                                  StlAllocator<std::pair<const int32_t, SparseTextureRecord>, kMemGfxDevice>>;

// Returns a reference to the pointer itself, so that callers can create, test or reset the map
// through it. ForgetSparseTexture uses this form because it must not allocate a map just to find
// it empty.
SparseTextureMap*& SparseTextures() {
  static SparseTextureMap* map = nullptr;
  return map;
}

SparseTextureMap& GetSparseTextures() {
  SparseTextureMap*& map = SparseTextures();
  if (!map) map = NewWithLabel<SparseTextureMap>(kMemGfxDevice);
  return *map;
}

// The pointer is reset after the delete, so a later GetSparseTextures makes a new map and does not
// touch freed memory.
void ReleaseSparseTextures(void*) {
  SparseTextureMap*& map = SparseTextures();
  DeleteWithLabel(map, kMemGfxDevice);
  map = nullptr;
}

StartupCallbackRegistration s_SparseTextureCleanup(nullptr, &ReleaseSparseTextures);

// Tile sizes come straight from a GL query, so the odd answers are handled before the modulo. A
// tile of -1 accepts every size, and a tile of 0 accepts only size 0, which also avoids a division
// by zero.
bool IsMultipleOf(int size, int tile) {
  if (tile == -1) return true;
  if (tile == 0) return size == 0;
  return size % tile == 0;
}

}  // namespace

uint32_t GetLevelByteSize(int entry, const GLESFormatEntry& format, int width, int height, int depth) {
  // Deep mip levels can be passed with sizes already shifted down to 0; each extent counts as at
  // least one texel.
  width = std::max(width, 1), height = std::max(height, 1), depth = std::max(depth, 1);
  // PVRTC has a minimum level size. A 4 x 4 level at 2 bits per texel counts as 16 x 8: 128 texels
  // * 2 bits = 256 bits, or 32 bytes.
  if (const int bits = PvrtcBitsPerTexel(entry))
    return (uint32_t(std::max(width, bits == 2 ? 16 : 8)) * uint32_t(std::max(height, 8)) * uint32_t(bits) + 7) / 8;
  // For block formats, format.size is the bytes of one block. Sizes round up to whole blocks, so a
  // 5 x 5 level takes 2 x 2 blocks, and a 1 x 1 level still takes one.
  if (IsCompressed(format))
    return uint32_t((width + 3) / 4) * uint32_t((height + 3) / 4) * format.size * uint32_t(depth);
  return uint32_t(width) * uint32_t(height) * uint32_t(depth) * format.size;
}

// Counts the halvings down to 1: size 8 gives 8, 4, 2, 1 and so 4. Sizes of 1 or less answer 1.
int MipCountForSize(int size) {
  int count = 1;
  while (size > 1) {
    size >>= 1;
    ++count;
  }
  return count;
}

// --- Creation and upload -------------------------------------------------------------------------

GLuint CreateTexture(ApiGLES& api, int dimension, int entry, int mipCount, int width, int height, int depth) {
  GLuint name = 0;
  api.gl.glGenTextures(1, &name);
  // The allocated mip count is dropped here. A caller that needs it, because the format may cut
  // the chain short, has to call AllocateTextureStorage itself.
  AllocateTextureStorage(api, name, dimension, entry, mipCount, width, height, depth);
  return name;
}

int AllocateTextureStorage(ApiGLES& api, GLuint name, int dimension, int entry, int mipCount, int width, int height,
                           int depth) {
  const GLESFormatEntry& format = api.GetFormat(entry);
  const GpuCapabilities& caps = api.Caps();
  const GpuCapabilitiesGLES& gles = api.GLES();
  int count = std::max(mipCount, 1);
  if (mipCount > 1) {
    // Levels smaller than the format's smallest size are cut off. A 256 texel texture with 9 mips
    // in a 4 x 4 block format has smallestMips = 3 (4, 2, 1), so count = 9 - 3 + 1 = 7, and the
    // last level kept is 4 x 4. A chain shorter than smallestMips falls back to one level.
    int smallestMips = MipCountForSize(SmallestLevelSize(entry, dimension, format));
    count = mipCount < smallestMips ? 1 : mipCount - smallestMips + 1;
  }

  ScopedTextureBind bind(api, name, dimension);
  const GLenum target = api.GetTextureTarget(dimension);
  if (gles.hasTextureStorage) {
    // Immutable storage can't be allocated a second time; GL would raise an error. The texture is
    // left untouched, and the count returned is worked out from the arguments, not read from the
    // texture, so they must match the first allocation.
    GLint immutable = 0;
    api.gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable == 1) return count;
  }
  // The default GL min filter needs a mip chain, and a texture without one would be incomplete and
  // sample as black. A filter without mips is therefore set for single-level textures.
  api.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, count == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
  api.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (gles.hasTextureBaseLevel) api.gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // Limits sampling to the levels that exist. Without it, a chain cut short above 1 x 1 would
  // count as incomplete.
  if (caps.hasTextureMaxLevel) api.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, count - 1);

  // One glTexStorage call allocates every level, and for a cube target all six faces as well, so
  // no loop over levels or faces is needed.
  if (UsesStorage(format)) {
    if (dimension == kTexDim3D) {
      api.gl.glTexStorage3D(target, count, format.internalFormat, width, height, depth);
    } else {
      api.gl.glTexStorage2D(target, count, format.internalFormat, width, height);
    }
    return count;
  }
  if (IsCompressed(format)) {
    if (dimension == kTexDim2D) {
      api.gl.glCompressedTexImage2D(target, 0, format.internalFormat, width, height, 0, 0, nullptr);
    } else if (dimension == kTexDimCube) {
      for (int face = 0; face < 6; ++face)
        api.gl.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, format.internalFormat, width, height, 0,
                                      0, nullptr);
    }
    // Compressed volume textures exist only through immutable storage.
    return count;
  }
  const GLint internal = ImageInternalFormat(api, format);
  if (dimension == kTexDim3D) {
    api.gl.glTexImage3D(target, 0, internal, width, height, depth, 0, format.externalFormat, format.type, nullptr);
  } else if (dimension == kTexDimCube) {
    for (int face = 0; face < 6; ++face)
      api.gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0, format.externalFormat,
                          format.type, nullptr);
  } else {
    api.gl.glTexImage2D(target, 0, internal, width, height, 0, format.externalFormat, format.type, nullptr);
  }
  // glTexImage gave storage to level 0 only. Generating mips from it makes GL allocate the
  // remaining levels; their contents mean nothing until the uploads replace them.
  if (count > 1) api.gl.glGenerateMipmap(target);
  return count;
}

void UploadTextureImage(ApiGLES& api, GLuint name, int dimension, int face, int entry, int mipLevel, int width,
                        int height, int depthOrSize, const void* data) {
  const GLESFormatEntry& format = api.GetFormat(entry);
  ScopedTextureBind bind(api, name, dimension);
  // A face of 0 to 5 is added to the +X target, since GL numbers the six face targets in sequence.
  // A negative face selects the dimension's own target.
  const GLenum target =
      face >= 0 ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : api.GetTextureTarget(dimension);
  // Immutable storage can't be respecified, so its levels are filled by sub-image calls that start
  // at the origin and cover the whole level.
  if (UsesStorage(format)) {
    if (IsCompressed(format)) {
      api.gl.glCompressedTexSubImage2D(target, mipLevel, 0, 0, width, height, format.internalFormat, depthOrSize, data);
    } else if (dimension == kTexDim3D) {
      api.gl.glTexSubImage3D(target, mipLevel, 0, 0, 0, width, height, depthOrSize, format.externalFormat, format.type,
                             data);
    } else {
      api.gl.glTexSubImage2D(target, mipLevel, 0, 0, width, height, format.externalFormat, format.type, data);
    }
    return;
  }
  // Without immutable storage, each call defines its level anew, with size and format, so the
  // level need not have been allocated before.
  if (IsCompressed(format)) {
    api.gl.glCompressedTexImage2D(target, mipLevel, format.internalFormat, width, height, 0, depthOrSize, data);
  } else if (dimension == kTexDim3D) {
    api.gl.glTexImage3D(target, mipLevel, ImageInternalFormat(api, format), width, height, depthOrSize, 0,
                        format.externalFormat, format.type, data);
  } else {
    api.gl.glTexImage2D(target, mipLevel, ImageInternalFormat(api, format), width, height, 0, format.externalFormat,
                        format.type, data);
  }
}

// Writes into a level that must already exist, since only sub-image calls are used, whatever the
// storage flag says. For compressed formats, GL expects x and y to lie on block boundaries.
void UploadTextureRegion(ApiGLES& api, GLuint name, int dimension, int entry, int mipLevel, int x, int y, int z,
                         int width, int height, int depthOrSize, const void* data) {
  const GLESFormatEntry& format = api.GetFormat(entry);
  ScopedTextureBind bind(api, name, dimension);
  GLenum target = api.GetTextureTarget(dimension);
  // Cube levels are filled face by face: the cube target itself takes no 2D image.
  if (dimension == kTexDimCube) target = static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(z, 0, 5));
  if (IsCompressed(format)) {
    api.gl.glCompressedTexSubImage2D(target, mipLevel, x, y, width, height, format.internalFormat, depthOrSize, data);
  } else if (dimension == kTexDim3D) {
    api.gl.glTexSubImage3D(target, mipLevel, x, y, z, width, height, depthOrSize, format.externalFormat, format.type,
                           data);
  } else {
    api.gl.glTexSubImage2D(target, mipLevel, x, y, width, height, format.externalFormat, format.type, data);
  }
}

void GenerateTextureMipmaps(ApiGLES& api, GLuint name, int dimension) {
  ScopedTextureBind bind(api, name, dimension);
  api.gl.glGenerateMipmap(api.GetTextureTarget(dimension));
}

// --- Sampling ------------------------------------------------------------------------------------

void ApplyTextureSamplerState(ApiGLES& api, int dimension, int filter, int wrap, int anisotropy, bool hasMips,
                              int compareMode, float mipBias, int srgbDecode) {
  const GpuCapabilities& caps = api.Caps();
  const GpuCapabilitiesGLES& gles = api.GLES();
  const GLenum target = api.GetTextureTarget(dimension);
  filter = std::clamp(filter, 0, 2);
  // Trilinear blends between mip levels, so without mips it drops to bilinear.
  if (!hasMips && filter == kTexFilterTrilinear) filter = kTexFilterBilinear;
  const GLint wrapMode = static_cast<GLint>(GLESTables::kWrapMode[wrap == kTexWrapClamp ? 1 : 0]);
  api.gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
  api.gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
  // The R coordinate exists only with volume textures; the parameter would be an invalid enum on a
  // plain ES 2.0 context.
  if (caps.has3DTextures) api.gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
  api.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GLESTables::kMagFilter[filter]));
  api.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                         static_cast<GLint>(GLESTables::kMinFilter[hasMips ? 1 : 0][filter]));
  // An anisotropy of 0 or less leaves the texture's present value as it is. Larger requests are
  // cut to the device limit: 16 on a device that allows 8 sets 8.
  if (anisotropy > 0 && caps.hasAnisoFilter)
    api.gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisotropy));
  if (caps.hasTextureLodBias) api.gl.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
  // In comparison mode, a sampler returns the result of reference <= stored depth instead of the
  // depth itself. Mode 1 must switch this off before the depth can be read as a plain value.
  if (caps.hasShadowSamplers) {
    if (compareMode == 0) {
      api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    } else if (compareMode == 1) {
      api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
  }
  if (gles.hasSRGBDecode) {
    if (srgbDecode == 1) {
      api.gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    } else if (srgbDecode == 0) {
      api.gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);
    }
  }
}

void ApplyTextureSwizzle(ApiGLES& api, int dimension, int swizzle) {
  // The index selects a row of the swizzle table, so values outside it return early and leave the
  // texture's channels unchanged.
  if (swizzle < 0 || swizzle >= kGLESSwizzleCount) return;
  const GLenum target = api.GetTextureTarget(dimension);
  const GLenum channels[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
  for (int i = 0; i < 4; ++i)
    api.gl.glTexParameteri(target, channels[i], static_cast<GLint>(GLESTables::kSwizzle[swizzle][i]));
}

// The caller owns the returned name and frees it with DeleteSamplerObject. A sampler bound to a
// unit overrides the sampling state of the texture bound there, so these settings replace those
// made by ApplyTextureSamplerState.
GLuint CreateSamplerObject(ApiGLES& api, int filter, int wrap, int anisotropy) {
  const GpuCapabilities& caps = api.Caps();
  GLuint sampler = 0;
  api.gl.glGenSamplers(1, &sampler);
  filter = std::clamp(filter, 0, 1);  // samplers are made for textures without mips
  const GLint wrapMode = static_cast<GLint>(GLESTables::kWrapMode[wrap == kTexWrapClamp ? 1 : 0]);
  api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode);
  api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode);
  if (caps.has3DTextures) api.gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode);
  api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GLESTables::kMagFilter[filter]));
  api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GLESTables::kMinFilter[0][filter]));
  if (anisotropy > 0 && caps.hasAnisoFilter)
    api.gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisotropy));
  return sampler;
}

void DeleteSamplerObject(ApiGLES& api, GLuint& sampler) {
  if (sampler == 0 || sampler == kGLNameDeleted) return;
  api.gl.glDeleteSamplers(1, &sampler);
  // The marker differs from 0, so a deleted name can be told from one never created, and a second
  // delete returns early.
  sampler = kGLNameDeleted;
}

// --- Deletion and renderbuffers ------------------------------------------------------------------

void DeleteTexture(ApiGLES& api, GLuint& name) {
  if (name == 0 || name == kGLNameDeleted) return;
  const int active = api.GetActiveTextureUnit();
  // The limit keeps the scan inside both the device's unit count and the engine's maximum.
  const int units = std::clamp(api.Caps().maxTextureBindings, 0, kGLESMaxTextureUnits);
  bool switched = false;
  for (int unit = 0; unit < units; ++unit) {
    // The texture may be bound on several units, so the loop doesn't stop at the first hit.
    // Unbinding goes through the cache because GL can hand the same name out again after deletion,
    // and a stale entry would then make the new texture look bound already.
    if (api.GetBoundTexture(unit) != name || api.GetBoundTextureDimension(unit) < 0) continue;
    api.ActiveTexture(unit);
    api.BindTexture(0, api.GetBoundTextureDimension(unit));
    switched = true;
  }
  // The loop leaves the last matching unit active, so the earlier one is selected again, unless
  // none was known.
  if (switched && active >= 0) api.ActiveTexture(active);
  api.gl.glDeleteTextures(1, &name);
  name = kGLNameDeleted;
}

GLuint CreateRenderbuffer(ApiGLES& api, int samples, int entry, int width, int height) {
  const GLESFormatEntry& format = api.GetFormat(entry);
  GLuint name = 0;
  api.gl.glGenRenderbuffers(1, &name);
  // Bound even with direct state access: the storage entry points loaded here act on the
  // bound renderbuffer, so an unbound one would get no storage.
  api.gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
  // The entry point is tested as well as the capability, because it may not be loaded. In either
  // case the fallback is single-sampled storage, so the caller may get fewer samples than it asked
  // for.
  if (samples > 1 && api.Caps().hasMultisample && api.gl.glRenderbufferStorageMultisample) {
    api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format.internalFormat, width, height);
  } else {
    api.gl.glRenderbufferStorage(GL_RENDERBUFFER, format.internalFormat, width, height);
  }
  api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return name;
}

void DeleteRenderbuffer(ApiGLES& api, GLuint& name) {
  if (name == 0 || name == kGLNameDeleted) return;
  // Unbinds whatever renderbuffer is current, not only this one; code that still needs another one
  // bound must bind it again.
  api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  api.gl.glDeleteRenderbuffers(1, &name);
  name = kGLNameDeleted;
}

// --- Sparse textures -----------------------------------------------------------------------------

bool CreateSparseTexture(ApiGLES& api, GLuint, int dimension, int entry, int mipCount, int width, int height,
                         int* tileWidth, int* tileHeight, int* sparseLevels) {
  // The texture must already be bound to the active unit, as the calls below work on the target
  // alone. The tile size is written out even when the size check fails, while sparseLevels is then
  // 0.
  const GLESFormatEntry& format = api.GetFormat(entry);
  const GLenum target = api.GetTextureTarget(dimension);
  // Without the query function the tile counts as 1 x 1, which every size is a multiple of.
  GLint tileX = 1, tileY = 1, levels = 0;
  if (api.gl.glGetInternalformativ) {
    api.gl.glGetInternalformativ(target, format.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileX);
    api.gl.glGetInternalformativ(target, format.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileY);
  }
  *tileWidth = tileX;
  *tileHeight = tileY;
  *sparseLevels = 0;
  if (!IsMultipleOf(width, tileX) || !IsMultipleOf(height, tileY)) {
    ErrorString(
        FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                     "%ix%i; trying to create texture of size %ix%i",
                     tileX, tileY, width, height));
    return false;
  }
  // The sparse flag must be set before glTexStorage2D, because storage that has become immutable
  // can no longer be made sparse.
  api.gl.glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
  api.gl.glTexStorage2D(target, mipCount, format.internalFormat, width, height);
  api.gl.glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &levels);
  *sparseLevels = levels;
  // Levels from this index on form the mip tail, which is too small for single tiles. It is
  // committed here once and stays resident, which is why UploadSparseTextureTile commits no pages
  // for it. With a width of 1024 and 3 sparse levels, the first tail level is 1024 >> 3 = 128
  // texels wide.
  if (levels < mipCount)
    CommitSparsePage(api, dimension, levels, 0, 0, 0, std::max(width >> levels, 1), std::max(height >> levels, 1), 1,
                     true);
  return true;
}

void CommitSparsePage(ApiGLES& api, int dimension, int level, int x, int y, int z, int width, int height, int depth,
                      bool commit) {
  if (!api.gl.glTexPageCommitment) return;
  api.gl.glTexPageCommitment(api.GetTextureTarget(dimension), level, x, y, z, width, height, depth,
                             commit ? GL_TRUE : GL_FALSE);
}

uint64_t CreateSparseTextureTiles(ApiGLES& api, TextureID texture, int width, int height, int entry, int mipCount) {
  // Packs a 1 x 1 tile in the same layout as a successful answer.
  const uint64_t failed = (uint64_t(1) << 32) | 1;
  // Any older record goes first, so a failure below can't leave tile sizes from an earlier texture
  // behind for this id.
  ForgetSparseTexture(texture);
  TextureGLES* record = EnsureTextureGLES(texture);
  if (!record) return failed;
  // A GL name already in the record is kept and reused; only a record without one gets a new
  // texture.
  if (record->name == 0) {
    api.gl.glGenTextures(1, &record->name);
    record->dimension = kTexDim2D;
  }
  api.BindTextureOnUnit(0, record->name, kTexDim2D);
  int tileWidth = 1, tileHeight = 1, levels = 0;
  if (!CreateSparseTexture(api, record->name, kTexDim2D, entry, mipCount, width, height, &tileWidth, &tileHeight,
                           &levels))
    return failed;
  GetSparseTextures()[texture.m_ID] = {texture, width, height, tileWidth, tileHeight, levels, entry};
  // A tile 128 wide and 64 high gives (64 << 32) | 128. Casting the width to unsigned keeps sign
  // extension from spilling into the high half.
  return (uint64_t(static_cast<uint32_t>(tileHeight)) << 32) | static_cast<uint32_t>(tileWidth);
}

void UploadSparseTextureTile(ApiGLES& api, TextureID texture, int tileX, int tileY, int mip, const void* data,
                             int dataSize) {
  SparseTextureMap& map = GetSparseTextures();
  auto it = map.find(texture.m_ID);
  // Ids without a sparse record are ignored, which includes those whose creation failed.
  if (it == map.end()) return;
  const SparseTextureRecord& sparse = it->second;
  const GLuint name = GetTextureGLName(texture);
  api.BindTextureOnUnit(0, name, kTexDim2D);
  // Tile coordinates count whole tiles: tile 3 with a width of 128 starts at texel 384.
  const int x = tileX * sparse.tileWidth;
  const int y = tileY * sparse.tileHeight;
  // This comes before the upload, since texels written to an uncommitted page are discarded. Mip
  // tail levels skip it, so a call without data changes nothing there.
  if (mip < sparse.sparseLevels)
    CommitSparsePage(api, kTexDim2D, mip, x, y, 0, sparse.tileWidth, sparse.tileHeight, 1, data != nullptr);
  if (!data) return;
  // Small levels can be narrower than a tile: a 1024 wide texture at mip 4 is 64 texels wide, so
  // with a 128 wide tile only 64 are uploaded.
  const int width = std::min(sparse.tileWidth, std::max(sparse.width >> mip, 1));
  const int height = std::min(sparse.tileHeight, std::max(sparse.height >> mip, 1));
  UploadTextureRegion(api, name, kTexDim2D, sparse.entry, mip, x, y, 0, width, height, dataSize, data);
}

bool ForgetSparseTexture(TextureID texture) {
  SparseTextureMap* map = SparseTextures();
  return map && map->erase(texture.m_ID) > 0;
}
