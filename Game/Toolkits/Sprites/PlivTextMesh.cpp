/*
 * Turns a string, a font and style settings into a text mesh, four vertices per glyph. Setters
 * record what changed as dirty flags, and the first change on a clean component queues it with the
 * update dispatcher. The pending pass then does the least work that covers the flags: a full
 * rebuild with new arrays, a layout rewrite into the existing arrays, or a recolouring. Wrapping
 * runs before geometry is prepared, since the geometry is laid out from the wrapped text. The
 * vertex arrays are kept between passes, so their sizes must match the mesh and the glyph limit.
 */
#include "Game/Toolkits/Sprites/PlivTextMesh.h"

#include <string>

#include "Game/Toolkits/Sprites/PlivCamera.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Transform.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
constexpr char16_t kLineBreak = 10;
constexpr char16_t kCaret = u'^';
bool Has(PlivTextDirtyFlags flags, PlivTextDirtyFlags bit) { return (int32_t(flags) & int32_t(bit)) != 0; }
}  // namespace

void PlivTextMesh::Ctor() {
  wrappedText = MakeManagedString("");
  legacyText = MakeManagedString("");
  legacyTopColor = legacyBottomColor = VE::Color{1, 1, 1, 1};
  legacyAnchor = 6;
  legacyScale = VE::Vector3{1, 1, 1};
  legacyMaxGlyphs = 16;
  settings = RuntimeApi::New<PlivTextMeshSettings>();
  // Changes before Awake do not queue the component: Awake builds anyway.
  dirtyFlags = PlivTextDirtyFlags::Buffers;
}

// A null font raises before anything is stored, so the old font stays in place. The resolved font
// is updated at once, because ApplyFontMaterial reads its material without waiting for the queued
// pass.
void PlivTextMesh::set_Font(PlivFontData* value) {
  MigrateSettings();
  if (!value) RuntimeApi::RaiseNullReferenceException();
  settings->font = value;
  resolvedFont = value->Resolve();
  MarkDirty(PlivTextDirtyFlags::Layout);
  ApplyFontMaterial();
}

void PlivTextMesh::set_GradientIndex(int32_t value) {
  MigrateSettings();
  if (!settings->font) RuntimeApi::RaiseNullReferenceException();
  const int32_t slots = settings->font->gradientSlots;
  // Wraps an index past the end: with 4 slots, 5 becomes 1. The zero test avoids a division by
  // zero for fonts without slots.
  settings->gradientIndex = slots == 0 ? value : value % slots;
  MarkDirty(PlivTextDirtyFlags::Layout);
}

void PlivTextMesh::set_SortingOrder(int32_t value) {
  VE::Renderer* renderer = CachedRenderer();
  if (renderer->get_sortingOrder() == value) return;
  settings->layerOrder = value;
  renderer->set_sortingOrder(value);
}

// Flags accumulate until a pass clears them. Queuing only on the change from clean to dirty means
// that setting font, text and colour in one go queues the component once.
void PlivTextMesh::MarkDirty(PlivTextDirtyFlags flags) {
  const bool wasClean = dirtyFlags == PlivTextDirtyFlags::None;
  dirtyFlags = PlivTextDirtyFlags(int32_t(dirtyFlags) | int32_t(flags));
  // A component whose last apply found no font is no longer queued: it queues again, so that a
  // font assigned afterwards is applied.
  if (wasClean || waitingForFont) {
    waitingForFont = false;
    PlivUpdateDispatcher::QueueTextMesh(this);
  }
}

