/*
 * Attaches a hand-written command buffer with a single mesh draw to the camera on this object.
 * Start finds the camera's buffer lists and the instance ids of a named mesh and material, writes
 * the DrawMesh command byte by byte at fixed offsets, and adds the buffer at the event that runs
 * last. If any of these is missing it logs an error and attaches nothing.
 */
#include "tools/PlayerData/Scripts/CommandBufferProbe.h"

#include <cstring>
#include <string>

#include "Managed/Engine/Debug.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/RenderingCommandBufferLayout.h"
#include "Runtime/Scripting/BindingConventions.h"

namespace Battle {
namespace VE = VeltoEngine;

namespace {
/// The camera event that runs after everything else the camera draws.
constexpr int32_t kAfterEverything = 20;

// The id of the first object of the type with exactly this name, or 0 when there is none, which
// Start takes as missing.
int32_t InstanceIDOfAsset(ManagedTypeObject* type, const char* name) {
  ManagedArrayOf<VE::Object*>* found = VE::Resources::FindObjectsOfTypeAll(type);
  for (int32_t i = 0; found && i < found->Length(); ++i)
    if (RuntimeApi::StringToUTF8((*found)[size_t(i)]->get_name()) == name) return (*found)[size_t(i)]->InstanceId();
  return 0;
}

// Writes the raw bytes of `value` at `offset`. There is no bounds check, so the data must be
// resized first. T sets how many bytes are written, which is why the calls below spell it out.
template <class T>
void Put(dynamic_array<uint8_t>& data, size_t offset, T value) {
  std::memcpy(data.data() + offset, &value, sizeof value);
}
}  // namespace

void CommandBufferProbe::Start() {
  auto* gameObject = static_cast<GameObject*>(OptionalNativeObject(get_gameObject()));
  auto* camera = gameObject ? static_cast<::Camera*>(gameObject->QueryComponentExactClass(kCameraClassID)) : nullptr;
  // Null also when the camera's lists are of another type than CameraCommandBuffers.
  auto* lists = camera ? dynamic_cast<CameraCommandBuffers*>(camera->GetCommandBufferLists()) : nullptr;
  const int32_t mesh = InstanceIDOfAsset(VE::Object::TypeObjectOf<VE::Mesh>(), kMeshName);
  const int32_t material = InstanceIDOfAsset(VE::Object::TypeObjectOf<VE::Material>(), kMaterialName);
  if (!lists || mesh == 0 || material == 0) {
    VE::Debug::LogError(
        MakeManagedString("CommandBufferProbe: the camera's buffers, the mesh or the material is missing"));
    return;
  }
  auto* buffer = new RenderingCommandBuffer(kMemRenderer);
  buffer->SetName("Showcase Square");
  // One DrawMesh: the object matrix (column-major), the mesh, the material, sub-mesh 0, every
  // pass (-1) and no property block.
  dynamic_array<uint8_t>& data = buffer->GetCommandData();
  // Sized to the command's fixed length and zeroed before the fields go in. The last field below
  // ends at byte 84.
  data.resize_initialized(kRenderCommandFixedSizes[kRenderCommandDrawMesh], 0);
  Put<int32_t>(data, 0, kRenderCommandDrawMesh);
  // Scale on the diagonal and, the matrix being column-major, the centre in elements 12 to 14.
  const float matrix[16] = {
      kMeshScale, 0, 0, 0, 0, kMeshScale, 0, 0, 0, 0, kMeshScale, 0, kMeshCentre[0], kMeshCentre[1], kMeshCentre[2], 1};
  // The 4-byte command type comes first, then 16 floats of 4 bytes fill bytes 4 to 67, so the mesh
  // id starts at 68.
  std::memcpy(data.data() + 4, matrix, sizeof matrix);
  Put<int32_t>(data, 68, mesh);
  Put<int32_t>(data, 72, material);
  Put<uint16_t>(data, 76, 0);
  Put<int16_t>(data, 78, -1);
  Put<uint32_t>(data, 80, 0);
  lists->Add(kAfterEverything, buffer);
  VE::Debug::Log(MakeManagedString("CommandBufferProbe: a mesh draw attached after everything"));
}

}  // namespace Battle
