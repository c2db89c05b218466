// The Metal device's frame: command buffers, frame numbers, render passes with their load and
// store actions, viewport and scissor, the screen surfaces, read-backs and the final blit.
//
// Sections: Platform frame entry points; Read-backs; Program libraries and the final blit.

#include <algorithm>
#include <atomic>
#include <string>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Runtime/GfxDevice/Metal/MetalTextures.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/ImageView.h"

namespace {
// Shared with the completion handlers, which run on the kit's thread and may outlive a device.
std::atomic<int32_t> s_FrameNumber{0};
// Trails s_FrameNumber while the GPU is still working, and stays 0 until the first buffer handed
// out by TakeCommandBufferForCommit completes. The handler's release store pairs with the acquire
// load in GetLastCompletedFrame.
std::atomic<int32_t> s_LastCompletedFrame{0};

}  // namespace

// The renderer check is what makes the downcast valid. With no device, or one of another kind, the
// result is null and the free functions below do nothing or return null.
GfxDeviceMetal* GetRenderingMetalDevice() {
  GfxDevice* device = GetRenderThreadGfxDevice();
  return device && device->GetRenderer() == kRendererMetal ? static_cast<GfxDeviceMetal*>(device) : nullptr;
}

int32_t GfxDeviceMetal::GetFrameNumber() { return s_FrameNumber.load(std::memory_order_acquire); }
int32_t GfxDeviceMetal::GetLastCompletedFrame() { return s_LastCompletedFrame.load(std::memory_order_acquire); }

// Can be called repeatedly: a buffer already held is kept, and without a queue the member stays
// null. The queue returns an autoreleased buffer, so it is retained to outlive the current pool.
void GfxDeviceMetal::EnsureMetalCommandBuffer() {
  MTLCommandQueue* queue = MetalPlatform::GetMainDisplayCommandQueue();
  if (!m_CommandBuffer && queue) m_CommandBuffer = MTLRetain(queue->commandBuffer());
}

// Only records the target; no encoder is opened until the first clear or draw. The old pass must
// end before the copy, because EndRenderPassMetal reads m_Setup for its mipmaps and then
// overwrites it.
void GfxDeviceMetal::SetRenderTargetsMetal(const RenderTargetSetup& setup) {
  EndRenderPassMetal();
  // Everything up to the depth store action; the trailing reserved bytes are not taken.
  std::memcpy(&m_Setup, &setup, offsetof(RenderTargetSetup, depthStoreAction) + 1);
  // None, rather than Ended, tells ClearMetal that nothing has been drawn to this target yet, so a
  // first clear can become the pass's load action.
  m_PassState = kMetalPassNone;
  // Viewport and scissor start as the whole mip level: a 1024 by 512 surface at mip 2 gives 256 by
  // 128. A negative level counts as 0.
  const RenderSurfaceBase* color = m_Setup.color[0];
  const int32_t mip = std::max(m_Setup.mipLevel, 0);
  const RectInt full{0, 0, color ? color->width >> mip : 0, color ? color->height >> mip : 0};
  m_Viewport = m_Scissor = full;
}

// Finishes the open pass, then falls back to the screen surfaces. In the None and Ended states it
// returns at once and leaves m_Setup alone, so a target that was set but never drawn to stays
// bound.
void GfxDeviceMetal::EndRenderPassMetal() {
  if (m_PassState != kMetalPassOpen) return;
  // The final blit may have ended the pass's encoder already (EndEncoderForBlit).
  if (m_Encoder) {
    m_Encoder->endEncoding();
    MTLRelease(m_Encoder);
    m_Encoder = nullptr;
  }
  // Mipmaps are built from the finished level, so this has to follow endEncoding; a command buffer
  // also allows just one open encoder at a time. Both flags are needed: a surface with mipmaps but
  // no automatic generation keeps the levels it has.
  const auto* color = static_cast<const RenderSurfaceMetal*>(m_Setup.color[0]);
  if (color && color->texture && (color->flags & kSurfaceHasMipMaps) && (color->flags & kSurfaceAutoMipMaps)) {
    MTLBlitCommandEncoder* blit = m_CommandBuffer->blitCommandEncoder();
    blit->generateMipmapsForTexture(color->texture);
    blit->endEncoding();
  }
  m_PassState = kMetalPassEnded;
  // From here m_Setup, viewport and scissor describe the screen. A caller that wants to go on with
  // the same target must save all three beforehand, as ClearMetal does.
  m_Setup.color[0] = &m_ScreenColor;
  m_Setup.depth = &m_ScreenDepth;
  m_Setup.mipLevel = 0;
  m_Viewport = m_Scissor = RectInt{0, 0, m_ScreenColor.width, m_ScreenColor.height};
}

// Closes the encoder but leaves m_PassState as it was, so a later EndRenderPassMetal still
// generates the mipmaps and returns to the screen surfaces.
void GfxDeviceMetal::EndEncoderForBlit() {
  if (!m_Encoder) return;
  m_Encoder->endEncoding();
  MTLRelease(m_Encoder);
  m_Encoder = nullptr;
}

