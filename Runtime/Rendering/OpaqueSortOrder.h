#pragma once
// The one order of opaque draws that forward rendering, the light pre-pass and deferred shading
// share. Within a sorting layer and queue it groups draws by lightmaps, static batch and material,
// so consecutive draws share their state; the distance (nearer first) only breaks ties, unless the
// camera asks for coarse front-to-back buckets first.
//
// The order, first difference deciding:
//   sorting layer key, queue, [first pass of its object first], [distance bucket], lightmaps,
//   static batch (larger first), [shader], material, [pass index], distance (nearer first),
//   canvas key (larger first), [record index]
// The bracketed keys are what a path's options and pass keys add; the paths differ only there.

#include <cstdint>

#include "Runtime/Rendering/RenderObjectData.h"

/// Where one render path's opaque order differs from the others.
struct OpaqueSortOptions {
  /// Coarse near-first buckets of the distance before the state keys: fewer hidden pixels shaded
  /// where the GPU does not reject them itself (`IsOpaqueSortFrontToBack`).
  bool frontToBack = false;
  /// The shader's id before the material's: forward sorts every pass of an object on its own,
  /// so passes of one shader's programs follow each other; pre-pass and deferred draw one pass
  /// per record and order by material alone.
  bool shaderBeforeMaterial = false;
};

/// The keys of one pass of a record, for a path that sorts passes rather than records (forward);
/// a record compared whole takes the zero keys, which never decide.
struct OpaquePassKeys {
  /// The first accepted pass of its object: every object's first pass before any additive one.
  bool firstPass = false;
  int32_t passIndex = 0;
  /// The record's index in its list: the last key, so the unstable job sort makes one order.
  int32_t recordIndex = 0;
};

/// Whether `a` draws before `b`.
bool CompareOpaqueRenderObjects(const OpaqueSortOptions& options, const RenderObjectData& a, const RenderObjectData& b,
                                const OpaquePassKeys& passA = {}, const OpaquePassKeys& passB = {});

/// The camera's opaque sort mode as a front-to-back flag: mode 1 on, other non-zero modes off,
/// mode 0 (every camera's default) on unless the device sets `glesTargetFlag` (tile renderers
/// reject hidden pixels themselves; the OpenGL ES and the Metal device both set it).
inline bool IsOpaqueSortFrontToBack(int32_t opaqueSortMode, bool glesTargetFlag) {
  return opaqueSortMode == 1 || (opaqueSortMode == 0 && !glesTargetFlag);
}
