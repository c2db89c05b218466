// The Metal stand-in's device, resources, states, encoders, command buffers and the GPU thread
// that completes them.
//
// Sections: Pixel formats; Resources; The GPU thread; Commands; The device; The system device and
// the layer.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/Rasterizer.h"

// --- Pixel formats -------------------------------------------------------------------------------

const char* MTLPixelFormatName(MTLPixelFormat format) {
  switch (format) {
// One token makes both the enumerator (by pasting) and its text (by stringizing), so a printed
// name cannot drift from its format. RGBA8Unorm, for example, gives the case
// MTLPixelFormatRGBA8Unorm and the string "RGBA8Unorm".
#define VELTO_NAME(F) \
  case MTLPixelFormat##F: return #F;
    // clang-format off
    VELTO_NAME(Invalid) VELTO_NAME(A8Unorm) VELTO_NAME(R8Unorm) VELTO_NAME(R8Unorm_sRGB) VELTO_NAME(R16Unorm)
    VELTO_NAME(R16Float) VELTO_NAME(RG16Float) VELTO_NAME(B5G6R5Unorm) VELTO_NAME(A1BGR5Unorm)
    VELTO_NAME(ABGR4Unorm) VELTO_NAME(R32Float) VELTO_NAME(R32Uint) VELTO_NAME(RG32Float) VELTO_NAME(RG32Uint)
    VELTO_NAME(RGBA8Unorm) VELTO_NAME(RGBA8Unorm_sRGB) VELTO_NAME(BGRA8Unorm) VELTO_NAME(BGRA8Unorm_sRGB)
    VELTO_NAME(RGB10A2Unorm) VELTO_NAME(RG11B10Float) VELTO_NAME(RGBA16Float) VELTO_NAME(RGBA32Float)
    VELTO_NAME(RGBA32Uint) VELTO_NAME(PVRTC_RGB_2BPP) VELTO_NAME(PVRTC_RGB_2BPP_sRGB) VELTO_NAME(PVRTC_RGBA_2BPP)
    VELTO_NAME(PVRTC_RGBA_2BPP_sRGB) VELTO_NAME(PVRTC_RGB_4BPP) VELTO_NAME(PVRTC_RGB_4BPP_sRGB)
    VELTO_NAME(PVRTC_RGBA_4BPP) VELTO_NAME(PVRTC_RGBA_4BPP_sRGB) VELTO_NAME(EAC_R11Unorm) VELTO_NAME(EAC_R11Snorm)
    VELTO_NAME(EAC_RG11Unorm) VELTO_NAME(EAC_RG11Snorm) VELTO_NAME(EAC_RGBA8) VELTO_NAME(EAC_RGBA8_sRGB)
    VELTO_NAME(ETC2_RGB8) VELTO_NAME(ETC2_RGB8_sRGB) VELTO_NAME(ETC2_RGB8A1) VELTO_NAME(ETC2_RGB8A1_sRGB)
    VELTO_NAME(ASTC_4x4_LDR) VELTO_NAME(ASTC_4x4_sRGB) VELTO_NAME(ASTC_5x5_LDR) VELTO_NAME(ASTC_5x5_sRGB)
    VELTO_NAME(ASTC_6x6_LDR) VELTO_NAME(ASTC_6x6_sRGB) VELTO_NAME(ASTC_8x8_LDR) VELTO_NAME(ASTC_8x8_sRGB)
    VELTO_NAME(ASTC_10x10_LDR) VELTO_NAME(ASTC_10x10_sRGB) VELTO_NAME(ASTC_12x12_LDR)
    VELTO_NAME(ASTC_12x12_sRGB) VELTO_NAME(Depth32Float) VELTO_NAME(Stencil8)
    // clang-format on
#undef VELTO_NAME
  }
  // Reached by a value that has no case above, since the switch has no default.
  return "Unknown";
}

// Zero means that single pixels cannot be addressed: block-compressed formats and Invalid land in
// the default. Callers use that zero to choose the compressed path or to do nothing, so a new
// uncompressed format has to be listed here before fills, copies and mipmaps work on it.
uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatA8Unorm:
    case MTLPixelFormatR8Unorm:
    case MTLPixelFormatR8Unorm_sRGB:
    case MTLPixelFormatStencil8: return 1;
    case MTLPixelFormatR16Unorm:
    case MTLPixelFormatR16Float:
    case MTLPixelFormatB5G6R5Unorm:
    case MTLPixelFormatA1BGR5Unorm:
    case MTLPixelFormatABGR4Unorm: return 2;
    case MTLPixelFormatRG16Float:
    case MTLPixelFormatR32Float:
    case MTLPixelFormatR32Uint:
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB:
    case MTLPixelFormatBGRA8Unorm:
    case MTLPixelFormatBGRA8Unorm_sRGB:
    case MTLPixelFormatRGB10A2Unorm:
    case MTLPixelFormatRG11B10Float:
    case MTLPixelFormatDepth32Float: return 4;
    case MTLPixelFormatRG32Float:
    case MTLPixelFormatRG32Uint:
    case MTLPixelFormatRGBA16Float: return 8;
    case MTLPixelFormatRGBA32Float:
    case MTLPixelFormatRGBA32Uint: return 16;
    default: return 0;
  }
}