// Turns m_Setup into a pass descriptor and opens its encoder. A previous encoder must already have
// been ended and released, since m_Encoder is simply overwritten. The clear values count just for
// attachments whose flag is set.
void GfxDeviceMetal::BeginRenderPassMetal(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth) {
  EnsureMetalCommandBuffer();
  // Faces outside 0 to 5 are pulled into range, so -1 selects slice 0, the one slice of an
  // ordinary 2D texture.
  const int64_t slice = std::clamp(m_Setup.cubemapFace, 0, 5);
  MTLRenderPassDescriptor* pass = m_Classes[kMetalRenderPassDescriptor]->allocAs<MTLRenderPassDescriptor>()->init();
  for (int32_t i = 0; i < m_Setup.colorCount && i < kMaxColorSurfaces; ++i) {
    const auto* surface = static_cast<const RenderSurfaceMetal*>(m_Setup.color[i]);
    // An empty slot is skipped without moving the later ones: with slots 0 and 2 filled, the
    // attachments keep indices 0 and 2, which the fragment outputs refer to.
    if (!surface || !surface->texture) continue;
    auto* attachment =
        m_Classes[kMetalRenderPassColorAttachmentDescriptor]->allocAs<MTLRenderPassColorAttachmentDescriptor>()->init();
    attachment->setTexture(surface->texture);
    attachment->slice = uint64_t(slice);
    attachment->clearColor = {color[0], color[1], color[2], color[3]};
    attachment->level = uint64_t(std::max(m_Setup.mipLevel, 0));
    // A requested clear wins over the load action in m_Setup, and it applies to each attached
    // colour surface, not just the first. Without it, anything other than "don't care" loads the
    // old contents.
    attachment->loadAction = (clearFlags & kGfxClearColor)                        ? MTLLoadActionClear
                             : m_Setup.colorLoadAction[i] == kSurfaceLoadDontCare ? MTLLoadActionDontCare
                                                                                  : MTLLoadActionLoad;
    attachment->storeAction =
        m_Setup.colorStoreAction[i] == kSurfaceStoreDiscard ? MTLStoreActionDontCare : MTLStoreActionStore;
    if (surface->samples > 1) {
      // A multisampled surface is always resolved, even when its contents are not needed.
      attachment->storeAction = MTLStoreActionMultisampleResolve;
      // On a multisampled colour surface the second texture receives the resolved image, which is
      // why the read-backs below prefer it to the first.
      attachment->setResolveTexture(surface->secondTexture);
    }
    pass->setColorAttachment(i, attachment);
    attachment->release();
  }
  const auto* depthSurface = static_cast<const RenderSurfaceMetal*>(m_Setup.depth);
  // Depth and stencil share one load action but have separate clear flags. Clearing depth alone
  // therefore leaves the stencil loaded or undefined, as depthLoadAction says.
  auto loadOf = [&](uint32_t flag) {
    return (clearFlags & flag)                               ? MTLLoadActionClear
           : m_Setup.depthLoadAction == kSurfaceLoadDontCare ? MTLLoadActionDontCare
                                                             : MTLLoadActionLoad;
  };
  // Shared by both attachments. More than one sample overrides a request to store, as no resolve
  // is set up for depth: its samples do not outlast the pass.
  const MTLStoreAction depthStore =
      m_Setup.depthStoreAction == kSurfaceStoreDiscard || (depthSurface && depthSurface->samples > 1)
          ? MTLStoreActionDontCare
          : MTLStoreActionStore;
  if (depthSurface && depthSurface->texture) {
    auto* attachment =
        m_Classes[kMetalRenderPassDepthAttachmentDescriptor]->allocAs<MTLRenderPassDepthAttachmentDescriptor>()->init();
    attachment->setTexture(depthSurface->texture);
    attachment->slice = uint64_t(slice);
    attachment->clearDepth = depth;
    attachment->loadAction = loadOf(kGfxClearDepth);
    attachment->storeAction = depthStore;
    pass->setDepthAttachment(attachment);
    attachment->release();
  }
  // On a depth surface the second texture is the stencil texture, unlike on a colour surface,
  // where it is the resolve target. It is attached on its own, even if the depth texture is
  // absent.
  if (depthSurface && depthSurface->secondTexture) {
    auto* attachment = m_Classes[kMetalRenderPassStencilAttachmentDescriptor]
                           ->allocAs<MTLRenderPassStencilAttachmentDescriptor>()
                           ->init();
    attachment->setTexture(depthSurface->secondTexture);
    attachment->slice = uint64_t(slice);
    attachment->clearStencil = stencil;
    attachment->loadAction = loadOf(kGfxClearStencil);
    attachment->storeAction = depthStore;
    pass->setStencilAttachment(attachment);
    attachment->release();
  }
  // The encoder comes back autoreleased and is used across many calls, so the device keeps a
  // reference until the pass ends.
  m_Encoder = MTLRetain(m_CommandBuffer->renderCommandEncoderWithDescriptor(pass));
  pass->release();
  m_PassState = kMetalPassOpen;
  // A new encoder starts with default state, so the rectangles stored while no pass was open are
  // sent now.
  m_Encoder->setViewport(
      {double(m_Viewport.x), double(m_Viewport.y), double(m_Viewport.width), double(m_Viewport.height), 0.0, 1.0});
  // Metal takes unsigned values here: without the clamp an x of -8 would wrap to an enormous
  // offset.
  m_Encoder->setScissorRect({uint64_t(std::max(m_Scissor.x, 0)), uint64_t(std::max(m_Scissor.y, 0)),
                             uint64_t(std::max(m_Scissor.width, 0)), uint64_t(std::max(m_Scissor.height, 0))});
}

