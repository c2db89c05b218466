/*
 * Samples animation curves from small clip blobs and compares them with values worked out by hand.
 * Curve indices run through three parts in order: streamed curves stored as polynomial keys, then
 * evenly sampled frames, then constants. Streamed sampling goes through a key cache that remembers
 * its place between calls, so the order of sample times within a test matters. The later tests
 * alter stream bytes, counts and pointers to check that reading stops or the blob is refused.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Kinevra/ClipCurves.h"
#include "tests/TestSupport/Animation/KinevraFixtures.h"

namespace {
using namespace kinevra;
using fixtures::ClipDesc;

/// One streamed curve with keys (0, 0, 2, 1) at 0 and (0, 0, 0, 7) at 1; sampled frames
/// [0, 10, 20] at 10 Hz; constants 5 and 6.
ClipDesc MixedClip() {
  ClipDesc d;
  d.streamedCurves = 1;
  // A key is a curve index followed by cubic coefficients, highest power first, in time since the
  // key. The first one therefore reads 1 + 2t and the second stays at 7.
  d.frames = {{0.0f, {{0, 0, 0, 2, 1}}}, {1.0f, {{0, 0, 0, 0, 7}}}};
  d.sampledCurves = 1;
  d.sampleRate = 10.0f;
  d.sampled = {0, 10, 20};
  d.constants = {5, 6};
  return d;
}

// The curve data points into the blob, so both live here together with the cache that goes with
// them.
struct Sampler {
  memory::KinevraAllocator alloc;
  fixtures::Blob blob;
  const ClipCurveData* data;
  StreamedKeyCache* cache;
  // A negative count stands for all curves of the clip; a smaller one limits which constants are
  // wanted.
  explicit Sampler(const ClipDesc& d, int32_t valueCount = -1) {
    fixtures::BlobBuilder b;
    fixtures::WriteClip(b, d);
    blob = b.Finish();
    data = blob.Root<ClipConstant>()->m_CurveData.Get();
    cache =
        CreateStreamedKeyCache(*data, valueCount < 0 ? int32_t(ClipCurveData::CurveCount(*data)) : valueCount, alloc);
  }
  ~Sampler() { DestroyStreamedKeyCache(cache, alloc); }
};

TEST(ClipCurves, StreamedCurveSamplesForwardRewindsAndStartsAtZero) {
  Sampler s(MixedClip());
  struct Step {
    float t;
    float v;
  };
  // The times share one cache: 0.5 gives 1 + 2 × 0.5 = 2, 1.5 is past the second key, and 0.25
  // forces a rewind to the first key, giving 1.5.
  for (const Step& step : {Step{0.5f, 2.0f}, Step{1.5f, 7.0f}, Step{1.5f, 7.0f}, Step{0.25f, 1.5f}})
    EXPECT_FLOAT_EQ(EvaluateCurve(*s.data, step.t, *s.cache, 0), step.v) << step.t;
  // A new cache has no key applied yet, so a time before the first key gives 0 instead of that
  // key's value 1.
  Sampler fresh(MixedClip());
  EXPECT_EQ(EvaluateCurve(*fresh.data, -0.1f, *fresh.cache, 0), 0.0f);
}

TEST(ClipCurves, SampledFramesInterpolateHoldAndExtrapolateOneInterval) {
  Sampler s(MixedClip());
  struct Step {
    float t;
    float v;
  };
  // Frames are 0.1 s apart, so 0.05 lies halfway between 0 and 10. Past the last frame at 0.2 the
  // value holds at 20. Before the start, the first slope carries on for one interval, giving -5 at
  // -0.05, and earlier than that the result is 0.
  for (const Step& step : {Step{0.05f, 5.0f}, Step{0.25f, 20.0f}, Step{0.2f, 20.0f}, Step{-0.05f, -5.0f},
                           Step{-0.15f, 0.0f}, Step{7.0f, 20.0f}})
    EXPECT_NEAR(EvaluateCurve(*s.data, step.t, *s.cache, 1), step.v, 1e-4f) << step.t;
  EXPECT_EQ(EvaluateCurve(*s.data, 0.0f, *s.cache, 3), 6.0f);
  EXPECT_EQ(EvaluateCurve(*s.data, 0.0f, *s.cache, 9), 0.0f);  // outside the curves
}

TEST(ClipCurves, EvaluateAllCurvesWritesEachPartAndOnlyTheWantedConstants) {
  memory::KinevraAllocator alloc;
  // Curves 2 and 3 are the constants, and each is written only if its index is below the count.
  // The streamed and sampled curves are written even when the count is 1.
  for (int32_t valueCount : {4, 3, 2, 1}) {
    Sampler s(MixedClip(), valueCount);
    CurveSampleBuffer* buffer = CreateClipSampleBuffer(*s.data, alloc);
    ASSERT_EQ(buffer->count, 4u);
    EvaluateAllCurves(*s.data, 0.5f, *s.cache, *buffer);
    EXPECT_EQ(buffer->values[0], 2.0f);
    EXPECT_EQ(buffer->values[1], 20.0f);
    EXPECT_EQ(buffer->values[2], valueCount >= 3 ? 5.0f : 0.0f) << valueCount;
    EXPECT_EQ(buffer->values[3], valueCount >= 4 ? 6.0f : 0.0f) << valueCount;
    DestroyCurveSampleBuffer(buffer, alloc);
  }
  DestroyCurveSampleBuffer(nullptr, alloc);
  DestroyStreamedKeyCache(nullptr, alloc);
}

TEST(ClipCurves, HostileStreamsAndMissingFramesReadNothingOutside) {
  // A stream cut inside a frame: the partial frame is not read.
  ClipDesc d = MixedClip();
  Sampler s(d);
  ClipCurveData* data = const_cast<ClipCurveData*>(s.data);
  // One whole frame is an 8-byte header and a 20-byte key. The second frame keeps its header but
  // only half its key, so the first polynomial still applies at time 5 and gives 11.
  data->m_StreamSize = 8 + 20 + 8 + 10;
  EXPECT_EQ(EvaluateCurve(*data, 5.0f, *s.cache, 0), ((0.0f * 5 + 0) * 5 + 2) * 5 + 1);
  // Sampled curves without frames evaluate to 0.
  data->m_FrameCount = 0;
  EXPECT_EQ(EvaluateCurve(*data, 0.05f, *s.cache, 1), 0.0f);
  // A key naming a curve outside the streamed ones is skipped; a negative key count stops.
  ClipDesc e;
  e.streamedCurves = 1;
  // Curve 5 does not exist in this clip; the key after it must still be applied.
  e.frames = {{0.0f, {{5, 1, 1, 1, 1}, {0, 0, 0, 0, 3}}}};
  Sampler t(e);
  EXPECT_EQ(EvaluateCurve(*t.data, 0.5f, *t.cache, 0), 3.0f);
  ClipCurveData* td = const_cast<ClipCurveData*>(t.data);
  int32_t negative = -1;
  std::memcpy(td->m_Stream.Get() + 4, &negative, 4);
  Sampler u(e);
  // Bytes 4 to 7 hold the first frame's key count. A new sampler is used because the cache of the
  // previous one has already moved past this frame.
  std::memcpy(const_cast<ClipCurveData*>(u.data)->m_Stream.Get() + 4, &negative, 4);
  EXPECT_EQ(EvaluateCurve(*u.data, 0.5f, *u.cache, 0), 0.0f);
}

TEST(ClipCurves, ClipBlobCheckRejectsPointersOutsideTheBlob) {
  fixtures::BlobBuilder b;
  fixtures::WriteClip(b, MixedClip());
  std::vector<uint8_t> bytes = b.Bytes();
  const fixtures::Blob good(bytes);
  EXPECT_TRUE(IsClipConstantBlobSound(good.Data(), good.Size()));
  EXPECT_FALSE(IsClipConstantBlobSound(good.Data(), good.Size() - 4));
  ClipConstant* c = reinterpret_cast<ClipConstant*>(bytes.data());
  // The clip has four curves, so 99 names none of them.
  c->m_CurveIds[0] = 99;
  const fixtures::Blob badId(bytes);
  EXPECT_FALSE(IsClipConstantBlobSound(badId.Data(), badId.Size()));
  c->m_CurveIds[0] = -1;
  int64_t far = 1 << 30;
  // The offset is written as raw bytes, which puts the target about a billion bytes away, far
  // beyond this small blob.
  std::memcpy(static_cast<void*>(&c->m_CurveData), &far, 8);
  const fixtures::Blob badPointer(bytes);
  EXPECT_FALSE(IsClipConstantBlobSound(badPointer.Data(), badPointer.Size()));
}
}  // namespace
