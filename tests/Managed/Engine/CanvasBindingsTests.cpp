// The managed canvas members composed over the engine's canvases: the material and texture in
// one step, the will-render callbacks on demand, the vertex streams split and built back, a
// nested canvas's root values and a canvas group's raycast filter; and the bit stream's bool
// and character forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/Network.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
// Shortens the managed list's name for the vertex streams below.
template <class E>
using List = System::Collections::Generic::List<E>;

// Fixture with helpers that create engine objects and hand back their managed wrappers, so the
// tests can drive the managed side and check the engine side.
class CanvasBindings : public BindingTest {
 protected:
  // Adds the component by class ID and returns its wrapper. The cast is unchecked, so `Wrapper`
  // must be the managed type that belongs to `classID`.
  template <class Wrapper>
  Wrapper* AddWrapped(GameObject& object, int32_t classID) {
    Component* component = AddComponentByClass(object, classID, nullptr, nullptr);
    EXPECT_NE(component, nullptr);
    return static_cast<Wrapper*>(GetOrCreateScriptingWrapper(component));
  }
  // Gives the object a RectTransform in place of a plain Transform and, when a parent is passed,
  // hangs it below that parent. This is how the nested canvas gets its root.
  GameObject* MakeUIObject(const char* name, GameObject* parent = nullptr) {
    GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    if (parent) object->GetTransform()->SetParent(parent->GetTransform());
    return object;
  }
  static VE::Material* NewMaterial() {
    Object* material = CreateObjectFromClassID(kMaterialClassID, 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<VE::Material*>(GetOrCreateScriptingWrapper(material));
  }
};

// Puts `i` into each stream in a different way, so mixed-up streams or indices show. For i = 3:
// position (3, 6, 0), normal (0, 0, -3), red 3, uv0 (0.3, 0), uv1 (0, 0.3), tangent (3, 0, 0, -1).
// Starting from Simple() gives the remaining contents a common value, which the byte comparison
// below relies on.
VE::UIVertex Vertex(float i) {
  VE::UIVertex v = VE::UIVertex::Simple();
  v.position = VE::Vector3{i, 2 * i, 0};
  v.normal = VE::Vector3{0, 0, -i};
  v.color = VE::Color32{uint8_t(i), 0, 0, 255};
  v.uv0 = VE::Vector2{i / 10, 0};
  v.uv1 = VE::Vector2{0, i / 10};
  v.tangent = VE::Vector4{i, 0, 0, -1};
  return v;
}

}  // namespace

TEST_F(CanvasBindings, MaterialAndTextureInOneStepReplaceIndexZeroOnly) {
  GameObject* object = MakeUIObject("Element");
  auto* renderer = AddWrapped<VE::CanvasRenderer>(*object, kCanvasRendererClassID);
  // The material IDs are read from the engine renderer, so the checks don't depend on a managed
  // getter.
  auto& native = *static_cast<UI::CanvasRenderer*>(renderer->NativePointer());
  VE::Material* first = NewMaterial();
  VE::Material* kept = NewMaterial();
  VE::Material* replacement = NewMaterial();
  renderer->SetMaterialAndTexture(first, nullptr);
  EXPECT_EQ(renderer->get_materialCount(), 1) << "a renderer without materials gets one";
  EXPECT_EQ(native.GetMaterialID(0), first->InstanceId());

  // Slots 1 and 2 get a material of their own, so the second one-step call would be caught if it
  // reset the count to 1 or wrote past index 0.
  renderer->set_materialCount(3);
  renderer->SetMaterial(kept, 1);
  renderer->SetMaterial(kept, 2);
  renderer->SetMaterialAndTexture(replacement, nullptr);
  EXPECT_EQ(renderer->get_materialCount(), 3);
  EXPECT_EQ(native.GetMaterialID(0), replacement->InstanceId());
  EXPECT_EQ(native.GetMaterialID(1), kept->InstanceId());
  EXPECT_EQ(native.GetMaterialID(2), kept->InstanceId());
}