// Opens a pass without clearing, so the load actions in m_Setup decide what the target starts
// with; the black and the depth of 1 passed here go unused.
void GfxDeviceMetal::EnsureRenderPassMetal() {
  if (m_PassState == kMetalPassOpen) return;
  const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  BeginRenderPassMetal(0, black, 0, 1.0f);
}

// Picks among three ways. Before anything is drawn, the clear becomes the pass's load action.
// Later, a clear that includes depth or stencil restarts the pass, and one of colour alone draws a
// quad.
void GfxDeviceMetal::ClearMetal(uint32_t clearFlags, const float color[4], uint32_t stencil, float depth) {
  if (m_PassState == kMetalPassNone) {
    BeginRenderPassMetal(clearFlags, color, stencil, depth);
    return;
  }
  if (clearFlags & (kGfxClearDepth | kGfxClearStencil)) {
    // The clear quad writes no depth or stencil value: end an open pass and begin one on the
    // same target with clear load actions, loading the colour drawn so far.
    const RenderTargetSetup setup = m_Setup;
    // EndRenderPassMetal replaces these with the screen's rectangles, so they are saved here and
    // put back before the new pass sends them.
    const RectInt viewport = m_Viewport, scissor = m_Scissor;
    EndRenderPassMetal();
    m_Setup = setup;
    // The target may first have been bound with "don't care". Keeping that for the second pass
    // would throw away what the first one drew.
    std::memset(m_Setup.colorLoadAction, 0, sizeof m_Setup.colorLoadAction);
    m_Setup.depthLoadAction = 0;
    m_Viewport = viewport;
    m_Scissor = scissor;
    BeginRenderPassMetal(clearFlags, color, stencil, depth);
    // The new encoder has no pipeline, buffers or textures bound. Cached state would make later
    // draws skip setting them.
    ForgetCachedState();
    return;
  }
  // The device's own quad is the fallback for when DrawClearQuad reports that it drew nothing.
  if (!DrawClearQuad(clearFlags, color)) DrawClearQuadMetal(clearFlags, color);
}

// What the device's own clear quad keeps: the clear kernel's programs, the quad's corners in
// clip space, the colour constant and a depth-stencil state that tests and writes nothing.
struct GfxDeviceMetal::ClearQuadState {
  GpuProgramMetal* vertexProgram = nullptr;
  GpuProgramMetal* fragmentProgram = nullptr;
  MTLBuffer* corners = nullptr;
  MTLBuffer* color = nullptr;
  MTLDepthStencilState* depthStencil = nullptr;
  ~ClearQuadState() {
    DeleteWithLabel(vertexProgram, kMemGfxDevice);
    DeleteWithLabel(fragmentProgram, kMemGfxDevice);
    MTLRelease(corners);
    MTLRelease(color);
    MTLRelease(depthStencil);
  }
};

// Resetting the pointer lets the next DrawClearQuadMetal build the state again.
void GfxDeviceMetal::DestroyClearQuadMetal() {
  DeleteWithLabel(m_ClearQuad, kMemGfxDevice);
  m_ClearQuad = nullptr;
}

