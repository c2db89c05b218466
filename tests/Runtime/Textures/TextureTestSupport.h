#pragma once
// The world of a texture test: the class registry set up, a device of the test's choosing as
// the main device, and the objects a case makes destroyed after it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

struct Upload {
  TextureID id;
  int32_t width, height, format, mipCount;
  uint32_t flags;
  int32_t usage;
  std::vector<uint8_t> bytes;
};

/// A null device that records the texture uploads (cube faces as one upload of their size),
/// deletions, sampling-state pushes and debug labels.
class UploadRecordingDevice : public GfxDeviceNull {
 public:
  void UploadTexture2D(TextureID texture, int32_t, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
                       int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t usage, int32_t) override {
    uploads.push_back(
        {texture, width, height, format, mipCount, uploadFlags, usage, std::vector<uint8_t>(data, data + dataSize)});
  }
  void UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t, int32_t size,
                         int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t) override {
    uploads.push_back(
        {texture, size, size, format, mipCount, uploadFlags, 0, std::vector<uint8_t>(data, data + dataSize)});
  }
  void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
  void SetTextureParams(const GfxTextureParams& params) override { sampled.push_back(params.texture); }
  void SetTextureDebugLabel(TextureID, const char* label) override { labels.push_back(label ? label : ""); }
  std::vector<Upload> uploads;
  std::vector<TextureID> deleted;
  std::vector<TextureID> sampled;
  std::vector<std::string> labels;
};

template <class Device>
class TextureWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllNativeClasses();
    InitializeAllClasses();
    RunClassInitializers();
    SetMainGfxDevice(&device);
  }
  void TearDown() override {
    for (Object* object : made) DestroyObjectChecked(object, 0);
    made.clear();
    SetMainGfxDevice(nullptr);
    Texture::CleanupClass();
  }
  /// A new run-time object of the class, destroyed after the case.
  template <class T>
  T* MakeObject() {
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(object);
    return object;
  }

  Device device;
  std::vector<Object*> made;
};

/// The fields of a stored Texture2D (serialized version 2), written by TextureStream.
struct StoredTexture {
  int32_t width = 4, height = 2, imageSize = 32, format = kTexFormatRGBA32, mipCount = 1;
  uint8_t readable = 1;
  int32_t imageCount = 1, dimension = 2;
  int32_t filter = 5, aniso = 3, wrap = 1;
  int32_t usage = 0, colorSpace = 1;
  int32_t dataSize = 32;
  std::vector<uint8_t> pixels;                // 16-bit words for RGB565 cases are written in the stream's order
  uint32_t streamOffset = 0, streamSize = 0;  // "m_StreamData"
  std::string streamPath;
};

inline std::vector<uint8_t> TextureStream(const StoredTexture& t, ByteOrder order) {
  ByteStreamWriter w(order);
  w.I32(0);  // "m_Name": empty
  w.I32(t.width);
  w.I32(t.height);
  w.I32(t.imageSize);
  w.I32(t.format);
  w.I32(t.mipCount);
  w.U8(t.readable);
  w.U8(1);
  w.Align4();
  w.I32(t.imageCount);
  w.I32(t.dimension);
  w.I32(t.filter);
  w.I32(t.aniso);
  w.F32(0.25f);
  w.I32(t.wrap);
  w.I32(t.usage);
  w.I32(t.colorSpace);
  w.I32(t.dataSize);
  for (uint8_t b : t.pixels) w.U8(b);
  w.Align4();
  w.U32(t.streamOffset);  // "m_StreamData"
  w.U32(t.streamSize);
  w.I32(int32_t(t.streamPath.size()));
  for (char c : t.streamPath) w.U8(uint8_t(c));
  w.Align4();
  return w.Bytes();
}

/// Reads stored Texture2D bytes of the byte order into the texture.
inline void ReadInto(Texture2D& texture, const std::vector<uint8_t>& bytes, ByteOrder order) {
  SerializedByteBuffer buffer = TransferTest::ToBuffer(bytes);
  MemoryCacheReader reader(buffer);
  if (order == ByteOrder::kBig) {
    SwappedBinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    texture.TransferReadSwapped(transfer);
    transfer.GetCache().End();
  } else {
    BinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    texture.TransferRead(transfer);
    transfer.GetCache().End();
  }
}
