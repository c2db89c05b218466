// The typewriter effect on real time: one character per step on a schedule, pauses after
// sentence ends, markup skipped whole, and the finished callbacks at the end or on disable.
#include <string>

#include "Game/Toolkits/Widgets/Interaction/TypewriterEffect.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Toolkits/Widgets/AnimationPlaybackSupport.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TypewriterEffect;

class TypewriterTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    ResetTextSettings();
    m_Font = NewTestFont();
    m_Panel = NewPanel("Panel");
    TypewriterEffect::current = nullptr;
  }
  void TearDown() override {
    ResetTextSettings();
    PlaybackTest::TearDown();
  }
  /// A label of the text with a typewriter whose finished callbacks count into `finished`.
  TypewriterEffect* NewTypewriter(const char* text) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Label"));
    object->get_transform()->SetParent(m_Panel->get_transform(), false);
    m_Label = object->AddComponentGeneric<Tarq::UILabel>();
    m_Label->overflowMethod = Tarq::UILabel::Overflow::FitToText;
    m_Label->set_bitmapFont(m_Font);
    m_Label->SetDimensions(400, 40);
    m_Label->SetText(S(text));
    m_Label->Start();
    auto* effect = object->AddComponentGeneric<TypewriterEffect>();
    Tarq::EventDelegate::Add(effect->onFinished, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] {
                               ++finished;
                               finishedWhileCurrent = TypewriterEffect::current != nullptr;
                             }));
    return effect;
  }
  /// The frame `seconds` after the first step (1 ms past the schedule, so each due character is
  /// past due): the clock is set and the effect updated.
  std::string FrameAt(TypewriterEffect* effect, float seconds) {
    Step(float(double(seconds) + 0.001 - m_Elapsed));
    m_Elapsed = double(seconds) + 0.001;
    effect->Update();
    return Text(m_Label->GetText());
  }
  std::string FirstStep(TypewriterEffect* effect) {
    m_Elapsed = 0.0;
    effect->Update();
    return Text(m_Label->GetText());
  }
  Tarq::UIFont* m_Font = nullptr;
  Tarq::UIPanel* m_Panel = nullptr;
  Tarq::UILabel* m_Label = nullptr;
  double m_Elapsed = 0.0;
  int finished = 0;
  bool finishedWhileCurrent = false;
};

// 20 characters a second: the first letter at once, each next one 0.05 s later; the last in the
// step 0.2 s after the first, with the finished callbacks in that step.
TEST_F(TypewriterTest, FiveLettersAtTwentyASecondAreCompleteAfterAFifthOfASecond) {
  TypewriterEffect* effect = NewTypewriter("hello");
  EXPECT_TRUE(effect->get_isActive());
  EXPECT_EQ(FirstStep(effect), "h");
  EXPECT_EQ(FrameAt(effect, 0.05f), "he");
  EXPECT_EQ(FrameAt(effect, 0.1f), "hel");
  EXPECT_EQ(FrameAt(effect, 0.15f), "hell");
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(FrameAt(effect, 0.2f), "hello");
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(finishedWhileCurrent);
  EXPECT_EQ(TypewriterEffect::current, nullptr);
  EXPECT_FALSE(effect->get_isActive());
}

// A sentence end followed by a space (or ending the text) pauses; the period of a number does
// not. A slow frame reveals every character that fell due.
TEST_F(TypewriterTest, APeriodPausesOnlyBeforeASpaceOrTheEnd) {
  TypewriterEffect* number = NewTypewriter("3.5");
  number->delayAfterPeriod = 1.0f;
  EXPECT_EQ(FirstStep(number), "3");
  EXPECT_EQ(FrameAt(number, 0.05f), "3.");
  EXPECT_EQ(FrameAt(number, 0.1f), "3.5") << "no pause inside a number";
  EXPECT_EQ(finished, 1);

  finished = 0;
  TypewriterEffect* sentence = NewTypewriter("Hi. Yo");
  sentence->delayAfterPeriod = 1.0f;
  EXPECT_EQ(FirstStep(sentence), "H");
  EXPECT_EQ(FrameAt(sentence, 0.1f), "Hi.");
  EXPECT_EQ(FrameAt(sentence, 1.1f), "Hi.") << "the pause after the period";
  EXPECT_EQ(FrameAt(sentence, 1.15f), "Hi. ");
  EXPECT_EQ(FrameAt(sentence, 2.0f), "Hi. Yo") << "a slow frame catches up with the schedule";
  EXPECT_EQ(finished, 1);
}

// A colour code is skipped with the first letter; a speed of 0 is stored as 1.
TEST_F(TypewriterTest, MarkupIsSkippedWholeAndTheSpeedIsAtLeastOne) {
  TypewriterEffect* effect = NewTypewriter("[ff0000]red");
  effect->charactersPerSecond = 0;
  EXPECT_EQ(FirstStep(effect), "[ff0000]r");
  EXPECT_EQ(effect->charactersPerSecond, 1);
  EXPECT_EQ(FrameAt(effect, 0.5f), "[ff0000]r");
  EXPECT_EQ(FrameAt(effect, 1.0f), "[ff0000]re");
}

// Disabling the object while typing shows the whole text and runs the callbacks once.
TEST_F(TypewriterTest, DisablingWhileTypingShowsEverythingAndReportsOnce) {
  TypewriterEffect* effect = NewTypewriter("hello");
  FirstStep(effect);
  FrameAt(effect, 0.05f);
  effect->get_gameObject()->SetActive(false);
  EXPECT_EQ(Text(m_Label->GetText()), "hello");
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(effect->get_isActive());
  effect->Update();
  EXPECT_EQ(finished, 1);
}

// Full-size mode lays the rest out hidden; a fade-in shows each new letter behind its alpha
// code, and the last letter replaces the fading segments with the whole text.
TEST_F(TypewriterTest, FullSizeHidesTheRestAndFadesEndWithTheWholeText) {
  TypewriterEffect* full = NewTypewriter("abc");
  full->keepFullSize = true;
  EXPECT_EQ(FirstStep(full), "a[00]bc");

  TypewriterEffect* fading = NewTypewriter("ab");
  fading->fadeInDuration = 1.0f;
  FirstStep(fading);
  EXPECT_EQ(Text(m_Label->GetText()), "[00]a") << "no time has passed in the first step";
  EXPECT_EQ(FrameAt(fading, 0.05f), "ab") << "the last letter ends the run before it faded";
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace widget_toolkit_tests
