/*
 * Exercises message dispatch from registration to delivery. Message definitions get dense ids when
 * the registry is created, handlers are then registered per class, and BuildMessageHandlerTable
 * turns them into a table looked up by message id and class id. That order is a rule:
 * registrations made after the build are reported and dropped. The handlers here append to one
 * shared journal, which shows which of them ran and with what data. Tests that change state for
 * the whole process run in a process of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Journal shared by the handlers below. The fixture empties it before each test, and a test that
// dispatches in two phases clears it in between.
std::vector<std::string> g_Calls;

// The handlers ignore the object pointer, which lets tests dispatch with a null object. The
// leading word tells which registration the table picked.
void TransformHandler(Object*, int32_t id, MessageData&) { g_Calls.push_back("transform " + std::to_string(id)); }
void TestObjectHandler(Object*, int32_t id, MessageData&) { g_Calls.push_back("test " + std::to_string(id)); }
void ExtensionHandler(Object*, int32_t id, MessageData&) { g_Calls.push_back("extension " + std::to_string(id)); }
// Also records the integer payload, which proves that the message data reaches the handler
// unchanged.
void ScriptHandler(Object*, int32_t id, MessageData& data) {
  g_Calls.push_back("script " + std::string(MessageRegistry::GetMessageName(id)) + " " +
                    std::to_string(data.data.intValue));
}
// Refuses a single message, so a test can tell having a callback apart from being willing to
// handle the message.
bool ScriptCanHandle(Object*, int32_t id, MessageData&) { return id != kOnBecameVisible.messageID; }

class MessageRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Calls.clear();
    InitializeClassesForTests();
    // Creating the registry assigns the message ids that the tests and handlers read from the
    // message constants, so it comes before any registration.
    CreateMessageRegistry();
  }
  // Destroying the registry drops the built table, so the next test can register handlers again.
  void TearDown() override { DestroyMessageRegistry(); }
  bool Handles(const MessageIdentifier& message, int32_t classID) {
    return GetMessageClassTable().HasMessageCallback(message.messageID, classID);
  }
};

}  // namespace

TEST_F(MessageRegistryTest, MessagesAreNumberedByName) {
  // 70 messages take the ids 0 to 69, which is why the last one in the table below has 69.
  EXPECT_EQ(MessageRegistry::GetMessageCount(), 70);
  struct Case {
    const MessageIdentifier& message;
    int32_t id;
  } cases[] = {{kForceRecreateCollider, 0}, {kOnAnimatorIK, 1},        {kOnApplicationQuit, 6},
               {kOnTriggerEnter, 62},       {kOnUpdateCollider2D, 68}, {kOnWillRenderObject, 69},
               {kOnDestroyedComponent, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.message.messageID, c.id) << c.message.messageName;
  EXPECT_STREQ(MessageRegistry::GetMessageName(62), "OnTriggerEnter");
  EXPECT_EQ(MessageRegistry::GetMessageOptions(kOnWillRenderObject.messageID), 5);
  const MessageIdentifier& network = MessageRegistry::GetMessage(kOnPlayerConnected.messageID);
  EXPECT_STREQ(network.scriptParameterName, "NetworkPlayer");
  EXPECT_EQ(network.parameterType, kMessageParameterInt);
  EXPECT_EQ(kOnTriggerEnter2D.parameterType, 53);
  EXPECT_EQ(kOnDidVelocityChange.options, 4);
  // A message without an id cannot be found by name either; -1 stands for both cases.
  EXPECT_EQ(GetMessageClassTable().MessageNameToID("OnDestroyedComponent"), -1);
}

TEST_F(MessageRegistryTest, ClassesInheritTheirNearestBasesHandlers) {
  RegisterMessageCallback(kTransformClassID, kOnTransformParentChanged, &TransformHandler, 0);
  // The derived class is registered before its base here. The nearest class must win whatever the
  // order of registration.
  RegisterMessageCallback(TestObject::kClassID, kOnBecameVisible, &TestObjectHandler, 0);
  RegisterMessageCallback(kEditorExtensionClassID, kOnBecameVisible, &ExtensionHandler, 0);
  RegisterMessageCallback(kEditorExtensionClassID, kOnBecameInvisible, &ExtensionHandler, 0);
  BuildMessageHandlerTable();

  EXPECT_TRUE(Handles(kOnTransformParentChanged, kRectTransformClassID));
  EXPECT_TRUE(Handles(kOnTransformParentChanged, kTransformClassID));
  // Inheritance runs downwards only: a handler on Transform says nothing about Component.
  EXPECT_FALSE(Handles(kOnTransformParentChanged, kComponentClassID));
  EXPECT_FALSE(Handles(kOnTransformChildrenChanged, kRectTransformClassID));
  EXPECT_TRUE(Handles(kOnBecameInvisible, kGameObjectClassID)) << "every EditorExtension class inherits it";

  MessageData none;
  const MessageHandler& table = GetMessageClassTable();
  table.HandleMessage(nullptr, kRectTransformClassID, kOnTransformParentChanged.messageID, none);
  // TestLeaf has no handler of its own. For this message TestObject's handler is nearer than the
  // one on EditorExtension, while the next message is handled by EditorExtension alone.
  table.HandleMessage(nullptr, TestLeaf::kClassID, kOnBecameVisible.messageID, none);
  table.HandleMessage(nullptr, TestLeaf::kClassID, kOnBecameInvisible.messageID, none);
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"transform " + std::to_string(kOnTransformParentChanged.messageID),
                                               "test " + std::to_string(kOnBecameVisible.messageID),
                                               "extension " + std::to_string(kOnBecameInvisible.messageID)}));
  // A class id the table does not know and a message id of -1 both answer false, so callers may
  // ask with the id of an unnumbered message.
  EXPECT_FALSE(table.HasMessageCallback(kOnBecameVisible.messageID, 5000));
  EXPECT_FALSE(table.HasMessageCallback(-1, TestLeaf::kClassID));

  // One object by its own class: delivered where the class handles the message, else nothing.
  g_Calls.clear();
  TestLeaf* leaf = NewTestObject<TestLeaf>();
  SendMessageDirect(*leaf, kOnBecameVisible, none);
  // TestLeaf neither has nor inherits a handler for this message, so the send does nothing and the
  // journal keeps one entry.
  SendMessageDirect(*leaf, kOnTransformParentChanged, none);
  EXPECT_EQ(g_Calls, std::vector<std::string>{"test " + std::to_string(kOnBecameVisible.messageID)});
  DestroyAllObjectsForTests();
}

TEST_F(MessageRegistryTest, ScriptTargetsReceiveOnlyScriptMessages) {
  // A message target registers one handler for a class across many messages, with a second
  // function that can decline a message per object.
  RegisterMessageTarget(kGameBehaviourClassID, &ScriptHandler, &ScriptCanHandle);
  BuildMessageHandlerTable();
  for (int32_t id = 0; id < MessageRegistry::GetMessageCount(); ++id) {
    const MessageIdentifier& message = MessageRegistry::GetMessage(id);
    // The comparison works in both directions: a message flagged for scripts must have a callback,
    // and an unflagged one must not.
    EXPECT_EQ(GetMessageClassTable().HasMessageCallback(id, kGameBehaviourClassID),
              (message.options & MessageIdentifier::kSendToScripts) != 0)
        << message.messageName;
  }
  EXPECT_FALSE(Handles(kOnDidModifyMesh, kGameBehaviourClassID));
  EXPECT_FALSE(Handles(kOnTransformChanged, kGameBehaviourClassID));
  EXPECT_FALSE(Handles(kOnTriggerEnter, kBehaviourClassID));

  const MessageHandler& table = GetMessageClassTable();
  // WillHandleMessage needs two things: a callback in the table and the consent of the can-handle
  // function. The next two checks fail one condition each.
  EXPECT_TRUE(table.WillHandleMessage(nullptr, kGameBehaviourClassID, kOnTriggerEnter));
  EXPECT_FALSE(table.WillHandleMessage(nullptr, kGameBehaviourClassID, kOnBecameVisible)) << "asked the can-handle";
  EXPECT_FALSE(table.WillHandleMessage(nullptr, kGameBehaviourClassID, kOnDidModifyMesh));
  // The value 3 must reappear at the end of the journal entry.
  MessageData level = MessageData::FromInt(3);
  table.HandleMessage(nullptr, kGameBehaviourClassID, kOnLevelWasLoaded.messageID, level);
  EXPECT_EQ(g_Calls, std::vector<std::string>{"script OnLevelWasLoaded 3"});
}

TEST_F(MessageRegistryTest, MismatchedParameterTypesAndLateRegistrationsAreReported) {
  // Opened before the first registration, so a report is caught whether registering or building
  // the table produces it.
  LogCapture log;
  // The handler declares Component, class 2, while the message carries a Collider, class 56. The
  // registration is rejected, so class 54 ends up without a handler.
  RegisterMessageCallback(kRigidbodyClassID, kOnTriggerEnter, &TestObjectHandler, kComponentClassID);
  RegisterMessageCallback(kColliderClassID, kOnTriggerEnter, &TestObjectHandler, kColliderClassID);
  RegisterMessageCallback(kColliderClassID, kOnDestroyedComponent, &TestObjectHandler, 0);
  BuildMessageHandlerTable();
  EXPECT_EQ(log.Count("The message: OnTriggerEnter in the class with classID: 54 uses a parameter type that is "
                      "different from the message's parameter type: 2 != 56."),
            1u);
  EXPECT_EQ(log.Count("Message handler of OnDestroyedComponent for class 56 ignored: the message has no id."), 1u);
  EXPECT_FALSE(Handles(kOnTriggerEnter, kRigidbodyClassID));
  // The matching registration for Collider is unaffected by the rejected one and is inherited by
  // BoxCollider.
  EXPECT_TRUE(Handles(kOnTriggerEnter, kBoxColliderClassID));

  log.Clear();
  RegisterMessageCallback(kTransformClassID, kOnTransformParentChanged, &TransformHandler, 0);
  // Targets follow the same rule as single handlers: once the table exists they are reported and
  // ignored.
  RegisterMessageTarget(kGameBehaviourClassID, &ScriptHandler, nullptr);
  EXPECT_EQ(log.Count("Message handler of OnTransformParentChanged for class 4 registered after the message table was "
                      "built; it is ignored."),
            1u);
  EXPECT_EQ(log.Count("Message target for class 114 registered after the message table was built; it is ignored."), 1u);
  EXPECT_FALSE(Handles(kOnTransformParentChanged, kTransformClassID));
}

TEST(MessageRegistryDefinitions, ConflictingDefinitionsKeepTheFirst) {
  // Added definitions stay in the message list for good, so this runs in a process of its own.
  RunInFreshProcess([] {
    InitializeClassesForTests();
    // The definitions are static because the message list keeps them after this function returns.
    // This one differs from the built-in definition in parameter type and in script type, which
    // gives two reports.
    static MessageIdentifier retyped("OnTriggerEnter", 2, 1, "Other");
    static MessageIdentifier reoptioned("OnApplicationQuit", 0, 0, nullptr);
    static MessageIdentifier extra("OnSomethingNew", 0, 1, nullptr);
    static MessageIdentifier hidden("OnHidden", 0, MessageIdentifier::kDontSendToRegistry, nullptr);
    // The definitions must be in the list before the registry is created, since numbering and
    // conflict checks happen there.
    for (MessageIdentifier* m : {&retyped, &reoptioned, &extra, &hidden}) AddMessageIdentifier(*m);
    LogCapture log;
    CreateMessageRegistry();
    const std::string conflict =
        "There are conflicting definitions of the message: OnTriggerEnter. The parameter of one message has to "
        "be the "
        "same across all definitions of that message.";
    EXPECT_EQ(log.Count(conflict), 2u) << "parameter type and script type each";
    EXPECT_EQ(log.Count("There are conflicting options of the message: OnApplicationQuit"), 1u);
    // 70 built-in messages plus OnSomethingNew. The two redefinitions merge with existing
    // messages, and the hidden one is not counted.
    EXPECT_EQ(MessageRegistry::GetMessageCount(), 71);
    EXPECT_EQ(MessageRegistry::GetMessage(kOnTriggerEnter.messageID).parameterType, 56);
    // A redefinition receives the id of the message it repeats. Ids follow the names and
    // OnSomethingNew sorts before OnTriggerEnter, so the check compares ids instead of expecting
    // 62.
    EXPECT_EQ(retyped.messageID, kOnTriggerEnter.messageID);
    EXPECT_EQ(hidden.messageID, -1);
    DestroyMessageRegistry();
  });
}

TEST(ObjectModelSetup, ClassInitialisersRegisterHandlersBeforeTheTableIsBuilt) {
  // The object model is set up once per process (type records, message ids), so this runs in
  // a process of its own.
  RunInFreshProcess([] {
    // Static, so that the captureless initialiser below can set it.
    static bool initialised = false;
    // Has to be added before InitializeObjectModel, which runs the initialiser. The handler
    // registered in it is accepted only while the table is not yet built.
    AddClassImplementation({kTransformClassID, nullptr, 0,
                            [] {
                              initialised = true;
                              RegisterMessageCallback(kTransformClassID, kOnTransformChildrenChanged, &TransformHandler,
                                                      0);
                            },
                            nullptr, nullptr});
    InitializeObjectModel();
    EXPECT_TRUE(initialised);
    EXPECT_EQ(kOnTransformChildrenChanged.messageID, 60);
    EXPECT_EQ(GetManagerTable().classIDs[kTagManagerSlot], kTagManagerClassID);
    // The table is queried after this second setup step. Finding the handler on RectTransform
    // shows that the initialiser registered in time and that inheritance was resolved.
    InitializeObjectModelGraphics();
    EXPECT_TRUE(
        GetMessageClassTable().HasMessageCallback(kOnTransformChildrenChanged.messageID, kRectTransformClassID));
    EXPECT_EQ(dynamic_object_cast<TestObject>(static_cast<Object*>(nullptr)), nullptr);
    CleanupObjectModel();
    // Cleanup must take the class table with it, so that no lookup table outlives the object
    // model.
    EXPECT_FALSE(HasMessageClassTable());
  });
}
