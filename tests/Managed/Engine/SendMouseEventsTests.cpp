// VeltoEngine.SendMouseEvents over engine cameras, a scripted pick and the input manager's
// pointer: the messages of a press, a drag across objects and a release, the event mask,
// objects destroyed between frames, and the GUI layer's channel over a text element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/Camera.h"
#include "Managed/Engine/SendMouseEvents.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Managed/Engine/MouseEventScripts.h"
#include "tests/Runtime/Text/TextTestSupport.h"

namespace {
// Filled during a dispatch and emptied by Frame, so each frame's result holds only the messages of
// that frame.
std::vector<std::string> g_MouseMessages;
}  // namespace

void NoteMouseMessage(ManagedObject* self, const char* message) {
  // The sender is the probe component, and its name is that of its game object, which gives
  // entries such as "A enter". A wrapper without a native object is logged as "?".
  Object* native = static_cast<Object*>(ScriptingObject::GetCachedNativePtr(self));
  g_MouseMessages.push_back(std::string(native ? native->GetName() : "?") + " " + message);
}

namespace {

namespace VE = VeltoEngine;
using Messages = std::vector<std::string>;

/// A pick that answers the object set for it, counting the casts.
class ScriptedPick final : public IRaycast, public IPhysics2D {
 public:
  Object* RaycastClosestGameObject(const Ray&, float, uint32_t, int32_t) override {
    ++casts;
    return answer;
  }
  // The 2D query finds nothing, so each scripted hit comes through the 3D cast, and casts counts
  // only those.
  Object* RaycastClosestGameObject2D(const Ray&, float, uint32_t) override { return nullptr; }
  Object* answer = nullptr;
  int casts = 0;
};

class SendMouseEventsTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    StartCameraListManager();
    // A fixed screen of 640 x 480 makes positions predictable; the pointer set below at (320, 240)
    // is its centre.
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = 640;
      height = 480;
      return true;
    });
    input = InstallManager<InputManager>(kInputManagerSlot);
    input->SetMousePosition(Vector2f(320, 240));
    // The interfaces are global, so the real ones are kept here for TearDown to put back.
    realRaycast = GetRaycastInterface();
    realPhysics2D = GetPhysics2DInterface();
    SetRaycastInterface(&pick);
    SetPhysics2DInterface(&pick);
    g_MouseMessages.clear();
    VE::SendMouseEvents::SetMouseMoved();  // the first dispatch below forgets earlier tests' hits
    VE::SendMouseEvents::DoSendMouseEvents(1);
  }
  // The pick is a member of the fixture and dies with it. The global interfaces must be restored
  // here, or they would point at a destroyed object.
  void TearDown() override {
    SetRaycastInterface(realRaycast);
    SetPhysics2DInterface(realPhysics2D);
    SetCameraScreenSizeQuery(nullptr);
    BindingTest::TearDown();
    StopCameraListManager();
  }
  VE::Camera* MakeCamera(const char* name) {
    GameObject* gameObject = MakeGameObjectWithComponents(name, "Transform", "Camera", nullptr);
    auto* camera = static_cast<::Camera*>(gameObject->QueryComponentExactClass(20));
    auto* wrapper = static_cast<VE::Camera*>(GetOrCreateScriptingWrapper(camera));
    // With all bits set in both masks the camera shows every layer and takes events for every
    // layer. Tests narrow the event mask afterwards.
    wrapper->set_cullingMask(-1);
    wrapper->set_eventMask(-1);
    return wrapper;
  }
  GameObject* MakeTarget(const char* name) {
    GameObject* object = MakeGameObjectWithComponents(name, "Transform", nullptr);
    AddComponentByClass(*object, kGameBehaviourClassID,
                        reinterpret_cast<ScriptingClass*>(ClassOf<MouseScripts::MouseProbe>()), nullptr);
    return object;
  }
  /// One frame: the button as given, the dispatch, then the input's next frame.
  Messages Frame(bool held) {
    // The button changes before the dispatch, which has to see it as just pressed or just
    // released. NextFrame comes after and ends that state, so a second frame with the button held
    // gives "drag" and not another "down".
    input->SetKeyState(323, held);
    VE::SendMouseEvents::DoSendMouseEvents(1);
    input->NextFrame();
    Messages messages;
    messages.swap(g_MouseMessages);
    return messages;
  }
  /// A pixel-correct text "ab" in the round-metrics font, its upper left at the screen's
  /// centre, with the mouse probe on its game object.
  TextRenderingPrivate::GUIText* MakeLabel(const char* name) {
    using TextRenderingPrivate::Font;
    auto* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    text_test::GiveRoundMetrics(*font);
    font->m_DefaultMaterial =
        static_cast<Material*>(CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    GameObject* object = MakeTarget(name);
    auto* text = static_cast<TextRenderingPrivate::GUIText*>(
        AddComponentByClass(*object, TextRenderingPrivate::GUIText::kClassID, nullptr, nullptr));
    text->m_Text = "ab";
    text->m_Font = font;
    // The position is a fraction of the screen: 0.5 of 640 and 0.5 of 480 put the label's upper
    // left at (320, 240).
    object->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    return text;
  }
  InputManager* input = nullptr;
  ScriptedPick pick;
  IRaycast* realRaycast = nullptr;
  IPhysics2D* realPhysics2D = nullptr;
};

