#pragma once
// Stand-ins for what cameras, renderers and the graphics settings ask of subsystems that are
// not built yet: shader, material and render-texture objects under their class ids, recording
// doubles of the camera list manager, render loop, shadow-map cache and command-buffer lists,
// settable camera services, material services with per-shader pass counts, and a renderer
// registry. Install them with RenderingTestServices, a scope that puts the defaults back.
// Until their subsystems land, the render loop stand-in draws each visible test renderer, the
// services hand out test render textures as the temporary pool, and FrustumLayerCulling culls
// every node source in one frustum-and-layer job (the lighting side's culling jobs).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

/// A shader object (class 48).
class TestShader : public NamedObject {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestShader, NamedObject, kShaderClassID)

 public:
  TestShader(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  /// The active subshader's pass count (-1: no subshaders).
  int32_t passCount = 1;
};

/// A material object (class 21) drawing with a shader.
class TestMaterial : public NamedObject {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestMaterial, NamedObject, kMaterialClassID)

 public:
  TestMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  int32_t shader = 0;
  int32_t subShaderIndex = 0;
};

/// A render texture object (class 84) of a given size.
class TestRenderTexture : public NamedObject {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestRenderTexture, NamedObject, kRenderTextureClassID)

 public:
  TestRenderTexture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  int32_t width = 0;
  int32_t height = 0;
  /// 2 flat, 4 cube.
  int32_t dimension = 2;
  int32_t releaseCount = 0;
};

/// Records the implementations of the stand-in classes (before the class list registers).
inline void AddRenderingTestClassImplementations() {
  AddClassImplementation(MakeClassImplementation<TestShader>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<TestMaterial>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<TestRenderTexture>(nullptr, nullptr, nullptr));
}

template <class T>
T* NewRenderingTestObject() {
  return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

/// Every call the doubles receive, in order ("<double>.<operation>").
inline std::vector<std::string>& RenderingCalls() {
  static std::vector<std::string> calls;
  return calls;
}

class RecordingCameraListManager : public CameraListManager {
 public:
  void AddCamera(Camera& camera) override {
    cameras.push_back(&camera);
    RenderingCalls().push_back("list.Add");
  }
  void RemoveCamera(Camera& camera) override {
    for (size_t i = 0; i < cameras.size(); ++i)
      if (cameras[i] == &camera) cameras.erase(cameras.begin() + long(i--));
    RenderingCalls().push_back("list.Remove");
  }
  /// Removing a camera clears the current camera, as the real list does while re-filing.
  std::vector<Camera*> cameras;
};

class RecordingRenderLoop : public RenderLoop {
 public:
  void AddImageFilter(const ImageFilter& filter) override { filters.push_back(filter); }
  void RemoveImageFilter(Object* context, ImageFilterFunction callback) override {
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i].context == context && filters[i].callback == callback) filters.erase(filters.begin() + long(i--));
  }
  void CleanupAfterRendering() override { RenderingCalls().push_back("loop.CleanupAfterRendering"); }
  /// Draws each visible renderer's first slot with the position input.
  void Run(Camera&, CullResults& results, ShaderPropertySheet&) override {
    RenderingCalls().push_back("loop.Run");
    VertexInputAssignment assignment;
    assignment.Assign(kVertexInputPosition, kShaderChannelVertex);
    for (const VisibleNode& node : results.visibleNodes) {
      if (GfxDevice* device = GetMainGfxDevice()) device->SetWorldMatrix(node.transform.worldMatrix);
      node.renderer->Render(0, assignment);
    }
  }
  void RenderDepthPass(Camera&, CullResults&, int32_t shader, int32_t) override {
    RenderingCalls().push_back("loop.RenderDepthPass" + std::to_string(shader != 0));
  }
  bool HasImageEffects() const override { return !filters.empty(); }
  void RenderImageEffects(Camera&, Object*) override { RenderingCalls().push_back("loop.RenderImageEffects"); }
  std::vector<ImageFilter> filters;
};

