#pragma once
// Conversion between UTF-8 (all engine text) and UTF-16 (text rendering and managed
// strings). The run functions convert as far as they can and report why they stopped; the
// wrappers convert a whole text into a caller-provided buffer.

#include <cstddef>
#include <cstdint>

enum UTFConversionResult : int {
  kUTFConversionDone = 0,
  /// The input ends inside a sequence that is well formed so far (more bytes may follow).
  kUTFConversionSourceExhausted = 1,
  kUTFConversionTargetFull = 2,
  /// Strict mode met an ill-formed sequence; both positions stay at it.
  kUTFConversionIllegal = 3,
};

/// Whether `length` bytes form one well-formed UTF-8 sequence (1 to 4 bytes, no overlong
/// forms, no encoded surrogates, nothing above U+10FFFF).
bool IsLegalUTF8Sequence(const uint8_t* bytes, int length);

/// Decodes UTF-8 into UTF-16, advancing both positions. Characters outside the Basic
/// Multilingual Plane become surrogate pairs. In lenient mode each ill-formed sequence (its
/// longest well-formed prefix, or one stray byte) becomes one U+FFFD and decoding goes on;
/// in strict mode it stops with kUTFConversionIllegal. A well-formed but unfinished sequence
/// at the end of the input stops with kUTFConversionSourceExhausted.
UTFConversionResult DecodeUTF8Run(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                                  char16_t* targetEnd, bool strict);

/// Encodes UTF-16 as UTF-8, advancing both positions. Surrogate pairs combine; an unpaired
/// surrogate is an error in strict mode and encoded as its own value in lenient mode (a high
/// surrogate as the last unit is always encoded as its own value).
UTFConversionResult EncodeUTF8Run(const char16_t*& source, const char16_t* sourceEnd, uint8_t*& target,
                                  uint8_t* targetEnd, bool strict);

/// Converts a whole UTF-8 text (lenient). `output` must hold one unit per input byte.
/// An unfinished sequence at the end is dropped. False (and a count of 0) only when the input
/// cannot be converted.
bool ConvertUTF8ToUTF16(const char* utf8, size_t byteCount, char16_t* output, size_t& outUnitCount);

/// Converts a whole UTF-16 text (lenient). `output` must hold 4 bytes per input unit.
bool ConvertUTF16ToUTF8(const char16_t* units, size_t unitCount, char* output, size_t& outByteCount);
