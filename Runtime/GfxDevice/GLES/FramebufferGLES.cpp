// Sections: FramebufferKeyGLES; GfxFramebufferGLES; ContextStatesGLES.

#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// Room for a label and its terminator: LabelFramebuffer keeps at most 127 characters of text.
constexpr int kLabelBufferSize = 128;

// An entry outside 1 to kGLESFormatCount - 1 answers false before the format table is read. The
// default surfaces zeroed by InitDefaultFramebuffer have entry 0, which is why Clear accepts a
// back buffer's stencil without relying on this test.
bool HasDepthAndStencil(const RenderSurfaceGLES* surface, const ApiGLES& api) {
  if (surface->formatEntry <= 0 || surface->formatEntry >= kGLESFormatCount) return false;
  const uint32_t flags = api.GetFormat(surface->formatEntry).flags;
  return (flags & kGLESFormatDepth) && (flags & kGLESFormatStencil);
}

bool HasDepthFormat(const RenderSurfaceGLES* surface, const ApiGLES& api) {
  if (surface->formatEntry <= 0 || surface->formatEntry >= kGLESFormatCount) return false;
  return (api.GetFormat(surface->formatEntry).flags & kGLESFormatDepth) != 0;
}

bool HasZeroSize(const RenderSurfaceBase* surface) { return surface->width == 0 || surface->height == 0; }

}  // namespace

// --- FramebufferKeyGLES --------------------------------------------------------------------------

FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const RenderTargetSetup& setup) {
  // The key holds texture IDs and renderbuffer names, not surface pointers, so two surfaces over
  // the same storage share one framebuffer.
  FramebufferKeyGLES key;
  int count = std::clamp(setup.colorCount, 0, kMaxColorSurfaces);
  // A single colour that is null or a placeholder counts as no colour, so both forms of a
  // depth-only setup share a key. With two or more colours the count stays, because slot i has to
  // keep matching GL_COLOR_ATTACHMENT0 + i.
  if (count == 1 && (!setup.color[0] || IsPlaceholderSurface(setup.color[0]))) count = 0;
  key.colorCount = static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    const RenderSurfaceGLES* color = AsGLES(setup.color[i]);
    if (!color) continue;
    key.colors[i] = {static_cast<uint32_t>(color->textureID.m_ID), color->buffer};
  }
  const RenderSurfaceGLES* depth = AsGLES(setup.depth);
  key.hasDepth = depth && !IsPlaceholderSurface(depth);
  if (key.hasDepth) {
    key.depthTexture = static_cast<uint32_t>(depth->textureID.m_ID);
    key.depthRenderbuffer = depth->buffer;
    key.stencilRenderbuffer = depth->stencilBuffer;
  }
  key.mipLevel = setup.mipLevel;
  key.cubeFace = setup.cubemapFace;
  return key;
}

bool FramebufferKeyGLES::UsesTexture(uint32_t texture) const {
  if (texture == 0) return false;
  for (uint32_t i = 0; i < colorCount; ++i)
    if (colors[i].texture == texture) return true;
  return hasDepth && depthTexture == texture;
}

bool FramebufferKeyGLES::UsesRenderbuffer(uint32_t renderbuffer) const {
  // Name 0 means no attachment. Without this test, destroying a surface that has no stencil buffer
  // would match every key whose renderbuffer fields are 0 and delete framebuffers that have
  // nothing to do with it.
  if (renderbuffer == 0) return false;
  for (uint32_t i = 0; i < colorCount; ++i)
    if (colors[i].renderbuffer == renderbuffer) return true;
  return hasDepth && (depthRenderbuffer == renderbuffer || stencilRenderbuffer == renderbuffer);
}

// Orders the framebuffer cache: two keys of which neither is less name the same framebuffer, so a
// field that changes what gets attached has to be compared here. The counts go first, so the loop
// reads only slots that both keys use.
bool operator<(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) {
  if (a.colorCount != b.colorCount) return a.colorCount < b.colorCount;
  for (uint32_t i = 0; i < a.colorCount; ++i) {
    if (a.colors[i].texture != b.colors[i].texture) return a.colors[i].texture < b.colors[i].texture;
    if (a.colors[i].renderbuffer != b.colors[i].renderbuffer)
      return a.colors[i].renderbuffer < b.colors[i].renderbuffer;
  }
  if (a.hasDepth != b.hasDepth) return a.hasDepth < b.hasDepth;
  // Here both keys agree on hasDepth; without depth the three names are not compared, so whatever
  // they hold cannot split the cache.
  if (a.hasDepth) {
    if (a.depthRenderbuffer != b.depthRenderbuffer) return a.depthRenderbuffer < b.depthRenderbuffer;
    if (a.depthTexture != b.depthTexture) return a.depthTexture < b.depthTexture;
    if (a.stencilRenderbuffer != b.stencilRenderbuffer) return a.stencilRenderbuffer < b.stencilRenderbuffer;
  }
  // The unsigned compare places face -1 (4294967295) after faces 0 to 5. Any order would serve the
  // map as long as it is consistent.
  if (a.mipLevel != b.mipLevel) return uint32_t(a.mipLevel) < uint32_t(b.mipLevel);
  return uint32_t(a.cubeFace) < uint32_t(b.cubeFace);
}

