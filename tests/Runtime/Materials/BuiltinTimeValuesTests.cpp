/*
 * Pins the numbers that one call to SetBuiltinTimeAndColorSpaceValues writes into a parameter
 * block, for fixed clocks and for both colour spaces. The clocks come from a query function and
 * the colour space from a global setting, so each case installs its inputs through a scope object
 * that undoes them when it ends. The scope has to exist before the call, because the values are
 * computed then and only read back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Materials/BuiltinTimeValues.h"
#include "Runtime/ShaderValues/ColorSpace.h"

namespace {
ShaderFrameTimes s_Times;
ShaderFrameTimes Times() { return s_Times; }

// Installs the settable clocks above for one case.
struct FrameTimesScope {
  // The times live in one static because the query is a plain function pointer and cannot carry
  // state. A second scope opened inside the first would overwrite them.
  explicit FrameTimesScope(ShaderFrameTimes times) {
    s_Times = times;
    SetShaderFrameTimesQuery(&Times);
  }
  ~FrameTimesScope() { SetShaderFrameTimesQuery(nullptr); }
};
struct ColorSpaceScope {
  // The member initialiser runs before the constructor body, so this holds the space that was
  // active before the change.
  ColorSpace previous = GetActiveColorSpace();
  explicit ColorSpaceScope(ColorSpace space) { SetActiveColorSpace(space); }
  ~ColorSpaceScope() { SetActiveColorSpace(previous); }
};
}  // namespace

TEST(BuiltinTimeValues, TimeVectorsFollowTheGivenOrCurrentTime) {
  FrameTimesScope clocks({10.0, 0.0f, 1.0f});
  BuiltinShaderParamValues block;
  // A negative time asks for the clock's own time, here 10: 10/20 = 0.5, then 10, 2 x 10 and 3 x
  // 10.
  SetBuiltinTimeAndColorSpaceValues(block, -1.0f);
  EXPECT_EQ(block.GetVectorParam(kShaderVecTime), Vector4f(0.5f, 10, 20, 30));
  // Delta times are clamped into 0.005 .. 0.2.
  const Vector4f dt = block.GetVectorParam(kShaderVecDeltaTime);
  // The delta of 0 is raised to 0.005, which also keeps its reciprocal in y finite at 200. The
  // third clock value of 1 is lowered to 0.2, with reciprocal 5.
  EXPECT_FLOAT_EQ(dt.x, 0.005f);
  EXPECT_FLOAT_EQ(dt.y, 200.0f);
  EXPECT_FLOAT_EQ(dt.z, 0.2f);
  EXPECT_FLOAT_EQ(dt.w, 5.0f);

  // A time of zero or more replaces the clock's 10. The sine's x takes an eighth of it (4/8 =
  // 0.5), the cosine's w the whole, and the last vector runs from 4 to 4 x 4 = 16, each wrapped at
  // pi.
  SetBuiltinTimeAndColorSpaceValues(block, 4.0f);
  EXPECT_EQ(block.GetVectorParam(kShaderVecTime).y, 4.0f);
  EXPECT_FLOAT_EQ(block.GetVectorParam(kShaderVecSinTime).x, std::sin(0.5f));
  EXPECT_FLOAT_EQ(block.GetVectorParam(kShaderVecCosTime).w, std::cos(4.0f));
  EXPECT_FLOAT_EQ(block.GetVectorParam(kShaderVecPiTime).x, std::fmod(4.0f, 3.1415927f));
  EXPECT_FLOAT_EQ(block.GetVectorParam(kShaderVecPiTime).w, std::fmod(16.0f, 3.1415927f));
}

TEST(BuiltinTimeValues, ColourSpaceConstantsFollowTheActiveSpace) {
  BuiltinShaderParamValues block;
  {
    ColorSpaceScope linear(kLinearColorSpace);
    SetBuiltinTimeAndColorSpaceValues(block, 0.0f);
    // Mid grey 0.5 converted from sRGB to linear is about 0.214; the alpha is not converted and
    // stays 0.5.
    EXPECT_EQ(block.GetVectorParam(kShaderVecColorSpaceGrey), Vector4f(0.21404114f, 0.21404114f, 0.21404114f, 0.5f));
    EXPECT_EQ(block.GetVectorParam(kShaderVecColorSpaceDielectricSpec).x, 0.039999984f);
    EXPECT_EQ(block.GetVectorParam(kShaderVecColorSpaceLuminance).w, 1.0f);
  }
  ColorSpaceScope gamma(kGammaColorSpace);
  SetBuiltinTimeAndColorSpaceValues(block, 0.0f);
  EXPECT_EQ(block.GetVectorParam(kShaderVecColorSpaceDouble), Vector4f(2, 2, 2, 2));
  // The w component tells the spaces apart: 0 here, 1 in the linear case above.
  EXPECT_EQ(block.GetVectorParam(kShaderVecColorSpaceLuminance), Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
  EXPECT_FLOAT_EQ(block.GetVectorParam(kShaderVecColorSpaceDielectricSpec).w, 1.0f - 0.2209163f);
}
