// The animation classes through their managed wrappers: the animator's name hash and its info
// records (layouts, members, and their conversions to and from the native forms), the legacy
// component's state enumerator, and the event record's defaults, alias, hash and source checks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/Engine/Animation.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationEventDispatch.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

// The layouts the native side shares: nine 32-bit words, a 24-byte native transition (every
// field a word), a transition whose managed flag is one byte in a word, an 8-byte clip info.
static_assert(sizeof(VE::AnimatorStateInfo) == 36);
static_assert(sizeof(VE::AnimatorTransitionInfoNative) == 24);
static_assert(sizeof(VE::AnimatorClipInfo) == 8);

class AnimationBindings : public BindingTest {
 protected:
  void SetUp() override {
    RegisterClassCallbacks(
        AnimationClip::kClassID, [] { RegisterClassTypeInfo<AnimationClip>(); }, nullptr, nullptr, nullptr);
    BindingTest::SetUp();
  }
  /// An Animation component with a state per name, and its wrapper.
  VE::Animation* Animated(std::initializer_list<const char*> states) {
    GameObject* object = MakeGameObjectWithComponents("Hero", "Transform", nullptr);
    auto* animation = static_cast<::Animation*>(AddComponentByClass(*object, ::Animation::kClassID, nullptr, nullptr));
    for (const char* name : states) {
      auto* clip = static_cast<AnimationClip*>(
          CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
      clip->SetName(name);
      animation->AddClip(clip);
    }
    return static_cast<VE::Animation*>(GetOrCreateScriptingWrapper(animation));
  }
  static int32_t Hash(const char* text) { return VE::Animator::StringToHash(CreateScriptingString(text)); }
  /// The names the enumerator yields, in order, up to a limit.
  static std::vector<std::string> Walk(System::Collections::IEnumerator* states) {
    std::vector<std::string> names;
    while (names.size() < 8 && states->MoveNext())
      names.push_back(ScriptingStringToUTF8(ManagedCastChecked<VE::AnimationState>(states->get_Current())->get_name()));
    return names;
  }
};

// The CRC-32 of the UTF-8 bytes read as a signed word (the values Python's zlib.crc32 gives).
TEST_F(AnimationBindings, StringToHashIsTheChecksumAsASignedWord) {
  EXPECT_EQ(VE::Animator::StringToHash(nullptr), 0);
  const struct {
    const char* text;
    int32_t hash;
  } cases[] = {{"", 0}, {"Base Layer.Run", -827840423}, {"Idle", 2081823275}};
  for (const auto& c : cases) EXPECT_EQ(Hash(c.text), c.hash) << c.text;
}

// A state info answers to its short name even when the full path differs, and to either of
// its other two hashes; its accessors read the nine words in order; any non-zero loop word loops.
TEST_F(AnimationBindings, AStateInfoAnswersToAnyOfItsNamesAndLoopsOnAnyNonZeroWord) {
  ::AnimatorStateInfo native;
  native.m_NameHash = uint32_t(Hash("Run"));
  native.m_PathHash = uint32_t(Hash("Legs.Run"));
  native.m_FullPathHash = uint32_t(Hash("Base Layer.Sprint"));
  native.m_NormalizedTime = 0.5f;
  native.m_Length = 2.0f;
  native.m_Speed = 1.5f;
  native.m_SpeedMultiplier = 0.75f;
  native.m_TagHash = uint32_t(Hash("Moving"));
  native.m_Loop = 0;
  VE::AnimatorStateInfo info{};
  VE::AnimatorInfoMarshalling::FromNative(native, info);
  for (const char* name : {"Run", "Legs.Run", "Base Layer.Sprint"})
    EXPECT_TRUE(info.IsName(CreateScriptingString(name))) << name;
  EXPECT_FALSE(info.IsName(CreateScriptingString("Base Layer.Run")));
  EXPECT_FALSE(info.IsName(nullptr)) << "no hash is 0";
  EXPECT_EQ(info.get_shortNameHash(), Hash("Run"));
  EXPECT_EQ(info.get_nameHash(), Hash("Legs.Run"));
  EXPECT_EQ(info.get_fullPathHash(), Hash("Base Layer.Sprint"));
  EXPECT_EQ(info.get_normalizedTime(), 0.5f);
  EXPECT_EQ(info.get_length(), 2.0f);
  EXPECT_EQ(info.get_speed(), 1.5f);
  EXPECT_EQ(info.get_speedMultiplier(), 0.75f);
  EXPECT_EQ(info.get_tagHash(), Hash("Moving"));
  EXPECT_TRUE(info.IsTag(CreateScriptingString("Moving")));
  EXPECT_FALSE(info.IsTag(CreateScriptingString("Run")));
  for (const int32_t loop : {0, 1, 2, -1, 0x100}) {
    native.m_Loop = loop;
    VE::AnimatorInfoMarshalling::FromNative(native, info);
    EXPECT_EQ(info.get_loop(), loop != 0) << loop;
  }
  ::AnimatorStateInfo back;
  VE::AnimatorInfoMarshalling::ToNative(info, back);
  EXPECT_EQ(std::memcmp(&back, &native, sizeof back), 0) << "the words go back as they came";
}

// A transition info's flag word of 7 reads as true and goes out as 1; its type bits 2 and 4 and
// its name hashes read as stored.
TEST_F(AnimationBindings, ATransitionsFlagIsAnyNonZeroWordComingBackAndOneGoingOut) {
  const VE::AnimatorTransitionInfoNative native{
      Hash("Base Layer.Idle -> Run"), Hash("Dash"), Hash("Idle -> Run"), 0.25f, 7, 2};
  VE::AnimatorTransitionInfo info{};
  VE::AnimatorInfoMarshalling::FromNative(native, info);
  EXPECT_TRUE(info.get_anyState());
  EXPECT_EQ(info.get_fullPathHash(), Hash("Base Layer.Idle -> Run"));
  EXPECT_EQ(info.get_userNameHash(), Hash("Dash"));
  EXPECT_EQ(info.get_nameHash(), Hash("Idle -> Run"));
  EXPECT_EQ(info.get_normalizedTime(), 0.25f);
  EXPECT_TRUE(info.IsName(CreateScriptingString("Idle -> Run")));
  EXPECT_TRUE(info.IsName(CreateScriptingString("Base Layer.Idle -> Run")));
  EXPECT_FALSE(info.IsName(CreateScriptingString("Dash")));
  EXPECT_TRUE(info.IsUserName(CreateScriptingString("Dash")));
  EXPECT_TRUE(info.get_entry());
  EXPECT_FALSE(info.get_exit());
  VE::AnimatorTransitionInfoNative out{};
  VE::AnimatorInfoMarshalling::ToNative(info, out);
  EXPECT_EQ(out.anyState, 1);
  EXPECT_EQ(out.transitionType, 2);
  EXPECT_EQ(out.fullPathHash, native.fullPathHash);
  VE::AnimatorInfoMarshalling::Cleanup(out);

  VE::AnimatorTransitionInfoNative none = native;
  none.anyState = 0;
  none.transitionType = 4;
  VE::AnimatorInfoMarshalling::FromNative(none, info);
  EXPECT_FALSE(info.get_anyState());
  EXPECT_TRUE(info.get_exit());
  VE::AnimatorInfoMarshalling::ToNative(info, out);
  EXPECT_EQ(out.anyState, 0);

  const AnimatorClipInfoRecord clip{42, 0.5f};
  VE::AnimatorClipInfo managed{};
  VE::AnimatorInfoMarshalling::FromNative(clip, managed);
  AnimatorClipInfoRecord again{};
  VE::AnimatorInfoMarshalling::ToNative(managed, again);
  EXPECT_EQ(again.clipInstanceID, 42);
  EXPECT_EQ(again.weight, 0.5f);
}

// The state enumerator yields every state once in index order, starts again after Reset, yields
// nothing without states, and asks for index -1 when read before the first step.
TEST_F(AnimationBindings, TheStateEnumeratorWalksTheStatesInOrder) {
  VE::Animation* three = Animated({"Idle", "Walk", "Run"});
  System::Collections::IEnumerator* states = three->GetEnumerator();
  EXPECT_EQ(RaisedManagedMessage<VE::VeltoException>([&] { states->get_Current(); }), "Animation State out of bounds!");
  EXPECT_EQ(Walk(states), (std::vector<std::string>{"Idle", "Walk", "Run"}));
  EXPECT_FALSE(states->MoveNext()) << "past the end it stays there";
  states->Reset();
  EXPECT_EQ(Walk(states), (std::vector<std::string>{"Idle", "Walk", "Run"}));

  System::Collections::IEnumerator* none = Animated({})->GetEnumerator();
  EXPECT_FALSE(none->MoveNext());

  auto* orphan = RuntimeApi::New<VE::Animation::StateEnumerator>(static_cast<VE::Animation*>(nullptr));
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { orphan->MoveNext(); }), "<nothing raised>");
}

