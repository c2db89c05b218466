// Native plug-ins' messages: queued from any thread, delivered once a frame to the named
// object's scripts in queueing order, each at most once; the console says when an object or a
// receiver is missing. In a process of its own (it brings the scripting runtime up).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Classes/SendMessageQueue.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/Classes/HostTestClasses.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ObjectTeardown.h"

namespace {
/// "<object>: <text>" per message received, in arrival order; "<object>: null" for no value.
std::vector<std::string> g_Received;
}  // namespace

/// Started by a receiver during a delivery; queues one message.
std::thread g_QueueingThread;

// The handle outlives this call: the thread is joined by the test, and a second start before that
// join would assign over a joinable std::thread, which terminates the process.
void StartQueueingThread() {
  g_QueueingThread = std::thread([] { QueueSendMessage("Player", "OnPluginMessage", "from a thread"); });
}

// Goes from the managed receiver to its native behaviour and on to the game object's name, with
// "?" when either is absent. A null value is recorded apart from an empty string: "Player: null"
// against "Player: ".
void NotePluginMessage(ManagedObject* receiver, ManagedObject* value) {
  auto* behaviour = static_cast<GameBehaviour*>(ScriptingObject::GetCachedNativePtr(receiver));
  const std::string name = behaviour && behaviour->GetGameObjectPtr() ? behaviour->GetGameObjectPtr()->GetName() : "?";
  g_Received.push_back(name + ": " +
                       (value ? RuntimeApi::StringToUTF8(static_cast<ManagedString*>(value)) : std::string("null")));
}