// Copies the old flat fields into the settings object once; version 1 marks it done. Setters call
// this before writing, because a later migration would overwrite their new value with the legacy
// one.
void PlivTextMesh::MigrateSettings() {
  if (settings && settings->formatVersion == 1) return;
  if (!settings) {
    // Stored before the settings object existed (or made without the constructor).
    settings = RuntimeApi::New<PlivTextMeshSettings>();
  }
  settings->font = legacyFont;
  settings->text = legacyText ? legacyText : MakeManagedString("");
  settings->topColor = legacyTopColor;
  settings->bottomColor = legacyBottomColor;
  settings->useBottomColor = legacyUseBottomColor;
  settings->gradientIndex = legacyGradientIndex;
  settings->anchor = legacyAnchor;
  settings->scale = legacyScale;
  settings->applyKerning = legacyApplyKerning;
  settings->maxGlyphs = legacyMaxGlyphs;
  settings->inlineStyles = legacyInlineStyles;
  settings->wrapEnabled = legacyWrapEnabled;
  settings->wrapWidth = legacyWrapWidth;
  settings->letterSpacing = legacyLetterSpacing;
  settings->lineGap = legacyLineGap;
  settings->formatVersion = 1;
}

// Breaks lines greedily, at the last space where possible and inside a word otherwise. The source
// comes back unchanged when wrapping is off, the width is zero, or there is no usable font.
ManagedString* PlivTextMesh::WrapText(ManagedString* source) {
  RefreshFont();
  PlivTextMeshSettings* s = settings;
  PlivFontData* f = resolvedFont;
  if (!s->wrapEnabled || s->wrapWidth == 0 || !f || (f->texelExtent.x == 0 && f->texelExtent.y == 0)) return source;
  // The wrap width is stored in font texels: a width of 100 with a texel extent of 0.05 gives a
  // limit of 5 units.
  const float limit = f->texelExtent.x * float(s->wrapWidth);
  const float sx = s->scale.x;
  const int32_t length = source->GetLength();
  const char16_t* chars = source->GetChars();
  std::u16string out;
  out.reserve(size_t(length));
  float width = 0, widthAtSpace = 0;
  int32_t outAtBreak = -1, sourceAtBreak = -1;
  bool skip = false;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = chars[i];
    if (skip) {
      skip = false;
      continue;
    }
    if (s->inlineStyles && c == kCaret && i + 1 < length) {
      if (chars[i + 1] != kCaret) {
        const int32_t end = std::min(length, i + 2 + PlivTextGeometry::StyleCommandLength(chars[i + 1]));
        // A style command is copied whole and adds no width, so no break can fall inside it. The
        // min keeps a command cut off by the end of the text from reading past it.
        out.append(chars + i, chars + end);
        i = end - 1;
        continue;
      }
      // For a doubled caret both characters stay in the output, but one width is counted: this
      // push is the first, the normal path below adds the second, and skip drops the repeat from
      // the source.
      out.push_back(kCaret);
      skip = true;
    }
    if (c == kLineBreak) {
      outAtBreak = int32_t(out.size());
      // Clearing widthAtSpace stops a later overflow from rewinding across this line break.
      width = widthAtSpace = 0;
      sourceAtBreak = i;
      out.push_back(kLineBreak);
      continue;
    }
    PlivGlyph* g = f->GlyphFor(c);
    if (!g) continue;
    const float advance = (g->advanceWidth + s->letterSpacing) * sx;
    // What the font draws: characters it lacks become code 0.
    const char16_t drawn = char16_t(f->ResolvedCode(c));
    if (c == u' ') {
      width += advance;
      outAtBreak = int32_t(out.size());
      widthAtSpace = width;
      sourceAtBreak = i;
      out.push_back(u' ');
      continue;
    }
    // Tests the glyph's right corner rather than its advance, so trailing letter spacing alone
    // does not force a wrap.
    if (width + g->cornerB.x * sx > limit) {
      // Rewinds to the last space on this line. With limit 10 and every advance and corner 3, "aa
      // bb" reaches 9 after the space; the first b would end at 12, so the output is cut back to
      // "aa ", a break is added, and reading resumes at that b.
      if (widthAtSpace > 0) {
        out.resize(size_t(outAtBreak + 1));
        out.push_back(kLineBreak);
        width = widthAtSpace = 0;
        i = sourceAtBreak;
        skip = false;
        continue;
      }
      // No space to return to: the word is split, and this glyph opens the new line with its own
      // advance.
      out.push_back(kLineBreak);
      width = advance;
    } else {
      width += advance;
    }
    out.push_back(drawn);
  }
  return RuntimeApi::NewStringFromUTF16(out.data(), out.size());
}

