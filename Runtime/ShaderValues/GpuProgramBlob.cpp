/*
 * Turns the bytes of a stored shader blob into GpuProgramDescription objects.
 * GetGpuProgramBlobEntry finds the byte range of one entry, GetGpuProgramBlobType can peek at its
 * type, and ParseGpuProgramBlob walks a GpuProgramBlobReader over it from front to back. The
 * format has no field tags, so ParseInto must read the fields in exactly their stored order, and
 * the first failed read ends the parse. The result belongs to the caller, who gives it back
 * through DestroyGpuProgramDescription.
 */
#include "Runtime/ShaderValues/GpuProgramBlob.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

bool GpuProgramBlobReader::ReadU32(uint32_t& value) {
  if (m_End - m_At < 4) return false;
  std::memcpy(&value, m_At, 4);
  m_At += 4;
  return true;
}

bool GpuProgramBlobReader::ReadI32(int32_t& value) {
  uint32_t raw;
  if (!ReadU32(raw)) return false;
  value = int32_t(raw);
  return true;
}

bool GpuProgramBlobReader::Skip(size_t bytes) {
  if (size_t(m_End - m_At) < bytes) return false;
  m_At += bytes;
  return true;
}

bool GpuProgramBlobReader::ReadPadded(uint32_t& length, const uint8_t*& bytes) {
  const uint8_t* start = m_At;
  if (!ReadU32(length)) return false;
  // Rounding up in 64 bits keeps a huge length from wrapping: 5 becomes 8 and 0xFFFFFFFF becomes
  // 0x100000000, where 32-bit arithmetic would give 0 and pass the check below.
  const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
  if (uint64_t(m_End - m_At) < padded) {
    // ReadU32 has already moved past the length, so the cursor goes back to keep a failed read
    // without effect.
    m_At = start;
    return false;
  }
  bytes = m_At;
  m_At += padded;
  return true;
}