namespace {

// Bytes of one level of a block-compressed format (4x4 blocks of 8 or 16 bytes; PVRTC 2 bpp
// uses 8x4 blocks), so compressed textures keep room for their data.
uint64_t CompressedLevelBytes(MTLPixelFormat format, uint64_t width, uint64_t height) {
  // The start values, 4x4 blocks of 16 bytes, serve each format without a case below; the cases
  // change only what differs.
  uint64_t blockW = 4, blockH = 4, blockBytes = 16;
  switch (format) {
    case MTLPixelFormatPVRTC_RGB_2BPP:
    case MTLPixelFormatPVRTC_RGB_2BPP_sRGB:
    case MTLPixelFormatPVRTC_RGBA_2BPP:
    case MTLPixelFormatPVRTC_RGBA_2BPP_sRGB: blockW = 8, blockBytes = 8; break;
    case MTLPixelFormatPVRTC_RGB_4BPP:
    case MTLPixelFormatPVRTC_RGB_4BPP_sRGB:
    case MTLPixelFormatPVRTC_RGBA_4BPP:
    case MTLPixelFormatPVRTC_RGBA_4BPP_sRGB:
    case MTLPixelFormatEAC_R11Unorm:
    case MTLPixelFormatEAC_R11Snorm:
    case MTLPixelFormatETC2_RGB8:
    case MTLPixelFormatETC2_RGB8_sRGB:
    case MTLPixelFormatETC2_RGB8A1:
    case MTLPixelFormatETC2_RGB8A1_sRGB: blockBytes = 8; break;
    // ASTC formats with blocks larger than 4x4 are sized as 4x4 too, which reserves at least as
    // much as their data takes, because an ASTC block is 16 bytes at every block size.
    default: break;
  }
  // Partial blocks at the right and bottom edges count as whole ones. A 5x5 ETC2_RGB8 level takes
  // 2 * 2 blocks of 8 bytes, 32 in all, and a 1x1 level still takes one block.
  return ((width + blockW - 1) / blockW) * ((height + blockH - 1) / blockH) * blockBytes;
}

// The size of one slice, or one depth layer, of a level. Storage offsets and uploads both go
// through it, so the two agree on where each level begins.
uint64_t LevelBytes(MTLPixelFormat format, uint64_t width, uint64_t height) {
  const uint32_t bpp = MTLPixelFormatBytesPerPixel(format);
  return bpp ? width * height * bpp : CompressedLevelBytes(format, width, height);
}

// Sets each pixel of one slice's image to the same encoded value; the render encoder uses it for
// load-action clears. A level or slice out of range, or a format without a pixel size, leaves the
// texture untouched.
void FillLevel(MTLTexture& texture, uint64_t level, uint64_t slice, const uint8_t* pixel, uint32_t bpp) {
  uint8_t* bytes = texture.levelBytes(level, slice);
  if (!bytes || bpp == 0) return;
  // The first pixel, then what is filled copied after itself, doubling each time.
  const uint64_t total = texture.levelWidth(level) * texture.levelHeight(level) * bpp;
  // With 4-byte pixels and a total of 20, the filled part grows from 4 to 8 to 16, and the last
  // copy is cut to the remaining 4. A copy is never longer than what is already filled, so source
  // and destination do not overlap, as memcpy demands.
  std::memcpy(bytes, pixel, bpp);
  for (uint64_t filled = bpp; filled < total; filled *= 2)
    std::memcpy(bytes + filled, bytes, size_t(std::min(filled, total - filled)));
}

// Formats into a fixed buffer, so a line is cut at 511 characters. The argument list is used up by
// the call; a caller that needs it again has to copy it first.
std::string FormatLine(const char* format, va_list args) {
  char buffer[512];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return std::string();
  // vsnprintf returns the length the whole text would have had, so a result of 512 or more means
  // the text was cut and the buffer holds 511 characters and the terminator.
  if (size_t(n) < sizeof buffer) return std::string(buffer, size_t(n));
  return std::string(buffer, sizeof buffer - 1);
}

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends without asking whether recording is on. Callers test that first, which also spares them
// building the names they pass.
void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  MetalRecording::Append(FormatLine(format, args));
  va_end(args);
}

// Returns a temporary string: callers take its c_str() inside the logging call itself, where the
// temporary lives until the call ends.
std::string NameOf(const MTLObject* object) { return object ? object->logName() : std::string("nil"); }

// Any action other than clear and load is logged as dontcare.
const char* LoadName(MTLLoadAction action) {
  return action == MTLLoadActionClear ? "clear" : action == MTLLoadActionLoad ? "load" : "dontcare";
}
const char* StoreName(MTLStoreAction action) {
  return action == MTLStoreActionMultisampleResolve ? "resolve" : action == MTLStoreActionStore ? "store" : "dontcare";
}

}  // namespace

// --- Resources -----------------------------------------------------------------------------------

MTLBuffer::MTLBuffer(size_t length, const void* bytes) : m_Bytes(length) {
  // Without source bytes the buffer just keeps its allocated length, which is how
  // newBufferWithLength uses this constructor.
  if (bytes && length) std::memcpy(m_Bytes.data(), bytes, length);
}

// Sizes and counts of zero are raised to 1, so later code can divide work by level, slice and
// layer without meeting an empty texture. A cube has six slices whatever its arrayLength says. The
// sample count is remembered but adds no storage.
MTLTexture::MTLTexture(const MTLTextureDescriptor& d)
    : m_Format(d.pixelFormat),
      m_Type(d.textureType),
      m_Width(std::max<uint64_t>(d.width, 1)),
      m_Height(std::max<uint64_t>(d.height, 1)),
      m_Depth(std::max<uint64_t>(d.depth, 1)),
      m_Levels(std::max<uint64_t>(d.mipmapLevelCount, 1)),
      m_Samples(std::max<uint64_t>(d.sampleCount, 1)),
      m_Slices(d.textureType == MTLTextureTypeCube ? 6 : std::max<uint64_t>(d.arrayLength, 1)) {
  // The offset of the level after the last one is the size of the whole texture. An RGBA8 texture
  // of 4x4 with three levels and one slice needs 64 + 16 + 4 = 84 bytes.
  m_Bytes.resize(LevelOffset(m_Levels, 0));
}

// Wraps pixels that belong to the caller: nothing is allocated or copied, so the memory must
// outlive the texture and hold width * height tightly packed pixels. Such a texture is 2D with one
// level, one slice and one sample, whatever the descriptor asks for.
MTLTexture::MTLTexture(const MTLTextureDescriptor& d, uint8_t* externalBytes)
    : m_Format(d.pixelFormat),
      m_Type(MTLTextureType2D),
      m_Width(std::max<uint64_t>(d.width, 1)),
      m_Height(std::max<uint64_t>(d.height, 1)),
      m_Depth(1),
      m_Levels(1),
      m_Samples(1),
      m_Slices(1),
      m_External(externalBytes) {}

// Each level halves the one before, rounding down, and stops at 1: a width of 5 gives 5, 2, 1, 1.
uint64_t MTLTexture::levelWidth(uint64_t level) const { return std::max<uint64_t>(m_Width >> level, 1); }
uint64_t MTLTexture::levelHeight(uint64_t level) const { return std::max<uint64_t>(m_Height >> level, 1); }

// Levels are stored one after the other; each level holds every slice (and every depth layer).
size_t MTLTexture::LevelOffset(uint64_t level, uint64_t slice) const {
  if (level == 0 && slice == 0) return 0;  // what sampling reads: no sizes to add up
  size_t offset = 0;
  for (uint64_t l = 0; l < level; ++l) {
    // Depth shrinks with the level as width and height do, while the number of slices stays the
    // same.
    const uint64_t layers = std::max<uint64_t>(m_Depth >> l, 1) * m_Slices;
    offset += size_t(LevelBytes(m_Format, levelWidth(l), levelHeight(l)) * layers);
  }
  // Skipped for the level just past the end, whose offset the constructor asks for as the total
  // size. In an 8x8 RGBA8 cube, level 1 slice 2 starts at 8 * 8 * 4 * 6 + 4 * 4 * 4 * 2 = 1664.
  if (level < m_Levels) offset += size_t(LevelBytes(m_Format, levelWidth(level), levelHeight(level)) * slice);
  return offset;
}

// The one way to the pixels, whether owned or external. It gives null for a level or slice out of
// range, and the copying functions treat that as nothing to do.
uint8_t* MTLTexture::levelBytes(uint64_t level, uint64_t slice) {
  if (level >= m_Levels || slice >= m_Slices) return nullptr;
  return (m_External ? m_External : m_Bytes.data()) + LevelOffset(level, slice);
}
const uint8_t* MTLTexture::levelBytes(uint64_t level, uint64_t slice) const {
  // The cast only shares the lookup above; the result becomes const again on return.
  return const_cast<MTLTexture*>(this)->levelBytes(level, slice);
}