// A null colour gives a count of 0, which is how GetFramebufferForDepth asks for a depth-only
// framebuffer. Face -1 stands for no face; if the colour is a cube after all, GetFramebufferObject
// clamps it to face 0.
void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth) {
  std::memset(&setup, 0, sizeof(setup));
  setup.color[0] = color;
  setup.colorCount = color ? 1 : 0;
  setup.depth = depth;
  setup.mipLevel = 0;
  setup.cubemapFace = -1;
}

// --- GfxFramebufferGLES --------------------------------------------------------------------------

GfxFramebufferGLES::GfxFramebufferGLES(ApiGLES& api, GLESDeviceServices& services) : m_Api(api), m_Services(services) {
  std::memset(static_cast<void*>(&m_DefaultColor), 0, sizeof(m_DefaultColor));
  std::memset(static_cast<void*>(&m_DefaultDepth), 0, sizeof(m_DefaultDepth));
  // The setups point at the two default surfaces inside this object, so they are valid only while
  // it stays at its address.
  InitRenderTargetSetup(m_Requested, &m_DefaultColor, &m_DefaultDepth);
  m_Active = m_Pending = m_Requested;
}

GfxFramebufferGLES::~GfxFramebufferGLES() = default;

void GfxFramebufferGLES::InitDefaultFramebuffer(RenderSurfaceGLES** defaultColor, RenderSurfaceGLES** defaultDepth,
                                                GLuint framebuffer) {
  for (RenderSurfaceGLES* surface : {&m_DefaultColor, &m_DefaultDepth}) {
    // Size, format entry and GL names all become 0 here; the fields set below are the ones that
    // must not be. As both surfaces are rewritten in place, setups that point at them stay valid.
    std::memset(static_cast<void*>(surface), 0, sizeof(RenderSurfaceGLES));
    surface->samples = 1;
    surface->volumeDepth = 1;
    surface->dim = kTexDim2D;
    surface->backBuffer = 1;
  }
  m_DefaultColor.colorSurface = 1;
  InitRenderTargetSetup(m_Requested, &m_DefaultColor, &m_DefaultDepth);
  // kGLNameDeleted means the caller has no framebuffer to give, so one is looked up or built from
  // the default surfaces. Any other name is taken as given, and registering it makes later lookups
  // of the default setup return it instead of building an object.
  if (framebuffer == kGLNameDeleted) framebuffer = GetFramebufferObject(m_Requested);
  RegisterFramebuffer(m_Requested, framebuffer);
  m_DefaultFramebuffer = framebuffer;
  if (defaultColor) *defaultColor = &m_DefaultColor;
  if (defaultDepth) *defaultDepth = &m_DefaultDepth;
}

void GfxFramebufferGLES::SetDefaultSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth,
                                            GLuint framebuffer) {
  // The contents are copied into the members, so pointers held by m_Pending and m_Active go on
  // working and see the new surfaces.
  m_DefaultColor = color;
  m_DefaultDepth = depth;
  // Set after the copies, which overwrite the flag with the caller's value.
  m_DefaultColor.backBuffer = 1;
  m_DefaultDepth.backBuffer = 1;
  InitRenderTargetSetup(m_Requested, &m_DefaultColor, &m_DefaultDepth);
  RegisterFramebuffer(m_Requested, framebuffer);
  m_DefaultFramebuffer = framebuffer;
}

// An entry with an equal key is overwritten, and the name it held is not deleted.
void GfxFramebufferGLES::RegisterFramebuffer(const RenderTargetSetup& setup, GLuint framebuffer) {
  m_Cache[FramebufferKeyGLES::FromSetup(setup)] = framebuffer;
}

GLuint GfxFramebufferGLES::GetFramebufferForColor(RenderSurfaceBase* surface) {
  RenderTargetSetup setup;
  InitRenderTargetSetup(setup, surface, nullptr);
  return GetFramebufferObject(setup);
}

GLuint GfxFramebufferGLES::GetFramebufferForDepth(RenderSurfaceBase* surface) {
  RenderTargetSetup setup;
  InitRenderTargetSetup(setup, nullptr, surface);
  return GetFramebufferObject(setup);
}

