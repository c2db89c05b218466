// The stencil variant cache over the canvas shader: one shared variant per combination, its
// stencil values and alpha clipping, the counting, and the materials it refuses to vary.
#include <fstream>
#include <sstream>
#include <string>

#include "Managed/Engine/Material.h"
#include "Managed/UI/Rendering/UIStencilMaterialCache.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

/// Everything of the canvas shader's stencil set except the write mask.
constexpr char kNoWriteMaskShader[] =
    "Shader \"Test/NoWriteMask\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} _Stencil (\"s\", Float) = 0 "
    "_StencilOp (\"o\", Float) = 0 _StencilComp (\"c\", Float) = 8 _StencilReadMask (\"r\", Float) = 255 "
    "_ColorMask (\"m\", Float) = 15 } SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } "
    "Program \"fp\" { SubProgram { \"f\" } } } } }";

// Reads a shader from the built-in shader directory in one go. A file that cannot be opened gives
// an empty string, so the failure shows only once the text is used as a shader.
std::string ReadShaderFile(const char* name) {
  std::ifstream in(std::string(VELTO_BUILTIN_SHADERS_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UIStencilCache : public UITest {
 protected:
  void SetUp() override {
    // The cache is static state shared by all cases, and the cases check absolute entry counts, so
    // it is emptied once the base fixture is up.
    UITest::SetUp();
    UIC::UIStencilMaterialCache::ClearAll();
  }
  void TearDown() override {
    // Leftover variants go while the base fixture is still up. Cases may therefore end without
    // releasing what they acquired.
    UIC::UIStencilMaterialCache::ClearAll();
    UITest::TearDown();
  }
  // Builds a native shader from the text, wraps it for the managed side and constructs a managed
  // material over it. The name matters to the cases: it ends up in the variant's name and in the
  // logged refusal.
  VE::Material* MaterialOver(const std::string& text, const char* name) {
    auto* shader =
        static_cast<::Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScriptText(text.data(), text.size());
    auto* material = RuntimeApi::New<VE::Material>(static_cast<VE::Shader*>(GetOrCreateScriptingWrapper(shader)));
    material->set_name(MakeManagedString(name));
    return material;
  }
  /// A material of the canvas shader itself.
  VE::Material* CanvasMaterial(const char* name = "Canvas") {
    return MaterialOver(ReadShaderFile("UI-Default.shader"), name);
  }
  // Reads from the native material behind the wrapper, so a case sees the value that actually
  // arrived there.
  static float Value(VE::Material* material, const char* property) {
    return static_cast<::Material*>(material->NativePointer())->GetFloat(GetShaderPropertyId(property));
  }
  // Compares the keywords by their text, since the native list holds CoreString values.
  static bool HasKeyword(VE::Material* material, const char* keyword) {
    dynamic_array<CoreString> keywords;
    static_cast<::Material*>(material->NativePointer())->GetShaderKeywords(keywords);
    for (const CoreString& k : keywords)
      if (std::string(k.c_str()) == keyword) return true;
    return false;
  }
};

TEST_F(UIStencilCache, TheCanvasShaderCarriesTheStencilSet) {
  VE::Material* base = CanvasMaterial();
  for (const char* property : {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask",
                               "_ColorMask", "_UseUIAlphaClip"})
    EXPECT_TRUE(base->HasPropertyByName(MakeManagedString(property))) << property;
  EXPECT_EQ(Value(base, "_StencilComp"), 8.0f) << "always, so an unmasked graphic passes";
  EXPECT_EQ(Value(base, "_ColorMask"), 15.0f);
  EXPECT_EQ(Value(base, "_StencilWriteMask"), 255.0f);
}

TEST_F(UIStencilCache, OneCombinationSharesOneVariantCountedPerAcquisition) {
  VE::Material* base = CanvasMaterial();
  // The arguments after the base are stencil id, operation, comparison and colour mask.
  VE::Material* first = UIC::UIStencilMaterialCache::AcquireFullMasks(base, 1, 0, 8, 15);
  VE::Material* second = UIC::UIStencilMaterialCache::AcquireFullMasks(base, 1, 0, 8, 15);
  ASSERT_NE(first, base);
  EXPECT_EQ(first, second);
  // The entry pointer is kept across the releases below, so that its count and its dropped base
  // can be checked on the same object.
  UIC::UIStencilMaterialEntry* entry = UIC::UIStencilMaterialCache::FindEntry(first);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->refCount, 2);
  EXPECT_EQ(UIC::UIStencilMaterialCache::EntryCount(), 1);
  EXPECT_EQ(first->get_hideFlags(), VE::HideFlags::HideAndDontSave);

  // Acquire also takes the read mask and then the write mask, here 255 and 7. This variant is not
  // released in the case, so it is the one entry left at the end.
  UIC::UIStencilMaterialCache::Acquire(base, 1, 0, 8, 15, 255, 7);
  EXPECT_EQ(UIC::UIStencilMaterialCache::EntryCount(), 2) << "another write mask is another combination";

  // Two acquisitions need two releases: the count goes from 2 to 1, and the next release removes
  // the entry.
  UIC::UIStencilMaterialCache::Release(first);
  EXPECT_EQ(entry->refCount, 1);
  UIC::UIStencilMaterialCache::Release(first);
  EXPECT_EQ(UIC::UIStencilMaterialCache::FindEntry(first), nullptr) << "the last release drops the entry";
  EXPECT_EQ(entry->baseMaterial, nullptr);
  // None of these three is a known variant now: the first has just been dropped, the base never
  // was one, and the last is null. Each call must leave the remaining entry as it is.
  UIC::UIStencilMaterialCache::Release(first);
  UIC::UIStencilMaterialCache::Release(base);
  UIC::UIStencilMaterialCache::Release(nullptr);
  EXPECT_EQ(UIC::UIStencilMaterialCache::EntryCount(), 1) << "unknown materials are ignored";
}

TEST_F(UIStencilCache, TheVariantHoldsTheStencilValuesItsNameAndAlphaClipping) {
  VE::Material* base = CanvasMaterial("Base");
  // The arguments land as id 3, operation 2, comparison 3, colour mask 0, read mask 1 and write
  // mask 3. The generated name lists them in another order, with the write mask before the read
  // mask and the colour mask last.
  VE::Material* writing = UIC::UIStencilMaterialCache::Acquire(base, 3, 2, 3, 0, 1, 3);
  EXPECT_EQ(Value(writing, "_Stencil"), 3.0f);
  EXPECT_EQ(Value(writing, "_StencilOp"), 2.0f);
  EXPECT_EQ(Value(writing, "_StencilComp"), 3.0f);
  EXPECT_EQ(Value(writing, "_StencilReadMask"), 1.0f);
  EXPECT_EQ(Value(writing, "_StencilWriteMask"), 3.0f);
  EXPECT_EQ(Value(writing, "_ColorMask"), 0.0f);
  // Alpha clipping is not passed in but derived: operation 2 and write mask 3 are both non-zero,
  // so it is on.
  EXPECT_EQ(Value(writing, "_UseUIAlphaClip"), 1.0f) << "writes the stencil: clips on alpha";
  EXPECT_TRUE(HasKeyword(writing, "VELTO_UI_ALPHACLIP"));
  EXPECT_EQ(RuntimeApi::StringToUTF8(writing->get_name()),
            "Stencil Id:3, Op:2, Comp:3, WriteMask:3, ReadMask:1, ColorMask:0 AlphaClip:True (Base)");
  EXPECT_EQ(Value(base, "_Stencil"), 0.0f) << "the base is left alone";

  // Each row switches off one half of the condition: operation 0 with a full write mask, then
  // operation 2 with write mask 0. Either zero alone is enough to leave clipping off, both as a
  // value and as a keyword.
  const struct { int32_t operation, writeMask; } kNotWriting[] = {{0, 255}, {2, 0}};
  for (const auto& c : kNotWriting) {
    VE::Material* testing = UIC::UIStencilMaterialCache::Acquire(base, 7, c.operation, 3, 15, 7, c.writeMask);
    EXPECT_EQ(Value(testing, "_UseUIAlphaClip"), 0.0f) << c.operation << " " << c.writeMask;
    EXPECT_FALSE(HasKeyword(testing, "VELTO_UI_ALPHACLIP"));
  }
}

TEST_F(UIStencilCache, CombinationsWithoutAStencilOrShadersWithoutTheSetGiveTheBase) {
  VE::Material* base = CanvasMaterial();
  // An id of zero or below with colour mask 15 changes nothing worth a variant, so the caller gets
  // its own material back and no entry is made.
  EXPECT_EQ(UIC::UIStencilMaterialCache::AcquireFullMasks(base, 0, 0, 8, 15), base);
  EXPECT_EQ(UIC::UIStencilMaterialCache::AcquireFullMasks(base, -2, 0, 8, 15), base);
  EXPECT_EQ(UIC::UIStencilMaterialCache::AcquireFullMasks(nullptr, 1, 0, 8, 15), nullptr);
  EXPECT_EQ(UIC::UIStencilMaterialCache::EntryCount(), 0);
  // The same id 0 with colour mask 0 does create an entry, which is the single one still counted
  // at the end of the case.
  EXPECT_NE(UIC::UIStencilMaterialCache::AcquireFullMasks(base, 0, 0, 8, 0), base)
      << "colour writes off need a variant";

  VE::Material* lacking = MaterialOver(kNoWriteMaskShader, "Lacking");
  // The capture has to exist before the acquisition, because the refusal is reported during that
  // call. The message must name both the material and the missing property.
  LogCapture log;
  EXPECT_EQ(UIC::UIStencilMaterialCache::AcquireFullMasks(lacking, 1, 2, 8, 15), lacking);
  EXPECT_TRUE(log.Contains("Lacking")) << log.Text();
  EXPECT_TRUE(log.Contains("_StencilWriteMask")) << log.Text();
  // Still 1 from the colour mask variant above: a refused material adds no entry.
  EXPECT_EQ(UIC::UIStencilMaterialCache::EntryCount(), 1);
}

TEST_F(UIStencilCache, ClearAllDestroysEveryVariant) {
  VE::Material* base = CanvasMaterial();
  // Acquired once and not released, so the clearing below has to drop an entry whose count is
  // still above zero.
  VE::Material* variant = UIC::UIStencilMaterialCache::AcquireFullMasks(base, 1, 2, 8, 15);
  UIC::UIStencilMaterialCache::ClearAll();
  EXPECT_EQ(UIC::UIStencilMaterialCache::EntryCount(), 0);
  // The old pointer serves here only as the key to look up.
  EXPECT_EQ(UIC::UIStencilMaterialCache::FindEntry(variant), nullptr);
}

}  // namespace