/// A renderer with a settable layer and world bounds; Render counts and runs a test action.
class SceneTestRenderer : public BaseRenderer {
 public:
  explicit SceneTestRenderer(const Vector3f& center = Vector3f(0, 0, 0), uint32_t rendererLayer = 0, uint8_t type = 0)
      : BaseRenderer(type), layer(rendererLayer) {
    m_TransformInfo.worldMatrix.SetTranslate(center);
    m_TransformInfo.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    m_TransformInfo.transformType = 0;
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
  }
  void Render(int32_t, const VertexInputAssignment&) override {
    ++renderCount;
    if (draw) draw();
  }
  uint32_t GetLayer() const override { return layer; }
  int32_t GetMaterialCount() const override { return 1; }
  int32_t GetMaterial(int32_t) const override { return 0; }
  void UpdateTransformInfo() override {}
  uint32_t layer;
  int renderCount = 0;
  std::function<void()> draw;
};

class RecordingShadowMapCache : public ShadowMapCache {
 public:
  void ReleaseAll() override { RenderingCalls().push_back("shadows.ReleaseAll"); }
};

class RecordingCommandBufferLists : public CommandBufferLists {
 public:
  explicit RecordingCommandBufferLists(int32_t events) : eventCount(events) {}
  void RemoveAll() override { RenderingCalls().push_back("commands.RemoveAll"); }
  void CleanupAfterExecution() override {}
  int32_t eventCount;
};

