#pragma once
// The viewer values billboards are oriented by in the vertex shader: a horizontal tangent, a
// horizontal normal, the viewer position with its heading, and the keyword choosing whether
// billboards face the camera position or the camera plane. Every camera sets them from its
// matrices when it sets up its rendering; shadow-map rendering sets them for the light through a
// BillboardStateSaver, which puts the camera's back. Main thread.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

class GfxDevice;
struct ShaderKeywordSet;

/// Built-in vector slots of the three values.
constexpr int kShaderVecBillboardNormal = 115;
constexpr int kShaderVecBillboardTangent = 116;
constexpr int kShaderVecBillboardCameraParams = 117;

/// The "BILLBOARD_FACE_CAMERA_POS" keyword's index (made at start-up; -1 before).
int32_t GetBillboardFaceCameraPosKeyword();

/// Sets the keyword by the flag and the three vectors from the matrix's third row and the
/// viewer position; answers the heading (radians, in [0, 2 pi)).
float SetBillboardShaderState(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                              const Matrix4x4f& cameraMatrix, const Vector3f& viewerPosition);

/// The current quality level's choice of facing the camera position (false without one).
using BillboardFaceCameraQuery = bool (*)();
void SetBillboardFaceCameraPositionQuery(BillboardFaceCameraQuery query);
bool GetBillboardFaceCameraPosition();

/// Records the values on construction and restores them on destruction once Set changed them.
class BillboardStateSaver {
 public:
  BillboardStateSaver(ShaderKeywordSet& keywords, GfxDevice& device);
  ~BillboardStateSaver();
  BillboardStateSaver(const BillboardStateSaver&) = delete;
  BillboardStateSaver& operator=(const BillboardStateSaver&) = delete;

  void Set(bool faceCameraPosition, const Matrix4x4f& matrix, const Vector3f& position);

 private:
  ShaderKeywordSet* m_Keywords;
  GfxDevice* m_Device;
  Vector4f m_Tangent, m_Normal, m_CameraParams;
  bool m_KeywordSet;
  bool m_Modified = false;
};
