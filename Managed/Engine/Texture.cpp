// The internal calls of VeltoEngine.Texture, Texture2D and RenderTexture over the engine's
// textures: every pixel access passes the readable gate first.
#include "Managed/Engine/Texture.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace VeltoEngine {

// Level m's block: the size shifted by the low five bits of m, at least 1 x 1.
namespace {
// Connects the managed texture classes to the native textures, including creation, pixel transfer,
// image loading and PNG encoding. The per-level helpers work out the size of a mip level and pass
// it to the general block calls. Native functions resolve their receiver first, and those that go
// through ReadableTexture raise before touching any pixels. Color arrays cross the boundary by
// pointer cast, so the managed and native color structs must keep the same layout. The table at
// the end ties each managed method name to its function.
int32_t MipSide(int32_t side, int32_t mip) {
  // The mask keeps the shift count within 0 to 31, since shifting a 32-bit value by 32 or more is
  // undefined in C++. Level 32 therefore acts like level 0.
  const int32_t shifted = side >> (mip & 31);
  // Narrow textures reach zero on one side before the other: for 256 x 64 at level 7 the sides
  // shift to 2 and 0, and the block becomes 2 x 1.
  return shifted < 1 ? 1 : shifted;
}
}  // namespace
// Writes a whole level from its corner at 0, 0. For a 100 x 50 texture at level 2 the block is 25
// x 12, as the shift rounds down.
void Texture2D::SetPixelsForMip(ManagedArrayOf<Color>* colors, int32_t miplevel) {
  SetPixels(0, 0, MipSide(get_width(), miplevel), MipSide(get_height(), miplevel), colors, miplevel);
}
// Uses the same size rule as SetPixelsForMip, so an array read from a level has the element count
// that writing it back covers.
ManagedArrayOf<Color>* Texture2D::GetPixelsForMip(int32_t miplevel) {
  return GetPixels(0, 0, MipSide(get_width(), miplevel), MipSide(get_height(), miplevel), miplevel);
}

}  // namespace VeltoEngine

namespace {

namespace VE = VeltoEngine;

/// The readable gate: raises VeltoException naming the texture when scripts may not touch it.
::Texture2D& ReadableTexture(ScriptingObjectPtr self) {
  ::Texture2D& texture = NativeReceiver<::Texture2D>(self);
  // Callers use the returned reference without a check of their own, so the raise must leave the
  // function and not come back here.
  if (!texture.IsReadable())
    RaiseVeltoException(
        "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
        "texture readable in the Texture Import Settings.",
        texture.GetName());
  return texture;
}

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr t) { return NativeReceiver<::Texture>(t).GetDataWidth(); }
int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr t) { return NativeReceiver<::Texture>(t).GetDataHeight(); }
void Texture_Set_Custom_PropFilterMode(ScriptingObjectPtr self, int32_t mode) {
  NativeReceiver<::Texture>(self).SetFilterMode(mode);
}
void Texture_Set_Custom_PropWrapMode(ScriptingObjectPtr self, int32_t mode) {
  NativeReceiver<::Texture>(self).SetWrapMode(mode);
}
int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr t) {
  return NativeReceiver<::RenderTexture>(t).GetDataWidth();
}
int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr t) {
  return NativeReceiver<::RenderTexture>(t).GetDataHeight();
}

