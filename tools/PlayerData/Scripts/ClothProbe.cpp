/*
 * Checks that a cloth sheet is built and then falls while its pinned row stays put. Start gives
 * the renderer on this object the named mesh and builds the cloth from it. Update then reads the
 * renderer's skinned vertices each frame until the lowest has dropped far enough, compares the
 * pinned row with the mesh's stored positions, and logs one verdict.
 */
#include "tools/PlayerData/Scripts/ClothProbe.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/Engine/Debug.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Scripting/BindingConventions.h"

namespace Battle {
namespace VE = VeltoEngine;

namespace {
// Gives null when the managed object has no native one or when it carries no skinned mesh
// renderer; both callers test for that.
SkinnedMeshRenderer* RendererOf(VE::GameObject* managed) {
  auto* gameObject = static_cast<GameObject*>(OptionalNativeObject(managed));
  return gameObject
             ? static_cast<SkinnedMeshRenderer*>(gameObject->QueryComponentExactClass(kSkinnedMeshRendererClassID))
             : nullptr;
}
}  // namespace

void ClothProbe::Start() {
  SkinnedMeshRenderer* renderer = RendererOf(get_gameObject());
  Cloth* cloth =
      renderer ? static_cast<Cloth*>(renderer->GetGameObject().QueryComponentExactClass(kClothClassID)) : nullptr;
  // Zero stands for "not found". The loop does not stop at a match, so with several meshes of that
  // name the last one counts.
  int32_t mesh = 0;
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(VE::Object::TypeObjectOf<VE::Mesh>());
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == kMeshName)
      mesh = (*found)[size_t(i)]->InstanceId();
  if (!cloth || mesh == 0) {
    VE::Debug::LogError(MakeManagedString("ClothProbe: the sheet's renderer, its cloth or the sheet mesh is missing"));
    return;
  }
  // The mesh is assigned first because the cloth is then initialised from the skinned mesh.
  renderer->SetMesh(mesh);
  cloth->InitializeFromSkinnedMesh();
  if (!cloth->GetKitCloth()) {
    VE::Debug::LogError(MakeManagedString("ClothProbe: the cloth was not built"));
    return;
  }
  VE::Debug::Log(MakeManagedString("ClothProbe: the sheet's cloth is built"));
}

void ClothProbe::Update() {
  SkinnedMeshRenderer* renderer = RendererOf(get_gameObject());
  Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
  // Once `fell` is set the probe does no more work.
  if (fell || !mesh || !renderer->HasCloth()) return;
  const dynamic_array<uint8_t>& skinned = renderer->GetSkinnedVertices();
  const size_t stride = mesh->GetVertexData().GetStream(0).stride;
  // A vertex must have room for three floats, 12 bytes. This also keeps a zero stride out of the
  // loop below, which would never advance.
  if (stride < sizeof(float) * 3) return;
  // The lowest skinned vertex, in the sheet's own space (the pinned edge is at 0), and how far
  // the pinned row's vertices (the mesh's first kPinnedCount) are from their stored places.
  std::vector<Vector3f> stored(mesh->GetVertexCount());
  mesh->GetVertices(stored.data());
  float lowest = 0, pinnedMoved = 0;
  size_t index = 0;
  // The condition asks for a whole position to fit, so a short tail of the buffer is not read.
  for (size_t at = 0; at + sizeof(float) * 3 <= skinned.size(); at += stride, ++index) {
    Vector3f position;
    // Copied byte by byte, since the buffer is raw bytes and holds no Vector3f objects.
    std::memcpy(&position, skinned.data() + at, sizeof position);
    lowest = std::min(lowest, position.y);
    if (index < size_t(kPinnedCount) && index < stored.size())
      pinnedMoved = std::max(pinnedMoved, Magnitude(position - stored[index]));
  }
  // `lowest` starts at 0 and can only go down; until it reaches -kDrop the next frame tries again.
  if (lowest > -kDrop) return;
  // Set before the pinned row is judged, so a failure is also reported just once.
  fell = true;
  if (pinnedMoved > 1e-4f) {
    VE::Debug::LogError(MakeManagedString("ClothProbe: the pinned row left its place"));
    return;
  }
  VE::Debug::Log(MakeManagedString("ClothProbe: the cloth update let the free edge fall; the pinned row held"));
}

}  // namespace Battle
