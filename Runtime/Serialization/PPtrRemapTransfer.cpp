#include "Runtime/Serialization/PPtrRemapTransfer.h"

GenerateIDFunctor::~GenerateIDFunctor() = default;

PPtrRemapTransfer::PPtrRemapTransfer(TransferOptions options, bool writeBack)
    : m_Options(options), m_MetaFlags(kMemTempAlloc), m_WriteBack(writeBack) {
  m_MetaFlags.reserve(4);
  m_MetaFlags.push_back(0);
}

void PPtrRemapTransfer::PushMetaFlags(TransferMetaFlags flags) {
  m_CurrentMetaFlags |= flags;
  m_MetaFlags.push_back(m_CurrentMetaFlags);
}

void PPtrRemapTransfer::PopMetaFlags() {
  if (m_MetaFlags.size() > 1) m_MetaFlags.pop_back();
  m_CurrentMetaFlags = m_MetaFlags.back();
}
