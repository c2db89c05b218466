/*
 * Merges a list of sprites and texts into one render mesh, with a submesh for each run of items
 * sharing a material, and builds matching colliders. BuildAll drives it: old data is migrated,
 * items are sorted, then the render mesh and the colliders are built. Sorting puts undrawn items
 * last, which DrawnCount depends on, and the render pass stores the boxes the collider pass reads,
 * so this order must stay. Item matrices are computed during migration and only read afterwards.
 * The component owns both meshes.
 */
#include "Game/Toolkits/Sprites/PlivStaticSpriteBatcher.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
// The kinds drawn from a sprite entry; texts and empty items are excluded.
bool SpriteKind(PlivBatchedKind kind) {
  return kind == PlivBatchedKind::Sprite || kind == PlivBatchedKind::TiledSprite ||
         kind == PlivBatchedKind::SlicedSprite || kind == PlivBatchedKind::ClippedSprite;
}
template <class T>
ManagedArrayOf<T>* NewOrNull(bool wanted, int32_t count) {
  // Null stands for a vertex stream that is not needed, and later code tests the pointer instead
  // of the flag.
  return wanted ? ManagedArrayOf<T>::New(count) : nullptr;
}
}  // namespace

// --- PlivBatchedSprite ---------------------------------------------------------------------------

void PlivBatchedSprite::Ctor() {
  kind = PlivBatchedKind::Sprite;
  label = MakeManagedString("");
  // -1 means none for each of these indices; zero would point at the first element.
  parentIndex = spriteIndex = textIndex = -1;
  rotation = VE::Quaternion::Identity();
  localScale = spriteScale = VE::Vector3{1, 1, 1};
  color = VE::Color{1, 1, 1, 1};
  boxZHalfSize = 1;
  text = MakeManagedString("");
  localMatrix = VE::Matrix4x4::Identity();
}

// Finds the item's sprite entry through the resolved collection. It returns null only for an
// absent collection or an index of -1, so callers that accept items without a sprite must test the
// result.
PlivSpriteEntry* PlivBatchedSprite::Entry() {
  if (!Present(collection) || spriteIndex == -1) return nullptr;
  return At(collection->Resolve()->entries, spriteIndex);
}

// --- PlivStaticSpriteBatcher ---------------------------------------------------------------------

void PlivStaticSpriteBatcher::StaticCtor() { CurrentFormatVersion = 3; }

// Both meshes are created by this component, so they are destroyed along with it.
void PlivStaticSpriteBatcher::OnDestroy() {
  if (Present(mesh)) VE::Object::DestroyWithoutDelay(mesh);
  if (Present(collisionMesh)) VE::Object::DestroyWithoutDelay(collisionMesh);
}

// Rebuilds everything from the item list and can be called repeatedly: the render mesh is created
// once and cleared on later calls.
void PlivStaticSpriteBatcher::BuildAll() {
  MigrateData();
  if (!mesh) {
    mesh = RuntimeApi::New<VE::Mesh>();
    mesh->set_hideFlags(VE::HideFlags::DontSave);
    if (VE::MeshFilter* filter = GetComponentGeneric<VE::MeshFilter>(); Present(filter)) filter->set_mesh(mesh);
  } else {
    mesh->ClearAll();
  }
  // The old collision mesh is dropped before the list is examined, so it does not outlive a list
  // that has become empty.
  if (Present(collisionMesh)) {
    VE::Object::DestroyWithoutDelay(collisionMesh);
    collisionMesh = nullptr;
  }
  // SortItems and the build steps read the list without testing it, so a null or empty one must
  // stop here, leaving the mesh cleared.
  if (items && items->Length() > 0) {
    SortItems();
    BuildRenderMesh();
    BuildColliders();
  }
}

