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
  void SetNumColorKeys(int count) {
    m_NumColorKeys = uint8_t(count < 0 ? 0 : count > kMaxKeys ? kMaxKeys : count);
  }
  void SetNumAlphaKeys(int count) {
    m_NumAlphaKeys = uint8_t(count < 0 ? 0 : count > kMaxKeys ? kMaxKeys : count);
  }
  // Sets colour key i (R, G, B of slot i) without touching that slot's alpha.
  void SetColorKey(int i, uint8_t r, uint8_t g, uint8_t b, uint16_t time);
  void SetAlphaKey(int i, uint8_t a, uint16_t time);

  ColorRGBA32 m_Keys[kMaxKeys];
  uint16_t m_ColorTimes[kMaxKeys];
  uint16_t m_AlphaTimes[kMaxKeys];
  uint8_t m_NumColorKeys;
  uint8_t m_NumAlphaKeys;
};