// Clears colour by drawing, so it reaches just the current viewport cut by the scissor, whereas a
// load action clears the whole attachment. Depth and stencil flags are ignored here; ClearMetal
// has dealt with them.
void GfxDeviceMetal::DrawClearQuadMetal(uint32_t clearFlags, const float color[4]) {
  if (!(clearFlags & kGfxClearColor)) return;
  EnsureRenderPassMetal();
  // The pass can count as open while its encoder has been ended by EndEncoderForBlit.
  // EnsureRenderPassMetal then opens nothing, and there is nothing to draw into.
  if (!m_Encoder) return;
  // Built on the first clear that needs it and kept until DestroyClearQuadMetal, so later clears
  // do not compile the programs again.
  if (!m_ClearQuad) {
    static const char kSource[] =
        "// kernel: clear\n"
        "vertex float4 clear_vertex(float4 position [[attribute(0)]]) { return position; }\n"
        "fragment float4 clear_fragment(constant float4& color [[buffer(0)]]) { return color; }\n";
    m_ClearQuad = NewWithLabel<ClearQuadState>(kMemGfxDevice);
    MTLLibrary* library = CompileMetalLibraryFromSource(m_System, kSource, sizeof kSource);
    m_ClearQuad->vertexProgram = NewWithLabel<GpuProgramMetal>(
        kMemGfxDevice, int32_t(kShaderStageVertex), library ? library->newFunctionWithName("clear_vertex") : nullptr);
    m_ClearQuad->fragmentProgram =
        NewWithLabel<GpuProgramMetal>(kMemGfxDevice, int32_t(kShaderStageFragment),
                                      library ? library->newFunctionWithName("clear_fragment") : nullptr);
    MTLRelease(library);
    // Four corners of four floats each in strip order: bottom left, bottom right, top left, top
    // right. Vertices 0 to 2 and 1 to 3 form the two triangles that fill clip space.
    const float corners[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    m_ClearQuad->corners = m_System->newBufferWithBytes(corners, sizeof corners, 0);
    m_ClearQuad->color = m_System->newBufferWithLength(16, 0);
    auto* depth = m_Classes[kMetalDepthStencilDescriptor]->allocAs<MTLDepthStencilDescriptor>()->init();
    // The descriptor keeps its defaults: the depth compare passes always, depth writes are off and
    // there is no stencil.
    m_ClearQuad->depthStencil = m_System->newDepthStencilStateWithDescriptor(depth);
    depth->release();
  }
  // Describes one position of four floats in stream 0. At 4 bytes each that makes 16 bytes a
  // vertex, the stride given to the stream and to the key below.
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 4};
  VertexInputAssignment inputs;
  inputs.Assign(kVertexInputGeneric0, kShaderChannelVertex);
  VertexStreamSource stream{nullptr, 16, 0};
  MetalPipelineKey key;
  // The fields assigned after this call replace what it put in the key, so they have to stay
  // behind it.
  FillPipelineKey(key, *GetVertexDeclaration(layout), inputs, &stream, 1, false, false);
  key.vertexProgram = m_ClearQuad->vertexProgram;
  key.fragmentProgram = m_ClearQuad->fragmentProgram;
  key.blend = nullptr;  // written as it is, through every channel
  key.strides[0] = 16;
  std::memcpy(m_ClearQuad->color->contents(), color, 16);
  m_Encoder->setRenderPipelineState(GetOrCreatePipelineStateMetal(key));
  m_Encoder->setDepthStencilState(m_ClearQuad->depthStencil);
  m_Encoder->setCullMode(MTLCullModeNone);
  m_Encoder->setTriangleFillMode(MTLTriangleFillModeFill);
  m_Encoder->setVertexBuffer(m_ClearQuad->corners, 0, 1);
  // Index 0 matches buffer(0) in clear_fragment; vertex and fragment buffers are numbered
  // separately.
  m_Encoder->setFragmentBuffer(m_ClearQuad->color, 0, 0);
  if (!m_RasterizerDiscard) m_Encoder->drawPrimitives(MTLPrimitiveTypeTriangleStrip, 0, 4);
  // The next draw sends its own pipeline, depth-stencil state, raster state and buffers.
  ForgetCachedState();
}

// The rectangle is stored in any case, so one set between passes is picked up by the next
// BeginRenderPassMetal. An open pass also gets it at once, for the draws that follow.
void GfxDeviceMetal::SetViewportMetal(const RectInt& rect) {
  m_Viewport = rect;
  if (m_PassState == kMetalPassOpen)
    m_Encoder->setViewport({double(rect.x), double(rect.y), double(rect.width), double(rect.height), 0.0, 1.0});
}

// Stored unclamped, like the viewport; negative values become 0 only on the way to the encoder,
// whose fields are unsigned.
void GfxDeviceMetal::SetScissorMetal(const RectInt& rect) {
  m_Scissor = rect;
  if (m_PassState == kMetalPassOpen)
    m_Encoder->setScissorRect({uint64_t(std::max(rect.x, 0)), uint64_t(std::max(rect.y, 0)),
                               uint64_t(std::max(rect.width, 0)), uint64_t(std::max(rect.height, 0))});
}

// --- Platform frame entry points -----------------------------------------------------------------

void GfxDeviceMetal::BeginFrameOnSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  // The first frame is therefore number 1, which leaves 0 in s_LastCompletedFrame to mean that
  // none has finished.
  s_FrameNumber.fetch_add(1, std::memory_order_acq_rel);
  EnsureMetalCommandBuffer();
  // The surfaces must be in place before the bind below, which takes m_ScreenColor and
  // m_ScreenDepth as the frame's first target.
  SetScreenSurfaces(color, depth);
  // Set anew each frame, because a read-back during the previous one may have put these at 0
  // through MarkLoadAfterReadback.
  m_ScreenColor.loadAction = m_ScreenDepth.loadAction = 1;
  RenderSurfaceBase* colors[1] = {&m_ScreenColor};
  BindRenderTargetsFromSurfaces(*this, 1, colors, &m_ScreenDepth, 0, -1, 0);
  m_Ring.BeginFrame(m_System);
}