// Returns the cached framebuffer for the setup's key, or builds one, attaching the surfaces and
// setting the draw buffers once, since both are state of the framebuffer object. Load and store
// actions are not part of the key, so setups differing only in those share the object.
GLuint GfxFramebufferGLES::GetFramebufferObject(const RenderTargetSetup& setup) {
  const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
  auto found = m_Cache.find(key);
  if (found != m_Cache.end()) return found->second;

  const GpuCapabilities& caps = m_Api.Caps();
  const GpuCapabilitiesGLES& gles = m_Api.GLES();
  const GLuint framebuffer = m_Api.GenFramebuffer();
  // The attachment calls act on the bound framebuffer, so the new one is bound for the building
  // and the previous one is put back at the end. SetupRenderTargets depends on this: the active
  // target stays bound until PrepareForDraw.
  const GLuint previous = m_Api.GetBoundFramebuffer(0);
  m_Api.BindFramebuffer(0, framebuffer);
  const GLenum target = gles.framebufferTargetForAttach ? gles.framebufferTargetForAttach : GL_FRAMEBUFFER;

  for (uint32_t i = 0; i < key.colorCount; ++i) {
    const RenderSurfaceGLES* color = AsGLES(setup.color[i]);
    // A skipped slot leaves a gap and does not shift the later ones: with a placeholder in slot 1
    // of three, attachments 0 and 2 are made and the draw buffers become attachment 0, GL_NONE,
    // attachment 2.
    if (!color || IsPlaceholderSurface(color)) continue;
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
    const GLuint texture = GetTextureGLName(color->textureID);
    if (texture == 0 || color->formatEntry == 0) {
      m_Api.gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, color->buffer);
      continue;
    }
    int level = setup.mipLevel;
    // The key keeps the level asked for, so a request for level 2 is cached under level 2 though
    // level 0 is attached. The warning therefore appears when the framebuffer is built, not at
    // each use.
    if (level != 0 && !caps.hasRenderToMipLevels) {
      WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
      level = 0;
    }
    if (color->dim == kTexDimCube) {
      // The six face enums are consecutive, so face 3 gives GL_TEXTURE_CUBE_MAP_NEGATIVE_Y. The
      // clamp turns -1, no face chosen, into the positive X face.
      const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(setup.cubemapFace, 0, 5));
      m_Api.gl.glFramebufferTexture2D(target, attachment, face, texture, level);
    } else if (color->samples > 1 && gles.hasMultisampleRenderToTexture && m_Api.gl.glFramebufferTexture2DMultisample) {
      // With this entry point the driver keeps the samples itself and resolves them into the
      // single-sampled texture, so no resolve blit is needed.
      m_Api.gl.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, texture, level, color->samples);
    } else {
      m_Api.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture, level);
    }
  }

  if (key.hasDepth) {
    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    // Stencil is attached only when the device has it and the surface's format carries both depth
    // and stencil.
    const bool stencilCounts = caps.hasStencil && HasDepthAndStencil(depth, m_Api);
    const GLuint texture = GetTextureGLName(depth->textureID);
    if (texture != 0) {
      m_Api.gl.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
      // A separate stencil renderbuffer wins over the stencil packed in the depth texture. When
      // neither can be used, renderbuffer 0 leaves the stencil point empty.
      if (depth->stencilBuffer != 0 && stencilCounts && caps.depthTextureStencilUsable) {
        m_Api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilBuffer);
      } else if (stencilCounts && caps.depthTextureStencilUsable) {
        m_Api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
      } else {
        m_Api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      }
    } else {
      m_Api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->buffer);
      // A packed depth and stencil renderbuffer goes to both points: buffer 7 with no separate
      // stencil buffer is attached as depth and as stencil. A format without stencil gives 0,
      // which detaches.
      const GLuint stencil = stencilCounts ? (depth->stencilBuffer ? depth->stencilBuffer : depth->buffer) : 0;
      m_Api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    }
  }

  if (key.colorCount > 0 && gles.hasDrawBuffers) {
    GLenum buffers[kMaxColorSurfaces];
    // GL ES allows entry i to be only attachment i or GL_NONE, so gaps are filled in and not
    // closed up.
    for (uint32_t i = 0; i < key.colorCount; ++i)
      buffers[i] = IsPlaceholderSurface(setup.color[i]) || !setup.color[i] ? GL_NONE : GL_COLOR_ATTACHMENT0 + i;
    m_Api.SetDrawBuffers(static_cast<int>(key.colorCount), buffers);
  } else if (key.colorCount == 0 && gles.needsNoneDrawBufferForDepthOnly) {
    // With no colour attached, these devices must be told that nothing is drawn to one.
    const GLenum none = GL_NONE;
    m_Api.SetDrawBuffers(1, &none);
  }

  if (gles.hasDebugLabel) LabelFramebuffer(framebuffer, key);

  m_Api.BindFramebuffer(0, previous);
  m_Cache[key] = framebuffer;
  return framebuffer;
}

