#pragma once
// What a compute dispatch binds, and what a compute kernel declares.
//
// ComputeResources is the per-dispatch record of GfxDevice::SetComputeResources. Each of its
// four tables holds at most 16 entries laid out exactly as the device client records them
// (packed 32-bit fields, the 8-byte counter values at 4-byte alignment), so the client copies
// a recorded table into the record with one memcpy per table.
//
// The kernel lists, constant-buffer layouts and uniform list are filled by
// GfxDevice::QueryComputeProgramResources from the device's reflection of a compute program
// and kept by the compute-shader asset; with the update flag the device re-targets lists the
// asset already holds to a rebuilt program.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

constexpr int kMaxComputeResourceEntries = 16;

/// The sampler of a texture without a sampler of its own: the texture's own sampling.
constexpr int32_t kComputeNoSampler = 4;

/// A binding of a random-write target whose top bit is set names an image unit (the low 31
/// bits) instead of a storage-buffer binding.
constexpr int32_t kComputeImageBinding = INT32_MIN;
constexpr bool IsComputeImageBinding(int32_t binding) { return binding < 0; }
constexpr int32_t ComputeImageUnit(int32_t binding) { return binding & 0x7FFFFFFF; }

/// A compute buffer's counter: the atomic-counter binding and the byte offset of the counter
/// within that binding's buffer. A binding below 0 means the buffer has no counter.
struct ComputeBufferCounter {
  int32_t binding = -1;
  int32_t offset = -1;
};
static_assert(sizeof(ComputeBufferCounter) == 8);

/// A texture sampled by a dispatch.
struct ComputeTextureResource {
  TextureID texture;                    // 0: the unit is left as it is
  int32_t unit = 0;                     // texture unit
  int32_t sampler = kComputeNoSampler;  // 0 point clamp, 1 bilinear clamp, 2 point repeat,
                                        // 3 bilinear repeat
};
static_assert(sizeof(ComputeTextureResource) == 12);

/// A compute buffer read by a dispatch.
struct ComputeInputBuffer {
  ComputeBufferID buffer = 0;
  int32_t binding = -1;  // storage binding; below 0: not bound as storage (a counter only)
  ComputeBufferCounter counter;
};
static_assert(sizeof(ComputeInputBuffer) == 16);

/// A random-write target of a dispatch: a compute buffer written at a storage binding, or a
/// texture written through an image unit (binding with kComputeImageBinding set).
struct ComputeOutputTarget {
  int32_t id = 0;  // compute-buffer id, or texture id for an image binding
  int32_t binding = -1;
  int32_t mipLevel = 0;  // recorded with the target; image units are bound at level 0
  int32_t reserved = 0;
  ComputeBufferCounter counter;
};
static_assert(sizeof(ComputeOutputTarget) == 24);

struct ComputeResources {
  uint32_t textureCount = 0;
  ComputeTextureResource textures[kMaxComputeResourceEntries];
  uint32_t samplerCount = 0;
  int32_t samplers[kMaxComputeResourceEntries] = {};  // the kernel's own sampler states
  uint32_t inputCount = 0;
  ComputeInputBuffer inputs[kMaxComputeResourceEntries];
  uint32_t outputCount = 0;
  ComputeOutputTarget outputs[kMaxComputeResourceEntries];
};

// --- What a kernel declares ----------------------------------------------------------------------

/// A texture a kernel samples.
struct ComputeKernelTexture {
  int32_t nameId = -1;     // shader property name id
  int32_t unit = 0;        // texture unit the program samples it at
  uint32_t bindPoint = 0;  // low 16 bits: the unit the device binds it at; high 16 bits: the
                           // asset's own (kept by an update)
};

/// A storage buffer or random-write target of a kernel. An image target has
/// kComputeImageBinding | unit as its binding and no counter.
struct ComputeKernelBuffer {
  int32_t nameId = -1;
  int32_t binding = -1;
  ComputeBufferCounter counter;
};

/// A uniform block of a kernel: its property name id and the binding index it is read at.
struct ComputeKernelConstantBuffer {
  int32_t nameId = -1;
  int32_t bindIndex = 0;
};

struct ComputeKernelResources {
  dynamic_array<ComputeKernelTexture> textures = dynamic_array<ComputeKernelTexture>(kMemShader);
  dynamic_array<int32_t> samplers = dynamic_array<int32_t>(kMemShader);  // one per texture, in the same order
  dynamic_array<ComputeKernelBuffer> buffers = dynamic_array<ComputeKernelBuffer>(kMemShader);
  dynamic_array<ComputeKernelBuffer> randomWrites = dynamic_array<ComputeKernelBuffer>(kMemShader);
  dynamic_array<ComputeKernelConstantBuffer> constantBuffers = dynamic_array<ComputeKernelConstantBuffer>(kMemShader);
};

/// A uniform as declared: an array is one entry of `arraySize` elements; a vector has one row
/// of 1 to 4 columns, a matrix 2 to 4 rows and columns.
struct ComputeUniform {
  int32_t nameId = -1;
  int32_t kind = 0;       // component type (ShaderParamType: float, int, unsigned, bool)
  int32_t location = -1;  // uniform location, or byte offset within its block
  int32_t arraySize = 1;
  int32_t rows = 1;
  int32_t columns = 1;
};

/// A uniform block's layout: shared by the kernels that read a block of the same name.
struct ComputeConstantBufferLayout {
  int32_t nameId = -1;
  int32_t byteSize = 0;
  dynamic_array<ComputeUniform> members = dynamic_array<ComputeUniform>(kMemShader);
};

struct ComputeConstantBufferLayouts {
  dynamic_array<ComputeConstantBufferLayout> layouts = dynamic_array<ComputeConstantBufferLayout>(kMemShader);
};

/// The uniforms of a kernel outside blocks.
struct ComputeUniforms {
  dynamic_array<ComputeUniform> uniforms = dynamic_array<ComputeUniform>(kMemShader);
};