// Hands the buffer over for the caller to commit; the device forgets it, and the next
// EnsureMetalCommandBuffer makes another. Any encoder on it must have been ended, as Metal does
// not accept a commit with one open.
MTLCommandBuffer* GfxDeviceMetal::TakeCommandBufferForCommit() {
  MTLCommandBuffer* buffer = m_CommandBuffer;
  m_CommandBuffer = nullptr;
  if (!buffer) return nullptr;
  // Captured by value because the counter may have moved on when the handler runs: a buffer taken
  // in frame 7 and finished during frame 9 still reports 7. The handler does not capture the
  // device, which may be gone by then.
  const int32_t frame = GetFrameNumber();
  buffer->addCompletedHandler(
      [frame](MTLCommandBuffer*) { s_LastCompletedFrame.store(frame, std::memory_order_release); });
  MTLAssign(m_LastCommitted, buffer);
  return MTLAutorelease(buffer);  // the reference this device held
}

void BeginMetalFrameOnSurface(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  if (GfxDeviceMetal* device = GetRenderingMetalDevice()) device->BeginFrameOnSurface(color, depth);
}

// The buffer stays the device's current one. The extra autoreleased reference keeps the pointer
// valid for the caller even if the device lets go of its own in the meantime.
MTLCommandBuffer* GetCurrentMetalCommandBuffer() {
  GfxDeviceMetal* device = GetRenderingMetalDevice();
  MTLCommandBuffer* buffer = device ? device->GetCurrentCommandBuffer() : nullptr;
  return buffer ? MTLAutorelease(MTLRetain(buffer)) : nullptr;
}

// Unlike GetCurrentMetalCommandBuffer, this removes the buffer from the device, so a second call
// without new work in between returns null.
MTLCommandBuffer* TakeMetalCommandBufferForCommit() {
  GfxDeviceMetal* device = GetRenderingMetalDevice();
  return device ? device->TakeCommandBufferForCommit() : nullptr;
}

void SetScreenSurfacesMetal(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  if (GfxDeviceMetal* device = GetRenderingMetalDevice()) device->SetScreenSurfaces(color, depth);
}

// --- Read-backs ----------------------------------------------------------------------------------

void GfxDeviceMetal::MarkLoadAfterReadback() {
  // A read-back cuts the pass in two, and the second half must load what the first drew. The
  // surfaces are marked for later binds, and m_Setup for reopening the target that is bound now.
  if (m_Setup.color[0]) m_Setup.color[0]->loadAction = 0;
  if (m_Setup.depth) m_Setup.depth->loadAction = 0;
  m_Setup.colorLoadAction[0] = 0;
  m_Setup.depthLoadAction = 0;
}

// A committed buffer accepts no more commands, so a fresh one takes its place. The pass state
// returns to None, and the next draw or clear opens a pass on the target still in m_Setup.
void GfxDeviceMetal::StartNewCommandBufferAfterReadback() {
  MTLRelease(m_CommandBuffer);
  m_CommandBuffer = nullptr;
  EnsureMetalCommandBuffer();
  m_PassState = kMetalPassNone;
  ForgetCachedState();
}

namespace {
// A back-buffer surface is drawn with flipped viewports, so its first row is the image's top;
// any other target keeps the engine's rows, bottom first, as the texture's rows.
bool IsBackBufferSurface(const RenderSurfaceBase* surface) { return surface && surface->backBuffer != 0; }
}  // namespace

// Stalls until the GPU has finished, then returns tightly packed rows, bottom first, which the
// caller frees with kMemGfxDevice. Returns null, with format untouched, for a missing texture or
// an empty rectangle. The committed buffer stays in m_CommandBuffer, so callers must replace it
// before encoding more.
uint8_t* GfxDeviceMetal::ReadbackSurfaceMetal(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                              int32_t height, int32_t* format) {
  MarkLoadAfterReadback();
  if (m_Encoder) {
    m_Encoder->endEncoding();
    MTLRelease(m_Encoder);
    m_Encoder = nullptr;
  }
  auto* metal = static_cast<RenderSurfaceMetal*>(surface);
  // The resolved texture comes first, because the samples of a multisampled one cannot be read
  // directly.
  MTLTexture* source = metal ? (metal->secondTexture ? metal->secondTexture : metal->texture) : nullptr;
  // getBytes copies on the CPU and does not wait for the GPU. Without the commit and the wait it
  // could return pixels from before the draws encoded so far.
  if (m_CommandBuffer) {
    m_CommandBuffer->commit();
    m_CommandBuffer->waitUntilCompleted();
    MTLAssign(m_LastCommitted, m_CommandBuffer);
  }
  if (!source || width <= 0 || height <= 0) return nullptr;
  *format = MetalPixelFormatToTextureFormat(source->pixelFormat());
  const int32_t rowBytes = width * GetBytesPerPixel(TextureFormat(*format));
  auto* bytes =
      static_cast<uint8_t*>(AllocateMemory(size_t(rowBytes) * size_t(height), kMemGfxDevice, 16, __FILE__, __LINE__));
  // A rectangle that starts left of or before the texture's first column or row is not read; the
  // caller then gets these zeros.
  std::memset(bytes, 0, size_t(rowBytes) * size_t(height));
  const bool flipped = IsBackBufferSurface(surface);
  // The engine counts y from the bottom, the back buffer from the top. With a texture 768 high, y
  // 10 and height 100, reading starts at row 768 - 10 - 100 = 658 and ends at row 757.
  const int64_t first = flipped ? int64_t(source->height()) - y - height : y;
  if (first >= 0 && x >= 0) {
    source->getBytes(bytes, uint64_t(rowBytes),
                     {{uint64_t(x), uint64_t(first), 0}, {uint64_t(width), uint64_t(height), 1}}, 0);
    // The rows as the engine counts them, bottom first.
    if (flipped)
      for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bytes + size_t(top) * size_t(rowBytes), bytes + size_t(top + 1) * size_t(rowBytes),
                         bytes + size_t(bottom) * size_t(rowBytes));
  }
  return bytes;
}

