/*
 * Adds up what a frame's drawing costs and estimates screen memory from the size, bytes per pixel
 * and sample count. Draws add to one block of counters, BeginFrame and EndFrame add to the frame
 * time, and ClearFrame resets both. Save and Restore use a single slot, so a second Save
 * overwrites the first and the pairs must not nest.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

GfxDeviceStats::GfxDeviceStats() { RecomputeScreenBytes(); }

void GfxDeviceStats::SetScreenParams(int width, int height, int backbufferBytes, int frontbufferBytes, int depthBytes,
                                     int samples) {
  m_ScreenWidth = width;
  m_ScreenHeight = height;
  if (backbufferBytes >= 0) m_BackbufferBytes = backbufferBytes;
  if (frontbufferBytes >= 0) m_FrontbufferBytes = frontbufferBytes;
  if (depthBytes >= 0) m_DepthBytes = depthBytes;
  if (samples >= 0) m_Samples = samples;
  RecomputeScreenBytes();
}

// The defaults give 64 * 64 * (4 + 1 * (4 + 4)) = 49152 bytes: 0 samples count as 1, and the front
// buffer is not multiplied by samples.
void GfxDeviceStats::RecomputeScreenBytes() {
  int64_t samples = m_Samples > 0 ? m_Samples : 1;
  m_ScreenBytes = int64_t(m_ScreenWidth) * int64_t(m_ScreenHeight) *
                  (int64_t(m_FrontbufferBytes) + samples * (int64_t(m_BackbufferBytes) + int64_t(m_DepthBytes)));
}

void GfxDeviceStats::AddDrawCall(int primitives, int vertices, int subDraws) {
  ++m_Counters.drawCalls;
  m_Counters.drawMeshes += subDraws;
  m_Counters.drawPrimitives += primitives;
  m_Counters.drawVertices += vertices;
}

void GfxDeviceStats::AddBatch(int primitives, int vertices, int subDraws) {
  ++m_Counters.batches;
  m_Counters.batchedSubDraws += subDraws;
  m_Counters.batchedPrimitives += primitives;
  m_Counters.batchedVertices += vertices;
}

void GfxDeviceStats::AddRangeDraw(int primitives, int vertices) {
  ++m_Counters.rangeDraws;
  m_Counters.rangeTriangles += primitives;
  m_Counters.rangePrimitives += primitives;
  m_Counters.rangeVertices += vertices;
}

void GfxDeviceStats::ClearFrame() {
  m_Counters = GfxDeviceStatsCounters();
  m_FrameValues = GfxDeviceStatsFrameValues();
  for (GfxDeviceMemoryPair& pair : m_MemoryPairs) pair = GfxDeviceMemoryPair();
  // The frame time is a per-frame figure too: left alone it would add up over all frames.
  m_FrameTime = 0.0f;
}

void GfxDeviceStats::BeginFrame(double now) {
  m_TimingActive = true;
  m_FrameStart = now;
}

void GfxDeviceStats::EndFrame(double now) {
  m_TimingActive = false;
  // Subtracting in double before narrowing keeps short frames precise when the clock value is
  // large.
  m_FrameTime += static_cast<float>(now - m_FrameStart);
}

void GfxDeviceStats::Save() {
  m_Saved.counters = m_Counters;
  m_Saved.frameValues = m_FrameValues;
  for (int i = 0; i < 4; ++i) m_Saved.memoryPairs[i] = m_MemoryPairs[i];
  m_Saved.frameTime = m_FrameTime;
  m_Saved.value = m_SavedValue;
}

// Screen parameters, both memory estimates and the running timer are not in the slot, so changes
// made to them since Save remain.
void GfxDeviceStats::Restore() {
  m_Counters = m_Saved.counters;
  m_FrameValues = m_Saved.frameValues;
  for (int i = 0; i < 4; ++i) m_MemoryPairs[i] = m_Saved.memoryPairs[i];
  m_FrameTime = m_Saved.frameTime;
  m_SavedValue = m_Saved.value;
}
