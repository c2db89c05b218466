/*
 * Replays a recorded byte stream against the main graphics device. Execute walks the commands in
 * order, checks that each one fits, and reads its fields with ReadAt at the offsets of the layout
 * header. Objects travel as instance ids and are looked up at replay, so a command whose material,
 * mesh or renderer is gone is passed over. Commands that name a target go through ResolveTarget,
 * which also searches the table of temporary textures that earlier commands filled. That table
 * outlives a single replay, and global shader values written to the context stay set after Execute
 * returns.
 */
#include "Runtime/Rendering/RenderingCommandBuffer.h"

#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterfaces.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/RenderingCommandBufferLayout.h"
#include "Runtime/Rendering/VertexInputs.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace {

// Copies the field out instead of casting the pointer, so the read makes no demand on alignment or
// aliasing. T must be trivially copyable, and the bounds are the caller's duty: Execute checks a
// command's whole length before it reads the payload.
template <class T>
T ReadAt(const uint8_t* command, size_t offset) {
  T value;
  std::memcpy(&value, command + offset, sizeof(T));
  return value;
}

Matrix4x4f ReadMatrix(const uint8_t* command, size_t offset) {
  Matrix4x4f matrix;
  std::memcpy(matrix.GetPtr(), command + offset, sizeof(float) * 16);
  return matrix;
}

Object* ObjectByID(int32_t instanceID) { return PPtr<Object>(instanceID).Dereference(); }
// Gives null both for an id without an object and for an object of another class, because
// dynamic_cast covers the two cases. Ids in the stream can be stale, so callers test the result or
// accept null as "no texture".
template <class T>
T* ObjectAs(int32_t instanceID) {
  return dynamic_cast<T*>(ObjectByID(instanceID));
}

/// The depth-buffer bits of a command as a pool depth format: none, 16-bit, 24-bit with stencil.
int32_t DepthFormatForBits(int32_t bits) { return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2); }

/// Runs `draw` after each pass the index selects (-1: every pass of the active subshader)
/// that sets up; an index out of range logs once and draws nothing.
template <class Draw>
void ForEachSelectedPass(Material& material, int32_t pass, const char* command, PassContext& context, Draw&& draw) {
  // With three passes, -1 runs 0, 1 and 2, and 1 runs only pass 1; 3 and -2 are both rejected. The
  // count belongs to the material's active subshader, so the same recorded index can be valid for
  // one material and not for another.
  const int32_t count = material.GetPassCount();
  if (pass != -1 && (pass < 0 || pass >= count)) {
    EmitLogEntryOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, command), kLogModeError,
                     0);
    return;
  }
  const int32_t first = pass == -1 ? 0 : pass;
  const int32_t last = pass == -1 ? count : pass + 1;
  // The draw callback comes straight after its own pass is set, since the next iteration replaces
  // that pass state. A pass that returns no bindings is skipped without ending the loop.
  for (int32_t i = first; i < last; ++i)
    if (const ChannelBindings* bindings = material.SetPassOfActiveSubShader(i, context))
      draw(VertexInputsForBindings(*bindings));
}

/// The property block that follows a command's fixed part, read into `sheet`; false when the
/// block does not parse.
bool ReadPropertyBlock(const uint8_t* block, uint32_t size, ShaderPropertySheet& sheet) {
  // No block is a valid case: the sheet stays empty and the draw goes ahead. A false result makes
  // the caller skip its draw, but the stream goes on, because the step to the next command uses
  // the block size and not the parse.
  if (size == 0) return true;
  return sheet.ReadFlattened(block, size);
}

}  // namespace

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label)
    : ThreadSharedObject(label), m_Data(label), m_TempTextures(label) {}

RenderingCommandBuffer::RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& source)
    : ThreadSharedObject(label), m_Data(label), m_TempTextures(label), m_Name(source.m_Name) {
  m_Data.assign(source.m_Data.begin(), source.m_Data.end());
  m_TempTextures.assign(source.m_TempTextures.begin(), source.m_TempTextures.end());
}

RenderingCommandBuffer::~RenderingCommandBuffer() = default;

