#pragma once
// The drawable state of one user-interface element. Setters record what changed in dirty bits and
// queue the renderer with its canvas; once a frame the canvas copies the pending parts into the
// renderer's instructions (SyncInstructions). Main thread only. The canvas renderer is class 222: a
// mesh (its shared data referenced by the renderer and its instructions), up to eight materials and
// the pop list, texture, colour, cull, clipping, local bounds and the pop flag, with the canvas's
// vertex and index totals; transform, parent and hierarchy changes mark it too.

#include <cstdint>
#include <vector>

#include "Runtime/Canvas/CanvasInstructions.h"
#include "Runtime/Objects/Component.h"

class Mesh;
class Material;
class Texture;
class SharedMeshData;

namespace UI {

class Canvas;

class CanvasRenderer : public Component {
  VELTO_DECLARE_OBJECT_CLASS(CanvasRenderer, Component)

 public:
  /// What SyncInstructions copies.
  enum : uint32_t {
    kDirtyCanvasBounds = 0x001,
    kDirtyMatrix = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterials = 0x008,
    kDirtyClipping = 0x010,
    kDirtyMesh = 0x020,
    kDirtyColor = 0x040,
    kDirtyGroupAlpha = 0x080,
    kDirtyIndex = 0x100,
    kDirtyCull = 0x200,
    kDirtyWhileInactive = 0x400,
    kDirtyVertices = 0x800,
    kDirtyAttach = 0xbff,
  };

  CanvasRenderer(MemoryLabel label, ObjectCreationMode mode);
  ~CanvasRenderer() override;

  void OnBeforeDestroy() override;

  /// Takes the mesh's shared data, bounds and submeshes (none clears them).
  void SetMesh(Mesh* mesh);
  /// No mesh, white, no materials and no texture; the pop materials and clipping stay.
  void Clear();
  void SetMaterialCount(int32_t count);
  void SetPopMaterialCount(int32_t count);
  int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
  /// An index outside the list logs an error and changes nothing.
  void SetMaterial(Material* material, int32_t index);
  void SetPopMaterial(Material* material, int32_t index);
  int32_t GetMaterialID(int32_t index) const { return m_Materials[size_t(index)]; }
  void SetTexture(Texture* texture);
  void SetColor(const float (&rgba)[4]);
  const float* GetColor() const { return m_Color; }
  void SetCull(bool cull);
  bool GetCull() const { return m_Cull; }
  /// A change of place is pending: canvas bounds, matrix, local bounds or an inactive copy.
  bool GetHasMoved() const {
    return (m_Dirty & (kDirtyCanvasBounds | kDirtyMatrix | kDirtyLocalBounds | kDirtyWhileInactive)) != 0;
  }
  void EnableRectClipping(float x, float y, float width, float height);
  void DisableRectClipping();
  void SetHasPopInstruction(bool value);
  bool GetHasPopInstruction() const { return m_HasPopInstruction; }
  /// The local bounds of the element's geometry.
  void SetLocalBounds(const MinMaxAABB& bounds);
  int32_t GetAbsoluteDepth() const { return m_MainHandle.IsAttached() ? m_MainHandle.absoluteDepth : -1; }
  uint32_t GetDirtyBits() const { return m_Dirty; }

  Canvas* GetCanvas() const { return m_Canvas; }
  void SetCanvas(Canvas* canvas);
  /// Appends an instruction for the main or the pop handle and marks every field.
  void AttachToCanvas(Canvas* canvas, bool pop);
  void SyncInstructions();
  CanvasRendererHandle& GetMainHandle() { return m_MainHandle; }
  CanvasRendererHandle& GetPopHandle() { return m_PopHandle; }
  void SetMovedWithCanvas() { m_MovedWithCanvas = true; }

  void OnTransformChanged(uint32_t changes);
  void OnCanvasHierarchyChanged();
  void OnCanvasGroupChanged();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

 private:
  void MarkDirty(uint32_t bits);
  void SetMaterialIn(std::vector<int32_t>& list, Material* material, int32_t index);
  void UpdateCanvasTotals();
  void SyncInstruction(CanvasRenderInstruction& instruction, uint32_t dirty, bool pop, float groupAlpha);

  float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  SharedMeshData* m_MeshData = nullptr;
  MinMaxAABB m_LocalBounds;
  std::vector<CanvasSubMesh> m_SubMeshes;
  std::vector<int32_t> m_Materials;
  std::vector<int32_t> m_PopMaterials;
  int32_t m_TextureId = 0;
  float m_TextureSize[4] = {};
  bool m_AlphaOnlyTexture = false;
  int32_t m_VertexContribution = 0;
  int32_t m_IndexContribution = 0;
  uint32_t m_Dirty = 0;
  bool m_Cull = false;
  bool m_ClippingEnabled = false;
  float m_ClipRect[4] = {};
  bool m_HasPopInstruction = false;
  bool m_MovedWithCanvas = false;
  Canvas* m_Canvas = nullptr;
  CanvasRendererHandle m_MainHandle;
  CanvasRendererHandle m_PopHandle;
};

void RegisterCanvasRendererClasses();

}  // namespace UI
