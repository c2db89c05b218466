#pragma once
// Fuzz inputs of the two readers of outside bytes: a compiled GPU-program blob entry (from
// asset files) and a flattened property sheet (from command streams). Whatever the bytes,
// each must end without a crash, a leak, a hang or a read outside them. Both readers get an
// exact copy of the input, so any read beyond its end leaves the allocation.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/ShaderValues/GpuProgramBlob.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

/// Parses the bytes as one entry; a description read must have bindings inside its tables.
inline bool FuzzGpuProgramBlobEntry(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  GetGpuProgramBlobType(bytes.data(), bytes.data() + bytes.size());
  GpuProgramDescription* d = ParseGpuProgramBlob(bytes.data(), bytes.data() + bytes.size());
  bool sound = true;
  if (d) {
    for (int32_t target : d->bindings.targets) sound &= target >= -1 && target < kChannelBindingSourceCount;
    sound &= d->code.size() <= size;
    DestroyGpuProgramDescription(d);
  }
  return sound;
}

/// Reads the bytes as a flat sheet (4-byte aligned, as streams hold it); a sheet read must
/// keep every value, and texture companion, inside its value bytes, and write the same bytes.
inline bool FuzzFlattenedSheet(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words((size + 3) / 4);
  if (size) std::memcpy(words.data(), data, size);
  ShaderPropertySheet sheet;
  if (!sheet.ReadFlattened(words.data(), size)) return sheet.IsEmpty();
  bool sound = true;
  for (int k = 0; k < ShaderPropertySheet::kKindCount; ++k)
    for (int i = sheet.GetRangeBegin(ShaderPropertySheet::Kind(k)); i < sheet.GetRangeEnd(ShaderPropertySheet::Kind(k));
         ++i) {
      const size_t offset = size_t(sheet.GetOffsetAt(i));
      sound &= offset <= sheet.GetValueBufferSize() && offset % 4 == 0;
      if (k == ShaderPropertySheet::kTexture) {
        const ShaderTextureRecord& record = sheet.GetTextureAt(i);
        for (int32_t c : {record.scaleOffsetOffset, record.texelSizeOffset, record.hdrDecodeOffset})
          sound &= c == -1 || (c >= 0 && c % 4 == 0 && size_t(c) + 16 <= sheet.GetValueBufferSize());
      }
    }
  sound &= sheet.GetFlattenedSize() == size;
  std::vector<uint32_t> again(words.size() + 1);
  sheet.WriteFlattened(again.data());
  // The padding after the flags is written as zeros; everything else comes back unchanged.
  ShaderPropertySheet reread;
  sound &= reread.ReadFlattened(again.data(), size);
  sound &= reread.GetHash() == sheet.GetHash() && reread.GetPropertyCount() == sheet.GetPropertyCount();
  // A view that is changed takes a copy first; the input stays as it was.
  sheet.SetFloat(1, 1.0f);
  sound &= std::memcmp(words.data(), data, size) == 0;
  return sound;
}
