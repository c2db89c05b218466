/*
 * Builds a scene out of live engine objects and writes them as a level file. The adding methods
 * record roots, assets and shaders in separate lists, and children hang from their parents'
 * transforms. Write flattens assets and object trees into one sequence, where an object's place
 * gives its local id, and points shader references at the default resource file instead. The scene
 * owns what it has recorded until its destructor runs, so pointers handed out must not outlive it.
 */
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace showcase {
namespace {

/// The default resource file as levels name it.
constexpr const char* kDefaultResourceFile = "Library/velto default resources";

// A component that cannot be added is reported and left out, and the object is returned all the
// same.
GameObject* MakeObject(const char* name, const std::vector<const char*>& components,
                       const char* transform = "Transform") {
  GameObject* object = MakeGameObjectWithComponents(name, transform, nullptr);
  for (const char* component : components) {
    CoreString error;
    if (!AddComponentByName(*object, component, &error))
      std::fprintf(stderr, "velto_make_player_data: %s cannot take a %s: %s\n", name, component, error.c_str());
  }
  return object;
}

/// The local id the default resource file stores a packed shader at; 0 when it is not packed.
int64_t PackedShaderLocalID(const std::string& resourceName) {
  std::string error;
  const int64_t localID = default_resources::PackedShaderLocalID(VELTO_PLAYER_SHADER_FOLDER, resourceName, error);
  // The "do not pack" error stays silent here because DefaultShader prints its own message for id
  // 0. Searching backwards from position 0 matches the text only as a prefix.
  if (localID == 0 && error.rfind("the default resources do not pack", 0) != 0)
    std::fprintf(stderr, "velto_make_player_data: %s\n", error.c_str());
  return localID;
}

// Goes depth first: the object, its components, then each child's whole subtree. Write numbers the
// objects in this order.
void AppendWithComponents(std::vector<Object*>& out, GameObject& object) {
  out.push_back(&object);
  for (int32_t c = 0; c < object.GetComponentCount(); ++c) out.push_back(&object.GetComponentAtIndex(c));
  Transform* transform = object.GetTransform();
  for (int32_t i = 0; transform && i < transform->GetChildCount(); ++i)
    AppendWithComponents(out, transform->GetChild(i)->GetGameObject());
}

}  // namespace

Scene::~Scene() {
  // Objects go before the assets and shaders they refer to. Children are in no list of the scene,
  // so they depend on their root's destruction.
  for (GameObject* root : m_Roots) DestroyObjectChecked(root, 0);
  for (Object* asset : m_Assets) DestroyObject(asset);
  for (const PlacedShader& placed : m_Shaders) DestroyObject(placed.shader);
}

Object* Scene::AddAssetOfClass(int32_t classID) {
  Object* object = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
  // A null is never recorded, because Write dereferences all the entries of the list.
  if (object) {
    object->ResetToDefaults();
    m_Assets.push_back(object);
  }
  return object;
}

GameObject* Scene::AddObject(const char* name, const std::vector<const char*>& components, const Vector3f& position,
                             const Vector3f& scale) {
  GameObject* object = MakeObject(name, components);
  object->GetTransform()->SetLocalPosition(position);
  object->GetTransform()->SetLocalScale(scale);
  // Being listed as a root is what gets the object and its subtree written.
  m_Roots.push_back(object);
  return object;
}

GameObject* Scene::AddChild(GameObject& parent, const char* name, const std::vector<const char*>& components,
                            const Vector3f& localPosition, const Vector3f& localScale) {
  GameObject* object = MakeObject(name, components);
  // The parent comes first, so the position and scale set below are relative to it and are the
  // last values written. The child is not added to m_Roots: Write reaches it through its parent,
  // and listing it too would give it two rows.
  object->GetTransform()->SetParent(parent.GetTransform(), 0);
  object->GetTransform()->SetLocalPosition(localPosition);
  object->GetTransform()->SetLocalScale(localScale);
  return object;
}

GameObject* Scene::AddRectObject(GameObject* parent, const char* name, const std::vector<const char*>& components,
                                 const Vector2f& anchoredPosition, const Vector2f& size) {
  GameObject* object = MakeObject(name, components, "RectTransform");
  // The cast holds because MakeObject was asked for a "RectTransform" just above.
  auto* rect = static_cast<RectTransform*>(object->GetTransform());
  // Without a parent the object becomes a root, and either way it is attached before its anchored
  // position and size are set.
  if (parent)
    rect->SetParent(parent->GetTransform(), 0);
  else
    m_Roots.push_back(object);
  rect->SetAnchoredPosition(anchoredPosition);
  rect->SetSizeDelta(size);
  return object;
}

// Looks at roots only, not at children, and returns the first match in the order of adding. The
// two perspective cameras of BuildDeferred are both named "Camera", so a search for that name
// would give the left one.
GameObject* Scene::FindRoot(const char* name) const {
  for (GameObject* root : m_Roots)
    if (std::strcmp(root->GetName(), name) == 0) return root;
  return nullptr;
}

GameBehaviour* Scene::AddScript(GameObject& object, ScriptingClassPtr klass) {
  GameScript* script = CreateGameScript(klass);
  auto* behaviour = script ? static_cast<GameBehaviour*>(CreateObjectFromClassID(kGameBehaviourClassID, 0,
                                                                                 kMemBaseObject, kCreateObjectDefault))
                           : nullptr;
  if (behaviour) behaviour->SetScriptClass(klass);
  // The instance can be checked only after the class is set. On failure both objects are destroyed
  // by hand, since neither is in a list that the destructor walks.
  if (!behaviour || !behaviour->GetInstance()) {
    std::fprintf(stderr, "velto_make_player_data: %s cannot take its script\n", object.GetName());
    if (behaviour) DestroyObject(behaviour);
    if (script) DestroyObject(script);
    return nullptr;
  }
  // Scripts are assets, so each is read before the behaviour that names it.
  m_Assets.push_back(script);
  // The behaviour is attached by hand in both directions: an entry at the end of the object's
  // component list, and the object set on the behaviour. The list entry is what makes Write find
  // it.
  const int32_t index = object.GetComponentCount();
  object.ResizeComponentList(index + 1);
  object.SetComponentEntry(index, {kGameBehaviourClassID, behaviour});
  behaviour->SetGameObjectInternal(&object);
  // Write looks the pair up to give the behaviour's row its script type.
  m_Scripted.emplace_back(behaviour, script);
  return behaviour;
}

Shader* Scene::DefaultShader(const std::string& resourceName) {
  // One shader object per resource name, so materials of the same shader share it and it is mapped
  // once.
  for (const PlacedShader& placed : m_Shaders)
    if (placed.resourceName == resourceName) return placed.shader;
  const int64_t localID = PackedShaderLocalID(resourceName);
  if (localID == 0) {
    std::fprintf(stderr, "velto_make_player_data: the default resources do not pack %s\n", resourceName.c_str());
    return nullptr;
  }
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Nothing here fills the shader with content: it is an object for materials to refer to. It goes
  // into m_Shaders and not m_Assets, so it gets no row in the level, and its stored id leads into
  // the default resource file.
  m_Shaders.push_back({resourceName, shader, localID});
  return shader;
}

Material* Scene::ColorMaterial(const std::string& shaderResource, const ColorRGBAf& color) {
  Shader* shader = DefaultShader(shaderResource);
  // Checked before the material is made, so a missing shader leaves no material behind in the
  // assets.
  if (!shader) return nullptr;
  auto* material = AddAsset<Material>(kMaterialClassID);
  material->SetShader(shader);
  material->GetSavedProperties().colors[GetShaderPropertyId("_Color")] = Vector4f(color.r, color.g, color.b, color.a);
  return material;
}

GameObject* Scene::AddOrthographicCamera(float x, float y, float size, const ColorRGBAf& background, int32_t path) {
  GameObject* object = AddObject("Main Camera", {"Camera"}, Vector3f(x, y, -10));
  auto* camera = ComponentOf<Camera>(*object, kCameraClassID);
  // The reset must come before the setters, or it would undo them.
  camera->ResetToDefaults();
  camera->SetOrthographic(true);
  // The size is half the view's height: 3 about y = 2 shows y from -1 to 5.
  camera->SetOrthographicSize(size);
  camera->SetClearFlags(kCameraClearSolidColor);
  camera->SetBackgroundColor(background);
  camera->SetRenderingPath(path);
  return object;
}

GameObject* Scene::AddPerspectiveCamera(float x, float y, float degrees, const ColorRGBAf& background, int32_t path,
                                        const float viewport[4]) {
  GameObject* object = AddObject("Camera", {"Camera"}, Vector3f(x, y, -10));
  auto* camera = ComponentOf<Camera>(*object, kCameraClassID);
  camera->ResetToDefaults();
  camera->SetFieldOfView(degrees);
  camera->SetClearFlags(kCameraClearSolidColor);
  camera->SetBackgroundColor(background);
  camera->SetRenderingPath(path);
  // The four numbers are x, y, width and height as fractions of the screen: {0.5, 0, 0.5, 1} is
  // the right half.
  camera->SetNormalizedViewportRect(Rectf(viewport[0], viewport[1], viewport[2], viewport[3]));
  return object;
}

namespace {
// The object must already have the filter and the renderer, which DrawnComponents puts into its
// list. A null material is stored as instance id 0.
void SetUpDrawn(GameObject& object, Mesh* mesh, Material* material) {
  ComponentOf<MeshFilter>(object, kMeshFilterClassID)->SetSharedMesh(mesh);
  auto* renderer = ComponentOf<MeshRenderer>(object, kMeshRendererClassID);
  renderer->SetMaterialCount(1);
  renderer->SetMaterialRefAt(material ? material->GetInstanceID() : 0, 0);
}

std::vector<const char*> DrawnComponents(const std::vector<const char*>& extra) {
  std::vector<const char*> components = {"MeshFilter", "MeshRenderer"};
  components.insert(components.end(), extra.begin(), extra.end());
  return components;
}
}  // namespace

GameObject* Scene::AddDrawn(const char* name, Mesh* mesh, Material* material, const Vector3f& position,
                            const Vector3f& scale, const std::vector<const char*>& extra) {
  GameObject* object = AddObject(name, DrawnComponents(extra), position, scale);
  SetUpDrawn(*object, mesh, material);
  return object;
}

GameObject* Scene::AddDrawnChild(GameObject& parent, const char* name, Mesh* mesh, Material* material,
                                 const Vector3f& localPosition, const Vector3f& localScale,
                                 const std::vector<const char*>& extra) {
  GameObject* object = AddChild(parent, name, DrawnComponents(extra), localPosition, localScale);
  SetUpDrawn(*object, mesh, material);
  return object;
}

Mesh* Scene::Cube() {
  // The mesh is made on first use and then shared by all the scene's boxes.
  if (m_Cube) return m_Cube;
  m_Cube = AddAsset<Mesh>(kMeshClassID);
  m_Cube->SetName("Cube");
  std::vector<Vector3f> positions, normals;
  std::vector<int32_t> triangles;
  // Six faces of four corners each, wound counter-clockwise seen from outside.
  const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-1.0f, 1.0f}) {
      // n is the face's normal, u and v span its plane. u changes sign with the side so that u x v
      // equals n on both: for the face at -x, u = -y and v = z, and their product is -x. Without
      // the flip, three of the six faces would be wound the other way.
      const Vector3f n = axes[axis] * side, u = axes[(axis + 1) % 3] * side, v = axes[(axis + 2) % 3];
      const int32_t base = int32_t(positions.size());
      for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        // Halving gives a cube 1 unit wide about the origin, so an object's scale is its size. The
        // first corner of the +x face is (0.5, -0.5, -0.5).
        positions.push_back((n + u * a + v * b) * 0.5f);
        // Corners are not shared between faces, as each face needs its own normal there: 24
        // vertices in all.
        normals.push_back(n);
      }
      // Two triangles per face, counted from its first vertex: the second face has base 4 and
      // gives 4, 5, 6 and 4, 6, 7.
      triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  m_Cube->SetVertices(positions.data(), uint32_t(positions.size()));
  m_Cube->SetNormals(normals.data(), uint32_t(normals.size()));
  m_Cube->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0);
  return m_Cube;
}

