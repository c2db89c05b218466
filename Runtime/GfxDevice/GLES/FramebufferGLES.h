#pragma once
// The framebuffer state of one GL context: one framebuffer object per distinct attachment
// set (cached), the requested, pending and active render-target setups, viewport and scissor,
// lazy binding, and the tile-renderer rules for attachments whose contents are not needed.
// GL framebuffers and vertex arrays are not shared between contexts, so the device keeps one
// state per platform context in ContextStatesGLES.

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
class ContextStatesGLES;

/// What identifies a framebuffer object: the attached storage, the mip level and the face.
struct FramebufferKeyGLES {
  struct Color {
    uint32_t texture;
    uint32_t renderbuffer;
  };
  uint32_t colorCount = 0;
  Color colors[kMaxColorSurfaces] = {};
  bool hasDepth = false;
  uint32_t depthTexture = 0;
  uint32_t depthRenderbuffer = 0;
  uint32_t stencilRenderbuffer = 0;
  int32_t mipLevel = 0;
  int32_t cubeFace = -1;

  static FramebufferKeyGLES FromSetup(const RenderTargetSetup& setup);
  /// Whether a texture id (non-zero) or renderbuffer (non-zero) is part of the key.
  bool UsesTexture(uint32_t texture) const;
  bool UsesRenderbuffer(uint32_t renderbuffer) const;
  friend bool operator<(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b);
};

class GfxFramebufferGLES {
 public:
  GfxFramebufferGLES(ApiGLES& api, GLESDeviceServices& services);
  ~GfxFramebufferGLES();
  GfxFramebufferGLES(const GfxFramebufferGLES&) = delete;
  GfxFramebufferGLES& operator=(const GfxFramebufferGLES&) = delete;

  /// Resets the default surfaces (screen records of size 0) and makes them the requested
  /// setup; `framebuffer` kGLNameDeleted builds a framebuffer object for them.
  void InitDefaultFramebuffer(RenderSurfaceGLES** defaultColor, RenderSurfaceGLES** defaultDepth, GLuint framebuffer);
  /// Copies the platform's back-buffer records and makes `framebuffer` the default one.
  void SetDefaultSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth, GLuint framebuffer);
  /// Makes `setup` pending (bound at the next draw, clear or read-back); answers its
  /// framebuffer object.
  GLuint SetupRenderTargets(const RenderTargetSetup& setup);
  /// which 0 requested, 1 pending, 2 active; with contentsNotNeeded the surfaces' and the
  /// setup's load actions become 2 first.
  GLuint SetupRenderTargetsOf(int which, bool contentsNotNeeded);
  /// The cached framebuffer object of a setup, created on first use.
  GLuint GetFramebufferObject(const RenderTargetSetup& setup);
  GLuint GetFramebufferForColor(RenderSurfaceBase* surface);
  GLuint GetFramebufferForDepth(RenderSurfaceBase* surface);
  void RegisterFramebuffer(const RenderTargetSetup& setup, GLuint framebuffer);
  /// which 0 requested, 1 pending: makes it active, binds it and applies viewport and scissor.
  void BindSetup(int which);

  void SetViewport(const RectInt& rect);
  void SetScissor(const RectInt& rect);
  /// Binds the pending setup when it changed, regenerates pending mips and handles the
  /// attachments whose contents need not be loaded.
  void PrepareForDraw();
  /// flags bit 0 colour, bit 1 depth, bit 2 stencil.
  void Clear(uint32_t flags, const float color[4], float depth, int stencil);

  void InvalidateAttachments(uint32_t colorMask, bool depth);
  void InvalidateDefaultAtFrameEnd();
  void MarkSurfaceContentsUnneeded(RenderSurfaceBase* surface);

  /// Forgets every framebuffer that uses the surface, falls back to a valid target and
  /// deletes the surface's GL storage; other contexts purge theirs when they become current.
  void OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, ContextStatesGLES* contextStates);
  void RecordSurfaceDestroyedElsewhere(RenderSurfaceBase* surface);
  void ProcessPendingPurges();

  void ForgetBinding();
  void ResetAfterContextChange();
  /// Empties the cache without GL calls (the objects went with the context).
  void ReleaseAll();

  const RenderTargetSetup& GetRequestedSetup() const { return m_Requested; }
  const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
  const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
  GLuint GetPendingFramebuffer() const { return m_PendingFramebuffer; }
  GLuint GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
  GLuint GetBoundFramebuffer() const { return m_BoundFramebuffer; }
  RenderSurfaceGLES* GetDefaultColorSurface() { return &m_DefaultColor; }
  RenderSurfaceGLES* GetDefaultDepthSurface() { return &m_DefaultDepth; }
  bool IsPendingValid() const { return m_PendingValid; }
  bool IsActiveValid() const { return m_ActiveValid; }
  bool IsDirty() const { return m_Dirty; }
  size_t GetCachedFramebufferCount() const { return m_Cache.size(); }
  const RectInt& GetAppliedViewport() const { return m_AppliedViewport; }
  void SetFullTargetClearAllowed(bool allowed) { m_FullTargetClearAllowed = allowed; }

 private:
  using Cache = std::map<FramebufferKeyGLES, GLuint, std::less<FramebufferKeyGLES>,
                         StlAllocator<std::pair<const FramebufferKeyGLES, GLuint>, kMemGfxDevice>>;

  void ApplyViewportAndScissor();
  void RestoreValidTarget();
  void DeleteCachedFramebuffer(Cache::iterator it);
  void LabelFramebuffer(GLuint framebuffer, const FramebufferKeyGLES& key);
  static bool SetupUses(const RenderTargetSetup& setup, const RenderSurfaceBase* surface);
  static bool RemoveFromSetup(RenderTargetSetup& setup, const RenderSurfaceBase* surface);

  ApiGLES& m_Api;
  GLESDeviceServices& m_Services;
  Cache m_Cache;
  RenderTargetSetup m_Requested{};
  RenderTargetSetup m_Active{};
  RenderTargetSetup m_Pending{};
  GLuint m_PendingFramebuffer = 0;
  GLuint m_BoundFramebuffer = 0;
  RectInt m_AppliedViewport{-1, -1, -1, -1};
  RectInt m_AppliedScissor{-1, -1, -1, -1};
  RectInt m_RequestedViewport{};
  RectInt m_RequestedScissor{};
  bool m_PendingValid = false;
  bool m_ActiveValid = false;
  bool m_Dirty = false;
  bool m_FullTargetClearAllowed = true;
  GLuint m_DefaultFramebuffer = 0;
  RenderSurfaceGLES m_DefaultColor{};
  RenderSurfaceGLES m_DefaultDepth{};
  dynamic_array<uint32_t> m_TexturesToPurge = dynamic_array<uint32_t>(kMemGfxDevice);
  dynamic_array<uint32_t> m_RenderbuffersToPurge = dynamic_array<uint32_t>(kMemGfxDevice);
};

