#pragma once
// Field walks of the engine's small value types, written once for every transfer kind. Each
// works on any type with the named members, so the math and colour types call them from their
// own Transfer member templates:
//
//   template <class TransferFunction> void Vector3f::Transfer(TransferFunction& t) {
//     TransferVector3Fields(*this, t);
//   }
//   static const char* GetTypeString() { return "Vector3f"; }

#include <cstdint>

#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/SerializeTraits.h"

namespace ValueTransferDetail {
template <class TransferFunction>
inline void MarkCompact(TransferFunction& transfer) {
  if constexpr (TransferFunction::IsTypeTreeBuild()) transfer.AddMetaFlag(kMetaCompactValue);
}
}  // namespace ValueTransferDetail

/// "x", "y" floats.
template <class V, class TransferFunction>
void TransferVector2Fields(V& v, TransferFunction& transfer) {
  ValueTransferDetail::MarkCompact(transfer);
  transfer.Transfer(v.x, "x");
  transfer.Transfer(v.y, "y");
}

/// "x", "y", "z" floats.
template <class V, class TransferFunction>
void TransferVector3Fields(V& v, TransferFunction& transfer) {
  ValueTransferDetail::MarkCompact(transfer);
  transfer.Transfer(v.x, "x");
  transfer.Transfer(v.y, "y");
  transfer.Transfer(v.z, "z");
}

/// "x", "y", "z", "w" floats (also quaternions).
template <class V, class TransferFunction>
void TransferVector4Fields(V& v, TransferFunction& transfer) {
  ValueTransferDetail::MarkCompact(transfer);
  transfer.Transfer(v.x, "x");
  transfer.Transfer(v.y, "y");
  transfer.Transfer(v.z, "z");
  transfer.Transfer(v.w, "w");
}

template <class Q, class TransferFunction>
void TransferQuaternionFields(Q& q, TransferFunction& transfer) {
  TransferVector4Fields(q, transfer);
}

/// "r", "g", "b", "a" floats, each with meta flag 1.
template <class C, class TransferFunction>
void TransferColorRGBAFields(C& c, TransferFunction& transfer) {
  ValueTransferDetail::MarkCompact(transfer);
  transfer.Transfer(c.r, "r", kMetaReferenceField);
  transfer.Transfer(c.g, "g", kMetaReferenceField);
  transfer.Transfer(c.b, "b", kMetaReferenceField);
  transfer.Transfer(c.a, "a", kMetaReferenceField);
}

/// A packed colour: "rgba" as one 32-bit value whose four bytes keep their stored order in
/// either byte order (version 2).
template <class TransferFunction>
void TransferColorRGBA32Fields(uint32_t& rgba, TransferFunction& transfer) {
  if constexpr (TransferFunction::IsTypeTreeBuild()) {
    transfer.SetVersion(2);
    transfer.Transfer(rgba, "rgba", kMetaReferenceField);
  } else if constexpr (TransferFunction::IsSwappedRead()) {
    transfer.ReadDirect(&rgba, 4);
  } else if constexpr (TransferFunction::IsSafeRead()) {
    transfer.SetVersion(2);
    transfer.Transfer(rgba, "rgba");
    if (transfer.DidReadLastField() && transfer.NeedsSwap()) SwapEndianBytes(rgba);
  } else {
    transfer.Transfer(rgba, "rgba");
  }
}

/// "x", "y", "width", "height" floats (version 2).
template <class R, class TransferFunction>
void TransferRectFields(R& r, TransferFunction& transfer) {
  transfer.SetVersion(2);
  transfer.Transfer(r.x, "x");
  transfer.Transfer(r.y, "y");
  transfer.Transfer(r.width, "width");
  transfer.Transfer(r.height, "height");
}

/// A bit mask "m_Bits" (version 2) with the given meta flags on its node. Masks stored at
/// version 1 with bit 5 set gain the upper sixteen bits.
template <class TransferFunction>
void TransferBitFieldFields(uint32_t& bits, TransferFunction& transfer, TransferMetaFlags flags = kMetaNone) {
  transfer.SetVersion(2);
  transfer.Transfer(bits, "m_Bits", flags);
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.DidReadLastField() && transfer.VersionEquals(1) && (bits & (1u << 5))) bits |= 0xFFFF0000u;
  }
}

/// Sixteen floats of a column-major matrix (element of row r, column c at index 4c + r),
/// named and transferred row by row: "e00", "e01", "e02", "e03", "e10", ... "e33".
template <class TransferFunction>
void TransferMatrix4x4Fields(float* m, TransferFunction& transfer) {
  static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                         "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) transfer.Transfer(m[column * 4 + row], kNames[row * 4 + column]);
}

/// A box as "m_Center" and "m_Extent" (each a three-float vector type).
template <class Box, class TransferFunction>
void TransferAABBFields(Box& box, TransferFunction& transfer) {
  transfer.Transfer(box.m_Center, "m_Center");
  transfer.Transfer(box.m_Extent, "m_Extent");
}