// The framebuffer takes its attachments' label only when they all carry the same one. A single
// difference, the depth's included, leaves it unlabelled.
void GfxFramebufferGLES::LabelFramebuffer(GLuint framebuffer, const FramebufferKeyGLES& key) {
  char label[kLabelBufferSize];
  char other[kLabelBufferSize];
  auto read = [this](uint32_t textureId, GLuint renderbuffer, char* text) {
    GLsizei length = 0;
    const GLuint texture = GetTextureGLName(TextureID(static_cast<int32_t>(textureId)));
    // Storage-less attachments (the screen's depth stands in for a missing one) have no
    // label, and asking GL for the label of name 0 is an error.
    if (texture != 0) {
      m_Api.GetObjectLabel(kGLObjectTexture, texture, kLabelBufferSize, &length, text);
    } else if (renderbuffer != 0) {
      m_Api.GetObjectLabel(kGLObjectRenderbuffer, renderbuffer, kLabelBufferSize, &length, text);
    }
    // When there was nothing to ask, the length is still 0 and the text ends at its first byte.
    // The clamp keeps the terminator inside the buffer whatever length comes back.
    text[std::clamp<GLsizei>(length, 0, kLabelBufferSize - 1)] = '\0';
  };
  if (key.colorCount > 0) {
    read(key.colors[0].texture, key.colors[0].renderbuffer, label);
    for (uint32_t i = 1; i < key.colorCount; ++i) {
      read(key.colors[i].texture, key.colors[i].renderbuffer, other);
      if (std::strcmp(label, other) != 0) return;
    }
    if (key.hasDepth) {
      read(key.depthTexture, key.depthRenderbuffer, other);
      if (std::strcmp(label, other) != 0) return;
    }
  } else if (key.hasDepth) {
    read(key.depthTexture, key.depthRenderbuffer, label);
  } else {
    return;
  }
  if (label[0] != '\0') m_Api.SetObjectLabel(kGLObjectFramebuffer, framebuffer, 0, label);
}

// Records the next target without binding it: the switch waits for PrepareForDraw, so several
// calls in a row cost one bind. The framebuffer object itself is looked up or built at once, and
// its name returned.
GLuint GfxFramebufferGLES::SetupRenderTargets(const RenderTargetSetup& setup) {
  // Leaving the active target: attachments whose contents may be discarded.
  uint32_t discardMask = 0;
  bool discardDepth = false;
  for (int i = 0; i < std::clamp(m_Active.colorCount, 0, kMaxColorSurfaces); ++i) {
    RenderSurfaceBase* color = m_Active.color[i];
    if (color && color->storeAction == kSurfaceStoreDiscard) {
      discardMask |= 1u << i;
      // A discard request counts once. Left in place, it would throw away the contents again the
      // next time this surface is left.
      color->storeAction = kSurfaceStoreKeep;
    }
  }
  if (m_Active.depth && m_Active.depth->storeAction == kSurfaceStoreDiscard) {
    discardDepth = true;
    m_Active.depth->storeAction = kSurfaceStoreKeep;
  }
  // Invalidation acts on the bound framebuffer, so it has to come while the target being left is
  // still bound.
  if (discardMask || discardDepth) InvalidateAttachments(discardMask, discardDepth);

  // The new pending setup; missing or empty surfaces mean the back buffer.
  m_Pending = setup;
  // From here the first colour and the depth are not null, which the size read below depends on.
  if (!m_Pending.color[0] || HasZeroSize(m_Pending.color[0])) m_Pending.color[0] = &m_DefaultColor;
  if (m_Pending.colorCount < 1) m_Pending.colorCount = 1;
  if (!m_Pending.depth || HasZeroSize(m_Pending.depth)) m_Pending.depth = &m_DefaultDepth;
  m_PendingValid = true;
  // While this is set, SetViewport and SetScissor only store their rectangles, because the old
  // target is still the bound one.
  m_Dirty = true;

  // The viewport and scissor start as the whole target.
  const RectInt full{0, 0, m_Pending.color[0]->width, m_Pending.color[0]->height};
  // Rectangles set for the earlier target are dropped, so a caller wanting its own viewport or
  // scissor sets it after this call.
  m_RequestedViewport = full;
  m_RequestedScissor = full;

  // The framebuffer object for the setup, made once and cached.
  m_PendingFramebuffer = GetFramebufferObject(m_Pending);
  return m_PendingFramebuffer;
}

// Sets up again the requested (0), pending (1) or active (any other value) setup. With
// contentsNotNeeded its attachments are marked not to be loaded, which PrepareForDraw then turns
// into an invalidate or a clear.
GLuint GfxFramebufferGLES::SetupRenderTargetsOf(int which, bool contentsNotNeeded) {
  RenderTargetSetup setup = which == 0 ? m_Requested : which == 1 ? m_Pending : m_Active;
  if (contentsNotNeeded) {
    for (int i = 0; i < std::clamp(setup.colorCount, 0, kMaxColorSurfaces); ++i) {
      // The mark goes on the surface as well as the setup, because PrepareForDraw reads the
      // surface's action.
      if (setup.color[i]) setup.color[i]->loadAction = kSurfaceLoadDontCare;
      setup.colorLoadAction[i] = kSurfaceLoadDontCare;
    }
    if (setup.depth) setup.depth->loadAction = kSurfaceLoadDontCare;
    setup.depthLoadAction = kSurfaceLoadDontCare;
  }
  return SetupRenderTargets(setup);
}

// Makes the requested (0) or pending (any other value) setup active and binds its framebuffer at
// once. The pending one must have come through SetupRenderTargets, which fills
// m_PendingFramebuffer.
void GfxFramebufferGLES::BindSetup(int which) {
  if (which == 0) {
    m_Active = m_Requested;
    m_ActiveValid = true;
    m_BoundFramebuffer = m_DefaultFramebuffer;
  } else {
    m_Active = m_Pending;
    m_ActiveValid = m_PendingValid;
    m_BoundFramebuffer = m_PendingFramebuffer;
  }
  m_Api.BindFramebuffer(0, m_BoundFramebuffer);
  ApplyViewportAndScissor();
}

