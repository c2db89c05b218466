/*
 * Saves and restores the device's matrices, loads orthographic projections for the unit square or
 * a pixel rectangle, and turns float rectangles into integer viewports. Where the GPU needs a
 * half-texel offset, the projections are shifted, with a sign that depends on whether the back
 * buffer is bound. Restoring also refreshes the frustum planes among the built-in shader values;
 * the projection loaders leave those planes alone. A Save must come before its Restore, because it
 * records the device to write to.
 */
#include "Runtime/Camera/DeviceMatrices.h"

#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {
bool IsBoundToBackBuffer(const GfxDevice& device) {
  const RenderSurfaceBase* surface = device.GetBoundColorSurface(0);
  // With no color surface bound the answer is false, so callers use the render texture sign.
  return surface && surface->backBuffer;
}

// Conversions are limited to the 32-bit range, so huge or non-finite rectangles from data
// cannot reach an undefined float-to-integer conversion.
constexpr float kIntLimit = 2147483520.0f;  // the largest float below 2^31

// Truncation toward zero as an unsigned number: values below 0 (and NaN) give 0.
int32_t TruncateUnsigned(float value) { return value > 0.0f ? int32_t(value < kIntLimit ? value : kIntLimit) : 0; }

int32_t TruncateSigned(float value) {
  // The negated comparison is also true for NaN, which then gives 0; other values here are clamped
  // to the lower limit.
  if (!(value > -kIntLimit)) return value != value ? 0 : int32_t(-kIntLimit);
  return int32_t(value < kIntLimit ? value : kIntLimit);
}
}  // namespace

void DeviceMatrixState::Save(GfxDevice& device) {
  m_Device = &device;
  m_World = device.GetWorldMatrix();
  m_View = device.GetViewMatrix();
  m_Projection = device.GetProjectionMatrix();
}

void DeviceMatrixState::Restore() {
  m_Device->SetProjectionMatrix(m_Projection);
  m_Device->SetViewMatrix(m_View);
  m_Device->SetWorldMatrix(m_World);
  // The planes derive from view and projection, so they are recomputed only after both are back.
  UpdateDeviceFrustumPlanes(*m_Device);
}

void DeviceViewProjectionState::Save(GfxDevice& device) {
  m_Device = &device;
  m_View = device.GetViewMatrix();
  m_Projection = device.GetProjectionMatrix();
}

void DeviceViewProjectionState::Restore() {
  m_Device->SetProjectionMatrix(m_Projection);
  m_Device->SetViewMatrix(m_View);
  UpdateDeviceFrustumPlanes(*m_Device);
}

void SetUnitSquareOrthoProjection(uint32_t noHalfTexelFlags, GfxDevice& device, float zNear, float zFar) {
  float ox = 0.0f, oy = 0.0f;
  if (GetGpuCapabilities().needsHalfTexelOffset && !(noHalfTexelFlags & 1u)) {
    const RectInt viewport = device.GetViewport();
    // Half a pixel in units of the unit square: a 200 by 100 viewport gives 0.0025 and 0.005, so x
    // spans 0.0025 to 1.0025, or -0.0025 to 0.9975 on the back buffer. A zero size gives no offset
    // instead of a division by zero.
    ox = viewport.width ? 0.5f / float(viewport.width) : 0.0f;
    oy = viewport.height ? 0.5f / float(viewport.height) : 0.0f;
    if (IsBoundToBackBuffer(device)) {
      ox = -ox;
      oy = -oy;
    }
  }
  Matrix4x4f projection;
  projection.SetOrtho(ox, ox + 1.0f, oy, oy + 1.0f, zNear, zFar);
  device.SetProjectionMatrix(projection);
  device.SetViewMatrix(Matrix4x4f::identity);
}

Matrix4x4f OrthoForRect(const Rectf& rect) {
  Matrix4x4f m;
  m.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
  return m;
}