// Uploads into one slice of one level. Rows in the texture are packed tightly, while the source
// may have wider rows and images, given by bytesPerRow and bytesPerImage. Whatever reaches past
// the level is cut off, not reported.
void MTLTexture::replaceRegion(const MTLRegion& region, uint64_t level, uint64_t slice, const void* bytes,
                               uint64_t bytesPerRow, uint64_t bytesPerImage) {
  uint8_t* base = levelBytes(level, slice);
  if (!base || !bytes) return;
  const uint32_t bpp = MTLPixelFormatBytesPerPixel(m_Format);
  const uint64_t w = levelWidth(level), h = levelHeight(level);
  if (bpp == 0) {  // compressed: the whole level as given (PVRTC passes no row or image bytes)
    const uint64_t levelSize = LevelBytes(m_Format, w, h);
    // Without an image size, it is worked out from the row size, where a row is a row of 4-high
    // blocks. A 16x16 ETC2_RGB8 level with 32 bytes per row gives 32 * 4 = 128. The smaller of
    // this and the level's size is copied, so the neighbouring level is not overwritten.
    const uint64_t given = bytesPerImage ? bytesPerImage : bytesPerRow ? bytesPerRow * ((h + 3) / 4) : levelSize;
    std::memcpy(base, bytes, size_t(std::min(levelSize, given)));
    return;
  }
  // Also keeps the unsigned subtractions below from wrapping round to huge sizes.
  if (region.origin.x >= w || region.origin.y >= h) return;
  const uint64_t cw = std::min(region.size.width, w - region.origin.x);
  const uint64_t ch = std::min(region.size.height, h - region.origin.y);
  // A region of depth 0 is taken as one layer, so callers with flat images need not set it.
  const uint64_t layers = std::max<uint64_t>(region.size.depth, 1);
  const uint64_t levelDepth = std::max<uint64_t>(m_Depth >> level, 1);
  for (uint64_t z = 0; z < layers && region.origin.z + z < levelDepth; ++z) {
    // Depth layers follow one another at w * h pixels each, counted from the region's z origin.
    uint8_t* layer = base + (region.origin.z + z) * w * h * bpp;
    // The first layer adds nothing here, so a caller uploading a single layer can pass 0 for
    // bytesPerImage, as resolve and blit do.
    const uint8_t* source = static_cast<const uint8_t*>(bytes) + z * bytesPerImage;
    for (uint64_t y = 0; y < ch; ++y)
      std::memcpy(layer + ((region.origin.y + y) * w + region.origin.x) * bpp, source + y * bytesPerRow,
                  size_t(cw * bpp));
  }
}

// Reads back from slice 0 and its first depth layer, clipped to the level as uploads are. On
// compressed formats, or an origin outside the level, the caller's memory stays as it was, so it
// should not be read as a result without knowing the format.
void MTLTexture::getBytes(void* bytes, uint64_t bytesPerRow, const MTLRegion& region, uint64_t level) const {
  const uint8_t* base = levelBytes(level, 0);
  const uint32_t bpp = MTLPixelFormatBytesPerPixel(m_Format);
  if (!base || !bytes || bpp == 0) return;
  const uint64_t w = levelWidth(level), h = levelHeight(level);
  if (region.origin.x >= w || region.origin.y >= h) return;
  const uint64_t cw = std::min(region.size.width, w - region.origin.x);
  const uint64_t ch = std::min(region.size.height, h - region.origin.y);
  for (uint64_t y = 0; y < ch; ++y)
    std::memcpy(static_cast<uint8_t*>(bytes) + y * bytesPerRow,
                base + ((region.origin.y + y) * w + region.origin.x) * bpp, size_t(cw * bpp));
}

// Names and kernels are parallel lists built together by newLibraryWithSource. If a name occurs
// twice the first one wins. The caller owns the returned function; an unknown name gives null.
MTLFunction* MTLLibrary::newFunctionWithName(const std::string& name) const {
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == name) return new MTLFunction(name, m_Kernels[i]);
  return nullptr;
}

// Takes a snapshot of the descriptor, so changing or releasing the descriptor afterwards does not
// affect the state. A missing fragment function is allowed and leaves an empty name and a null
// kernel.
MTLRenderPipelineState::MTLRenderPipelineState(const MTLRenderPipelineDescriptor& d)
    : depthAttachmentPixelFormat(d.depthAttachmentPixelFormat),
      stencilAttachmentPixelFormat(d.stencilAttachmentPixelFormat),
      sampleCount(d.sampleCount),
      vertexFunctionName(d.vertexFunction() ? d.vertexFunction()->name() : std::string()),
      fragmentFunctionName(d.fragmentFunction() ? d.fragmentFunction()->name() : std::string()),
      vertexKernel(d.vertexFunction() ? d.vertexFunction()->kernel() : nullptr),
      fragmentKernel(d.fragmentFunction() ? d.fragmentFunction()->kernel() : nullptr) {
  setLabel(d.label());
  for (int i = 0; i < kMTLMaxColorAttachments; ++i) {
    // What a slot without a description gets: no format, no blending, all channels written. Every
    // slot is pushed, so the position in colorAttachments equals the attachment index.
    Attachment a{MTLPixelFormatInvalid, false,
                 MTLBlendOperationAdd,  MTLBlendOperationAdd,
                 MTLBlendFactorOne,     MTLBlendFactorOne,
                 MTLBlendFactorZero,    MTLBlendFactorZero,
                 MTLColorWriteMaskAll};
    if (const auto* c = d.colorAttachment(i))
      a = {c->pixelFormat,
           c->blendingEnabled,
           c->rgbBlendOperation,
           c->alphaBlendOperation,
           c->sourceRGBBlendFactor,
           c->sourceAlphaBlendFactor,
           c->destinationRGBBlendFactor,
           c->destinationAlphaBlendFactor,
           c->writeMask};
    colorAttachments.push_back(a);
  }
  if (const MTLVertexDescriptor* v = d.vertexDescriptor()) {
    // Unlike the colour attachments, only the attributes and layouts that exist are stored, each
    // with its own index. A position in these lists is therefore not a slot number.
    for (int i = 0; i < kMTLMaxVertexAttributes; ++i)
      if (const auto* a = v->attribute(i)) attributes.push_back({i, a->format, a->offset, a->bufferIndex});
    for (int i = 0; i < kMTLMaxBufferLayouts; ++i)
      if (const auto* l = v->layout(i)) layouts.push_back({i, l->stride, l->stepFunction, l->stepRate});
  }
}