/// Zeroes the setup and makes `color` (or none) its only colour surface with `depth`, mip 0
/// and no face.
void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);

/// One framebuffer state and vertex array per platform context.
class ContextStatesGLES {
 public:
  /// The key that stands for the main context.
  static constexpr uintptr_t kMainContextKey = 1;

  ContextStatesGLES(ApiGLES& api, GLESDeviceServices& services);
  /// Frees the records (their GL objects go with their contexts).
  ~ContextStatesGLES();
  ContextStatesGLES(const ContextStatesGLES&) = delete;
  ContextStatesGLES& operator=(const ContextStatesGLES&) = delete;

  /// Makes the context's record current (created on first use; the first is the main one)
  /// and resets ApiGLES's cached state for it.
  GfxFramebufferGLES& Activate(void* contextKey);
  /// Context loss: every record forgets its framebuffers, and no record is current.
  void InvalidateAll();
  GfxFramebufferGLES* GetFramebufferState() const { return m_Current ? m_Current->framebuffer : nullptr; }
  /// The current context's vertex array (made again when GL no longer knows it).
  GLuint GetVertexArray();
  GLuint GetDefaultFramebuffer() const;
  /// Records the destruction for every context but the current one.
  void NotifySurfaceDestroyed(RenderSurfaceBase* surface);
  size_t GetContextCount() const { return m_Records.size(); }
  void* GetCurrentKey() const { return m_CurrentKey; }
  void* GetMainKey() const { return m_MainKey; }

 private:
  struct Record {
    GfxFramebufferGLES* framebuffer;
    GLuint vertexArray;
  };
  using RecordMap =
      std::map<void*, Record, std::less<void*>, StlAllocator<std::pair<void* const, Record>, kMemGfxDevice>>;

  ApiGLES& m_Api;
  GLESDeviceServices& m_Services;
  RecordMap m_Records;
  void* m_CurrentKey = nullptr;
  Record* m_Current = nullptr;
  void* m_MainKey = nullptr;
  Record* m_Main = nullptr;
};