/// Camera services with settable answers; per-camera resources are the recording doubles.
class TestCameraServices : public CameraServices {
 public:
  RenderLoop* CreateRenderLoop(Camera&) override { return new RecordingRenderLoop; }
  void DeleteRenderLoop(RenderLoop* loop) override {
    RenderingCalls().push_back("services.DeleteRenderLoop");
    delete loop;
  }
  ShadowMapCache* CreateShadowMapCache() override { return new RecordingShadowMapCache; }
  void DeleteShadowMapCache(ShadowMapCache* cache) override { delete cache; }
  CommandBufferLists* CreateCommandBufferLists(int32_t events) override {
    return new RecordingCommandBufferLists(events);
  }
  void DestroyCommandBufferLists(CommandBufferLists* lists) override { delete lists; }
  void RemoveCameraFromLODData(Camera&) override { RenderingCalls().push_back("services.RemoveCameraFromLODData"); }
  void ReleaseCameraRenderResources(Camera&) override {
    RenderingCalls().push_back("services.ReleaseCameraRenderResources");
  }
  void GetScreenSize(int32_t& width, int32_t& height) override {
    width = screenWidth;
    height = screenHeight;
  }
  bool IsScreenStereoOutput() override { return stereoOutput; }
  int32_t GetPlayerRenderingPath() override { return playerRenderingPath; }
  int32_t GetDisplayCount() override { return displayCount; }
  bool GetDisplayRenderingSize(int32_t display, int32_t& width, int32_t& height) override {
    auto found = displaySizes.find(display);
    if (found == displaySizes.end()) return false;
    width = found->second.first;
    height = found->second.second;
    return true;
  }
  float GetShadowDistance() override { return shadowDistance; }
  int32_t GetAntiAliasing() override { return antiAliasing; }
  bool ShadowsEnabledForLight(int32_t) override { return shadowsEnabled; }
  int32_t GetRenderSettingsSkybox() override { return renderSettingsSkybox; }
  void GetRenderTextureSize(Object& texture, int32_t& width, int32_t& height) override {
    TestRenderTexture& rt = static_cast<TestRenderTexture&>(texture);
    width = rt.width;
    height = rt.height;
  }
  void ReleaseRenderTexture(Object& texture) override { ++static_cast<TestRenderTexture&>(texture).releaseCount; }
  bool IsRenderTextureFormatSupported(int32_t) override { return renderTextureFormatSupported; }
  float GetInverseDeltaTime() override { return inverseDeltaTime; }
  /// The temporary pool: a new test render texture of the request's size (-1: the screen's).
  Object* AcquireTemporaryRenderTexture(const TemporaryRenderTextureRequest& request) override {
    if (!poolAvailable) return nullptr;
    TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
    texture->width = request.width < 0 ? screenWidth : request.width;
    texture->height = request.height < 0 ? screenHeight : request.height;
    texture->SetName(request.name);
    ++acquiredTemporaries;
    RenderingCalls().push_back(std::string("pool.Acquire ") + request.name);
    return texture;
  }
  void ReleaseTemporaryRenderTexture(Object& texture) override {
    ++releasedTemporaries;
    RenderingCalls().push_back(std::string("pool.Release ") + texture.GetName());
  }
  void SetActiveRenderTexture(Object* texture, int32_t mip, int32_t face) override {
    active = texture;
    activeMip = mip;
    activeFace = face;
  }
  Object* GetActiveRenderTexture() override { return active; }
  void SetTextureFilterMode(Object& texture, int32_t mode) override { filterModes[texture.GetInstanceID()] = mode; }
  void BlitToTarget(Object*, Object*, int32_t face) override {
    RenderingCalls().push_back("services.BlitToTarget" + (face >= 0 ? " face " + std::to_string(face) : ""));
  }
  void GetRenderTextureInfo(Object& texture, int32_t& dimension, int32_t& format, int32_t& antiAliasing) override {
    dimension = static_cast<TestRenderTexture&>(texture).dimension;
    format = 0;
    antiAliasing = 1;
  }
  void ReadPixelsIntoCubemapFace(Object&, int32_t face, int32_t size, bool) override {
    RenderingCalls().push_back("services.ReadPixels face " + std::to_string(face) + " size " + std::to_string(size));
  }
  bool GetSoftParticles() override { return softParticles; }
  bool UseScreenSpaceShadows() override { return screenSpaceShadows; }

  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  bool stereoOutput = false;
  int32_t playerRenderingPath = 1;
  int32_t displayCount = 1;
  std::map<int32_t, std::pair<int32_t, int32_t>> displaySizes;
  float shadowDistance = 150.0f;
  int32_t antiAliasing = 0;
  bool shadowsEnabled = true;
  int32_t renderSettingsSkybox = 0;
  bool renderTextureFormatSupported = true;
  float inverseDeltaTime = 1.0f;
  bool poolAvailable = true;
  int acquiredTemporaries = 0;
  int releasedTemporaries = 0;
  Object* active = nullptr;
  int32_t activeMip = 0;
  int32_t activeFace = -1;
  std::map<int32_t, int32_t> filterModes;
  bool softParticles = false;
  bool screenSpaceShadows = false;
};

/// Material data with a reference count the tests can read.
class TestMaterialData : public SharedMaterialData {
 public:
  explicit TestMaterialData(int32_t materialID) : SharedMaterialData(kMemRenderer), material(materialID) {}
  int32_t material;
};