// Brings stored data up to the current format and returns whether it had to. The steps add up:
// data of version 1 goes through both blocks, data of version 2 only through the second.
bool PlivStaticSpriteBatcher::MigrateData() {
  if (formatVersion == CurrentFormatVersion) return false;
  // A scale of zero on all three axes is taken as not set and replaced by one; a zero on one or
  // two axes is kept.
  if (scale.x == 0 && scale.y == 0 && scale.z == 0) scale = VE::Vector3{1, 1, 1};
  const int32_t count = items ? items->Length() : 0;
  // Parent links must be reset before the matrices are computed below, because that step follows
  // them.
  if (formatVersion < 2)
    for (int32_t i = 0; i < count; ++i) (*items)[size_t(i)]->parentIndex = -1;
  if (formatVersion < 3) {
    for (int32_t i = 0; i < count; ++i) {
      PlivBatchedSprite* item = (*items)[size_t(i)];
      // In the older format the sprite index alone told whether an item was drawn, so the kind is
      // derived from it. Items without a collection of their own adopt the one the whole batch
      // shared.
      if (item->spriteIndex == -1) {
        item->kind = PlivBatchedKind::Empty;
      } else {
        item->kind = PlivBatchedKind::Sprite;
        if (!item->collection) item->collection = legacyCollection;
      }
    }
    ComputeLocalMatrices();
    // The shared collection can be released only now that the items needing it hold their own
    // reference.
    legacyCollection = nullptr;
  }
  formatVersion = CurrentFormatVersion;
  return true;
}

void PlivStaticSpriteBatcher::ComputeLocalMatrices() {
  const int32_t count = items ? items->Length() : 0;
  // Each parent's matrix before its children's, whatever their indices: a walk up the parent
  // chain for every item. A chain that loops (or points outside the list) is placed as a root.
  std::vector<uint8_t> state(static_cast<size_t>(count), 0);  // 0 to do, 1 on the walk, 2 done
  bool reported = false;
  std::vector<int32_t> chain;
  for (int32_t start = 0; start < count; ++start) {
    chain.clear();
    // The walk stops at a root, at an index outside the list, at a finished item or at one already
    // on this walk. Marking items as they are visited is what ends a loop.
    for (int32_t i = start; i >= 0 && i < count && state[size_t(i)] == 0; i = (*items)[size_t(i)]->parentIndex) {
      state[size_t(i)] = 1;
      chain.push_back(i);
    }
    // The chain runs from child to ancestor, so it is processed backwards. If item 0 has parent 2
    // and item 2 has parent 1, the chain is 0, 2, 1 and the matrices are made for 1, then 2, then
    // 0.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      PlivBatchedSprite* item = (*items)[size_t(*it)];
      const VE::Matrix4x4 own = VE::Matrix4x4::TRS(item->position, item->rotation, item->localScale);
      const int32_t parent = item->parentIndex;
      // Only a finished parent has a usable matrix. In a loop of items 0 and 1 walked from 0, item
      // 1 comes first, finds 0 unfinished and becomes a root; item 0 is then placed under it.
      if (parent >= 0 && parent < count && state[size_t(parent)] == 2) {
        item->localMatrix = VE::Matrix4x4::Multiply((*items)[size_t(parent)]->localMatrix, own);
      } else {
        // -1 marks an ordinary root and is not an error. Only the first bad chain is logged, so
        // damaged data does not flood the log.
        if (parent != -1 && !reported) {
          reported = true;
          VE::Debug::LogError(MakeManagedString(
              "PlivStaticSpriteBatcher: item " + std::to_string(*it) + " of '" + RuntimeApi::StringToUTF8(get_name()) +
              "' has a parent chain that loops or leaves the list; placed as a root"));
        }
        item->localMatrix = own;
      }
      state[size_t(*it)] = 2;
    }
  }
}

// The material decides both the sorting group and the submesh. Empty items have none, texts use
// their font's copy, and a sprite kind without an entry raises a null reference.
VE::Material* PlivStaticSpriteBatcher::MaterialOf(PlivBatchedSprite* item) {
  if (item->kind == PlivBatchedKind::Empty) return nullptr;
  if (item->kind == PlivBatchedKind::TextMesh) return At(textSettings, item->textIndex)->font->Resolve()->materialCopy;
  PlivSpriteEntry* entry = item->Entry();
  if (!entry) RuntimeApi::RaiseNullReferenceException();
  return entry->liveMaterial;
}

