/*
 * Computes small fallback and lookup textures in code and publishes them to shaders. CreateAll
 * uses the Make helpers to create an object, fill its pixels from a generator function or a byte
 * array, and upload it. It then keeps instance ids and texture ids in s_State and writes texture
 * ids into the main device's built-in parameters by property name. Most getters turn a stored
 * instance id back into an object, while Find searches the texture objects. Before CreateAll runs,
 * the stored ids are empty and the object getters return null.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

constexpr uint32_t kBuiltinHideFlags = 61;
constexpr int32_t kCreationMode = 4;

// Objects are kept as instance ids, 0 for none, and looked up again on each getter call.
// defaultIds is indexed by texture dimension; entries 0 and 1 are never filled.
struct State {
  bool created = false;
  int32_t white = 0, black = 0, attenuation = 0, halo = 0, blackCube = 0;
  TextureID defaultIds[6];
  // The seed is fixed, so the rotation tile gets the same sequence of angles in each process. The
  // four words must not all be zero, or the xorshift would yield nothing but zeros.
  uint32_t random[4] = {0, 1, 0x6C078966u, 0x714ACB3Fu};
};
State s_State;

// Made as run-time objects, reset, and told they are loaded.
template <class T>
T* CreateInstance() {
  T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!object) return nullptr;
  object->ResetToDefaults();
  object->OnLoadComplete(kCreationMode);
  object->SetHideFlags(kBuiltinHideFlags);
  return object;
}

uint8_t Byte8(float v) { return v > 1.0f ? 255 : uint8_t(std::max(v, 0.0f) * 255.0f + 0.5f); }

bool HasR16() { return GetGpuCapabilities().textureFormatSupport[kTexFormatR16] != 0; }

// One texel: the bytes at the address for (x, y) of a w x h level.
using Generator2D = void (*)(uint8_t* texel, int32_t x, int32_t y, int32_t w, int32_t h);

// Null only if the object could not be created. When InitTexture fails, the object comes back
// before its name and pixels are set, so a non-null result does not prove that it has content.
Texture2D* Make2D(const char* name, int32_t width, int32_t height, int32_t format, Generator2D generate,
                  int32_t colorSpace, bool mips) {
  Texture2D* texture = CreateInstance<Texture2D>();
  if (!texture || !texture->InitTexture(width, height, format, mips ? uint32_t(kTextureCreateMipMaps) : 0u, 1, -1, 0))
    return texture;
  texture->SetStoredColorSpace(colorSpace);
  texture->SetName(name);
  texture->GetSettings().aniso = 0;
  // Level 0 is written in place (also for R16, which CPU images do not take).
  uint8_t* level = texture->GetSharedData()->pixels.data();
  const int32_t n = GetBytesPerPixel(format);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      generate(level + (size_t(y) * size_t(width) + size_t(x)) * size_t(n), x, y, width, height);
  if (mips)
    texture->RebuildMipMapsAndUpload();
  else
    texture->UploadTexture(false);
  return texture;
}

void Clamp(Texture& texture) {
  texture.GetSettings().wrapMode = 1;
  texture.PushSamplingSettings();
}

Cubemap* MakeCube(const char* name, const uint8_t rgba[4], int32_t colorSpace) {
  Cubemap* cube = CreateInstance<Cubemap>();
  if (!cube || !cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1, 0)) return cube;
  cube->SetStoredColorSpace(colorSpace);
  cube->SetName(name);
  SharedTextureData& data = *cube->GetSharedData();
  // One texel per face, all of the same colour.
  for (int32_t face = 0; face < 6; ++face)
    std::memcpy(data.pixels.data() + size_t(face) * size_t(data.imageSize), rgba, 4);
  cube->UploadTexture(false);
  Clamp(*cube);
  return cube;
}

Texture3D* Make3D(const char* name, int32_t w, int32_t h, int32_t d, int32_t format, const uint8_t* bytes,
                  int32_t colorSpace) {
  Texture3D* volume = CreateInstance<Texture3D>();
  if (!volume || !volume->InitTexture(w, h, d, format, false)) return volume;
  volume->SetStoredColorSpace(colorSpace);
  volume->SetName(name);
  std::memcpy(volume->GetPixels(), bytes, volume->GetDataSize());
  volume->Upload(false);
  return volume;
}

// The random-rotation generator (xorshift over four words).
uint32_t NextRandom() {
  uint32_t* s = s_State.random;
  const uint32_t t = s[0] ^ (s[0] << 11);
  s[0] = s[1], s[1] = s[2], s[2] = s[3];
  s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
  return s[3];
}

// Falls as 1 / (1 + 25q) and, from q = 0.64, is also scaled down linearly to reach 0 at q = 1. At
// q = 0.82 that is 1 / 21.5 = 0.0465 times 0.5, about 0.023.
float Attenuation(float q) {
  if (q > 1.0f) return 0.0f;
  float a = 1.0f / (1.0f + 25.0f * q);
  if (q >= 0.64f) a *= (q - 0.64f) / -0.36f + 1.0f;
  return a;
}

float SpecularLookup(int32_t x, int32_t y, int32_t width, int32_t height) {
  const float n = std::pow(float(x) / float(width - 1), 0.25f);
  // The half keeps r below 1 (63 / 63.5 = 0.992 in the last of 64 rows). The log argument then
  // stays between 0.03 and 0.998, so p is never 0 and can be divided by.
  const float r = float(y) / (float(height) - 0.5f);
  const float p = std::log2((1.0f - r) * 0.968f + 0.03f);
  const float s = (10.0f / p) * (10.0f / p) * 0.25f;
  float v = std::clamp((s + 2.0f) / 6.2831855f * std::pow(n, s) / 445.72195f, 0.0f, 1.0f);
  if (v > 0.0f && v < 1.0f) v = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 0.4166667f) - 0.055f;
  // In the last column n is 1, so the power stays 1 while s grows towards row 0 and the value
  // saturates. The factor fades that corner: with 64 rows, row 0 gives 0, row 1 is scaled by about
  // 0.31, and rows from 4 on are untouched.
  if (x >= width - 1 && r <= 0.05f) v *= r / 0.05f;
  return v;
}

// v must lie in 0..1, since the casts do not clamp; 1 becomes 65535 or 255. r16 has to match the
// texture's format, because it decides between writing two bytes and one.
void StoreLookup(uint8_t* texel, float v, bool r16) {
  if (r16) {
    const uint16_t value = uint16_t(v * 65535.0f + 0.5f);
    std::memcpy(texel, &value, 2);
  } else {
    texel[0] = uint8_t(v * 255.0f + 0.5f);
  }
}

// 16 layers of 4 x 4 bytes: layer i sets the texels ordered below i, layer 15 - i those at or
// above it.
void DitherLayers(uint8_t out[256]) {
  // Eight positions hold 9, which is never below i, so they are set only in layers 8 to 15. Layer
  // 3 sets 3 texels and layer 12 the other 13; layer 7 sets 7 and layer 8 sets 9, so no layer sets
  // exactly 8.
  static const int32_t kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t j = 0; j < 16; ++j) {
      out[16 * i + j] = kOrder[j] < i ? 255 : 0;
      out[16 * (15 - i) + j] = kOrder[j] >= i ? 255 : 0;
    }
}

template <class T>
T* Resolve(int32_t id) {
  return id ? static_cast<T*>(LookupObjectByInstanceID(id)) : nullptr;
}

int32_t IdOf(const Object* object) { return object ? object->GetInstanceID() : 0; }

}  // namespace

void BuiltinTextures::CreateAll() {
  // The flag is set before the work, so a run that makes only some textures or finds no device is
  // not repeated.
  if (s_State.created) return;
  s_State.created = true;
  const GpuCapabilities& caps = GetGpuCapabilities();
  const bool r16 = HasR16();

  // Byte 127 is 0.498, which the usual v * 2 - 1 unpacking turns into about 0, while 255 gives z =
  // 1: a flat normal. Data and lookup textures pass colour space 0, plain colours 1.
  Texture2D* normal = Make2D(
      "VeltoNormalMap", 4, 4, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { t[0] = t[1] = 127, t[2] = 255, t[3] = 127; }, 0, false);
  Texture2D* white = Make2D(
      "VeltoWhite", 4, 4, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { std::memset(t, 255, 4); }, 1, false);
  Texture2D* black = Make2D(
      "VeltoBlack", 4, 4, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { std::memset(t, 0, 4); }, 1, false);
  Texture2D* rotation = Make2D(
      "VeltoRandomRotation", 16, 16, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) {
        // The low 23 bits times 2^-23 give a fraction below 1, scaled to a full turn in radians.
        // The texel holds cos, -sin, sin, cos, each packed from -1..1 into a byte; angle 0 stores
        // 255, 128, 128, 255.
        const float angle = float(NextRandom() & 0x7FFFFFu) * 1.192093e-7f * 6.2831855f;
        const float s = std::sin(angle), c = std::cos(angle);
        t[0] = Byte8(c * 0.5f + 0.5f), t[1] = Byte8(0.5f - s * 0.5f), t[2] = Byte8(s * 0.5f + 0.5f), t[3] = t[0];
      },
      0, false);
  Texture2D* red = Make2D(
      "VeltoRed", 4, 4, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { t[0] = 255, t[1] = t[2] = t[3] = 0; }, 1, true);
  Texture2D* grey = Make2D(
      "VeltoGrey", 4, 4, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { std::memset(t, 127, 4); }, 1, false);
  Texture2D* ramp = Make2D(
      "VeltoGrayscaleRamp", 256, 2, kTexFormatRGBA32,
      [](uint8_t* t, int32_t x, int32_t, int32_t, int32_t) { std::memset(t, x, 4); }, 0, false);
  if (ramp) Clamp(*ramp);
  Texture2D* halo = Make2D(
      "VeltoHalo", 64, 64, kTexFormatAlpha8,
      [](uint8_t* t, int32_t x, int32_t y, int32_t w, int32_t h) {
        // The half-texel offset puts the centre between texels 31 and 32, so the disc is
        // symmetric. In the corners d is about 1.94; the test below keeps the negative result from
        // reaching the unsigned cast.
        const float hx = float(w / 2), hy = float(h / 2);
        const float px = (float(x) - hx + 0.5f) / hx, py = (float(y) - hy + 0.5f) / hy;
        const float d = px * px + py * py;
        t[0] = d <= 1.0f ? uint8_t((1.0f - d) * 255.0f + 0.5f) : 0;
      },
      0, false);
  if (halo) Clamp(*halo);
  // Generators are plain function pointers and cannot capture r16, so the flag that picks the
  // format also picks one of two generators.
  Texture2D* attenuation = Make2D("VeltoAttenuation", 1024, 1, r16 ? kTexFormatR16 : kTexFormatAlpha8,
                                  r16 ? Generator2D([](uint8_t* t, int32_t x, int32_t, int32_t w, int32_t) {
                                    StoreLookup(t, Attenuation(float(x) / float(w)), true);
                                  })
                                      : Generator2D([](uint8_t* t, int32_t x, int32_t, int32_t w, int32_t) {
                                          StoreLookup(t, Attenuation(float(x) / float(w)), false);
                                        }),
                                  0, false);
  if (attenuation) Clamp(*attenuation);
  static const uint8_t kTransparent[4] = {0, 0, 0, 0}, kMidGrey[4] = {128, 128, 128, 128};
  Cubemap* blackCube = MakeCube("VeltoBlackCube", kTransparent, 1);
  Texture2D* default2D = Make2D(
      "VeltoDefault2D", 16, 16, kTexFormatRGBA32,
      [](uint8_t* t, int32_t, int32_t, int32_t, int32_t) { std::memset(t, 128, 4); }, 1, false);
  Texture3D* default3D =
      caps.has3DTextures ? Make3D("VeltoDefault3D", 1, 1, 1, kTexFormatRGBA32, kMidGrey, 1) : nullptr;
  Cubemap* defaultCube = MakeCube("VeltoDefaultCube", kMidGrey, 1);
  // The index is the texture dimension. A default that was not made leaves an empty id, as entry 3
  // does on a device without 3D textures.
  s_State.defaultIds[2] = default2D ? default2D->GetTextureId() : TextureID();
  s_State.defaultIds[3] = default3D ? default3D->GetTextureId() : TextureID();
  s_State.defaultIds[4] = defaultCube ? defaultCube->GetTextureId() : TextureID();

  uint8_t layers[256];
  DitherLayers(layers);
  // The 16 layers are stacked vertically, so layer 5 fills rows 20 to 23, and the same 256 bytes
  // also serve the 4 x 4 x 16 volume below.
  Texture2D* dither2D = CreateInstance<Texture2D>();
  if (dither2D && dither2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0)) {
    dither2D->SetName("VeltoDitherMask2D");
    dither2D->GetSettings().aniso = 0;
    dither2D->SetFilterMode(0);
    dither2D->UnshareTextureData();
    std::memcpy(dither2D->GetSharedData()->pixels.data(), layers, sizeof(layers));
  }
  Texture3D* dither3D = nullptr;
  if (caps.has3DTextures) {
    dither3D = CreateInstance<Texture3D>();
    if (dither3D && dither3D->InitTexture(4, 4, 16, kTexFormatAlpha8, false)) {
      dither3D->SetName("VeltoDitherMask3D");
      dither3D->GetSettings().aniso = 0;
      dither3D->SetFilterMode(0);
      std::memcpy(dither3D->GetPixels(), layers, sizeof(layers));
      dither3D->Upload(false);
    }
  }
  if (dither2D) dither2D->RebuildMipMapsAndUpload();
  Texture2D* specular = Make2D("VeltoNHxRoughness", 256, 64, r16 ? kTexFormatR16 : kTexFormatAlpha8,
                               r16 ? Generator2D([](uint8_t* t, int32_t x, int32_t y, int32_t w, int32_t h) {
                                 StoreLookup(t, SpecularLookup(x, y, w, h), true);
                               })
                                   : Generator2D([](uint8_t* t, int32_t x, int32_t y, int32_t w, int32_t h) {
                                       StoreLookup(t, SpecularLookup(x, y, w, h), false);
                                     }),
                               0, false);
  if (specular) Clamp(*specular);
  s_State.defaultIds[5] = s_State.defaultIds[2];

  // Stored before the device check, so the getters work even when there is no device to bind to.
  s_State.white = IdOf(white), s_State.black = IdOf(black), s_State.attenuation = IdOf(attenuation);
  s_State.halo = IdOf(halo), s_State.blackCube = IdOf(blackCube);

  // The device's built-in bindings, by property name.
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  const struct {
    const char* property;
    Texture* texture;
  } bindings[] = {
      {"white", white},
      {"black", black},
      {"red", red},
      {"gray", grey},
      {"grey", grey},
      {"grayscaleRamp", ramp},
      {"greyscaleRamp", ramp},
      {"bump", normal},
      {"blackCube", blackCube},
      {"lightmap", black},
      {"velto_Lightmap", black},
      {"velto_LightmapInd", black},
      {"velto_DynamicLightmap", black},
      {"velto_DynamicDirectionality", black},
      {"velto_DynamicNormal", black},
      {"_DitherMaskLOD", dither3D},
      {"_DitherMaskLOD2D", dither2D},
      {"velto_RandomRotation16", rotation},
      {"velto_NHxRoughness", specular},
      {"velto_SpecCube0", blackCube},
  };
  for (const auto& binding : bindings) {
    int index = 0;
    if (!FindBuiltinTexture(binding.property, index)) continue;
    // A missing texture still writes its slot, with an empty id and dimension 0, as happens to
    // _DitherMaskLOD without 3D textures.
    if (binding.texture)
      device->GetBuiltinParamValues().SetTextureParam(index, binding.texture->GetTextureId(),
                                                      binding.texture->GetDimension());
    else
      device->GetBuiltinParamValues().SetTextureParam(index, TextureID(), 0);
  }
}

Texture2D* BuiltinTextures::GetWhiteTexture() { return Resolve<Texture2D>(s_State.white); }
Texture2D* BuiltinTextures::GetBlackTexture() { return Resolve<Texture2D>(s_State.black); }
Texture2D* BuiltinTextures::GetAttenuationTexture() { return Resolve<Texture2D>(s_State.attenuation); }
Texture2D* BuiltinTextures::GetHaloTexture() { return Resolve<Texture2D>(s_State.halo); }
Texture* BuiltinTextures::GetBlackCubeTexture() { return Resolve<Texture>(s_State.blackCube); }

Texture* BuiltinTextures::Find(const char* name) {
  // Searches the texture objects afresh on each call. The hide flags must equal those
  // CreateInstance sets, so a texture with the same name but other flags is passed over.
  dynamic_array<Object*> textures(kMemTempAlloc);
  FindObjectsOfClass(kTextureClassID, textures, true);
  for (Object* object : textures)
    if (object->GetHideFlags() == kBuiltinHideFlags && std::strcmp(object->GetName(), name) == 0)
      return static_cast<Texture*>(object);
  return nullptr;
}

TextureID BuiltinTextures::GetBlackTextureID() {
  Texture2D* black = GetBlackTexture();
  return black ? black->GetTextureId() : TextureID();
}

TextureID BuiltinTextures::GetBlackCubeTextureID() {
  Texture* cube = GetBlackCubeTexture();
  return cube ? cube->GetTextureId() : TextureID();
}

// Returns the id stored by CreateAll without looking up the object; a dimension outside 0..5 gives
// an empty id instead of reading past the array.
TextureID BuiltinTextures::GetDefaultTextureID(int32_t dimension) {
  return dimension >= 0 && dimension < 6 ? s_State.defaultIds[dimension] : TextureID();
}