namespace {
// Copies the read rows (bottom row first) into the destination, converting.
bool CopyReadRows(const ImageView& destination, uint8_t* rows, int32_t width, int32_t height, int32_t format) {
  const int32_t rowBytes = width * GetBytesPerPixel(TextureFormat(format));
  const ImageView source(width, height, rowBytes, TextureFormat(format), rows);
  // Equal formats need no conversion, but the copy still goes row by row, since the destination
  // may be part of a wider image with a longer stride.
  if (format == destination.GetFormat()) {
    for (int32_t row = 0; row < height; ++row)
      std::memcpy(destination.GetRow(row), source.GetRow(row), size_t(rowBytes));
    return true;
  }
  return DeviceConvertImage(destination, source);
}
}  // namespace

// The destination needs width times height times 4 bytes and is filled bottom row first. If
// nothing could be read, it is left as it was.
bool GfxDeviceMetal::ReadScreenPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba32) {
  int32_t format = 0;
  uint8_t* rows = ReadbackSurfaceMetal(&m_ScreenColor, x, y, width, height, &format);
  if (rows) {
    CopyReadRows(ImageView(width, height, width * 4, kTexFormatRGBA32, rgba32), rows, width, height, format);
    FreeMemory(rows, kMemGfxDevice);
  }
  // Needed even when no rows came back, because ReadbackSurfaceMetal commits the buffer before it
  // checks the source and the size.
  StartNewCommandBufferAfterReadback();
  return true;
}

// Reads the first colour surface of the current target rather than the screen, and writes a
// rectangle of the same size at destX, destY. The rest of the image is untouched.
bool GfxDeviceMetal::ReadTargetIntoImage(ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                         int32_t destX, int32_t destY) {
  int32_t format = 0;
  uint8_t* rows = ReadbackSurfaceMetal(m_Setup.color[0], x, y, width, height, &format);
  if (rows) {
    CopyReadRows(image.SubRect(destX, destY, width, height), rows, width, height, format);
    FreeMemory(rows, kMemGfxDevice);
  }
  StartNewCommandBufferAfterReadback();
  return true;
}

// Copies on the GPU when the pixel formats match and the source is not a back buffer; otherwise it
// reads the pixels back, converts them and uploads them, which stalls. Without an open encoder it
// does nothing.
void GfxDeviceMetal::CopyScreenToTexture(RenderSurfaceBase* destination, RenderSurfaceBase*, int32_t x, int32_t y,
                                         int32_t width, int32_t height) {
  if (!m_Encoder) return;
  auto* color = static_cast<RenderSurfaceMetal*>(m_Setup.color[0]);
  MTLTexture* source = color ? (color->secondTexture ? color->secondTexture : color->texture) : nullptr;
  auto* target = static_cast<RenderSurfaceMetal*>(destination);
  MarkLoadAfterReadback();
  // A back buffer's rows run the other way from a texture's: its copies go through a read-back.
  if (source && target && target->texture && source->pixelFormat() == target->texture->pixelFormat() &&
      !IsBackBufferSurface(color)) {
    // The render encoder has to end before the blit encoder can be opened on the same command
    // buffer.
    m_Encoder->endEncoding();
    MTLRelease(m_Encoder);
    m_Encoder = nullptr;
    MTLBlitCommandEncoder* blit = m_CommandBuffer->blitCommandEncoder();
    blit->copyFromTexture(source, 0, 0, {uint64_t(std::max(x, 0)), uint64_t(std::max(y, 0)), 0},
                          {uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0)), 1}, target->texture, 0, 0,
                          {0, 0, 0});
    blit->endEncoding();
  } else if (target && target->texture) {
    int32_t format = 0;
    uint8_t* rows = ReadbackSurfaceMetal(m_Setup.color[0], x, y, width, height, &format);
    if (rows) {
      // Written in the destination's own pixel layout: half floats for a half-float target, else
      // the format its pixels are read back in (half floats would not fit a smaller pixel).
      const MTLPixelFormat pixels = target->texture->pixelFormat();
      const int32_t written =
          pixels == MTLPixelFormatRGBA16Float ? int32_t(kTexFormatRGBAHalf) : MetalPixelFormatToTextureFormat(pixels);
      // A temporary in the destination's layout, so that the row and image sizes passed to
      // replaceRegion describe the texture's own pixels.
      OwnedImage converted(width, height, TextureFormat(written));
      DeviceConvertImage(converted, ImageView(width, height, width * GetBytesPerPixel(TextureFormat(format)),
                                              TextureFormat(format), rows));
      target->texture->replaceRegion({{0, 0, 0}, {uint64_t(width), uint64_t(height), 1}}, 0, 0, converted.GetPixels(),
                                     uint64_t(converted.GetRowBytes()),
                                     uint64_t(converted.GetRowBytes()) * uint64_t(height));
      FreeMemory(rows, kMemGfxDevice);
    }
    // The read-back committed this buffer, so it is replaced here; the GPU path above keeps its
    // buffer, which is still open for encoding.
    MTLRelease(m_CommandBuffer);
    m_CommandBuffer = nullptr;
    EnsureMetalCommandBuffer();
  }
  // Both paths have ended the encoder. The next draw opens a new pass, which loads the target
  // because of MarkLoadAfterReadback.
  m_PassState = kMetalPassNone;
  ForgetCachedState();
}

