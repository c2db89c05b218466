#pragma once
// The option word of a transfer and the per-field meta-flag word. Bits without a name here
// belong to the classes' own transfer functions and pass through unchanged.

#include <cstdint>

using TransferOptions = uint32_t;
using TransferMetaFlags = uint32_t;

/// The stream is a persistent file: object references travel as (file id, path id).
inline constexpr TransferOptions kTransferPersistentFile = 0x1;
/// Skip the hierarchy references (components, game object, children, father).
inline constexpr TransferOptions kTransferSkipHierarchy = 0x40;
/// Type-tree building: nodes whose meta flags hold kMetaNoRunningIndex take index -1.
inline constexpr TransferOptions kTransferNoRunningIndexForFlagged = 0x20;
/// The stored data is of the other byte order (safe read, offset blob writer).
inline constexpr TransferOptions kTransferSwapEndianness = 0x200;
/// Set by the in-memory object copy paths and the JSON reader.
inline constexpr TransferOptions kTransferInMemoryCopy = 0x4000;
/// References are resolved with the loading thread's lookup.
inline constexpr TransferOptions kTransferLoadingThread = 0x800000;

inline constexpr TransferMetaFlags kMetaNone = 0;
/// Set by object references on their "m_FileID" and "m_PathID" fields.
inline constexpr TransferMetaFlags kMetaReferenceField = 0x1;
/// The reference is followed when collecting dependent objects.
inline constexpr TransferMetaFlags kMetaFollowDependency = 0x40;
/// Carried by every serializable field of a managed object.
inline constexpr TransferMetaFlags kMetaManagedField = 0x800;
/// The node takes no running index when kTransferNoRunningIndexForFlagged is set.
inline constexpr TransferMetaFlags kMetaNoRunningIndex = 0x1000;
/// The field is followed by padding to a multiple of 4 of the stream position.
inline constexpr TransferMetaFlags kMetaAlignBytes = 0x4000;
/// Some descendant is followed by padding: the node cannot be read as one flat block.
inline constexpr TransferMetaFlags kMetaAnyChildAligned = 0x8000;
/// Small value types (vectors, colours) whose fields read as one line in text forms.
inline constexpr TransferMetaFlags kMetaCompactValue = 0x200000;
