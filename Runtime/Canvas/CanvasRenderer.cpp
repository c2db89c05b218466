#include "Runtime/Canvas/CanvasRenderer.h"

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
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

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
void HandleHierarchyChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}

Canvas* NearestCanvas(const GameObject& gameObject) {
  return static_cast<Canvas*>(GetComponentInParentsExact(gameObject, kCanvasClassID));
}

/// Asks the canvas's parents to rebuild, going upward only while the canvas just marked has
/// no instructions (an empty nested canvas has no placeholder yet).
void MarkParentsForRebuild(Canvas* canvas) {
  for (Canvas* parent = canvas ? canvas->GetParentCanvas() : nullptr; parent; parent = parent->GetParentCanvas()) {
    parent->GetInstructions().flags |= CanvasInstructionList::kRebuild;
    if (!parent->GetInstructions().instructions.empty()) break;
  }
}

}  // namespace

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
CanvasRenderer::~CanvasRenderer() = default;

template <class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
}

void CanvasRenderer::MarkDirty(uint32_t bits) {
  m_Dirty |= bits;
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->MarkRendererDirty(m_Canvas, *this);
}

void CanvasRenderer::SetColor(const float (&rgba)[4]) {
  for (int c = 0; c < 4; ++c) m_Color[c] = rgba[c];
  MarkDirty(kDirtyColor | kDirtyVertices);
}

void CanvasRenderer::SetCull(bool cull) {
  if (cull == m_Cull) return;
  m_Cull = cull;
  MarkDirty(kDirtyCull | kDirtyVertices);
}

void CanvasRenderer::EnableRectClipping(float x, float y, float width, float height) {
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
  if (m_Canvas) m_Canvas->GetInstructions().flags |= CanvasInstructionList::kRebuild;
}

void CanvasRenderer::SetLocalBounds(const MinMaxAABB& bounds) {
  m_LocalBounds = bounds;
  MarkDirty(kDirtyCanvasBounds | kDirtyLocalBounds | kDirtyVertices);
}

void CanvasRenderer::SetCanvas(Canvas* canvas) {
  if (canvas == m_Canvas) return;
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->ForgetRenderer(m_Canvas, *this);
  m_Canvas = canvas;
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop) {
  if (!canvas) return;
  SetCanvas(canvas);
  canvas->GetInstructions().AddRenderer(pop ? m_PopHandle : m_MainHandle);
  MarkDirty(kDirtyAttach);
}

void CanvasRenderer::SyncInstruction(CanvasRenderInstruction& instruction, uint32_t dirty) {
  CanvasInstructionList& list = *m_MainHandle.list;
  const bool vertices = (dirty & kDirtyVertices) != 0;
  auto touched = [&](bool always) {
    if (always || vertices) list.flags |= CanvasInstructionList::kRegenerateBatches;
  };
  if (dirty & kDirtyIndex) touched(true);
  if (dirty & kDirtyMatrix) {
    if (const Transform* transform = GetTransform())
      MultiplyAffineMatrices(list.canvasMatrix, transform->GetLocalToWorldMatrix(), instruction.matrix);
    touched(false);
  }
  if (dirty & kDirtyCull) {
    instruction.cull = m_Cull ? 1 : 0;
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
  if (dirty & (kDirtyMesh | kDirtyGroupAlpha | kDirtyMaterials)) touched(true);
}

void CanvasRenderer::SyncInstructions() {
  if (!m_MainHandle.IsAttached() || !m_Dirty) return;
  if (!IsActive() && !(m_Dirty & kDirtyWhileInactive)) return;
  for (CanvasRendererHandle* handle : {&m_MainHandle, &m_PopHandle}) {
    if (!handle->IsAttached() || handle->instructionIndex < 0 ||
        size_t(handle->instructionIndex) >= handle->list->instructions.size())
      continue;
    CanvasRenderInstruction& instruction = handle->list->instructions[size_t(handle->instructionIndex)];
    if (m_Dirty & kDirtyIndex) instruction.index = handle->instructionIndex;
    SyncInstruction(instruction, m_Dirty);
  }
  m_Dirty = 0;
}

void CanvasRenderer::OnTransformChanged(uint32_t changes) {
  if (m_MovedWithCanvas) {
    m_MovedWithCanvas = false;
    if ((changes & kFromAncestorBit) &&
        (!m_Canvas || m_Canvas->GetRenderMode() == Canvas::kWorldSpace || !m_Canvas->GetPixelPerfect())) {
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
      if (m_MainHandle.IsAttached() && m_MainHandle.list != &canvas->GetInstructions())
        m_MainHandle.list->flags |= CanvasInstructionList::kRebuild;
      MarkParentsForRebuild(canvas);
      needsFull = false;
    } else if (m_MainHandle.IsAttached()) {
      m_MainHandle.list->flags |= CanvasInstructionList::kRebuild;
      needsFull = false;
    }
  }
  if ((changes & kSiblingOrderBit) && m_MainHandle.IsAttached()) {
    m_MainHandle.list->flags |= CanvasInstructionList::kRebuild;
    needsFull = false;
  }
  if ((changes & kPoseBits) && m_Canvas && m_Canvas->GetRenderMode() != Canvas::kWorldSpace &&
      m_Canvas->GetPixelPerfect())
    if (GameObject* gameObject = GetGameObjectPtr()) gameObject->SendMessageToComponents(kOnRectTransformDimensionsChange);
  if (needsFull) MarkDirty(kDirtyCanvasBounds | kDirtyMatrix | kDirtyClipping | kDirtyVertices);
}

void CanvasRenderer::OnCanvasHierarchyChanged() {
  if (m_Canvas) {
    MarkParentsForRebuild(m_Canvas);
    SetCanvas(nullptr);
  }
}

void CanvasRenderer::OnBeforeDestroy() {
  for (CanvasRendererHandle* handle : {&m_MainHandle, &m_PopHandle})
    if (handle->IsAttached()) handle->Detach(*handle->list);
  if (CanvasManager* manager = GetCanvasManagerPtr()) manager->ForgetRenderer(m_Canvas, *this);
  m_Canvas = nullptr;
  Super::OnBeforeDestroy();
}

void CanvasRenderer::InitializeClass() {
  RegisterMessageCallback(kCanvasRendererClassID, kOnTransformChanged, &HandleTransformChanged,
                          kMessageParameterInt);
  RegisterMessageCallback(kCanvasRendererClassID, kOnCanvasHierarchyChanged, &HandleHierarchyChanged,
                          kMessageParameterNone);
}

void RegisterCanvasRendererClasses() {
  AddClassImplementation(MakeClassImplementation<CanvasRenderer>(&CanvasRenderer::InitializeClass, nullptr, nullptr));
}

}  // namespace UI

using UICanvasRenderer = UI::CanvasRenderer;
VELTO_INSTANTIATE_TRANSFER(UICanvasRenderer)
VELTO_IMPLEMENT_TRANSFER_SLOTS(UICanvasRenderer)
