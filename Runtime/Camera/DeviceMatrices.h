#pragma once
// Device set-up that drawing code shares around passes of its own: saving and restoring the
// device's matrices, orthographic projections over the unit square or a pixel rectangle (with
// the half-texel correction a device may ask for), float rectangles to integer viewports, and
// the six planes of a view-projection matrix, which also feed the device's clip-plane values.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

/// The device's world, view and projection matrices; restored when the state leaves scope.
class DeviceMatrixState {
 public:
  explicit DeviceMatrixState(GfxDevice& device) { Save(device); }
  ~DeviceMatrixState() { Restore(); }
  DeviceMatrixState(const DeviceMatrixState&) = delete;
  DeviceMatrixState& operator=(const DeviceMatrixState&) = delete;

  void Save(GfxDevice& device);
  /// Sets projection, view and world again, in that order, then the device's clip planes.
  void Restore();

  const Matrix4x4f& GetWorldMatrix() const { return m_World; }
  const Matrix4x4f& GetViewMatrix() const { return m_View; }
  const Matrix4x4f& GetProjectionMatrix() const { return m_Projection; }

 private:
  GfxDevice* m_Device = nullptr;
  Matrix4x4f m_World;
  Matrix4x4f m_View;
  Matrix4x4f m_Projection;
};

/// The same for the view and projection matrices only.
class DeviceViewProjectionState {
 public:
  explicit DeviceViewProjectionState(GfxDevice& device) { Save(device); }
  ~DeviceViewProjectionState() { Restore(); }
  DeviceViewProjectionState(const DeviceViewProjectionState&) = delete;
  DeviceViewProjectionState& operator=(const DeviceViewProjectionState&) = delete;

  void Save(GfxDevice& device);
  void Restore();

 private:
  GfxDevice* m_Device = nullptr;
  Matrix4x4f m_View;
  Matrix4x4f m_Projection;
};

/// An orthographic projection over the unit square (shifted by half a texel when the device
/// asks for it and bit 0 of noHalfTexelFlags is clear) and an identity view.
void SetUnitSquareOrthoProjection(uint32_t noHalfTexelFlags, GfxDevice& device, float zNear, float zFar);
/// The projection of OrthoForRect over the rectangle, half-texel corrected; optionally an
/// identity view.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipped);
/// Orthographic projection from x to x + width, y to y + height, near -1 and far 100.
Matrix4x4f OrthoForRect(const Rectf& rect);
/// Moves the projection by half a pixel when the device asks for it (nothing otherwise).
void ApplyHalfTexelOffset(bool flipped, Matrix4x4f& matrix, bool targetIsBackBuffer);
/// A viewport over the whole screen and the pixel matrix over it.
void SetFullScreenPixelMatrix(GfxDevice& device);
/// Rounds x and y to the nearest integer, and the right and top edges toward zero as unsigned
/// numbers, so an edge left of or below 0 becomes 0.
RectInt RectfToRectInt(const Rectf& rect);
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
/// Device-specific adjustment of viewport and scissor rectangles: none on this platform.
inline void AdjustRectForDevice(GfxDevice& /*device*/, RectInt& /*rect*/) {}
/// The left, right, bottom, top, near and far planes of the matrix, normalised (a point p is
/// inside when normal . p + distance >= 0).
void ExtractFrustumPlanes(const Matrix4x4f& matrix, Plane planes[6]);
/// The planes of the device's projection x view into its "velto_CameraWorldClipPlanes0..5".
void UpdateDeviceFrustumPlanes(GfxDevice& device);