Mesh* Scene::Sphere() {
  if (m_Sphere) return m_Sphere;
  m_Sphere = AddAsset<Mesh>(kMeshClassID);
  m_Sphere->SetName("Sphere");
  constexpr int kRings = 16, kSegments = 24;
  std::vector<Vector3f> positions, normals;
  std::vector<int32_t> triangles;
  for (int r = 0; r <= kRings; ++r) {
    const float theta = float(M_PI) * float(r) / kRings;
    // Both loops include their last value: 17 rows of 25 vertices. The last column lies where the
    // first does, so the quads below can use s + 1 without wrapping round.
    for (int s = 0; s <= kSegments; ++s) {
      const float phi = 2.0f * float(M_PI) * float(s) / kSegments;
      const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
      // The radius is 0.5, so the ball is 1 unit wide like the cube.
      positions.push_back(n * 0.5f);
      normals.push_back(n);
    }
  }
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      // a is a quad's corner in row r and b the one below it in the next row. For r = 1, s = 2
      // they are 27 and 52, and the triangles are 27, 28, 52 and 28, 53, 52. In the first and last
      // rows one of the two collapses at the pole.
      const int32_t a = r * (kSegments + 1) + s, b = a + kSegments + 1;
      triangles.insert(triangles.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  m_Sphere->SetVertices(positions.data(), uint32_t(positions.size()));
  m_Sphere->SetNormals(normals.data(), uint32_t(normals.size()));
  m_Sphere->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0);
  return m_Sphere;
}

