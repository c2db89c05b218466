#pragma once
// GL textures, renderbuffers and sampler objects of the OpenGL ES device: allocation, uploads,
// sampling state, deletion and sparse textures. Bindings go through the texture-unit cache
// of ApiGLES, and every operation that binds a texture restores the active unit's previous
// binding before it returns. Dimensions are the engine's: 2 two-dimensional, 3 volume, 4 cube.

#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
struct GLESFormatEntry;

/// The per-texture record of the OpenGL ES device in the texture-id map.
struct TextureGLES {
  GLuint name = 0;               // 0 until created
  uint64_t barrierSequence = 0;  // the last random write into it
  int32_t dimension = kTexDim2D;
  int32_t renderFormat = -1;  // the render-texture format of a render texture's colour
};

/// The record of a texture id, or null.
TextureGLES* FindTextureGLES(TextureID texture);
/// The record of a texture id, created (name 0, dimension 2) when missing; null for id 0.
TextureGLES* EnsureTextureGLES(TextureID texture);
/// The GL name of a texture id (0 when there is none).
GLuint GetTextureGLName(TextureID texture);
/// Removes and frees the id's record (the GL texture is not touched).
void DestroyTextureGLES(TextureID texture);

/// Bytes of one level of a format entry: whole 4 x 4 blocks for block formats, PVRTC levels
/// of at least 16 x 8 (2 bits per texel) or 8 x 8 (4 bits) texels.
uint32_t GetLevelByteSize(int entry, const GLESFormatEntry& format, int width, int height, int depth);

/// glGenTextures, then AllocateTextureStorage.
GLuint CreateTexture(ApiGLES& api, int dimension, int entry, int mipCount, int width, int height, int depth);
/// Allocates the texture's levels; answers the mip count actually allocated (the levels below
/// the format's smallest block size are dropped). Existing immutable storage is kept.
int AllocateTextureStorage(ApiGLES& api, GLuint name, int dimension, int entry, int mipCount, int width, int height,
                           int depth);
/// Fills one whole mip level (of one cube face when face >= 0). `depthOrSize` is the depth of
/// volume levels and the byte size of compressed ones.
void UploadTextureImage(ApiGLES& api, GLuint name, int dimension, int face, int entry, int mipLevel, int width,
                        int height, int depthOrSize, const void* data);
/// Fills a region of a mip level; for cube textures `z` names the face.
void UploadTextureRegion(ApiGLES& api, GLuint name, int dimension, int entry, int mipLevel, int x, int y, int z,
                         int width, int height, int depthOrSize, const void* data);
void GenerateTextureMipmaps(ApiGLES& api, GLuint name, int dimension);

/// Sampling state of the texture bound to the active unit. Compare mode 0 enables depth
/// comparison, 1 disables it, others leave it; sRGB decode 1 skips decoding, 0 decodes,
/// others leave it.
void ApplyTextureSamplerState(ApiGLES& api, int dimension, int filter, int wrap, int anisotropy, bool hasMips,
                              int compareMode, float mipBias, int srgbDecode);
/// Channel sources of the bound texture from the swizzle table.
void ApplyTextureSwizzle(ApiGLES& api, int dimension, int swizzle);

GLuint CreateSamplerObject(ApiGLES& api, int filter, int wrap, int anisotropy);
/// The name becomes kGLNameDeleted; 0 and kGLNameDeleted are ignored.
void DeleteSamplerObject(ApiGLES& api, GLuint& sampler);

/// Unbinds the texture from every unit that holds it (the active unit stays), deletes it and
/// sets the name to kGLNameDeleted; 0 and kGLNameDeleted are ignored.
void DeleteTexture(ApiGLES& api, GLuint& name);

GLuint CreateRenderbuffer(ApiGLES& api, int samples, int entry, int width, int height);
void DeleteRenderbuffer(ApiGLES& api, GLuint& name);

/// Makes the bound texture sparse: checks the size against the format's tile size, allocates
/// and commits the mip tail. False (with a logged error) when the size is no multiple of the
/// tile size.
bool CreateSparseTexture(ApiGLES& api, GLuint name, int dimension, int entry, int mipCount, int width, int height,
                         int* tileWidth, int* tileHeight, int* sparseLevels);
void CommitSparsePage(ApiGLES& api, int dimension, int level, int x, int y, int z, int width, int height, int depth,
                      bool commit);

/// The device-level sparse operations over the process-wide record map. The answer packs the
/// tile height in the high 32 bits and the tile width in the low 32 bits (1 x 1 on failure).
uint64_t CreateSparseTextureTiles(ApiGLES& api, TextureID texture, int width, int height, int entry, int mipCount);
/// Commits (data given) or decommits (no data) one tile and uploads its data.
void UploadSparseTextureTile(ApiGLES& api, TextureID texture, int tileX, int tileY, int mip, const void* data,
                             int dataSize);
/// Whether the id had a sparse record (which is dropped).
bool ForgetSparseTexture(TextureID texture);

/// The mip count of a square of this size: floor(log2(size)) + 1.
int MipCountForSize(int size);
