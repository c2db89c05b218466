// The deferred kinds of rendering path give per-object lights only to renderers whose materials
// the path cannot shade itself: these cases need real materials and shaders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

namespace {

// Builds a shader with one pass from text, so a case chooses just the two tags that decide its
// result: the subshader's queue and the pass's light mode. The object is created by class ID, so
// the shader class has to be registered before the first call.
Shader* MakeShader(const char* name, const char* queue, const char* lightMode) {
  const std::string text = std::string("Shader \"") + name + "\" { SubShader { Tags { \"Queue\" = \"" + queue +
                           "\" } Pass { Tags { \"LightMode\" = \"" + lightMode +
                           "\" } Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } } } } }";
  Shader* shader =
      static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  shader->SetScriptText(text.data(), text.size());
  return shader;
}

// A renderer that draws nothing and only reports one material instance ID per slot. GetMaterial
// does not check its index, so a caller has to stay below GetMaterialCount.
class MaterialRenderer : public BaseRenderer {
 public:
  explicit MaterialRenderer(std::vector<int32_t> slots) : BaseRenderer(0), materials(std::move(slots)) {}
  void Render(int32_t, const VertexInputAssignment&) override {}
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return int32_t(materials.size()); }
  int32_t GetMaterial(int32_t slot) const override { return materials[size_t(slot)]; }
  void UpdateTransformInfo() override {}
  std::vector<int32_t> materials;
};

}  // namespace

TEST(PerObjectLightMaterials, DeferredPathsLightOnlyWhatTheyCannotShade) {
  // Deferred passes are only built on devices that allow deferred shading.
  const bool allowedDeferred = GetGpuCapabilities().allowsDeferredShading;
  // Comes before the first shader text is parsed, because the Deferred pass would be left out of a
  // shader built while this is off.
  GetGpuCapabilities().allowsDeferredShading = true;
  std::vector<Object*> objects;
  // Records the material ahead of its shader, so the cleanup loop destroys each material before
  // the shader it was created from.
  auto material = [&](const char* name, const char* queue, const char* lightMode) {
    Shader* shader = MakeShader(name, queue, lightMode);
    Material* m = Material::CreateFromShader(shader, 0);
    objects.push_back(m);
    objects.push_back(shader);
    return m->GetInstanceID();
  };
  const int32_t deferred = material("Test/LightsDeferred", "Geometry", "Deferred");
  const int32_t transparent = material("Test/LightsTransparent", "Transparent", "Deferred");
  const int32_t forward = material("Test/LightsForward", "Geometry", "ForwardBase");
  const int32_t prepass = material("Test/LightsPrepass", "Geometry", "PrepassBase");

  // Path 3 withholds lights only if every slot has a Geometry queue and a Deferred pass; one
  // transparent slot next to a deferred one is enough to bring them back. Path 2 does the same for
  // PrepassBase, and path 1 lights even the deferred material.
  const struct {
    int32_t path;
    std::vector<int32_t> slots;
    bool lit;
  } cases[] = {
      {3, {deferred}, false}, {3, {transparent}, true}, {3, {forward}, true},  {3, {deferred, transparent}, true},
      {2, {deferred}, true},  {2, {prepass}, false},    {1, {deferred}, true},
  };
  // Two lights in list order, one counted in group 0 and one in group 2. The second has radius 5
  // around the origin, so it reaches the renderer's box there.
  ActiveLight lights[2];
  lights[1].type = 2;
  lights[1].sphere = Sphere(Vector3f(0, 0, 0), 5.0f);
  lights[1].bounds = AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
  ActiveLightList list;
  list.lights = lights;
  list.groupCounts[0] = 1;
  list.groupCounts[2] = 1;
  for (const auto& c : cases) {
    MaterialRenderer renderer(c.slots);
    VisibleRendererRecord record;
    record.localAABB = record.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    record.renderer = &renderer;
    dynamic_array<PerObjectLightPair> pairs;
    dynamic_array<int32_t> offsets;
    JobCompletionToken fence;
    PerObjectLightSettings settings;
    settings.renderingPath = c.path;
    CullPerObjectLights(&record, 1, list, settings, pairs, offsets, fence, nullptr);
    ASSERT_EQ(offsets.size(), 2u);
    // One renderer yields two offsets, the start and end of its range in pairs, so their
    // difference is its light count: both lights or none.
    EXPECT_EQ(offsets[1] - offsets[0], c.lit ? 2 : 0) << "path " << c.path << ", first slot " << c.slots[0];
  }
  for (Object* object : objects) DestroyObject(object);
  GetGpuCapabilities().allowsDeferredShading = allowedDeferred;
}
