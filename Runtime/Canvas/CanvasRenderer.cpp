/*
 * Holds what one UI element draws and copies it into the instructions of its canvas. Setters store
 * the new value and add dirty bits through MarkDirty, which queues the renderer with the manager;
 * a later SyncInstructions copies just the marked parts into the main and pop instructions and
 * clears the bits. Changes of structure, such as a new parent, sibling order or pop instruction,
 * set kRebuild on the instruction list instead. AttachToCanvas links the renderer to a fresh
 * instruction and marks it for filling, and OnBeforeDestroy undoes the links.
 */
#include "Runtime/Canvas/CanvasRenderer.h"

#include <algorithm>

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/Transfers.h"

namespace UI {

namespace {

// Transform change bits the renderer reads.
constexpr uint32_t kPoseBits = 0x1 | 0x2 | 0x8, kParentChangedBit = 0x20, kSiblingOrderBit = 0x80,
                   kFromAncestorBit = 0x100;

// The casts in these handlers rely on InitializeClass, which registers them under the renderer's
// own class id. The change mask travels as the message's integer and is turned back into unsigned
// bits.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
void HandleHierarchyChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}
void HandleGroupChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
}

Canvas* NearestCanvas(const GameObject& gameObject) {
  return static_cast<Canvas*>(GetComponentInParentsExact(gameObject, kCanvasClassID));
}

/// Asks the canvas's parents to rebuild, going upward only while the canvas just marked has
/// no instructions (an empty nested canvas has no placeholder yet).
void MarkParentsForRebuild(Canvas* canvas) {
  // If C lies in an empty canvas B inside a filled canvas A, B is marked first, then A because B
  // has no instructions, and the walk ends at A. A null canvas, or one without a parent, marks
  // nothing.
  for (Canvas* parent = canvas ? canvas->GetParentCanvas() : nullptr; parent; parent = parent->GetParentCanvas()) {
    parent->GetInstructions().flags |= CanvasInstructionList::kRebuild;
    if (!parent->GetInstructions().instructions.empty()) break;
  }
}

}  // namespace

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
CanvasRenderer::~CanvasRenderer() {
  // This is the renderer's own reference; each instruction holds another one, taken in
  // SetMeshData.
  if (m_MeshData) m_MeshData->Release(kMemVertexData);
}

template <class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer) {
  // No field of its own is transferred, so mesh, materials, texture and color are not stored and
  // have to be set again after loading.
  Super::Transfer(transfer);
}

void CanvasRenderer::MarkDirty(uint32_t bits) {
  // The bits are kept even when there is no manager or canvas to queue with. They add up until a
  // sync clears them, so several changes cost one copy.
  m_Dirty |= bits;
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->MarkRendererDirty(m_Canvas, *this);
}

void CanvasRenderer::SetMesh(Mesh* mesh) {
  if (m_MeshData) m_MeshData->Release(kMemVertexData);
  m_MeshData = nullptr;
  m_SubMeshes.clear();
  m_LocalBounds = MinMaxAABB();
  if (mesh) {
    // The acquired reference belongs to this renderer and is released on the next SetMesh or in
    // the destructor.
    m_MeshData = mesh->AcquireSharedMeshData();
    m_LocalBounds = MinMaxAABB(mesh->GetBounds());
    const uint32_t count = mesh->GetSubMeshCount();
    if (count > uint32_t(CanvasRenderInstruction::kMaxDraws))
      WarningString(FormatString("Mesh has more than the %d submeshes. Extra submeshes will be ignored.",
                                 CanvasRenderInstruction::kMaxDraws));
    // Every submesh is kept here; the limit is applied when they are read, so a mesh of ten
    // submeshes fills eight slots of an instruction.
    for (uint32_t i = 0; i < count; ++i) {
      const SubMesh& sub = mesh->GetSubMeshFull(i);
      m_SubMeshes.push_back(CanvasSubMesh{sub.firstByte, sub.indexCount, sub.firstVertex, sub.vertexCount});
    }
  }
  MarkDirty(kDirtyCanvasBounds | kDirtyLocalBounds | kDirtyMesh | kDirtyVertices);
}

