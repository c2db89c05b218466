#pragma once
// A display list: a recorded stretch of the render command stream (from the first recorded
// command through the closing end-of-list command) that can be replayed many times, each
// time with fresh values for the shader properties the recording marked as patchable. A
// threaded call sends the list and its new values to the worker; a direct call patches the
// bytes in place and replays them at once on the calling thread.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

class BuiltinShaderParamValues;
class CommandRingBuffer;
class ShaderPropertySheet;

class ThreadedDisplayList : public ThreadSharedObject {
 public:
  /// Value sizes of the five patch kinds, in kind order.
  static constexpr uint32_t kPatchValueSizes[kPatchKindCount] = {4, 16, 64, 12, 4};

  /// Copies the recorded bytes and the recording's patches and flags; one reference.
  ThreadedDisplayList(const void* bytes, uint32_t byteCount, const ClientCommandStream& recording);
  /// Drops the references to the lists its bytes call.
  ~ThreadedDisplayList() override;

  /// Plays the list with the sheet's values through the main-thread device (a client).
  void Call(const ShaderPropertySheet* sheet);
  /// Appends the resolved values after a call command in the ring.
  void WritePatchValues(CommandRingBuffer& ring, const ShaderPropertySheet* sheet,
                        const BuiltinShaderParamValues& builtins) const;
  /// Stores the resolved values into the recorded bytes.
  void PatchInPlace(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins);
  /// The worker's half of a call: copies the values that follow it into the recorded bytes.
  void ApplyPatchValues(CommandRingBuffer& reader);

  uint8_t* GetBytes() { return m_Bytes.data(); }
  uint32_t GetByteCount() const { return uint32_t(m_Bytes.size()); }
  const dynamic_array<DisplayListPatch>& GetPatches(int kind) const { return m_Patches[kind]; }
  bool HasShadersSet() const { return m_ShadersSet; }
  const bool* GetStageFlags() const { return m_StageFlags; }
  uint32_t GetStencilRefBits() const { return m_StencilRefBits; }

 private:
  /// A patch position that leaves room for its value inside the recorded bytes.
  bool PatchFits(const DisplayListPatch& patch, int kind) const;

  dynamic_array<uint8_t> m_Bytes;
  dynamic_array<DisplayListPatch> m_Patches[kPatchKindCount];
  bool m_ShadersSet;
  bool m_StageFlags[kShaderStageCount];
  uint32_t m_StencilRefBits;
  dynamic_array<ThreadedDisplayList*> m_CalledLists;
};

/// Remembers where the sheet holds the property's value (its entry and value offset), so a
/// replay with a sheet of the same layout reads it without a lookup. Built-in ids and
/// properties the sheet lacks keep offset -1.
void CacheDisplayListPatchOffset(DisplayListPatch& patch, int32_t kind, int32_t propertyId,
                                 const ShaderPropertySheet* sheet);

/// One patch value written to `destination` (the kind's value size), from the sheet or the
/// built-in values; the neutral value of its kind when neither has it.
void ResolveFloatPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                       const ShaderPropertySheet* sheet);
void ResolveVectorPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet* sheet);
void ResolveMatrixPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet* sheet);
void ResolveTexturePatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet* sheet);
void ResolveBufferPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet* sheet);