// Reorders the list into opaque items, other drawn items and undrawn ones, keeping the relative
// order within each group. Parent indices are positions in the list, so they are rewritten to
// match.
void PlivStaticSpriteBatcher::SortItems() {
  const int32_t count = items->Length();
  std::vector<int32_t> opaque, others, empty;
  for (int32_t i = 0; i < count; ++i) {
    PlivBatchedSprite* item = (*items)[size_t(i)];
    if (!item->IsDrawn()) {
      empty.push_back(i);
      continue;
    }
    // A missing material counts as opaque, as does one with render queue 2000.
    VE::Material* material = MaterialOf(item);
    (!Present(material) || material->get_renderQueue() == 2000 ? opaque : others).push_back(i);
  }
  std::vector<int32_t> order(opaque);
  order.insert(order.end(), others.begin(), others.end());
  order.insert(order.end(), empty.begin(), empty.end());
  // The inverse of order, from old position to new. If items 0, 1, 2 are other, empty and opaque,
  // order is 2, 0, 1 and newIndex is 1, 2, 0, so a parent index of 0 becomes 1.
  std::vector<int32_t> newIndex(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) newIndex[size_t(order[size_t(k)])] = k;
  auto* sorted = ManagedArrayOf<PlivBatchedSprite*>::New(count);
  for (int32_t k = 0; k < count; ++k) {
    PlivBatchedSprite* item = (*items)[size_t(order[size_t(k)])];
    // Indices outside the list, -1 included, are kept as they are.
    if (item->parentIndex >= 0 && item->parentIndex < count) item->parentIndex = newIndex[size_t(item->parentIndex)];
    (*sorted)[size_t(k)] = item;
  }
  items = sorted;
}

// Counts the drawn items at the head of the list and stops at the first undrawn one. This is the
// total of drawn items only once SortItems has moved the others to the end.
int32_t PlivStaticSpriteBatcher::DrawnCount() {
  int32_t n = 0;
  while (items && n < items->Length() && (*items)[size_t(n)]->IsDrawn()) ++n;
  return n;
}

// Prepares the layout parameters of a text. Counting and writing both call it, so the two passes
// work from the same settings, font and text.
PlivTextGeometryParams* PlivStaticSpriteBatcher::TextParams(PlivBatchedSprite* item) {
  PlivTextMeshSettings* settings = At(textSettings, item->textIndex);
  if (!settings || !settings->font) RuntimeApi::RaiseNullReferenceException();
  PlivFontData* font = settings->font->Resolve();
  font->BuildGlyphLookup();
  return PlivTextGeometry::Prepare(settings, font, item->text);
}

// Asks for the buffer sizes of one item. Each case must pass the same arguments as its writer in
// BuildRenderMesh, since the arrays there have exactly these lengths. Undrawn kinds give zero.
void PlivStaticSpriteBatcher::ItemCounts(PlivBatchedSprite* item, int32_t& vertexCount, int32_t& indexCount) {
  vertexCount = indexCount = 0;
  PlivSpriteEntry* entry = item->kind == PlivBatchedKind::TextMesh ? nullptr : item->Entry();
  switch (item->kind) {
    case PlivBatchedKind::Sprite:
      if (entry) PlivSpriteGeometry::GetEntryCounts(entry, vertexCount, indexCount);
      break;
    case PlivBatchedKind::TiledSprite:
      PlivSpriteGeometry::GetTiledCounts(vertexCount, indexCount, entry, item->pixelSize);
      break;
    case PlivBatchedKind::SlicedSprite:
      // Flag 2 leaves out the centre cell of a sliced sprite; the triangle writer gets the same
      // flag.
      PlivSpriteGeometry::GetSlicedCounts(entry, item->HasFlag(2), vertexCount, indexCount);
      break;
    case PlivBatchedKind::ClippedSprite: PlivSpriteGeometry::GetClippedCounts(entry, vertexCount, indexCount); break;
    case PlivBatchedKind::TextMesh:
      PlivTextGeometry::QueryBufferSizes(TextParams(item), vertexCount, indexCount);
      break;
    default: break;
  }
}