TEST_F(SendMouseEventsTest, APressDraggedOntoAnotherObjectReleasesOnlyTheFirst) {
  MakeCamera("Eye");
  GameObject* a = MakeTarget("A");
  GameObject* b = MakeTarget("B");
  pick.answer = a;
  EXPECT_EQ(Frame(false), (Messages{"A enter", "A over"}));
  EXPECT_EQ(Frame(true), (Messages{"A down", "A over"}));
  EXPECT_EQ(Frame(true), (Messages{"A drag", "A over"}));
  pick.answer = b;
  // The press stays with A, so A still gets the drag, while the hover moves on: A exits and B is
  // entered. B gets no "down", because the button was already held when the pointer reached it.
  EXPECT_EQ(Frame(true), (Messages{"A drag", "A exit", "B enter", "B over"}));
  EXPECT_EQ(Frame(false), (Messages{"A up", "B over"})) << "released over another object: no up as button";
  pick.answer = a;
  // Moves the hover from B back to A, and its messages are dropped. The press and release that
  // follow both happen over A, so "upAsButton" comes, ahead of "up".
  Frame(false);
  EXPECT_EQ(Frame(true), (Messages{"A down", "A over"}));
  EXPECT_EQ(Frame(false), (Messages{"A upAsButton", "A up", "A over"}));
}

TEST_F(SendMouseEventsTest, ACameraWithEventMaskZeroHitsNothingAndTheCameraArrayIsReused) {
  VE::Camera* camera = MakeCamera("Eye");
  pick.answer = MakeTarget("A");
  camera->set_eventMask(0);
  // The count is compared as a difference, since earlier dispatches may have cast already.
  const int before = pick.casts;
  EXPECT_EQ(Frame(true), Messages{});
  EXPECT_EQ(pick.casts, before) << "no cast through a camera that takes no events";
  auto* cameras = VE::SendMouseEvents::cameras;
  camera->set_eventMask(-1);
  // The button was pressed while the camera took no events, so nothing holds the press, and
  // releasing it sends no "up".
  EXPECT_EQ(Frame(false), (Messages{"A enter", "A over"}));
  EXPECT_EQ(VE::SendMouseEvents::cameras, cameras) << "the same camera count keeps the array";
}

TEST_F(SendMouseEventsTest, AnObjectDestroyedBetweenFramesGetsNoExitAndTheGUIsMouseUseClearsTheHits) {
  MakeCamera("Eye");
  GameObject* a = MakeTarget("A");
  GameObject* b = MakeTarget("B");
  pick.answer = a;
  Frame(false);
  // A is gone before the next dispatch, so the remembered hit must be dropped without an "exit"
  // sent to a dead object.
  DestroyObjectChecked(a, 0);
  pick.answer = b;
  EXPECT_EQ(Frame(false), (Messages{"B enter", "B over"}));
  // Takes one dispatch out of hit-testing. B was the last hit and is no longer found, so it exits,
  // and the dispatch after that enters it again.
  VE::SendMouseEvents::SetMouseMoved();
  EXPECT_EQ(Frame(false), (Messages{"B exit"})) << "the mouse the GUI used hits nothing";
  EXPECT_EQ(Frame(false), (Messages{"B enter", "B over"})) << "hit-testing resumes a frame later";
}

TEST_F(SendMouseEventsTest, TheGUILayersElementUnderThePointerGetsItsOwnChannelOfMessages) {
  VE::Camera* camera = MakeCamera("Eye");
  auto* eye = static_cast<::Camera*>(camera->NativePointer());
  auto* layer = static_cast<GUILayer*>(AddComponentByClass(eye->GetGameObject(), GUILayer::kClassID, nullptr, nullptr));
  TextRenderingPrivate::GUIText* label = MakeLabel("Label");
  layer->Render();  // lists the element
  // 640 x 480, the origin at (320, 240): two advances of 10 wide and one line of 20 below it.
  const Rectf rect = label->GetScreenRect(eye->GetPixelRect());
  // The text hangs down from its origin while y grows upward, so the rectangle starts at 240 - 20
  // = 220. Its width is two advances of 10.
  EXPECT_EQ(rect, Rectf(320, 220, 20, 20));

  input->SetMousePosition(Vector2f(325, 230));
  EXPECT_EQ(Frame(false), (Messages{"Label enter", "Label over"}));
  EXPECT_EQ(Frame(true), (Messages{"Label down", "Label over"}));
  // The box appears while the label is pressed. Each channel keeps its own press and hover, so the
  // box is entered but gets no "down", and the label's drag goes on.
  pick.answer = MakeTarget("Box");
  EXPECT_EQ(Frame(true), (Messages{"Label drag", "Label over", "Box enter", "Box over"}))
      << "the GUI channel and the 3D one are apart";
  pick.answer = nullptr;
  EXPECT_EQ(Frame(false), (Messages{"Label upAsButton", "Label up", "Label over", "Box exit"}));

  input->SetMousePosition(Vector2f(340, 230));
  EXPECT_EQ(Frame(false), (Messages{"Label exit"})) << "x = rect.x + width is outside";
  // The other edge: 339 is the last whole pixel inside, as 320 + 20 = 340 is already out, and the
  // lower bound y = 220 belongs to the rectangle.
  input->SetMousePosition(Vector2f(339, 220));
  EXPECT_EQ(Frame(false), (Messages{"Label enter", "Label over"}));

  label->GetGameObject().SetLayer(2);
  EXPECT_EQ(Frame(false), (Messages{"Label exit"})) << "elements on layer 2 are never hit";
  label->GetGameObject().SetLayer(0);
  EXPECT_EQ(Frame(false), (Messages{"Label enter", "Label over"}));

  // Only the layer component goes; the camera and the label remain. The label was hovered, so
  // losing the layer must still send it an "exit".
  DestroyObjectChecked(layer, 0);
  EXPECT_EQ(Frame(false), (Messages{"Label exit"})) << "a camera without a GUI layer hits no element";
}

}  // namespace
