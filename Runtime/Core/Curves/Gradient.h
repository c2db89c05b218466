#pragma once
// A colour ramp of up to eight colour keys and eight alpha keys on 16-bit times (0 to 65535
// over the ramp's length). Slot i holds colour key i in its R, G and B bytes and alpha key i
// in its A byte. Particle systems turn it into a packed table that their inner loops evaluate
// with integer arithmetic.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

// The packed form: the distinct key times in order, the colour at each, and for each segment
// the reciprocal floor(2^24 / length) + 1 (reciprocals[0] is not used).
struct OptimizedGradient {
  uint32_t colors[16];  // ColorRGBA32 words
  uint32_t times[16];
  uint32_t reciprocals[16];
  uint32_t count;
};

class Gradient {
 public:
  static constexpr int kMaxKeys = 8;

  // Two opaque white colour keys and two alpha keys at times 0 and 65535.
  Gradient();
  ~Gradient() = default;

  // With fewer than two colour keys: two keys of the first key's colour at 0 and 65535. More
  // than eight (only possible from damaged data) are cut to eight.
  void ValidateColorKeys();
  // The same for the alpha keys.
  void ValidateAlphaKeys();

  void BuildOptimizedGradient(OptimizedGradient& out) const;
  // The colour at a 16-bit time, as the packed table holds it.
  ColorRGBA32 Evaluate(uint32_t time) const;

  int GetNumColorKeys() const { return m_NumColorKeys; }
  int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
  // count is limited to 0..8; validate afterwards if fewer than two keys may be set.
  void SetNumColorKeys(int count) { m_NumColorKeys = uint8_t(count < 0 ? 0 : count > kMaxKeys ? kMaxKeys : count); }
  void SetNumAlphaKeys(int count) { m_NumAlphaKeys = uint8_t(count < 0 ? 0 : count > kMaxKeys ? kMaxKeys : count); }
  // Sets colour key i (R, G, B of slot i) without touching that slot's alpha.
  void SetColorKey(int i, uint8_t r, uint8_t g, uint8_t b, uint16_t time);
  void SetAlphaKey(int i, uint8_t a, uint16_t time);

  // Serialized as "GradientNEW": "key0" to "key7" ("ColorRGBA" version 2), "ctime0" to
  // "ctime7" and "atime0" to "atime7" ("UInt16"), "m_NumColorKeys" and "m_NumAlphaKeys"
  // ("UInt8"), every field with meta flag 1, then padding to four bytes. Every read ends
  // with the key validation.
  static const char* GetTypeString() { return "GradientNEW"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  ColorRGBA32 m_Keys[kMaxKeys];
  uint16_t m_ColorTimes[kMaxKeys];
  uint16_t m_AlphaTimes[kMaxKeys];
  uint8_t m_NumColorKeys;
  uint8_t m_NumAlphaKeys;
};

template <class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer) {
  static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
  static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                        "ctime4", "ctime5", "ctime6", "ctime7"};
  static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                        "atime4", "atime5", "atime6", "atime7"};
  for (int i = 0; i < kMaxKeys; ++i) {
    if constexpr (TransferFunction::IsSafeRead()) {
      // A stored key of any "ColorRGBA" form is entered; only the packed form has "rgba".
      if (transfer.BeginField(kKeyNames[i], ColorRGBA32::GetTypeString(), nullptr, true) !=
          TransferFunction::kNotFound) {
        m_Keys[i].Transfer(transfer);
        transfer.EndField();
      }
    } else {
      transfer.Transfer(m_Keys[i], kKeyNames[i], kMetaReferenceField);
    }
  }
  for (int i = 0; i < kMaxKeys; ++i) transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kMetaReferenceField);
  for (int i = 0; i < kMaxKeys; ++i) transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kMetaReferenceField);
  transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kMetaReferenceField);
  transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kMetaReferenceField);
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    ValidateColorKeys();
    ValidateAlphaKeys();
  }
}