// Execute never calls this, so textures taken during a replay stay in the table, and can be found
// by a later replay, until a release command or this call. Without a pool the table is still
// emptied.
void RenderingCommandBuffer::ReleaseTemporaries() {
  if (m_TempTextures.empty()) return;
  TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
  for (const TempTexture& entry : m_TempTextures)
    if (pool) pool->Release(entry.texture);
  m_TempTextures.clear_dealloc();
}

// The three parts of a target identifier are tried in a fixed order: a built-in type from 1 to 14
// wins, then a name id other than -1, and only then the texture passed in. So type 0 with name -1
// returns true and leaves `texture` as it came, even when it is null.
bool RenderingCommandBuffer::ResolveTarget(int32_t builtinType, int32_t nameID, const char* label, Texture*& texture) {
  if (builtinType >= 1 && builtinType <= 14) {
    CameraListManager* list = GetCameraListManager();
    Camera* camera = list ? list->GetCurrentCamera() : nullptr;
    Object* found = nullptr;
    if (camera) {
      // Type 2 is the current camera's target and type 1 the first active render texture; types 3
      // to 14 are asked of the camera's render loop. With no current camera nothing is found,
      // which is a failure only for types 3 to 14.
      if (builtinType == 2) {
        found = camera->GetCurrentTargetTexture();
      } else if (builtinType == 1) {
        found = RenderTexture::GetActive(0);
      } else if (RenderLoop* loop = camera->GetRenderLoop()) {
        found = loop->GetBuiltinTarget(builtinType);
      }
    }
    // Overwrites the incoming texture even when nothing was found, so a built-in type never falls
    // back to the instance id here.
    texture = dynamic_cast<RenderTexture*>(found);
    // Types 1 and 2 resolve to the back buffer when nothing is bound or targeted.
    if (texture || builtinType <= 2) return true;
    EmitLogEntryOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                                  builtinType, m_Name.c_str(), label),
                     kLogModeWarning, 0);
    return false;
  }
  if (nameID == -1) return true;
  // The first entry with the name wins when a name was taken more than once. An entry without a
  // texture ends the search and counts as not found.
  for (const TempTexture& entry : m_TempTextures) {
    if (entry.nameID != nameID) continue;
    if (!entry.texture) break;
    texture = entry.texture;
    return true;
  }
  const char* name = FastPropertyName::GetName(nameID);
  EmitLogEntryOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                name ? name : "", m_Name.c_str(), label),
                   kLogModeWarning, 0);
  texture = nullptr;
  return false;
}

