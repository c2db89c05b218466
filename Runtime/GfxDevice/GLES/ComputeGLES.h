#pragma once
// Compute on the OpenGL ES device: compute programs, compute buffers, the random-write
// targets that shaders write into, and the memory-barrier bookkeeping that draws, dispatches
// and read-backs share. Barriers are issued lazily: a GPU write stamps the resource with a
// sequence number, and a reader asks for the barrier only when the last one of its kind is
// older than that stamp.

#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
class DataBufferGLES;

/// The GLES device's compute program record.
struct ComputeProgramObject {
  GLuint program = 0;
};

constexpr int kBarrierKindCount = 13;
/// Barrier kinds, in the order of the memory-barrier table.
enum BarrierKindGLES : int32_t {
  kBarrierVertexAttribArray = 0,
  kBarrierElementArray,
  kBarrierUniform,
  kBarrierTextureFetch,
  kBarrierShaderImageAccess,
  kBarrierCommand,
  kBarrierPixelBuffer,
  kBarrierTextureUpdate,
  kBarrierBufferUpdate,
  kBarrierFramebuffer,
  kBarrierTransformFeedback,
  kBarrierAtomicCounter,
  kBarrierShaderStorage,
};

/// What the next operation needs of the pending barriers.
constexpr GLbitfield kBarrierMaskDraw = 0x3C2F;
constexpr GLbitfield kBarrierMaskDispatch = 0x382C;
constexpr GLbitfield kBarrierMaskIndirectDraw = 0x3C6F;

struct BarrierStateGLES {
  uint64_t lastBarrier[kBarrierKindCount] = {};
  uint64_t sequence = 1;
  GLbitfield pending = 0;
  GLbitfield wanted = kBarrierMaskDraw;

  /// glMemoryBarrier of the kind now when its last barrier is older than the resource.
  void Ensure(ApiGLES& api, int kind, uint64_t resourceSequence);
  /// Adds the kind to the pending bits when its last barrier is older than the resource.
  void Note(int kind, uint64_t resourceSequence);
  /// Issues the pending bits the wanted mask covers; the wanted mask returns to the draw mask.
  void IssuePending(ApiGLES& api);
  /// The stamp of a GPU write made now.
  uint64_t NextWrite() const { return sequence + 1; }
};

/// Compute-buffer kinds with a counter (append and counter buffers).
constexpr uint32_t kComputeBufferCounterFlags = 0x2 | 0x4;

struct ComputeBufferGLES {
  DataBufferGLES* data = nullptr;
  uint64_t count = 0;
  uint64_t stride = 0;
  uint32_t flags = 0;
  uint64_t writeSequence = 0;
  DataBufferGLES* counter = nullptr;  // 4 bytes: the counter while it is not in a shared slot
  int32_t counterBinding = -1;
  int32_t counterOffset = 0;
  int32_t counterSlot = -1;
  uint64_t counterSequence = 0;
};

/// One buffer of 256 four-byte slots that holds the counters bound for drawing and dispatch.
constexpr int kSharedCounterSlots = 256;

constexpr int kMaxRandomWriteTargets = 8;

struct RandomWriteTargetsGLES {
  TextureID textures[kMaxRandomWriteTargets] = {};
  ComputeBufferID buffers[kMaxRandomWriteTargets] = {};
  int highest = -1;
};

using ComputeBufferMapGLES = std::map<ComputeBufferID, ComputeBufferGLES, std::less<ComputeBufferID>,
                                      StlAllocator<std::pair<const ComputeBufferID, ComputeBufferGLES>, kMemGfxDevice>>;

/// Compute constant buffers by id (the handle a caller holds is the id).
using ComputeConstantBufferMapGLES =
    std::map<ComputeBufferID, DataBufferGLES*, std::less<ComputeBufferID>,
             StlAllocator<std::pair<const ComputeBufferID, DataBufferGLES*>, kMemGfxDevice>>;