/// Materials are TestMaterial objects, shaders TestShader objects; the default material's data
/// carries material id 0.
class TestMaterialServices : public MaterialServices {
 public:
  ~TestMaterialServices() override {
    if (m_DefaultData) m_DefaultData->Release();
  }
  SharedMaterialData* AcquireBuiltSharedData(Object& material) override {
    // One reference for the caller, one the services keep until ReleaseAcquired.
    auto* data = NewWithLabel<TestMaterialData>(kMemRenderer, material.GetInstanceID());
    data->AddRef();
    acquired.push_back(data);
    return data;
  }
  SharedMaterialData* AcquireDefaultMaterialData() override {
    if (!m_DefaultData) m_DefaultData = NewWithLabel<TestMaterialData>(kMemRenderer, 0);
    m_DefaultData->AddRef();
    return m_DefaultData;
  }
  int32_t GetCachedSubShaderIndex(Object& material, int32_t replacementKey) override {
    return static_cast<TestMaterial&>(material).subShaderIndex + replacementKey;
  }
  int32_t GetActiveSubShaderPassCount(Object& shader) override { return static_cast<TestShader&>(shader).passCount; }
  Object* CreateMaterial(Object& shader) override {
    TestMaterial* material = NewRenderingTestObject<TestMaterial>();
    material->shader = shader.GetInstanceID();
    ++createdMaterials;
    return material;
  }
  int32_t GetMaterialShader(Object& material) override { return static_cast<TestMaterial&>(material).shader; }
  void SetMaterialShader(Object& material, Object& shader) override {
    static_cast<TestMaterial&>(material).shader = shader.GetInstanceID();
  }
  void WarmUpShaderVariantCollection(Object& collection) override { warmedUp.push_back(collection.GetInstanceID()); }
  void ProcessPendingShaderChanges() override { ++pendingShaderChangePasses; }
  int32_t GetOrCreateShaderKeyword(const char* name) override {
    auto found = keywords.find(name);
    if (found != keywords.end()) return found->second;
    const int32_t index = int32_t(keywords.size());
    keywords[name] = index;
    return index;
  }
  /// Tag ids from 100 on, apart from the keyword indices.
  int32_t GetShaderTagID(const char* text) override {
    auto found = tags.find(text);
    if (found != tags.end()) return found->second;
    const int32_t id = 100 + int32_t(tags.size());
    tags[text] = id;
    return id;
  }
  Object* FindShader(const char* name) override {
    auto found = shaders.find(name);
    return found == shaders.end() ? nullptr : InstanceIDToObjectIfLive(found->second);
  }
  int32_t GetMaterialPassCount(Object& material) override {
    Object* shader = InstanceIDToObjectIfLive(static_cast<TestMaterial&>(material).shader);
    return shader ? static_cast<TestShader*>(shader)->passCount : 0;
  }
  const ChannelBindings* SetMaterialPass(Object& material, int32_t pass, ShaderPropertySheet&) override {
    setPasses.push_back({material.GetInstanceID(), pass});
    static const ChannelBindings kFixedInputs;  // the effect vertex's own inputs
    return &kFixedInputs;
  }
  bool MaterialHasProperty(Object&, int32_t) override { return true; }
  void SetMaterialTexture(Object&, int32_t id, Object* texture, float, float, float, float) override {
    textures[id] = texture ? texture->GetInstanceID() : 0;
  }
  void SetMaterialFloat(Object&, int32_t id, float value) override { floats[id] = value; }
  /// A shader the script mapper finds by name.
  TestShader* AddShader(const char* name, int32_t passes = 1) {
    TestShader* shader = NewRenderingTestObject<TestShader>();
    shader->SetName(name);
    shader->passCount = passes;
    shaders[name] = shader->GetInstanceID();
    return shader;
  }
  /// Releases the references the services kept of the data they handed out.
  void ReleaseAcquired() {
    for (TestMaterialData* data : acquired) data->Release();
    acquired.clear();
  }
  TestMaterialData* GetDefaultData() const { return m_DefaultData; }

  std::vector<TestMaterialData*> acquired;
  std::vector<int32_t> warmedUp;
  int pendingShaderChangePasses = 0;
  std::map<std::string, int32_t> keywords;
  std::map<std::string, int32_t> tags;
  int createdMaterials = 0;
  std::map<std::string, int32_t> shaders;
  std::vector<std::pair<int32_t, int32_t>> setPasses;
  std::map<int32_t, int32_t> textures;
  std::map<int32_t, float> floats;

 private:
  TestMaterialData* m_DefaultData = nullptr;
};