// Sends a rectangle to GL only when it differs from the last one sent. Viewport and scissor belong
// to the context, not the framebuffer, so the applied copies stay true across binds. Code that
// changes either in GL directly has to be followed by ForgetBinding.
void GfxFramebufferGLES::ApplyViewportAndScissor() {
  const RectInt& v = m_RequestedViewport;
  if (!(v == m_AppliedViewport)) {
    m_Api.gl.glViewport(v.x, v.y, v.width, v.height);
    m_AppliedViewport = v;
  }
  const RectInt& s = m_RequestedScissor;
  if (!(s == m_AppliedScissor)) {
    m_Api.gl.glScissor(s.x, s.y, s.width, s.height);
    m_AppliedScissor = s;
  }
}

void GfxFramebufferGLES::SetViewport(const RectInt& rect) {
  m_RequestedViewport = rect;
  // With a switch pending the rectangle belongs to a target not yet bound; BindSetup applies it
  // once that target is.
  if (!m_Dirty) ApplyViewportAndScissor();
}

void GfxFramebufferGLES::SetScissor(const RectInt& rect) {
  m_RequestedScissor = rect;
  if (!m_Dirty) ApplyViewportAndScissor();
}

// Must run before anything draws into the target. It returns at once unless a switch is pending,
// then binds the pending setup and uses up its load actions.
void GfxFramebufferGLES::PrepareForDraw() {
  if (!m_Dirty) return;
  // The pending setup becomes the active one.
  BindSetup(1);
  // Comes before the loop below queues this target's surfaces, so it meets those queued for
  // earlier targets and not the ones about to be drawn.
  m_Services.GeneratePendingMips();

  // What need not be loaded; surfaces whose mips follow their contents.
  uint32_t colorMask = 0;
  bool firstColorUnloaded = false;
  for (int i = 0; i < std::clamp(m_Active.colorCount, 0, kMaxColorSurfaces); ++i) {
    RenderSurfaceBase* color = m_Active.color[i];
    if (!color) continue;
    if (color->loadAction == kSurfaceLoadDontCare) {
      colorMask |= 1u << i;
      if (i == 0) firstColorUnloaded = true;
    }
    // The load action is used up here, having gone into colorMask. Otherwise the next bind of this
    // surface would throw away what is about to be drawn.
    color->loadAction = kSurfaceLoadKeep;
    m_Active.colorLoadAction[i] = kSurfaceLoadKeep;
    if ((color->flags & kSurfaceHasMipMaps) && (color->flags & kSurfaceAutoMipMaps))
      m_Services.AddPendingMipSurface(color);
  }
  bool depthUnloaded = false;
  if (m_Active.depth) {
    depthUnloaded = m_Active.depth->loadAction == kSurfaceLoadDontCare;
    m_Active.depth->loadAction = kSurfaceLoadKeep;
  }
  m_Active.depthLoadAction = kSurfaceLoadKeep;
  // Cleared before the clear below, so a PrepareForDraw reached from there would return at once.
  m_Dirty = false;

  // Attachments not loaded are invalidated or cleared, as the device prefers.
  const GpuCapabilitiesGLES& gles = m_Api.GLES();
  // The two preferences are independent. When both are set the invalidate has to come first, since
  // after the clear it would undo it.
  if (gles.invalidateUnloadedAttachments) InvalidateAttachments(colorMask, depthUnloaded);
  if (gles.clearUnloadedAttachments) {
    uint32_t flags = 0;
    if (firstColorUnloaded) flags |= kGfxClearColor;
    if (depthUnloaded) flags |= kGfxClearDepth | kGfxClearStencil;
    if (flags) {
      const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      m_Services.ClearTarget(flags, black, 1.0f, 0);
    }
  }
}

// Works from the pending setup, because PrepareForDraw makes that one active before anything is
// cleared.
void GfxFramebufferGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil) {
  RenderSurfaceBase* color0 = m_Pending.color[0];
  RenderSurfaceBase* depthSurface = m_Pending.depth;
  // The viewport has to cover the whole first colour. On a 1280 by 720 target a 640 by 360
  // viewport keeps the load actions, so PrepareForDraw still clears the unloaded contents.
  if (m_Api.GLES().clearUnloadedAttachments && m_FullTargetClearAllowed && color0 && m_RequestedViewport.x == 0 &&
      m_RequestedViewport.y == 0 && m_RequestedViewport.width == color0->width &&
      m_RequestedViewport.height == color0->height) {
    // The clear replaces what the pending clears of unloaded contents would do.
    color0->loadAction = kSurfaceLoadKeep;
    if (depthSurface) depthSurface->loadAction = kSurfaceLoadKeep;
  }
  // Has to follow the load action changes above, which it reads and uses up, and to precede
  // ClearTarget, which needs the new target bound. It runs even when no flag survives below.
  PrepareForDraw();
  uint32_t effective = 0;
  // Flags for missing or placeholder surfaces are dropped. Stencil also needs a format with
  // stencil, unless the surface is a back buffer.
  if ((flags & kGfxClearColor) && color0 && !IsPlaceholderSurface(color0)) effective |= kGfxClearColor;
  if ((flags & kGfxClearDepth) && depthSurface && !IsPlaceholderSurface(depthSurface)) effective |= kGfxClearDepth;
  if ((flags & kGfxClearStencil) && depthSurface && !IsPlaceholderSurface(depthSurface) &&
      (depthSurface->backBuffer || HasDepthAndStencil(AsGLES(depthSurface), m_Api)))
    effective |= kGfxClearStencil;
  if (effective) m_Services.ClearTarget(effective, color, depth, stencil);
}

