#pragma once
// What a frame cost on the device: draw calls, batches, primitives and vertices, pass
// set-ups, render-target changes, batching time and the memory estimates. Work drawn for
// another purpose is kept out of a frame's figures by saving before and restoring after it.

#include <cstdint>

/// Monotonic nanoseconds, the unit of the timing statistics.
uint64_t GetGfxTicks();

struct GfxDeviceStatsCounters {
  int32_t renderTargetChanges = 0;
  int32_t vertexBufferUploads = 0;
  int32_t vertexBufferUploadBytes = 0;
  int32_t indexBufferUploads = 0;
  int32_t indexBufferUploadBytes = 0;
  int32_t deviceDrawCalls = 0;

  // Per draw range of a real device's DrawFromBuffers.
  int32_t rangeDraws = 0;
  int32_t rangeTriangles = 0;
  int32_t rangePrimitives = 0;
  int32_t rangeVertices = 0;

  // AddDrawCallStats
  int32_t drawCalls = 0;
  int32_t drawMeshes = 0;
  int32_t drawPrimitives = 0;
  int32_t drawVertices = 0;

  // AddBatchStats
  int32_t batches = 0;
  int32_t batchedSubDraws = 0;
  int32_t batchedPrimitives = 0;
  int32_t batchedVertices = 0;

  int32_t setPassCalls = 0;
  // Meshes skinned on the GPU and their vertices.
  int32_t gpuSkinnedMeshes = 0;
  int32_t gpuSkinnedVertices = 0;
  uint64_t batchingTicks = 0;  // monotonic nanoseconds spent in dynamic batching
};

struct GfxDeviceStatsFrameValues {
  int32_t value0 = 0;
  int32_t value1 = 0;
  uint64_t clearTicks = 0;  // monotonic nanoseconds the cameras spent clearing their targets
  int64_t value3 = 0;
};

struct GfxDeviceMemoryPair {
  int64_t count = 0;
  int64_t bytes = 0;
};

class GfxDeviceStats {
 public:
  GfxDeviceStats();
  virtual ~GfxDeviceStats() = default;

  /// Screen memory estimate parameters: width and height always; each of the byte sizes
  /// and the sample count only when not negative.
  virtual void SetScreenParams(int width, int height, int backbufferBytes, int frontbufferBytes, int depthBytes,
                               int samples);

  void AddDrawCall(int primitives, int vertices, int subDraws);
  void AddBatch(int primitives, int vertices, int subDraws);
  void AddSetPassCall() { ++m_Counters.setPassCalls; }
  void AddGpuSkinnedMesh(int vertices) {
    ++m_Counters.gpuSkinnedMeshes;
    m_Counters.gpuSkinnedVertices += vertices;
  }
  void AddBatchingTime(uint64_t ticks) { m_Counters.batchingTicks += ticks; }
  void AddClearTime(uint64_t ticks) { m_FrameValues.clearTicks += ticks; }
  /// A real device counts each DrawFromBuffers call and each of its ranges.
  void AddDeviceDraw() { ++m_Counters.deviceDrawCalls; }
  void AddRangeDraw(int primitives, int vertices);
  void AddRenderTargetChange() { ++m_Counters.renderTargetChanges; }
  void AddRenderTextureBytes(int64_t bytes) { m_RenderTextureBytes += bytes; }

  /// Clears the counters, the per-frame values, the memory pairs and the frame time; screen
  /// parameters and both memory estimates stay.
  void ClearFrame();
  /// Starts the frame timer at `now` (seconds since start-up).
  void BeginFrame(double now);
  /// Stops it and adds the time since the last begin.
  void EndFrame(double now);
  void Save();
  void Restore();

  const GfxDeviceStatsCounters& GetCounters() const { return m_Counters; }
  GfxDeviceStatsCounters& GetWritableCounters() { return m_Counters; }
  const GfxDeviceStatsFrameValues& GetFrameValues() const { return m_FrameValues; }
  GfxDeviceStatsFrameValues& GetWritableFrameValues() { return m_FrameValues; }
  const GfxDeviceMemoryPair& GetMemoryPair(int index) const { return m_MemoryPairs[index]; }
  GfxDeviceMemoryPair& GetWritableMemoryPair(int index) { return m_MemoryPairs[index]; }
  int64_t GetScreenBytes() const { return m_ScreenBytes; }
  int64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
  float GetFrameTime() const { return m_FrameTime; }
  bool IsTimingActive() const { return m_TimingActive; }
  int GetScreenWidth() const { return m_ScreenWidth; }
  int GetScreenHeight() const { return m_ScreenHeight; }

 private:
  void RecomputeScreenBytes();

  GfxDeviceStatsCounters m_Counters;
  GfxDeviceStatsFrameValues m_FrameValues;
  int32_t m_ScreenWidth = 64;
  int32_t m_ScreenHeight = 64;
  int32_t m_BackbufferBytes = 4;
  int32_t m_FrontbufferBytes = 4;
  int32_t m_DepthBytes = 4;
  int32_t m_Samples = 0;
  int64_t m_ScreenBytes = 0;
  int64_t m_RenderTextureBytes = 0;
  GfxDeviceMemoryPair m_MemoryPairs[4];
  double m_FrameStart = 0.0;
  float m_FrameTime = 0.0f;
  int32_t m_SavedValue = 0;
  bool m_TimingActive = false;

  struct Saved {
    GfxDeviceStatsCounters counters;
    GfxDeviceStatsFrameValues frameValues;
    GfxDeviceMemoryPair memoryPairs[4];
    float frameTime = 0.0f;
    int32_t value = 0;
  } m_Saved;
};