void PlivTextMesh::ApplyFontMaterial() {
  VE::Renderer* renderer = CachedRenderer();
  if (!renderer) RuntimeApi::RaiseNullReferenceException();
  // Compares first, so the renderer's material is assigned only when it differs.
  if (VE::Object::OperatorNotEqual(renderer->get_sharedMaterial(), resolvedFont->materialCopy))
    renderer->set_material(resolvedFont->materialCopy);
}

// Builds at once instead of queuing. Flags end up clear even without a font, so assigning one
// later counts as a first change and queues the component.
void PlivTextMesh::Awake() {
  MigrateSettings();
  if (settings->font) resolvedFont = settings->font->Resolve();
  dirtyFlags = PlivTextDirtyFlags::Buffers;
  if (settings->font) {
    BuildMesh();
    ApplyFontMaterial();
  }
  dirtyFlags = PlivTextDirtyFlags::None;
}

// Destroys the mesh the filter currently holds, then clears the filter so it does not keep a
// destroyed object.
void PlivTextMesh::OnDestroy() {
  if (!meshFilter) meshFilter = GetComponentGeneric<VE::MeshFilter>();
  if (!Present(meshFilter)) return;
  mesh = meshFilter->get_sharedMesh();
  if (Present(mesh)) {
    VE::Object::DestroyImmediate(mesh, true);
    meshFilter->set_mesh(nullptr);
  }
}

// Reads the untinted colours and writes the tinted ones, so repeated tinting starts from the same
// base instead of multiplying up. Without a separate bottom colour, the top colour serves for
// both.
void PlivTextMesh::TintColors() {
  PlivTextGeometry::TintColors(untintedColors, tintedColors, 0, Len(untintedColors), settings->topColor,
                               settings->useBottomColor ? settings->bottomColor : settings->topColor,
                               resolvedFont->alphaPremultiplied);
}

// Moves only the bounds, not the vertices: layer order 5 puts the centre at z -0.05. It must
// follow the vertex upload, because recalculating would discard the shift.
void PlivTextMesh::ShiftBounds() {
  mesh->RecalculateBounds();
  VE::Bounds bounds = mesh->get_bounds();
  VE::Vector3 centre = bounds.Center();
  centre.z = -0.01f * float(settings->layerOrder);
  bounds.SetCenter(centre);
  mesh->set_bounds(bounds);
}

void PlivTextMesh::BuildMeshForced(bool force) {
  if (force) MarkDirty(PlivTextDirtyFlags::Buffers);
  // Without a resolved font the flags stay set, so the work remains pending. Otherwise it builds
  // when Buffers is flagged or no mesh exists yet.
  if (!Present(resolvedFont) || (!Has(dirtyFlags, PlivTextDirtyFlags::Buffers) && mesh)) return;
  resolvedFont->BuildGlyphLookup();
  RefreshWrappedText();
  PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, resolvedFont, wrappedText);
  int32_t vertexCount = 0, indexCount = 0;
  // The counts size every array below, so they must come from the same parameters that WriteGlyphs
  // and WriteIndices use.
  PlivTextGeometry::QueryBufferSizes(p, vertexCount, indexCount);
  positions = ManagedArrayOf<VE::Vector3>::New(vertexCount);
  texCoords = ManagedArrayOf<VE::Vector2>::New(vertexCount);
  tintedColors = ManagedArrayOf<VE::Color32>::New(vertexCount);
  untintedColors = ManagedArrayOf<VE::Color32>::New(vertexCount);
  gradientTexCoords = resolvedFont->hasGradientTexture ? ManagedArrayOf<VE::Vector2>::New(vertexCount) : nullptr;
  auto* indices = ManagedArrayOf<int32_t>::New(indexCount);
  PlivTextGeometry::WriteGlyphs(positions, texCoords, gradientTexCoords, untintedColors, 0, p);
  // Channel-packed fonts are not tinted here; both fields then share one array, so a write through
  // either shows in both.
  if (resolvedFont->channelPacked)
    tintedColors = untintedColors;
  else
    TintColors();
  PlivTextGeometry::WriteIndices(indices, 0, 0, p);
  // The mesh is created once and reused. Clearing it first keeps old triangles from pointing past
  // a shorter vertex array.
  if (!mesh) {
    if (!meshFilter) meshFilter = GetComponentGeneric<VE::MeshFilter>();
    mesh = RuntimeApi::New<VE::Mesh>();
    mesh->MarkDynamic();
    mesh->set_hideFlags(VE::HideFlags::DontSave);
    meshFilter->set_mesh(mesh);
  } else {
    mesh->ClearAll();
  }
  mesh->set_vertices(positions);
  mesh->set_uv(texCoords);
  if (settings->font && settings->font->hasGradientTexture) mesh->set_uv2(gradientTexCoords);
  mesh->set_triangles(indices);
  mesh->set_colors32(tintedColors);
  ShiftBounds();
  dirtyFlags = PlivTextDirtyFlags::None;
}