// Tells GL that contents of the bound framebuffer are no longer needed; bit i of colorMask stands
// for colour slot i. Does nothing on a device without the call.
void GfxFramebufferGLES::InvalidateAttachments(uint32_t colorMask, bool depth) {
  if (!m_Api.GLES().hasInvalidateFramebuffer || !m_Api.gl.glInvalidateFramebuffer) return;
  const GLuint bound = m_Api.GetBoundFramebuffer(0);
  // Sized for the worst case: every colour slot plus depth and stencil.
  GLenum attachments[kMaxColorSurfaces + 2];
  GLsizei count = 0;
  for (int i = 0; i < kMaxColorSurfaces; ++i) {
    if (!(colorMask & (1u << i))) continue;
    // Framebuffer 0 takes GL_COLOR, GL_DEPTH and GL_STENCIL, while a framebuffer object takes
    // attachment points; mixing them is a GL error. Framebuffer 0 has a single colour, so one
    // entry serves any mask.
    if (bound == 0) {
      attachments[count++] = GL_COLOR;
      break;
    }
    // For example, mask 5 with depth lists colour attachments 0 and 2, then depth and stencil,
    // four entries in all.
    attachments[count++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
  }
  if (depth) {
    if (bound != 0) {
      attachments[count++] = GL_DEPTH_ATTACHMENT;
      attachments[count++] = GL_STENCIL_ATTACHMENT;
    } else if (HasDepthFormat(&m_DefaultDepth, m_Api)) {
      attachments[count++] = GL_DEPTH;
      attachments[count++] = GL_STENCIL;
    }
  }
  if (count > 0) m_Api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void GfxFramebufferGLES::InvalidateDefaultAtFrameEnd() {
  // The call acts on whatever is bound, hence the check that it is the default framebuffer. The
  // mask of 0 leaves out the colour, which is the picture to be shown.
  if (m_Api.GLES().hasInvalidateFramebuffer && m_Api.GetBoundFramebuffer(0) == m_DefaultFramebuffer)
    InvalidateAttachments(0, true);
}

void GfxFramebufferGLES::MarkSurfaceContentsUnneeded(RenderSurfaceBase* surface) {
  if (!surface) return;
  const bool attached = SetupUses(m_Pending, surface);
  // The discard is carried out when SetupRenderTargets leaves the target, so it is requested just
  // for a surface in the pending setup. For any other surface, keep also cancels an earlier
  // request.
  surface->storeAction = attached && m_Api.GLES().hasInvalidateFramebuffer ? kSurfaceStoreDiscard : kSurfaceStoreKeep;
  surface->loadAction = kSurfaceLoadDontCare;
}

bool GfxFramebufferGLES::SetupUses(const RenderTargetSetup& setup, const RenderSurfaceBase* surface) {
  // Without this, a null surface would match an empty slot.
  if (!surface) return false;
  for (int i = 0; i < std::clamp(setup.colorCount, 0, kMaxColorSurfaces); ++i)
    if (setup.color[i] == surface) return true;
  return setup.depth == surface;
}

bool GfxFramebufferGLES::RemoveFromSetup(RenderTargetSetup& setup, const RenderSurfaceBase* surface) {
  bool changed = false;
  int count = std::clamp(setup.colorCount, 0, kMaxColorSurfaces);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (setup.color[i] == surface) {
      changed = true;
      continue;
    }
    // Closes the gap and moves the actions along with their colours: removing B from A, B, C
    // leaves A, C with a count of 2 and slot 2 null.
    setup.color[kept] = setup.color[i];
    setup.colorLoadAction[kept] = setup.colorLoadAction[i];
    setup.colorStoreAction[kept] = setup.colorStoreAction[i];
    ++kept;
  }
  for (int i = kept; i < count; ++i) setup.color[i] = nullptr;
  setup.colorCount = kept;
  if (setup.depth == surface) {
    setup.depth = nullptr;
    changed = true;
  }
  return changed;
}

// Erases the entry, so the caller takes the next iterator beforehand. It also leaves another
// framebuffer bound, so the caller remembers the binding and restores it afterwards.
void GfxFramebufferGLES::DeleteCachedFramebuffer(Cache::iterator it) {
  const FramebufferKeyGLES& key = it->first;
  GLuint framebuffer = it->second;
  // The default framebuffer is not deleted here; its entry alone goes.
  if (framebuffer != 0 && framebuffer != m_DefaultFramebuffer) {
    m_Api.BindFramebuffer(0, framebuffer);
    for (uint32_t i = 0; i < key.colorCount; ++i)
      m_Api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    if (key.hasDepth) {
      m_Api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
      m_Api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    m_Api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
  }
  m_Cache.erase(it);
}

// Order matters: the framebuffers over the surface go first, then the setups are moved off it, and
// its storage is deleted last, when nothing here refers to it any more.
void GfxFramebufferGLES::OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, ContextStatesGLES* contextStates) {
  if (!surface) return;
  RenderSurfaceGLES* gles = AsGLES(surface);
  // No context's state nor the pending mip list keeps the surface.
  if (contextStates) contextStates->NotifySurfaceDestroyed(surface);
  m_Services.RemovePendingMipSurface(surface);

  // Every framebuffer built over the surface.
  const uint32_t texture = static_cast<uint32_t>(surface->textureID.m_ID);
  const GLuint previous = m_Api.GetBoundFramebuffer(0);
  bool previousAlive = true;
  for (auto it = m_Cache.begin(); it != m_Cache.end();) {
    const FramebufferKeyGLES& key = it->first;
    if (key.UsesTexture(texture) || key.UsesRenderbuffer(gles->buffer) || key.UsesRenderbuffer(gles->stencilBuffer)) {
      // Binding a deleted name would create a new, empty framebuffer in GL ES, so the default one
      // is bound instead if the previous one goes.
      if (it->second == previous) previousAlive = false;
      auto next = std::next(it);
      DeleteCachedFramebuffer(it);
      it = next;
    } else {
      ++it;
    }
  }
  m_Api.BindFramebuffer(0, previousAlive ? previous : m_DefaultFramebuffer);

  // A setup that used the surface is no longer valid.
  m_BoundFramebuffer = m_Api.GetBoundFramebuffer(0);
  const bool pendingUsed = SetupUses(m_Pending, surface);
  // The setup still holds the surface's pointer at this point; RestoreValidTarget replaces any
  // setup marked invalid.
  if (pendingUsed) m_PendingValid = false;
  if (SetupUses(m_Active, surface)) m_ActiveValid = false;
  if (pendingUsed) ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");

  // A valid target is bound again.
  RestoreValidTarget();

  // The surface's own storage.
  if (surface->textureID.IsValid()) m_Services.DeleteTexture(surface->textureID);
  DeleteRenderbuffer(m_Api, gles->buffer);
  DeleteRenderbuffer(m_Api, gles->stencilBuffer);
  // Zeroed so that the freed names cannot be deleted again or matched in a cache later, when GL
  // may have given them to another object.
  gles->buffer = 0;
  gles->stencilBuffer = 0;
}

// An invalid active setup is replaced by the pending one if that is valid, otherwise by the
// requested one. An invalid pending setup is replaced by the requested one, so both are usable on
// return.
void GfxFramebufferGLES::RestoreValidTarget() {
  if (!m_ActiveValid) {
    if (m_PendingValid) {
      BindSetup(1);
    } else {
      // Has to come before SetupRenderTargets, which reads the store actions of the active setup's
      // surfaces and would otherwise reach the destroyed one.
      BindSetup(0);
      SetupRenderTargets(m_Requested);
    }
  } else if (!m_PendingValid) {
    SetupRenderTargets(m_Requested);
  }
}

// For a context that is not current: framebuffer objects are not shared between contexts, so
// nothing can be deleted in GL now. The names are copied because the surface may be gone when
// ProcessPendingPurges uses them.
void GfxFramebufferGLES::RecordSurfaceDestroyedElsewhere(RenderSurfaceBase* surface) {
  if (!surface) return;
  if (RemoveFromSetup(m_Pending, surface)) m_PendingValid = false;
  if (RemoveFromSetup(m_Active, surface)) m_ActiveValid = false;
  if (surface->textureID.IsValid()) m_TexturesToPurge.push_back(static_cast<uint32_t>(surface->textureID.m_ID));
  const RenderSurfaceGLES* gles = AsGLES(surface);
  if (gles->buffer) m_RenderbuffersToPurge.push_back(gles->buffer);
  if (gles->stencilBuffer) m_RenderbuffersToPurge.push_back(gles->stencilBuffer);
}

// Needs this object's own context to be current. Until it runs, a new surface given a purged name
// would find the old framebuffer under its key.
void GfxFramebufferGLES::ProcessPendingPurges() {
  if (m_TexturesToPurge.empty() && m_RenderbuffersToPurge.empty()) return;
  const GLuint previous = m_Api.GetBoundFramebuffer(0);
  bool previousAlive = true;
  for (auto it = m_Cache.begin(); it != m_Cache.end();) {
    const FramebufferKeyGLES& key = it->first;
    bool uses = false;
    for (uint32_t texture : m_TexturesToPurge) uses = uses || key.UsesTexture(texture);
    for (uint32_t renderbuffer : m_RenderbuffersToPurge) uses = uses || key.UsesRenderbuffer(renderbuffer);
    if (!uses) {
      ++it;
      continue;
    }
    if (it->second == previous) previousAlive = false;
    auto next = std::next(it);
    DeleteCachedFramebuffer(it);
    it = next;
  }
  // The deletions changed the binding, so it is restored, or replaced by the default when the
  // previous framebuffer was among those deleted.
  m_Api.BindFramebuffer(0, previousAlive ? previous : m_DefaultFramebuffer);
  m_BoundFramebuffer = m_Api.GetBoundFramebuffer(0);
  m_TexturesToPurge.clear();
  m_RenderbuffersToPurge.clear();
}

// For when GL's state may have changed behind this object. The real binding is read back, and the
// -1 rectangles differ from any real one, so the next apply sends both viewport and scissor.
void GfxFramebufferGLES::ForgetBinding() {
  m_Dirty = true;
  m_BoundFramebuffer = static_cast<GLuint>(m_Api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING));
  m_AppliedViewport = {-1, -1, -1, -1};
  m_AppliedScissor = {-1, -1, -1, -1};
}

