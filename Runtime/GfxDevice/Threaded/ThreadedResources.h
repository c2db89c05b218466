#pragma once
// The device client's proxy objects: what a caller receives at once on the main thread while
// the real object is made later by the worker on the render thread. Each proxy keeps the
// caller's description and one slot for the real device's object; the proxy's address travels
// in the command, and the worker stores the real object in the slot before it runs any later
// command. The main thread reads a slot only when the client forwards calls directly.

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

struct ComputeProgramObject;
struct ConstantBufferObject;
using ComputeProgramHandle = ComputeProgramObject*;
using ConstantBufferHandle = ConstantBufferObject*;

/// One interned state description and the real state made from it. Callers hold the
/// record's address as the state object; records live as long as the client.
template <class Desc, class Real>
struct ClientStateRecord {
  Real sourceState;  // the description first, as the device state objects keep it
  const Real* realState = nullptr;
};
using ClientBlendState = ClientStateRecord<GfxBlendState, DeviceBlendState>;
using ClientDepthState = ClientStateRecord<GfxDepthState, DeviceDepthState>;
using ClientStencilState = ClientStateRecord<GfxStencilState, DeviceStencilState>;
using ClientRasterState = ClientStateRecord<GfxRasterState, DeviceRasterState>;

/// Orders descriptions byte by byte, as unsigned bytes.
template <class Desc>
struct DescriptionBytesLess {
  bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
};
template <class Desc, class Record>
using ClientStateMap = std::map<Desc, Record*, DescriptionBytesLess<Desc>>;

/// A buffer handed out by the client; the worker creates the real buffer into it.
class ThreadedBuffer : public GfxBuffer {
 public:
  explicit ThreadedBuffer(GfxBufferTarget target) : GfxBuffer(target) {}
  uint8_t* staging = nullptr;  // open BeginBufferWrite block, null when none
  uint64_t stagingOffset = 0;
  uint64_t stagingSize = 0;
  GfxBuffer* real = nullptr;
};

/// The real buffer behind a buffer the client handed out (null stays null).
inline GfxBuffer* RealBuffer(GfxBuffer* buffer) {
  return buffer ? static_cast<ThreadedBuffer*>(buffer)->real : nullptr;
}

/// A bone-pose buffer handed out by the client; the worker creates the real one into it.
class ThreadedBonePoseBuffer : public BonePoseBuffer {
 public:
  uint32_t GetBoneCount() const override { return boneCount; }
  uint32_t boneCount = 0;
  BonePoseBuffer* real = nullptr;
};

inline BonePoseBuffer* RealPoseBuffer(BonePoseBuffer* buffer) {
  return buffer ? static_cast<ThreadedBonePoseBuffer*>(buffer)->real : nullptr;
}

/// The cell a client hands out as a compute program: the real device's handle, 0 until the
/// worker has created the program.
struct ComputeProgramCell {
  ComputeProgramHandle real = nullptr;
};
/// The cell a client hands out as a compute constant buffer: the real handle and the size
/// it was created with.
struct ConstantBufferCell {
  ConstantBufferHandle real = nullptr;
  uint32_t size = 0;
  uint32_t reserved = 0;
};
static_assert(sizeof(ComputeProgramCell) == 8);
static_assert(sizeof(ConstantBufferCell) == 16);

inline ComputeProgramCell* AsProgramCell(ComputeProgramHandle handle) {
  return reinterpret_cast<ComputeProgramCell*>(handle);
}
inline ConstantBufferCell* AsConstantBufferCell(ConstantBufferHandle handle) {
  return reinterpret_cast<ConstantBufferCell*>(handle);
}
class ThreadedVertexDeclaration : public VertexDeclaration {
 public:
  explicit ThreadedVertexDeclaration(const VertexChannelLayout& layout) : VertexDeclaration(layout) {}
  VertexDeclaration* real = nullptr;
  bool initialised = false;
};

inline VertexDeclaration* RealDeclaration(VertexDeclaration* declaration) {
  return declaration ? static_cast<ThreadedVertexDeclaration*>(declaration)->real : nullptr;
}

/// The client's declarations, one per channel layout; they live until the client goes.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache {
 public:
  ~ThreadedVertexDeclarationCache() override { Clear(); }

 protected:
  VertexDeclaration* CreateVertexDecl(const VertexChannelLayout& layout) override;
  void DestroyVertexDecl(VertexDeclaration* declaration) override;
};

/// Usage marks of a client surface record.
enum ClientSurfaceUsage : uint32_t {
  kSurfaceUsageNone = 0,
  kSurfaceUsageCleared = 1,
  kSurfaceUsageDrawn = 2,
  kSurfaceUsageKept = 3,  // left bound with content
};

/// The client's surface record (48 bytes): the device-independent head, then the real
/// device's record and the usage mark.
struct ClientSurfaceRecord {
  RenderSurfaceBase head;
  RenderSurfaceBase* real = nullptr;
  uint32_t reserved = 0;
  uint32_t usage = kSurfaceUsageNone;
};
static_assert(sizeof(ClientSurfaceRecord) == 48);
static_assert(offsetof(ClientSurfaceRecord, head) == 0);

inline ClientSurfaceRecord* AsClientSurface(const RenderSurfaceBase* surface) {
  return reinterpret_cast<ClientSurfaceRecord*>(const_cast<RenderSurfaceBase*>(surface));
}
inline RenderSurfaceBase* RealSurface(const RenderSurfaceBase* surface) {
  return surface ? AsClientSurface(surface)->real : nullptr;
}

/// A fresh record: zero head except sample count 1, dimension 2 and the two flags.
ClientSurfaceRecord* NewClientSurfaceRecord(bool color, bool screen);
