/*
 * Builds and refreshes the meshes of three sprite shapes: a sliced sprite on a fixed 16-vertex
 * grid, a tiled one whose vertex count follows its pixel size, and a clipped quad. Each shape
 * sizes managed arrays, has PlivSpriteGeometry fill them and hands them to its mesh through shared
 * helpers. The arrays stay with the sprite between calls, so a refresh can rewrite positions or
 * colours in place. Where those arrays are missing or empty, a refresh falls back to a full build.
 */
#include "Game/Toolkits/Sprites/PlivSlicedSprite.h"

#include <cmath>
#include <string>

#include "Managed/Engine/Debug.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
// Gives a zero-length array instead of null when the data is not wanted, so the result can go
// straight to the mesh and HasElements can later tell whether there is anything to blend.
template <class T>
ManagedArrayOf<T>* SizedOrEmpty(bool wanted, int32_t count) {
  return ManagedArrayOf<T>::New(wanted ? count : 0);
}
// Null and empty both count as having no elements, so an array that was never built needs no
// separate test.
bool HasElements(const ManagedArrayOf<VE::Vector3>* a) { return a && a->Length() > 0; }
bool HasElements(const ManagedArrayOf<VE::Vector4>* a) { return a && a->Length() > 0; }
/// Creates the sprite's mesh when it has none (or it was destroyed), else clears it.
void PrepareMesh(PlivBaseSprite* sprite, VE::Mesh*& mesh) {
  // The mesh is taken by reference, so a newly made one lands in the caller's own field and later
  // refreshes find it there.
  if (!Present(mesh))
    mesh = sprite->NewOwnMesh();
  else
    mesh->ClearAll();
}
/// Hands the built arrays to the mesh, in the order vertices, colours, coordinates, normals,
/// tangents (and the triangles when given).
void Upload(VE::Mesh* mesh, ManagedArrayOf<VE::Vector3>* positions, ManagedArrayOf<VE::Color32>* colors,
            ManagedArrayOf<VE::Vector2>* uvs, ManagedArrayOf<VE::Vector3>* normals,
            ManagedArrayOf<VE::Vector4>* tangents, ManagedArrayOf<int32_t>* triangles) {
  // Vertices go first because the other arrays are per vertex and the triangles index into them.
  mesh->set_vertices(positions);
  // Null leaves the mesh's colours as they are. Position refreshes pass null for both colours and
  // triangles, since moving vertices changes neither.
  if (colors) mesh->set_colors32(colors);
  mesh->set_uv(uvs);
  mesh->set_normals(normals);
  mesh->set_tangents(tangents);
  if (triangles) mesh->set_triangles(triangles);
}
/// The end of every full build: the mesh made or cleared and filled, its bounds pushed back by
/// the sorting order, given to the filter, then the collider and the material.
void FinishBuild(PlivBaseSprite* sprite, VE::Mesh*& mesh, ManagedArrayOf<VE::Vector3>* positions,
                 ManagedArrayOf<VE::Color32>* colors, ManagedArrayOf<VE::Vector2>* uvs,
                 ManagedArrayOf<VE::Vector3>* normals, ManagedArrayOf<VE::Vector4>* tangents,
                 ManagedArrayOf<int32_t>* triangles) {
  PrepareMesh(sprite, mesh);
  Upload(mesh, positions, colors, uvs, normals, tangents, triangles);
  // This has to follow the upload, because it works on the bounds of the filled mesh.
  sprite->ShiftMeshBounds(mesh);
  sprite->GiveMeshToFilter(mesh);
  sprite->RefreshCollider();
  sprite->ApplyMaterial();
}
/// When a shaped sprite takes up the object's box collider: before its first build, after it
/// (that build then uses the default box depth and sizes no collider), or never.
enum class BoxPickUp { BeforeBuild, AfterBuild, Never };
/// Awake of the shaped sprites: their own mesh, built at once when a collection is set.
void AwakeShaped(PlivBaseSprite* sprite, VE::Mesh*& mesh, BoxPickUp pickUp) {
  // Making the mesh before the build means PrepareMesh finds it present and clears it rather than
  // making a second one.
  mesh = sprite->NewOwnMesh();
  if (pickUp == BoxPickUp::BeforeBuild) sprite->PickUpBoxCollider();
  if (Present(sprite->collection)) {
    // An index outside the collection falls back to the first sprite. With 5 sprites, 0 to 4 are
    // kept, while -1 and 5 become 0.
    if (sprite->spriteIndex < 0 || sprite->spriteIndex >= sprite->collection->GetSpriteCount()) sprite->spriteIndex = 0;
    sprite->BuildMesh();
  }
  if (pickUp == BoxPickUp::AfterBuild) sprite->PickUpBoxCollider();
}
/// A colour change: the colours rewritten alone, or a full build when none were built yet.
template <class Fill>
void Recolor(PlivBaseSprite* sprite, VE::Mesh* mesh, ManagedArrayOf<VE::Color32>* colors, Fill fill) {
  if (!colors || colors->Length() == 0) {
    sprite->BuildMesh();
    return;
  }
  // The colours are rewritten in the existing array, then the array is set again so that the mesh
  // takes the new contents.
  fill(colors);
  mesh->set_colors32(colors);
}
}  // namespace

