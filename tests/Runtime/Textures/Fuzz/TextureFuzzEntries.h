#pragma once
// Fuzz inputs of the texture side: PNG bytes, JPEG bytes and stored Texture2D data, each into a
// fresh texture that is then uploaded (to the null device) and read back level by level.
// Whatever the bytes, this must end without a crash, a leak or a hang. The class registry and
// a main device must be set up first (SetUpTextureFuzzWorld).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClasses.h"

namespace texture_fuzz {

inline Texture2D* NewTexture() {
  return static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

// Uploads, then touches every byte of every level the record describes.
inline void UseTexture(Texture2D& texture) {
  texture.UploadTexture(false);
  if (const SharedTextureData* data = texture.GetSharedData()) {
    uint32_t sum = 0;
    for (int32_t level = 0; level < data->mipCount; ++level) {
      ImageView view;
      if (!GetImageReference(*data, 0, level, view)) continue;
      for (int32_t y = 0; y < view.GetHeight(); ++y)
        for (int32_t x = 0; x < view.GetRowBytes(); ++x) sum += view.GetRow(y)[x];
    }
    OwnedImage copy(4, 4, kTexFormatRGBA32);
    texture.ExtractImage(copy, 2, true, 0);
    (void)sum;
  }
}

inline void FuzzPngDecoder(const uint8_t* data, size_t size) {
  Texture2D* texture = NewTexture();
  std::vector<uint8_t> bytes(data, data + size);
  DecodePngIntoTexture(*texture, bytes.data(), bytes.size(), kTexFormatARGB32);
  UseTexture(*texture);
  DestroyObjectChecked(texture, 0);
}

inline void FuzzJpegDecoder(const uint8_t* data, size_t size) {
  Texture2D* texture = NewTexture();
  std::vector<uint8_t> bytes(data, data + size);
  DecodeJpegIntoTexture(*texture, bytes.data(), bytes.size(), kTexFormatRGB24);
  UseTexture(*texture);
  DestroyObjectChecked(texture, 0);
}

inline void FuzzTexture2DRead(const uint8_t* data, size_t size) {
  Texture2D* texture = NewTexture();
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.resize_uninitialized(size);
  for (size_t i = 0; i < size; ++i) buffer[i] = data[i];
  MemoryCacheReader reader(buffer);
  if (size && (data[0] & 1)) {
    SwappedBinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 1, buffer.size() - 1);
    texture->TransferReadSwapped(transfer);
    transfer.GetCache().End();
  } else {
    BinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, size ? 1 : 0, size ? buffer.size() - 1 : 0);
    texture->TransferRead(transfer);
    transfer.GetCache().End();
  }
  UseTexture(*texture);
  DestroyObjectChecked(texture, 0);
}

/// The classes, and a null main device unless one is set; once per process.
inline void SetUpTextureFuzzWorld() {
  RegisterTextureClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  RunClassInitializers();
  if (!GetMainGfxDevice()) SetMainGfxDevice(CreateGfxDeviceNull());
}

}  // namespace texture_fuzz