TEST_F(CanvasBindings, WillRenderCallbacksRunOnDemandInTheirOrder) {
  std::vector<int> calls;
  using Callback = VE::Canvas::WillRenderCallback;
  VE::Canvas::RunWillRenderCallbacks();  // none registered: nothing
  auto* first = System::MakeCallableDelegate<Callback>([&] { calls.push_back(1); });
  auto* second = System::MakeCallableDelegate<Callback>([&] { calls.push_back(2); });
  VE::Canvas::AddWillRenderHandler(first);
  VE::Canvas::AddWillRenderHandler(second);
  VE::Canvas::RunWillRenderCallbacks();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // Both handlers hold a reference to the local `calls`, so they have to be removed before the
  // test ends. The empty list is also what the cast check below needs.
  VE::Canvas::RemoveWillRenderHandler(first);
  VE::Canvas::RemoveWillRenderHandler(second);
  EXPECT_EQ(VE::Canvas::willRenderHandler, nullptr);
  // A delegate of another type is refused, naming both types, and the handlers stay.
  auto* other = System::MakeCallableDelegate<System::ActionOf<VE::Font*>>([](VE::Font*) {});
  // The reinterpret_cast gets the wrong delegate type past the compiler, so that the runtime's own
  // type check is what refuses it.
  EXPECT_EQ(RaisedManagedMessage<System::InvalidCastException>(
                [&] { VE::Canvas::AddWillRenderHandler(reinterpret_cast<Callback*>(other)); }),
            "Unable to cast object of type 'System.Action`1[VeltoEngine.Font]' to type "
            "'VeltoEngine.Canvas+WillRenderCallback'.");
  EXPECT_EQ(VE::Canvas::willRenderHandler, nullptr);
}

TEST_F(CanvasBindings, SplitVerticesBuildBackByIndices) {
  auto* verts = RuntimeApi::New<List<VE::UIVertex>>();
  for (int i = 0; i < 6; ++i) verts->Add(Vertex(float(i)));
  auto* positions = RuntimeApi::New<List<VE::Vector3>>();
  auto* colors = RuntimeApi::New<List<VE::Color32>>();
  auto* uv0 = RuntimeApi::New<List<VE::Vector2>>();
  auto* uv1 = RuntimeApi::New<List<VE::Vector2>>();
  auto* normals = RuntimeApi::New<List<VE::Vector3>>();
  auto* tangents = RuntimeApi::New<List<VE::Vector4>>();
  auto* indices = RuntimeApi::New<List<int32_t>>();
  // A marker value: the split without indices isn't given this list, and the full split has to
  // replace the 99 rather than append after it.
  indices->Add(99);
  VE::CanvasRenderer::SplitUIVertexStreamsNoIndices(verts, positions, colors, uv0, uv1, normals, tangents);
  EXPECT_EQ(indices->get_Count(), 1) << "no indices";
  // The lists already hold six entries each from the first split. A count of 6 and not 12
  // afterwards shows that a split overwrites its targets.
  VE::CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0, uv1, normals, tangents, indices);
  for (int32_t count : {positions->get_Count(), colors->get_Count(), uv0->get_Count(), uv1->get_Count(),
                        normals->get_Count(), tangents->get_Count(), indices->get_Count()})
    EXPECT_EQ(count, 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(indices->get_Item(i), i);
    EXPECT_EQ(positions->get_Item(i).y, 2.0f * float(i));
    EXPECT_EQ(colors->get_Item(i).r, i);
    EXPECT_EQ(normals->get_Item(i).z, -float(i));
    EXPECT_FLOAT_EQ(uv1->get_Item(i).y, float(i) / 10);
  }

  auto* triangles = RuntimeApi::New<List<int32_t>>();
  // Two triangles over four vertices. The rebuilt stream has one vertex per index: entries 2 and 3
  // both come from vertex 2, entry 4 from vertex 3, and vertices 4 and 5 are not used.
  for (int32_t index : {0, 1, 2, 2, 3, 0}) triangles->Add(index);
  auto* rebuilt = RuntimeApi::New<List<VE::UIVertex>>();
  VE::CanvasRenderer::CreateUIVertexStream(rebuilt, positions, colors, uv0, uv1, normals, tangents, triangles);
  ASSERT_EQ(rebuilt->get_Count(), 6);
  const VE::UIVertex third = rebuilt->get_Item(2);
  const VE::UIVertex fourth = rebuilt->get_Item(3);
  // Compares whole vertices byte by byte, so a stream that was dropped or rounded on the way would
  // fail here.
  EXPECT_EQ(std::memcmp(&third, &fourth, sizeof third), 0) << "the third and fourth are equal";
  const VE::UIVertex expected = Vertex(3.0f);
  const VE::UIVertex fifth = rebuilt->get_Item(4);
  EXPECT_EQ(std::memcmp(&fifth, &expected, sizeof expected), 0);
}

