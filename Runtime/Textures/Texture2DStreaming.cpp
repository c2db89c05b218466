// Texture2D pixels that live beside the serialized file: queued with the asynchronous upload
// manager once loading filled the object, waited for when the load completes, and a texture
// whose CPU copy is gone read again from its file when the device needs it once more.
#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClasses.h"
#include "Runtime/Textures/TextureFormat.h"

void Texture2D::CompleteLoadedData() {
  Super::CompleteLoadedData();
  QueueStreamedUpload();
}

void Texture2D::QueueStreamedUpload() {
  if (m_StreamData.path.empty()) return;
  AsyncUploadManager* manager = GetAsyncUploadManager();
  if (!manager || !m_TexData || m_Width <= 0 || m_Height <= 0) return;
  // The stream record and the file are untrusted: the bytes read must lie inside both.
  const uint64_t bytes = uint64_t(uint32_t(m_TexData->imageSize)) * uint64_t(uint32_t(m_TexData->imageCount));
  const CoreString path = ToAbsolutePathInFileSystem(m_StreamData.path.c_str());
  const uint64_t fileLength = GetFileLength(path.c_str());
  if (bytes == 0 || bytes > m_StreamData.size || m_StreamData.offset > fileLength ||
      bytes > fileLength - m_StreamData.offset) {
    ErrorStringObject("Texture2D stream data does not lie within its file; the texture is not uploaded",
                      GetInstanceID());
    return;
  }
  AsyncUploadRequest* request = manager->AcquireRequest();
  request->textureId = m_TextureId;
  request->secondTextureId = m_SecondTextureId;
  request->path = path;
  request->offset = m_StreamData.offset;
  request->name = GetName();
  request->chainBytes = uint32_t(m_TexData->imageSize);
  request->imageCount = m_TexData->imageCount;
  request->width = m_Width, request->height = m_Height;
  request->format = EffectiveFormat();
  request->mipCount = std::max(m_TexData->mipCount, 1);
  request->dimension = kTextureDimension2D;
  request->uploadKind = m_UsageMode;
  request->uploadFlags = (m_Uploaded ? 1u : 3u) |
                         ((m_CreationFlags & kTextureCreateUploadFlag4) && GetClassID() == kTexture2DClassID ? 4u : 0u);
  request->colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
  request->textureQuality = GetGlobalTextureQuality();
  request->sampling = m_TextureSettings;
  FillAsyncUploadRequest(*request);
  const AsyncUploadHandle handle = manager->QueueRequest(request);
  m_UploadRequest = handle.request;
  m_UploadCompletion = handle.completion;
  m_Uploaded = true;
}

void Texture2D::FillAsyncUploadRequest(AsyncUploadRequest& request) {
  // The same decision as PrepareUploadBuffers, made before the pixels are there.
  if (m_Dimension == 1) m_Dimension = kTextureDimension2D;
  const int32_t format = EffectiveFormat(), block = GetTextureFormatBlockSize(format);
  if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || CanKeepNonPowerOfTwoSize())) {
    m_TexelSizeX = 1.0f / float(m_Width), m_TexelSizeY = 1.0f / float(m_Height);
    return;
  }
  request.needsConversion = true;
  auto describe = [&](AsyncUploadImage& image, int32_t imageFormat) {
    const TextureUploadLayout layout = ComputeUploadLayout(m_Width, m_Height, imageFormat, HasMipMap());
    image.width = layout.width, image.height = layout.height;
    image.format = imageFormat;
    image.imageSize = layout.imageSize;
    image.mipCount = layout.mipCount;
  };
  describe(request.padded, format);
  if (m_UsageMode == kTextureUsagePadded) {
    m_DeviceWidth = request.padded.width, m_DeviceHeight = request.padded.height;
  } else {
    describe(request.scaled, IsCompressedTextureFormat(format) ? int32_t(kTexFormatRGBA32) : format);
    request.secondCopy = m_Width != m_DeviceWidth || m_Height != m_DeviceHeight;
    if (request.secondCopy) m_PaddedUploaded = true;
  }
  UpdateTexelSize();
}

AsyncUploadHandle Texture2D::GetAsyncUploadHandle() const { return {m_UploadRequest, m_UploadCompletion}; }

void Texture2D::WaitForStreamedUpload() {
  // Records live as long as the manager; without it there is nothing to wait for.
  const AsyncUploadHandle handle = GetAsyncUploadHandle();
  if (!GetAsyncUploadManager() || AsyncUploadManager::IsUploadDone(handle)) return;
  if (GfxDevice* device = GetMainGfxDeviceForUploads()) {
    int32_t slice = 0, megabytes = 0;
    GetAsyncUploadSettings(slice, megabytes);
    device->WaitForAsyncUpload(m_TextureId, reinterpret_cast<const volatile int32_t*>(&handle.request->completion),
                               handle.completion, megabytes);
  }
}

void Texture2D::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  if (mode & 32) return;
  if (!m_StreamData.path.empty()) {
    if (m_UploadRequest) {
      TextureIdMapInsert(m_TextureId, this);
      if (m_PaddedUploaded) TextureIdMapInsert(m_SecondTextureId, this);
      WaitForStreamedUpload();
    }
    ReleaseTextureData();
    return;
  }
  if (m_TexData) UploadTexture(false);
}

void Texture2D::UploadToDevice() {
  if (m_ChangedByScript) return;
  if (m_TexData || m_IsReadable) {
    UploadTexture(true);
    return;
  }
  if (IsPersistent()) ReloadFromFile();
  PushSamplingSettings();
}

bool Texture2D::ReloadFromFile() {
  PersistentManager* files = GetPersistentManager();
  if (!files) return false;
  // Sampling settings changed at run time are not in the file; they survive the read.
  const GLTextureSettings settings = m_TextureSettings;
  const bool reloaded = files->ReloadFromDisk(*this);
  m_TextureSettings = settings;
  return reloaded;
}

void Cubemap::FillAsyncUploadRequest(AsyncUploadRequest& request) {
  // Faces go up whole at their own size, always clamped.
  request.dimension = kTextureDimensionCube;
  request.width = m_DeviceWidth;
  request.sampling.wrapMode = 1;
  m_TextureSettings.wrapMode = 1;
}