// A new record has empty texts; the obsolete alias is the string parameter; the hash is
// 33 x hash(function name) + the time's bits in wrapping arithmetic.
TEST_F(AnimationBindings, AnEventsDefaultsAliasAndHash) {
  auto* event = RuntimeApi::New<VE::AnimationEvent>();
  ASSERT_NE(event->get_functionName(), nullptr);
  ASSERT_NE(event->get_stringParameter(), nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(event->get_functionName()), "");
  EXPECT_EQ(ScriptingStringToUTF8(event->get_stringParameter()), "");
  EXPECT_EQ(event->get_time(), 0.0f);
  EXPECT_EQ(event->get_objectReferenceParameter(), nullptr);
  EXPECT_FALSE(event->get_isFiredByLegacy());
  EXPECT_FALSE(event->get_isFiredByAnimator());

  event->SetLegacyStringData(CreateScriptingString("old"));
  EXPECT_EQ(ScriptingStringToUTF8(event->get_stringParameter()), "old");
  event->set_stringParameter(CreateScriptingString("new"));
  EXPECT_EQ(ScriptingStringToUTF8(event->LegacyStringData()), "new");

  for (const float time : {0.0f, 1.5f, -2.0f, 1e30f}) {
    for (const char* name : {"", "Footstep", "a much longer function name than the others"}) {
      ManagedString* text = CreateScriptingString(name);
      event->set_functionName(text);
      event->set_time(time);
      uint32_t bits = 0;
      std::memcpy(&bits, &time, 4);
      const uint32_t expected = uint32_t(int64_t(33) * int64_t(::ObjectGetHashCode(text)) + int64_t(bits));
      EXPECT_EQ(uint32_t(event->GetHashCode()), expected) << name << " " << time;
    }
  }
  event->set_functionName(nullptr);
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { event->GetHashCode(); }), "<nothing raised>");
}