namespace {
// Turns one side's optional stencil description into plain values. Without one the face is marked
// disabled and also carries values that pass every test and keep the stencil, so reading them has
// no effect either way.
MTLDepthStencilState::Face FaceOf(const MTLStencilDescriptor* s) {
  if (!s)
    return {false,
            MTLCompareFunctionAlways,
            MTLStencilOperationKeep,
            MTLStencilOperationKeep,
            MTLStencilOperationKeep,
            0xFF,
            0xFF};
  return {true,
          s->stencilCompareFunction,
          s->stencilFailureOperation,
          s->depthFailureOperation,
          s->depthStencilPassOperation,
          s->readMask,
          s->writeMask};
}
}  // namespace

// A snapshot as well: the descriptors are not needed once the state exists.
MTLDepthStencilState::MTLDepthStencilState(const MTLDepthStencilDescriptor& d)
    : depthCompareFunction(d.depthCompareFunction),
      depthWriteEnabled(d.depthWriteEnabled),
      front(FaceOf(d.frontFaceStencil())),
      back(FaceOf(d.backFaceStencil())) {
  setLabel(d.label());
}

MTLSamplerState::MTLSamplerState(const MTLSamplerDescriptor& d)
    : minFilter(d.minFilter),
      magFilter(d.magFilter),
      mipFilter(d.mipFilter),
      maxAnisotropy(d.maxAnisotropy),
      sAddressMode(d.sAddressMode),
      tAddressMode(d.tAddressMode),
      rAddressMode(d.rAddressMode) {
  setLabel(d.label());
}

// --- The GPU thread ------------------------------------------------------------------------------

// Completes committed command buffers in commit order, each after its device's delay, on a
// thread of its own: handlers run there, as the kit runs them on a thread it owns.
class MTLGpuThread {
 public:
  // Created at first use, with the initialisation guarded by the language, and destroyed at
  // program exit, when the destructor finishes the remaining work.
  static MTLGpuThread& Get() {
    static MTLGpuThread thread;
    return thread;
  }
  // Takes over one reference to the buffer, which the caller must have added; Run releases it. The
  // queue is first in, first out, which is what keeps completion in commit order.
  void Submit(MTLCommandBuffer* buffer, uint32_t delayMicroseconds) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The thread starts with the first commit, so a program that commits nothing never has one. It
    // blocks on the mutex until this function lets go, and so finds the item already queued.
    if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
    m_Queue.push_back({buffer, delayMicroseconds});
    ++m_Pending;
    m_Wake.notify_all();
  }
  // The caller must hold its own reference, because the thread drops its one right after
  // completion. It must not be called from a completed handler: the status changes only after the
  // handlers return, so the thread would wait for itself.
  void WaitUntilCompleted(const MTLCommandBuffer* buffer) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [&] { return buffer->status() == MTLCommandBufferStatusCompleted; });
  }
  // Counts pending buffers rather than looking at the queue, since the buffer being completed has
  // already left the queue. For the same reason a handler must not call this.
  void WaitForIdle() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [&] { return m_Pending == 0; });
  }
  // Stopping does not discard work: Run leaves its loop only once the queue is empty, so buffers
  // already committed are still completed and their handlers run before the join returns.
  ~MTLGpuThread() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
      m_Wake.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
  }

 private:
  // The delay is stored per buffer because the one thread serves the queues of every device.
  struct Item {
    MTLCommandBuffer* buffer;
    uint32_t delay;
  };
  // Holds the mutex except while sleeping and completing a buffer, and handles one buffer at a
  // time, so a long delay holds back all those behind it.
  void Run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
      m_Wake.wait(lock, [&] { return m_Stop || !m_Queue.empty(); });
      if (m_Queue.empty()) return;  // stopping with nothing left
      Item item = m_Queue.front();
      m_Queue.pop_front();
      // Handlers may commit further buffers, which calls Submit and locks this mutex; holding it
      // here would deadlock. Unlocking also lets other threads commit during the delay.
      lock.unlock();
      if (item.delay) std::this_thread::sleep_for(std::chrono::microseconds(item.delay));
      item.buffer->Complete();
      item.buffer->release();
      // The status was set without the lock, but taking the lock before notifying closes the gap:
      // a waiter that saw the old status is already asleep when the notification comes, so it
      // cannot miss it.
      lock.lock();
      --m_Pending;
      // Wakes all waiters, since some wait for one particular buffer and others for idle; each
      // checks its own condition again.
      m_Done.notify_all();
    }
  }
  std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::condition_variable m_Done;
  std::deque<Item> m_Queue;
  // Buffers submitted and not yet finished: those in the queue plus the one being completed.
  size_t m_Pending = 0;
  bool m_Stop = false;
  std::thread m_Thread;
};

void MTLWaitForGpuIdle() { MTLGpuThread::Get().WaitForIdle(); }

// --- Commands ------------------------------------------------------------------------------------

void MTLCommandEncoder::Log(const char* format, ...) const {
  // Repeats the test its callers make, so a call without a guard is harmless. The guard at the
  // call still saves building the arguments when recording is off.
  if (!MetalRecording::IsEnabled()) return;
  va_list args;
  va_start(args, format);
  MetalRecording::Append(logName() + " " + FormatLine(format, args));
  va_end(args);
}

void MTLCommandEncoder::endEncoding() {
  // A second call does nothing, so the line is logged once.
  if (m_Ended) return;
  m_Ended = true;
  if (MetalRecording::IsEnabled()) Log("endEncoding");
}

