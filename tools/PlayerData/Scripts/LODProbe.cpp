#include "tools/PlayerData/Scripts/LODProbe.h"

#include "Managed/Engine/Debug.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Scripting/BindingConventions.h"

namespace Battle {
namespace VE = VeltoEngine;

namespace {

Renderer* RendererNamed(const char* name) {
  auto* object = static_cast<GameObject*>(OptionalNativeObject(VE::GameObject::Find(MakeManagedString(name))));
  return object ? static_cast<Renderer*>(object->QueryComponentExactClass(kMeshRendererClassID)) : nullptr;
}

::Camera* CameraOf(VE::GameObject* managed) {
  auto* object = static_cast<GameObject*>(OptionalNativeObject(managed));
  return object ? static_cast<::Camera*>(object->QueryComponentExactClass(kCameraClassID)) : nullptr;
}

/// Puts the renderer's scene node into the group's level; a refresh of the node (which knows
/// no LOD group) clears it, so this runs before every frame's culling.
void PlaceInLevel(Renderer* renderer, uint32_t group, uint32_t level) {
  RendererRegistry* registry = GetRendererRegistry();
  if (!registry || !renderer || renderer->GetSceneHandle() < 0) return;
  SceneNode& node = registry->GetNode(renderer->GetSceneHandle());
  node.lodGroup = group;
  node.lodIndexMask = 1u << level;
}

void Say(const char* line) { VE::Debug::Log(MakeManagedString(line)); }

}  // namespace

void LODProbe::Start() {
  LODGroupManager* manager = GetLODGroupManager();
  Renderer* fine = RendererNamed("Fine");
  Renderer* coarse = RendererNamed("Coarse");
  ::Camera* camera = CameraOf(get_gameObject());
  if (!manager || !fine || !coarse || !camera) {
    VE::Debug::LogError(MakeManagedString("LODProbe: the LOD manager, the camera or a level's renderer is missing"));
    return;
  }
  LODGroupData data;
  data.referencePoint = fine->GetWorldAABB().GetCenter();
  data.levelCount = 2;
  // The metric is divided by the quality level's LOD bias; the bounds are given for a bias of 1.
  const float bias = manager->GetLODBias();
  data.upperBounds[0] = kFineBound / bias;
  data.upperBounds[1] = kCoarseBound / bias;
  data.cullingBound = kCoarseBound / bias;
  data.baseBound = 1;
  group = int32_t(manager->AddGroup(data));
  camera->SetOrthographicSize(kNearSize);
  Say("LODProbe: a group of two levels is registered");
}

void LODProbe::Update() {
  if (group == 0) return;
  Renderer* fine = RendererNamed("Fine");
  Renderer* coarse = RendererNamed("Coarse");
  ::Camera* camera = CameraOf(get_gameObject());
  if (!fine || !coarse || !camera) return;
  ++frames;
  // What the last frame's culling showed, before this frame's changes.
  const bool fineShown = fine->IsVisibleInScene(), coarseShown = coarse->IsVisibleInScene();
  if (frames == kZoomFrame) {
    if (fineShown && !coarseShown) Say("LODProbe: the fine level shows at the near size");
    camera->SetOrthographicSize(kFarSize);
  } else if (frames == kZoomFrame + kSettleFrames && coarseShown && !fineShown) {
    Say("LODProbe: the coarse level shows at the far size");
  }
  PlaceInLevel(fine, uint32_t(group), 0);
  PlaceInLevel(coarse, uint32_t(group), 1);
}

}  // namespace Battle
