// NativeReplyReceiver: the receiver found or made once, the alert replies mapped to their
// callbacks (by name, as the plug-in's send-message reaches them), and the text replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Services/NativeReplyReceiver.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace {
using namespace game_services_tests;
using Game::NativeReplyReceiver;
namespace VE = VeltoEngine;

// The receiver is remembered in static state, so it is forgotten both before and after each test;
// a pointer kept over would refer to an object from another test's scene.
class NativeReplyReceiverTest : public GameServicesTest {
 protected:
  void SetUp() override {
    GameServicesTest::SetUp();
    NativeReplyReceiver::ForgetInstance();
  }
  void TearDown() override {
    NativeReplyReceiver::ForgetInstance();
    GameServicesTest::TearDown();
  }
  // Adds the name to m_Runs, so one list shows which callbacks ran, in what order and how often.
  System::Action* Record(const char* name) {
    return System::MakeCallableDelegate<System::Action>([this, name] { m_Runs.push_back(name); });
  }
  // The entry is the name, a colon and the text. A callback that ran with an empty text gives
  // first: and can be told from one that did not run.
  System::ActionOf<ManagedString*>* RecordText(const char* name) {
    return System::MakeCallableDelegate<System::ActionOf<ManagedString*>>(
        [this, name](ManagedString* text) { m_Runs.push_back(std::string(name) + ":" + Text(text)); });
  }
  /// The reply as the player's send-message delivers it: by method name with a text.
  static void Deliver(NativeReplyReceiver* receiver, const char* method, ManagedString* text) {
    // Goes through the object's message lookup and not a direct call, so the method names are part
    // of the contract with the plug-in: renaming a handler breaks delivery without a compile
    // error.
    receiver->get_gameObject()->SendMessage(S(method), text, VE::SendMessageOptions::RequireReceiver);
  }
  std::vector<std::string> m_Runs;
};

TEST_F(NativeReplyReceiverTest, TheInstanceIsTheScenesReceiverOrOneNewObjectNamedAfterTheClass) {
  NativeReplyReceiver* made = NativeReplyReceiver::GetInstance();
  ASSERT_TRUE(VE::Object::ImplicitToBool(made));
  EXPECT_EQ(Text(made->get_gameObject()->get_name()), game_content::texts::kNativeReceiver);
  EXPECT_EQ(NativeReplyReceiver::GetInstance(), made) << "made once";
  // This drops the remembered pointer but not the object. The next call therefore has to search
  // the scene before it makes a receiver, or there would be two.
  NativeReplyReceiver::ForgetInstance();
  EXPECT_EQ(NativeReplyReceiver::GetInstance(), made) << "the scene's receiver is found again";

  // The object goes away at once while the receiver is still remembered. GetInstance must test
  // whether the remembered one is alive and not just whether its pointer is set. After this line,
  // made must not be used.
  VE::Object::DestroyImmediateKeepAssets(made->get_gameObject());
  // The object has a different name, so the search has to go by component and not by object name.
  auto* own = RuntimeApi::New<VE::GameObject>(S("Holder"));
  NativeReplyReceiver* placed = own->AddComponentGeneric<NativeReplyReceiver>();
  EXPECT_EQ(NativeReplyReceiver::GetInstance(), placed) << "a destroyed receiver gives way to the scene's";
}

TEST_F(NativeReplyReceiverTest, AlertRepliesRunTheirCallbackOnlyWhenSetAndOtherTextsNothing) {
  struct Case {
    const char* reply;  // nullptr: no text
    bool secondSet, thirdSet;
    std::vector<std::string> runs;
  };
  // The reply must match exactly. A leading space, a number beyond the three buttons, an empty
  // text and no text at all run nothing. A number whose callback is not set is ignored and does
  // not fall back to another callback.
  const Case cases[] = {
      {"1", true, true, {"first"}}, {"2", true, true, {"second"}}, {"3", true, true, {"third"}},
      {"2", false, false, {}},  // only the first callback set
      {"3", true, false, {}},       {"4", true, true, {}},         {"", true, true, {}},
      {" 1", true, true, {}},       {nullptr, true, true, {}},
  };
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  for (const Case& c : cases) {
    m_Runs.clear();
    // All three are assigned for each row because the receiver is shared and keeps them; a
    // callback left from the row before would run where none is expected.
    receiver->firstButtonCallback = Record("first");
    receiver->secondButtonCallback = c.secondSet ? Record("second") : nullptr;
    receiver->thirdButtonCallback = c.thirdSet ? Record("third") : nullptr;
    Deliver(receiver, "OnAlertReply", c.reply ? S(c.reply) : nullptr);
    EXPECT_EQ(m_Runs, c.runs) << "reply " << (c.reply ? c.reply : "<none>");
  }
  m_Runs.clear();
  // The last row left the three callbacks set, so the same reply can be sent twice. Running a
  // callback does not clear it, and a caller that wants a single run has to replace it.
  Deliver(receiver, "OnAlertReply", S("1"));
  Deliver(receiver, "OnAlertReply", S("1"));
  EXPECT_EQ(m_Runs, (std::vector<std::string>{"first", "first"})) << "callbacks stay stored after they run";
}

TEST_F(NativeReplyReceiverTest, TextRepliesRunTheirTextCallbackWithTheTextWhenSet) {
  NativeReplyReceiver* receiver = NativeReplyReceiver::GetInstance();
  // The methods exist, so delivery succeeds, but with no callback stored the text is dropped. It
  // is not kept for a callback set later, as the final list shows.
  Deliver(receiver, "OnFirstText", S("ignored"));
  Deliver(receiver, "OnSecondText", S("ignored"));
  EXPECT_TRUE(m_Runs.empty()) << "no text callback set";
  receiver->firstTextCallback = RecordText("first");
  receiver->secondTextCallback = RecordText("second");
  // The empty text must still reach the callback: the photo reply uses it to report success. The
  // two methods keep separate callbacks, so a second text does not run the first one's.
  Deliver(receiver, "OnFirstText", S(""));
  Deliver(receiver, "OnFirstText", S("The user denied access."));
  Deliver(receiver, "OnSecondText", S("two"));
  EXPECT_EQ(m_Runs, (std::vector<std::string>{"first:", "first:The user denied access.", "second:two"}));
}
}  // namespace