// State is saved first, then the stream is replayed, then the state is put back. After the two
// early returns a bad stream leaves the loop by break and never by return, so the restoring code
// at the end still runs.
void RenderingCommandBuffer::Execute(PassContext& context) {
  if (m_Data.empty()) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  // Declared first so that the matrices are restored last.
  DeviceMatrixState matrices(*device);

  int32_t savedCount = device->GetBoundColorSurfaceCount();
  // The save arrays have eight slots, so the device's count is cut to that before it is used as a
  // loop bound.
  if (savedCount > kRenderCommandMaxColorTargets) savedCount = kRenderCommandMaxColorTargets;
  RenderSurfaceBase* savedColors[kRenderCommandMaxColorTargets] = {};
  RenderTexture* savedTextures[kRenderCommandMaxColorTargets] = {};
  // Surfaces and render textures are saved side by side because SetActiveSurfaces takes both when
  // the targets are bound again.
  for (int32_t i = 0; i < savedCount; ++i) {
    savedColors[i] = device->GetBoundColorSurface(i);
    savedTextures[i] = RenderTexture::GetActive(i);
  }
  RenderSurfaceBase* savedDepth = device->GetBoundDepthSurface();
  // The device keeps no readable cube face; targets are put back as plain (non-cube) targets.
  const int32_t savedFace = -1;
  // The flag is forced on for the whole replay and the caller's value comes back on the last line
  // of the function.
  const bool savedStencilFlag = context.stencilFromPass;
  context.stencilFromPass = true;

  bool targetsChanged = false;
  RenderTexture* shadowMap = nullptr;
  int32_t shadowMapFilter = 0;

  const uint8_t* const data = m_Data.data();
  const size_t size = m_Data.size();
  // Starts at 16, an id that no command has, so a log entry about the very first command shows
  // that nothing came before it.
  int32_t previous = kRenderCommandCount;
  size_t position = 0;
  while (position < size) {
    // Rounds up to the next multiple of four: 13 becomes 16, and 16 stays. Padding after the last
    // command can carry the position to the end or past it, which is a normal finish and not a
    // truncated command. The check also keeps `size - position` from wrapping in the tests below.
    position = AlignRenderCommand(position, 4);
    if (position >= size) break;
    // Every read below stays inside the stream: a command that does not fit ends this buffer.
    auto truncated = [&](int32_t id) {
      EmitLogEntryOnce(FormatString("RenderingCommandBuffer: truncated command %d in %s", id, m_Name.c_str()),
                       kLogModeError, 0);
    };
    if (size - position < 4) {
      // Fewer than four bytes cannot hold an id, so -1 stands in for it in the log.
      truncated(-1);
      break;
    }
    const uint8_t* const c = data + position;
    const int32_t id = ReadAt<int32_t>(c, 0);
    // This must come before the size lookup, because the id is used as an index into the layout
    // tables.
    if (id < 0 || id >= kRenderCommandCount) {
      EmitLogEntryOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", id,
                                    previous, m_Name.c_str()),
                       kLogModeError, 0);
      break;
    }
    // The plug-in event aligns its payload to eight bytes from the start of the stream, so its
    // length depends on where it sits. At position 4 the payload starts 4 bytes in and the command
    // is 20 bytes long; at position 8 it starts 8 bytes in and the length is 24. The size table
    // has no entry for this id, so the conditional must keep it away from the table.
    const size_t payload = id == kRenderCommandIssuePluginEvent ? AlignRenderCommand(4 + position, 8) - position : 4;
    size_t length = id == kRenderCommandIssuePluginEvent ? payload + 16 : kRenderCommandFixedSizes[id];
    if (length > size - position) {
      truncated(id);
      break;
    }
    uint32_t blockSize = 0;
    // The three draw commands that can carry a property block have consecutive ids, which this
    // range test relies on. The size field lies within the fixed part, already known to fit.
    if (id >= kRenderCommandDrawMesh && id <= kRenderCommandDrawProceduralIndirect) {
      blockSize = ReadAt<uint32_t>(c, kRenderCommandPropertyBlockSizeOffset[id]);
      const size_t padded = AlignRenderCommand(size_t(blockSize), 4);
      // The first test catches a padded size that wrapped round to a small number where size_t has
      // 32 bits. In the second, the subtraction cannot go below zero, because the fixed length was
      // checked above.
      if (padded < blockSize || padded > size - position - length) {
        truncated(id);
        break;
      }
    }
    const uint8_t* const block = c + length;

    // A break inside a case leaves only the switch, so a skipped command still reaches the code
    // that moves on to the next one.
    switch (id) {
      case kRenderCommandDrawRenderer: {
        Material* material = ObjectAs<Material>(ReadAt<int32_t>(c, 8));
        BaseRenderer* renderer = ObjectAs<BaseRenderer>(ReadAt<int32_t>(c, 4));
        if (!material || !renderer || !material->GetShader()) break;
        const TransformInfo& info = renderer->GetTransformInfo();
        SetObjectMatrix(info.worldMatrix, info.transformType);
        // The recorded value is the renderer's material slot and not a sub-mesh number; the
        // renderer translates it into the subset that Render expects.
        const int32_t subset = renderer->GetSubsetIndex(ReadAt<uint16_t>(c, 12));
        ForEachSelectedPass(*material, ReadAt<int16_t>(c, 14), "DrawRenderer", context,
                            [&](const VertexInputAssignment& inputs) { renderer->Render(subset, inputs); });
        break;
      }
      case kRenderCommandDrawMesh: {
        // The sheet lives for this one command, and the lambda below captures it by reference.
        // That works because ForEachSelectedPass calls the lambda before it returns and does not
        // store it.
        ShaderPropertySheet properties(kMemTempAlloc);
        if (!ReadPropertyBlock(block, blockSize, properties)) break;
        Material* material = ObjectAs<Material>(ReadAt<int32_t>(c, 72));
        Mesh* mesh = ObjectAs<Mesh>(ReadAt<int32_t>(c, 68));
        if (!material || !mesh) break;
        SetObjectMatrix(ReadMatrix(c, 4), 1);
        const int32_t subMesh = ReadAt<uint16_t>(c, 76);
        ForEachSelectedPass(*material, ReadAt<int16_t>(c, 78), "DrawMesh", context,
                            [&](const VertexInputAssignment& inputs) {
                              // Applied inside the callback, so the block's values go to the
                              // device after each pass is set up and before its draw.
                              if (!properties.IsEmpty()) device->SetShaderPropertiesCopied(properties);
                              DrawMeshRaw(inputs, *mesh, subMesh);
                            });
        break;
      }
      case kRenderCommandDrawProcedural:
      case kRenderCommandDrawProceduralIndirect: {
        ShaderPropertySheet properties(kMemTempAlloc);
        if (!ReadPropertyBlock(block, blockSize, properties)) break;
        Material* material = ObjectAs<Material>(ReadAt<int32_t>(c, 68));
        if (!material) break;
        SetObjectMatrix(ReadMatrix(c, 4), 1);
        // From here the two commands share one layout and differ in the meaning of the last two
        // fields. The indirect form reads `a` as a compute buffer id and `b` as the argument after
        // it; the direct form passes both on as plain numbers. Their pass index is a 32-bit field,
        // while the renderer and mesh draws store 16 bits.
        const int32_t topology = ReadAt<int32_t>(c, 76);
        const uint32_t a = ReadAt<uint32_t>(c, 80), b = ReadAt<uint32_t>(c, 84);
        const bool indirect = id == kRenderCommandDrawProceduralIndirect;
        ForEachSelectedPass(*material, ReadAt<int32_t>(c, 72), indirect ? "DrawProceduralIndirect" : "DrawProcedural",
                            context, [&](const VertexInputAssignment&) {
                              if (!properties.IsEmpty()) device->SetShaderPropertiesCopied(properties);
                              if (indirect) {
                                DrawProceduralIndirectNow(topology, ComputeBufferID(a), b);
                              } else {
                                DrawProceduralNow(topology, a, b);
                              }
                            });
        break;
      }
      case kRenderCommandSetRenderTarget: {
        Texture* texture = ObjectAs<RenderTexture>(ReadAt<int32_t>(c, 4));
        // When the target cannot be resolved the current one stays bound, and later draws go
        // there.
        if (!ResolveTarget(ReadAt<int32_t>(c, 8), ReadAt<int32_t>(c, 12), "SetRenderTarget", texture)) break;
        RenderTexture::SetActive(dynamic_cast<RenderTexture*>(texture), ReadAt<int32_t>(c, 16), ReadAt<int32_t>(c, 20));
        targetsChanged = true;
        break;
      }
      case kRenderCommandSetRenderTargetMultiple: {
        const int32_t count = ReadAt<int32_t>(c, 4);
        // The local arrays and the recorded layout both have room for eight colour targets, so any
        // other count drops the command before a slot is read.
        if (count < 1 || count > kRenderCommandMaxColorTargets) break;
        RenderSurfaceBase* colors[kRenderCommandMaxColorTargets] = {};
        RenderTexture* textures[kRenderCommandMaxColorTargets] = {};
        bool resolved = true;
        for (int32_t i = 0; i < count && resolved; ++i) {
          // Ids, built-in types and name ids are three separate arrays of eight 4-byte fields,
          // starting at 8, 40 and 72. Slot 2 therefore reads offsets 16, 48 and 80. The arrays
          // keep their full size whatever the count, which is why the depth fields always start at
          // 104.
          const size_t slot = size_t(i) * 4;
          Texture* texture = ObjectAs<RenderTexture>(ReadAt<int32_t>(c, 8 + slot));
          resolved = ResolveTarget(ReadAt<int32_t>(c, 40 + slot), ReadAt<int32_t>(c, 72 + slot),
                                   "SetRenderTarget color buffer", texture);
          textures[i] = RenderTexture::CreateIfNeeded(dynamic_cast<RenderTexture*>(texture));
          // A null texture after a successful resolve means the screen, so the device's own
          // surface takes the slot.
          colors[i] = textures[i] ? textures[i]->GetColorSurface() : device->GetScreenColorSurface();
        }
        // Nothing has been bound so far. One missing colour or depth target therefore drops the
        // whole command and leaves the previous set in place.
        if (!resolved) break;
        Texture* depthTexture = ObjectAs<RenderTexture>(ReadAt<int32_t>(c, 104));
        if (!ResolveTarget(ReadAt<int32_t>(c, 108), ReadAt<int32_t>(c, 112), "SetRenderTarget depth buffer",
                           depthTexture))
          break;
        RenderTexture* depthTarget = RenderTexture::CreateIfNeeded(dynamic_cast<RenderTexture*>(depthTexture));
        RenderSurfaceBase* depth = depthTarget ? depthTarget->GetDepthSurface() : device->GetScreenDepthSurface();
        RenderTexture::SetActiveSurfaces(count, colors, depth, textures, ReadAt<int32_t>(c, 116),
                                         ReadAt<int32_t>(c, 120), 0);
        targetsChanged = true;
        break;
      }
      case kRenderCommandBlit: {
        // The source may be any texture, while the destination must be a render texture; an id of
        // another kind gives null there.
        Texture* named = ObjectAs<Texture>(ReadAt<int32_t>(c, 4));
        Texture* source = named;
        if (!ResolveTarget(ReadAt<int32_t>(c, 8), ReadAt<int32_t>(c, 12), "Blit source", source)) break;
        Texture* destination = ObjectAs<RenderTexture>(ReadAt<int32_t>(c, 16));
        if (!ResolveTarget(ReadAt<int32_t>(c, 20), ReadAt<int32_t>(c, 24), "Blit destination", destination)) break;
        // A built-in source of type 1 or 2 can resolve to null; the texture named by the instance
        // id, if there is one, is then used instead.
        Object* from = source ? source : named;
        if (Material* material = ObjectAs<Material>(ReadAt<int32_t>(c, 28))) {
          Graphics::Blit(from, destination, *material, ReadAt<int16_t>(c, 32), true, -1);
        } else {
          BlitToTarget(from, destination);
        }
        targetsChanged = true;
        break;
      }
      case kRenderCommandClearRenderTarget: {
        const ColorRGBAf color(ReadAt<float>(c, 4), ReadAt<float>(c, 8), ReadAt<float>(c, 12), ReadAt<float>(c, 16));
        device->Clear(ReadAt<uint32_t>(c, 20), color, ReadAt<float>(c, 24), ReadAt<uint32_t>(c, 28));
        break;
      }
      case kRenderCommandGetTemporaryRT: {
        TempRenderTexturePool* pool = GetTemporaryRenderTexturePool();
        if (!pool) break;
        const int32_t name = ReadAt<int32_t>(c, 4);
        RenderTexture* texture =
            pool->Acquire(ReadAt<int32_t>(c, 8), ReadAt<int32_t>(c, 12), DepthFormatForBits(ReadAt<int32_t>(c, 20)),
                          ReadAt<int32_t>(c, 16), 0, ReadAt<int32_t>(c, 28), ReadAt<int32_t>(c, 32));
        // Nothing is recorded when the pool gives no texture. Later commands that use the name
        // then get ResolveTarget's warning, unless an earlier entry has the same name.
        if (!texture) break;
        texture->SetFilterMode(ReadAt<int32_t>(c, 24));
        // The texture is made known twice: as a global shader value, so that materials can sample
        // it by name, and in the table, so that later commands can target or release it.
        SetTextureWithDefaultScaleOffset(*texture, name, context.properties);
        m_TempTextures.push_back(TempTexture{name, texture});
        break;
      }
      case kRenderCommandReleaseTemporaryRT: {
        const int32_t name = ReadAt<int32_t>(c, 4);
        for (size_t i = 0; i < m_TempTextures.size(); ++i) {
          if (m_TempTextures[i].nameID != name) continue;
          if (TempRenderTexturePool* pool = GetTemporaryRenderTexturePool()) pool->Release(m_TempTextures[i].texture);
          // Fills the gap with the last entry instead of shifting the rest, so table order is not
          // kept. With A, B, C, releasing A leaves C, B. The loop must stop here, since the table
          // has just changed. Only the first entry with the name goes, and an unknown name does
          // nothing.
          m_TempTextures[i] = m_TempTextures.back();
          m_TempTextures.pop_back();
          break;
        }
        break;
      }
      case kRenderCommandSetGlobalFloat: context.properties.SetFloat(ReadAt<int32_t>(c, 4), ReadAt<float>(c, 8)); break;
      case kRenderCommandSetGlobalVector:
        context.properties.SetVector(ReadAt<int32_t>(c, 4), Vector4f(ReadAt<float>(c, 8), ReadAt<float>(c, 12),
                                                                     ReadAt<float>(c, 16), ReadAt<float>(c, 20)));
        break;
      case kRenderCommandSetGlobalMatrix: context.properties.SetMatrix(ReadAt<int32_t>(c, 4), ReadMatrix(c, 8)); break;
      case kRenderCommandSetGlobalTexture: {
        Texture* texture = ObjectAs<Texture>(ReadAt<int32_t>(c, 8));
        if (!ResolveTarget(ReadAt<int32_t>(c, 12), ReadAt<int32_t>(c, 16), "SetGlobalTexture", texture)) break;
        // A resolve can succeed with null, for the back buffer or an id whose object is gone. The
        // global value then keeps what it had.
        if (texture) SetTextureWithDefaultScaleOffset(*texture, ReadAt<int32_t>(c, 4), context.properties);
        break;
      }
      case kRenderCommandSetShadowSamplingMode: {
        Texture* texture = ObjectAs<RenderTexture>(ReadAt<int32_t>(c, 4));
        if (!ResolveTarget(ReadAt<int32_t>(c, 8), ReadAt<int32_t>(c, 12), "Shadowmap", texture)) break;
        auto* map = dynamic_cast<RenderTexture*>(texture);
        // Only a render texture in the shadow-map format has its sampling changed; null and other
        // formats are left alone.
        if (!map || map->GetColorFormat() != kRTFormatShadowMapOnly) break;
        const int32_t mode = ReadAt<int32_t>(c, 16);
        map->SetShadowCompareMode(mode);
        shadowMapFilter = map->GetSettings().filterMode;
        if (mode == 1) map->SetFilterMode(0);
        shadowMap = map;
        break;
      }
      case kRenderCommandIssuePluginEvent: {
        // The callback field is always 64 bits wide in the stream, whatever the pointer size of
        // the running build, and is narrowed through uintptr_t below.
        const uint64_t raw = ReadAt<uint64_t>(c, payload);
        const int32_t eventId = ReadAt<int32_t>(c, payload + 8);
        // Only a loaded plug-in's own render-event entry is ever called: the stream's pointer
        // is compared, never trusted.
        auto callback = reinterpret_cast<NativePluginRenderEventFunc>(static_cast<uintptr_t>(raw));
        if (!IsLoadedNativePluginRenderEvent(callback)) {
          EmitLogEntryOnce(
              FormatString("RenderingCommandBuffer: plug-in event callback is not a loaded plug-in's in %s",
                           m_Name.c_str()),
              kLogModeError, 0);
          break;
        }
        device->RunPluginEvent(callback, eventId);
        break;
      }
      default: break;
    }
    // Adds the padded property block, which is zero for commands without one. A mesh draw with a
    // 10-byte block moves on by 84 + 12 = 96 bytes.
    length += AlignRenderCommand(size_t(blockSize), 4);
    previous = id;
    position += length;
  }

  if (shadowMap) {
    shadowMap->SetShadowCompareMode(0);
    shadowMap->SetFilterMode(shadowMapFilter);
  }
  // Binding is left untouched when no command changed the targets. With no colour surface saved
  // there is nothing to hand to SetActiveSurfaces, so a null render texture is made active
  // instead.
  if (targetsChanged) {
    if (savedCount > 0) {
      RenderTexture::SetActiveSurfaces(savedCount, savedColors, savedDepth, savedTextures, 0, savedFace, 0);
    } else {
      RenderTexture::SetActive(nullptr, 0, savedFace);
    }
  }
  context.stencilFromPass = savedStencilFlag;
}