// Applies the pass's load actions immediately: clears happen here, before any draw, and loaded
// contents simply stay in the texture. The attachments are retained, so the pass descriptor can be
// changed or released once the encoder exists.
MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer& owner, const MTLRenderPassDescriptor& pass)
    : MTLCommandEncoder(owner), m_State(new DrawState) {
  const bool recording = MetalRecording::IsEnabled();
  if (recording) LogLine("%s renderCommandEncoderWithDescriptor: -> %s", NameOf(&owner).c_str(), logName().c_str());
  // Shared by colour, depth and stencil, since level, slice, texture and resolve texture mean the
  // same for each.
  auto keep = [](DrawState::Attachment& slot, const MTLRenderPassAttachmentDescriptor& a) {
    slot.texture = MTLRetain(a.texture());
    slot.resolve = MTLRetain(a.resolveTexture());
    slot.level = a.level;
    slot.slice = a.slice;
  };
  for (int i = 0; i < kMTLMaxColorAttachments; ++i) {
    const MTLRenderPassColorAttachmentDescriptor* a = pass.colorAttachment(i);
    if (!a) continue;
    keep(m_State->color[i], *a);
    if (recording)
      Log("color%d %s level %llu slice %llu load %s store %s clear (%g %g %g %g) resolve %s", i,
          NameOf(a->texture()).c_str(), (unsigned long long)a->level, (unsigned long long)a->slice,
          LoadName(a->loadAction), StoreName(a->storeAction), a->clearColor.red, a->clearColor.green,
          a->clearColor.blue, a->clearColor.alpha, NameOf(a->resolveTexture()).c_str());
    // Room for the widest pixel, 16 bytes for the RGBA32 formats. The clear below runs only when
    // MTLEncodePixel reports success for the texture's format.
    uint8_t pixel[16];
    const float clear[4] = {float(a->clearColor.red), float(a->clearColor.green), float(a->clearColor.blue),
                            float(a->clearColor.alpha)};
    if (a->loadAction == MTLLoadActionClear && a->texture() &&
        MTLEncodePixel(a->texture()->pixelFormat(), clear, pixel))
      FillLevel(*a->texture(), a->level, a->slice, pixel, MTLPixelFormatBytesPerPixel(a->texture()->pixelFormat()));
  }
  if (const MTLRenderPassDepthAttachmentDescriptor* d = pass.depthAttachment()) {
    keep(m_State->depth, *d);
    if (recording)
      Log("depth %s slice %llu load %s store %s clear %g", NameOf(d->texture()).c_str(), (unsigned long long)d->slice,
          LoadName(d->loadAction), StoreName(d->storeAction), d->clearDepth);
    if (d->loadAction == MTLLoadActionClear && d->texture() &&
        d->texture()->pixelFormat() == MTLPixelFormatDepth32Float) {
      // The descriptor's clear depth is converted to float first, because the bytes written must
      // be those of a Depth32Float pixel.
      const float depth = float(d->clearDepth);
      uint8_t pixel[4];
      std::memcpy(pixel, &depth, 4);
      FillLevel(*d->texture(), d->level, d->slice, pixel, 4);
    }
  }
  if (const MTLRenderPassStencilAttachmentDescriptor* s = pass.stencilAttachment()) {
    keep(m_State->stencil, *s);
    if (recording)
      Log("stencil %s slice %llu load %s store %s clear %u", NameOf(s->texture()).c_str(), (unsigned long long)s->slice,
          LoadName(s->loadAction), StoreName(s->storeAction), s->clearStencil);
    if (s->loadAction == MTLLoadActionClear && s->texture() && s->texture()->pixelFormat() == MTLPixelFormatStencil8) {
      // Only the low eight bits fit a Stencil8 pixel: a clear value of 0x1FF stores 0xFF.
      const uint8_t value = uint8_t(s->clearStencil);
      FillLevel(*s->texture(), s->level, s->slice, &value, 1);
    }
  }
  // The kit's defaults: viewport and scissor over the whole first attachment.
  const DrawState::Attachment& sized = m_State->color[0].texture ? m_State->color[0] : m_State->depth;
  if (sized.texture) {
    // The size is that of the level rendered to: drawing into level 1 of a 256x256 texture gives a
    // 128x128 viewport and scissor.
    const uint64_t w = sized.texture->levelWidth(sized.level), h = sized.texture->levelHeight(sized.level);
    m_State->viewport = {0.0, 0.0, double(w), double(h), 0.0, 1.0};
    m_State->scissor = {0, 0, w, h};
  }
}

MTLRenderCommandEncoder::~MTLRenderCommandEncoder() {
  MTLRelease(m_Pipeline);
  delete m_State;
}

uint64_t MTLRenderCommandEncoder::rasterizedTriangleCount() const { return m_State->rasterizedTriangles; }

// Ends the encoder and then resolves. The early return matters because the base class alone would
// stop the log line but not a second resolve.
void MTLRenderCommandEncoder::endEncoding() {
  if (isEnded()) return;
  MTLCommandEncoder::endEncoding();
  // Multisampled attachments hold one sample here: resolving copies it.
  for (const DrawState::Attachment& a : m_State->color) {
    // Resolving is a plain byte copy, so both textures must exist, differ and share one format;
    // otherwise the attachment is left alone.
    if (!a.texture || !a.resolve || a.texture == a.resolve || a.texture->pixelFormat() != a.resolve->pixelFormat())
      continue;
    const uint8_t* source = a.texture->levelBytes(a.level, a.slice);
    const uint64_t w = a.texture->levelWidth(a.level), h = a.texture->levelHeight(a.level);
    const uint64_t bpp = MTLPixelFormatBytesPerPixel(a.texture->pixelFormat());
    // Rows are tightly packed in the source, hence w * bpp, and the copy goes to level 0, slice 0
    // of the resolve texture. replaceRegion clips it if that texture is smaller.
    if (source && bpp) a.resolve->replaceRegion({{0, 0, 0}, {w, h, 1}}, 0, 0, source, w * bpp, 0);
  }
}

// Like the other setters, this only records state for later draws; a draw passes the whole current
// state to the rasterizer, so setters must come before the draw they are meant for.
void MTLRenderCommandEncoder::setRenderPipelineState(MTLRenderPipelineState* state) {
  MTLAssign(m_Pipeline, state);
  if (MetalRecording::IsEnabled()) Log("setRenderPipelineState: %s", NameOf(state).c_str());
}
void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state) {
  MTLAssign(m_State->depthStencil, state);
  if (MetalRecording::IsEnabled()) Log("setDepthStencilState: %s", NameOf(state).c_str());
}
void MTLRenderCommandEncoder::setStencilReferenceValue(uint32_t value) {
  m_State->stencilReference = value;
  if (MetalRecording::IsEnabled()) Log("setStencilReferenceValue: %u", value);
}
void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode) {
  m_State->cull = mode;
  if (MetalRecording::IsEnabled())
    Log("setCullMode: %s", mode == MTLCullModeNone ? "none" : mode == MTLCullModeFront ? "front" : "back");
}
void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding) {
  m_State->winding = winding;
  if (MetalRecording::IsEnabled())
    Log("setFrontFacingWinding: %s", winding == MTLWindingClockwise ? "clockwise" : "counterclockwise");
}
void MTLRenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp) {
  if (MetalRecording::IsEnabled()) Log("setDepthBias: %g slopeScale: %g clamp: %g", bias, slopeScale, clamp);
}
void MTLRenderCommandEncoder::setTriangleFillMode(MTLTriangleFillMode mode) {
  if (MetalRecording::IsEnabled()) Log("setTriangleFillMode: %s", mode == MTLTriangleFillModeLines ? "lines" : "fill");
}
void MTLRenderCommandEncoder::setViewport(const MTLViewport& v) {
  m_State->viewport = v;
  if (MetalRecording::IsEnabled())
    Log("setViewport: %g %g %g %g %g %g", v.originX, v.originY, v.width, v.height, v.znear, v.zfar);
}
void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& r) {
  m_State->scissor = r;
  if (MetalRecording::IsEnabled())
    Log("setScissorRect: %llu %llu %llu %llu", (unsigned long long)r.x, (unsigned long long)r.y,
        (unsigned long long)r.width, (unsigned long long)r.height);
}
void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index) {
  // An index beyond the table is not stored, which protects the fixed array, but the call is still
  // logged as it was made. The other buffer, texture and sampler setters follow the same rule.
  if (index < uint64_t(kMTLMaxBoundBuffers)) {
    MTLAssign(m_State->vertexBuffers[index].buffer, buffer);
    m_State->vertexBuffers[index].offset = offset;
  }
  if (MetalRecording::IsEnabled())
    Log("setVertexBuffer: %s offset: %llu atIndex: %llu", NameOf(buffer).c_str(), (unsigned long long)offset,
        (unsigned long long)index);
}
void MTLRenderCommandEncoder::setFragmentBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index) {
  // Vertex and fragment stages have separate tables, so a buffer bound here is not seen through
  // the vertex table at the same index.
  if (index < uint64_t(kMTLMaxBoundBuffers)) {
    MTLAssign(m_State->fragmentBuffers[index].buffer, buffer);
    m_State->fragmentBuffers[index].offset = offset;
  }
  if (MetalRecording::IsEnabled())
    Log("setFragmentBuffer: %s offset: %llu atIndex: %llu", NameOf(buffer).c_str(), (unsigned long long)offset,
        (unsigned long long)index);
}
void MTLRenderCommandEncoder::setVertexTexture(MTLTexture* texture, uint64_t index) {
  if (index < uint64_t(kMTLKernelTextures)) MTLAssign(m_State->vertexTextures[index], texture);
  if (MetalRecording::IsEnabled())
    Log("setVertexTexture: %s atIndex: %llu", NameOf(texture).c_str(), (unsigned long long)index);
}
void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, uint64_t index) {
  if (index < uint64_t(kMTLKernelTextures)) MTLAssign(m_State->fragmentTextures[index], texture);
  if (MetalRecording::IsEnabled())
    Log("setFragmentTexture: %s atIndex: %llu", NameOf(texture).c_str(), (unsigned long long)index);
}
void MTLRenderCommandEncoder::setVertexSamplerState(MTLSamplerState* sampler, uint64_t index) {
  // Samplers share the limit of the textures, because a sampler and a texture are paired by slot.
  if (index < uint64_t(kMTLKernelTextures)) MTLAssign(m_State->vertexSamplers[index], sampler);
  if (MetalRecording::IsEnabled())
    Log("setVertexSamplerState: %s atIndex: %llu", NameOf(sampler).c_str(), (unsigned long long)index);
}
void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, uint64_t index) {
  if (index < uint64_t(kMTLKernelTextures)) MTLAssign(m_State->fragmentSamplers[index], sampler);
  if (MetalRecording::IsEnabled())
    Log("setFragmentSamplerState: %s atIndex: %llu", NameOf(sampler).c_str(), (unsigned long long)index);
}

