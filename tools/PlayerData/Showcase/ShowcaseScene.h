#pragma once
// What every showcase scene is made of: the assets and game objects the data builder writes
// into a showcase's "level0", flat-coloured meshes on materials of the default resources'
// shaders, and the writing of the level with its shared assets.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class GameBehaviour;
class Material;
class Mesh;
class Object;
class Shader;

namespace showcase {

/// One scene under construction. Assets are written before the game objects, each object
/// followed by its components; everything made here is destroyed with the scene.
class Scene {
 public:
  Scene() = default;
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  /// A new object of the class, written into the level as an asset.
  template <class T>
  T* AddAsset(int32_t classID) {
    return static_cast<T*>(AddAssetOfClass(classID));
  }
  Object* AddAssetOfClass(int32_t classID);
  /// A game object with the named components (a Transform first), at a position, scaled.
  GameObject* AddObject(const char* name, const std::vector<const char*>& components, const Vector3f& position,
                        const Vector3f& scale = Vector3f(1, 1, 1));
  /// A child game object under a parent, at a local position and scale.
  GameObject* AddChild(GameObject& parent, const char* name, const std::vector<const char*>& components,
                       const Vector3f& localPosition, const Vector3f& localScale = Vector3f(1, 1, 1));

  /// A user-interface game object (a RectTransform first) with the named components: a root
  /// when `parent` is null, else its child, centred on its parent at `anchoredPosition`, `size`
  /// units wide and high.
  GameObject* AddRectObject(GameObject* parent, const char* name, const std::vector<const char*>& components,
                            const Vector2f& anchoredPosition, const Vector2f& size);

  /// The root game object of the name, or null.
  GameObject* FindRoot(const char* name) const;

  /// A script component of the managed class on the object, its script stored among the assets;
  /// null with a message when the class cannot make one.
  GameBehaviour* AddScript(GameObject& object, ScriptingClassPtr klass);

  /// A stand-in for a shader of the default resource file (by its resource name there, such as
  /// "Unlit-Color.shader"); null with a message when the file does not pack it.
  Shader* DefaultShader(const std::string& resourceName);
  /// A material on a default shader with "_Color" set.
  Material* ColorMaterial(const std::string& shaderResource, const ColorRGBAf& color);

  /// An orthographic camera at (x, y, -10) looking along +z, half `size` high, clearing to the
  /// colour; rendering path `path` (1 forward, 3 deferred).
  GameObject* AddOrthographicCamera(float x, float y, float size, const ColorRGBAf& background, int32_t path = 1);
  /// A perspective camera at (x, y, -10) looking along +z with a vertical field of view of
  /// `degrees`, drawing into the normalised viewport rectangle (x, y, width, height).
  GameObject* AddPerspectiveCamera(float x, float y, float degrees, const ColorRGBAf& background, int32_t path,
                                   const float viewport[4]);
  /// A drawn object: a mesh filter and a mesh renderer with one material, plus further components.
  GameObject* AddDrawn(const char* name, Mesh* mesh, Material* material, const Vector3f& position,
                       const Vector3f& scale = Vector3f(1, 1, 1), const std::vector<const char*>& extra = {});
  /// The same as a child of `parent`.
  GameObject* AddDrawnChild(GameObject& parent, const char* name, Mesh* mesh, Material* material,
                            const Vector3f& localPosition, const Vector3f& localScale = Vector3f(1, 1, 1),
                            const std::vector<const char*>& extra = {});

  /// Unit meshes around the origin: a cube of side 1 and a sphere of radius 0.5 (normals out).
  Mesh* Cube();
  Mesh* Sphere();

  /// The folder the scene is written into (files already there, such as a sound container,
  /// can be read while building).
  void SetFolder(const std::string& folder) { m_Folder = folder; }
  const std::string& GetFolder() const { return m_Folder; }

  /// Writes "level0" and "sharedassets0.assets" into the folder.
  bool Write(const std::string& folder);

 private:
  struct PlacedShader {
    std::string resourceName;
    Shader* shader;
    int64_t localID;
  };
  std::string m_Folder;
  std::vector<Object*> m_Assets;
  std::vector<GameObject*> m_Roots;
  std::vector<PlacedShader> m_Shaders;
  std::vector<std::pair<GameBehaviour*, Object*>> m_Scripted;  // behaviour, its script
  Mesh* m_Cube = nullptr;
  Mesh* m_Sphere = nullptr;
};

/// The flat colours the showcases draw with (unlit, each channel a multiple of 0.2 or 1, so the
/// 8-bit pixel values are exact), and their dark blue sky.
struct FlatPalette {
  Material* grey = nullptr;    // 0.4
  Material* red = nullptr;     // (0.8, 0.2, 0.2)
  Material* orange = nullptr;  // (1, 0.6, 0.2)
  Material* green = nullptr;   // (0.2, 0.8, 0.2)
  Material* blue = nullptr;    // (0.2, 0.4, 1)
  Material* yellow = nullptr;  // (1, 0.8, 0.2)
  Material* white = nullptr;
};
inline const ColorRGBAf kShowcaseSky(0, 0, 0.2f, 1);
/// The palette's materials, and the orthographic camera every flat showcase is seen by: centred
/// on (0, 2), 3 units above and below, so 40 pixels per unit at 320 x 240. False when the unlit
/// shader is not packed.
bool AddFlatPaletteAndCamera(Scene& scene, FlatPalette& palette);

/// What the physics showcases drop things onto: a grey floor 8 wide and 0.5 high about the origin
/// (its top at y = 0.25) with the floor's components, and a red box dropped from (-2.5, 3.5) with
/// an orange one from (-2.5, 5.5) onto it, both unit boxes with the bodies' components.
void AddFloorAndStackedBoxes(Scene& scene, const FlatPalette& palette, const std::vector<const char*>& floor,
                             const std::vector<const char*>& bodies);

/// The component of the exact class on the game object, cast (null when it has none).
template <class T>
T* ComponentOf(GameObject& object, int32_t classID) {
  return static_cast<T*>(object.QueryComponentExactClass(classID));
}

}  // namespace showcase