void GfxFramebufferGLES::ResetAfterContextChange() {
  // Comes first, because RestoreValidTarget may bind the default setup. Passing the known name
  // registers it again under the key of the reset surfaces.
  InitDefaultFramebuffer(nullptr, nullptr, m_DefaultFramebuffer);
  ForgetBinding();
  RestoreValidTarget();
  ProcessPendingPurges();
}

// Forgets the names without deleting them in GL, as InvalidateAll calls this for each record
// whichever context is current.
void GfxFramebufferGLES::ReleaseAll() {
  m_Cache.clear();
  m_PendingFramebuffer = 0;
  m_BoundFramebuffer = 0;
}

// --- ContextStatesGLES ---------------------------------------------------------------------------

ContextStatesGLES::ContextStatesGLES(ApiGLES& api, GLESDeviceServices& services) : m_Api(api), m_Services(services) {}

ContextStatesGLES::~ContextStatesGLES() {
  for (auto& [key, record] : m_Records) DeleteWithLabel(record.framebuffer, kMemGfxDevice);
  m_Records.clear();
}

GfxFramebufferGLES& ContextStatesGLES::Activate(void* contextKey) {
  // kMainContextKey stands for the first context activated, or for the one current in GL while
  // there is none yet.
  if (reinterpret_cast<uintptr_t>(contextKey) == kMainContextKey)
    contextKey = m_MainKey ? m_MainKey : EngineGetCurrentGLContext();
  if (!m_Current || contextKey != m_CurrentKey) {
    auto it = m_Records.find(contextKey);
    if (it == m_Records.end()) {
      Record record;
      record.framebuffer = NewWithLabel<GfxFramebufferGLES>(kMemGfxDevice, m_Api, m_Services);
      // Generating reserves a name but makes no vertex array until the first bind, a case
      // GetVertexArray handles.
      record.vertexArray = m_Api.GLES().hasVertexArrayObjects ? m_Api.GenVertexArray() : 0;
      it = m_Records.emplace(contextKey, record).first;
    }
    m_CurrentKey = contextKey;
    m_Current = &it->second;
    if (!m_Main) {
      m_Main = m_Current;
      m_MainKey = contextKey;
    }
  }
  // Runs even when the key has not changed, so activating the same context again also resets the
  // cached state.
  m_Api.ResetState(this);
  return *m_Current->framebuffer;
}