// --- PlivSlicedSprite ----------------------------------------------------------------------------

void PlivSlicedSprite::SetEdgesOnly(bool value) {
  if (value == edgesOnly) return;
  // The flag is stored even when there is no mesh yet, because the next full build reads it in
  // BuildSlicedTriangles.
  edgesOnly = value;
  if (!Present(spriteMesh)) return;
  // Both modes use the same 16 vertices, so only the triangle list has to be replaced.
  BuildSlicedTriangles();
  spriteMesh->set_triangles(builtTriangles);
}

void PlivSlicedSprite::SetPixelSize(VE::Vector2 value) {
  if (!VE::Vector2::OperatorNotEqual(pixelSize, value)) return;
  pixelSize = value;
  RefreshPositions();
  RefreshCollider();
}

void PlivSlicedSprite::SetPivot(SpritePivot value) {
  if (value == pivot) return;
  pivot = value;
  RefreshPositions();
  RefreshCollider();
}

void PlivSlicedSprite::SetInsets(float left, float bottom, float right, float top) {
  // The four insets are compared and stored together, so changing several of them costs one
  // refresh.
  if (left == insetLeft && bottom == insetBottom && right == insetRight && top == insetTop) return;
  insetLeft = left;
  insetBottom = bottom;
  insetRight = right;
  insetTop = top;
  RefreshPositions();
}

void PlivSlicedSprite::AwakeBody() {
  PlivBaseSprite::AwakeBody();
  AwakeShaped(this, spriteMesh, BoxPickUp::BeforeBuild);
}

void PlivSlicedSprite::BuildSlicedTriangles() {
  // The 4 by 4 vertex grid has 9 cells of two triangles, so 9 * 6 = 54 indices. Leaving out the
  // middle cell gives 8 * 6 = 48.
  builtTriangles = ManagedArrayOf<int32_t>::New(edgesOnly ? 48 : 54);
  PlivSpriteGeometry::WriteSlicedTriangles(builtTriangles, 0, 0, CurrentEntry(), edgesOnly);
}

void PlivSlicedSprite::FillSlicedGeometry() {
  PlivSpriteEntry* entry = CurrentEntry();
  const VE::Vector2 depth = BoxDepth();
  PlivSpriteGeometry::WriteSlicedGeometry(builtPositions, builtUvs, 0, boxCentre, boxHalfSize, entry, pivot, scale,
                                          pixelSize, VE::Vector2{insetLeft, insetBottom},
                                          VE::Vector2{insetRight, insetTop}, depth.x, depth.y);
  // Vertices 0 and 15 are the first and last of the grid and serve as the reference corners. The
  // blend therefore runs after the positions are written and before a non-quad frame is collapsed,
  // while the corners are still apart.
  if (HasElements(builtNormals) || HasElements(builtTangents))
    PlivSpriteGeometry::BlendNormalsTangents(builtPositions, entry->normals, entry->tangents, builtNormals,
                                             builtTangents, At(builtPositions, 0), At(builtPositions, 15));
  // A frame that is no plain quad collapses to a point and draws nothing.
  if (!CurrentEntryIsQuad())
    for (int32_t i = 0; i < builtPositions->Length(); ++i) (*builtPositions)[size_t(i)] = VE::Vector3{0, 0, 0};
}