namespace {

/// The scripting runtime and object model of one process, with a "Player" whose "Hand" child
/// and itself carry receivers, a "Crate" without one and an inactive "Ghost" with one.
void WithScene(void (*body)()) {
  // The body is a plain function pointer, so a test's lambda cannot capture anything; it reaches
  // the received messages through the globals.
  RunInFreshProcess([body] {
    const char* arguments[] = {"velto_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                  RuntimeApi::OpenAssembly("HostTests.dll")};
    // The 2 is the length of the array above and must change with it.
    SetScriptingAssemblyImages(images, 2);
    RegisterScriptingClasses();
    InitializeObjectModel();
    GetScriptingManager();
    auto receiver = [](const char* name) {
      GameObject* object = MakeGameObjectWithComponents(name, "Transform", nullptr);
      AddComponentByClass(*object, kGameBehaviourClassID,
                          reinterpret_cast<ScriptingClass*>(ClassOf<HostTests::PluginReceiver>()), nullptr);
      return object;
    };
    GameObject* player = receiver("Player");
    // The child keeps its own name, so a message sent to the path "Player/Hand" is recorded as
    // "Hand: ...".
    receiver("Hand")->GetTransform()->SetParent(player->GetTransform(), 0);
    MakeGameObjectWithComponents("Crate", "Transform", nullptr);
    // Ghost carries a receiver, so a message that misses it shows that the object was not found,
    // not that the method was missing.
    receiver("Ghost")->SetActive(false);
    g_Received.clear();
    body();
    // Objects go first, then the object model, then the runtime, the reverse of the set-up. A
    // failed ASSERT in the body returns from the body alone, so this still runs.
    DestroyRootGameObjects();
    DestroyEveryObject();
    CleanupObjectModel();
    ShutdownScriptingRuntime();
  });
}

// The swap leaves the global list empty, so each call returns just what arrived since the one
// before.
std::vector<std::string> TakeReceived() {
  std::vector<std::string> received;
  received.swap(g_Received);
  return received;
}

// Of the nine messages five arrive and four give a console line each, both in queueing order.
TEST(SendMessageQueue, MessagesArriveInOrderOnceAndMissingObjectsOrReceiversAreSaid) {
  WithScene([] {
    QueueSendMessage("Player", "OnPluginMessage", "first");
    QueueSendMessage("Nope", "Foo", "x");
    QueueSendMessage("Player", "Foo", "x");
    QueueSendMessage("Player/Hand", "OnPluginMessage", "by path");
    QueueSendMessage("Crate", "OnPluginMessage", "x");
    QueueSendMessage("Ghost", "OnPluginMessage", "x");
    QueueSendMessage("Player", "OnPluginMessage", "");
    QueueSendMessage("Player", "OnPluginMessage", nullptr);
    QueueSendMessage("Player", "OnPluginMessage", "last");
    // Messages that cannot be delivered count too.
    EXPECT_EQ(GetSendMessageQueue().GetCount(), 9u);
    EXPECT_TRUE(TakeReceived().empty()) << "nothing before the frame's delivery";
    // The capture starts after the queueing, so the lines compared below come from the delivery.
    LogCapture log;
    DeliverQueuedSendMessages();
    EXPECT_EQ(TakeReceived(),
              (std::vector<std::string>{"Player: first", "Hand: by path", "Player: ", "Player: ", "Player: last"}))
        << "an empty or null text arrives as the empty string";
    EXPECT_EQ(log.Text(),
              "SendMessage: object Nope not found!\n"
              "SendMessage: object Player does not have receiver for function Foo!\n"
              "SendMessage: object Crate does not have receiver for function OnPluginMessage!\n"
              "SendMessage: object Ghost not found!\n")
        << "the path search walks the active objects only";
    EXPECT_EQ(GetSendMessageQueue().GetCount(), 0u);
    DeliverQueuedSendMessages();
    EXPECT_TRUE(TakeReceived().empty()) << "each message is delivered once, found or not";
  });
}

TEST(SendMessageQueue, InvalidUTF8BecomesTheReplacementCharacter) {
  WithScene([] {
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the b
    // would join \xff.
    QueueSendMessage("Player", "OnPluginMessage",
                     "a\xff"
                     "b");
    // The first two bytes of a three-byte sequence become one replacement character (ef bf bd),
    // not two.
    QueueSendMessage("Player", "OnPluginMessage", "cut \xe2\x82");
    DeliverQueuedSendMessages();
    EXPECT_EQ(TakeReceived(), (std::vector<std::string>{"Player: a\xef\xbf\xbd"
                                                        "b",
                                                        "Player: cut \xef\xbf\xbd"}));
  });
}

TEST(SendMessageQueue, AMessageQueuedByAReceiverArrivesInTheSamePassAndAnotherThreadsTheFrameAfter) {
  WithScene([] {
    QueueSendMessage("Player", "Echo", "ping");
    DeliverQueuedSendMessages();
    EXPECT_EQ(TakeReceived(), (std::vector<std::string>{"Player: ping", "Player: echo"}))
        << "queued on the delivering thread: the same pass";
    // Queued from another thread while the delivery holds the queue: it waits, and arrives
    // with the next frame's delivery.
    QueueSendMessage("Player", "StartQueueingThread", "spawn");
    DeliverQueuedSendMessages();
    // The join comes after the delivery, which holds the queue the thread waits for, and before
    // the next one, so that the message is certain to be queued by then.
    g_QueueingThread.join();
    EXPECT_EQ(TakeReceived(), std::vector<std::string>{"Player: spawn"});
    DeliverQueuedSendMessages();
    EXPECT_EQ(TakeReceived(), std::vector<std::string>{"Player: from a thread"}) << "the frame after";
  });
}

TEST(SendMessageQueue, APluginQueuesFromSeveralThreadsAndEveryMessageArrivesInItsThreadsOrder) {
  WithScene([] {
    // RTLD_NOW resolves the plug-in's QueueSendMessage while loading, so a program that does not
    // export it fails here with dlerror's text, not at the first call.
    void* plugin = dlopen(VELTO_SEND_MESSAGE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto queueFromThreads = reinterpret_cast<void (*)(int, int)>(dlsym(plugin, "PluginQueueFromThreads"));
    ASSERT_NE(queueFromThreads, nullptr);
    constexpr int kThreads = 4, kEach = 250;
    queueFromThreads(kThreads, kEach);
    // The plug-in joined its workers before returning, so the count is already final: 4 x 250 =
    // 1000.
    EXPECT_EQ(GetSendMessageQueue().GetCount(), size_t(kThreads * kEach));
    DeliverQueuedSendMessages();
    const std::vector<std::string> received = TakeReceived();
    ASSERT_EQ(received.size(), size_t(kThreads * kEach));
    std::map<int, int> next;
    for (const std::string& line : received) {
      int thread = -1, index = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "Player: %d %d", &thread, &index), 2) << line;
      // Threads may interleave freely, as in "0 0", "1 0", "0 1"; each thread's expected index
      // starts at 0 and rises by one, so a lost, repeated or reordered message shows as a
      // mismatch.
      EXPECT_EQ(index, next[thread]++) << "thread " << thread;
    }
    dlclose(plugin);
  });
}

}  // namespace