// Works in two passes: the first decides which vertex streams are needed and which items fit, the
// second fills arrays of exactly that size, item by item.
void PlivStaticSpriteBatcher::BuildRenderMesh() {
  const int32_t drawn = DrawnCount();
  // All items share one mesh, so a stream exists for all vertices or for none; a single item that
  // needs it is enough.
  bool withNormals = false, withTangents = false, withGradient = false;
  for (int32_t i = 0; i < items->Length(); ++i) {
    PlivBatchedSprite* item = (*items)[size_t(i)];
    if (item->kind == PlivBatchedKind::TextMesh) {
      withGradient = withGradient || At(textSettings, item->textIndex)->font->Resolve()->hasGradientTexture;
    } else if (PlivSpriteEntry* entry = item->Entry()) {
      withNormals = withNormals || (entry->normals && entry->normals->Length() > 0);
      withTangents = withTangents || (entry->tangents && entry->tangents->Length() > 0);
    }
  }
  // The items that fit one mesh; the rest are left out, reported once.
  std::vector<int32_t> vertexCounts(static_cast<size_t>(drawn)), indexCounts(static_cast<size_t>(drawn));
  std::vector<bool> included(static_cast<size_t>(drawn), false);
  int32_t total = 0;
  bool reported = false;
  for (int32_t i = 0; i < drawn; ++i) {
    ItemCounts((*items)[size_t(i)], vertexCounts[size_t(i)], indexCounts[size_t(i)]);
    // An item that does not fit is skipped, but the search goes on. With room for 10 more
    // vertices, a sliced sprite of 16 is left out while a later quad of 4 still goes in.
    if (total + vertexCounts[size_t(i)] > kMaxVertices) {
      if (!reported) {
        reported = true;
        VE::Debug::LogError(MakeManagedString("PlivStaticSpriteBatcher: '" + RuntimeApi::StringToUTF8(get_name()) +
                                              "' holds more than " + std::to_string(kMaxVertices) +
                                              " vertices; the items past the limit are left out"));
      }
      continue;
    }
    included[size_t(i)] = true;
    total += vertexCounts[size_t(i)];
  }
  auto* positions = ManagedArrayOf<VE::Vector3>::New(total);
  auto* uvs = ManagedArrayOf<VE::Vector2>::New(total);
  auto* colors = ManagedArrayOf<VE::Color32>::New(total);
  auto* normals = NewOrNull<VE::Vector3>(withNormals, total);
  auto* tangents = NewOrNull<VE::Vector4>(withTangents, total);
  auto* uv2 = NewOrNull<VE::Vector2>(withGradient, total);
  const VE::Matrix4x4 S = VE::Matrix4x4::ScalingMatrix(scale);
  const bool flatten = HasOption(kFlattenDepth);
  int32_t base = 0;
  // A separate flag marks an open run, because null can itself be the material of the first item.
  VE::Material* current = nullptr;
  bool open = false;
  std::vector<VE::Material*> runMaterials;
  std::vector<std::vector<int32_t>> runIndices;
  for (int32_t i = 0; i < drawn; ++i) {
    if (!included[size_t(i)]) continue;
    PlivBatchedSprite* item = (*items)[size_t(i)];
    const int32_t n = vertexCounts[size_t(i)], m = indexCounts[size_t(i)];
    VE::Material* material = MaterialOf(item);
    // Only neighbours are merged, so materials A, A, B, A make three submeshes. This keeps the
    // sorted order when drawing.
    if (!open || material != current) {
      runMaterials.push_back(material);
      runIndices.emplace_back();
      current = material;
      open = true;
    }
    // Each item is written into arrays of its own from offset 0, in local space, and copied to its
    // place in the mesh after the transform. Its indices get base at once, so they need no later
    // correction.
    auto* p = ManagedArrayOf<VE::Vector3>::New(n);
    auto* t = ManagedArrayOf<VE::Vector2>::New(n);
    auto* c = ManagedArrayOf<VE::Color32>::New(n);
    auto* itemNormals = NewOrNull<VE::Vector3>(withNormals, n);
    auto* itemTangents = NewOrNull<VE::Vector4>(withTangents, n);
    auto* itemUv2 = NewOrNull<VE::Vector2>(withGradient, n);
    auto* indices = ManagedArrayOf<int32_t>::New(m);
    VE::Vector3 boxCentre{0, 0, 0}, boxHalfSize{0, 0, 0};
    // The writers get a scale of one because spriteScale is applied to the vertices further down;
    // passing it here too would apply it twice.
    const VE::Vector3 one{1, 1, 1};
    PlivSpriteEntry* entry = item->kind == PlivBatchedKind::TextMesh ? nullptr : item->Entry();
    switch (item->kind) {
      case PlivBatchedKind::Sprite:
        if (entry) {
          PlivSpriteGeometry::CopyEntryGeometry(p, t, itemNormals, itemTangents, 0, entry, one);
          PlivSpriteGeometry::CopyEntryTriangles(indices, 0, base, entry);
        }
        break;
      case PlivBatchedKind::TiledSprite:
        PlivSpriteGeometry::WriteTiledGeometry(p, t, 0, boxCentre, boxHalfSize, entry, item->pivot, one,
                                               item->pixelSize, item->boxZCentre, item->boxZHalfSize);
        PlivSpriteGeometry::WriteTiledTriangles(indices, 0, base, entry, item->pixelSize);
        break;
      case PlivBatchedKind::SlicedSprite:
        PlivSpriteGeometry::WriteSlicedGeometry(p, t, 0, boxCentre, boxHalfSize, entry, item->pivot, one,
                                                item->pixelSize, item->regionLow, item->regionHigh, item->boxZCentre,
                                                item->boxZHalfSize);
        PlivSpriteGeometry::WriteSlicedTriangles(indices, 0, base, entry, item->HasFlag(2));
        break;
      case PlivBatchedKind::ClippedSprite:
        PlivSpriteGeometry::WriteClippedGeometry(p, t, 0, boxCentre, boxHalfSize, entry, one, item->regionLow,
                                                 item->regionHigh, item->boxZCentre, item->boxZHalfSize);
        PlivSpriteGeometry::WriteClippedTriangles(indices, 0, base, entry);
        break;
      case PlivBatchedKind::TextMesh: {
        PlivTextGeometryParams* params = TextParams(item);
        PlivTextMeshSettings* s = params->settings;
        PlivFontData* font = params->font;
        auto* gradient = itemUv2 ? itemUv2 : (font->hasGradientTexture ? ManagedArrayOf<VE::Vector2>::New(n) : nullptr);
        PlivTextGeometry::WriteGlyphs(p, t, gradient, c, 0, params);
        // The tint works in place on the colours WriteGlyphs has just produced, so it must come
        // second. Without a separate bottom colour the top one is used for both ends.
        if (!font->channelPacked)
          PlivTextGeometry::TintColors(c, c, 0, n, s->topColor, s->useBottomColor ? s->bottomColor : s->topColor,
                                       font->alphaPremultiplied);
        PlivTextGeometry::WriteIndices(indices, 0, base, params);
        break;
      }
      default: break;
    }
    // Kept for the collider pass, which takes the boxes of tiled, sliced and clipped items from
    // here.
    item->boxCentre = boxCentre;
    item->boxHalfSize = boxHalfSize;
    // Texts are left out because their colours have already been written.
    if (SpriteKind(item->kind) && n >= 1)
      PlivSpriteGeometry::WriteSpriteColors(c, 0, n, Present(item->collection) && item->collection->alphaPremultiplied,
                                            item->color);
    // The item's own matrix applies first and the scale of the whole batch last.
    VE::Matrix4x4 M = VE::Matrix4x4::Multiply(S, item->localMatrix);
    for (int32_t j = 0; j < n; ++j) {
      VE::Vector3 placed = M.TransformPointAffine(Mul((*p)[size_t(j)], item->spriteScale));
      // Depth is dropped after the full transform, so neither the item's position nor its rotation
      // can bring it back.
      if (flatten) placed.z = 0;
      (*positions)[size_t(base + j)] = placed;
      (*uvs)[size_t(base + j)] = (*t)[size_t(j)];
      (*colors)[size_t(base + j)] = (*c)[size_t(j)];
      if (uv2 && itemUv2) (*uv2)[size_t(base + j)] = (*itemUv2)[size_t(j)];
      if (normals)
        (*normals)[size_t(base + j)] = VE::Quaternion::RotateVector(item->rotation, (*itemNormals)[size_t(j)]);
      if (tangents) {
        // Only x, y and z form a direction to be turned; w is carried over unchanged.
        const VE::Vector4 tangent = (*itemTangents)[size_t(j)];
        const VE::Vector3 turned =
            VE::Quaternion::RotateVector(item->rotation, VE::Vector3{tangent.x, tangent.y, tangent.z});
        (*tangents)[size_t(base + j)] = VE::Vector4{turned.x, turned.y, turned.z, tangent.w};
      }
    }
    std::vector<int32_t>& run = runIndices.back();
    for (int32_t k = 0; k < m; ++k) run.push_back((*indices)[size_t(k)]);
    // Skipped items never reach this line, so base equals the number of vertices written so far
    // and ends at total.
    base += n;
  }
  if (Present(mesh)) {
    // The vertices go in before the triangles that refer to them.
    mesh->set_vertices(positions);
    mesh->set_uv(uvs);
    if (uv2) mesh->set_uv2(uv2);
    mesh->set_colors32(colors);
    if (normals) mesh->set_normals(normals);
    if (tangents) mesh->set_tangents(tangents);
    // The number of submeshes is set before the loop fills them one by one.
    mesh->set_subMeshCount(int32_t(runIndices.size()));
    for (size_t r = 0; r < runIndices.size(); ++r) {
      auto* triangles = ManagedArrayOf<int32_t>::New(int32_t(runIndices[r].size()));
      for (size_t k = 0; k < runIndices[r].size(); ++k) (*triangles)[k] = runIndices[r][k];
      mesh->SetTriangles(triangles, int32_t(r));
    }
    mesh->RecalculateBounds();
  }
  // Slot r holds the material of submesh r, so both lists must keep the order of the runs.
  auto* materials = ManagedArrayOf<VE::Material*>::New(int32_t(runMaterials.size()));
  for (size_t r = 0; r < runMaterials.size(); ++r) (*materials)[r] = runMaterials[r];
  if (VE::Renderer* renderer = GetComponentGeneric<VE::Renderer>(); Present(renderer))
    renderer->set_sharedMaterials(materials);
}