void PlivSlicedSprite::BuildMeshBody() {
  // The conversion comes first because it rewrites the pivot, pixel size and scale that the
  // geometry below reads.
  if (legacyScaleMode) ConvertLegacyScale();
  PlivSpriteEntry* entry = CurrentEntry();
  builtUvs = ManagedArrayOf<VE::Vector2>::New(16);
  builtPositions = ManagedArrayOf<VE::Vector3>::New(16);
  builtColors = ManagedArrayOf<VE::Color32>::New(16);
  builtNormals = SizedOrEmpty<VE::Vector3>(HasElements(entry->normals), 16);
  builtTangents = SizedOrEmpty<VE::Vector4>(HasElements(entry->tangents), 16);
  BuildSlicedTriangles();
  FillSlicedGeometry();
  FillSlicedColors(builtColors);
  FinishBuild(this, spriteMesh, builtPositions, builtColors, builtUvs, builtNormals, builtTangents, builtTriangles);
}

void PlivSlicedSprite::RefreshPositionsBody() {
  if (!builtPositions || builtPositions->Length() == 0) {
    BuildMesh();
    return;
  }
  FillSlicedGeometry();
  // Positions and coordinates are both sent, since FillSlicedGeometry rewrites both.
  Upload(spriteMesh, builtPositions, nullptr, builtUvs, builtNormals, builtTangents, nullptr);
  ShiftMeshBounds(spriteMesh);
  RefreshCollider();
}

void PlivSlicedSprite::RefreshColorsBody() {
  Recolor(this, spriteMesh, builtColors, [this](ManagedArrayOf<VE::Color32>* colors) { FillSlicedColors(colors); });
}

void PlivSlicedSprite::ConvertLegacyScale() {
  PlivSpriteEntry* entry = CurrentEntry();
  // Element 0 of the box is the frame's centre and element 1 its full size.
  const VE::Vector3 c = At(entry->fullBox, 0), size = At(entry->fullBox, 1);
  const float w = size.x, h = size.y;
  const auto near = [](float value, float target, float extent) {
    // The tolerance is 1% of the frame's extent. For a width of 64 and a target of -32, a centre
    // at -31.5 matches (0.5 / 64 = 0.008), but -31 does not (1 / 64 = 0.016).
    return std::fabs(std::fabs(value - target) / extent) < 0.01f;
  };
  // The frame centre's offset from the origin says which point of the frame sat there.
  static const struct {
    // Offsets are fractions of the frame's width and height. A 100 by 40 frame centred at (50, 20)
    // gives 0.5 and 0.5, so the origin was its bottom left corner.
    float a, b;
    SpritePivot pivot;
  } kMatches[] = {{0, -0.5f, SpritePivot::TopCentre},   {0, 0, SpritePivot::Centre},
                  {0, 0.5f, SpritePivot::BottomCentre}, {-0.5f, -0.5f, SpritePivot::TopRight},
                  {-0.5f, 0, SpritePivot::CentreRight}, {-0.5f, 0.5f, SpritePivot::BottomRight},
                  {0.5f, -0.5f, SpritePivot::TopLeft},  {0.5f, 0, SpritePivot::CentreLeft},
                  {0.5f, 0.5f, SpritePivot::BottomLeft}};
  SpritePivot found = SpritePivot::Centre;
  // A separate flag is needed because the centre is both a real match and the fallback. Without a
  // match the error is logged and the conversion still completes.
  bool matched = false;
  for (const auto& match : kMatches)
    if (near(c.x, match.a * w, w) && near(c.y, match.b * h, h)) {
      found = match.pivot;
      matched = true;
      break;
    }
  if (!matched)
    VE::Debug::LogError(MakeManagedString("PlivSlicedSprite: the frame of '" + RuntimeApi::StringToUTF8(get_name()) +
                                          "' matches no pivot; converting it with the centre pivot"));
  pivot = found;
  // The old scale is folded into the pixel size, so it must be read before the reset below. A
  // frame width of 2 with a texel extent of 0.02 and a scale of 1.5 gives 2 / 0.02 * 1.5 = 150.
  pixelSize = VE::Vector2{w / entry->texelExtent.x * scale.x, h / entry->texelExtent.y * scale.y};
  scale = VE::Vector3{1, 1, 1};
  // Clearing the flag keeps this to one run. A second run would work from a scale of 1 and turn
  // the 150 of that example into 100.
  legacyScaleMode = false;
}

