#pragma once
// The clip constant and its curve store (streamed cubic keys, uniformly sampled frames and
// constant values in one curve index space), the per-player streamed-key cache, and sampling of
// one curve or of every curve into a sample buffer. Clip constants come from asset data:
// every read of the frame stream is checked against the stored stream size.

#include <cstdint>

#include "Runtime/Animation/Kinevra/KinevraMemory.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"

namespace kinevra {

struct ClipCurveData {
  uint32_t m_StreamSize = 0;
  OffsetPtr<uint8_t> m_Stream;
  uint32_t m_StreamedCurveCount = 0;
  int32_t m_FrameCount = 0;
  uint32_t m_SampledCurveCount = 0;
  float m_SampleRate = 0.0f;
  float m_BeginTime = 0.0f;
  uint32_t m_SampledArraySize = 0;
  OffsetPtr<float> m_SampledValues;
  uint32_t m_ConstantCurveCount = 0;
  OffsetPtr<float> m_ConstantValues;

  static uint32_t CurveCount(const ClipCurveData& d) {
    return d.m_StreamedCurveCount + d.m_SampledCurveCount + d.m_ConstantCurveCount;
  }
};

struct ValueDelta {
  float m_Start = 0.0f;
  float m_Stop = 0.0f;
};

constexpr int kClipCurveIdCount = 155;

struct alignas(16) ClipConstant {
  MusclePose m_DeltaPose;
  TransformX m_StartX;
  TransformX m_LeftFootStartX;
  TransformX m_RightFootStartX;
  float4 m_AverageSpeed{0.0f, 0.0f, 0.0f, 0.0f};
  OffsetPtr<ClipCurveData> m_CurveData;
  float m_StartTime = 0.0f;
  float m_StopTime = 1.0f;
  float m_OrientationOffset = 0.0f;
  float m_Level = 0.0f;
  float m_CycleOffset = 0.0f;
  float m_AverageAngularSpeed = 0.0f;
  int32_t m_CurveIds[kClipCurveIdCount];
  uint32_t m_ValueDeltaCount = 0;
  OffsetPtr<ValueDelta> m_ValueDeltas;
  uint32_t m_ReferenceValueCount = 0;
  OffsetPtr<float> m_ReferenceValues;
  uint8_t m_Mirror = 0;
  uint8_t m_Looping = 0;
  uint8_t m_SeamlessLoop = 0;
  uint8_t m_HoldRotation = 0;
  uint8_t m_HoldHeight = 0;
  uint8_t m_HoldPlanar = 0;
  uint8_t m_RotationFromStart = 0;
  uint8_t m_HeightFromStart = 0;
  uint8_t m_PlanarFromStart = 0;
  uint8_t m_HeightFromFeet = 0;
};

/// One slot per streamed curve: the key's frame time and its four coefficients.
struct StreamedKeySlot {
  float time, a, b, c, d;
};

struct StreamedKeyCache {
  StreamedKeySlot* keys = nullptr;
  int32_t keyCount = 0;
  float lastTime = 0.0f;
  int32_t cursor = 0;
  int32_t constantCopyCount = 0;

  void Init(const ClipCurveData& data, memory::Allocator& alloc);
  void FreeKeys(memory::Allocator& alloc);
  static void Seek(const ClipCurveData& data, StreamedKeyCache& cache, float time);
};

struct CurveSampleBuffer {
  float* values = nullptr;
  uint32_t count = 0;
};

StreamedKeyCache* CreateStreamedKeyCache(const ClipCurveData& data, int32_t valueCount, memory::Allocator& alloc);
void DestroyStreamedKeyCache(StreamedKeyCache* cache, memory::Allocator& alloc);
CurveSampleBuffer* AllocateCurveSampleBuffer(uint32_t count, memory::Allocator& alloc);
CurveSampleBuffer* CreateClipSampleBuffer(const ClipCurveData& data, memory::Allocator& alloc);
void DestroyCurveSampleBuffer(CurveSampleBuffer* buffer, memory::Allocator& alloc);

/// Value of one curve at `time`; 0 for an index outside the clip's curves.
float EvaluateCurve(const ClipCurveData& data, float time, StreamedKeyCache& cache, uint32_t index);
/// Streamed, then sampled, then `constantCopyCount` constant values from element 0 on.
void EvaluateAllCurves(const ClipCurveData& data, float time, StreamedKeyCache& cache, CurveSampleBuffer& buffer);
/// The streamed slots' values at `time` into out[0 .. keyCount).
void EvaluateStreamedCurves(const StreamedKeyCache& cache, float time, float* out);
/// The sampled curves at `time` into out[0 .. D).
void EvaluateSampledCurves(const ClipCurveData& data, float time, float* out);

/// Checks a clip constant blob of `size` bytes at `bytes` (16-aligned): every offset pointer and
/// array inside the blob, counts consistent, curve ids inside the clip's curves. Only a blob
/// that passes is sampled.
bool IsClipConstantBlobSound(const void* bytes, size_t size);

}  // namespace kinevra