// Keeps the first colliders up to the given index and destroys the rest; 0 removes them all.
void PlivStaticSpriteBatcher::DestroyEdgeColliders(int32_t from) {
  ManagedArrayOf<VE::EdgeCollider2D*>* edges = get_gameObject()->GetComponentsGeneric<VE::EdgeCollider2D>();
  for (int32_t i = from; i < Len(edges); ++i) VE::Object::DestroyWithoutDelay(At(edges, i));
}

// Chooses between one 3D mesh collider and a set of 2D edge colliders, and removes whatever the
// other choice left behind. The sizes are counted first, by the same conditions the two builders
// use later; a change to one must be made in all three places.
void PlivStaticSpriteBatcher::BuildColliders() {
  // A mesh collider behind another collider of the object was not made here: leave them all.
  VE::MeshCollider* meshCollider = GetComponentGeneric<VE::MeshCollider>();
  if (Present(meshCollider) && !VE::Object::OperatorEqual(GetComponentGeneric<VE::Collider>(), meshCollider)) return;
  if (!HasOption(kGenerateColliders)) {
    if (Present(meshCollider)) VE::Object::DestroyWithoutDelay(meshCollider);
    DestroyEdgeColliders(0);
    return;
  }
  const int32_t drawn = DrawnCount();
  int32_t vertices = 0, indices = 0, shapes = 0;
  bool only3D = true;
  for (int32_t i = 0; i < drawn; ++i) {
    PlivBatchedSprite* item = (*items)[size_t(i)];
    PlivSpriteEntry* entry = item->kind == PlivBatchedKind::TextMesh ? nullptr : item->Entry();
    // One entry with 2D physics switches the whole object to edge colliders, even if the other
    // items ask for 3D.
    if (entry && entry->physicsKind == PlivPhysics::Physics2D) only3D = false;
    if (item->kind == PlivBatchedKind::Sprite && entry) {
      // A box item and a mesh item with 5 points and 9 indices add up to 13 vertices and 45
      // indices.
      if (entry->colliderKind == PlivCollider::Box) {
        vertices += 8;
        indices += 36;
        shapes += 1;
      } else if (entry->colliderKind == PlivCollider::MeshOrOutlines) {
        vertices += Len(entry->colliderPoints);
        indices += Len(entry->colliderTrianglesFront);
        // Each outline becomes an edge collider of its own.
        shapes += Len(entry->polygonOutlines) + Len(entry->edgeOutlines);
      }
    } else if (SpriteKind(item->kind) && item->kind != PlivBatchedKind::Sprite && item->HasFlag(1)) {
      vertices += 8;
      indices += 36;
      shapes += 1;
    }
  }
  if (only3D && indices > 0) {
    DestroyEdgeColliders(0);
    BuildCollisionMesh(vertices, indices, HasOption(kFlattenDepth));
    return;
  }
  // From here on no 3D collider is wanted, either because the object is 2D or because nothing has
  // a shape.
  if (Present(collisionMesh)) VE::Object::DestroyWithoutDelay(collisionMesh);
  collisionMesh = nullptr;
  if (Present(meshCollider)) VE::Object::DestroyWithoutDelay(meshCollider);
  if (!only3D && shapes > 0)
    BuildEdgeColliders(shapes);
  else
    DestroyEdgeColliders(0);
}