namespace {
const char* PrimitiveName(MTLPrimitiveType type) {
  switch (type) {
    case MTLPrimitiveTypePoint: return "point";
    case MTLPrimitiveTypeLine: return "line";
    case MTLPrimitiveTypeLineStrip: return "linestrip";
    case MTLPrimitiveTypeTriangle: return "triangle";
    case MTLPrimitiveTypeTriangleStrip: return "trianglestrip";
  }
  return "unknown";
}
}  // namespace

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, uint64_t vertexStart, uint64_t vertexCount) {
  // Counted before any check, so a draw without a pipeline is counted and logged even though
  // nothing is rasterized.
  ++m_Draws;
  if (MetalRecording::IsEnabled())
    Log("drawPrimitives: %s vertexStart: %llu vertexCount: %llu", PrimitiveName(type), (unsigned long long)vertexStart,
        (unsigned long long)vertexCount);
  // Null indices tell the rasterizer that the vertices run on from vertexStart; the index type is
  // only there to fill the parameter.
  if (m_Pipeline) MTLRasterize(*m_State, *m_Pipeline, type, vertexCount, nullptr, MTLIndexTypeUInt16, vertexStart);
}
// Draws through an index buffer that starts at a byte offset. The requested count is cut to what
// the buffer holds, and without a pipeline or an index buffer nothing is drawn.
void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, uint64_t indexCount, MTLIndexType indexType,
                                                    MTLBuffer* indexBuffer, uint64_t indexBufferOffset) {
  ++m_Draws;
  if (MetalRecording::IsEnabled())
    Log("drawIndexedPrimitives: %s indexCount: %llu indexType: %s indexBuffer: %s indexBufferOffset: %llu",
        PrimitiveName(type), (unsigned long long)indexCount, indexType == MTLIndexTypeUInt16 ? "uint16" : "uint32",
        NameOf(indexBuffer).c_str(), (unsigned long long)indexBufferOffset);
  if (!m_Pipeline || !indexBuffer) return;
  // Indices past the buffer's end are not read.
  const uint64_t size = indexType == MTLIndexTypeUInt16 ? 2 : 4;
  // Has to come before the subtraction below, which is unsigned and would wrap to a huge count for
  // an offset past the end.
  if (indexBufferOffset > indexBuffer->length()) return;
  // A buffer of 20 bytes with offset 8 has room for (20 - 8) / 2 = 6 16-bit indices, or 3 of 32
  // bits. A leftover partial index is dropped by the division.
  indexCount = std::min(indexCount, (indexBuffer->length() - indexBufferOffset) / size);
  MTLRasterize(*m_State, *m_Pipeline, type, indexCount,
               static_cast<const uint8_t*>(indexBuffer->contents()) + indexBufferOffset, indexType, 0);
}

MTLBlitCommandEncoder::MTLBlitCommandEncoder(MTLCommandBuffer& owner) : MTLCommandEncoder(owner) {
  if (MetalRecording::IsEnabled()) LogLine("%s blitCommandEncoder -> %s", NameOf(&owner).c_str(), logName().c_str());
}

// Works at once on the calling thread, so the levels are ready when the call returns, not when the
// command buffer completes. A null texture or a compressed format is logged and otherwise ignored.
void MTLBlitCommandEncoder::generateMipmapsForTexture(MTLTexture* texture) {
  if (MetalRecording::IsEnabled()) Log("generateMipmapsForTexture: %s", NameOf(texture).c_str());
  const uint32_t bpp = texture ? MTLPixelFormatBytesPerPixel(texture->pixelFormat()) : 0;
  if (bpp == 0) return;
  // Each level is the previous one's top-left pixel of every 2x2 block: a cheap box stand-in.
  for (uint64_t slice = 0; slice < texture->arrayLength(); ++slice)
    for (uint64_t level = 1; level < texture->mipmapLevelCount(); ++level) {
      // Each level reads the one just written, so the levels must be built in ascending order.
      const uint8_t* src = texture->levelBytes(level - 1, slice);
      uint8_t* dst = texture->levelBytes(level, slice);
      // The source size is needed for clamping: when one side is already 1 and the other still
      // shrinks, as from 4x1 to 2x1, the doubled coordinate is held at the last row or column.
      const uint64_t sw = texture->levelWidth(level - 1), sh = texture->levelHeight(level - 1);
      const uint64_t w = texture->levelWidth(level), h = texture->levelHeight(level);
      for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
          std::memcpy(dst + (y * w + x) * bpp, src + (std::min(y * 2, sh - 1) * sw + std::min(x * 2, sw - 1)) * bpp,
                      bpp);
    }
}