bool AddFlatPaletteAndCamera(Scene& scene, FlatPalette& palette) {
  const char* const kUnlit = "Unlit-Color.shader";
  const struct {
    Material** slot;
    ColorRGBAf colour;
  } colours[] = {{&palette.grey, ColorRGBAf(0.4f, 0.4f, 0.4f, 1)},
                 {&palette.red, ColorRGBAf(0.8f, 0.2f, 0.2f, 1)},
                 {&palette.orange, ColorRGBAf(1.0f, 0.6f, 0.2f, 1)},
                 {&palette.green, ColorRGBAf(0.2f, 0.8f, 0.2f, 1)},
                 {&palette.blue, ColorRGBAf(0.2f, 0.4f, 1.0f, 1)},
                 {&palette.yellow, ColorRGBAf(1.0f, 0.8f, 0.2f, 1)},
                 {&palette.white, ColorRGBAf(1, 1, 1, 1)}};
  // Stops at the first material that fails: later slots stay as they were and no camera is added.
  for (const auto& entry : colours)
    if (!(*entry.slot = scene.ColorMaterial(kUnlit, entry.colour))) return false;
  // BuildLODFlares finds this camera again by its name, "Main Camera".
  scene.AddOrthographicCamera(0, 2, 3, kShowcaseSky);
  return true;
}

