// Canvases in the frame: overlay canvases drawn straight onto a display after its cameras,
// camera and world-space canvases handed to cameras as one-frame renderers (one per batch),
// and the default UI material.

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace UI {

namespace {

// What the UI shaders read to choose their depth test: always for overlays, less-equal in cameras.
constexpr float kOverlayZTest = 8.0f;
constexpr float kCameraZTest = 4.0f;

// The name is turned into an id once, on the first call. The value stays set until the next call,
// so each entry point that draws or submits canvases sets its own mode first; overlays and camera
// canvases need different ones.
void SetGUIZTestMode(float mode) {
  static const int32_t id = FastPropertyName::IdForName("velto_GUIZTestMode");
  GetGlobalShaderProperties().SetFloat(id, mode);
  // Overlay passes are set up with the shared pass context, which holds its own globals.
  if (PassContext* context = GetSharedPassContext()) context->properties.SetFloat(id, mode);
}

// Id 0 answers null without a lookup, and so does an id whose object is gone or is no Material.
// Callers keep ids and resolve them at use, so a destroyed material shows up as null.
Material* ResolveMaterial(int32_t instanceId) {
  return instanceId ? dynamic_cast<Material*>(InstanceIDToObjectIfLive(instanceId)) : nullptr;
}

const RectTransform* RootRectTransform(const Canvas& canvas) {
  const GameObject* gameObject = canvas.GetRootCanvas().GetGameObjectPtr();
  return gameObject ? dynamic_cast<const RectTransform*>(gameObject->GetTransform()) : nullptr;
}

// Nested canvases use the root's matrix too; without a RectTransform on the root it is identity.
Matrix4x4f RootLocalToWorld(const Canvas& canvas) {
  const RectTransform* rect = RootRectTransform(canvas);
  return rect ? rect->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

bool IsCameraLiveAndEnabled(const Camera& camera) { return camera.GetEnabled() && camera.IsActive(); }

// An id, not a pointer, so that destruction of the material can be noticed; 0 until the first one
// is made.
int32_t s_DefaultMaterial = 0;

}  // namespace

Matrix4x4f Canvas::GetOverlayProjection() const {
  float width = 0.0f, height = 0.0f;
  if (ScreenManager* screen = GetScreenManagerPtr()) {
    width = float(screen->GetWidth());
    height = float(screen->GetHeight());
  }
  Matrix4x4f projection;
  projection.SetOrtho(0.0f, width, 0.0f, height, -1000.0f, 1000.0f);
  // The root's transform is folded into the projection, which is why DrawOverlay leaves world and
  // view at identity. On a 1920x1080 screen with an identity root, the point (960, 540) lands in
  // the middle of the view.
  projection.MultiplyInPlace(RootLocalToWorld(*this));
  return projection;
}

// Batches come in hierarchy order, and one flagged nestedCanvas marks the place of the next child:
// batches A, marker, B draw A, then the whole child, then B. The wait must come first, as the jobs
// may still be producing the batches.
void Canvas::DrawOverlay(Canvas& canvas) {
  CanvasBatchData& data = canvas.GetBatchData();
  data.WaitForJobs();
  const std::vector<CanvasBatch>& batches = data.GetBatches();
  // A canvas with no batches has no markers either, so its children are drawn here in list order.
  if (batches.empty()) {
    for (Canvas* child : canvas.m_ChildCanvases) DrawOverlay(*child);
    return;
  }
  GfxDevice* device = GetMainGfxDevice();
  size_t nextChild = 0;
  for (const CanvasBatch& batch : batches) {
    if (batch.nestedCanvas && nextChild < canvas.m_ChildCanvases.size()) {
      DrawOverlay(*canvas.m_ChildCanvases[nextChild++]);
      continue;
    }
    // Checked after the nested case, so children are still visited, and their jobs waited for,
    // when there is no device.
    if (!device) continue;
    // Set for each batch and not once before the loop, because a nested canvas drawn in between
    // sets the device's matrices itself.
    canvas.m_OverlayProjection = canvas.GetOverlayProjection();
    device->SetProjectionMatrix(canvas.m_OverlayProjection);
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    canvas.DrawOverlayBatch(batch);
  }
}

void Canvas::DrawOverlayBatch(const CanvasBatch& batch) {
  Material* material = ResolveMaterial(batch.materialId);
  GfxDevice* device = GetMainGfxDevice();
  PassContext* context = GetSharedPassContext();
  if (!material || !device || !context) return;
  CanvasBatchData& data = *m_BatchData;
  if (!data.GetVertexBuffer() || !data.GetIndexBuffer()) return;
  VertexStreamSource stream;
  stream.buffer = data.GetVertexBuffer();
  stream.stride = data.GetVertexStride();
  const int32_t passes = material->GetPassCount();
  // Passes are the outer loop, so a pass is set up once for all draws of the batch: 2 passes and 3
  // draws give draws 0, 1, 2 in pass 0, then 0, 1, 2 in pass 1. A pass without bindings is skipped
  // and the rest still run.
  for (int32_t pass = 0; pass < passes; ++pass) {
    const ChannelBindings* bindings = material->SetPassOfActiveSubShader(pass, *context);
    if (!bindings) continue;
    const VertexInputAssignment inputs = VertexInputsForBindings(*bindings);
    for (int32_t d = 0; d < batch.drawCount; ++d) {
      const CanvasDraw& draw = data.GetDraw(batch.firstDraw + d);
      if (draw.properties) device->SetShaderPropertiesCopied(*draw.properties);
      device->DrawFromBuffers(data.GetIndexBuffer(), &stream, 1, &draw.range, 1, data.GetVertexDeclaration(), inputs);
    }
  }
}

// Packs the layer above the order so that one unsigned compare sorts by layer first. Flipping the
// top bit puts negative layers below the others, and adding 32768 does the same for orders: layer
// 0, order 0 gives 0x80008000, order -1 gives 0x80007fff, and layer -1, order 0 gives 0x7fff8000.
// The mask keeps an order outside 16 bits from spilling into the layer.
uint32_t Canvas::ComputeSortingValue(int32_t layerIndex, int32_t sortingOrder) {
  const uint32_t layerBits = (uint32_t(layerIndex) << 16) ^ 0x80000000u;
  return layerBits | (uint32_t(sortingOrder + 32768) & 0xffffu);
}

// Walks batches and children as DrawOverlay does, but makes renderers instead of drawing. With
// anyCamera false, a camera that is disabled or inactive gets nothing from this canvas or its
// children; a null camera is passed on.
void Canvas::SubmitToCamera(Canvas& canvas, Camera* camera, uint16_t& counter, bool anyCamera) {
  CanvasBatchData& data = canvas.GetBatchData();
  data.WaitForJobs();
  if (!anyCamera && camera && !IsCameraLiveAndEnabled(*camera)) return;
  const GameObject* gameObject = canvas.GetGameObjectPtr();
  const uint32_t layer = gameObject ? gameObject->GetLayer() : 0;
  const Matrix4x4f world = RootLocalToWorld(canvas);
  const std::vector<CanvasBatch>& batches = data.GetBatches();
  if (batches.empty()) {
    for (Canvas* child : canvas.m_ChildCanvases) SubmitToCamera(*child, camera, counter, anyCamera);
    return;
  }
  size_t nextChild = 0;
  for (const CanvasBatch& batch : batches) {
    if (batch.nestedCanvas && nextChild < canvas.m_ChildCanvases.size()) {
      SubmitToCamera(*canvas.m_ChildCanvases[nextChild++], camera, counter, anyCamera);
      continue;
    }
    // Shared by reference through the recursion, so numbers follow hierarchy order and markers use
    // none: a parent with A, marker, B and a child with C, D number A 1, C 2, D 3, B 4.
    ++counter;
    canvas.SubmitBatch(batch, world, layer, camera, counter);
  }
}

void Canvas::SubmitBatch(const CanvasBatch& batch, const Matrix4x4f& world, uint32_t layer, Camera* camera,
                         uint16_t counter) {
  // Bounds and sorting value come from the sorting root, not this canvas, so batches under one
  // sorting root carry the same ones and are told apart by the counter.
  Canvas& sortingRoot = const_cast<Canvas&>(GetSortingRoot());
  const MinMaxAABB& bounds = sortingRoot.GetBounds();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const Vector3f& lo = bounds.GetMin();
  const Vector3f& hi = bounds.GetMax();
  // Such a min or max marks a box that holds no points. Its centre would be computed from opposite
  // infinities and come out as NaN, so nothing is submitted.
  if ((lo.x == inf && lo.y == inf && lo.z == inf) || (hi.x == -inf && hi.y == -inf && hi.z == -inf)) return;
  CanvasBatchData& data = *m_BatchData;
  const AABB local(bounds.GetCenter(), bounds.GetExtent());
  CanvasBatchIntermediateRenderer* renderer = CanvasBatchIntermediateRenderer::Create(
      data.GetIntermediateRenderers(), data.GetVertexBuffer(), data.GetVertexDeclaration(), data.GetVertexStride(),
      data.GetIndexBuffer(), world, counter, local, batch.materialId, layer, 0, false, camera);
  if (!renderer) return;
  renderer->SetSortingValue(ComputeSortingValue(sortingRoot.m_SortingLayerIndex, sortingRoot.m_SortingOrder));
  for (int32_t d = 0; d < batch.drawCount; ++d) {
    const CanvasDraw& draw = data.GetDraw(batch.firstDraw + d);
    renderer->AddSubDraw(draw.range, draw.properties);
  }
}

// --- the manager's drawing hooks -----------------------------------------------------------------

void CanvasManager::RenderOverlayCanvases(int32_t display) {
  CanvasManager* manager = GetCanvasManagerPtr();
  GfxDevice* device = GetMainGfxDevice();
  if (!manager || !device) return;
  float width = 0.0f, height = 0.0f;
  if (ScreenManager* screen = GetScreenManagerPtr()) {
    width = float(screen->GetWidth());
    height = float(screen->GetHeight());
  }
  RectInt rect = RectfToRectInt(Rectf(0.0f, 0.0f, width, height));
  AdjustRectForDevice(*device, rect);
  device->SetViewport(rect);
  // Guards the divisions; an empty rectangle leaves the previous parameters in place. 1920x1080
  // gives about (1920, 1080, 1.00052, 1.00093).
  if (rect.width > 0 && rect.height > 0)
    device->GetBuiltinParamValues().SetVectorParam(
        kShaderVecScreenParams, Vector4f(float(rect.width), float(rect.height), 1.0f + 1.0f / float(rect.width),
                                         1.0f + 1.0f / float(rect.height)));
  SetGUIZTestMode(kOverlayZTest);
  // A copy, so changes to the manager's list during drawing don't disturb the loop. Only roots are
  // listed; nested canvases are reached through their parents.
  const std::vector<Canvas*> roots = manager->GetRootCanvases();
  for (Canvas* canvas : roots)
    if (canvas->GetTargetDisplay() == display && canvas->GetRenderMode() == Canvas::kScreenSpaceOverlay)
      Canvas::DrawOverlay(*canvas);
}

void CanvasManager::RenderCameraCanvases() {
  CanvasManager* manager = GetCanvasManagerPtr();
  if (!manager) return;
  SetGUIZTestMode(kCameraZTest);
  uint16_t counter = 0;
  const std::vector<Canvas*> roots = manager->GetRootCanvases();
  for (Canvas* canvas : roots)
    if (canvas->GetRenderMode() == Canvas::kScreenSpaceCamera)
      Canvas::SubmitToCamera(*canvas, canvas->GetCamera(), counter, false);
}

void CanvasManager::RenderWorldCanvases() {
  CanvasManager* manager = GetCanvasManagerPtr();
  if (!manager) return;
  SetGUIZTestMode(kCameraZTest);
  std::vector<Camera*> cameras;
  if (CameraListManager* list = GetCameraListManager()) {
    for (const dynamic_array<int32_t>* ids : {&list->GetOnscreenCameras(), &list->GetOffscreenCameras()})
      for (int32_t id : *ids)
        if (Camera* camera = dynamic_cast<Camera*>(InstanceIDToObjectIfLive(id))) cameras.push_back(camera);
  }
  // One counter runs over all canvases and cameras: 2 canvases of 3 batches for 2 enabled cameras
  // number 1 to 12, the first canvas taking 1 to 6.
  uint16_t counter = 0;
  const std::vector<Canvas*> roots = manager->GetRootCanvases();
  for (Canvas* canvas : roots) {
    if (canvas->GetRenderMode() != Canvas::kWorldSpace) continue;
    for (Camera* camera : cameras) Canvas::SubmitToCamera(*canvas, camera, counter, false);
  }
}

// Passes anyCamera as true, so a disabled camera rendered explicitly still gets its canvases.
// World-space canvases go to whichever camera is given, screen-space ones only to their own,
// overlays to none.
void CanvasManager::RenderCanvasesForCamera(Camera& camera) {
  CanvasManager* manager = GetCanvasManagerPtr();
  if (!manager) return;
  SetGUIZTestMode(kCameraZTest);
  uint16_t counter = 0;
  const std::vector<Canvas*> roots = manager->GetRootCanvases();
  for (Canvas* canvas : roots) {
    const int32_t mode = canvas->GetRenderMode();
    if (mode == Canvas::kWorldSpace || (mode == Canvas::kScreenSpaceCamera && canvas->GetCamera() == &camera))
      Canvas::SubmitToCamera(*canvas, &camera, counter, true);
  }
}

Material* GetDefaultCanvasMaterial() {
  // If the cached material has been destroyed the lookup answers null, and a new one is made
  // below.
  if (Material* material = ResolveMaterial(s_DefaultMaterial)) return material;
  const ScriptMapper* mapper = GetScriptMapper();
  Shader* shader = mapper ? mapper->FindShader("UI/Default") : nullptr;
  // Covers both a missing mapper and a shader it can't find.
  if (!shader) shader = Shader::GetErrorShader();
  Material* material = Material::CreateFromShader(shader, kEngineSupportObjectHideFlags);
  if (!material) return nullptr;
  material->SetName("Default UI Material");
  // Stored only on success, so a failed creation is tried again on the next call.
  s_DefaultMaterial = material->GetInstanceID();
  return material;
}

}  // namespace UI