// Copies a rectangle between two textures of the same uncompressed format, immediately and on the
// calling thread. The source rectangle is clipped here and the destination by replaceRegion, so a
// rectangle that is too large copies only the part that fits both.
void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, uint64_t sourceSlice, uint64_t sourceLevel,
                                            MTLOrigin sourceOrigin, MTLSize sourceSize, MTLTexture* destination,
                                            uint64_t destinationSlice, uint64_t destinationLevel,
                                            MTLOrigin destinationOrigin) {
  if (MetalRecording::IsEnabled())
    Log("copyFromTexture: %s slice %llu level %llu origin (%llu %llu %llu) size (%llu %llu %llu) toTexture: %s slice "
        "%llu level %llu origin (%llu %llu %llu)",
        NameOf(source).c_str(), (unsigned long long)sourceSlice, (unsigned long long)sourceLevel,
        (unsigned long long)sourceOrigin.x, (unsigned long long)sourceOrigin.y, (unsigned long long)sourceOrigin.z,
        (unsigned long long)sourceSize.width, (unsigned long long)sourceSize.height,
        (unsigned long long)sourceSize.depth, NameOf(destination).c_str(), (unsigned long long)destinationSlice,
        (unsigned long long)destinationLevel, (unsigned long long)destinationOrigin.x,
        (unsigned long long)destinationOrigin.y, (unsigned long long)destinationOrigin.z);
  if (!source || !destination || source->pixelFormat() != destination->pixelFormat()) return;
  const uint32_t bpp = MTLPixelFormatBytesPerPixel(source->pixelFormat());
  const uint8_t* src = source->levelBytes(sourceLevel, sourceSlice);
  if (!src || bpp == 0) return;
  const uint64_t sw = source->levelWidth(sourceLevel), sh = source->levelHeight(sourceLevel);
  // Rejects an origin outside the level before it is subtracted from the unsigned sizes.
  if (sourceOrigin.x >= sw || sourceOrigin.y >= sh) return;
  const uint64_t w = std::min(sourceSize.width, sw - sourceOrigin.x);
  const uint64_t h = std::min(sourceSize.height, sh - sourceOrigin.y);
  // The rectangle passes through its own memory, so a copy within one texture gives the right
  // result even when the two areas overlap.
  std::vector<uint8_t> rows(size_t(w * h * bpp));
  for (uint64_t y = 0; y < h; ++y)
    std::memcpy(rows.data() + y * w * bpp, src + ((sourceOrigin.y + y) * sw + sourceOrigin.x) * bpp, size_t(w * bpp));
  destination->replaceRegion({destinationOrigin, {w, h, 1}}, destinationLevel, destinationSlice, rows.data(), w * bpp,
                             0);
}

// Holds its own reference to the texture, so a drawable stays usable after the layer has dropped
// its textures.
MTLDrawable::MTLDrawable(MTLTexture* texture) : m_Texture(MTLRetain(texture)) {}
MTLDrawable::~MTLDrawable() { MTLRelease(m_Texture); }

// The buffer keeps its queue alive, and the queue its device, because commit reads the device's
// settings through that chain.
MTLCommandBuffer::MTLCommandBuffer(MTLCommandQueue& queue) : m_Queue(&queue) { queue.retain(); }

MTLCommandBuffer::~MTLCommandBuffer() {
  for (MTLDrawable* drawable : m_Drawables) drawable->release();
  m_Queue->release();
}

// Returned autoreleased: a caller that wants it beyond the current pool has to retain it. A null
// pass gives null.
MTLRenderCommandEncoder* MTLCommandBuffer::renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor* pass) {
  if (!pass) return nullptr;
  return MTLAutorelease(new MTLRenderCommandEncoder(*this, *pass));
}

MTLBlitCommandEncoder* MTLCommandBuffer::blitCommandEncoder() {
  return MTLAutorelease(new MTLBlitCommandEncoder(*this));
}

// Handlers have to be added before commit, since afterwards the GPU thread takes the list without
// a lock. They run in the order they were added.
void MTLCommandBuffer::addCompletedHandler(Handler handler) {
  if (MetalRecording::IsEnabled()) LogLine("%s addCompletedHandler:", logName().c_str());
  m_Handlers.push_back(std::move(handler));
}

void MTLCommandBuffer::presentDrawable(MTLDrawable* drawable) {
  if (MetalRecording::IsEnabled()) LogLine("%s presentDrawable: %s", logName().c_str(), NameOf(drawable).c_str());
  // Presenting is only noted here; the drawable is marked as presented when the buffer completes,
  // and is retained until the buffer is destroyed.
  if (drawable) m_Drawables.push_back(MTLRetain(drawable));
}

void MTLCommandBuffer::commit() {
  // A buffer can be committed once. A repeated commit is ignored, so it is neither queued nor
  // retained twice.
  if (status() != MTLCommandBufferStatusNotEnqueued) return;
  if (MetalRecording::IsEnabled()) LogLine("%s commit", logName().c_str());
  // Must come before Submit: with no delay the GPU thread may finish at once, and setting
  // Committed after that would overwrite Completed and leave waiters asleep.
  m_Status.store(MTLCommandBufferStatusCommitted, std::memory_order_release);
  retain();  // the GPU thread holds it until completed
  MTLGpuThread::Get().Submit(this, m_Queue->device().settings().gpuDelayMicroseconds);
}

// Blocks until the GPU thread has completed this buffer, including its handlers; the buffers
// committed before it are completed first.
void MTLCommandBuffer::waitUntilCompleted() {
  if (status() == MTLCommandBufferStatusNotEnqueued) return;  // never committed: nothing to wait for
  MTLGpuThread::Get().WaitUntilCompleted(this);
}

// Runs on the GPU thread. Drawables are marked first so that handlers already see them as
// presented, and the status is set last so that whoever waited for it knows the handlers have run.
// Inside a handler the buffer's status is therefore still Committed.
void MTLCommandBuffer::Complete() {
  for (MTLDrawable* drawable : m_Drawables) drawable->m_Presented.store(true, std::memory_order_release);
  std::vector<Handler> handlers;
  // Moves the handlers into a local list, so they and whatever they captured are freed when this
  // function ends, even if the buffer itself lives on.
  handlers.swap(m_Handlers);
  for (Handler& handler : handlers) handler(this);
  // Release order makes everything written before it, by the handlers too, visible to a thread
  // that reads this status with acquire order.
  m_Status.store(MTLCommandBufferStatusCompleted, std::memory_order_release);
}

MTLCommandQueue::MTLCommandQueue(MTLDevice& device) : m_Device(&device) { device.retain(); }
MTLCommandQueue::~MTLCommandQueue() { m_Device->release(); }

// The buffer is autoreleased, and commit adds a reference for the GPU thread, so the caller can
// let go of it right after committing.
MTLCommandBuffer* MTLCommandQueue::commandBuffer() {
  MTLCommandBuffer* buffer = MTLAutorelease(new MTLCommandBuffer(*this));
  if (MetalRecording::IsEnabled()) LogLine("%s commandBuffer -> %s", logName().c_str(), buffer->logName().c_str());
  return buffer;
}

// --- The device ----------------------------------------------------------------------------------

