#pragma once
// The per-kind field commands of managed-object serialization: how each kind appends the
// command of one accepted field, and the (array, count) access every array command shares.

#include <cstddef>
#include <cstdint>

#include "Runtime/Scripting/Serialization/TransferCommands.h"

/// Each kind's append of the command or commands of one field that IsFieldSerializable
/// accepted: binary write (kind 3), binary read (kind 1), type-tree build (kind 6).
void AppendFieldTransferCommand(FieldTransferInfo& info, TransferCommandList& list,
                                const TransferCommandBuildContext& context);
void AppendFieldTransferCommandRead(FieldTransferInfo& info, TransferCommandList& list,
                                    const TransferCommandBuildContext& context);
void AppendFieldTransferCommandTypeTree(FieldTransferInfo& info, TransferCommandList& list,
                                        const TransferCommandBuildContext& context);
/// Byte-swapped read (kind 2): the binary read's stream, every multi-byte value reversed.
void AppendFieldTransferCommandReadSwapped(FieldTransferInfo& info, TransferCommandList& list,
                                           const TransferCommandBuildContext& context);
/// Object-reference remap (kind 263): only fields that can hold a reference.
void AppendFieldTransferCommandRemapPPtrs(FieldTransferInfo& info, TransferCommandList& list,
                                          const TransferCommandBuildContext& context);
/// Safe read (kind 5): each field looked up by name (then by its former names) in the stored
/// type tree and converted when stored under another type.
void AppendFieldTransferCommandSafeRead(FieldTransferInfo& info, TransferCommandList& list,
                                        const TransferCommandBuildContext& context);
/// JSON read (kind 9) and JSON write (kind 8).
void AppendFieldTransferCommandJsonRead(FieldTransferInfo& info, TransferCommandList& list,
                                        const TransferCommandBuildContext& context);
void AppendFieldTransferCommandJsonWrite(FieldTransferInfo& info, TransferCommandList& list,
                                         const TransferCommandBuildContext& context);

/// True for one-dimensional array classes and the base library's generic list.
bool IsArrayOrGenericList(ScriptingClassPtr klass);

/// Reads and stores the (array, count) pair of an array field or of a generic-list field.
class ArrayOrListFieldAccessor {
 public:
  /// A null list field is read through a new list object, which reaches the parent's field
  /// only through SetArrayAndCount.
  ArrayOrListFieldAccessor(const TransferCommandRunFrame& frame, ScriptingFieldPtr field);
  ManagedArrayAndCount GetArrayAndCount() const;
  void SetArrayAndCount(ScriptingArrayPtr array, int32_t count);
  ScriptingClassPtr GetElementClass() const { return m_ElementClass; }

 private:
  ScriptingFieldPtr m_ArrayField = nullptr;
  bool m_Boxed = true;
  uint8_t* m_Data = nullptr;
  ScriptingClassPtr m_Class = nullptr;
  ScriptingClassPtr m_ElementClass = nullptr;
  bool m_IsArray = true;
  // List fields: the parent's field and container.
  ScriptingFieldPtr m_ListField = nullptr;
  bool m_ParentBoxed = true;
  uint8_t* m_ParentData = nullptr;
};

/// Stored bytes of managed bool fields as a managed bool holds them: any byte other than 0 (a
/// damaged file's 2, say) is true and held as 1.
inline void HoldStoredBools(uint8_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] = values[i] != 0;
}

/// The element class of an array class, or of a generic list class's items array.
ScriptingClassPtr GetArrayOrListElementClass(ScriptingClassPtr klass);