void CanvasRenderer::Clear() {
  // This also releases the mesh data and empties the submeshes and bounds. Pop materials, culling
  // and clipping are not reset by Clear.
  SetMesh(nullptr);
  for (float& c : m_Color) c = 1.0f;
  m_Materials.clear();
  m_TextureId = 0;
  for (float& v : m_TextureSize) v = 0.0f;
  m_AlphaOnlyTexture = false;
  MarkDirty(0xc6d);
}

void CanvasRenderer::SetMaterialCount(int32_t count) {
  // A negative count is treated as zero. Slots added by the resize hold 0, the same id
  // SetMaterialIn writes for no material.
  count = std::max(count, 0);
  if (size_t(count) == m_Materials.size()) return;
  m_Materials.resize(size_t(count), 0);
  MarkDirty(kDirtyMaterials | kDirtyVertices);
}

void CanvasRenderer::SetPopMaterialCount(int32_t count) {
  count = std::max(count, 0);
  if (size_t(count) == m_PopMaterials.size()) return;
  m_PopMaterials.resize(size_t(count), 0);
  MarkDirty(kDirtyMaterials | kDirtyVertices);
}

void CanvasRenderer::SetMaterialIn(std::vector<int32_t>& list, Material* material, int32_t index) {
  if (index < 0 || size_t(index) >= list.size()) {
    ErrorString("Failed setting material. Index is out of bounds.");
    return;
  }
  // The old id has to be resolved before it is overwritten. Objects are compared, so setting the
  // material a slot already has, or null in a slot holding 0, marks nothing.
  const Object* previous = PPtr<Object>(list[size_t(index)]).Dereference();
  list[size_t(index)] = material ? material->GetInstanceID() : 0;
  if (previous != material) MarkDirty(kDirtyMaterials | kDirtyVertices);
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index) { SetMaterialIn(m_Materials, material, index); }
void CanvasRenderer::SetPopMaterial(Material* material, int32_t index) {
  SetMaterialIn(m_PopMaterials, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture) {
  const int32_t id = texture ? texture->GetTextureId().m_ID : 0;
  // static_cast does no check at run time, so the class id must match before the texture is read
  // as a Texture2D.
  const auto* texture2D =
      texture && texture->GetClassID() == kTexture2DClassID ? static_cast<Texture2D*>(texture) : nullptr;
  const bool alphaOnly = texture2D && texture2D->GetTextureFormat() == 1;
  const bool changed = id != m_TextureId || alphaOnly != m_AlphaOnlyTexture;
  m_TextureId = id;
  m_AlphaOnlyTexture = alphaOnly;
  m_TextureSize[0] = texture ? texture->GetTexelSizeX() : 0.0f;
  m_TextureSize[1] = texture ? texture->GetTexelSizeY() : 0.0f;
  m_TextureSize[2] = texture ? float(texture->GetDataWidth()) : 0.0f;
  m_TextureSize[3] = texture ? float(texture->GetDataHeight()) : 0.0f;
  if (changed) MarkDirty(kDirtyMaterials | kDirtyVertices);
}

// Keeps the list's vertex and index totals right by adding only the difference from this
// renderer's last share. A quad of 4 vertices and 6 indices adds 4 and 6; with a pop instruction
// its share becomes 8 and 12, so another 4 and 6 are added; culling it then takes off 8 and 12.
// The stored share must therefore match what the list already contains.
void CanvasRenderer::UpdateCanvasTotals() {
  if (!m_Canvas) return;
  int32_t vertices = 0, indices = 0;
  if (!m_Cull) {
    const size_t count = std::min(m_SubMeshes.size(), size_t(CanvasRenderInstruction::kMaxDraws));
    for (size_t i = 0; i < count; ++i) {
      vertices += int32_t(m_SubMeshes[i].vertexCount);
      indices += int32_t(m_SubMeshes[i].indexCount);
    }
    if (m_HasPopInstruction) {
      vertices *= 2;
      indices *= 2;
    }
  }
  CanvasInstructionList& list = m_Canvas->GetInstructions();
  list.vertexTotal += vertices - m_VertexContribution;
  list.indexTotal += indices - m_IndexContribution;
  m_VertexContribution = vertices;
  m_IndexContribution = indices;
}

void CanvasRenderer::SetColor(const float (&rgba)[4]) {
  // There is no test for an equal color, so every call marks the renderer.
  for (int c = 0; c < 4; ++c) m_Color[c] = rgba[c];
  MarkDirty(kDirtyColor | kDirtyVertices);
}

void CanvasRenderer::SetCull(bool cull) {
  if (cull == m_Cull) return;
  m_Cull = cull;
  MarkDirty(kDirtyCull | kDirtyVertices);
}

void CanvasRenderer::EnableRectClipping(float x, float y, float width, float height) {
  // The same rectangle counts as a change while clipping is off, because DisableRectClipping
  // leaves the old rectangle stored.
  if (m_ClippingEnabled && m_ClipRect[0] == x && m_ClipRect[1] == y && m_ClipRect[2] == width &&
      m_ClipRect[3] == height)
    return;
  m_ClipRect[0] = x;
  m_ClipRect[1] = y;
  m_ClipRect[2] = width;
  m_ClipRect[3] = height;
  m_ClippingEnabled = true;
  MarkDirty(kDirtyClipping | kDirtyVertices);
}

void CanvasRenderer::DisableRectClipping() {
  if (!m_ClippingEnabled) return;
  m_ClippingEnabled = false;
  MarkDirty(kDirtyClipping | kDirtyVertices);
}

void CanvasRenderer::SetHasPopInstruction(bool value) {
  if (value == m_HasPopInstruction) return;
  m_HasPopInstruction = value;
  // The pop instruction is a separate entry in the list, so copying values is not enough and the
  // list has to be rebuilt.
  if (m_Canvas) m_Canvas->GetInstructions().flags |= CanvasInstructionList::kRebuild;
}

void CanvasRenderer::SetLocalBounds(const MinMaxAABB& bounds) {
  m_LocalBounds = bounds;
  MarkDirty(kDirtyCanvasBounds | kDirtyLocalBounds | kDirtyVertices);
}

void CanvasRenderer::SetCanvas(Canvas* canvas) {
  if (canvas == m_Canvas) return;
  // The renderer has to leave the old canvas's queue while m_Canvas still names it. The dirty bits
  // and the instruction handles are left alone, so the handles may go on pointing to the old
  // canvas's list.
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->ForgetRenderer(m_Canvas, *this);
  m_Canvas = canvas;
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop) {
  if (!canvas) return;
  // Comes before MarkDirty, which queues the renderer with whatever m_Canvas names.
  SetCanvas(canvas);
  canvas->GetInstructions().AddRenderer(pop ? m_PopHandle : m_MainHandle);
  // The share starts again from zero, as the totals do in CanvasInstructionList::Clear. With an
  // old share of 4 vertices, the next update of an unchanged quad would add 4 - 4 = 0 and the
  // total would miss it.
  m_VertexContribution = 0;
  m_IndexContribution = 0;
  MarkDirty(kDirtyAttach);
}

// Copies the marked parts into one instruction. The order matters: matrix and local bounds are
// written before UpdateCanvasBounds, which reads both.
void CanvasRenderer::SyncInstruction(CanvasRenderInstruction& instruction, uint32_t dirty, bool pop, float groupAlpha) {
  CanvasInstructionList& list = *m_MainHandle.list;
  const bool vertices = (dirty & kDirtyVertices) != 0;
  // Batches are regenerated for some parts in any case, and for matrix, canvas bounds and clipping
  // only when kDirtyVertices is set too. A move together with the canvas can thus refresh the
  // matrix without new batches.
  auto touched = [&](bool always) {
    if (always || vertices) list.flags |= CanvasInstructionList::kRegenerateBatches;
  };
  if (dirty & kDirtyIndex) touched(true);
  if (dirty & kDirtyMatrix) {
    if (const Transform* transform = GetTransform())
      MultiplyAffineMatrices(list.canvasMatrix, transform->GetLocalToWorldMatrix(), instruction.matrix);
    touched(false);
  }
  const std::vector<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
  // A draw needs both a submesh and a material: three submeshes with two materials give two draws.
  // Either side can change alone, so the mesh and the material steps both store the count.
  const size_t drawCount = std::min({m_SubMeshes.size(), materials.size(), size_t(CanvasRenderInstruction::kMaxDraws)});
  if (dirty & kDirtyCull) {
    // Only the main instruction updates the totals, since UpdateCanvasTotals already doubles the
    // share for the pop one.
    if (!pop) UpdateCanvasTotals();
    instruction.cull = m_Cull ? 1 : 0;
    touched(true);
  }
  if (dirty & kDirtyMesh) {
    if (!pop) UpdateCanvasTotals();
    instruction.SetMeshData(m_MeshData);
    const size_t count = std::min(m_SubMeshes.size(), size_t(CanvasRenderInstruction::kMaxDraws));
    for (size_t i = 0; i < count; ++i) instruction.subMeshes[i] = m_SubMeshes[i];
    instruction.drawCount = int32_t(drawCount);
    touched(true);
  }
  if (dirty & kDirtyLocalBounds) {
    instruction.localBounds = m_LocalBounds;
    touched(true);
  }
  if (dirty & kDirtyCanvasBounds) {
    instruction.UpdateCanvasBounds();
    touched(false);
  }
  if (dirty & kDirtyClipping) {
    instruction.clippingEnabled = m_ClippingEnabled ? 1 : 0;
    for (int c = 0; c < 4; ++c) instruction.clipRect[c] = m_ClipRect[c];
    touched(false);
  }
  if (dirty & kDirtyColor) {
    for (int c = 0; c < 4; ++c) instruction.color[c] = m_Color[c];
    touched(true);
  }
  if (dirty & kDirtyGroupAlpha) {
    instruction.groupAlpha = groupAlpha;
    touched(true);
  }
  if (dirty & kDirtyMaterials) {
    const size_t count = std::min(materials.size(), size_t(CanvasRenderInstruction::kMaxDraws));
    // Ids beyond the current count are not cleared; drawCount limits how many of them are in use.
    for (size_t i = 0; i < count; ++i) instruction.materialIds[i] = materials[i];
    instruction.drawCount = int32_t(drawCount);
    instruction.textureId = m_TextureId;
    for (int c = 0; c < 4; ++c) instruction.textureSize[c] = m_TextureSize[c];
    instruction.alphaOnlyTexture = m_AlphaOnlyTexture ? 1 : 0;
    touched(true);
  }
}

void CanvasRenderer::SyncInstructions() {
  if (!m_MainHandle.IsAttached() || !m_Dirty) return;
  // An inactive renderer keeps its bits for a later sync, unless one of them belongs to
  // kDirtyWhileInactive.
  if (!IsActive() && !(m_Dirty & kDirtyWhileInactive)) return;
  float groupAlpha = 1.0f;
  if (m_Dirty & kDirtyGroupAlpha)
    if (const Transform* transform = GetTransform())
      groupAlpha = GetCanvasGroupAlpha(*transform, m_Canvas ? m_Canvas->GetTransform() : nullptr, 1.0f);
  for (CanvasRendererHandle* handle : {&m_MainHandle, &m_PopHandle}) {
    // The index is checked against the current array, so a handle without a matching instruction
    // is skipped.
    if (!handle->IsAttached() || handle->instructionIndex < 0 ||
        size_t(handle->instructionIndex) >= handle->list->instructions.size())
      continue;
    // Batch jobs may still be reading the list, so the wait has to come before the first write to
    // the instruction.
    handle->list->WaitForReaders();
    CanvasRenderInstruction& instruction = handle->list->instructions[size_t(handle->instructionIndex)];
    if (m_Dirty & kDirtyIndex) instruction.index = handle->instructionIndex;
    SyncInstruction(instruction, m_Dirty, handle == &m_PopHandle, groupAlpha);
  }
  // Cleared only after the loop, so that the pop instruction receives the same changes as the main
  // one.
  m_Dirty = 0;
}

void CanvasRenderer::OnTransformChanged(uint32_t changes) {
  if (m_MovedWithCanvas) {
    // The mark holds for one message only and is used up even when the short path below is not
    // taken.
    m_MovedWithCanvas = false;
    if ((changes & kFromAncestorBit) &&
        (!m_Canvas || m_Canvas->GetRenderMode() == Canvas::kWorldSpace || !m_Canvas->GetPixelPerfect())) {
      // kDirtyVertices is left out here, so matrix, bounds and clipping are copied without asking
      // for new batches. Pixel-perfect canvases in screen space take the full path instead.
      MarkDirty(kDirtyCanvasBounds | kDirtyMatrix | kDirtyClipping);
      return;
    }
  }
  bool needsFull = true;
  if (changes & kParentChangedBit) {
    Canvas* canvas = GetGameObjectPtr() ? NearestCanvas(*GetGameObjectPtr()) : nullptr;
    SetCanvas(canvas);
    if (canvas) {
      canvas->GetInstructions().flags |= CanvasInstructionList::kRebuild;
      // After a move between canvases the old list still contains this renderer's instruction, so
      // both lists must be rebuilt.
      if (m_MainHandle.IsAttached() && m_MainHandle.list != &canvas->GetInstructions())
        m_MainHandle.list->flags |= CanvasInstructionList::kRebuild;
      MarkParentsForRebuild(canvas);
      // The rebuild request takes the place of the dirty bits. Without a canvas or an attached
      // handle, needsFull stays true and the bits are stored for later.
      needsFull = false;
    } else if (m_MainHandle.IsAttached()) {
      m_MainHandle.list->flags |= CanvasInstructionList::kRebuild;
      needsFull = false;
    }
  }
  if ((changes & kSiblingOrderBit) && m_MainHandle.IsAttached()) {
    // Instructions follow the depth-first order of the hierarchy, so a new sibling order means a
    // new order of the list.
    m_MainHandle.list->flags |= CanvasInstructionList::kRebuild;
    needsFull = false;
  }
  // Does not depend on needsFull, so the components hear of the pose change even when a rebuild
  // was asked for above.
  if ((changes & kPoseBits) && m_Canvas && m_Canvas->GetRenderMode() != Canvas::kWorldSpace &&
      m_Canvas->GetPixelPerfect())
    if (GameObject* gameObject = GetGameObjectPtr())
      gameObject->SendMessageToComponents(kOnRectTransformDimensionsChange);
  if (needsFull) MarkDirty(kDirtyCanvasBounds | kDirtyMatrix | kDirtyClipping | kDirtyVertices);
}

void CanvasRenderer::OnCanvasHierarchyChanged() {
  if (m_Canvas) {
    // The parents are found through m_Canvas, so this has to run before SetCanvas clears it.
    // Without a canvas there is nothing to do.
    MarkParentsForRebuild(m_Canvas);
    SetCanvas(nullptr);
  }
}

// The alpha is not worked out here, so several group messages before a sync lead to a single walk
// up the hierarchy.
void CanvasRenderer::OnCanvasGroupChanged() { MarkDirty(kDirtyGroupAlpha | kDirtyVertices); }

void CanvasRenderer::OnBeforeDestroy() {
  for (CanvasRendererHandle* handle : {&m_MainHandle, &m_PopHandle})
    if (handle->IsAttached()) handle->Detach(*handle->list);
  // The manager's queue holds a plain pointer to this renderer as well, and it is found by canvas,
  // so m_Canvas is cleared only afterwards.
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->ForgetRenderer(m_Canvas, *this);
  m_Canvas = nullptr;
  Super::OnBeforeDestroy();
}

void CanvasRenderer::InitializeClass() {
  // Only the transform message is registered with an integer parameter, the change mask; the other
  // two carry none.
  RegisterMessageCallback(kCanvasRendererClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kCanvasRendererClassID, kOnCanvasHierarchyChanged, &HandleHierarchyChanged,
                          kMessageParameterNone);
  RegisterMessageCallback(kCanvasRendererClassID, kOnCanvasGroupChanged, &HandleGroupChanged, kMessageParameterNone);
}

void RegisterCanvasRendererClasses() {
  AddClassImplementation(MakeClassImplementation<CanvasRenderer>(&CanvasRenderer::InitializeClass, nullptr, nullptr));
}

}  // namespace UI

using UICanvasRenderer = UI::CanvasRenderer;
// The body of the Transfer template is in this source file, so its instantiations have to be made
// here as well.
VELTO_INSTANTIATE_TRANSFER(UICanvasRenderer)
VELTO_IMPLEMENT_TRANSFER_SLOTS(UICanvasRenderer)
