/*
 * Tests GPU programs from choosing a type to filling in parameters. The first part checks which
 * program types a renderer and capability level accept, how creation reaches the registered
 * factories, and how shader source is split into sections. The second part adds parameters by
 * name, then has PrepareValues write them into a byte block and reads that block back piece by
 * piece. A block holds values, then textures, then buffers, so a reader must consume the parts in
 * that order. Factories and capabilities are process-wide state, which is why scopes or explicit
 * resets surround their use.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "tests/Runtime/GfxDevice/DefaultTextureTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

// A null device that reports another renderer, with the capability level of that device.
struct RendererScope {
  // The level and compatibility flags are written after InitNullDeviceCaps, because it fills the
  // same record. The device is made last, so it finds the finished capabilities.
  RendererScope(RendererType renderer, int level, bool es3Compat = false, bool es31Compat = false) {
    struct Device : GfxDeviceNull {
      explicit Device(RendererType r) { SetRendererType(r); }
    };
    LogCapture quiet;
    GpuCapabilities& caps = GetGpuCapabilities();
    InitNullDeviceCaps(caps);
    caps.glesLevel = level;
    caps.hasES3Compatibility = es3Compat;
    caps.hasES31Compatibility = es31Compat;
    SetMainGfxDevice(NewWithLabel<Device>(kMemGfxDevice, renderer));
  }
  ~RendererScope() { DestroyMainGfxDevice(); }
};

// Keeps the type it was created with, so a test can tell which request reached the factory.
class TestProgram : public GpuProgram {
 public:
  explicit TestProgram(int32_t type) : type(type) {
    m_StageKind = type == kGpuProgramMetalVS ? kGpuProgramStageVertex : kGpuProgramStageAll;
  }
  int32_t type;
};

int g_FactoryCalls = 0;
GpuProgram* TestFactory(int32_t type, const char*, size_t, CreateGpuProgramOutput&) {
  // The count separates a request that was refused before the factory from one that the factory
  // answered.
  ++g_FactoryCalls;
  return NewWithLabel<TestProgram>(kMemGfxDevice, type);
}

const char kUnrecognised[] =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader "
    "asset from "
    "an old Velto version.";

}  // namespace

TEST(GpuProgram, ProgramTypesAreUsedOrSkippedByDeviceAndLevel) {
  // The level goes into glesLevel, which serves both OpenGL ES and desktop OpenGL. Neighbouring
  // rows mark the limits: the ES 3.1 AEP type is skipped at level 3 and used at 4, and the desktop
  // 4.3 type is skipped at 9 and used at 11.
  struct Case {
    RendererType renderer;
    int level;
    bool es3Compat;
    int32_t type;
    int skipped;
  };
  const Case cases[] = {
      {kRendererOpenGLES3, 2, false, kGpuProgramGLES, 0},  // ES 3.0 runs ES 2.0 programs
      {kRendererOpenGLES3, 2, false, kGpuProgramGLES3, 0},
      {kRendererOpenGLES3, 2, false, kGpuProgramGLES31, 1},
      {kRendererOpenGLES3, 2, false, kGpuProgramGLCore32, 1},
      {kRendererOpenGLES3, 2, false, kGpuProgramMetalVS, 1},
      {kRendererOpenGLES3, 4, false, kGpuProgramGLES31AEP, 0},
      {kRendererOpenGLES3, 3, false, kGpuProgramGLES31AEP, 1},
      {kRendererOpenGLES2, 1, false, kGpuProgramGLES3, 1},
      {kRendererOpenGLCore, 9, false, kGpuProgramGLES3, 1},  // desktop 4.1 without ES 3 compatibility
      {kRendererOpenGLCore, 9, true, kGpuProgramGLES3, 0},
      {kRendererOpenGLCore, 9, false, kGpuProgramGLES, 1},
      {kRendererOpenGLCore, 9, false, kGpuProgramGLCore41, 0},
      {kRendererOpenGLCore, 9, false, kGpuProgramGLCore43, 1},
      {kRendererOpenGLCore, 11, false, kGpuProgramGLCore43, 0},
      {kRendererMetal, 0, false, kGpuProgramMetalFS, 0},
      {kRendererMetal, 0, false, kGpuProgramGLES, 1},
      {kRendererMetal, 0, false, 1, 1},
      {kRendererMetal, 0, false, 12, 1},
      {kRendererMetal, 0, false, 30, 0},  // unknown types are not skipped: creation refuses them
      {kRendererNull, 0, false, kGpuProgramMetalVS, 0},
      {kRendererNull, 0, false, 12, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own device, destroyed at the end of the pass, so the main device is free
    // for the next renderer.
    RendererScope scope(c.renderer, c.level, c.es3Compat);
    EXPECT_EQ(IsGpuProgramTypeSkipped(c.type), c.skipped)
        << "renderer " << c.renderer << " level " << c.level << " type " << c.type;
  }
}

TEST(GpuProgram, CreationRefusesUnusableTypesSilentlyAndUnknownTypesWithTheTypeError) {
  // Both factories are registered before anything is created. A null program below then means that
  // the type was refused and not that no factory was there.
  SetGpuProgramFactory(kGpuProgramFactoryGLSL, &TestFactory);
  SetGpuProgramFactory(kGpuProgramFactoryMetal, &TestFactory);
  CreateGpuProgramOutput output;
  {
    NullDeviceScope device;
    LogCapture capture;
    // The null device does not count these types as skipped, as the table above shows for 12, yet
    // creation still gives no program. It does so without a log line or a factory call.
    for (int32_t type : {1, 2, 5, 8, 12, 23, 24}) EXPECT_EQ(device->CreateGpuProgram(type, "", 0, 0, output), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(g_FactoryCalls, 0);
    // These types belong to no known program kind, so each one logs the type error once, three in
    // all.
    for (int32_t type : {0, 25, 30}) EXPECT_EQ(device->CreateGpuProgram(type, "", 0, 0, output), nullptr);
    EXPECT_EQ(capture.Count(kUnrecognised), 3u);
  }
  {
    RendererScope scope(kRendererOpenGLES3, 2);
    GpuProgram* program = GetMainGfxDevice()->CreateGpuProgram(kGpuProgramGLES3, "", 0, 0, output);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(static_cast<TestProgram*>(program)->type, kGpuProgramGLES3);
    EXPECT_TRUE(program->IsSupported());
    GetMainGfxDevice()->DestroyGpuProgram(program);
    // Level 2 stops short of ES 3.1, so the type is turned away before the factory is asked.
    EXPECT_EQ(GetMainGfxDevice()->CreateGpuProgram(kGpuProgramGLES31, "", 0, 0, output), nullptr);
  }
  {
    RendererScope scope(kRendererMetal, 0);
    // This goes through the free function and not the device, and must reach the Metal factory
    // just the same.
    GpuProgram* program = CreateGpuProgramOfType(kGpuProgramMetalVS, "", 0, output);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetStageKind(), kGpuProgramStageVertex);
    GetMainGfxDevice()->DestroyGpuProgram(program);
  }
  // One call for the ES 3 program and one for the Metal vertex program. The refused requests added
  // none.
  EXPECT_EQ(g_FactoryCalls, 2);
  SetGpuProgramFactory(kGpuProgramFactoryGLSL, nullptr);
  SetGpuProgramFactory(kGpuProgramFactoryMetal, nullptr);
}

TEST(GpuProgram, DefinedSectionKeepsNestedBlocksAndHandsBackTheRest) {
  // The VERTEXB block comes first to show that a keyword must match as a whole word. The inner #if
  // shows that nesting is counted, as its #endif would otherwise close the section early.
  const std::string source =
      "#version 300 es\n"
      "#ifdef VERTEXB\nnot this\n#endif\n"
      "#ifdef VERTEX\n"
      "in vec4 p;\n"
      "#if defined(X)\n"
      "float x;\n"
      "#endif\n"
      "void main() {}\n"
      "#endif\n"
      "tail\n";
  CoreString rest;
  CoreString section = ExtractDefinedSection("VERTEX", source, &rest);
  // The section starts right after the keyword, so it keeps the line break that ended the #ifdef
  // line.
  EXPECT_EQ(std::string(section.c_str()), "\nin vec4 p;\n#if defined(X)\nfloat x;\n#endif\nvoid main() {}\n");
  // The line break after the closing #endif stays in the remainder, which leaves an empty line
  // where the section was.
  EXPECT_EQ(std::string(rest.c_str()), "#version 300 es\n#ifdef VERTEXB\nnot this\n#endif\n\ntail\n");

  CoreString fragmentRest;
  // When the keyword is absent the result is empty and the remainder is the full source, so
  // callers can go on with the remainder in either case.
  EXPECT_TRUE(ExtractDefinedSection("FRAGMENT", source, &fragmentRest).empty());
  EXPECT_EQ(std::string(fragmentRest.c_str()), source);
}

TEST(GpuProgram, DefinedSectionsOfOneKeywordAreJoined) {
  CoreString rest;
  CoreString sections =
      ExtractDefinedSection("FRAGMENT", "a\n#ifdef FRAGMENT\nb\n#endif\nc\n#ifdef FRAGMENT\td\n#endif\n", &rest);
  // The second section follows its keyword with a tab, which ends the word as a line break does.
  // The parts are joined in source order with nothing put between them.
  EXPECT_EQ(std::string(sections.c_str()), "\nb\n\td\n");
  EXPECT_EQ(std::string(rest.c_str()), "a\n\nc\n\n");
  // An unmatched section ends the search; nothing is lost.
  CoreString unmatchedRest;
  EXPECT_TRUE(ExtractDefinedSection("VERTEX", "x\n#ifdef VERTEX\ny\n", &unmatchedRest).empty());
  EXPECT_EQ(std::string(unmatchedRest.c_str()), "x\n#ifdef VERTEX\ny\n");
}

TEST(GpuProgram, ArrayElementNamesEndInZeroIndexOrHaveSeveralElements) {
  bool zeroIndex = false;
  EXPECT_TRUE(IsArrayElementName("_Colors[0]", 10, 1, &zeroIndex));
  EXPECT_TRUE(zeroIndex);
  // Several elements are enough to make an array, even without a suffix. The flag was true from
  // the call before, so this also shows that it is written back to false.
  EXPECT_TRUE(IsArrayElementName("_Colors", 7, 4, &zeroIndex));
  EXPECT_FALSE(zeroIndex);
  // The suffix needs a name in front of it, so a bare index is not an array element.
  EXPECT_FALSE(IsArrayElementName("[0]", 3, 1, &zeroIndex));
  EXPECT_FALSE(IsArrayElementName("_Color", 6, 1, nullptr));
}

TEST(GpuProgramParameters, MakeReadySortsByNameAndIndexesEveryList) {
  GpuProgramParameters params;
  UsedPropertyNames used(kMemDefault);
  // The id of _ParamB is requested first to make it the smaller one. Sorting by id then differs
  // both from alphabetical order and from the order in which the parameters are added.
  int32_t b = GetShaderPropertyId("_ParamB");
  int32_t a = GetShaderPropertyId("_ParamA");
  ASSERT_LT(b, a);
  params.AddValueParam("_ParamA", 3, kShaderParamFloat, 4, -1, &used);
  params.AddValueParam("_ParamB", 7, kShaderParamFloat, 4, -1, &used);
  int32_t cb = params.AddConstantBuffer(GetShaderPropertyId("Globals"), 64);
  params.AddValueParam("_Time", 16, kShaderParamFloat, 4, cb, &used);
  EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateChanged);
  params.MakeReady();
  EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateReady);
  ASSERT_EQ(params.GetValueParams().size(), 2u);
  EXPECT_EQ(params.GetValueParams()[0].nameId, b);
  const dynamic_array<uint64_t>& keys = params.GetNameIndex();
  ASSERT_EQ(keys.size(), 3u);
  // A key packs the name id into bits 0 to 31, the constant buffer into bits 32 to 47 and the
  // position in its list into bits 48 to 63. 0xFFFF stands for no buffer. Positions are those
  // after sorting: _ParamA was added first but has position 1.
  EXPECT_EQ(keys[0], uint64_t(uint32_t(b)) | (uint64_t(0xFFFF) << 32) | (uint64_t(0) << 48));
  EXPECT_EQ(keys[1], uint64_t(uint32_t(a)) | (uint64_t(0xFFFF) << 32) | (uint64_t(1) << 48));
  // _Time is the first value of its constant buffer, so its position is 0 and the top bits stay
  // clear.
  EXPECT_EQ(keys[2], uint64_t(uint32_t(MakeBuiltinVectorId(kShaderVecTime))) | (uint64_t(cb) << 32));
  // Only ordinary names are kept in the shader's sorted used list.
  EXPECT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0], b);
  EXPECT_EQ(used[1], a);
}

// The matrix's block is known by name id and size together: a 64 KiB block keeps its size
// and name ids that differ only in high bits stay apart.
TEST(GpuProgramParameters, PerObjectMatrixBlocksKeepNameAndSizeApart) {
  struct Case {
    int32_t nameA, sizeA, nameB, sizeB;
  };
  const Case cases[] = {
      {1, 65536, 1, 0},      // a 16-bit size field would read 64 KiB as 0
      {0, 65536, 1, 0},      // ... and as name 1
      {0x10005, 16, 5, 16},  // a 16-bit name field would merge these
      {7, 0x20000, 7, 0x10000},
  };
  for (const Case& c : cases) {
    GpuProgramParameters params;
    const int32_t a = params.AddConstantBuffer(c.nameA, c.sizeA);
    const int32_t b = params.AddConstantBuffer(c.nameB, c.sizeB);
    params.AddMatrixParam(0, kShaderParamFloat, "_Object2World", 4, 4, a, nullptr);
    params.AddMatrixParam(0, kShaderParamFloat, "_World2Object", 4, 4, b, nullptr);
    const ObjectMatrixParam* table = params.GetObjectMatrixParams();
    const uint64_t keyA = table[kShaderMatObject2World].constantBuffer;
    const uint64_t keyB = table[kShaderMatWorld2Object].constantBuffer;
    EXPECT_NE(keyA, keyB) << c.nameA << "/" << c.sizeA;
    EXPECT_EQ(keyA, MakeConstantBufferKey(c.nameA, c.sizeA));
    // The size fills the upper 32 bits and the name id the lower 32. Name 1 with 65536 bytes gives
    // 0x0001000000000001, while name 1 with size 0 gives just 1.
    EXPECT_EQ(uint32_t(keyA >> 32), uint32_t(c.sizeA));
    EXPECT_EQ(uint32_t(keyA), uint32_t(c.nameA));
  }
}

TEST(GpuProgramParameters, PerObjectMatricesGoToTheirOwnTable) {
  GpuProgramParameters params;
  int32_t cb = params.AddConstantBuffer(5, 256);
  params.AddMatrixParam(64, kShaderParamFloat, "_Object2World", 4, 4, cb, nullptr);
  params.AddMatrixParam(0, kShaderParamFloat, "glstate_matrix_mvp", 4, 4, -1, nullptr);
  params.AddMatrixParam(8, kShaderParamFloat, "_MyMatrix", 4, 4, -1, nullptr);
  const ObjectMatrixParam* table = params.GetObjectMatrixParams();
  EXPECT_EQ(table[kShaderMatObject2World].index, 64);
  EXPECT_EQ(table[kShaderMatObject2World].constantBuffer, MakeConstantBufferKey(5, 256));
  // A matrix outside any constant buffer has key 0. The key cannot tell whether a matrix is used
  // at all; for that the index counts, which is 0 or more here and -1 for the unused entry below.
  EXPECT_EQ(table[kShaderMatObjectMVP].constantBuffer, 0u);
  EXPECT_EQ(table[kShaderMatObjectMVP].index, 0);
  EXPECT_EQ(table[kShaderMatObjectMVP].rowCount, 4);
  EXPECT_EQ(table[kShaderMatWorld2Object].index, -1);
  // _MyMatrix is not one of the per-object names, so it alone ends up among the ordinary values.
  ASSERT_EQ(params.GetValueParams().size(), 1u);
  EXPECT_TRUE(params.GetValueParams()[0].isMatrix);
}

namespace {
// Steps through a prepared block. It copies bytes instead of casting the pointer, so alignment
// does not matter. It knows neither the layout nor the end of the block, so calls have to follow
// the order in which the parts were written.
struct BlockReader {
  const uint8_t* p;
  int32_t Int() {
    int32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  float Float() {
    float v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
};
}  // namespace

TEST(GpuProgramParameters, PreparedBlockTakesValuesInSourceOrderAndRecordsPatches) {
  GpuProgramParameters params;
  params.AddValueParam("_Scale", 1, kShaderParamFloat, 1, -1, nullptr);             // material
  params.AddValueParam("_Tint", 2, kShaderParamFloat, 4, -1, nullptr);              // global
  params.AddValueParam("_LightPos", 3, kShaderParamFloat, 4, -1, nullptr);          // default
  params.AddValueParam("_ProjectionParams", 4, kShaderParamFloat, 4, -1, nullptr);  // built-in
  params.AddValueParam("_Count", 5, kShaderParamInt, 1, -1, nullptr);               // material, integer
  params.AddTextureParam("_MainTex", 0, 1, kTexDim2D, nullptr);
  params.AddTextureParam("white", 2, 3, kTexDim2D, nullptr);

  ShaderPropertySheet material;
  material.SetFloat(GetShaderPropertyId("_Scale"), 2.5f);
  material.SetFloat(GetShaderPropertyId("_Count"), 7.0f);
  material.SetVector(GetShaderPropertyId("_Tint"), Vector4f(9, 9, 9, 9));
  ShaderPropertySheet global;
  global.SetVector(GetShaderPropertyId("_Tint"), Vector4f(1, 2, 3, 4));
  global.SetTextureId(GetShaderPropertyId("_MainTex"), 33, kTexDim2D);
  // Clearing drops the material's _Tint of 9s. The material is searched before the global sheet,
  // so without this the global value checked below would never be used.
  material.Clear();
  material.SetFloat(GetShaderPropertyId("_Scale"), 2.5f);
  material.SetFloat(GetShaderPropertyId("_Count"), 7.0f);
  BuiltinShaderParamValues builtins;
  builtins.SetVectorParam(kShaderVecProjectionParams, Vector4f(1, 0.3f, 100, 0.01f));
  builtins.SetTextureParam(0, TextureID(12), kTexDim2D);

  dynamic_array<uint8_t> block(kMemTempAlloc);
  GpuProgramPatchLists patches;
  bool usesOthers = false;
  // Each name is looked up in the material, then in the global sheet, and built-in names come from
  // the built-in values. A name found nowhere, such as _LightPos, is written as zeros.
  params.PrepareValues(&material, &global, builtins, block, &patches, &usesOthers);
  EXPECT_TRUE(usesOthers);

  // Sorted by name id; collect the values by uniform index.
  BlockReader r{block.data()};
  float values[6][4] = {};
  int32_t intCount = 0;
  // Each value is its uniform index followed by 16 bytes, even for a single number. The order
  // depends on name ids, so the test files values under their index and not by position.
  for (int i = 0; i < 5; ++i) {
    int32_t index = r.Int();
    ASSERT_GE(index, 1);
    ASSERT_LE(index, 5);
    if (index == 5) {
      // The sheet holds the float 7.0, but the block must hold the integer 7, since the parameter
      // was declared as an integer. The 12 bytes after it are padding.
      intCount = r.Int();
      r.p += 12;
      continue;
    }
    for (float& f : values[index]) f = r.Float();
  }
  // An index of -1 closes the list of values.
  EXPECT_EQ(r.Int(), -1);
  EXPECT_EQ(values[1][0], 2.5f);
  EXPECT_EQ(values[1][1], 0.0f);
  EXPECT_EQ(values[2][3], 4.0f);
  EXPECT_EQ(values[3][0], 0.0f);
  EXPECT_FLOAT_EQ(values[4][1], 0.3f);
  EXPECT_EQ(intCount, 7);
  // Textures have a count in front and no closing mark, unlike the values before them and the
  // buffers after them.
  ASSERT_EQ(r.Int(), 2);  // textures
  GfxTextureBinding bindings[2];
  std::memcpy(bindings, r.p, sizeof(bindings));
  r.p += sizeof(bindings);
  EXPECT_EQ(bindings[0].textureUnit, 0);
  EXPECT_EQ(bindings[0].samplerSlot, 1);
  EXPECT_EQ(bindings[0].texture.m_ID, 33);
  EXPECT_EQ(bindings[1].textureUnit, 2);
  EXPECT_EQ(bindings[1].texture.m_ID, 12);
  EXPECT_EQ(r.Int(), -1);
  // Landing exactly on the end shows that no part is larger than this layout allows.
  EXPECT_EQ(r.p, block.data() + block.size());

  // Everything not from the material sheet is patchable.
  EXPECT_EQ(patches.floats.size(), 0u);
  // _Tint, _LightPos and _ProjectionParams. Both scalars came from the material, so the list of
  // floats is empty.
  ASSERT_EQ(patches.vectors.size(), 3u);
  ASSERT_EQ(patches.textures.size(), 2u);
  EXPECT_EQ(patches.textures[1].patch.nameId, int32_t(0xC0000000u));
  EXPECT_EQ(patches.textures[1].patch.source, 2);
  for (const GpuProgramPatch& patch : patches.vectors) {
    float first;
    // The offset leads to the value itself, past its index, so a patch can overwrite it in place.
    // Source -1 marks a value that was found nowhere and is 0; the other two vectors start with 1.
    std::memcpy(&first, block.data() + patch.byteOffset, 4);
    EXPECT_EQ(first, patch.source == -1 ? 0.0f : 1.0f) << patch.source;
  }

  // From one sheet only what it holds is written.
  params.PrepareValuesFromSheet(material, block);
  BlockReader s{block.data()};
  int32_t firstIndex = s.Int();
  EXPECT_TRUE(firstIndex == 1 || firstIndex == 5);
  s.p += 16;
  int32_t secondIndex = s.Int();
  EXPECT_TRUE(secondIndex == 1 || secondIndex == 5);
  s.p += 16;
  EXPECT_EQ(s.Int(), -1);
  EXPECT_EQ(s.Int(), 0);  // no textures
  EXPECT_EQ(s.Int(), -1);
}

TEST(GpuProgramParameters, MatricesAndArraysTakeSixtyFourBytes) {
  GpuProgramParameters params;
  params.AddMatrixParam(1, kShaderParamFloat, "_Proj", 4, 4, -1, nullptr);
  params.AddValueParam("_Array[0]", 2, kShaderParamFloat, 4, -1, nullptr, 4);
  // The [0] suffix is cut off before the name is looked up, so a sheet can set the array by its
  // plain name.
  EXPECT_EQ(params.GetValueParams()[1].nameId, GetShaderPropertyId("_Array"));
  ShaderPropertySheet material;
  Matrix4x4f m;
  m.SetTranslate(Vector3f(1, 2, 3));
  material.SetMatrix(GetShaderPropertyId("_Proj"), m);
  dynamic_array<uint8_t> block(kMemTempAlloc);
  params.PrepareValues(&material, nullptr, BuiltinShaderParamValues(), block, nullptr, nullptr);
  // Each value is a 4-byte index and 64 bytes: a 4 x 4 matrix, or four vectors of four floats. The
  // array takes its space although no sheet has it. The last three 4s are the end of values, the
  // texture count and the end of buffers, for 148 bytes in total.
  EXPECT_EQ(block.size(), size_t(2 * (4 + 64) + 4 + 4 + 4));
}

TEST(GpuProgramParameters, TextureBindingsOfABlockReachTheDevice) {
  NullDeviceScope device;
  uint8_t block[4 + 2 * sizeof(GfxTextureBinding)];
  int32_t count = 2;
  GfxTextureBinding bindings[2];
  bindings[0].texture = TextureID(20);
  bindings[1].textureUnit = 1;
  std::memcpy(block, &count, 4);
  std::memcpy(block + 4, bindings, sizeof(bindings));
  // The result points just past the bindings, which is where the reader of the next part has to
  // continue.
  EXPECT_EQ(ApplyTextureBindings(block, *device, kShaderStageFragment), block + sizeof(block));
  int32_t none = 0;
  // A count of zero still takes up its own four bytes, so the pointer moves by 4 and no binding is
  // read.
  EXPECT_EQ(ApplyTextureBindings(reinterpret_cast<const uint8_t*>(&none), *device, kShaderStageFragment),
            reinterpret_cast<const uint8_t*>(&none) + 4);
}

TEST(GpuProgramParameters, GLBuffersAreIndexedByBinding) {
  RendererScope scope(kRendererOpenGLES3, 3);
  GpuProgramParameters params;
  params.AddBufferParam("_Particles", 2, 0, 0, nullptr);
  // On this renderer the position in the list is the binding number. Binding 2 therefore makes a
  // list of three, and the gaps are marked with name -1.
  ASSERT_EQ(params.GetBufferParams().size(), 3u);
  EXPECT_EQ(params.GetBufferParams()[0].nameId, -1);
  EXPECT_EQ(params.GetBufferParams()[2].nameId, GetShaderPropertyId("_Particles"));
  ShaderPropertySheet material;
  material.SetBuffer(GetShaderPropertyId("_Particles"), 9);
  dynamic_array<uint8_t> block(kMemTempAlloc);
  params.PrepareValues(&material, nullptr, block, nullptr, nullptr);
  BlockReader r{block.data()};
  EXPECT_EQ(r.Int(), -1);  // no values
  EXPECT_EQ(r.Int(), 0);   // no textures
  // The unused positions 0 and 1 are left out of the block, so the stored position is needed to
  // know where buffer 9 goes.
  EXPECT_EQ(r.Int(), 2);   // the buffer's position in the list
  EXPECT_EQ(r.Int(), 9);
  EXPECT_EQ(r.Int(), -1);
}

TEST(GpuProgramParameters, UnboundTexturesBindTheDefaultTextureOfTheSamplerDimension) {
  StandInDefaultTexturesScope defaults;
  GpuProgramParameters params;
  params.AddTextureParam("_Missing2D", 0, 0, kTexDim2D, nullptr);
  params.AddTextureParam("_MissingCube", 1, 1, kTexDimCube, nullptr);
  params.AddTextureParam("_Missing3D", 2, 2, kTexDim3D, nullptr);
  params.AddTextureParam("_EmptyCube", 3, 3, kTexDimAny, nullptr);  // in the sheet without a texture
  params.AddTextureParam("_Bound", 4, 4, kTexDim2D, nullptr);
  ShaderPropertySheet material;
  // The parameter accepts any dimension, so it cannot choose a default itself. The sheet's entry
  // says cube, and that leads to the cube default 104.
  material.SetTextureId(GetShaderPropertyId("_EmptyCube"), 0, kTexDimCube);
  material.SetTextureId(GetShaderPropertyId("_Bound"), 7, kTexDim2D);
  dynamic_array<uint8_t> block(kMemTempAlloc);
  params.PrepareValues(&material, nullptr, BuiltinShaderParamValues(), block, nullptr, nullptr);

  BlockReader r{block.data()};
  EXPECT_EQ(r.Int(), -1);  // no values
  ASSERT_EQ(r.Int(), 5);
  const int32_t expected[5] = {102, 104, 103, 104, 7};  // by texture unit
  for (int i = 0; i < 5; ++i) {
    GfxTextureBinding binding;
    std::memcpy(&binding, r.p, sizeof(binding));
    r.p += sizeof(binding);
    ASSERT_GE(binding.textureUnit, 0);
    ASSERT_LT(binding.textureUnit, 5);
    // Bindings are compared by texture unit, because their order in the block is not the order in
    // which they were added.
    EXPECT_EQ(binding.texture.m_ID, expected[binding.textureUnit]) << binding.textureUnit;
  }
}

// A sheet entry its shader declared with a default ("white", "bump") binds that built-in
// texture while it has none of its own; without such a built-in texture of the sampler's
// dimension, the default texture of the dimension.
TEST(GpuProgramParameters, UnboundDeclaredTexturesBindTheirDeclaredBuiltinTexture) {
  StandInDefaultTexturesScope defaults;
  const struct {
    const char* property;
    const char* declared;
    int32_t dimension;
    int32_t expected;
  } cases[] = {
      {"_MainTex", "white", kTexDim2D, 40},    {"_BumpMap", "bump", kTexDim2D, 47},
      {"_Detail", "black", kTexDim2D, 102},     // no texture in the "black" slot
      {"_Reflect", "white", kTexDimCube, 104},  // "white" is not a cube
      {"_Plain", "", kTexDim2D, 102},
  };
  BuiltinShaderParamValues builtins;
  // Slots 0 and 7 are the only built-in textures filled here. Every other declared name has to
  // fall back to the default of its dimension.
  builtins.SetTextureParam(0, TextureID(40), kTexDim2D);  // "white"
  builtins.SetTextureParam(7, TextureID(47), kTexDim2D);  // "bump"
  GpuProgramParameters params;
  ShaderPropertySheet material;
  for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
    // The row number serves as texture unit and sampler slot, so a binding read back leads
    // straight to the row it came from.
    params.AddTextureParam(cases[i].property, i, i, cases[i].dimension, nullptr);
    ShaderTextureDeclaration declaration;
    declaration.dimension = cases[i].dimension;
    if (*cases[i].declared) declaration.defaultNameId = GetShaderPropertyId(cases[i].declared);
    // This creates the sheet entry from its declaration without giving it a texture, which is the
    // state in which the declared default is used.
    material.AddTexture(GetShaderPropertyId(cases[i].property), &declaration);
  }
  dynamic_array<uint8_t> block(kMemTempAlloc);
  params.PrepareValues(&material, nullptr, builtins, block, nullptr, nullptr);
  BlockReader r{block.data()};
  EXPECT_EQ(r.Int(), -1);  // no values
  ASSERT_EQ(r.Int(), int32_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    GfxTextureBinding binding;
    std::memcpy(&binding, r.p, sizeof(binding));
    r.p += sizeof(binding);
    ASSERT_GE(binding.textureUnit, 0);
    ASSERT_LT(binding.textureUnit, int32_t(std::size(cases)));
    // _MainTex gets 40 and _BumpMap 47 from their slots. _Reflect asks for a cube while slot 0
    // holds a 2D texture, so it gets the cube default 104 and not 40.
    EXPECT_EQ(binding.texture.m_ID, cases[binding.textureUnit].expected) << cases[binding.textureUnit].property;
  }
}
