// Sections: helpers; PlivBaseSprite; PlivSprite.

#include "Game/Toolkits/Sprites/PlivBaseSprite.h"

#include <cmath>
#include <string>

#include "Game/Toolkits/Sprites/PlivCollectionBuilder.h"
#include "Game/Toolkits/Sprites/PlivSpriteGeometry.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Managed/Engine/Transform.h"

namespace Pliv {
namespace VE = VeltoEngine;

// --- helpers -------------------------------------------------------------------------------------

namespace {
void LogError(const std::string& text) { VE::Debug::LogError(MakeManagedString(text)); }
// Zero counts as positive, so FitScaleToPixels turns a scale axis of 0 into +s rather than leaving
// it at 0.
float SignOf(float value) { return value >= 0 ? 1.0f : -1.0f; }

// Tolerates a missing collider, which lets DisableAll run over lists whose colliders have been
// destroyed. Enable has no such check and needs a collider that is present.
void Disable(VE::Behaviour* collider) {
  if (Present(collider) && collider->get_enabled()) collider->set_enabled(false);
}
void Enable(VE::Behaviour* collider) {
  if (!collider->get_enabled()) collider->set_enabled(true);
}
// Switches off the colliders from index `from` to the end of the list. 0 clears the whole list,
// and FitOutlines passes its outline count to switch off just the surplus.
template <class Collider>
void DisableAll(System::Collections::Generic::List<Collider*>* colliders, int32_t from) {
  for (int32_t i = from; i < colliders->get_Count(); ++i) Disable(colliders->get_Item(i));
}

/// One collider per outline: missing ones replaced by new ones, more added until there is one
/// per outline, each enabled and given its outline scaled in x and y; the rest disabled.
template <class Collider>
void FitOutlines(VE::GameObject* gameObject, System::Collections::Generic::List<Collider*>* colliders,
                 ManagedArrayOf<PlivOutline2D*>* outlines, const VE::Vector3& scale) {
  const int32_t count = Len(outlines);
  // Replacing in place keeps collider j paired with outline j. Slots past the outline count are
  // refilled as well and then switched off at the end.
  for (int32_t i = 0; i < colliders->get_Count(); ++i)
    if (!Present(colliders->get_Item(i))) colliders->set_Item(i, gameObject->AddComponentGeneric<Collider>());
  while (colliders->get_Count() < count) colliders->Add(gameObject->AddComponentGeneric<Collider>());
  for (int32_t j = 0; j < count; ++j) {
    Collider* collider = colliders->get_Item(j);
    Enable(collider);
    ManagedArrayOf<VE::Vector2>* points = At(outlines, j)->points;
    // At a scale of 1 in x and y the entry's own point array is handed over. Otherwise the scaled
    // points go into a new array, because the entry's outline must stay unscaled for the next call
    // and for other sprites showing the same entry.
    if (scale.x != 1.0f || scale.y != 1.0f) {
      ManagedArrayOf<VE::Vector2>* scaled = ManagedArrayOf<VE::Vector2>::New(Len(points));
      for (int32_t k = 0; k < Len(points); ++k)
        (*scaled)[size_t(k)] = VE::Vector2{At(points, k).x * scale.x, At(points, k).y * scale.y};
      points = scaled;
    }
    collider->set_points(points);
  }
  // Surplus colliders stay in the list for reuse: with 2 outlines and 5 colliders, indices 2 to 4
  // are disabled, and a later entry with 4 outlines enables two of them again without adding
  // components.
  DisableAll(colliders, count);
}
}  // namespace

// --- PlivBaseSprite ------------------------------------------------------------------------------

void PlivBaseSprite::Ctor() {
  color = VE::Color{1, 1, 1, 1};
  scale = VE::Vector3{1, 1, 1};
  attachedPolygons2D = RuntimeApi::New<System::Collections::Generic::List<VE::PolygonCollider2D*>>(1);
  attachedEdges2D = RuntimeApi::New<System::Collections::Generic::List<VE::EdgeCollider2D*>>(1);
}

// The strict way to the current entry: it resolves the collection on demand and raises a null
// reference when there is none. GetCurrentEntry is the variant for callers that can cope with
// having no collection.
PlivSpriteEntry* PlivBaseSprite::CurrentEntry() {
  EnsureResolved();
  if (!Present(resolvedCollection)) RuntimeApi::RaiseNullReferenceException();
  return At(resolvedCollection->entries, spriteIndex);
}

// `box` holds a centre at index 0 and a full size at index 1. The centre takes the sign of the
// scale but the size takes its magnitude, so a mirrored sprite still has a positive extent: centre
// x 1 and size x 2 at scale x -3 give centre -3 and size 6.
VE::Bounds PlivBaseSprite::ScaledBounds(ManagedArrayOf<VE::Vector3>* box) {
  const VE::Vector3 c = At(box, 0), s = At(box, 1);
  return MakeBounds(VE::Vector3{c.x * scale.x, c.y * scale.y, c.z * scale.z},
                    VE::Vector3{s.x * std::fabs(scale.x), s.y * std::fabs(scale.y), s.z * std::fabs(scale.z)});
}

// Brings the 2D colliders in line with the entry's kind. Colliders of the kinds not in use are
// disabled, not removed, so switching back finds them again. A kind without a case here leaves the
// colliders as they are.
void PlivBaseSprite::RefreshColliders2D(PlivSpriteEntry* entry) {
  switch (entry->colliderKind) {
    case PlivCollider::NoCollider:
      Disable(attachedBox2D);
      DisableAll(attachedPolygons2D, 0);
      DisableAll(attachedEdges2D, 0);
      break;
    case PlivCollider::Box: {
      // A box already on the object is adopted before a new one is added, so repeated calls don't
      // pile up components.
      if (!Present(attachedBox2D)) attachedBox2D = GetComponentGeneric<VE::BoxCollider2D>();
      if (!Present(attachedBox2D)) attachedBox2D = get_gameObject()->AddComponentGeneric<VE::BoxCollider2D>();
      DisableAll(attachedPolygons2D, 0);
      DisableAll(attachedEdges2D, 0);
      Enable(attachedBox2D);
      // Point 0 is the box centre and point 1 its half size, hence the factor 2 below. With half
      // size 0.5 and scale -2 the size is |2 * 0.5 * -2| = 2, while the offset keeps the mirrored
      // sign.
      const VE::Vector3 p0 = At(entry->colliderPoints, 0), p1 = At(entry->colliderPoints, 1);
      attachedBox2D->set_offset(VE::Vector2{p0.x * scale.x, p0.y * scale.y});
      attachedBox2D->set_size(VE::Vector2{std::fabs(2 * p1.x * scale.x), std::fabs(2 * p1.y * scale.y)});
      break;
    }
    case PlivCollider::MeshOrOutlines:
      Disable(attachedBox2D);
      FitOutlines(get_gameObject(), attachedPolygons2D, entry->polygonOutlines, scale);
      FitOutlines(get_gameObject(), attachedEdges2D, entry->edgeOutlines, scale);
      break;
    default: break;
  }
}

// Refreshes the collider for the current entry and scale. The 3D part handles the box alone; the
// mesh collider is built in SetUpColliderBody.
void PlivBaseSprite::RefreshColliderBody() {
  PlivSpriteEntry* entry = CurrentEntry();
  if (entry->physicsKind == PlivPhysics::Physics2D) {
    RefreshColliders2D(entry);
    return;
  }
  if (entry->physicsKind != PlivPhysics::Physics3D) return;
  if (entry->colliderKind == PlivCollider::Box && !Present(attachedBox)) PickUpBoxCollider();
  if (entry->colliderKind == PlivCollider::Box && !Present(attachedBox))
    attachedBox = get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  // Without a box there is nothing to size, which is the normal outcome for a sprite that uses a
  // mesh collider.
  if (!Present(attachedBox) || entry->colliderKind == PlivCollider::Unset) return;
  if (entry->colliderKind == PlivCollider::Box) {
    const VE::Vector3 half = Mul(At(entry->colliderPoints, 1), scale);
    attachedBox->set_center(Mul(At(entry->colliderPoints, 0), scale));
    attachedBox->set_size(VE::Vector3{2 * half.x, 2 * half.y, 2 * half.z});
  } else {
    // An entry without a box parks the box far behind everything instead of removing it.
    attachedBox->set_center(VE::Vector3{0, 0, -100000});
    attachedBox->set_size(VE::Vector3{0, 0, 0});
  }
}

// Creates the collider the current entry calls for. On the 3D side a box and a mesh collider
// exclude each other: each branch needs the other kind to be absent, and a conflict is logged
// while playing instead of being resolved by removing a component.
void PlivBaseSprite::SetUpColliderBody() {
  PlivSpriteEntry* entry = CurrentEntry();
  if (entry->colliderKind == PlivCollider::Unset) return;
  if (entry->physicsKind == PlivPhysics::Physics2D) {
    RefreshCollider();
    return;
  }
  if (entry->physicsKind != PlivPhysics::Physics3D) return;
  // Colliders already on the object are adopted first, so the branches below see them and don't
  // add a second one.
  if (Present(GetComponentGeneric<VE::Collider>())) {
    attachedBox = GetComponentGeneric<VE::BoxCollider>();
    attachedMeshCollider = GetComponentGeneric<VE::MeshCollider>();
  }
  if ((RequiresBoxCollider() || entry->colliderKind == PlivCollider::Box) && !Present(attachedMeshCollider)) {
    if (!Present(attachedBox)) attachedBox = get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  } else if (entry->colliderKind == PlivCollider::MeshOrOutlines && !Present(attachedBox)) {
    if (!Present(attachedMeshCollider))
      attachedMeshCollider = get_gameObject()->AddComponentGeneric<VE::MeshCollider>();
    // The collider mesh is made once and refilled on later calls. This sprite owns it, and
    // PlivSprite::OnDestroy destroys it.
    if (!Present(colliderMesh)) {
      colliderMesh = RuntimeApi::New<VE::Mesh>();
    }
    // Cleared before refilling, since triangles left from a larger shape could index past the end
    // of a shorter vertex array.
    colliderMesh->ClearAll();
    const int32_t count = Len(entry->colliderPoints);
    colliderMeshVertices = ManagedArrayOf<VE::Vector3>::New(count);
    for (int32_t i = 0; i < count; ++i) (*colliderMeshVertices)[size_t(i)] = Mul(At(entry->colliderPoints, i), scale);
    colliderMesh->set_vertices(colliderMeshVertices);
    // A mirrored scale turns the triangles inside out: the back list keeps them facing out.
    colliderMesh->set_triangles(scale.x * scale.y * scale.z >= 0 ? entry->colliderTrianglesFront
                                                                 : entry->colliderTrianglesBack);
    // Handed over after the vertices and triangles are in place, so the collider receives the
    // finished shape.
    attachedMeshCollider->set_sharedMesh(colliderMesh);
    attachedMeshCollider->set_convex(entry->meshColliderConvex);
    // The body's centre of mass stays at the sprite's origin, not at the mesh's centroid.
    if (VE::Rigidbody* body = GetComponentGeneric<VE::Rigidbody>(); Present(body))
      body->set_centerOfMass(VE::Vector3{0, 0, 0});
  } else if (entry->colliderKind != PlivCollider::NoCollider && VE::Application::get_isPlaying()) {
    LogError("PlivBaseSprite: cannot set up the collider of '" +
             RuntimeApi::StringToUTF8(get_gameObject()->get_name()) + "': it holds a collider of another kind");
  }
  // The box branch above adds the collider without sizing it; centre and size are left to this
  // refresh.
  RefreshCollider();
}

// Uses GetCurrentEntry, so a sprite without a collection is left alone instead of raising a null
// reference.
void PlivBaseSprite::AddEditorBoxCollider() {
  PlivSpriteEntry* entry = GetCurrentEntry();
  if (!entry) return;
  // The box of the other kind goes at once (assets allowed), then the entry's kind is taken or added.
  if (entry->physicsKind == PlivPhysics::Physics3D) {
    if (VE::BoxCollider2D* other = GetComponentGeneric<VE::BoxCollider2D>(); Present(other))
      VE::Object::DestroyImmediate(other, true);
    PickUpBoxCollider();
    if (!Present(attachedBox)) attachedBox = get_gameObject()->AddComponentGeneric<VE::BoxCollider>();
  } else if (entry->physicsKind == PlivPhysics::Physics2D) {
    if (VE::BoxCollider* other = GetComponentGeneric<VE::BoxCollider>(); Present(other))
      VE::Object::DestroyImmediate(other, true);
    if (!Present(attachedBox2D)) attachedBox2D = GetComponentGeneric<VE::BoxCollider2D>();
    if (!Present(attachedBox2D)) attachedBox2D = get_gameObject()->AddComponentGeneric<VE::BoxCollider2D>();
  }
}

// Returns the box's z centre in x and half its depth in y: a box centred at z 1 with depth 4 gives
// (1, 2). Without a box the answer is centre 0 and half depth 0.5, a depth of 1.
VE::Vector2 PlivBaseSprite::BoxDepth() {
  if (!Present(attachedBox)) return VE::Vector2{0.0f, 0.5f};
  return VE::Vector2{attachedBox->get_center().z, attachedBox->get_size().z * 0.5f};
}

// Looks for a box on the object but adds none. A reference that is still present is kept without a
// new search.
void PlivBaseSprite::PickUpBoxCollider() {
  if (!Present(attachedBox)) attachedBox = GetComponentGeneric<VE::BoxCollider>();
}

// Takes a half size and doubles it for the collider. Nothing happens unless the caller wants a
// collider, the entry uses 3D physics and a box is already held.
void PlivBaseSprite::SizeAttachedBox(bool wanted, VE::Vector3 centre, VE::Vector3 halfSize) {
  if (!wanted) return;
  // The box is sized, never created: only a collider already held follows the shape.
  if (CurrentEntry()->physicsKind != PlivPhysics::Physics3D || !Present(attachedBox)) return;
  attachedBox->set_size(VE::Vector3{2 * halfSize.x, 2 * halfSize.y, 2 * halfSize.z});
  attachedBox->set_center(centre);
}

// Copies the stored sorting order to the renderer, so the field decides the drawing order from the
// start.
void PlivBaseSprite::AwakeBody() {
  if (Present(collection)) resolvedCollection = collection->Resolve();
  if (VE::Renderer* renderer = GetCachedRenderer(); Present(renderer)) renderer->set_sortingOrder(sortingOrder);
}

// Resolves the collection again even if one is already held, which EnsureResolved would not do, so
// a changed collection is picked up. An index that no longer fits falls back to 0 before the mesh
// is built.
void PlivBaseSprite::RebuildBody() {
  if (!Present(collection)) return;
  resolvedCollection = collection->Resolve();
  if (spriteIndex < 0 || spriteIndex >= Len(resolvedCollection->entries)) SetSpriteIndex(0);
  BuildMesh();
  RaiseSpriteChanged();
}

// Swaps the collection without touching the index, mesh or material, so the caller has to rebuild
// or choose a sprite afterwards. SetSpriteFromCollection does the complete switch.
void PlivBaseSprite::SetCollection(PlivSpriteCollectionData* value) {
  if (!value) RuntimeApi::RaiseNullReferenceException();
  collection = value;
  resolvedCollection = value->Resolve();
}

// Fills resolvedCollection when it is missing and leaves one that is present. Code that replaces
// `collection` must therefore set resolvedCollection too, or the old entries stay in use.
void PlivBaseSprite::EnsureResolved() {
  if (!Present(resolvedCollection) && Present(collection)) resolvedCollection = collection->Resolve();
}

void PlivBaseSprite::SetColor(VE::Color value) {
  if (!VE::Color::OperatorNotEqual(color, value)) return;
  color = value;
  // FillColors reads alphaPremultiplied before it fetches the entry, so the collection has to be
  // resolved by now for the right colours.
  EnsureResolved();
  RefreshColors();
}

// An equal scale returns early, without refreshing and without telling the handlers. Otherwise
// mesh and collider are updated before the event, so handlers see both at the new scale.
void PlivBaseSprite::SetScale(VE::Vector3 value) {
  if (!VE::Vector3::OperatorNotEqual(scale, value)) return;
  scale = value;
  EnsureResolved();
  RefreshPositions();
  RefreshCollider();
  RaiseSpriteChanged();
}

// Sets the sign outright instead of toggling it: with x at -2, true leaves -2 and false gives 2,
// however often it is called.
void PlivBaseSprite::SetFlipX(bool flip) {
  VE::Vector3 s = scale;
  s.x = flip ? -std::fabs(s.x) : std::fabs(s.x);
  SetScale(s);
}

void PlivBaseSprite::SetFlipY(bool flip) {
  VE::Vector3 s = scale;
  s.y = flip ? -std::fabs(s.y) : std::fabs(s.y);
  SetScale(s);
}

// Looks the renderer up again when the cached one is gone. The result may still be missing, as
// AwakeBody and ApplyEntryMaterial allow for.
VE::Renderer* PlivBaseSprite::GetCachedRenderer() {
  if (!Present(cachedRenderer)) cachedRenderer = GetComponentGeneric<VE::Renderer>();
  return cachedRenderer;
}

// Compares with the renderer's value, not the stored field. The field is kept in step because
// AwakeBody applies it and the mesh bounds are computed from it. A renderer is required.
void PlivBaseSprite::SetSortingOrder(int32_t value) {
  VE::Renderer* renderer = GetCachedRenderer();
  if (renderer->get_sortingOrder() == value) return;
  sortingOrder = value;
  renderer->set_sortingOrder(value);
}

// Shows another entry of the current collection. The index is clamped, so with 3 entries 7 selects
// entry 2. The equality test uses the index as passed, before clamping.
void PlivBaseSprite::SetSpriteIndex(int32_t index) {
  if (index == spriteIndex) return;
  EnsureResolved();
  if (!Present(resolvedCollection)) RuntimeApi::RaiseNullReferenceException();
  const int32_t count = Len(resolvedCollection->entries);
  const int32_t clamped = VE::Mathf::ClampInt(index, 0, count - 1);
  PlivSpriteEntry* next = At(resolvedCollection->entries, clamped);
  bool positionsOnly = false;
  // An old index outside the collection, such as the -1 set by SetSpriteFromCollection, has no
  // previous entry to compare with and so leads to a full mesh refresh.
  if (spriteIndex >= 0 && spriteIndex < count) {
    PlivSpriteEntry* previous = At(resolvedCollection->entries, spriteIndex);
    // Equal vertex counts let the existing vertex arrays be reused, so the cheaper position
    // refresh is enough when both entries also agree on nonQuadGeometry.
    positionsOnly = MeshVertexCount() == Len(next->positions) && previous->nonQuadGeometry == next->nonQuadGeometry;
  }
  // Assigned after the comparison, which needs the old index, and before the refreshes, which read
  // the new entry through CurrentEntry.
  spriteIndex = clamped;
  if (positionsOnly)
    RefreshPositions();
  else
    RefreshMesh();
  ApplyMaterial();
  RefreshCollider();
  RaiseSpriteChanged();
}

// An unknown name is logged and returns false with the current sprite unchanged, whereas
// GetSpriteIndexByName falls back to entry 0.
bool PlivBaseSprite::SelectSpriteByName(ManagedString* name) {
  const int32_t index = collection->GetSpriteIndexByName(name, -1);
  if (index != -1) {
    SetSpriteIndex(index);
    return true;
  }
  LogError("PlivBaseSprite: no sprite named '" + RuntimeApi::StringToUTF8(name) + "'");
  return false;
}

// The name is looked up before anything is switched, so a failed search leaves both the collection
// and the sprite as they were.
bool PlivBaseSprite::SelectSpriteByNameIn(PlivSpriteCollectionData* source, ManagedString* name) {
  const int32_t index = source->GetSpriteIndexByName(name, -1);
  if (index != -1) {
    SetSpriteFromCollection(source, index);
    return true;
  }
  LogError("PlivBaseSprite: no sprite named '" + RuntimeApi::StringToUTF8(name) + "'");
  return false;
}

void PlivBaseSprite::SetSpriteFromCollection(PlivSpriteCollectionData* source, int32_t index) {
  if (VE::Object::OperatorEqual(collection, source)) {
    SetSpriteIndex(index);
    return;
  }
  collection = source;
  resolvedCollection = source->Resolve();
  // The same number means a different sprite in the new collection. With -1 here, going from index
  // 2 to index 2 gets past SetSpriteIndex's equality test and rebuilds the mesh.
  spriteIndex = -1;
  SetSpriteIndex(index);
  ApplyMaterial();
}

int32_t PlivBaseSprite::GetSpriteIndexByName(ManagedString* name) {
  EnsureResolved();
  if (!Present(resolvedCollection)) return 0;
  const int32_t index = resolvedCollection->GetSpriteIndexByName(name, -1);
  if (index != -1) return index;
  // A missing name shows entry 0, as before, but no longer silently.
  VE::Debug::LogWarning(
      MakeManagedString("PlivBaseSprite: no sprite named '" + RuntimeApi::StringToUTF8(name) + "'; showing sprite 0"));
  return 0;
}

// Returns null when there is no collection, where CurrentEntry raises.
PlivSpriteEntry* PlivBaseSprite::GetCurrentEntry() {
  EnsureResolved();
  if (!Present(resolvedCollection)) return nullptr;
  return At(resolvedCollection->entries, spriteIndex);
}

// Writes the entry's vertices, scaled, into arrays the caller has allocated; `positions` needs
// room for every vertex of the entry. Returns the vertex count.
int32_t PlivBaseSprite::FillPositions(ManagedArrayOf<VE::Vector3>* positions, ManagedArrayOf<VE::Vector3>* normals,
                                      ManagedArrayOf<VE::Vector4>* tangents) {
  PlivSpriteEntry* entry = CurrentEntry();
  const int32_t count = Len(entry->positions);
  const VE::Vector3* source = entry->positions->Data();
  for (int32_t i = 0; i < count; ++i) {
    const VE::Vector3 p = source[i];
    At(positions, i) = VE::Vector3{p.x * scale.x, p.y * scale.y, p.z * scale.z};
  }
  // Normals, and tangents below, are copied just when both arrays exist and their lengths agree. A
  // caller that doesn't need them can pass null.
  if (entry->normals && entry->normals->Length() > 0 && normals && normals->Length() == entry->normals->Length())
    for (int32_t i = 0; i < normals->Length(); ++i) (*normals)[size_t(i)] = (*entry->normals)[size_t(i)];
  if (entry->tangents && entry->tangents->Length() > 0 && tangents && tangents->Length() == entry->tangents->Length())
    for (int32_t i = 0; i < tangents->Length(); ++i) (*tangents)[size_t(i)] = (*entry->tangents)[size_t(i)];
  return count;
}

// Gives every vertex the same colour. For a premultiplied collection the channels are multiplied
// by alpha first: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
void PlivBaseSprite::FillColors(ManagedArrayOf<VE::Color32>* colors) {
  VE::Color c = color;
  if (Present(resolvedCollection) && resolvedCollection->alphaPremultiplied)
    c = VE::Color{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
  const VE::Color32 value = VE::Color32::FromColor(c);
  const int32_t count = Len(CurrentEntry()->positions);
  for (int32_t i = 0; i < count; ++i) At(colors, i) = value;
}

// Derives one scale factor from the camera and applies it to all three axes, keeping each axis's
// sign: scale (-3, 2, 1) with s = 0.5 becomes (-0.5, 0.5, 0.5). The PlivCamera that draws this
// layer comes first, then the main camera. With neither, an error is logged and s stays 1.
void PlivBaseSprite::FitScaleToPixels() {
  VE::Transform* own = get_transform();
  float s = 1.0f;
  if (PlivCamera* camera = PlivCamera::CameraDrawingLayer(get_gameObject()->get_layer()); Present(camera)) {
    if (collection->version <= 1)
      LogError("PlivBaseSprite: the collection is too old for pixel-perfect sizing; rebuild it");
    const float distance = own->get_position().z - camera->get_transform()->get_position().z;
    s = camera->UnitsPerPixelAt(distance) * collection->orthoSizeReciprocal * collection->pixelHalfHeight;
  } else if (VE::Camera* main = VE::Camera::get_main(); Present(main)) {
    // An orthographic camera shows the same height at every distance, so its size is used
    // directly; a perspective one needs the view height at the sprite's depth.
    if (main->get_orthographic()) {
      s = main->get_orthographicSize();
    } else {
      const float distance = own->get_position().z - main->get_transform()->get_position().z;
      s = PlivPixelPerfectHelper::ViewHeightAtDistance(main->get_fieldOfView(), distance);
    }
    s *= collection->orthoSizeReciprocal;
  } else {
    LogError("PlivBaseSprite: no camera found to fit the sprite's scale to pixels");
  }
  SetScale(VE::Vector3{s * SignOf(scale.x), s * SignOf(scale.y), s * SignOf(scale.z)});
}

// Combining delegates yields a new one, so the result must be stored back. As in .NET, a handler
// added twice runs twice, and each removal takes away one of them.
void PlivBaseSprite::AddSpriteChangedHandler(SpriteChanged* handler) {
  onSpriteChanged = RuntimeApi::CombineDelegates(onSpriteChanged, handler);
}

void PlivBaseSprite::RemoveSpriteChangedHandler(SpriteChanged* handler) {
  onSpriteChanged = RuntimeApi::RemoveDelegate(onSpriteChanged, handler);
}

// The mesh is made at run time and marked as not to be saved, so its owner has to destroy it;
// PlivSprite does so in OnDestroy.
VE::Mesh* PlivBaseSprite::NewOwnMesh() {
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  mesh->MarkDynamic();
  mesh->set_hideFlags(VE::HideFlags::DontSave);
  GiveMeshToFilter(mesh);
  return mesh;
}

// Does nothing without a mesh filter, and skips the assignment when the filter already holds this
// mesh.
void PlivBaseSprite::GiveMeshToFilter(VE::Mesh* mesh) {
  if (VE::MeshFilter* filter = GetComponentGeneric<VE::MeshFilter>(); Present(filter))
    if (VE::Object::OperatorNotEqual(filter->get_sharedMesh(), mesh)) filter->set_mesh(mesh);
}

// Assigns the material just when it differs from the one in use, so switching between entries that
// share a material leaves the renderer alone.
void PlivBaseSprite::ApplyEntryMaterial() {
  VE::Renderer* renderer = GetCachedRenderer();
  if (!Present(renderer)) return;
  PlivSpriteEntry* entry = CurrentEntry();
  if (VE::Object::OperatorNotEqual(renderer->get_sharedMaterial(), entry->liveMaterial))
    renderer->set_material(entry->liveMaterial);
}

// Four vertices alone don't make a quad: the entry must also not be flagged as other geometry.
bool PlivBaseSprite::CurrentEntryIsQuad() {
  PlivSpriteEntry* entry = CurrentEntry();
  return Len(entry->positions) == 4 && !entry->nonQuadGeometry;
}

// Resizes by changing the scale, then moves the transform so that the edge not dragged stays put.
// Both deltas are in the sprite's local space. With width 2 centred on 0 at scale 1 and
// maximumDelta.x = 1, the width becomes 3, fx is 1.5 and the offset is -1 + 1.5 = 0.5, so the left
// edge remains at 0.5 - 1.5 = -1.
void PlivBaseSprite::ResizeByScale(VE::Vector3 minimumDelta, VE::Vector3 maximumDelta) {
  PlivSpriteEntry* entry = CurrentEntry();
  const VE::Vector3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  const VE::Vector3 c0 = At(entry->fullBox, 0), s0 = At(entry->fullBox, 1);
  const VE::Vector3 centre{c0.x * scale.x, c0.y * scale.y, c0.z * scale.z};
  const VE::Vector3 size{s0.x * a.x, s0.y * a.y, s0.z * a.z};
  const VE::Vector3 oldMin{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.z - size.z * 0.5f};
  const VE::Vector3 newSize{size.x + maximumDelta.x - minimumDelta.x, size.y + maximumDelta.y - minimumDelta.y, 0};
  float rx = newSize.x / s0.x, ry = newSize.y / s0.y;
  VE::Vector3 minDelta = minimumDelta;
  // Stops an axis from shrinking below a tenth of a texel by keeping its present scale and
  // dropping its delta, so that axis neither resizes nor moves. The second test still lets an axis
  // that is already tiny grow.
  if (rx * s0.x < entry->texelExtent.x * 0.1f && rx < a.x) {
    rx = a.x;
    minDelta.x = 0;
  }
  if (ry * s0.y < entry->texelExtent.y * 0.1f && ry < a.y) {
    ry = a.y;
    minDelta.y = 0;
  }
  // An axis with a scale of about 0 gets factor 0, which avoids a division by zero and leaves it
  // at 0.
  const float fx = VE::Mathf::NearlyEqual(a.x, 0.0f) ? 0.0f : rx / a.x;
  const float fy = VE::Mathf::NearlyEqual(a.y, 0.0f) ? 0.0f : ry / a.y;
  const VE::Vector3 offset{minDelta.x + oldMin.x - oldMin.x * fx, minDelta.y + oldMin.y - oldMin.y * fy, 0};
  VE::Transform* own = get_transform();
  // The offset is in local space, so TransformPoint converts it to the new world position, taking
  // rotation and parent scale into account.
  own->set_position(own->TransformPoint(offset));
  // The factors come from magnitudes, so multiplying them by the signed scale keeps a mirrored
  // axis mirrored.
  SetScale(VE::Vector3{fx * scale.x, fy * scale.y, scale.z});
}

// Does the same job as ResizeByScale for sprites sized in pixels: it moves the transform but
// leaves the scale alone and returns the new pixel size for the caller to apply. For 100 pixels
// with a texel of 0.01 at scale 2, the width is 2; maximumDelta.x = 1 makes it 3, so rx is 3, fx
// is 3 / 2 = 1.5 and the result is 150 pixels.
VE::Vector2 PlivBaseSprite::ResizePixelSize(VE::Vector2 pixelSize, int32_t pivot, VE::Vector3 minimumDelta,
                                            VE::Vector3 maximumDelta) {
  PlivSpriteEntry* entry = CurrentEntry();
  const VE::Vector2 texel = entry->texelExtent;
  const VE::Vector2 size{pixelSize.x * texel.x, pixelSize.y * texel.y};
  const VE::Vector3 s{size.x * scale.x, size.y * scale.y, 0};
  const VE::Vector2 f = PlivSpriteGeometry::PivotFraction(SpritePivot(pivot));
  // The lower-left corner relative to the pivot: a fraction of 0.5 on a width of 2 puts it at -1.
  // The offset below is worked out from this corner.
  const VE::Vector3 m{-f.x * s.x, -f.y * s.y, 0};
  const VE::Vector3 n{s.x + maximumDelta.x - minimumDelta.x, s.y + maximumDelta.y - minimumDelta.y, 0};
  float rx = n.x / size.x, ry = n.y / size.y;
  VE::Vector3 minDelta = minimumDelta;
  // The same lower limit as in ResizeByScale, with magnitudes because the ratios here carry the
  // sign of the scale.
  if (std::fabs(size.x * rx) < texel.x * 0.1f && std::fabs(rx) < std::fabs(scale.x)) {
    rx = scale.x;
    minDelta.x = 0;
  }
  if (std::fabs(size.y * ry) < texel.y * 0.1f && std::fabs(ry) < std::fabs(scale.y)) {
    ry = scale.y;
    minDelta.y = 0;
  }
  const float fx = VE::Mathf::NearlyEqual(scale.x, 0.0f) ? 0.0f : rx / scale.x;
  const float fy = VE::Mathf::NearlyEqual(scale.y, 0.0f) ? 0.0f : ry / scale.y;
  const VE::Vector3 offset{minDelta.x + m.x - m.x * fx, minDelta.y + m.y - m.y * fy, 0};
  VE::Transform* own = get_transform();
  own->set_position(own->TransformPoint(offset));
  return VE::Vector2{fx * pixelSize.x, fy * pixelSize.y};
}

// --- PlivSprite ----------------------------------------------------------------------------------

void PlivSprite::CreateMesh() { spriteMesh = NewOwnMesh(); }

// The base class resolves the collection first, since building the mesh reads its entries. The
// index is corrected directly, without SetSpriteIndex, because the full build that follows makes a
// separate refresh pointless.
void PlivSprite::AwakeBody() {
  PlivBaseSprite::AwakeBody();
  CreateMesh();
  if (Present(collection)) {
    if (spriteIndex < 0 || spriteIndex >= collection->GetSpriteCount()) spriteIndex = 0;
    BuildMesh();
  }
}

// Both meshes were created by this sprite at run time, so they are destroyed along with it.
void PlivSprite::OnDestroy() {
  if (Present(spriteMesh)) VE::Object::DestroyWithoutDelay(spriteMesh);
  if (Present(colliderMesh)) VE::Object::DestroyWithoutDelay(colliderMesh);
}

void PlivSprite::UploadGeometry(PlivSpriteEntry* entry) {
  (void)entry;
  // Vertices go first because normals and tangents have to match the vertex count. Empty arrays
  // stand for an entry without normals or tangents.
  spriteMesh->set_vertices(builtPositions);
  spriteMesh->set_normals(builtNormals);
  spriteMesh->set_tangents(builtTangents);
}

// Builds everything from nothing: new arrays, the mesh if it is missing, material and collider.
// RefreshMeshBody does the lighter version, reusing arrays of the right length and leaving
// material and collider to its caller.
void PlivSprite::BuildMeshBody() {
  PlivSpriteEntry* entry = CurrentEntry();
  const int32_t count = Len(entry->positions);
  builtPositions = ManagedArrayOf<VE::Vector3>::New(count);
  builtColors = ManagedArrayOf<VE::Color32>::New(count);
  builtNormals = ManagedArrayOf<VE::Vector3>::New(entry->normals ? entry->normals->Length() : 0);
  builtTangents = ManagedArrayOf<VE::Vector4>::New(entry->tangents ? entry->tangents->Length() : 0);
  FillPositions(builtPositions, builtNormals, builtTangents);
  FillColors(builtColors);
  if (!Present(spriteMesh)) CreateMesh();
  // Cleared first, as the old triangles may refer to vertices the new entry doesn't have.
  spriteMesh->ClearAll();
  UploadGeometry(entry);
  spriteMesh->set_colors32(builtColors);
  spriteMesh->set_uv(entry->uvs);
  spriteMesh->set_triangles(entry->triangles);
  spriteMesh->set_bounds(DepthShiftedBounds(GetTrimmedBounds(), sortingOrder));
  ApplyMaterial();
  SetUpCollider();
}

void PlivSprite::RefreshMeshBody() {
  // Without a mesh there is nothing to refresh; the mesh is created by AwakeBody or BuildMeshBody.
  if (!Present(spriteMesh)) return;
  PlivSpriteEntry* entry = CurrentEntry();
  const int32_t count = Len(entry->positions);
  // Positions and colours both hold one element per vertex, so the length of one decides for both.
  if (!builtPositions || builtPositions->Length() != count) {
    builtPositions = ManagedArrayOf<VE::Vector3>::New(count);
    builtColors = ManagedArrayOf<VE::Color32>::New(count);
  }
  const int32_t normalCount = entry->normals ? entry->normals->Length() : 0;
  if (!builtNormals || builtNormals->Length() != normalCount)
    builtNormals = ManagedArrayOf<VE::Vector3>::New(normalCount);
  const int32_t tangentCount = entry->tangents ? entry->tangents->Length() : 0;
  if (!builtTangents || builtTangents->Length() != tangentCount)
    builtTangents = ManagedArrayOf<VE::Vector4>::New(tangentCount);
  FillPositions(builtPositions, builtNormals, builtTangents);
  FillColors(builtColors);
  spriteMesh->ClearAll();
  UploadGeometry(entry);
  spriteMesh->set_colors32(builtColors);
  spriteMesh->set_uv(entry->uvs);
  spriteMesh->set_bounds(DepthShiftedBounds(GetTrimmedBounds(), sortingOrder));
  spriteMesh->set_triangles(entry->triangles);
}

// Rewrites the vertices in place and leaves triangles and colours alone, so the mesh isn't
// cleared. builtPositions must already have the entry's vertex count, which SetSpriteIndex checks
// before choosing this path. Before the first build it does nothing.
void PlivSprite::RefreshPositionsBody() {
  if (!Present(spriteMesh) || !builtPositions || builtPositions->Length() == 0) return;
  PlivSpriteEntry* entry = CurrentEntry();
  const int32_t normalCount = Len(entry->normals);
  if (!builtNormals || builtNormals->Length() != normalCount)
    builtNormals = ManagedArrayOf<VE::Vector3>::New(normalCount < 0 ? 0 : normalCount);
  const int32_t tangentCount = Len(entry->tangents);
  if (!builtTangents || builtTangents->Length() != tangentCount)
    builtTangents = ManagedArrayOf<VE::Vector4>::New(tangentCount < 0 ? 0 : tangentCount);
  FillPositions(builtPositions, builtNormals, builtTangents);
  UploadGeometry(entry);
  // Needed because this path also serves a change of sprite, where the new entry has the same
  // vertex count but its own texture coordinates.
  spriteMesh->set_uv(entry->uvs);
  spriteMesh->set_bounds(DepthShiftedBounds(GetTrimmedBounds(), sortingOrder));
}

void PlivSprite::RefreshColorsBody() {
  if (!Present(spriteMesh) || !builtColors || builtColors->Length() == 0) return;
  FillColors(builtColors);
  spriteMesh->set_colors32(builtColors);
}

void PlivSprite::ApplyMaterialBody() { ApplyEntryMaterial(); }

// The base class may create the mesh while building, so the filter is given it afterwards.
void PlivSprite::RebuildBody() {
  PlivBaseSprite::RebuildBody();
  if (VE::MeshFilter* filter = GetComponentGeneric<VE::MeshFilter>(); Present(filter)) filter->set_mesh(spriteMesh);
}

void PlivSprite::ResizeBoundsBody(VE::Vector3 minimumDelta, VE::Vector3 maximumDelta) {
  ResizeByScale(minimumDelta, maximumDelta);
}

PlivSprite* PlivSprite::AddSpriteTo(VE::GameObject* target, PlivSpriteCollectionData* source, int32_t index) {
  PlivSprite* sprite = target->AddComponentGeneric<PlivSprite>();
  // Starting from -1 makes any valid index count as a change, 0 included.
  sprite->spriteIndex = -1;
  sprite->SetSpriteFromCollection(source, index);
  // The switch above refreshes the sprite; this full build also sets up its collider.
  sprite->BuildMesh();
  return sprite;
}

PlivSprite* PlivSprite::AddSpriteToByName(VE::GameObject* target, PlivSpriteCollectionData* source,
                                          ManagedString* name) {
  // Looked up before the component is added, so an unknown name returns null and leaves the target
  // object unchanged.
  const int32_t index = source->GetSpriteIndexByName(name, -1);
  if (index != -1) return AddSpriteTo(target, source, index);
  LogError("PlivSprite: no sprite named '" + RuntimeApi::StringToUTF8(name) + "' in the collection '" +
           RuntimeApi::StringToUTF8(source->displayName) + "'");
  return nullptr;
}

// The collection is built first, so a failure returns null without leaving an empty object in the
// scene. It holds the single region as sprite 0.
VE::GameObject* PlivSprite::CreateSpriteObject(VE::Texture* texture, PlivCollectionSize* size, VE::Rect region,
                                               VE::Vector2 anchor) {
  PlivSpriteCollectionData* data = PlivCollectionBuilder::BuildFromTextureRegion(
      texture, size, region.x, region.y, region.width, region.height, anchor.x, anchor.y);
  if (!Present(data)) return nullptr;
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Sprite"));
  AddSpriteTo(object, data, 0);
  return object;
}

}  // namespace Pliv