void PlivTextMesh::ApplyPendingChangesBody() {
  RefreshFont();
  if (!resolvedFont) {
    // Flags stay; the queue no longer holds this component, so the next change queues it again.
    waitingForFont = true;
    return;
  }
  resolvedFont->BuildGlyphLookup();
  // Changing the font flags only Layout, so moving to a font with a gradient texture could arrive
  // without a matching array. That case is raised to a full rebuild.
  const bool gradientBufferMissing =
      resolvedFont->hasGradientTexture && (!gradientTexCoords || gradientTexCoords->Length() != Len(positions));
  if (Has(dirtyFlags, PlivTextDirtyFlags::Buffers) || !mesh || gradientBufferMissing) {
    dirtyFlags = PlivTextDirtyFlags::Buffers;
    BuildMesh();
    dirtyFlags = PlivTextDirtyFlags::None;
    return;
  }
  if (Has(dirtyFlags, PlivTextDirtyFlags::Layout)) {
    RefreshWrappedText();
    PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, resolvedFont, wrappedText);
    const int32_t drawn = PlivTextGeometry::WriteGlyphs(positions, texCoords, gradientTexCoords, untintedColors, 0, p);
    // Collapses the quads of unused glyph slots to a point, so leftovers of a longer text vanish.
    // With 5 glyphs drawn and a limit of 16, vertices 20 to 63 are zeroed.
    for (int32_t v = 4 * drawn; v < 4 * settings->maxGlyphs; ++v) At(positions, v) = VE::Vector3{0, 0, 0};
    mesh->set_vertices(positions);
    mesh->set_uv(texCoords);
    if (resolvedFont->hasGradientTexture) mesh->set_uv2(gradientTexCoords);
    if (resolvedFont->channelPacked) {
      tintedColors = untintedColors;
      mesh->set_colors32(tintedColors);
    }
    // Inline styles can change glyph colours during the rewrite, so the tinted array has to be
    // derived again below.
    if (settings->inlineStyles)
      dirtyFlags = PlivTextDirtyFlags(int32_t(dirtyFlags) | int32_t(PlivTextDirtyFlags::Colors));
    ShiftBounds();
  }
  if (settings->font && !settings->font->channelPacked && Has(dirtyFlags, PlivTextDirtyFlags::Colors)) {
    TintColors();
    mesh->set_colors32(tintedColors);
  }
  dirtyFlags = PlivTextDirtyFlags::None;
}

// Works immediately, without waiting for the dispatcher. The material is applied first, since the
// font may now resolve to a different one.
void PlivTextMesh::RebuildNow() {
  if (settings->font) {
    resolvedFont = settings->font->Resolve();
    ApplyFontMaterial();
  }
  BuildMeshForced(true);
}