TEST_F(CanvasBindings, ANestedCanvasReportsItsRootsScaleAndAGroupFiltersByItsBlockingFlag) {
  GameObject* rootObject = MakeUIObject("Root");
  auto* root = AddWrapped<VE::Canvas>(*rootObject, kCanvasClassID);
  GameObject* childObject = MakeUIObject("Child", rootObject);
  auto* child = AddWrapped<VE::Canvas>(*childObject, kCanvasClassID);
  // Both values are set on the root alone; the child has to fetch them from there, since nothing
  // sets them on it.
  root->set_scaleFactor(2.5f);
  root->set_referencePixelsPerUnit(64.0f);
  EXPECT_FALSE(child->get_isRootCanvas());
  EXPECT_FLOAT_EQ(child->get_scaleFactor(), 2.5f);
  EXPECT_FLOAT_EQ(child->get_referencePixelsPerUnit(), 64.0f);

  auto* group = AddWrapped<VE::CanvasGroup>(*childObject, kCanvasGroupClassID);
  auto& native = *static_cast<UI::CanvasGroup*>(group->NativePointer());
  for (bool blocks : {true, false}) {
    native.SetBlocksRaycasts(blocks);
    // The point is far outside any plausible rectangle and no camera is passed. The answer still
    // equals the flag, so neither of them takes part in the filter.
    EXPECT_EQ(group->AcceptsRaycast(VE::Vector2{1e6f, -3}, nullptr), blocks);
    EXPECT_EQ(group->AcceptsRaycast(VE::Vector2{0, 0}, nullptr), blocks);
  }
}

TEST_F(CanvasBindings, TheBitStreamsBoolAndCharacterFormsTravelOneValue) {
  netpeer::BitStream raw;
  auto* stream = RuntimeApi::New<VE::BitStream>();
  {
    // The second argument selects the direction, false for writing and true for reading, while
    // both sides share the same raw stream.
    NetworkBitStream writer(raw, false);
    stream->Bind(&writer);
    int32_t flag = 5;
    stream->Serializeb(flag);
    EXPECT_EQ(flag, 1) << "sent as true, left as 1";
    char16_t letter = u'\u2641';
    stream->Serializec(letter);
    EXPECT_EQ(letter, u'\u2641') << "writing leaves the character";
  }
  // Returns to the start so the reader meets the values in the order they were written: first the
  // bool, then the character.
  raw.Rewind();
  {
    NetworkBitStream reader(raw, true);
    stream->Bind(&reader);
    int32_t flag = 0;
    stream->Serializeb(flag);
    EXPECT_EQ(flag, 1);
    // Starts as 0x2620. The stream supplies the low byte 0x41 and the high byte 0x26 stays from
    // this variable, giving 0x2641. A different high byte here would give a different character.
    char16_t letter = u'\u2620';
    stream->Serializec(letter);
    EXPECT_EQ(letter, u'\u2641') << "reading 0x41 replaces the low byte only";
  }
  // The reader has gone out of scope, so the managed stream must not keep its address.
  stream->Bind(nullptr);
}