// --- PlivTiledSprite -----------------------------------------------------------------------------

void PlivTiledSprite::AwakeBody() {
  PlivBaseSprite::AwakeBody();
  AwakeShaped(this, spriteMesh, BoxPickUp::AfterBuild);
}

void PlivTiledSprite::BuildMeshBody() {
  PlivSpriteEntry* entry = CurrentEntry();
  int32_t vertexCount = 0, indexCount = 0;
  PlivSpriteGeometry::GetTiledCounts(vertexCount, indexCount, entry, pixelSize);
  // Negative counts are clamped to 0, so the allocations below get a valid length and an empty
  // mesh results.
  vertexCount = vertexCount < 0 ? 0 : vertexCount;
  indexCount = indexCount < 0 ? 0 : indexCount;
  // The coordinates' length stands for all three arrays, which are allocated together. A rebuild
  // with an unchanged vertex count reuses them.
  if (!builtUvs || builtUvs->Length() != vertexCount) {
    builtUvs = ManagedArrayOf<VE::Vector2>::New(vertexCount);
    builtPositions = ManagedArrayOf<VE::Vector3>::New(vertexCount);
    builtColors = ManagedArrayOf<VE::Color32>::New(vertexCount);
  }
  if (!builtTriangles || builtTriangles->Length() != indexCount)
    builtTriangles = ManagedArrayOf<int32_t>::New(indexCount);
  // The expected length is 0 for a frame without normals, so switching between frames with and
  // without them also reallocates.
  if (!builtNormals || builtNormals->Length() != (HasElements(entry->normals) ? vertexCount : 0))
    builtNormals = SizedOrEmpty<VE::Vector3>(HasElements(entry->normals), vertexCount);
  if (!builtTangents || builtTangents->Length() != (HasElements(entry->tangents) ? vertexCount : 0))
    builtTangents = SizedOrEmpty<VE::Vector4>(HasElements(entry->tangents), vertexCount);
  const VE::Vector2 depth = BoxDepth();
  PlivSpriteGeometry::WriteTiledGeometry(builtPositions, builtUvs, 0, boxCentre, boxHalfSize, entry, pivot, scale,
                                         pixelSize, depth.x, depth.y);
  PlivSpriteGeometry::WriteTiledTriangles(builtTriangles, 0, 0, entry, pixelSize);
  if (HasElements(builtNormals) || HasElements(builtTangents)) {
    // The reference corners come from the frame's own positions 0 and 3, scaled to the whole tiled
    // area, not from the built vertices. With p3.x = 0.5, a pixel size of 200, a texel extent of
    // 0.01 and a scale of 2, the corner's x is 2.
    const VE::Vector3 p0 = At(entry->positions, 0), p3 = At(entry->positions, 3);
    const VE::Vector2 t = entry->texelExtent;
    PlivSpriteGeometry::BlendNormalsTangents(
        builtPositions, entry->normals, entry->tangents, builtNormals, builtTangents,
        VE::Vector3{p0.x * pixelSize.x * t.x * scale.x, p0.y * pixelSize.y * t.y * scale.y, 0},
        VE::Vector3{p3.x * pixelSize.x * t.x * scale.x, p3.y * pixelSize.y * t.y * scale.y, 0});
  }
  FillTiledColors(builtColors);
  FinishBuild(this, spriteMesh, builtPositions, builtColors, builtUvs, builtNormals, builtTangents, builtTriangles);
}

void PlivTiledSprite::RefreshColorsBody() {
  Recolor(this, spriteMesh, builtColors, [this](ManagedArrayOf<VE::Color32>* colors) { FillTiledColors(colors); });
}

