#pragma once
// A camera's image filters: callbacks that read the rendered picture from a source texture and
// write a processed one into a destination, kept in component order in two lists (after opaque
// geometry, and at the end), run as a chain through temporary render textures so that the last
// filter writes the camera's real target. Graphics::Blit draws a texture through a material's
// passes on a unit quad; BlitToTarget copies with the built-in "Hidden/BlitCopy" material.
// Main thread.

#include <cstdint>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

class ImageFilters {
 public:
  ImageFilters() = default;
  ImageFilters(const ImageFilters&) = delete;
  ImageFilters& operator=(const ImageFilters&) = delete;
  /// Gives the temporary targets back.
  ~ImageFilters();

  void AddImageFilter(const ImageFilter& filter);
  void RemoveImageFilter(Object* context, ImageFilterFunction callback);
  /// Acquires temporary A (with depth) and B for a render that uses filters (or when forced).
  void Prepare(bool force, bool hdr, int32_t antiAliasing);
  /// Runs one list: the after-opaque one or the final one into the final target (none: the
  /// back buffer).
  void DoRender(Object* finalTarget, uint32_t modeFlags, bool afterOpaquePass, bool intermediate, bool hdr);

  /// The texture that receives the camera's picture before the filters.
  Object* GetSourceTarget(uint32_t modeFlags, bool intermediate) const;
  Object* GetTemporaryA() const { return m_TemporaryA; }
  Object* GetTemporaryB() const { return m_TemporaryB; }
  Object* GetLastTarget() const { return m_LastTarget; }
  bool IsEmpty() const { return m_AfterOpaque.empty() && m_Final.empty(); }
  const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
  const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_Final; }
  /// Gives temporaries A and B back to the pool.
  void ReleaseTemporaries();

 private:
  bool AnyAfterOpaqueConvertsToLDR() const;

  dynamic_array<ImageFilter> m_AfterOpaque = dynamic_array<ImageFilter>(kMemRenderer);
  dynamic_array<ImageFilter> m_Final = dynamic_array<ImageFilter>(kMemRenderer);
  Object* m_TemporaryA = nullptr;
  Object* m_TemporaryB = nullptr;
  Object* m_LastTarget = nullptr;
};

/// The filter being run, for the code that sets render targets.
struct ImageFilterRunState {
  bool insideFilter = false;
  Object* currentSource = nullptr;
  Object* currentFinalTarget = nullptr;
};
const ImageFilterRunState& GetImageFilterRunState();

namespace Graphics {
/// Draws the source through the material into the destination: every pass with pass -1, else
/// the one pass; an invalid pass logs an error and draws nothing.
void Blit(Object* source, Object* destination, Object& material, int32_t pass, bool setTarget, int32_t cubeFace,
          float scaleX = 1.0f, float scaleY = 1.0f, float offsetX = 0.0f, float offsetY = 0.0f);
}  // namespace Graphics

/// Copies with the blit-copy material.
void BlitToTarget(Object* source, Object* destination);
/// Draws the unit square as one quad with texture coordinates 0..1.
void DrawUnitQuad();
/// Forgets the blit-copy material (shut-down).
void ReleaseBlitMaterial();