/// The scene's renderers as culling sees them: nodes the test adds, with their bounds.
class TestRendererRegistry : public RendererRegistry {
 public:
  /// Adds a scene node for the renderer (flag bit 0: it asks for "OnWillRenderObject").
  void AddSceneRenderer(BaseRenderer& renderer, uint32_t flags = 0) {
    SceneNode node;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    node.flags = flags;
    nodes.push_back(node);
    bounds.push_back(renderer.GetWorldAABB());
  }
  const SceneNode* GetSceneNodes() const override { return nodes.data(); }
  const AABB* GetSceneBounds() const override { return bounds.data(); }
  size_t GetSceneNodeCount() const override { return nodes.size(); }
  void LockRegistration() override { locked = true; }
  void UnlockRegistration() override { locked = false; }
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
  bool locked = false;
};

/// The culling jobs and light culling as one job: a node survives when its layer is in the
/// culling mask and its bounds meet the frustum planes. No lights.
class FrustumLayerCulling : public SceneCullingServices {
 public:
  JobCompletionToken ScheduleSceneCullingJobs(const CullingParameters& parameters, CullResults& results) override {
    m_Parameters = &parameters;
    m_Results = &results;
    JobCompletionToken token;
    if (JobQueue* queue = GetJobQueue()) {
      queue->SubmitJob(token, &Cull, this);
    } else {
      Cull(this);
    }
    return token;
  }

 private:
  static void Cull(void* self) {
    auto& culling = *static_cast<FrustumLayerCulling*>(self);
    const CullingParameters& p = *culling.m_Parameters;
    for (int32_t s = 0; s < kCullingNodeSourceCount; ++s) {
      const CullingNodeSource& source = p.sources[s];
      for (size_t i = 0; i < source.count; ++i)
        if ((p.cullingMask & (1u << source.nodes[i].layer)) &&
            IntersectAABBPlanes(source.bounds[i], p.planes, p.planeCount))
          culling.m_Results->surviving[s].push_back(int32_t(i));
    }
  }
  const CullingParameters* m_Parameters = nullptr;
  CullResults* m_Results = nullptr;
};

/// A script host that is up and records the managed callbacks it is asked for.
class RecordingCameraScriptHost : public CameraScriptHost {
 public:
  bool IsScriptingAvailable() const override { return true; }
  void Invoke(CameraScriptEvent event, Camera& camera) override {
    static const char* const kNames[] = {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"};
    RenderingCalls().push_back(std::string("script.") + kNames[event]);
    if (action) action(event, camera);
  }
  /// Runs inside each callback (a script that culls or renders again).
  std::function<void(CameraScriptEvent, Camera&)> action;
};

/// Installs the camera services, material services, a camera list manager factory and a
/// renderer registry for one test, and puts the defaults back afterwards.
class RenderingTestServices {
 public:
  RenderingTestServices() {
    RenderingCalls().clear();
    SetCameraServices(&camera);
    SetMaterialServices(&materials);
    SetRendererRegistry(&registry);
    SetSceneCullingServices(&culling);
    SetCameraListManagerFactory(
        CameraListManagerFactory{[] { return static_cast<CameraListManager*>(new RecordingCameraListManager); },
                                 [](CameraListManager* manager) { delete manager; }});
  }
  ~RenderingTestServices() {
    registry.GetIntermediateRenderers().Clear(0);
    StopCameraListManager();
    SetCameraListManagerFactory(CameraListManagerFactory{});
    SetRendererRegistry(nullptr);
    SetSceneCullingServices(nullptr);
    SetCameraScriptHost(nullptr);
    SetMaterialServices(nullptr);
    SetCameraServices(nullptr);
    materials.ReleaseAcquired();
    RenderingCalls().clear();
  }
  RenderingTestServices(const RenderingTestServices&) = delete;
  RenderingTestServices& operator=(const RenderingTestServices&) = delete;

  static RecordingCameraListManager* List() { return static_cast<RecordingCameraListManager*>(GetCameraListManager()); }

  TestCameraServices camera;
  TestMaterialServices materials;
  TestRendererRegistry registry;
  FrustumLayerCulling culling;
};
