// The renderer's animation bindings: material-slot paths and swaps, material-property paths
// with their attribute fields, reads from the renderer's own sheet before the materials,
// writes that leave shared materials alone, the emission refresh and the registration.

#include <vector>

#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/RendererAnimationBinding.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Runtime/Meshes/Renderers/RendererTestSupport.h"

namespace renderer_binding_tests {

// Follows the renderer's two kinds of animated values, material slots and material properties,
// from a path string to a read or write on a live renderer. GenerateBinding packs a path into an
// attribute without needing a renderer, BindValue resolves it against one, and the get and set
// calls then work from the BoundCurve alone. Bind does the first two steps and adds the target
// object. The recording classes take the place of the animation and GI modules, and a case that
// installs one has to clear it again before its local recorder goes away.
class RendererBindingTest : public RendererTest {
 protected:
  MeshRenderer* MakeRenderer(int32_t materials) {
    MeshRenderer* r = AddTo<MeshRenderer>(Make("R"), kMeshRendererClassID);
    r->SetMaterialCount(materials);
    return r;
  }
  BoundCurve Bind(const IAnimationBinding& binding, Renderer& r, const char* path, bool objectReference) {
    GenericBinding generic;
    EXPECT_TRUE(binding.GenerateBinding(path, objectReference, generic)) << path;
    BoundCurve curve;
    binding.BindValue(r, generic, curve);
    curve.targetObject = &r;
    return curve;
  }
  RendererAnimationBinding slots;
  RendererMaterialAnimationBinding properties;
};

struct RecordingAnimation : IAnimation {
  struct Registration {
    int32_t classID, type;
    IAnimationBinding* binding;
  };
  void RegisterBinding(int32_t classID, int32_t type, IAnimationBinding* binding) override {
    registrations.push_back({classID, type, binding});
  }
  std::vector<Registration> registrations;
};

struct RecordingGI : IEnlighten {
  bool UpdateRendererEmission(Object& renderer, const Vector4f& color) override {
    calls.push_back({&renderer, color});
    return true;
  }
  std::vector<std::pair<Object*, Vector4f>> calls;
};

}  // namespace renderer_binding_tests

using namespace renderer_binding_tests;

TEST_F(RendererBindingTest, MaterialSlotPathsBindOnlyRealSlotsOfObjectCurves) {
  struct Case {
    const char* path;
    bool objectReference;
    bool binds;
    uint32_t slot;
  };
  // An empty index reads as 0 and a plus sign is accepted, while negative numbers, an unclosed
  // bracket and 99999999999, which does not fit 32 bits, are refused. A well-formed path is
  // refused too if the curve does not hold object references.
  const Case cases[] = {
      {"m_Materials.Array.data[2]", true, true, 2},   {"m_Materials.Array.data[2]", false, false, 0},
      {"m_Materials.Array.data[2", true, false, 0},   {"m_Materials.Array.data[]", true, true, 0},
      {"m_Materials.Array.data[-1]", true, false, 0}, {"m_Materials.Array.data[-2]", true, false, 0},
      {"m_Materials.Array.data[+7]", true, true, 7},  {"m_Materials.Array.data[99999999999]", true, false, 0},
      {"m_Material.Array.data[1]", true, false, 0},   {"", true, false, 0},
  };
  for (const Case& c : cases) {
    GenericBinding out;
    // Preset to a value that no case expects, so the slot 0 of data[] must really have been
    // written.
    out.attribute = 12345;
    EXPECT_EQ(slots.GenerateBinding(c.path, c.objectReference, out), c.binds) << c.path;
    if (c.binds) {
      EXPECT_EQ(out.attribute, c.slot) << c.path;
    }
  }
}

