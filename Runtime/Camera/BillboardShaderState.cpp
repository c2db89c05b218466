/*
 * Works out the horizontal directions billboards are turned by and writes them, with the viewer
 * position and heading, into the device's built-in shader values, along with one keyword. The
 * keyword's index is made by a start-up callback and dropped by the shutdown one, so the setter
 * and the saver belong between the two. A saver copies the three vectors and the keyword state on
 * construction, sends changes through the same setter, and writes the copies back on destruction.
 * The setter does not ask the pluggable face-camera query itself; it takes the choice as a flag.
 */
#include "Runtime/Camera/BillboardShaderState.h"

#include <cmath>

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

namespace {
int32_t s_FaceCameraPosKeyword = -1;
BillboardFaceCameraQuery s_FaceCameraQuery = nullptr;

// Property ids of the billboard values the billboard renderer would set.
struct BillboardPropertyIds {
  // Five single names and sixteen numbered texture-coordinate names make 21. The count sizes both
  // arrays, so adding a name means raising it too.
  static constexpr int kCount = 21;
  int32_t ids[kCount];
  BillboardPropertyIds() {
    static const char* const kNames[kCount] = {"velto_BillboardTangent",
                                               "velto_BillboardNormal",
                                               "velto_BillboardCameraParams",
                                               "velto_BillboardInfo",
                                               "velto_BillboardSize",
                                               "velto_BillboardImageTexCoords0",
                                               "velto_BillboardImageTexCoords1",
                                               "velto_BillboardImageTexCoords2",
                                               "velto_BillboardImageTexCoords3",
                                               "velto_BillboardImageTexCoords4",
                                               "velto_BillboardImageTexCoords5",
                                               "velto_BillboardImageTexCoords6",
                                               "velto_BillboardImageTexCoords7",
                                               "velto_BillboardImageTexCoords8",
                                               "velto_BillboardImageTexCoords9",
                                               "velto_BillboardImageTexCoords10",
                                               "velto_BillboardImageTexCoords11",
                                               "velto_BillboardImageTexCoords12",
                                               "velto_BillboardImageTexCoords13",
                                               "velto_BillboardImageTexCoords14",
                                               "velto_BillboardImageTexCoords15"};
    for (int i = 0; i < kCount; ++i) {
      // Slot i belongs to name i, so the order of the names fixes which id each index holds.
      ids[i] = -1;
      FastPropertyName::Init(ids[i], kNames[i]);
    }
  }
};
const BillboardPropertyIds s_BillboardPropertyIds;

void StartBillboards(void*) { s_FaceCameraPosKeyword = ShaderKeywords::GetOrCreate("BILLBOARD_FACE_CAMERA_POS"); }
void StopBillboards(void*) { s_FaceCameraPosKeyword = -1; }
const StartupCallbackRegistration s_BillboardRegistration(&StartBillboards, &StopBillboards);
}  // namespace

int32_t GetBillboardFaceCameraPosKeyword() { return s_FaceCameraPosKeyword; }

// Only the function pointer is kept. Passing null takes the query out again, and the getter below
// then answers false without calling anything.
void SetBillboardFaceCameraPositionQuery(BillboardFaceCameraQuery query) { s_FaceCameraQuery = query; }
bool GetBillboardFaceCameraPosition() { return s_FaceCameraQuery && s_FaceCameraQuery(); }

float SetBillboardShaderState(ShaderKeywordSet& keywords, GfxDevice& device, bool faceCameraPosition,
                              const Matrix4x4f& cameraMatrix, const Vector3f& viewerPosition) {
  if (faceCameraPosition) {
    keywords.Enable(s_FaceCameraPosKeyword);
  } else {
    keywords.Disable(s_FaceCameraPosKeyword);
  }
  // Only the rotation part of the row is read. With z = (0, 0, 1) the tangent becomes (-1, 0, 0),
  // the normal (0, 0, 1) and the heading atan2(1, 0) = pi/2.
  const Vector3f z(cameraMatrix.Get(2, 0), cameraMatrix.Get(2, 1), cameraMatrix.Get(2, 2));
  // z x (0, 1, 0); with z along the up axis the first row stands in, as it is.
  Vector3f tangent(-z.z, 0.0f, z.x);
  const float lengthSquared = SqrMagnitude(tangent);
  // The limit applies to the squared length, so it stands for a horizontal length of 0.001.
  // Normalising anything shorter would turn rounding noise into an arbitrary direction.
  if (lengthSquared <= 0.000001f) {
    tangent = Vector3f(cameraMatrix.Get(0, 0), cameraMatrix.Get(0, 1), cameraMatrix.Get(0, 2));
  } else {
    tangent = tangent / std::sqrt(lengthSquared);
  }
  // (0, 1, 0) x T.
  Vector3f normal(tangent.z, 0.0f, -tangent.x);
  const float normalLength = Magnitude(normal);
  // A tangent taken from the first row may have a y part, which the normal drops, so the normal
  // can be shorter than 1 and needs its own scaling. A zero normal stays zero instead of becoming
  // NaN.
  if (normalLength > 0.0f) normal = normal / normalLength;
  float heading = std::atan2(-tangent.x, tangent.z);
  // atan2 answers between -pi and pi, and a full turn is added to the negative half: tangent (1,
  // 0, 0) gives -pi/2, then 3 pi/2.
  if (heading < 0.0f) heading += 2.0f * float(M_PI);

  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  values.SetVectorParam(kShaderVecBillboardTangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
  values.SetVectorParam(kShaderVecBillboardNormal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
  values.SetVectorParam(kShaderVecBillboardCameraParams,
                        Vector4f(viewerPosition.x, viewerPosition.y, viewerPosition.z, heading));
  return heading;
}

BillboardStateSaver::BillboardStateSaver(ShaderKeywordSet& keywords, GfxDevice& device)
    : m_Keywords(&keywords), m_Device(&device) {
  const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  m_Tangent = values.GetVectorParam(kShaderVecBillboardTangent);
  m_Normal = values.GetVectorParam(kShaderVecBillboardNormal);
  m_CameraParams = values.GetVectorParam(kShaderVecBillboardCameraParams);
  m_KeywordSet = keywords.IsEnabled(s_FaceCameraPosKeyword);
}

// May be called repeatedly: the saved values date from construction, so the destructor still
// returns to the state before the first call.
void BillboardStateSaver::Set(bool faceCameraPosition, const Matrix4x4f& matrix, const Vector3f& position) {
  SetBillboardShaderState(*m_Keywords, *m_Device, faceCameraPosition, matrix, position);
  m_Modified = true;
}

BillboardStateSaver::~BillboardStateSaver() {
  // Without a Set nothing is written back, so changes made elsewhere in the meantime stay. The
  // saver holds plain pointers, so the keyword set and the device must outlive it.
  if (!m_Modified) return;
  if (m_KeywordSet) {
    m_Keywords->Enable(s_FaceCameraPosKeyword);
  } else {
    m_Keywords->Disable(s_FaceCameraPosKeyword);
  }
  BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
  values.SetVectorParam(kShaderVecBillboardTangent, m_Tangent);
  values.SetVectorParam(kShaderVecBillboardNormal, m_Normal);
  values.SetVectorParam(kShaderVecBillboardCameraParams, m_CameraParams);
}