int32_t PlivTextMesh::CountGlyphs() {
  RefreshFont();
  // Pending changes may have left the wrapped text stale, so it is refreshed here. The flags are
  // left alone, and the queued pass still updates the mesh.
  if (Has(dirtyFlags, PlivTextDirtyFlags::Layout) || Has(dirtyFlags, PlivTextDirtyFlags::Buffers)) RefreshWrappedText();
  const int32_t length = wrappedText->GetLength();
  const char16_t* chars = wrappedText->GetChars();
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = chars[i];
    if (c == kLineBreak) continue;
    if (settings->inlineStyles && c == kCaret && i + 1 < length) {
      // A doubled caret draws one caret: with inline styles on, "a^^b" counts as 3.
      if (chars[i + 1] == kCaret) {
        ++count;
        ++i;
      } else {
        i += PlivTextGeometry::StyleCommandLength(chars[i + 1]);
      }
      continue;
    }
    ++count;
  }
  return count;
}

// Measures the text as given, without wrapping it, and uses the font resolved earlier rather than
// refreshing it.
VE::Vector2 PlivTextMesh::MeasureString(ManagedString* text) {
  PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, resolvedFont, text);
  return PlivTextGeometry::MeasureText(text, p);
}

// Estimates from measurements alone and leaves the mesh untouched. The text is wrapped first, so
// its size reflects the line breaks it would get.
VE::Bounds PlivTextMesh::GetEstimatedMeshBoundsForString(ManagedString* text) {
  RefreshFont();
  PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, resolvedFont, wrappedText);
  const VE::Vector2 size = PlivTextGeometry::MeasureText(WrapText(text), p);
  const float y0 = PlivTextGeometry::VerticalOrigin(p, size.y);
  const float x0 = PlivTextGeometry::HorizontalOrigin(p, size.x);
  const float step = (resolvedFont->lineAdvance + settings->lineGap) * settings->scale.y;
  VE::Bounds bounds{};
  bounds.SetCenter(VE::Vector3{x0 + 0.5f * size.x, y0 + 0.5f * size.y + step, 0});
  bounds.SetSize(VE::Vector3{size.x, -size.y, 0});
  return bounds;
}

// Derives the scale from the camera that draws this object's layer, or else from the main camera;
// with neither, the factor stays 1. Distance is taken along world z only, so it assumes a camera
// looking along that axis.
void PlivTextMesh::FitToPixels() {
  VE::Transform* own = get_transform();
  float k = 1;
  if (PlivCamera* camera = PlivCamera::CameraDrawingLayer(get_gameObject()->get_layer()); Present(camera)) {
    if (resolvedFont->formatVersion < 1)
      VE::Debug::LogError(MakeManagedString("PlivTextMesh: the font of '" + RuntimeApi::StringToUTF8(get_name()) +
                                            "' is too old for pixel-perfect sizing; rebuild it"));
    const float distance = own->get_position().z - camera->get_transform()->get_position().z;
    k = camera->UnitsPerPixelAt(distance) * resolvedFont->orthoSizeReciprocal * resolvedFont->pixelHalfHeight;
  } else if (VE::Camera* main = VE::Camera::get_main(); Present(main)) {
    if (main->get_orthographic()) {
      k = main->get_orthographicSize() * resolvedFont->orthoSizeReciprocal;
    } else {
      const float distance = own->get_position().z - main->get_transform()->get_position().z;
      k = PlivPixelPerfectHelper::ViewHeightAtDistance(main->get_fieldOfView(), distance) *
          resolvedFont->orthoSizeReciprocal;
    }
  }
  const VE::Vector3 s = get_Scale();
  const auto sign = [](float v) { return v < 0 ? -1.0f : 1.0f; };
  // Replaces the size but keeps mirroring: scale (-2, 1, 1) with factor 0.5 becomes (-0.5, 0.5,
  // 0.5). A zero component counts as positive.
  set_Scale(VE::Vector3{k * sign(s.x), k * sign(s.y), k * sign(s.z)});
}

// Answers true when the font or its source collection is unknown, so a caller treats the text as
// affected rather than missing a change.
bool PlivTextMesh::DependsOnCollection(PlivSpriteCollectionData* collection) {
  if (!settings->font || !settings->font->sourceCollection) return true;
  return VE::Object::OperatorEqual(settings->font->sourceCollection, collection);
}

}  // namespace Pliv
