#pragma once
// The option word of a transfer and the per-field meta-flag word. Bits without a name here
// belong to the classes' own transfer functions and pass through unchanged.

#include <cstdint>

using TransferOptions = uint32_t;
using TransferMetaFlags = uint32_t;

enum : TransferOptions {
  /// The stream is a persistent file: object references travel as (file id, path id).
  kTransferPersistentFile = 0x1,
  /// Skip the hierarchy references (components, game object, children, father).
  kTransferSkipHierarchy = 0x40,
  /// Type-tree building: nodes whose meta flags hold kMetaNoRunningIndex take index -1.
  kTransferNoRunningIndexForFlagged = 0x20,
  /// The stored data is of the other byte order (safe read, offset blob writer).
  kTransferSwapEndianness = 0x200,
  /// Set by the in-memory object copy paths and the JSON reader.
  kTransferInMemoryCopy = 0x4000,
  /// References are resolved with the loading thread's lookup.
  kTransferLoadingThread = 0x800000,
};

enum : TransferMetaFlags {
  kMetaNone = 0,
  /// Set by object references on their "m_FileID" and "m_PathID" fields.
  kMetaReferenceField = 0x1,
  /// The reference is followed when collecting dependent objects.
  kMetaFollowDependency = 0x40,
  /// Carried by every serializable field of a managed object.
  kMetaManagedField = 0x800,
  /// The node takes no running index when kTransferNoRunningIndexForFlagged is set.
  kMetaNoRunningIndex = 0x1000,
  /// The field is followed by padding to a multiple of 4 of the stream position.
  kMetaAlignBytes = 0x4000,
  /// Some descendant is followed by padding: the node cannot be read as one flat block.
  kMetaAnyChildAligned = 0x8000,
  /// Small value types (vectors, colours) whose fields read as one line in text forms.
  kMetaCompactValue = 0x200000,
};