namespace {
/// The outline's points through M into the collider's plane (z dropped), closed by repeating
/// the first point when asked.
ManagedArrayOf<VE::Vector2>* TransformedOutline(VE::Matrix4x4 M, const VE::Vector2* points, int32_t count,
                                                bool closed) {
  // The extra point exists only for a closed outline that has points, so an empty outline stays
  // empty.
  auto* out = ManagedArrayOf<VE::Vector2>::New(count + (closed && count > 0 ? 1 : 0));
  for (int32_t i = 0; i < count; ++i) {
    const VE::Vector3 p = M.TransformPointAffine(VE::Vector3{points[i].x, points[i].y, 0});
    (*out)[size_t(i)] = VE::Vector2{p.x, p.y};
  }
  // An edge collider does not join its ends by itself: four box corners become five points.
  if (closed && count > 0) (*out)[size_t(count)] = (*out)[0];
  return out;
}
}  // namespace

// Reuses the edge colliders already on the object, adds those that are lacking and hands out one
// outline to each in item order.
void PlivStaticSpriteBatcher::BuildEdgeColliders(int32_t shapeCount) {
  DestroyEdgeColliders(shapeCount);
  ManagedArrayOf<VE::EdgeCollider2D*>* existing = get_gameObject()->GetComponentsGeneric<VE::EdgeCollider2D>();
  std::vector<VE::EdgeCollider2D*> colliders;
  // The number of reused colliders is capped at shapeCount, whatever the object still lists.
  for (int32_t i = 0; i < std::min(Len(existing), shapeCount); ++i) colliders.push_back(At(existing, i));
  while (int32_t(colliders.size()) < shapeCount)
    colliders.push_back(get_gameObject()->AddComponentGeneric<VE::EdgeCollider2D>());
  const VE::Matrix4x4 S = VE::Matrix4x4::ScalingMatrix(scale);
  size_t next = 0;
  const auto give = [&](ManagedArrayOf<VE::Vector2>* points) {
    // The bound keeps a surplus outline from running past the colliders prepared above.
    if (next < colliders.size()) colliders[next++]->set_points(points);
  };
  const int32_t drawn = DrawnCount();
  for (int32_t i = 0; i < drawn; ++i) {
    PlivBatchedSprite* item = (*items)[size_t(i)];
    PlivSpriteEntry* entry = item->kind == PlivBatchedKind::TextMesh ? nullptr : item->Entry();
    const VE::Matrix4x4 M = VE::Matrix4x4::Multiply(S, item->localMatrix);
    const bool entryBox = item->kind == PlivBatchedKind::Sprite && entry && entry->colliderKind == PlivCollider::Box;
    const bool itemBox = SpriteKind(item->kind) && item->kind != PlivBatchedKind::Sprite && item->HasFlag(1);
    if (entryBox || itemBox) {
      // For an entry with a box, the first collider point is the centre and the second the half
      // size.
      const VE::Vector3 centre = entryBox ? At(entry->colliderPoints, 0) : item->boxCentre;
      const VE::Vector3 half = entryBox ? At(entry->colliderPoints, 1) : item->boxHalfSize;
      const VE::Vector2 lo{centre.x - half.x, centre.y - half.y}, hi{centre.x + half.x, centre.y + half.y};
      // The corners go round the rectangle, unlike the row order used for quads, because
      // neighbouring points are joined. Centre (1, 0) with half size (2, 1) gives (-1, -1), (3,
      // -1), (3, 1), (-1, 1).
      const VE::Vector2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
      give(TransformedOutline(M, corners, 4, true));
    } else if (item->kind == PlivBatchedKind::Sprite && entry && entry->colliderKind == PlivCollider::MeshOrOutlines) {
      // Edge outlines stay open, while the polygon outlines below are closed.
      for (int32_t k = 0; k < Len(entry->edgeOutlines); ++k) {
        ManagedArrayOf<VE::Vector2>* points = At(entry->edgeOutlines, k)->points;
        give(TransformedOutline(M, points ? points->Data() : nullptr, Len(points), false));
      }
      for (int32_t k = 0; k < Len(entry->polygonOutlines); ++k) {
        ManagedArrayOf<VE::Vector2>* points = At(entry->polygonOutlines, k)->points;
        give(TransformedOutline(M, points ? points->Data() : nullptr, Len(points), true));
      }
    }
  }
}