TEST_F(RendererBindingTest, ASlotCurveSwapsTheMaterialOnlyInsideTheList) {
  MeshRenderer* r = MakeRenderer(2);
  Material* m = Material::CreateObject();
  const BoundCurve slot1 = Bind(slots, *r, "m_Materials.Array.data[1]", true);
  // Slot 5 binds although the renderer has two slots. The list length matters when the curve is
  // used: the write is dropped without growing the list, and the read gives 0.
  const BoundCurve slot5 = Bind(slots, *r, "m_Materials.Array.data[5]", true);
  GenericBinding g;
  ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[1]", true, g));
  BoundCurve unused;
  EXPECT_EQ(slots.BindValue(*r, g, unused), 21) << "curves reference materials";
  slots.SetPPtrValue(slot1, m->GetInstanceID());
  slots.SetPPtrValue(slot5, m->GetInstanceID());
  EXPECT_EQ(r->GetMaterialCount(), 2);
  EXPECT_EQ(r->GetMaterial(1), m->GetInstanceID());
  EXPECT_EQ(r->GetMaterial(0), 0);
  EXPECT_EQ(slots.GetPPtrValue(slot1), m->GetInstanceID());
  EXPECT_EQ(slots.GetPPtrValue(slot5), 0);
}

TEST_F(RendererBindingTest, MaterialPropertyPathsGiveNameComponentAndKind) {
  using namespace MaterialPropertyAttribute;
  struct Case {
    const char* path;
    bool binds;
    const char* name;
    uint32_t component, kind;
  };
  // The letter after the dot picks component and kind: r is 0 and a is 3 of a colour, z is 2 of a
  // vector, and no suffix means a float. Several letters, an unknown letter or nothing after the
  // dot refuse the path.
  const Case cases[] = {
      {"material._Color.a", true, "_Color", 3, kKindColor},
      {"material._Color.r", true, "_Color", 0, kKindColor},
      {"material._MainTex_ST.z", true, "_MainTex_ST", 2, kKindVector},
      {"material._Glossiness", true, "_Glossiness", 0, kKindFloat},
      {"material._Color.rgb", false, "", 0, 0},
      {"material._Color.q", false, "", 0, 0},
      {"material._Color.", false, "", 0, 0},
      {"materials._Color.r", false, "", 0, 0},
  };
  for (const Case& c : cases) {
    GenericBinding out;
    EXPECT_EQ(properties.GenerateBinding(c.path, false, out), c.binds) << c.path;
    if (!c.binds) continue;
    EXPECT_EQ(NameOf(out.attribute), FastPropertyName::HashName(c.name)) << c.path;
    EXPECT_EQ(ComponentOf(out.attribute), c.component) << c.path;
    EXPECT_EQ(KindOf(out.attribute), c.kind) << c.path;
    MeshRenderer* r = MakeRenderer(0);
    BoundCurve bound;
    EXPECT_EQ(properties.BindValue(*r, out, bound), 100002);
    // Binding swaps the name field from the hash of the name to the id that IdForName gives; the
    // component and kind bits outside kNameMask pass through unchanged.
    EXPECT_EQ(int32_t(NameOf(bound.attribute)), FastPropertyName::IdForName(c.name)) << c.path;
    EXPECT_EQ(bound.attribute & ~kNameMask, out.attribute & ~kNameMask);
  }
  GenericBinding out;
  EXPECT_FALSE(properties.GenerateBinding("material._Color.r", true, out)) << "object curves do not bind";
}