void AddFloorAndStackedBoxes(Scene& scene, const FlatPalette& palette, const std::vector<const char*>& floor,
                             const std::vector<const char*>& bodies) {
  // Half the floor's height of 0.5 puts its top at y = 0.25.
  scene.AddDrawn("Floor", scene.Cube(), palette.grey, Vector3f(0, 0, 0), Vector3f(8, 0.5f, 3), floor);
  scene.AddDrawn("Box", scene.Cube(), palette.red, Vector3f(-2.5f, 3.5f, 0), Vector3f(1, 1, 1), bodies);
  // Shares the lower box's x so that it lands on it. The gap between them at the start is 1 unit,
  // from y = 4 to y = 5.
  scene.AddDrawn("Box On Top", scene.Cube(), palette.orange, Vector3f(-2.5f, 5.5f, 0), Vector3f(1, 1, 1), bodies);
}

bool Scene::Write(const std::string& folder) {
  // Assets take the first ids, ahead of the objects that use them.
  std::vector<Object*> objects(m_Assets.begin(), m_Assets.end());
  for (GameObject* root : m_Roots) AppendWithComponents(objects, *root);
  SerializedFileWriter writer;
  ObjectPlaces places;
  // All places are mapped before any row is added, since objects may refer to others further on.
  // File 0 is the level itself, and ids start at 1 because 0 stands for no object, as in pathOf.
  for (size_t i = 0; i < objects.size(); ++i) places.Map(*objects[i], 0, int64_t(i) + 1);
  if (!m_Shaders.empty()) {
    // The default resource file is named as an external only when the scene uses one of its
    // shaders.
    const int32_t defaults = writer.AddExternal(kDefaultResourceFile);
    for (const PlacedShader& placed : m_Shaders) places.Map(*placed.shader, defaults, placed.localID);
  }
  const auto pathOf = [&](const Object* object) {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == object) return int64_t(i) + 1;
    return int64_t(0);
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    // Stays -1 for everything but a scripted behaviour, which gets the index of the script type
    // registered under its script's local id.
    int16_t scriptType = -1;
    for (const auto& [behaviour, script] : m_Scripted)
      if (behaviour == objects[i]) scriptType = writer.AddScriptType(0, pathOf(script));
    AddObjectRow(writer, int64_t(i) + 1, *objects[i], places, scriptType);
  }
  auto* preload =
      static_cast<PreloadData*>(CreateObjectFromClassID(kPreloadDataClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The shared assets file holds a single preload object with id 1. It is written only after the
  // level has succeeded.
  const bool ok = writer.WriteToFile(folder + "/" + kFirstLevelFileName) &&
                  WriteObjectsToFile(folder + "/" + kFirstSharedAssetsFileName, {{1, preload}});
  // The preload object is in none of the scene's lists, so it is destroyed here whether or not the
  // writing succeeded.
  DestroyObject(preload);
  if (!ok) std::fprintf(stderr, "velto_make_player_data: cannot write the scene into %s\n", folder.c_str());
  return ok;
}

}  // namespace showcase
