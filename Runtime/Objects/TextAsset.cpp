#include "Runtime/Objects/TextAsset.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
/// The content may be bytes, not text.
constexpr TransferMetaFlags kScriptContentMeta = 0x4000001;
}  // namespace

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
TextAsset::~TextAsset() = default;

bool TextAsset::SetScript(const CoreString& text, bool) {
  AssignScriptText(text);
  return true;
}

void TextAsset::SetScriptText(const CoreString& text) { SetScript(text, false); }

const char* TextAsset::GetScriptClassName() const {
  static const CoreString empty;
  return empty.c_str();
}

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Script, "m_Script", kScriptContentMeta);
  transfer.Align();
  transfer.Transfer(m_PathName, "m_PathName", kMetaReferenceField);
  transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER(TextAsset)
VELTO_IMPLEMENT_TRANSFER_SLOTS(TextAsset)
