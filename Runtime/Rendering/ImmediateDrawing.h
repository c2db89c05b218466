#pragma once
// Drawing at once with the pass that is currently set up: a mesh's sub-meshes (with or without
// setting the object matrix) and procedural geometry without vertex buffers. Main thread.
//
// DrawMeshNowChecked draws through the dynamic vertex buffer on renderer types 0 and 18.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Matrix4x4f;
class Mesh;
struct MeshBuffers;

/// Hands the object-to-world matrix and its transform type to the device.
void SetObjectMatrix(const Matrix4x4f& matrix, int32_t transformType);

/// Prepares the mesh's buffers for the pass's channels (uploading what changed) and draws the
/// sub-mesh; nothing without a vertex buffer. `additional` adds vertex streams (may be null).
void DrawMeshRaw(const VertexInputAssignment& channels, Mesh& mesh, int32_t subMeshIndex, Mesh* additional = nullptr);
/// Draws the sub-mesh (index clamped to the mesh's range) once from prepared buffers; nothing
/// for a sub-mesh without indices.
void DrawSubMeshFromBuffers(const MeshBuffers& buffers, const Mesh& mesh, const VertexInputAssignment& channels,
                            int32_t subMeshIndex);
/// Draws the mesh with the matrix as object matrix (and the current camera's view, if any);
/// sub-mesh -1 draws every sub-mesh. The device's view and world matrices are restored after.
void DrawMeshNow(const VertexInputAssignment& channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMeshIndex,
                 int32_t transformType);
void DrawMeshNowIdentityType(const VertexInputAssignment& channels, Mesh& mesh, const Matrix4x4f& matrix,
                             int32_t subMeshIndex);

/// Draws sub-mesh 0 of the mesh; on renderer types 0 and 18 the whole mesh goes through the
/// device's dynamic vertex buffer in the layout of the channel mask instead (nothing when no
/// chunk is granted). Text meshes and the immediate-mode GUI draw this way.
void DrawMeshNowChecked(const VertexInputAssignment& channels, Mesh& mesh, uint32_t channelMask);

/// Draws vertices without buffers; refused with an error when instanced drawing is asked of a
/// device without instancing.
void DrawProceduralNow(int32_t topology, uint32_t vertexCount, uint32_t instanceCount);
/// The same with the counts read from a GPU buffer at a byte offset.
void DrawProceduralIndirectNow(int32_t topology, ComputeBufferID argumentsBuffer, uint32_t argumentsOffset);
