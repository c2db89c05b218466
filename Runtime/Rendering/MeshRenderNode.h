#pragma once
// The render-node callbacks that draw and release one mesh node of a render-node queue. The
// node's renderer-data block in the queue's arena holds the reference-counted data the draw
// reads, so the node stays drawable on the render thread or a worker after the mesh changes.

#include <cstdint>

class MeshData;
class Mesh;
class RenderNodeQueue;
class SharedMeshRenderingData;
class ThreadSharedObject;
struct RenderNode;
struct VertexInputAssignment;

/// The mesh node's block (at the node's renderer-data offset).
struct MeshRenderNodeData {
  /// The mesh's device buffers and vertex format (always set).
  SharedMeshRenderingData* renderingData;
  /// An extra shared object of the renderer (may be null).
  ThreadSharedObject* secondary;
  /// The mesh's vertex layout and sub-meshes (always set).
  MeshData* meshData;
  /// Another extra shared object (may be null).
  ThreadSharedObject* extra;
};

namespace MeshRenderNode {

/// Fills the node's mesh block with one reference on the mesh's rendering data and mesh data,
/// and installs the render and clean-up callbacks. False (node untouched) for a mesh without
/// rendering data.
bool Setup(RenderNodeQueue& queue, uint32_t nodeIndex, Mesh& mesh);
/// Binds the node's buffers for the channels and draws the sub-mesh (clamped) once with the
/// node's object matrix and property set; nothing without vertex buffers or indices.
void Render(const RenderNodeQueue& queue, uint32_t nodeIndex, const VertexInputAssignment& channels,
            int32_t subMeshIndex);
/// Releases the node's shared objects (the first and third always, the others when set).
void Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

}  // namespace MeshRenderNode