void ApplyHalfTexelOffset(bool flipped, Matrix4x4f& m, bool targetIsBackBuffer) {
  if (!GetGpuCapabilities().needsHalfTexelOffset) return;
  // The y shift changes sign with either the flip or the target, and the two cancel out when both
  // change; the x shift has one direction.
  const float s = flipped == targetIsBackBuffer ? 0.5f : -0.5f;
  // m[0] is the clip-space width of one pixel, so half of it moves the image by half a pixel. For
  // a rectangle 200 wide it is 0.01, and m[12] drops by 0.005.
  m[12] -= 0.5f * m[0];
  m[13] -= s * m[5];
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipped) {
  Matrix4x4f m = OrthoForRect(rect);
  ApplyHalfTexelOffset(flipped, m, IsBoundToBackBuffer(device));
  device.SetProjectionMatrix(m);
  if (setIdentityView) device.SetViewMatrix(Matrix4x4f::identity);
}

void SetFullScreenPixelMatrix(GfxDevice& device) {
  int32_t width = 0, height = 0;
  GetCameraServices().GetScreenSize(width, height);
  const Rectf screen(0.0f, 0.0f, float(width), float(height));
  device.SetViewport(RectfToRectInt(screen));
  LoadPixelMatrix(screen, device, true, false);
}

RectInt RectfToRectInt(const Rectf& rect) {
  // floor(v + 0.5) as truncation, one step down for negative sums (the stored rounding).
  const auto roundHalfUp = [](float v) {
    float shifted = v + 0.5f;
    // Truncation rounds toward zero, so negative sums are lowered first: -1.7 becomes -1.2, then
    // about -2.2, and gives -2 where plain truncation would give -1.
    if (shifted < 0.0f) shifted -= 0.99999994f;
    return TruncateSigned(shifted);
  };
  RectInt result;
  result.x = roundHalfUp(rect.x);
  result.y = roundHalfUp(rect.y);
  // The right edge is rounded and the left one subtracted, rather than rounding the width, so
  // adjoining rectangles meet without a gap. With x 10.4 and width 5.2, the edges are 10 and 16
  // and the width is 6.
  result.width = TruncateUnsigned(rect.x + rect.width + 0.5f) - result.x;
  result.height = TruncateUnsigned(rect.y + rect.height + 0.5f) - result.y;
  return result;
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect) {
  RectInt viewport = RectfToRectInt(rect);
  // The device adjustment works on whole pixels, so it follows the rounding.
  AdjustRectForDevice(device, viewport);
  device.SetViewport(viewport);
}

// Adds each of the first three rows to the fourth and subtracts it, giving a pair of opposite
// planes per axis. Normals point inward: a point is inside when its dot product with the normal
// plus the distance is not negative.
void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6]) {
  const Vector4f row0 = m.GetRow(0), row1 = m.GetRow(1), row2 = m.GetRow(2), row3 = m.GetRow(3);
  const Vector4f sums[6] = {row3 + row0, row3 - row0, row3 + row1, row3 - row1, row3 + row2, row3 - row2};
  for (int i = 0; i < 6; ++i) {
    Plane plane(sums[i].x, sums[i].y, sums[i].z, sums[i].w);
    const float length = Magnitude(plane.normal);
    // Dividing the distance along with the normal makes it a true length. A plane with a zero
    // normal is stored as it is, which avoids dividing by zero.
    if (length > 0.0f) {
      plane.normal = plane.normal / length;
      plane.distance /= length;
    }
    planes[i] = plane;
  }
}

void UpdateDeviceFrustumPlanes(GfxDevice& device) {
  // Including the view matrix puts the extracted planes in world space.
  const Matrix4x4f viewProjection = device.GetDeviceProjectionMatrix() * device.GetViewMatrix();
  Plane planes[6];
  ExtractFrustumPlanes(viewProjection, planes);
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  for (int i = 0; i < 6; ++i)
    values.SetVectorParam(kShaderVecCameraWorldClipPlanes0 + i,
                          Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}