// Builds the native texture first and attaches it to the managed object only once initialization
// has succeeded. A failed call therefore leaves the managed object unbound.
void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format,
                                      bool mipmap, bool linear, intptr_t nativeTexture) {
  auto* texture = static_cast<::Texture2D*>(
      CreateObjectFromClassID(::Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  texture->ResetToDefaults();
  if (!texture->InitTexture(width, height, format, mipmap ? uint32_t(kTextureCreateMipMaps) : 0u, 1, -1,
                            nativeTexture)) {
    // Destroyed before raising, because the raise leaves this function and nothing else holds the
    // new object yet.
    DestroyObject(texture);
    RaiseVeltoException("Failed to create texture because of invalid parameters.");
  }
  texture->SetColorSpace(linear ? 0 : 1);
  // The load notification on the next line comes after binding, so the texture already has its
  // wrapper when it runs.
  BindScriptingWrapper(mono, *texture);
  texture->OnLoadComplete(kCreatedFromScript);
}
// Returns the wrapper of the engine's built-in texture and creates no new texture per call.
ScriptingObjectPtr Texture2D_Get_Custom_PropWhiteTexture() {
  return ScriptingWrapperOf(BuiltinTextures::GetWhiteTexture());
}
ScriptingObjectPtr Texture2D_Get_Custom_PropBlackTexture() {
  return ScriptingWrapperOf(BuiltinTextures::GetBlackTexture());
}
void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, const ColorRGBAf& color) {
  ReadableTexture(self).SetPixel(0, x, y, color);
}
// The result goes back through the reference parameter, which is left unwritten if the readable
// check raises.
void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf& color) {
  color = ReadableTexture(self).GetPixelBilinear(0, u, v);
}
void Texture2D_CUSTOM_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                ManagedArrayOf<VE::Color>* colors, int32_t miplevel) {
  ::Texture2D& texture = ReadableTexture(self);
  // The length counts colors, not bytes. A null array is passed on as a null pointer with length
  // 0, so the native side decides what that means.
  texture.SetPixels(x, y, blockWidth, blockHeight, colors ? colors->Length() : 0,
                    colors ? reinterpret_cast<const ColorRGBAf*>(colors->Data()) : nullptr, miplevel, 0);
}
void Texture2D_CUSTOM_SetAllPixels32(ScriptingObjectPtr self, ManagedArrayOf<VE::Color32>* colors, int32_t miplevel) {
  ::Texture2D& texture = ReadableTexture(self);
  const int32_t mipCount = texture.CountMipmaps();
  // Levels count from 0, so a texture with 3 levels accepts 0, 1 and 2. A level outside the range
  // is logged and the call returns with the texture unchanged; no exception reaches the script.
  if (miplevel < 0 || miplevel >= mipCount) {
    ErrorString(FormatString("SetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount));
    return;
  }
  texture.SetPixels32(miplevel, colors ? reinterpret_cast<const ColorRGBA32*>(colors->Data()) : nullptr,
                      colors ? colors->Length() : 0);
}
bool Texture2D_CUSTOM_LoadImage(ScriptingObjectPtr self, ManagedArrayOf<uint8_t>* data, bool markNonReadable) {
  ::Texture2D& texture = NativeReceiver<::Texture2D>(self);
  // The current format is read before loading, and formats 10, 11 and 12 ask the loader to
  // compress the result. The receiver is resolved without the readable check.
  const int32_t format = texture.GetTextureFormat();
  const bool compress = format == 10 || format == 11 || format == 12;
  return texture.LoadImageFromMemory(data ? data->Data() : nullptr, data ? size_t(data->Length()) : 0, compress,
                                     markNonReadable);
}
ManagedArrayOf<VE::Color>* Texture2D_CUSTOM_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth,
                                                      int32_t blockHeight, int32_t miplevel) {
  ::Texture2D& texture = ReadableTexture(self);
  // Multiplied in 64 bits, because 65536 x 65536 would not fit in 32 bits and could slip past the
  // limit below. A zero or negative side gives a count of 0.
  const int64_t count = blockWidth > 0 && blockHeight > 0 ? int64_t(blockWidth) * blockHeight : 0;
  // Managed arrays here take a 32-bit length, so a block of 50000 x 50000, or 2500000000 colors,
  // is refused before the narrowing cast.
  if (count > INT32_MAX) RaiseArgumentException("Texture block of %d x %d is too large", blockWidth, blockHeight);
  ManagedArrayOf<VE::Color>* colors = ManagedArrayOf<VE::Color>::New(int32_t(count));
  // With no pixels to read, the native call is skipped and the caller gets an empty array, not
  // null.
  if (count)
    texture.GetPixels(x, y, blockWidth, blockHeight, miplevel, reinterpret_cast<ColorRGBAf*>(colors->Data()), 0);
  return colors;
}
// A texture that is not readable raises before either flag is passed on.
void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable) {
  ReadableTexture(self).ApplyFromScript(updateMipmaps, makeNoLongerReadable);
}
void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf& source, int32_t destX,
                                               int32_t destY, bool recalculateMipMaps) {
  ::Texture2D& texture = ReadableTexture(self);
  GfxDevice* device = GetMainGfxDevice();
  // The casts drop the fraction toward zero, so x = 10.9 reads from column 10 and a width of 5.7
  // copies 5 columns. Without a graphics device the flip flag is false.
  texture.ReadPixels(0, int32_t(source.x), int32_t(source.y), int32_t(source.width), int32_t(source.height), destX,
                     destY, device && device->GetProjectionFlipY(), recalculateMipMaps);
}
ManagedArrayOf<uint8_t>* Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self) {
  ::Texture2D& texture = ReadableTexture(self);
  dynamic_array<uint8_t> bytes(kMemTempAlloc);
  // A failed encode gives the script null, not an exception.
  if (!texture.EncodeTo(bytes, 0, 0)) return nullptr;
  ManagedArrayOf<uint8_t>* array = ManagedArrayOf<uint8_t>::New(int32_t(bytes.size()));
  // The encoded bytes live in a temporary buffer that ends with this function, so they are copied
  // into the managed array.
  if (!bytes.empty()) std::memcpy(array->Data(), bytes.data(), bytes.size());
  return array;
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Texture::Internal_GetWidth", Texture_CUSTOM_Internal_GetWidth);
VELTO_INTERNAL_CALL("VeltoEngine.Texture::Internal_GetHeight", Texture_CUSTOM_Internal_GetHeight);
VELTO_INTERNAL_CALL("VeltoEngine.Texture::set_filterMode", Texture_Set_Custom_PropFilterMode);
VELTO_INTERNAL_CALL("VeltoEngine.Texture::set_wrapMode", Texture_Set_Custom_PropWrapMode);
// RenderTexture has its own size entries because they resolve the receiver as a RenderTexture
// instead of the base Texture.
VELTO_INTERNAL_CALL("VeltoEngine.RenderTexture::Internal_GetWidth", RenderTexture_CUSTOM_Internal_GetWidth);
VELTO_INTERNAL_CALL("VeltoEngine.RenderTexture::Internal_GetHeight", RenderTexture_CUSTOM_Internal_GetHeight);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::Internal_Create", Texture2D_CUSTOM_Internal_Create);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::get_whiteTexture", Texture2D_Get_Custom_PropWhiteTexture);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::get_blackTexture", Texture2D_Get_Custom_PropBlackTexture);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::INTERNAL_CALL_SetPixel", Texture2D_CUSTOM_INTERNAL_CALL_SetPixel);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear",
                    Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::SetPixels", Texture2D_CUSTOM_SetPixels);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::SetAllPixels32", Texture2D_CUSTOM_SetAllPixels32);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::LoadImage", Texture2D_CUSTOM_LoadImage);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::GetPixels", Texture2D_CUSTOM_GetPixels);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::Apply", Texture2D_CUSTOM_Apply);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels", Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels);
VELTO_INTERNAL_CALL("VeltoEngine.Texture2D::EncodeToPNG", Texture2D_CUSTOM_EncodeToPNG);
