/*
 * Samples a clip's curves at a given time from three stores that share one index range: streamed
 * cubic keys, then uniformly sampled frames, then constants. Streamed curves take two steps: Seek
 * brings the cache's slots up to the time, then the cubics in those slots are evaluated. The cache
 * keeps its stream position between calls, so moving forward reads only new frames while moving
 * back replays the stream from its start. The blob check covers the extent of the tables; Seek
 * checks the frames inside the stream as it reads them.
 */
#include "Runtime/Animation/Kinevra/ClipCurves.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Kinevra/BlobCheck.h"

namespace kinevra {

namespace {
// A frame is a float time and an int32 key count, then its keys, each an int32 curve index and
// four floats. With three keys it takes 8 + 3 * 20 = 68 bytes.
constexpr uint32_t kFrameHeaderSize = 8;
constexpr uint32_t kKeySize = 20;

template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace

void StreamedKeyCache::Init(const ClipCurveData& data, memory::Allocator& alloc) {
  const uint32_t s = data.m_StreamedCurveCount;
  keys = s ? static_cast<StreamedKeySlot*>(alloc.Allocate(sizeof(StreamedKeySlot) * s, 4)) : nullptr;
  // A zeroed slot evaluates to 0, which is what a curve yields before its first key is read.
  if (keys) std::memset(keys, 0, sizeof(StreamedKeySlot) * s);
  keyCount = int32_t(s);
  // Lies below every finite time, so the first Seek neither returns early nor rewinds.
  lastTime = -std::numeric_limits<float>::infinity();
  cursor = 0;
}

void StreamedKeyCache::FreeKeys(memory::Allocator& alloc) {
  if (keys) alloc.Deallocate(keys);
  keys = nullptr;
  keyCount = 0;
}

void StreamedKeyCache::Seek(const ClipCurveData& data, StreamedKeyCache& cache, float t) {
  if (t == cache.lastTime) return;
  if (t < cache.lastTime) {
    cache.lastTime = -std::numeric_limits<float>::infinity();
    cache.cursor = 0;
  }
  const uint8_t* stream = data.m_Stream.Get();
  const uint64_t size = stream ? data.m_StreamSize : 0;
  uint64_t at = uint64_t(uint32_t(cache.cursor));
  // Every frame is read only when it lies wholly inside the stored stream.
  while (at + kFrameHeaderSize <= size) {
    const float frameTime = Load<float>(stream + at);
    // Written as a negation so that a NaN time also ends the walk.
    if (!(t >= frameTime)) break;
    const int32_t keyCount = Load<int32_t>(stream + at + 4);
    // The sign is tested first because a negative count would turn huge as uint64. The 64-bit
    // product cannot wrap, and the cursor stays at a rejected frame.
    if (keyCount < 0 || at + kFrameHeaderSize + uint64_t(keyCount) * kKeySize > size) break;
    const uint8_t* key = stream + at + kFrameHeaderSize;
    for (int32_t k = 0; k < keyCount; ++k, key += kKeySize) {
      const int32_t curve = Load<int32_t>(key);
      if (curve < 0 || curve >= cache.keyCount) continue;
      StreamedKeySlot& slot = cache.keys[curve];
      slot.time = frameTime;
      std::memcpy(&slot.a, key + 4, 16);
    }
    at += kFrameHeaderSize + uint64_t(keyCount) * kKeySize;
  }
  cache.lastTime = t;
  cache.cursor = int32_t(at);
}

StreamedKeyCache* CreateStreamedKeyCache(const ClipCurveData& data, int32_t valueCount, memory::Allocator& alloc) {
  StreamedKeyCache* c = alloc.Construct<StreamedKeyCache>(8);
  // With 10 values, 4 streamed and 3 sampled curves, up to 3 constants are copied. A negative
  // result is kept and makes EvaluateAllCurves copy none.
  int64_t copy = int64_t(valueCount) - data.m_StreamedCurveCount - data.m_SampledCurveCount;
  // Never more constants than the clip holds.
  if (copy > int64_t(data.m_ConstantCurveCount)) copy = data.m_ConstantCurveCount;
  c->constantCopyCount = int32_t(copy);
  c->Init(data, alloc);
  return c;
}

void DestroyStreamedKeyCache(StreamedKeyCache* cache, memory::Allocator& alloc) {
  if (!cache) return;
  cache->FreeKeys(alloc);
  alloc.Deallocate(cache);
}

CurveSampleBuffer* AllocateCurveSampleBuffer(uint32_t count, memory::Allocator& alloc) {
  CurveSampleBuffer* b = alloc.Construct<CurveSampleBuffer>(8);
  b->count = count;
  b->values = alloc.ConstructArray<float>(count, 4);
  return b;
}

CurveSampleBuffer* CreateClipSampleBuffer(const ClipCurveData& data, memory::Allocator& alloc) {
  return AllocateCurveSampleBuffer(ClipCurveData::CurveCount(data), alloc);
}

void DestroyCurveSampleBuffer(CurveSampleBuffer* b, memory::Allocator& alloc) {
  if (!b) return;
  alloc.Deallocate(b->values);
  alloc.Deallocate(b);
}

// Cubic in the time since the key, by Horner's rule: a=0, b=1, c=2, d=3 at x=2 gives (1*2+2)*2+3 =
// 11.
static float SlotValue(const StreamedKeySlot& k, float t) {
  const float x = t - k.time;
  return ((k.a * x + k.b) * x + k.c) * x + k.d;
}

// Seek must have run for the same t, as the slots are read as they stand.
void EvaluateStreamedCurves(const StreamedKeyCache& cache, float t, float* out) {
  const int32_t n = cache.keyCount;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float v0 = SlotValue(cache.keys[i], t), v1 = SlotValue(cache.keys[i + 1], t);
    const float v2 = SlotValue(cache.keys[i + 2], t), v3 = SlotValue(cache.keys[i + 3], t);
    out[i] = v0, out[i + 1] = v1, out[i + 2] = v2, out[i + 3] = v3;
  }
  for (; i < n; ++i) out[i] = SlotValue(cache.keys[i], t);
}

namespace {
/// The two frames and the fraction between them; false without frames.
bool FindFrames(const ClipCurveData& d, float t, int32_t& lower, int32_t& upper, float& f) {
  const int32_t frames = d.m_FrameCount;
  if (frames <= 0 || d.m_SampledValues.IsNull()) return false;
  float ip;
  // At rate 10 and begin time 0, t = 0.25 gives 2.5: frames 2 and 3, fraction 0.5. modf truncates
  // towards zero, so -0.5 keeps frame 0 with fraction -0.5 and extends the line through frames 0
  // and 1 backwards.
  f = std::modf((t - d.m_BeginTime) * d.m_SampleRate, &ip);
  const int32_t last = frames - 1;
  if (!(ip >= 0.0f)) {  // a whole interval or more before frame 0 (or not a number)
    lower = upper = 0;
    return true;
  }
  if (ip >= float(last)) {
    lower = upper = last;
    return true;
  }
  const int32_t i = int32_t(ip);
  lower = i;
  upper = i + 1 > last ? last : i + 1;
  return true;
}
}  // namespace

void EvaluateSampledCurves(const ClipCurveData& d, float t, float* out) {
  const uint32_t n = d.m_SampledCurveCount;
  int32_t lo, hi;
  float f;
  if (!FindFrames(d, t, lo, hi, f)) {
    for (uint32_t j = 0; j < n; ++j) out[j] = 0.0f;
    return;
  }
  const float* a = d.m_SampledValues.Get() + size_t(lo) * n;
  const float* b = d.m_SampledValues.Get() + size_t(hi) * n;
  for (uint32_t j = 0; j < n; ++j) out[j] = a[j] + f * (b[j] - a[j]);
}

float EvaluateCurve(const ClipCurveData& d, float t, StreamedKeyCache& cache, uint32_t index) {
  const uint32_t s = d.m_StreamedCurveCount;
  if (index < s) {
    if (int32_t(index) >= cache.keyCount) return 0.0f;
    StreamedKeyCache::Seek(d, cache, t);
    return SlotValue(cache.keys[index], t);
  }
  // With 4 streamed and 3 sampled curves, index 8 leaves e = 4, past the sampled ones, and so c =
  // 1, the second constant.
  const uint32_t e = index - s;
  if (e < d.m_SampledCurveCount) {
    int32_t lo, hi;
    float f;
    if (!FindFrames(d, t, lo, hi, f)) return 0.0f;
    const float a = d.m_SampledValues[size_t(lo) * d.m_SampledCurveCount + e];
    const float b = d.m_SampledValues[size_t(hi) * d.m_SampledCurveCount + e];
    return a + f * (b - a);
  }
  const uint32_t c = e - d.m_SampledCurveCount;
  if (c < d.m_ConstantCurveCount && !d.m_ConstantValues.IsNull()) return d.m_ConstantValues[c];
  return 0.0f;
}

void EvaluateAllCurves(const ClipCurveData& d, float t, StreamedKeyCache& cache, CurveSampleBuffer& buffer) {
  const uint32_t s = d.m_StreamedCurveCount, n = d.m_SampledCurveCount;
  float* out = buffer.values;
  uint32_t room = buffer.count;
  // Streamed and sampled groups are written whole or not at all; a skipped group leaves its
  // elements as they were.
  if (s > 0 && room >= s && cache.keyCount == int32_t(s)) {
    StreamedKeyCache::Seek(d, cache, t);
    EvaluateStreamedCurves(cache, t, out);
  }
  if (n > 0 && room >= s + n) EvaluateSampledCurves(d, t, out + s);
  int64_t copy = cache.constantCopyCount;
  // Constants may be cut short: room 10 with 4 streamed and 3 sampled curves leaves 3.
  if (copy > int64_t(room) - s - n) copy = int64_t(room) - s - n;
  if (copy > 0 && !d.m_ConstantValues.IsNull())
    std::memcpy(out + s + n, d.m_ConstantValues.Get(), sizeof(float) * size_t(copy));
}

bool IsClipConstantBlobSound(const void* bytes, size_t size) {
  if (!bytes || size < sizeof(ClipConstant) || uintptr_t(bytes) % 16) return false;
  const BlobBounds b(bytes, size);
  const ClipConstant& c = *static_cast<const ClipConstant*>(bytes);
  if (!b.Holds(c.m_CurveData, c.m_CurveData.IsNull() ? 0 : 1)) return false;
  uint64_t curves = 0;
  // d is read only after Holds has accepted the pointer. Without curve data curves stays 0, so the
  // tables below must be empty and each id must be -1.
  if (const ClipCurveData* d = c.m_CurveData.Get()) {
    if (d->m_FrameCount < 0) return false;
    if (!b.Holds(d->m_Stream, d->m_StreamSize, 4)) return false;
    const uint64_t sampled = uint64_t(uint32_t(d->m_FrameCount)) * d->m_SampledCurveCount;
    if (!b.Holds(d->m_SampledValues, sampled) || !b.Holds(d->m_ConstantValues, d->m_ConstantCurveCount)) return false;
    curves = uint64_t(d->m_StreamedCurveCount) + d->m_SampledCurveCount + d->m_ConstantCurveCount;
    // Keeps CurveCount's 32-bit sum from wrapping and curve indices within int32.
    if (curves > 0x7FFF0000u) return false;
  }
  if (!b.Holds(c.m_ValueDeltas, c.m_ValueDeltaCount) || !b.Holds(c.m_ReferenceValues, c.m_ReferenceValueCount))
    return false;
  // These tables are read by curve index, so they are absent or have one entry per curve: with 12
  // curves, 11 entries fail.
  if (c.m_ValueDeltaCount != 0 && c.m_ValueDeltaCount != curves) return false;
  if (c.m_ReferenceValueCount != 0 && c.m_ReferenceValueCount != curves) return false;
  for (int32_t id : c.m_CurveIds)
    if (id < -1 || (id >= 0 && uint64_t(id) >= curves)) return false;
  return true;
}

}  // namespace kinevra
