/*
 * Evaluates a colour ramp whose colour and alpha keys have separate times, using integer
 * arithmetic throughout. Evaluate clamps the time, finds a segment in each key list and blends the
 * two results into one colour. BuildOptimizedGradient merges both lists of times and calls
 * Evaluate at each, so the table agrees with Evaluate at its key times. The Validate methods bring
 * the key counts into the range 2 to 8 that blending relies on.
 */
#include "Runtime/Core/Curves/Gradient.h"

#include <algorithm>

namespace {
// c0 + (c1 - c0) f8 / 256, floored, with f8 the time's 8-bit fraction of [t0, t1].
inline int Blend(int c0, int c1, int t, int t0, int t1) {
  const int span = std::max(t1 - t0, 1);
  // 64 bits are needed, as 65535 * 65536 overflows an int. Halfway from 0 to 255 (t = 32768 of
  // 65535) f8 is 128 and the result 127; at t1 f8 is 256, which gives c1 exactly.
  int f = int((int64_t(t) - t0) * 65536 / span);
  f = std::clamp(f, 0, 65536);
  const int f8 = f >> 8;
  return c0 + (((c1 - c0) * f8) >> 8);  // arithmetic shift: floor for negative differences
}

// The first segment j (0 <= j <= count - 2) whose right time is at or after t; the last
// segment when times are out of order.
inline int FindSegment(const uint16_t* times, int count, int t) {
  for (int j = 0; j + 1 < count; ++j)
    if (times[j + 1] >= t) return j;
  return count - 2;
}
}  // namespace

Gradient::Gradient() {
  // Unused slots get values too, because Transfer handles all eight regardless of the counts.
  for (int i = 0; i < kMaxKeys; ++i) {
    m_Keys[i] = ColorRGBA32(0u);
    m_ColorTimes[i] = 0;
    m_AlphaTimes[i] = 0;
  }
  m_Keys[0] = m_Keys[1] = kOpaqueWhite32;
  m_ColorTimes[1] = 65535;
  m_AlphaTimes[1] = 65535;
  m_NumColorKeys = 2;
  m_NumAlphaKeys = 2;
}

void Gradient::ValidateColorKeys() {
  if (m_NumColorKeys > kMaxKeys) m_NumColorKeys = kMaxKeys;
  if (m_NumColorKeys < 2) {
    m_NumColorKeys = 2;
    // Channels are copied one by one, since the alpha byte of slot 1 belongs to an alpha key.
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
  }
}

void Gradient::ValidateAlphaKeys() {
  if (m_NumAlphaKeys > kMaxKeys) m_NumAlphaKeys = kMaxKeys;
  if (m_NumAlphaKeys < 2) {
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
  }
}

void Gradient::SetColorKey(int i, uint8_t r, uint8_t g, uint8_t b, uint16_t time) {
  // An index out of range is ignored. The key count is not raised here; SetNumColorKeys does that.
  if (i < 0 || i >= kMaxKeys) return;
  m_Keys[i].r = r;
  m_Keys[i].g = g;
  m_Keys[i].b = b;
  m_ColorTimes[i] = time;
}

void Gradient::SetAlphaKey(int i, uint8_t a, uint16_t time) {
  if (i < 0 || i >= kMaxKeys) return;
  m_Keys[i].a = a;
  m_AlphaTimes[i] = time;
}

ColorRGBA32 Gradient::Evaluate(uint32_t time) const {
  const int nc = std::min<int>(m_NumColorKeys, kMaxKeys);
  const int na = std::min<int>(m_NumAlphaKeys, kMaxKeys);
  const int t = int(std::min<uint32_t>(time, 65535));

  ColorRGBA32 color = kOpaqueWhite32;
  if (nc >= 2) {
    // Times outside the keys take the end colours. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires, when times are out of order.
    const int tc = std::clamp(t, int(m_ColorTimes[0]), std::max(int(m_ColorTimes[0]), int(m_ColorTimes[nc - 1])));
    const int j = FindSegment(m_ColorTimes, nc, tc);
    const ColorRGBA32& a = m_Keys[j];
    const ColorRGBA32& b = m_Keys[j + 1];
    const int t0 = m_ColorTimes[j], t1 = m_ColorTimes[j + 1];
    color = ColorRGBA32(uint8_t(Blend(a.r, b.r, tc, t0, t1)), uint8_t(Blend(a.g, b.g, tc, t0, t1)),
                        uint8_t(Blend(a.b, b.b, tc, t0, t1)), uint8_t(Blend(a.a, b.a, tc, t0, t1)));
  }
  if (na >= 2) {
    const int ta = std::clamp(t, int(m_AlphaTimes[0]), std::max(int(m_AlphaTimes[0]), int(m_AlphaTimes[na - 1])));
    const int j = FindSegment(m_AlphaTimes, na, ta);
    // Replaces the alpha blended at the colour times; with fewer than two alpha keys that earlier
    // alpha stays.
    color.a = uint8_t(Blend(m_Keys[j].a, m_Keys[j + 1].a, ta, m_AlphaTimes[j], m_AlphaTimes[j + 1]));
  }
  return color;
}

void Gradient::BuildOptimizedGradient(OptimizedGradient& out) const {
  const int nc = std::min<int>(m_NumColorKeys, kMaxKeys);
  const int na = std::min<int>(m_NumAlphaKeys, kMaxKeys);
  // Eight times from each list at most, which matches the 16 entries of the output tables.
  uint32_t times[2 * kMaxKeys];
  int n = 0;
  for (int i = 0; i < nc; ++i) times[n++] = m_ColorTimes[i];
  for (int i = 0; i < na; ++i) times[n++] = m_AlphaTimes[i];

  // Drop duplicates by swapping them to the end (the element moved in is examined again).
  for (int i = 0; i < n - 1; ++i) {
    for (int j = i + 1; j < n;) {
      if (times[j] == times[i]) {
        --n;
        std::swap(times[j], times[n]);
      } else {
        ++j;
      }
    }
  }
  // Must follow the duplicate removal, whose swaps disturb the order.
  std::sort(times, times + n);

  for (int i = 0; i < n; ++i) {
    out.times[i] = times[i];
    out.colors[i] = Evaluate(times[i]).AsUInt32();
  }
  out.count = uint32_t(n);
  for (int i = 1; i < n; ++i) {
    const uint32_t span = std::max<uint32_t>(times[i] - times[i - 1], 1);
    // Entry i serves the segment from i - 1 to i. Adding 1 makes span * reciprocal reach 2^24
    // despite the floor: for span 65535, 256 would give 16776960, while 257 gives 16842495.
    out.reciprocals[i] = 16777216u / span + 1;
  }
}