void PlivTiledSprite::FillTiledColors(ManagedArrayOf<VE::Color32>* colors) {
  int32_t vertexCount = 0, indexCount = 0;
  PlivSpriteGeometry::GetTiledCounts(vertexCount, indexCount, CurrentEntry(), pixelSize);
  // The premultiplied setting counts only while the resolved collection is present; otherwise the
  // colour is written as not premultiplied.
  PlivSpriteGeometry::WriteSpriteColors(colors, 0, vertexCount,
                                        Present(resolvedCollection) && resolvedCollection->alphaPremultiplied, color);
}

// --- PlivClippedSprite ---------------------------------------------------------------------------

void PlivClippedSprite::AwakeBody() {
  PlivBaseSprite::AwakeBody();
  AwakeShaped(this, spriteMesh, BoxPickUp::Never);
}

// Positions go to the array passed in, but coordinates, normals and tangents go to the sprite's
// own arrays, which must be allocated before this is called.
void PlivClippedSprite::FillClippedGeometry(ManagedArrayOf<VE::Vector3>* positions) {
  PlivSpriteEntry* entry = CurrentEntry();
  const VE::Vector2 depth = BoxDepth();
  PlivSpriteGeometry::WriteClippedGeometry(positions, builtUvs, 0, boxCentre, boxHalfSize, entry, scale, clipMin,
                                           clipMax, depth.x, depth.y);
  // Vertices 0 and 3 are the reference corners here, so the blend again has to come before the
  // collapse below.
  if (HasElements(builtNormals) || HasElements(builtTangents))
    PlivSpriteGeometry::BlendNormalsTangents(positions, entry->normals, entry->tangents, builtNormals, builtTangents,
                                             At(positions, 0), At(positions, 3));
  if (!CurrentEntryIsQuad())
    for (int32_t i = 0; i < Len(positions); ++i) (*positions)[size_t(i)] = VE::Vector3{0, 0, 0};
}

void PlivClippedSprite::FillClippedColors(ManagedArrayOf<VE::Color32>* colors) {
  // A frame without exactly four positions leaves the colour array untouched.
  if (Len(CurrentEntry()->positions) != 4) return;
  PlivSpriteGeometry::WriteSpriteColors(colors, 0, 4,
                                        Present(resolvedCollection) && resolvedCollection->alphaPremultiplied, color);
}

void PlivClippedSprite::BuildMeshBody() {
  PlivSpriteEntry* entry = CurrentEntry();
  builtUvs = ManagedArrayOf<VE::Vector2>::New(4);
  builtPositions = ManagedArrayOf<VE::Vector3>::New(4);
  builtColors = ManagedArrayOf<VE::Color32>::New(4);
  builtNormals = SizedOrEmpty<VE::Vector3>(HasElements(entry->normals), 4);
  builtTangents = SizedOrEmpty<VE::Vector4>(HasElements(entry->tangents), 4);
  FillClippedGeometry(builtPositions);
  FillClippedColors(builtColors);
  // Two triangles need 6 indices. The array is not kept, because later refreshes leave the mesh's
  // triangles alone.
  auto* triangles = ManagedArrayOf<int32_t>::New(6);
  PlivSpriteGeometry::WriteClippedTriangles(triangles, 0, 0, entry);
  FinishBuild(this, spriteMesh, builtPositions, builtColors, builtUvs, builtNormals, builtTangents, triangles);
}

void PlivClippedSprite::RefreshPositionsBody() {
  if (!builtPositions || builtPositions->Length() == 0) {
    BuildMesh();
    return;
  }
  // Clipping affects the coordinates as well as the positions, so both are rewritten and uploaded.
  FillClippedGeometry(builtPositions);
  Upload(spriteMesh, builtPositions, nullptr, builtUvs, builtNormals, builtTangents, nullptr);
  ShiftMeshBounds(spriteMesh);
}

void PlivClippedSprite::RefreshColorsBody() {
  Recolor(this, spriteMesh, builtColors, [this](ManagedArrayOf<VE::Color32>* colors) { FillClippedColors(colors); });
}

}  // namespace Pliv