// A source accessor asked of the wrong source logs one error and still returns the record.
TEST_F(AnimationBindings, TheSourceAccessorsLogOnceForTheWrongSourceAndStillAnswer) {
  auto* event = RuntimeApi::New<VE::AnimationEvent>();
  event->m_Source = VE::AnimationEventSource::Legacy;
  event->m_AnimatorClipInfo.m_ClipInstanceID = 9;
  reinterpret_cast<int32_t*>(&event->m_AnimatorStateInfo)[0] = 77;
  {
    LogCapture log;
    VE::AnimatorStateInfo info = event->get_animatorStateInfo();
    EXPECT_EQ(info.get_shortNameHash(), 77);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count("The AnimationEvent was not fired by an animator"), 1u);
  }
  {
    LogCapture log;
    EXPECT_EQ(event->get_animatorClipInfo().m_ClipInstanceID, 9);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  {
    LogCapture log;
    EXPECT_EQ(event->get_animationState(), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "a legacy event has its state";
  }
  event->m_Source = VE::AnimationEventSource::Animator;
  LogCapture log;
  event->get_animationState();
  event->get_animatorStateInfo();
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Count("The AnimationEvent was not fired by a legacy animation state"), 1u);
}

// Playing a state by name on an animator without a controller changes nothing and raises
// nothing; its state info stays zero.
TEST_F(AnimationBindings, PlayingByNameWithoutAControllerDoesNothing) {
  GameObject* object = MakeGameObjectWithComponents("Rig", "Transform", "Animator", nullptr);
  auto* animator = static_cast<VE::Animator*>(GetOrCreateScriptingWrapper(&object->GetComponentAtIndex(1)));
  ASSERT_NE(animator, nullptr);
  animator->PlayByName(CreateScriptingString("Base Layer.Run"), 0, 0.0f);
  const VE::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
  const VE::AnimatorStateInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

}  // namespace