// --- Program libraries and the final blit --------------------------------------------------------

MTLLibrary* CompileMetalLibraryFromSource(MTLDevice* system, const char* text, size_t length) {
  if (!system || !text) return nullptr;
  // The text as ASCII, without a terminating zero that the length may count.
  std::string source(text, length);
  while (!source.empty() && source.back() == '\0') source.pop_back();
  MTLError* error = nullptr;
  // The caller owns the returned library and must release it; it is null when compilation fails.
  MTLLibrary* library = system->newLibraryWithSource(source, nullptr, &error);
  // Metal can report warnings through the error object and still deliver a library, so the
  // messages are logged and the library is returned either way.
  if (error) {
    PrintLog("%s\n%s\n\n", error->localizedDescription().empty() ? "<unknown>" : error->localizedDescription().c_str(),
             error->localizedFailureReason().c_str());
    PrintLinesToConsole(source.c_str());
  }
  return library;
}

// The array size includes the terminating zero. Text that outgrows it does not compile, so the
// number must be raised with the source; surplus zeros are stripped before compilation. Each
// vertex packs its position in xy and its texture coordinate in zw.
const char MetalBuiltinShaderSource[658] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct AppData {\n"
    "    float4 in_pos [[attribute(0)]];\n"
    "};\n"
    "struct VProgOutput {\n"
    "    float4 out_pos [[position]];\n"
    "    float2 texcoord;\n"
    "};\n"
    "struct FShaderOutput {\n"
    "    half4 frag_data [[color(0)]];\n"
    "};\n"
    "constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);\n"
    "vertex VProgOutput vprog(AppData input [[stage_in]]) {\n"
    "    VProgOutput out = { float4(input.in_pos.xy, 0, 1), input.in_pos.zw };\n"
    "    return out;\n"
    "}\n"
    "fragment FShaderOutput fshader(VProgOutput input [[stage_in]], texture2d<half> tex [[texture(0)]]) {\n"
    "    FShaderOutput out = { tex.sample(blit_tex_sampler, input.texcoord) };\n"
    "    return out;\n"
    "}\n";

// The target is not released: the state merely points at a surface owned elsewhere.
MetalFinalBlitState::~MetalFinalBlitState() {
  MTLRelease(vertexFunction);
  MTLRelease(fragmentFunction);
  MTLRelease(vertexBuffer);
  MTLRelease(indexBuffer);
  MTLRelease(pipeline);
  MTLRelease(vertexDescriptor);
}

// Call before DrawFinalBlitMetal, which draws to the target recorded here. Shaders and buffers are
// made once, and the pipeline again when the target's pixel format changes. The result tells
// whether the vertex function exists, not whether the pipeline could be made.
bool PrepareFinalBlitMetal(MetalFinalBlitState& state, GfxDeviceMetal& device, RenderSurfaceMetal* target) {
  MTLDevice* system = device.GetSystemDevice();
  if (!state.vertexFunction) {
    MTLLibrary* library =
        CompileMetalLibraryFromSource(system, MetalBuiltinShaderSource, sizeof MetalBuiltinShaderSource);
    if (library) {
      state.vertexFunction = library->newFunctionWithName("vprog");
      state.fragmentFunction = library->newFunctionWithName("fshader");
      library->release();
    }
    // The top left corner, -1, 1, takes texture coordinate 0, 0, so the source's first row lands
    // at the top of the target. The indices split the four corners into triangles 0, 1, 2 and 2,
    // 3, 0.
    const float vertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    state.vertexBuffer = system->newBufferWithBytes(vertices, sizeof vertices, 0);
    state.indexBuffer = system->newBufferWithBytes(indices, sizeof indices, 0);
    // This factory method returns an autoreleased object, unlike the "new" calls above, so it
    // needs its own retain to match the release in the destructor.
    state.vertexDescriptor = MTLRetain(MTLVertexDescriptor::vertexDescriptor());
    auto* attribute =
        device.GetMetalClass(kMetalVertexAttributeDescriptor)->allocAs<MTLVertexAttributeDescriptor>()->init();
    attribute->format = MTLVertexFormatFloat4;
    attribute->offset = 0;
    attribute->bufferIndex = 0;
    state.vertexDescriptor->setAttribute(0, attribute);
    attribute->release();
    auto* layout =
        device.GetMetalClass(kMetalVertexBufferLayoutDescriptor)->allocAs<MTLVertexBufferLayoutDescriptor>()->init();
    // Four floats of 4 bytes, the whole of one AppData vertex.
    layout->stride = 16;
    layout->stepFunction = MTLVertexStepFunctionPerVertex;
    layout->stepRate = 1;
    state.vertexDescriptor->setLayout(0, layout);
    layout->release();
  }
  // A pipeline is tied to the pixel format, not to the texture, so a new surface of the same
  // format just replaces the target. On the first call there is no earlier target and the pipeline
  // is built.
  if (state.target && state.target->texture && target && target->texture &&
      state.target->texture->pixelFormat() == target->texture->pixelFormat()) {
    state.target = target;
    return state.vertexFunction != nullptr;
  }
  auto* descriptor =
      device.GetMetalClass(kMetalRenderPipelineDescriptor)->allocAs<MTLRenderPipelineDescriptor>()->init();
  // These must match the pass that DrawFinalBlitMetal opens, which has one colour attachment with
  // a single sample and neither depth nor stencil.
  descriptor->depthAttachmentPixelFormat = descriptor->stencilAttachmentPixelFormat = MTLPixelFormatInvalid;
  descriptor->sampleCount = 1;
  auto* color = device.GetMetalClass(kMetalRenderPipelineColorAttachmentDescriptor)
                    ->allocAs<MTLRenderPipelineColorAttachmentDescriptor>()
                    ->init();
  color->pixelFormat = target && target->texture ? target->texture->pixelFormat() : MTLPixelFormatInvalid;
  color->blendingEnabled = false;
  descriptor->setColorAttachment(0, color);
  color->release();
  descriptor->setVertexFunction(state.vertexFunction);
  descriptor->setFragmentFunction(state.fragmentFunction);
  descriptor->setVertexDescriptor(state.vertexDescriptor);
  descriptor->setLabel("Final Blit");
  MTLError* error = nullptr;
  // The old pipeline goes first because its pointer is overwritten next; if creation fails, the
  // state holds none.
  MTLRelease(state.pipeline);
  state.pipeline = system->newRenderPipelineStateWithDescriptor(descriptor, &error);
  if (error)
    PrintLog("Metal: Error creating pipeline state: %s\n%s\n", error->localizedDescription().c_str(),
             error->localizedFailureReason().c_str());
  descriptor->release();
  state.target = target;
  return state.vertexFunction != nullptr;
}

// Encodes a separate pass into the current command buffer and leaves the commit to the caller. The
// device's own encoder is ended first, even if the checks then find nothing to draw to.
void DrawFinalBlitMetal(MetalFinalBlitState& state, GfxDeviceMetal& device, TextureID source) {
  device.EndEncoderForBlit();
  if (!state.target || !state.target->texture || !device.GetCurrentCommandBuffer()) return;
  auto* pass = device.GetMetalClass(kMetalRenderPassDescriptor)->allocAs<MTLRenderPassDescriptor>()->init();
  auto* attachment = device.GetMetalClass(kMetalRenderPassColorAttachmentDescriptor)
                         ->allocAs<MTLRenderPassColorAttachmentDescriptor>()
                         ->init();
  attachment->setTexture(state.target->texture);
  // The old contents need not be loaded, since the quad covers the whole target: a new encoder's
  // viewport spans the full attachment.
  attachment->loadAction = MTLLoadActionDontCare;
  attachment->storeAction = MTLStoreActionStore;
  pass->setColorAttachment(0, attachment);
  attachment->release();
  // Used and ended within this function, so the autoreleased reference is enough and the device's
  // m_Encoder is not involved.
  MTLRenderCommandEncoder* encoder = device.GetCurrentCommandBuffer()->renderCommandEncoderWithDescriptor(pass);
  pass->release();
  const MetalTextureRecord* record = device.FindTextureRecord(source);
  // Without a pipeline (it could not be made) the blit draws with none, as the kit would.
  if (state.pipeline) encoder->setRenderPipelineState(state.pipeline);
  encoder->setCullMode(MTLCullModeNone);
  // Slot 0 is the one named by the vertex descriptor's attribute and layout in
  // PrepareFinalBlitMetal.
  encoder->setVertexBuffer(state.vertexBuffer, 0, 0);
  // An unknown texture ID has no record and binds a null texture instead of stopping the blit.
  encoder->setFragmentTexture(record ? record->texture : nullptr, 0);
  if (!device.GetRasterizerDiscard())
    encoder->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, state.indexBuffer, 0);
  encoder->endEncoding();
}
