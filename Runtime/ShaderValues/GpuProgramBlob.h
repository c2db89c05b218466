#pragma once
// The compiled GPU-program blob of a shader: a container (entry count, then offset and size
// of each entry) of entries that each describe one compiled sub-program. All integers are
// 32-bit little-endian; strings are a length, the bytes and padding to 4. Blobs come from
// asset files: every read is checked against the entry's end.
//
// Entry: magic 0x0C02C8A6, program type, three reserved words, keywords (count, strings),
// code (length, bytes padded to 4), source channel mask, bindings (count, source/target
// pairs), parameter groups (count; each a name, a size and parameters; group 0 holds the
// parameters outside constant buffers), resources (count; each a name, kind, index, extra).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

class GpuProgramDescription;

constexpr uint32_t kGpuProgramBlobMagic = 201509030u;  // 0x0C02C8A6

/// Resource kinds of an entry.
enum GpuProgramBlobResourceKind : int32_t {
  kGpuProgramBlobTexture = 0,  // extra: bits 0-7 dimension, 8-31 sampler (0xFFFFFF none)
  kGpuProgramBlobConstantBufferBinding = 1,
  kGpuProgramBlobBuffer = 2,
};

/// A cursor over the bytes of one entry; every read fails, leaving the cursor, when the
/// bytes it needs do not lie before the end.
class GpuProgramBlobReader {
 public:
  GpuProgramBlobReader(const uint8_t* begin, const uint8_t* end) : m_At(begin), m_End(end) {}
  bool ReadU32(uint32_t& value);
  bool ReadI32(int32_t& value);
  /// A length, the bytes and their padding to 4.
  bool ReadString(CoreString& value);
  /// The same layout into a byte array.
  bool ReadBytes(dynamic_array<uint8_t>& value);
  bool Skip(size_t bytes);
  const uint8_t* GetPosition() const { return m_At; }

 private:
  bool ReadPadded(uint32_t& length, const uint8_t*& bytes);
  const uint8_t* m_At;
  const uint8_t* m_End;
};

/// The program type an entry names: the word after the magic, 0 when the entry is shorter
/// than 8 bytes or does not start with the magic.
int32_t GetGpuProgramBlobType(const uint8_t* begin, const uint8_t* end);

/// A new description (owned by the caller, made with NewWithLabel under Shader) or null when
/// the magic is wrong, any field does not lie wholly inside the entry, a binding's target is
/// outside 0..27 (other than -1) or its source above 31.
GpuProgramDescription* ParseGpuProgramBlob(const uint8_t* begin, const uint8_t* end);
void DestroyGpuProgramDescription(GpuProgramDescription* description);

/// Entry `index` of a decompressed blob: false when the blob is empty, the index is not
/// below the entry count, or the entry does not lie inside the blob.
bool GetGpuProgramBlobEntry(const uint8_t* blob, size_t blobSize, uint32_t index, const uint8_t*& begin,
                            const uint8_t*& end);
