#pragma once
// What the transform hierarchy asks of the runtime scene manager: which scene a new root joins
// and the scenes' root lists. The scene manager installs itself when it is created and removes
// itself when it is destroyed; without one, roots belong to no scene.
//
// A scene's root list links Transform::GetRootListNode(); the implementation sets the
// transform's scene when it links it.

class RuntimeScene;
class Transform;

class ISceneRootLists {
 public:
  virtual ~ISceneRootLists();
  /// The last scene of the loading stack, or null when the stack is empty.
  virtual RuntimeScene* GetLastLoadingScene() = 0;
  /// The active scene, or the scene being loaded; null when there is none.
  virtual RuntimeScene* GetActiveOrLoadingScene() = 0;
  /// Links a root transform into the scene's root list.
  virtual void AddRootTransform(RuntimeScene& scene, Transform& transform) = 0;
  /// Unlinks the transform from the root list that holds it; nothing when it is in none.
  virtual void RemoveRootTransform(Transform& transform) = 0;
};

void SetSceneRootLists(ISceneRootLists* lists);
ISceneRootLists* GetSceneRootLists();
