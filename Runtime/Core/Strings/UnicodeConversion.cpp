/*
 * Translates between UTF-8 and UTF-16 one character at a time. The run functions advance local
 * pointers past complete characters only and write them back on exit, so a caller can resume where
 * a run stopped. The whole-text functions call them in lenient mode with a target sized for the
 * worst case, which rules out running out of room.
 */
#include "Runtime/Core/Strings/UnicodeConversion.h"

namespace {
constexpr char16_t kReplacementCharacter = 0xFFFD;

/// Expected sequence length for a lead byte; 0 for bytes that cannot start a sequence
/// (continuation bytes, the overlong leads C0 and C1, and F5 to FF).
int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

/// The range the second byte must lie in after a given lead byte.
void SecondByteRange(uint8_t lead, uint8_t& low, uint8_t& high) {
  // Only the second byte can have a narrower range than 80 to BF; later bytes use the plain
  // continuation range. E0 80 80, for example, fails here because 80 lies below A0.
  low = 0x80;
  high = 0xBF;
  switch (lead) {
    case 0xE0: low = 0xA0; break;   // shorter forms exist below U+0800
    case 0xED: high = 0x9F; break;  // U+D800 to U+DFFF are not characters
    case 0xF0: low = 0x90; break;   // shorter forms exist below U+10000
    case 0xF4: high = 0x8F; break;  // nothing above U+10FFFF
    default: break;
  }
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
}  // namespace

bool IsLegalUTF8Sequence(const uint8_t* bytes, int length) {
  if (length < 1 || length > 4) return false;
  const uint8_t lead = bytes[0];
  // The lead byte fixes the length; this also rejects C0, C1 and F5 to FF.
  if (SequenceLength(lead) != length) return false;
  if (length == 1) return true;
  // Starts at 2 because the second byte has its own range, checked last.
  for (int i = 2; i < length; ++i)
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return false;
  uint8_t low, high;
  SecondByteRange(lead, low, high);
  return bytes[1] >= low && bytes[1] <= high;
}

UTFConversionResult DecodeUTF8Run(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                                  char16_t* targetEnd, bool strict) {
  const uint8_t* s = source;
  char16_t* t = target;
  UTFConversionResult result = kUTFConversionDone;
  while (s < sourceEnd) {
    const uint8_t lead = *s;
    const int length = SequenceLength(lead);

    // How many bytes of the sequence are well formed (the maximal valid prefix).
    int good = length == 0 ? 0 : 1;
    bool unfinished = false;
    if (length > 1) {
      uint8_t low, high;
      SecondByteRange(lead, low, high);
      // On a bad byte, good holds the length of the valid prefix. E2 82 41 stops with good = 2:
      // those two bytes become one replacement and 41 is decoded afresh.
      for (; good < length; ++good) {
        if (s + good >= sourceEnd) {
          unfinished = true;
          break;
        }
        const uint8_t b = s[good];
        if (good == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
      }
    }
    // The position stays at the lead byte, so decoding can resume once the remaining bytes are
    // there.
    if (unfinished) {
      result = kUTFConversionSourceExhausted;
      break;
    }
    // A byte that cannot lead has good and length both 0, so it needs the second test.
    if (good < length || length == 0) {
      if (strict) {
        result = kUTFConversionIllegal;
        break;
      }
      if (t >= targetEnd) {
        result = kUTFConversionTargetFull;
        break;
      }
      *t++ = kReplacementCharacter;
      // A stray byte has no valid prefix but must still be stepped over, or the loop would not
      // advance.
      s += good == 0 ? 1 : good;
      continue;
    }

    uint32_t value = lead;
    if (length > 1) {
      // The mask strips the length bits from the lead, then each further byte adds six bits: E2 82
      // AC gives 2, then 0x82, then 0x20AC.
      static constexpr uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
      value = lead & kLeadMask[length];
      for (int i = 1; i < length; ++i) value = (value << 6) | (s[i] & 0x3Fu);
    }
    if (value <= 0xFFFF) {
      if (t >= targetEnd) {
        result = kUTFConversionTargetFull;
        break;
      }
      *t++ = static_cast<char16_t>(value);
    } else {
      // Room for both halves is checked before either is written, so a pair is never split between
      // two calls.
      if (targetEnd - t < 2) {
        result = kUTFConversionTargetFull;
        break;
      }
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
      // DE00.
      value -= 0x10000;
      *t++ = static_cast<char16_t>(0xD800 + (value >> 10));
      *t++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    }
    s += length;
  }
  source = s;
  target = t;
  return result;
}

UTFConversionResult EncodeUTF8Run(const char16_t*& source, const char16_t* sourceEnd, uint8_t*& target,
                                  uint8_t* targetEnd, bool strict) {
  const char16_t* s = source;
  uint8_t* t = target;
  UTFConversionResult result = kUTFConversionDone;
  while (s < sourceEnd) {
    uint32_t value = *s;
    int consumed = 1;
    if (IsHighSurrogate(value)) {
      if (s + 1 < sourceEnd) {
        const uint32_t next = s[1];
        if (IsLowSurrogate(next)) {
          // The inverse of the split in the decoder: D83D DE00 gives 0xF400 + 0x200 + 0x10000 =
          // 0x1F600.
          value = ((value - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
          consumed = 2;
        } else if (strict) {
          result = kUTFConversionIllegal;
          break;
        }
      }
    } else if (IsLowSurrogate(value) && strict) {
      result = kUTFConversionIllegal;
      break;
    }

    // An unpaired surrogate let through in lenient mode falls into the three-byte range.
    const int bytes = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (targetEnd - t < bytes) {
      result = kUTFConversionTargetFull;
      break;
    }
    static constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    // Filling from the back leaves the top bits for the lead byte: 0x20AC writes AC, then 82, and
    // the remaining 2 becomes E2.
    for (int i = bytes - 1; i > 0; --i) {
      t[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
      value >>= 6;
    }
    t[0] = static_cast<uint8_t>(value | kFirstByteMark[bytes]);
    t += bytes;
    s += consumed;
  }
  source = s;
  target = t;
  return result;
}

bool ConvertUTF8ToUTF16(const char* utf8, size_t byteCount, char16_t* output, size_t& outUnitCount) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8);
  char16_t* t = output;
  UTFConversionResult r = DecodeUTF8Run(s, s + byteCount, t, output + byteCount, false);
  if (r == kUTFConversionIllegal) {
    outUnitCount = 0;
    return false;
  }
  // Input that ends mid-sequence also arrives here: 41 E2 82 counts one unit.
  outUnitCount = static_cast<size_t>(t - output);
  return true;
}

bool ConvertUTF16ToUTF8(const char16_t* units, size_t unitCount, char* output, size_t& outByteCount) {
  const char16_t* s = units;
  uint8_t* t = reinterpret_cast<uint8_t*>(output);
  // Four bytes per unit is ample: a single unit takes at most three, and a pair takes four for two
  // units.
  UTFConversionResult r = EncodeUTF8Run(s, units + unitCount, t, t + unitCount * 4, false);
  if (r == kUTFConversionIllegal) {
    outByteCount = 0;
    return false;
  }
  outByteCount = static_cast<size_t>(t - reinterpret_cast<uint8_t*>(output));
  return true;
}
