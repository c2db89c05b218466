#pragma once
// Inside the stand-in: the kernel helpers of Kernels.cpp that the kernels of other sources share
// (constant reads, matrix products, texture sampling by slot, vector arithmetic), and the kernels
// those sources add to the registry.

#include <cstddef>
#include <vector>

#include "Platform/Metal/Metal.h"

namespace metal_kernels {

using Attributes = float[kMTLKernelAttributes][4];
using Varyings = float[kMTLKernelVaryings][4];

/// Zeroes the vertex's position and varyings.
void ClearVertex(MTLKernelVertex& out);
/// `count` floats of the stage's constants at `offset`; false (nothing read) when not bound.
bool ReadFloats(const MTLKernelResources& r, size_t offset, size_t count, float* out);
/// The float4 at `offset`, zero when not bound.
void ReadVector(const MTLKernelResources& r, size_t offset, float (&out)[4]);
/// The float at `offset`, or `fallback` when not bound.
float ReadScalar(const MTLKernelResources& r, size_t offset, float fallback);
/// The column-major matrix at `offset` times the vector (identity when it is not bound).
void TransformBy(const MTLKernelResources& r, size_t offset, const float (&in)[4], float (&out)[4]);
/// The same for the matrix's upper 3 x 3 and a 3-vector.
void Transform3By(const MTLKernelResources& r, size_t offset, const float* in, float* out);
/// The fragment texture of a slot read at (u, v) through the slot's sampler.
void SampleSlot(const MTLKernelResources& r, int slot, float u, float v, float (&out)[4]);
float Dot3(const float* a, const float* b);
/// Scales a 3-vector to unit length (a zero vector stays zero).
void Normalize3(float* v);
/// Position through the MVP at offset 0, varying 1 the uv of input 1.
void UvVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out);

/// The kernels of the deferred and light pre-pass shaders (DeferredKernels.cpp).
std::vector<MTLKernel> DeferredKernels();

}  // namespace metal_kernels