MTLDevice::MTLDevice(MTLDeviceSettings settings) : m_Settings(std::move(settings)) {}
MTLDevice::~MTLDevice() = default;

// Claims every method except the sample count query, whose answer comes from the settings, so
// callers can be run on both of their paths.
bool MTLDevice::respondsToSelector(const char* selector) const {
  if (!selector) return false;
  if (std::strcmp(selector, "supportsTextureSampleCount:") == 0) return m_Settings.answersSampleCountQuery;
  return true;
}

bool MTLDevice::supportsTextureSampleCount(uint64_t count) const {
  // One sample is supported whether or not the settings list it.
  if (count == 1) return true;
  return std::find(m_Settings.supportedSampleCounts.begin(), m_Settings.supportedSampleCounts.end(), count) !=
         m_Settings.supportedSampleCounts.end();
}

// The methods beginning with new hand their object to the caller, who must release it; the ones
// that return autoreleased objects do not.
MTLCommandQueue* MTLDevice::newCommandQueue() { return new MTLCommandQueue(*this); }

MTLBuffer* MTLDevice::newBufferWithLength(uint64_t length, uint32_t) { return new MTLBuffer(size_t(length), nullptr); }

MTLBuffer* MTLDevice::newBufferWithBytes(const void* bytes, uint64_t length, uint32_t) {
  return new MTLBuffer(size_t(length), bytes);
}

// Null stands for a missing descriptor or one whose format was left Invalid. Sizes are not
// checked, since the texture raises zeros to 1.
MTLTexture* MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor* descriptor) {
  if (!descriptor || descriptor->pixelFormat == MTLPixelFormatInvalid) return nullptr;
  return new MTLTexture(*descriptor);
}

// The first reason that applies is reported. The null check has to come first because a later test
// reads the descriptor.
MTLRenderPipelineState* MTLDevice::newRenderPipelineStateWithDescriptor(const MTLRenderPipelineDescriptor* descriptor,
                                                                        MTLError** error) {
  const char* reason = nullptr;
  if (!descriptor)
    reason = "No descriptor was given.";
  else if (m_Settings.failPipelineCreation)
    reason = "The stand-in device was set to refuse pipeline states.";
  else if (!descriptor->vertexFunction())
    reason = "The descriptor has no vertex function.";
  if (reason) {
    // The error is autoreleased, so the caller may read it but does not own it.
    if (error) *error = MTLAutorelease(new MTLError("Render pipeline state creation failed.", reason));
    return nullptr;
  }
  // Cleared on success, so a caller reusing one error variable does not see an earlier failure.
  if (error) *error = nullptr;
  return new MTLRenderPipelineState(*descriptor);
}

MTLDepthStencilState* MTLDevice::newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor* descriptor) {
  return descriptor ? new MTLDepthStencilState(*descriptor) : nullptr;
}

MTLSamplerState* MTLDevice::newSamplerStateWithDescriptor(const MTLSamplerDescriptor* descriptor) {
  return descriptor ? new MTLSamplerState(*descriptor) : nullptr;
}

// Stands in for compiling: checks that the braces balance, collects the names of the declared
// entry points and ties each to a kernel written in C++. If any step fails there is no library at
// all, only an error.
MTLLibrary* MTLDevice::newLibraryWithSource(const std::string& source, const void*, MTLError** error) {
  if (error) *error = nullptr;
  auto fail = [&](const char* reason) -> MTLLibrary* {
    if (error) *error = MTLAutorelease(new MTLError("Compilation failed.", reason));
    return nullptr;
  };
  int depth = 0;
  for (char c : source) {
    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    // Stopping at the first surplus closing brace leaves the count at -1, so text such as "}{"
    // fails although its totals match. Braces inside comments and strings are counted too.
    if (depth < 0) break;
  }
  if (depth != 0) return fail("The braces of the source do not balance.");
  std::vector<std::string> names;
  // Matches a stage keyword, a return type without spaces and a name followed by a parenthesis:
  // "vertex VertexOut vs_main(" yields vs_main. It is static because building a regex is slow.
  static const std::regex declaration(R"(\b(?:vertex|fragment|kernel)\s+[\w:<>]+\s+(\w+)\s*\()");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  if (names.empty()) return fail("The source declares no function.");
  // There is no compiler: the marker line "// kernel: <name>" says which kernel registered in C++
  // the source's functions run; without one each function runs the kernel of its own name.
  static const std::regex marker(R"((?:^|\n)[ \t]*//[ \t]*kernel:[ \t]*(\w+))");
  std::smatch found;
  // Only the first marker is used and it covers all functions: with "// kernel: unlit" a vertex
  // and a fragment function both run the kernel registered as unlit.
  const bool marked = std::regex_search(source, found, marker);
  std::vector<const MTLKernel*> kernels;
  for (const std::string& name : names) {
    // One name without a registered kernel rejects the whole source, so the two lists keep the
    // same length and order, which newFunctionWithName relies on.
    const MTLKernel* kernel = MTLFindKernel(marked ? found[1].str() : name);
    if (!kernel) return fail("The source names no kernel registered with the stand-in.");
    kernels.push_back(kernel);
  }
  return new MTLLibrary(std::move(names), std::move(kernels));
}

// --- The system device and the layer -------------------------------------------------------------

MTLDevice* MTLCreateSystemDefaultDevice() { return new MTLDevice(); }

CAMetalLayer::~CAMetalLayer() {
  DropTextures();
  MTLRelease(m_Device);
}

// Empties the slots through references, so nextDrawable sees null and creates new textures.
// Drawables already handed out keep theirs alive.
void CAMetalLayer::DropTextures() {
  for (MTLTexture*& texture : m_Textures) {
    MTLRelease(texture);
    texture = nullptr;
  }
}

void CAMetalLayer::setPixelFormat(MTLPixelFormat format) {
  // Setting the same format again keeps the textures, so calling this every frame costs no new
  // allocations; setDrawableSize does the same for the size.
  if (format != m_Format) DropTextures();
  m_Format = format;
}

void CAMetalLayer::setDrawableSize(uint64_t width, uint64_t height) {
  if (width != m_Width || height != m_Height) DropTextures();
  m_Width = width, m_Height = height;
}

// Hands out three textures in rotation and creates each at its first use with the current size and
// format. It does not wait for the GPU: the fourth call returns the first texture again, with its
// old contents until they are cleared or drawn over. Without a device or a size it returns null.
MTLDrawable* CAMetalLayer::nextDrawable() {
  if (!m_Device || m_Width == 0 || m_Height == 0) return nullptr;
  // A reference to the slot, so the texture created below is kept for the following rounds.
  MTLTexture*& texture = m_Textures[m_Next];
  m_Next = (m_Next + 1) % 3;
  if (!texture) {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = m_Width, d->height = m_Height, d->pixelFormat = m_Format;
    texture = m_Device->newTextureWithDescriptor(d);
    // The texture has copied what it needs from the descriptor, so this can go straight away.
    d->release();
  }
  return MTLAutorelease(new MTLDrawable(texture));
}
