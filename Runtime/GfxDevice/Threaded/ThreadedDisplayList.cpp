/*
 * Turns a stretch of recorded device commands into a list that can be replayed with fresh property
 * values. Recording diverts the client's writes into a second stream; ending it copies the bytes
 * and the patches (places in the bytes that depend on a property) into a list and calls that list
 * once. A call resolves each patch from the built-in values or a property sheet. While the client
 * serializes, the values travel through the ring behind the list pointer and are copied into the
 * bytes on the reading side; otherwise they are written into the bytes directly and the list is
 * played at once.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace {

// Built-in ids carry a marker in their top two bits: 0x40000005 is built-in with index 5. The
// value -1 has those bits set too, so it is excluded by name.
bool IsBuiltinPatch(int32_t id) { return id != -1 && (uint32_t(id) & 0xC0000000u) != 0; }
// Clearing the top two bits also clears the sign, so the result is never negative and callers need
// to test just the upper bound.
int32_t BuiltinIndex(int32_t id) { return int32_t(uint32_t(id) & 0x3FFFFFFFu); }

using Resolver = void (*)(const DisplayListPatch&, void*, const BuiltinShaderParamValues&, const ShaderPropertySheet*);
// Indexed by patch kind, as is the size table below; the order of both must follow the kind
// numbering.
constexpr Resolver kResolvers[kPatchKindCount] = {&ResolveFloatPatch, &ResolveVectorPatch, &ResolveMatrixPatch,
                                                  &ResolveTexturePatch, &ResolveBufferPatch};

// Bytes each kind's value takes in a sheet's value storage.
constexpr uint32_t kSheetValueSizes[kPatchKindCount] = {4, 16, 64, sizeof(ShaderTextureRecord), 4};

// The value at the patch's cached offset, when the sheet still has the patch's property in the
// cached entry at that offset (a sheet laid out like the recording's); otherwise null, and the
// caller looks the property up.
const void* CachedValue(const DisplayListPatch& patch, int32_t kind, const ShaderPropertySheet* sheet) {
  if (!sheet || patch.cachedOffset < 0) return nullptr;
  // The kind number is cast unchanged, so patch kinds and sheet kinds must be numbered alike.
  const auto sheetKind = ShaderPropertySheet::Kind(kind);
  const int32_t entry = patch.cachedEntry;
  // The range test comes before the entry is used as an index, because this sheet may have fewer
  // entries than the one the offset was cached from.
  if (entry < sheet->GetRangeBegin(sheetKind) || entry >= sheet->GetRangeEnd(sheetKind)) return nullptr;
  if (sheet->GetNameAt(entry) != patch.propertyId || sheet->GetOffsetAt(entry) != patch.cachedOffset) return nullptr;
  // The whole value must lie inside the storage: a vector at offset 48 needs at least 64 bytes.
  if (size_t(patch.cachedOffset) + kSheetValueSizes[kind] > sheet->GetValueBufferSize()) return nullptr;
  return sheet->GetValueBuffer() + patch.cachedOffset;
}

}  // namespace

// Remembers where the property sits in this sheet. When nothing can be cached both fields stay -1,
// which makes CachedValue give up and the resolver search by id.
void CacheDisplayListPatchOffset(DisplayListPatch& patch, int32_t kind, int32_t propertyId,
                                 const ShaderPropertySheet* sheet) {
  patch.cachedOffset = patch.cachedEntry = -1;
  if (!sheet || IsBuiltinPatch(propertyId) || kind < 0 || kind >= kPatchKindCount) return;
  const int entry = sheet->Find(ShaderPropertySheet::Kind(kind), propertyId);
  if (entry < 0) return;
  patch.cachedEntry = entry;
  patch.cachedOffset = sheet->GetOffsetAt(entry);
}

// Built-in values come from the block (indices checked against it); sheet values through the
// cached offset when it still holds the property, else by lookup.
void ResolveFloatPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                       const ShaderPropertySheet* sheet) {
  // Zero remains when no source has the property, and also for a built-in index out of range,
  // which does not fall through to the sheet.
  float value = 0.0f;
  if (IsBuiltinPatch(patch.propertyId)) {
    if (BuiltinIndex(patch.propertyId) < kBuiltinVectorCount)
      value = builtins.GetVectorParam(BuiltinIndex(patch.propertyId)).x;
  } else if (const void* cached = CachedValue(patch, kPatchFloat, sheet)) {
    std::memcpy(&value, cached, 4);
  } else if (const float* found = sheet ? sheet->FindFloatValue(patch.propertyId) : nullptr) {
    value = *found;
  }
  std::memcpy(destination, &value, 4);
}

void ResolveVectorPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet* sheet) {
  Vector4f value(0, 0, 0, 0);
  if (IsBuiltinPatch(patch.propertyId)) {
    if (BuiltinIndex(patch.propertyId) < kBuiltinVectorCount)
      value = builtins.GetVectorParam(BuiltinIndex(patch.propertyId));
  } else if (const void* cached = CachedValue(patch, kPatchVector, sheet)) {
    std::memcpy(&value, cached, 16);
  } else if (const Vector4f* found = sheet ? sheet->FindVectorValue(patch.propertyId) : nullptr) {
    value = *found;
  }
  std::memcpy(destination, &value, 16);
}

void ResolveMatrixPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet* sheet) {
  // A matrix that cannot be found becomes identity, unlike the other kinds, which fall back to
  // zero.
  Matrix4x4f value = Matrix4x4f::identity;
  if (IsBuiltinPatch(patch.propertyId)) {
    if (BuiltinIndex(patch.propertyId) < kBuiltinMatrixCount)
      value = builtins.GetMatrixParam(BuiltinIndex(patch.propertyId));
  } else if (const void* cached = CachedValue(patch, kPatchMatrix, sheet)) {
    std::memcpy(&value, cached, 64);
  } else if (const Matrix4x4f* found = sheet ? sheet->FindMatrixValue(patch.propertyId) : nullptr) {
    value = *found;
  }
  std::memcpy(destination, &value, 64);
}

void ResolveTexturePatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet* sheet) {
  // The patched value is three 32-bit words: both bindings as recorded, then the texture id, which
  // stays 0 if the lookup fails.
  int32_t value[3] = {patch.binding0, patch.binding1, 0};
  if (IsBuiltinPatch(patch.propertyId)) {
    if (BuiltinIndex(patch.propertyId) < kBuiltinTextureCount)
      value[2] = builtins.GetTextureParam(BuiltinIndex(patch.propertyId)).texture.m_ID;
  } else if (const void* cached = CachedValue(patch, kPatchTexture, sheet)) {
    std::memcpy(&value[2], cached, 4);  // the record's texture id
  } else if (const ShaderTextureRecord* found = sheet ? sheet->FindTextureValue(patch.propertyId) : nullptr) {
    value[2] = found->textureId;
  }
  std::memcpy(destination, value, 12);
}

// Buffers have no built-in source, so the id goes straight to the sheet.
void ResolveBufferPatch(const DisplayListPatch& patch, void* destination, const BuiltinShaderParamValues&,
                        const ShaderPropertySheet* sheet) {
  uint32_t value = 0;
  if (const void* cached = CachedValue(patch, kPatchBuffer, sheet))
    std::memcpy(&value, cached, 4);
  else if (const uint32_t* found = sheet ? sheet->FindBufferValue(patch.propertyId) : nullptr)
    value = *found;
  std::memcpy(destination, &value, 4);
}

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t byteCount, const ClientCommandStream& recording)
    : ThreadSharedObject(kMemGfxDevice),
      m_Bytes(kMemGfxDevice),
      m_ShadersSet(recording.shadersSet),
      m_StencilRefBits(recording.stencilRefBits),
      m_CalledLists(kMemGfxDevice) {
  for (int kind = 0; kind < kPatchKindCount; ++kind) {
    m_Patches[kind] = dynamic_array<DisplayListPatch>(kMemDynamicArray);
    // Patches whose value would run past the end are dropped here: a 64-byte matrix at position
    // 100 needs 164 bytes.
    for (const DisplayListPatch& patch : recording.patches[kind])
      if (patch.position + kPatchValueSizes[kind] <= byteCount) m_Patches[kind].push_back(patch);
  }
  m_Bytes.resize_uninitialized(byteCount);
  if (byteCount) std::memcpy(m_Bytes.data(), bytes, byteCount);
  for (int i = 0; i < kShaderStageCount; ++i) m_StageFlags[i] = recording.stageFlags[i];
  // No reference is added: the list takes over the one that Call took for each nested list, and
  // the destructor releases it.
  for (ThreadedDisplayList* called : recording.calledLists) m_CalledLists.push_back(called);
}

ThreadedDisplayList::~ThreadedDisplayList() {
  for (ThreadedDisplayList* called : m_CalledLists) called->Release(kMemGfxDevice);
}

bool ThreadedDisplayList::PatchFits(const DisplayListPatch& patch, int kind) const {
  return patch.position + kPatchValueSizes[kind] <= m_Bytes.size();
}

// Writes one packed block per non-empty kind, without counts. Three floats and two textures give
// 12 bytes, then 24. ApplyPatchValues must walk the same tables in the same order, or the reader
// loses its place in the stream.
void ThreadedDisplayList::WritePatchValues(CommandRingBuffer& ring, const ShaderPropertySheet* sheet,
                                           const BuiltinShaderParamValues& builtins) const {
  for (int kind = 0; kind < kPatchKindCount; ++kind) {
    const dynamic_array<DisplayListPatch>& patches = m_Patches[kind];
    if (patches.empty()) continue;
    const uint32_t size = kPatchValueSizes[kind];
    uint8_t* out = static_cast<uint8_t*>(ring.GetWriteDataPointer(uint32_t(patches.size()) * size, 4));
    for (size_t i = 0; i < patches.size(); ++i) kResolvers[kind](patches[i], out + i * size, builtins, sheet);
  }
}

void ThreadedDisplayList::PatchInPlace(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins) {
  for (int kind = 0; kind < kPatchKindCount; ++kind)
    for (const DisplayListPatch& patch : m_Patches[kind])
      if (PatchFits(patch, kind)) kResolvers[kind](patch, m_Bytes.data() + patch.position, builtins, sheet);
}

void ThreadedDisplayList::ApplyPatchValues(CommandRingBuffer& reader) {
  for (int kind = 0; kind < kPatchKindCount; ++kind) {
    const dynamic_array<DisplayListPatch>& patches = m_Patches[kind];
    if (patches.empty()) continue;
    const uint32_t size = kPatchValueSizes[kind];
    // The whole block is consumed before any patch is tested, so a skipped patch does not shift
    // the reads that follow.
    const uint8_t* values = static_cast<const uint8_t*>(reader.GetReadDataPointer(uint32_t(patches.size()) * size, 4));
    for (size_t i = 0; i < patches.size(); ++i)
      if (PatchFits(patches[i], kind)) std::memcpy(m_Bytes.data() + patches[i].position, values + i * size, size);
  }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* sheet) {
  auto* client = static_cast<GfxDeviceClient*>(GetMainGfxDevice());
  if (!client) return;
  const BuiltinShaderParamValues& builtins = client->GetBuiltinParamValues();
  if (client->IsSerializing()) {
    // A call inside a recording is replayed with its enclosing list, perhaps many times: the
    // enclosing list keeps this reference, and the worker takes one per replay.
    AddRef();
    if (client->IsRecording()) client->GetCurrentStream().calledLists.push_back(this);
    CommandRingBuffer& ring = client->GetCurrentWriter();
    WriteGfxCommandId(ring, kGfxCmdCallDisplayList);
    // The pointer must precede the values, since the reader needs the list's patch tables to know
    // how many bytes follow.
    WriteGfxPointer(ring, this);
    WritePatchValues(ring, sheet, builtins);
  } else {
    // The bytes must be patched before playback, which runs synchronously on this thread.
    PatchInPlace(sheet, builtins);
    if (client->GetWorker()) client->GetWorker()->PlayDisplayList(this);
  }
  // Brings the client's own state in line with what the list leaves behind. Stage flags are
  // touched only if the recording set shaders; the stencil bits are set in either case.
  if (m_ShadersSet) client->RestoreStageFlags(m_StageFlags);
  client->SetGlobalStencilRefBits(m_StencilRefBits);
}

// --- Recording -----------------------------------------------------------------------------------

bool GfxDeviceClient::BeginDisplayListRecording() {
  ClientCommandStream& previous = *m_CurrentStream;
  ClientCommandStream& recording = m_Streams[1];
  ++m_RecordingDepth;
  SetRecording(true);
  // Starts from the flags in force now, so stages the recording leaves alone keep their current
  // values.
  for (int i = 0; i < kShaderStageCount; ++i) recording.stageFlags[i] = previous.stageFlags[i];
  recording.shadersSet = false;
  recording.stencilRefBits = 0;
  m_CurrentStream = &recording;
  m_CurrentWriter = recording.ring;
  // Set even without a render thread, so that a list called during recording is written into the
  // stream instead of played.
  m_Serializing = true;
  return true;
}

bool GfxDeviceClient::EndDisplayListRecording(ThreadedDisplayList*& outList, const ShaderPropertySheet* replaySheet) {
  outList = nullptr;
  if (m_RecordingDepth == 0) return false;
  ClientCommandStream& recording = m_Streams[1];
  // The end marker must be written before the size is read below, so that it is part of the copied
  // bytes.
  WriteGfxCommandId(*recording.ring, kGfxCmdEndDisplayList);
  // Read before the stream is reset further down.
  const bool invalid = recording.invalid;
  ThreadedDisplayList* list = NewWithLabel<ThreadedDisplayList>(kMemGfxDevice, recording.ring->GetBuffer(),
                                                                recording.ring->GetWrittenSize(), recording);
  recording.ResetAfterRecording();
  --m_RecordingDepth;
  SetRecording(m_RecordingDepth > 0);
  // Back at depth 0, a threaded client with no context nesting goes on serializing, while an
  // unthreaded one returns to direct playback.
  m_Serializing = m_RecordingDepth > 0 || (m_Threaded && m_ContextNesting == 0);
  m_CurrentStream = &m_Streams[0];
  m_CurrentWriter = m_Streams[0].ring;
  // The recorded commands went only into the recording stream, so this call is what makes them
  // take effect. It has to follow the switch back to the main stream, or it would be written into
  // the recording. An invalid recording is called as well.
  list->Call(replaySheet);
  if (invalid) {
    // Drops this function's reference; a serialized call has already added its own.
    list->Release(kMemGfxDevice);
    return false;
  }
  outList = list;
  return true;
}
