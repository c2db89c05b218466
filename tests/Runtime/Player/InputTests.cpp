/*
 * Tests input from single events up to the axes that a game reads. Events are copied through a
 * queue, key names are looked up in both directions, and the manager tests feed raw key, mouse and
 * joystick state into an InputManager. ProcessInput then turns that state into axis values for a
 * given frame time, and NextFrame drops what belongs to one frame only, so what a test can still
 * see depends on which of the two has run. The last tests cover serialization and the resets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

// --- events and the queue ------------------------------------------------------------------------

namespace {
// Builds an event in one expression. Without a command the name stays null, which is a different
// state from an empty string.
InputEvent Event(int32_t type, int32_t display = 0, const char* command = nullptr) {
  InputEvent event(display);
  event.type = type;
  event.SetCommandName(command);
  return event;
}
}  // namespace

TEST(InputEvent, CopiesOwnTheirCommandNameAndAnEmptyEventIsTypeIgnore) {
  const InputEvent empty(3);
  EXPECT_EQ(empty.type, InputEvent::kIgnore);
  EXPECT_EQ(empty.displayIndex, 3);
  EXPECT_EQ(empty.commandName, nullptr);

  InputEvent source = Event(InputEvent::kKeyDown, 0, "Copy");
  InputEvent copy(source);
  ASSERT_NE(copy.commandName, nullptr);
  // The pointers must differ while the text is equal: with a shared buffer, changing or destroying
  // one event would reach into the other.
  EXPECT_NE(copy.commandName, source.commandName) << "no shared buffer";
  EXPECT_STREQ(copy.commandName, "Copy");

  InputEvent target = Event(InputEvent::kMouseDown, 0, "Old");
  target = source;
  EXPECT_STREQ(target.commandName, "Copy");
  target = Event(InputEvent::kMouseUp);
  EXPECT_EQ(target.commandName, nullptr) << "assigning an event without a name frees the old one";
}

TEST(InputEventQueue, DropsIgnoredEventsAndPopsOldestFirst) {
  InputEventQueue queue;
  queue.Push(Event(InputEvent::kIgnore));
  queue.Push(Event(InputEvent::kNeverQueued));
  EXPECT_EQ(queue.GetCount(), 0);

  // Popping from an empty queue must leave the caller's event as it was, so it starts with a type
  // and a name that a reset would visibly lose.
  InputEvent untouched = Event(InputEvent::kRepaint, 0, "Keep");
  EXPECT_FALSE(queue.Pop(untouched));
  EXPECT_EQ(untouched.type, InputEvent::kRepaint);
  EXPECT_STREQ(untouched.commandName, "Keep");

  queue.Push(Event(InputEvent::kMouseDown, 0, "First"));
  queue.Push(Event(InputEvent::kMouseUp));
  ASSERT_TRUE(queue.Pop(untouched));
  EXPECT_EQ(untouched.type, InputEvent::kMouseDown);
  EXPECT_STREQ(untouched.commandName, "First");
  ASSERT_TRUE(queue.Pop(untouched));
  // The same variable held "First" from the pop before. A pop has to replace the name even when
  // the new event has none, or the old command would stick to the mouse event.
  EXPECT_EQ(untouched.commandName, nullptr);
  EXPECT_EQ(queue.GetCount(), 0);
}

TEST(InputEventQueue, FindsTheNewestOfADisplayAndRemovesUsedEventsFromTheTop) {
  InputEventQueue queue;
  queue.Push(Event(InputEvent::kMouseDown, 1));
  queue.Push(Event(InputEvent::kUsed, 0));
  queue.Push(Event(InputEvent::kMouseUp, 1));
  queue.Push(Event(InputEvent::kUsed, 0));
  queue.Push(Event(InputEvent::kKeyDown, 0));
  ASSERT_NE(queue.FindLastForDisplay(1), nullptr);
  EXPECT_EQ(queue.FindLastForDisplay(1)->type, InputEvent::kMouseUp);
  EXPECT_EQ(queue.FindLastForDisplay(2), nullptr);

  // Runs from the top because a removal shifts the entries above it down. Here indices 3 and 1 are
  // removed. Counting upwards would skip the entry that slides into the freed place.
  for (int32_t i = queue.GetCount() - 1; i >= 0; --i)
    if (queue.GetAt(i).type == InputEvent::kUsed) queue.RemoveAt(i);
  ASSERT_EQ(queue.GetCount(), 3);
  EXPECT_EQ(queue.GetAt(0).type, InputEvent::kMouseDown);
  EXPECT_EQ(queue.GetAt(1).type, InputEvent::kMouseUp);
  EXPECT_EQ(queue.GetAt(2).type, InputEvent::kKeyDown);
  queue.Clear();
  EXPECT_EQ(queue.GetCount(), 0);
}

TEST(InputEventQueue, TheProcessQueueExistsBetweenStartUpAndShutdown) { ASSERT_NE(GetInputEventQueue(), nullptr); }

// --- key names -----------------------------------------------------------------------------------

TEST(InputKeyNames, NamesAndCodesFollowTheTable) {
  // The codes sit at the edges of the named ranges, where an offset that is wrong by one shows up.
  // The numbered joysticks take 20 codes each from 350 on: joystick 11 button 19 is 350 + 10 * 20
  // + 19 = 569, which makes 570 the first code past the end.
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {{8, "backspace"},
               {32, "space"},
               {33, "!"},
               {97, "a"},
               {127, "delete"},
               {160, "world 0"},
               {255, "world 95"},
               {256, "[0]"},
               {266, "[.]"},
               {271, "enter"},
               {276, "left"},
               {281, "page down"},
               {282, "f1"},
               {296, "f15"},
               {306, "left ctrl"},
               {322, "undo"},
               {323, "mouse 0"},
               {329, "mouse 6"},
               {330, "joystick button 0"},
               {350, "joystick 1 button 0"},
               {569, "joystick 11 button 19"}};
  InputManager::InitializeClass();
  for (const Case& c : cases) {
    EXPECT_STREQ(InputManager::KeyCodeToName(c.code), c.name) << c.code;
    EXPECT_EQ(InputManager::KeyNameToCode(c.name), c.code) << c.name;
  }
  // A code without a name gives an empty string and not null, so callers can use the result
  // directly. In the other direction 0 stands for an unknown name.
  EXPECT_STREQ(InputManager::KeyCodeToName(37), "") << "37 is unnamed";
  EXPECT_STREQ(InputManager::KeyCodeToName(570), "");
  EXPECT_STREQ(InputManager::KeyCodeToName(-1), "");
  EXPECT_EQ(InputManager::KeyNameToCode(""), 0);
  EXPECT_EQ(InputManager::KeyNameToCode("Left Ctrl"), 0) << "names are case-sensitive";
  InputManager::CleanupClass();
  EXPECT_EQ(InputManager::KeyNameToCode("left ctrl"), 306) << "the table answers without the map too";
}

// --- the manager ---------------------------------------------------------------------------------

namespace {

class InputManagerTest : public ::testing::Test {
 protected:
  // The order matters: the player classes have to be set up before a manager can be created, and
  // TearDown undoes the steps in reverse.
  void SetUp() override {
    InitializePlayerClassesForTests();
    InputManager::InitializeClass();
    m_Input = CreateManagerForTests<InputManager>(kInputManagerSlot);
    ASSERT_NE(m_Input, nullptr);
  }
  void TearDown() override {
    DestroyObject(m_Input);
    InputManager::CleanupClass();
    CleanupPlayerClassesForTests();
  }

  /// One frame of input with the given delta time, then the end-of-frame reset.
  void Frame(float dt) {
    m_Input->ProcessInput(dt);
    m_Input->NextFrame();
  }
  // An unknown name turns into code 0, so a misspelt key raises no error here and just leaves the
  // expected axis unmoved.
  void Hold(const char* key, bool down) { m_Input->SetKeyState(InputManager::KeyNameToCode(key), down); }

  InputManager* m_Input = nullptr;
};

// The name alone is not enough, because the default table has "Horizontal" and others once for
// keys and once for the joystick. The pointer leads into the manager's vector and is good only
// until that vector is resized. Null means that no axis matches.
InputAxis* FindAxis(InputManager& input, const char* name, int32_t type) {
  for (InputAxis& axis : input.GetAxes())
    if (axis.GetName() == name && axis.type == type) return &axis;
  return nullptr;
}

}  // namespace

TEST_F(InputManagerTest, DefaultAxesAreTheEighteenOfTheTable) {
  const std::vector<InputAxis>& axes = m_Input->GetAxes();
  ASSERT_EQ(axes.size(), 18u);
  const char* const names[] = {
      "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
      "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit",  "Submit",  "Cancel"};
  for (size_t i = 0; i < axes.size(); ++i) EXPECT_EQ(axes[i].GetName(), names[i]) << i;
  // By the key table above, 97 is "a", 323 is "mouse 0" and 32 is "space".
  EXPECT_EQ(axes[0].positiveButton, 275);
  EXPECT_EQ(axes[0].altNegativeButton, 97);
  EXPECT_TRUE(axes[0].snap);
  EXPECT_EQ(axes[2].altPositiveButton, 323);
  EXPECT_EQ(axes[9].type, InputAxis::kJoystickAxis);
  EXPECT_FLOAT_EQ(axes[9].dead, 0.19f);
  EXPECT_TRUE(axes[10].invert);
  EXPECT_EQ(axes[16].altPositiveButton, 32);
}

TEST_F(InputManagerTest, KeyAxisRisesWithSensitivityAndFallsBackWithGravityToExactlyZero) {
  Hold("right", true);
  int frames = 0;
  float previous = 0.0f;
  // A frame adds 3 / 60 = 0.05, so 1 is reached after 20 frames, give or take one for float
  // rounding. The limit of 100 ends the loop if the axis stops rising.
  while (m_Input->GetAxis("Horizontal") < 1.0f && frames < 100) {
    Frame(1.0f / 60.0f);
    const float value = m_Input->GetAxis("Horizontal");
    EXPECT_GE(value, previous);
    previous = value;
    ++frames;
  }
  EXPECT_NEAR(frames, 20, 1) << "3 per second reaches 1 after about a third of a second";
  EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 1.0f);
  Frame(1.0f / 60.0f);
  EXPECT_EQ(m_Input->GetAxis("Horizontal"), 1.0f) << "and stays at 1";

  Hold("right", false);
  // The value is checked in every frame, not just at the end, because a step that overshot below
  // zero and came back would otherwise go unnoticed.
  for (int i = 0; i < 40; ++i) {
    Frame(1.0f / 60.0f);
    EXPECT_GE(m_Input->GetAxis("Horizontal"), 0.0f) << "gravity never crosses zero";
  }
  EXPECT_EQ(m_Input->GetAxis("Horizontal"), 0.0f);
  EXPECT_EQ(m_Input->GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputManagerTest, SnapAndBothKeysHeld) {
  InputAxis& horizontal = *FindAxis(*m_Input, "Horizontal", InputAxis::kKeyOrButton);
  // Starts on the positive side so that pressing the negative key is a change of direction, which
  // is what triggers the snap. That frame is used up by the drop to 0. The next one moves by 3 *
  // 0.1 = 0.3.
  horizontal.SetValue(0.5f);
  Hold("left", true);
  Frame(0.1f);
  EXPECT_EQ(horizontal.GetValue(), 0.0f) << "snap drops to 0 at once";
  Frame(0.1f);
  EXPECT_FLOAT_EQ(horizontal.GetValue(), -0.3f) << "then falls by sensitivity";
  Hold("d", true);  // the alternative positive key
  Frame(0.1f);
  // With both directions held the raw value is 0, yet the smoothed value neither falls back by
  // gravity nor snaps.
  EXPECT_FLOAT_EQ(horizontal.GetValue(), -0.3f) << "both held keep the value";
  EXPECT_EQ(horizontal.GetRawValue(), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesUseDeadZonesSensitivityAndInversion) {
  struct Case {
    float stick;
    float expected;
  } cases[] = {{0.1f, 0.0f}, {0.6f, (0.6f - 0.19f) / 0.81f}, {-1.5f, -1.0f}, {-0.6f, -(0.6f - 0.19f) / 0.81f}};
  // Inside the dead zone of 0.19 the result is 0. Beyond it the remaining 0.81 is stretched over
  // the full range, so 0.6 gives 0.41 / 0.81, about 0.506, and the output starts from 0 without a
  // jump. The sign is kept, and -1.5 is limited to -1. The value follows the stick at once, with
  // no smoothing from frame to frame.
  for (const Case& c : cases) {
    m_Input->SetJoystickAxis(2, 0, c.stick);
    Frame(0.02f);
    EXPECT_FLOAT_EQ(FindAxis(*m_Input, "Horizontal", InputAxis::kJoystickAxis)->GetValue(), c.expected) << c.stick;
  }
  m_Input->SetJoystickAxis(2, 0, 0.0f);
  m_Input->SetJoystickAxis(3, 1, 1.0f);
  Frame(0.02f);
  EXPECT_EQ(FindAxis(*m_Input, "Vertical", InputAxis::kJoystickAxis)->GetValue(), -1.0f) << "inverted";
  EXPECT_EQ(m_Input->GetJoystickAxis(0, 1), 1.0f) << "array 0 combines every joystick";
  // Reading a joystick or an axis beyond the range gives 0, and writing to a negative joystick
  // number has no effect.
  EXPECT_EQ(m_Input->GetJoystickAxis(12, 0), 0.0f);
  EXPECT_EQ(m_Input->GetJoystickAxis(0, 28), 0.0f);
  m_Input->SetJoystickAxis(-1, 0, 5.0f);  // ignored
}

TEST_F(InputManagerTest, GetAxisTakesTheLargestMagnitudeOfTheAxesOfThatName) {
  Hold("right", true);
  Frame(0.1f);                            // keyboard 0.3
  m_Input->SetJoystickAxis(1, 0, -0.1f);  // the joystick inside its dead zone: 0
  // A frame time of 0 leaves the keyboard axis at 0.3, since its step is scaled by time, while the
  // joystick axis still takes over the new stick value.
  Frame(0.0f);
  EXPECT_FLOAT_EQ(m_Input->GetAxis("Horizontal"), 0.3f);
  m_Input->SetJoystickAxis(1, 0, -1.0f);
  Frame(0.0f);
  // Magnitudes are compared but the signed value is returned: -1 wins over 0.3.
  EXPECT_EQ(m_Input->GetAxis("Horizontal"), -1.0f);
  EXPECT_EQ(m_Input->GetAxis("No such axis"), 0.0f);
}

TEST_F(InputManagerTest, APressAndReleaseInOneFrameIsSeenOnceAndButtonsIgnoreOtherAxisKinds) {
  // No frame runs between the press and the release. Without a separate record of presses, the key
  // would look as if it had not been touched by the time the frame is processed.
  Hold("space", true);
  Hold("space", false);
  EXPECT_TRUE(m_Input->GetKeyDown(32));
  EXPECT_TRUE(m_Input->GetKeyUp(32));
  EXPECT_TRUE(m_Input->GetKey(32)) << "pressed this frame counts as held";
  EXPECT_TRUE(m_Input->AnyKeyDown());
  EXPECT_TRUE(m_Input->GetButtonDown("Jump"));
  m_Input->ProcessInput(0.02f);
  EXPECT_EQ(FindAxis(*m_Input, "Jump", InputAxis::kKeyOrButton)->GetRawValue(), 1.0f) << "the axis moved once";
  // Ends the frame, which drops the press and the release together. The key was let go, so it no
  // longer counts as held either.
  m_Input->NextFrame();
  EXPECT_FALSE(m_Input->GetKeyDown(32));
  EXPECT_FALSE(m_Input->GetKey(32));
  EXPECT_FALSE(m_Input->AnyKeyDown());

  // Gives the axis real movement, so a false result comes from its kind and not from a value of
  // zero.
  m_Input->SetMouseDelta(Vector2f(5.0f, 0.0f));
  EXPECT_FALSE(m_Input->GetButtonDown("Mouse X")) << "mouse-movement axes are no buttons";
}

TEST_F(InputManagerTest, MouseAxesScaleTheFrameMovementAndNextFrameClearsIt) {
  m_Input->SetMouseDelta(Vector2f(10.0f, -4.0f));
  m_Input->SetMouseScrollDelta(Vector2f(0.0f, 2.0f));
  m_Input->AppendInputString("ab");
  m_Input->ProcessInput(0.02f);
  // Mouse axes multiply the movement by 0.1: 10 becomes 1 and -4 becomes -0.4. The frame time has
  // no part in it, because the movement is already an amount per frame. The axes are read before
  // NextFrame clears the movement.
  EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse X"), 1.0f);
  EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse Y"), -0.4f);
  EXPECT_FLOAT_EQ(m_Input->GetAxis("Mouse ScrollWheel"), 0.2f);
  m_Input->NextFrame();
  EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
  EXPECT_EQ(m_Input->GetMouseScrollDelta().y, 0.0f);
  EXPECT_TRUE(m_Input->GetInputString().empty());
}

TEST_F(InputManagerTest, AxesRoundTripWithButtonsStoredByName) {
  std::vector<InputAxis>& axes = m_Input->GetAxes();
  axes.resize(2);
  axes[1].SetName("Boost");
  // Button 7 of joystick 3 is 350 + 2 * 20 + 7 = 397, the code expected after reading. It is
  // stored as a name, so the round trip passes through both lookup directions.
  axes[1].positiveButton = InputManager::KeyNameToCode("joystick 3 button 7");
  axes[1].gravity = 2.5f;
  axes[1].invert = true;
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(*m_Input, buffer, 0));
  // This second manager is put into no slot, so the test has to destroy it itself.
  InputManager* read = static_cast<InputManager*>(
      CreateObjectFromClassID(kInputManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_TRUE(ReadObjectFromBuffer(*read, buffer, 0));
  ASSERT_EQ(read->GetAxes().size(), 2u);
  const InputAxis& boost = read->GetAxes()[1];
  EXPECT_EQ(boost.GetName(), "Boost");
  EXPECT_EQ(boost.GetNameHash(), axes[1].GetNameHash()) << "reading recomputes the name hash";
  EXPECT_EQ(boost.positiveButton, 397);
  EXPECT_EQ(boost.gravity, 2.5f);
  EXPECT_TRUE(boost.invert);
  SerializedByteBuffer again;
  ASSERT_TRUE(WriteObjectToBuffer(*read, again, 0));
  // Writing the copy again and comparing bytes also covers the fields that are not checked one by
  // one above.
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(buffer.begin(), buffer.end()));
  DestroyObject(read);

  TypeTree tree;
  BuildTypeTreeForObject(*m_Input, tree, 0);
  const TypeTreeIterator axesNode = tree.Root().FindPath("m_Axes");
  ASSERT_TRUE(axesNode);
  EXPECT_STREQ(axesNode.GetTypeName(), "vector");
  const TypeTreeIterator element = tree.Root().FindPath("m_Axes.Array.data");
  ASSERT_TRUE(element);
  EXPECT_STREQ(element.GetTypeName(), "InputAxis");
  EXPECT_EQ(element.Node().m_Version, 3);
  // The type tree describes the stored form: buttons appear as strings although they are integer
  // codes in memory, while the joystick number is stored as an int.
  EXPECT_STREQ(tree.Root().FindPath("m_Axes.Array.data.negativeButton").GetTypeName(), "string");
  EXPECT_STREQ(tree.Root().FindPath("m_Axes.Array.data.joyNum").GetTypeName(), "int");
}

TEST_F(InputManagerTest, ResetsClearEveryStateAndDefaultsComeBack) {
  Hold("w", true);
  m_Input->SetJoystickAxis(1, 3, 0.5f);
  m_Input->SetCompositionString("kana");
  m_Input->ProcessInput(0.02f);
  // CheckConsistency clears live state: held keys, joystick positions and the axis values computed
  // from them. The default axes and the composition string are checked only after ResetToDefaults.
  m_Input->CheckConsistency();
  EXPECT_FALSE(m_Input->GetKey(InputManager::KeyNameToCode("w")));
  EXPECT_EQ(m_Input->GetJoystickAxis(1, 3), 0.0f);
  EXPECT_EQ(m_Input->GetAxis("Vertical"), 0.0f);
  m_Input->GetAxes().clear();
  m_Input->ResetToDefaults();
  EXPECT_EQ(m_Input->GetAxes().size(), 18u);
  EXPECT_TRUE(m_Input->GetCompositionString().empty());
}
