#pragma once
// Stand-ins for what cameras, renderers and the graphics settings ask of subsystems that are
// not built yet: shader, material and render-texture objects under their class ids, recording
// doubles of the camera list manager, render loop, shadow-map cache and command-buffer lists,
// settable camera services, material services with per-shader pass counts, and a renderer
// registry. Install them with RenderingTestServices, a scope that puts the defaults back.

#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/NamedObject.h"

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
  std::vector<ImageFilter> filters;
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
    auto* data = NewWithLabel<TestMaterialData>(kMemRenderer, material.GetInstanceID());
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
  int32_t GetOrCreateShaderKeyword(const char* name) override {
    auto found = keywords.find(name);
    if (found != keywords.end()) return found->second;
    const int32_t index = int32_t(keywords.size());
    keywords[name] = index;
    return index;
  }
  /// Releases the references the tests took through AcquireBuiltSharedData.
  void ReleaseAcquired() {
    for (TestMaterialData* data : acquired) data->Release();
    acquired.clear();
  }
  TestMaterialData* GetDefaultData() const { return m_DefaultData; }

  std::vector<TestMaterialData*> acquired;
  std::vector<int32_t> warmedUp;
  std::map<std::string, int32_t> keywords;
  int createdMaterials = 0;

 private:
  TestMaterialData* m_DefaultData = nullptr;
};

class TestRendererRegistry : public RendererRegistry {};

/// Installs the camera services, material services, a camera list manager factory and a
/// renderer registry for one test, and puts the defaults back afterwards.
class RenderingTestServices {
 public:
  RenderingTestServices() {
    RenderingCalls().clear();
    SetCameraServices(&camera);
    SetMaterialServices(&materials);
    SetRendererRegistry(&registry);
    SetCameraListManagerFactory(CameraListManagerFactory{
        [] { return static_cast<CameraListManager*>(new RecordingCameraListManager); },
        [](CameraListManager* manager) { delete manager; }});
  }
  ~RenderingTestServices() {
    registry.GetIntermediateRenderers().Clear(0);
    StopCameraListManager();
    SetCameraListManagerFactory(CameraListManagerFactory{});
    SetRendererRegistry(nullptr);
    SetMaterialServices(nullptr);
    SetCameraServices(nullptr);
    materials.ReleaseAcquired();
    RenderingCalls().clear();
  }
  RenderingTestServices(const RenderingTestServices&) = delete;
  RenderingTestServices& operator=(const RenderingTestServices&) = delete;

  static RecordingCameraListManager* List() {
    return static_cast<RecordingCameraListManager*>(GetCameraListManager());
  }

  TestCameraServices camera;
  TestMaterialServices materials;
  TestRendererRegistry registry;
};