bool GpuProgramBlobReader::ReadString(CoreString& value) {
  uint32_t length;
  const uint8_t* bytes;
  if (!ReadPadded(length, bytes)) return false;
  value.assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

bool GpuProgramBlobReader::ReadBytes(dynamic_array<uint8_t>& value) {
  uint32_t length;
  const uint8_t* bytes;
  if (!ReadPadded(length, bytes)) return false;
  value.resize_uninitialized(length);
  if (length) std::memcpy(value.data(), bytes, length);
  return true;
}

int32_t GetGpuProgramBlobType(const uint8_t* begin, const uint8_t* end) {
  if (!begin || end - begin < 8) return 0;
  uint32_t magic;
  int32_t type;
  std::memcpy(&magic, begin, 4);
  std::memcpy(&type, begin + 4, 4);
  return magic == kGpuProgramBlobMagic ? type : 0;
}

namespace {

// Fills d in step with the cursor and may leave it half filled on false; the caller then discards
// it. The counts are not checked up front: each round of a loop reads at least 4 bytes, so an
// oversized count ends at the first read past the end.
bool ParseInto(GpuProgramDescription& d, GpuProgramBlobReader& in) {
  uint32_t magic;
  if (!in.ReadU32(magic) || magic != kGpuProgramBlobMagic) return false;
  if (!in.ReadI32(d.programType) || !in.Skip(12)) return false;

  uint32_t keywordCount;
  if (!in.ReadU32(keywordCount)) return false;
  CoreString name;
  for (uint32_t k = 0; k < keywordCount; ++k) {
    if (!in.ReadString(name)) return false;
    // A keyword beyond the table's limit comes back -1 and sets no bit.
    d.keywords.Enable(ShaderKeywords::GetOrCreate(name.c_str()));
  }

  if (!in.ReadBytes(d.code)) return false;

  uint32_t extraSources, bindingCount;
  if (!in.ReadU32(extraSources) || !in.ReadU32(bindingCount)) return false;
  for (uint32_t b = 0; b < bindingCount; ++b) {
    int32_t source, target;
    if (!in.ReadI32(source) || !in.ReadI32(target)) return false;
    // ChannelBindings holds 28 targets and 32 sources; anything else is a damaged entry.
    if (source < 0 || source >= kChannelBindingSourceCount) return false;
    if (target != -1 && (target < 0 || target >= kChannelBindingTargetCount)) return false;
    d.bindings.Bind(source, target);
  }
  d.bindings.sourceMask |= extraSources;

  uint32_t groupCount;
  if (!in.ReadU32(groupCount)) return false;
  for (uint32_t g = 0; g < groupCount; ++g) {
    int32_t size;
    uint32_t paramCount;
    if (!in.ReadString(name) || !in.ReadI32(size)) return false;
    // Parameters go to the last buffer added, so group 0, which adds none, fills the description's
    // own lists. Its name and size are read only to move the cursor.
    if (g > 0) d.AddConstantBuffer(name.c_str(), size);
    if (!in.ReadU32(paramCount)) return false;
    for (uint32_t p = 0; p < paramCount; ++p) {
      // Word 0 is the type, 5 the index, 1 the row count of a matrix and 2 the component count of
      // a value; a nonzero word 3 selects the matrix form. Word 4 is read but not used.
      int32_t words[6];
      if (!in.ReadString(name)) return false;
      for (int32_t& w : words)
        if (!in.ReadI32(w)) return false;
      if (words[3] != 0)
        d.AddMatrixParam(name.c_str(), words[0], words[5], words[1]);
      else
        d.AddValueParam(name.c_str(), words[0], words[5], words[2]);
    }
  }

  uint32_t resourceCount;
  if (!in.ReadU32(resourceCount)) return false;
  for (uint32_t r = 0; r < resourceCount; ++r) {
    int32_t kind, index;
    uint32_t extra;
    if (!in.ReadString(name) || !in.ReadI32(kind) || !in.ReadI32(index) || !in.ReadU32(extra)) return false;
    switch (kind) {
      case kGpuProgramBlobTexture: {
        // For example 0x00000302 gives dimension 2 and sampler 3, while 0xFFFFFF02 gives dimension
        // 2 and -1 for no sampler.
        uint32_t sampler = extra >> 8;
        d.AddTextureParam(name.c_str(), index, sampler == 0xFFFFFFu ? -1 : int32_t(sampler), int32_t(extra & 0xFF));
        break;
      }
      case kGpuProgramBlobConstantBufferBinding: d.AddConstantBufferBinding(name.c_str(), index); break;
      case kGpuProgramBlobBuffer: d.AddBufferParam(name.c_str(), index); break;
      default: break;  // unknown kinds are read and skipped
    }
  }
  return true;
}

}  // namespace

GpuProgramDescription* ParseGpuProgramBlob(const uint8_t* begin, const uint8_t* end) {
  if (!begin || end < begin) return nullptr;
  GpuProgramBlobReader in(begin, end);
  GpuProgramDescription* description = NewWithLabel<GpuProgramDescription>(kMemShader);
  if (ParseInto(*description, in)) return description;
  DestroyGpuProgramDescription(description);
  return nullptr;
}

void DestroyGpuProgramDescription(GpuProgramDescription* description) {
  if (description) DeleteWithLabel(description, kMemShader);
}

bool GetGpuProgramBlobEntry(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& begin,
                            const uint8_t*& end) {
  if (!blob || blobSize < 4) return false;
  uint32_t count;
  std::memcpy(&count, blob, 4);
  // Entry 1 has its offset at byte 12 and its size at byte 16, so the table must reach byte 20,
  // which is (1 + 1) * 8 + 4.
  if (index >= count || (uint64_t(index) + 1) * 8 + 4 > blobSize) return false;
  uint32_t offset, size;
  std::memcpy(&offset, blob + 4 + 8 * size_t(index), 4);
  std::memcpy(&size, blob + 8 + 8 * size_t(index), 4);
  if (uint64_t(offset) + size > blobSize) return false;
  begin = blob + offset;
  end = begin + size;
  return true;
}