// The records stay, emptied, and a later Activate with the same key uses them again. As m_Main is
// cleared too, the next context activated becomes the main one.
void ContextStatesGLES::InvalidateAll() {
  for (auto& [key, record] : m_Records) {
    record.framebuffer->ReleaseAll();
    record.vertexArray = 0;
  }
  m_Api.BindVertexArray(0);
  m_Current = nullptr;
  m_CurrentKey = nullptr;
  m_Main = nullptr;
  m_MainKey = nullptr;
}

// Returns a usable vertex array for the current context, 0 when there is none or the device lacks
// them. It may leave the array bound as a side effect of the check.
GLuint ContextStatesGLES::GetVertexArray() {
  if (!m_Current) return 0;
  if (m_Api.GLES().hasVertexArrayObjects &&
      (m_Current->vertexArray == 0 || !m_Api.IsVertexArray(m_Current->vertexArray))) {
    // A name that was generated but never bound is not yet a vertex array.
    if (m_Current->vertexArray != 0) {
      m_Api.BindVertexArray(m_Current->vertexArray);
      if (m_Api.IsVertexArray(m_Current->vertexArray)) return m_Current->vertexArray;
    }
    // Reached when the record has no name, or when binding did not turn its name into a vertex
    // array.
    m_Current->vertexArray = m_Api.GenVertexArray();
  }
  return m_Current->vertexArray;
}

GLuint ContextStatesGLES::GetDefaultFramebuffer() const {
  return m_Current ? m_Current->framebuffer->GetDefaultFramebuffer() : 0;
}

void ContextStatesGLES::NotifySurfaceDestroyed(RenderSurfaceBase* surface) {
  for (auto& [key, record] : m_Records)
    if (&record != m_Current) record.framebuffer->RecordSurfaceDestroyedElsewhere(surface);
}