TEST_F(RendererBindingTest, WritesLandInTheRenderersSheetAndReadsPreferIt) {
  const int32_t color = FastPropertyName::IdForName("_Color");
  const int32_t gloss = FastPropertyName::IdForName("_Glossiness");
  Material* plain = Material::CreateObject();
  Material* shared = Material::CreateObject();
  shared->SetColor(color, Vector4f(1, 1, 1, 1));
  shared->SetFloat(gloss, 0.25f);
  MeshRenderer* r = MakeRenderer(2);
  r->SetMaterialRefAt(plain->GetInstanceID(), 0);
  r->SetMaterialRefAt(shared->GetInstanceID(), 1);
  // The curves are bound before anything is written, so the same curve reads the material first
  // and the renderer's sheet later.
  const BoundCurve red = Bind(properties, *r, "material._Color.r", false);
  const BoundCurve alpha = Bind(properties, *r, "material._Color.a", false);
  const BoundCurve glossCurve = Bind(properties, *r, "material._Glossiness", false);
  EXPECT_EQ(properties.GetFloatValue(red), 1.0f) << "from the first material that has it";
  EXPECT_EQ(properties.GetFloatValue(glossCurve), 0.25f);
  EXPECT_EQ(properties.GetFloatValue(Bind(properties, *r, "material._Missing", false)), 0.0f);
  properties.SetFloatValue(red, 0.5f);
  EXPECT_EQ(properties.GetFloatValue(red), 0.5f);
  // The first write to one component overrides the whole vector: red 0.5 makes it (0.5, 0, 0, 0),
  // so alpha no longer comes from the material's 1.
  EXPECT_EQ(properties.GetFloatValue(alpha), 0.0f) << "a new override starts at (0, 0, 0, 0)";
  EXPECT_EQ(shared->GetVector(color).x, 1.0f) << "the shared material is untouched";
  ASSERT_NE(r->GetCustomProperties(), nullptr);
  properties.SetFloatValue(glossCurve, 0.75f);
  EXPECT_EQ(properties.GetFloatValue(glossCurve), 0.75f);
  EXPECT_EQ(shared->GetFloat(gloss), 0.25f);
}

TEST_F(RendererBindingTest, OnlyTheBlueEmissionWriteOfARealtimeLitRendererRefreshesTheGI) {
  RecordingGI gi;
  SetEnlightenInterface(&gi);
  MeshRenderer* r = MakeRenderer(0);
  const BoundCurve red = Bind(properties, *r, "material._EmissionColor.r", false);
  const BoundCurve blue = Bind(properties, *r, "material._EmissionColor.b", false);
  r->SetLightmapIndices(0xFFFF, 0xFFFF);
  properties.SetFloatValue(blue, 0.5f);
  EXPECT_TRUE(gi.calls.empty()) << "no real-time lightmap";
  r->SetLightmapIndices(0xFFFF, 3);
  properties.SetFloatValue(red, 0.25f);
  // The red write makes no call, and the blue one then passes the full colour, so writing several
  // components causes one refresh and not one for each.
  properties.SetFloatValue(blue, 0.5f);
  // Cleared before the asserts, since a failing assert leaves the test at once and the installed
  // pointer would outlive the local gi.
  SetEnlightenInterface(nullptr);
  ASSERT_EQ(gi.calls.size(), 1u);
  EXPECT_EQ(gi.calls[0].first, r);
  EXPECT_EQ(gi.calls[0].second, Vector4f(0.25f, 0, 0.5f, 0));
}

TEST_F(RendererBindingTest, BindingsAreRegisteredForRenderersOnlyWithAnAnimationModule) {
  Renderer::UnregisterAnimationBindings();
  RecordingAnimation animation;
  SetAnimationInterface(&animation);
  Renderer::RegisterAnimationBindings();
  SetAnimationInterface(nullptr);
  ASSERT_EQ(animation.registrations.size(), 2u);
  EXPECT_EQ(animation.registrations[0].classID, 25);
  EXPECT_EQ(animation.registrations[0].type, 21);
  // The casts tie each type number to its class: 21 goes with material slots and 22 with material
  // properties.
  EXPECT_NE(dynamic_cast<RendererAnimationBinding*>(animation.registrations[0].binding), nullptr);
  EXPECT_EQ(animation.registrations[1].type, 22);
  EXPECT_NE(dynamic_cast<RendererMaterialAnimationBinding*>(animation.registrations[1].binding), nullptr);
  // Runs with the animation interface already cleared, so it has to work without the module.
  Renderer::UnregisterAnimationBindings();
  Renderer::RegisterAnimationBindings();  // without the module nothing is made
}