// Joins the box and mesh shapes of the drawn items into one mesh. The two counts must come from
// the pass in BuildColliders, as the arrays are not enlarged here.
void PlivStaticSpriteBatcher::BuildCollisionMesh(int32_t vertexCount, int32_t indexCount, bool flatten) {
  VE::MeshCollider* meshCollider = GetComponentGeneric<VE::MeshCollider>();
  if (!Present(meshCollider)) meshCollider = get_gameObject()->AddComponentGeneric<VE::MeshCollider>();
  if (!Present(collisionMesh)) {
    collisionMesh = RuntimeApi::New<VE::Mesh>();
    collisionMesh->set_hideFlags(VE::HideFlags::DontSave);
  } else {
    collisionMesh->ClearAll();
  }
  auto* vertices = ManagedArrayOf<VE::Vector3>::New(vertexCount);
  auto* indices = ManagedArrayOf<int32_t>::New(indexCount);
  const VE::Matrix4x4 S = VE::Matrix4x4::ScalingMatrix(scale);
  int32_t vertexOffset = 0, indexOffset = 0;
  const int32_t drawn = DrawnCount();
  for (int32_t i = 0; i < drawn; ++i) {
    PlivBatchedSprite* item = (*items)[size_t(i)];
    PlivSpriteEntry* entry = item->kind == PlivBatchedKind::TextMesh ? nullptr : item->Entry();
    VE::Matrix4x4 M = VE::Matrix4x4::Multiply(S, item->localMatrix);
    // Only the depth of the item's position is removed, so a box keeps its thickness; the render
    // mesh instead sets every vertex to depth 0.
    if (flatten) M.m23 = 0;
    if (item->kind == PlivBatchedKind::Sprite && entry && entry->colliderKind == PlivCollider::MeshOrOutlines) {
      // The offset serves as the vertex base as well, because the indices count from the start of
      // this same array.
      PlivSpriteGeometry::AppendMeshCollider(vertices, indices, vertexOffset, indexOffset, vertexOffset, entry, M,
                                             item->spriteScale);
      vertexOffset += Len(entry->colliderPoints);
      indexOffset += Len(entry->colliderTrianglesFront);
    } else if ((item->kind == PlivBatchedKind::Sprite && entry && entry->colliderKind == PlivCollider::Box) ||
               (SpriteKind(item->kind) && item->kind != PlivBatchedKind::Sprite && item->HasFlag(1))) {
      const bool entryBox = item->kind == PlivBatchedKind::Sprite;
      // Plain sprites take the box from their entry; the other kinds use the one BuildRenderMesh
      // stored, which is why it has to run first.
      const VE::Vector3 centre = entryBox ? At(entry->colliderPoints, 0) : item->boxCentre;
      const VE::Vector3 half = entryBox ? At(entry->colliderPoints, 1) : item->boxHalfSize;
      PlivSpriteGeometry::AppendBoxCollider(vertices, indices, vertexOffset, indexOffset, vertexOffset, M, centre, half,
                                            item->spriteScale);
      vertexOffset += 8;
      indexOffset += 36;
    }
  }
  collisionMesh->set_vertices(vertices);
  collisionMesh->set_triangles(indices);
  // The mesh is handed to the collider last, once its vertices and triangles are complete.
  meshCollider->set_sharedMesh(collisionMesh);
}

}  // namespace Pliv
