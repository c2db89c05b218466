/*
 * Creates and deletes the device buffers a mesh is drawn with; each release does nothing on an
 * empty slot, so the destructor can run them all.
 */
#include "Runtime/Meshes/SharedMeshRenderingData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

SharedMeshRenderingData::~SharedMeshRenderingData() {
  ReleaseIndexBuffer();
  for (int s = 0; s < kMaxVertexStreams; ++s) ReleaseVertexBuffer(s);
  m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::CreateIndexBuffer() {
  if (GfxDevice* device = GetMainGfxDevice()) m_IndexBuffer = device->CreateIndexBuffer();
}

void SharedMeshRenderingData::ReleaseIndexBuffer() {
  if (!m_IndexBuffer) return;
  if (GfxDevice* device = GetMainGfxDevice()) device->DeleteBuffer(m_IndexBuffer);
  m_IndexBuffer = nullptr;
}

// The stream number is not checked here: it must be from 0 to kMaxVertexStreams - 1.
void SharedMeshRenderingData::ReleaseVertexBuffer(int stream) {
  if (!m_StreamBuffers[stream]) return;
  if (GfxDevice* device = GetMainGfxDevice()) device->DeleteBuffer(m_StreamBuffers[stream]);
  m_StreamBuffers[stream] = nullptr;
  m_StreamStrides[stream] = 0;
}
