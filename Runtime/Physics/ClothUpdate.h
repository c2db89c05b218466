#pragma once
// The cloth scene and the frame's cloth update: the skinned renderers that carry cloth are
// skinned and handed to their cloths, the cloth scene steps once with the frame's delta time on
// the job system while the main thread helps, each cloth writes its particles back, and the
// renderers upload the result. Main thread only.

#include <vector>

class SkinnedMeshRenderer;
namespace physx {
class PxScene;
}

namespace ClothUpdate {
/// The cloth scene, made on first use (the kit's default filter shader, the physics gravity).
physx::PxScene* CreateClothScene();
/// The cloth scene, or null.
physx::PxScene* GetClothScene();
/// Releases the cloth scene (after fetching any step it runs) and forgets it.
void ReleaseClothScene();
/// Skins the cloth renderers into `prepared` and steps the scene; a scene without cloths goes.
void Schedule(std::vector<SkinnedMeshRenderer*>& prepared);
/// One step of the cloth scene with the frame's delta time, then every cloth's write-back.
void Step(physx::PxScene& scene);
/// Uploads the prepared renderers' vertices and bounds and empties the list.
void Complete(std::vector<SkinnedMeshRenderer*>& prepared);
/// The player loop's cloth hook: Schedule, then Complete.
void Hook();
}  // namespace ClothUpdate
