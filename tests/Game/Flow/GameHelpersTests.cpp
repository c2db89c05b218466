// The shared helpers: digests, angles, vectors, the blocked-word test and the resettable values.
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ResettableValues.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_flow_tests {
namespace {

// Checks the static helper functions and the small value types with fixed inputs and known
// answers. Most cases are a single call and a comparison. The blocked words and the sound player
// are static state in the helpers, so the cases that set them put them back to null before they
// end. Null text is tried where the helper answers false instead of raising.
class GameHelpers : public GameFlowTest {};

TEST_F(GameHelpers, Md5HexOfTextMatchesReferenceDigests) {
  // Reference digests from python's hashlib over the UTF-8 bytes.
  struct Case {
    const char* text;
    const char* hex;
  };
  // The second text holds one accented letter as two UTF-8 bytes, so its digest matches only if
  // the managed string is encoded as UTF-8 before hashing. The empty text gives the digest of zero
  // bytes.
  for (const Case& c :
       {Case{"abc", "900150983cd24fb0d6963f7d28e17f72"}, Case{"h\xC3\xA9llo", "be50e8478cf24ff3595bc7307fb91b50"},
        Case{"", "d41d8cd98f00b204e9800998ecf8427e"}})
    EXPECT_EQ(Text(Game::GameHelpers::Md5HexOfText(S(c.text))), c.hex) << c.text;
}

TEST_F(GameHelpers, AnglesAndDirections) {
  // The arguments are x then y and the answer is in degrees, so the vector (0, 1) gives 90.
  EXPECT_FLOAT_EQ(Game::GameHelpers::AngleOfVector(0, 1), 90.0f);
  EXPECT_NEAR(Game::GameHelpers::AngleOfVector(-1, 0), 180.0f, 1e-4);
  VeltoEngine::Vector2 d = Game::GameHelpers::DirectionOfAngle(180);
  // A tolerance is needed because 180 degrees has no exact float value in radians, so the sine
  // comes out close to zero but not equal to it.
  EXPECT_NEAR(d.x, -1.0f, 1e-6);
  EXPECT_NEAR(d.y, 0.0f, 1e-6);
}

TEST_F(GameHelpers, ParseVector2ReadsCLocaleNumbersAndRefusesOnePart) {
  VeltoEngine::Vector2 v = Game::GameHelpers::ParseVector2(S("(1.5,-2)"));
  EXPECT_FLOAT_EQ(v.x, 1.5f);
  EXPECT_FLOAT_EQ(v.y, -2.0f);
  EXPECT_TRUE(RaisesManaged<System::FormatException>([] { Game::GameHelpers::ParseVector2(S("(1.5)")); }));
  // The comma separates parts and is no decimal mark, so this text has three parts, the last of
  // them not a number.
  EXPECT_TRUE(RaisesManaged<System::FormatException>([] { Game::GameHelpers::ParseVector2(S("(1,5,x)")); }));
}

TEST_F(GameHelpers, BlockedWordsAreFoundInsideLongerWords) {
  auto* words = ManagedArrayOf<ManagedString*>::New(2);
  words->Data()[0] = S("bad");
  // A plain substring search finds an empty word in every text, so the helper has to pass over it;
  // otherwise the good name below would be blocked.
  words->Data()[1] = S("");
  Game::GameHelpers::SetBlockedWords(words);
  EXPECT_TRUE(Game::GameHelpers::ContainsBlockedWord(S("a rebadged name")));
  EXPECT_FALSE(Game::GameHelpers::ContainsBlockedWord(S("a good name"))) << "an empty word never matches";
  EXPECT_FALSE(Game::GameHelpers::ContainsBlockedWord(S("BAD"))) << "the test is case-sensitive";
  // The word list is static and would otherwise stay in force for later cases.
  Game::GameHelpers::SetBlockedWords(nullptr);
}

TEST_F(GameHelpers, TextEqualsIsOrdinal) {
  // The helper takes one argument and compares it with a fixed text, exactly and with case; null
  // is simply unequal.
  EXPECT_TRUE(Game::GameHelpers::TextEquals(S("True")));
  EXPECT_FALSE(Game::GameHelpers::TextEquals(S("true")));
  EXPECT_FALSE(Game::GameHelpers::TextEquals(nullptr));
}

TEST_F(GameHelpers, PassThroughTextHandsTheTextOnUnchanged) {
  ManagedString* password = S("s3cret");
  // Compares pointers, so the very same string object must come back, not an equal copy.
  EXPECT_EQ(Game::GameHelpers::PassThroughText(password), password);
}

TEST_F(GameHelpers, TextPatternsFindTheirMatchesAnywhereUnlessAnchored) {
  // The sheet's examples (patterns.json), and a few edges of each pattern.
  struct Case {
    bool (*match)(ManagedString*);
    const char* text;
    bool matches;
  };
  using P = Game::TextPatterns;
  // The first two patterns must cover the whole text: a leading space, a second at sign or a
  // twelfth digit makes them fail. The third needs just one of its characters anywhere in the
  // text.
  for (const Case& c :
       {Case{P::MatchesFirst, "a.b@example.org", true}, Case{P::MatchesFirst, "x_y+z@mail.example.cn", true},
        Case{P::MatchesFirst, "a@b", false}, Case{P::MatchesFirst, "no at sign", false},
        Case{P::MatchesFirst, "a@b@c.org", false}, Case{P::MatchesFirst, " a.b@example.org", false},
        Case{P::MatchesSecond, "13800138000", true}, Case{P::MatchesSecond, "19912345678", true},
        Case{P::MatchesSecond, "12345", false}, Case{P::MatchesSecond, "23800138000", false},
        Case{P::MatchesSecond, "1380013800a", false}, Case{P::MatchesSecond, "138001380001", false},
        Case{P::MatchesThird, "a<b", true}, Case{P::MatchesThird, "c/d", true},
        Case{P::MatchesThird, "back\\slash", true}, Case{P::MatchesThird, "plain text", false}})
    EXPECT_EQ(c.match(S(c.text)), c.matches) << c.text;
  EXPECT_FALSE(P::MatchesFirst(nullptr));
  EXPECT_FALSE(P::MatchesThird(nullptr));
}

TEST_F(GameHelpers, PlayNamedSoundHandsTheNameToTheSoundPlayerOrWarnsOnce) {
  auto* player = RuntimeApi::New<GameFlowTests::RecordingSoundPlayer>();
  Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(player));
  Game::GameHelpers::PlayNamedSound(S("click"));
  Game::GameHelpers::PlayNamedSound(S("cancel"));
  ASSERT_EQ(player->played->get_Count(), 2);
  EXPECT_EQ(Text(player->played->get_Item(1)), "cancel");
  Game::GameHelpers::SetSoundPlayer(nullptr);
  LogCapture log;
  Game::GameHelpers::PlayNamedSound(S("click"));
  Game::GameHelpers::PlayNamedSound(S("click"));
  int warnings = 0;
  for (const std::string& line : log.Lines()) warnings += line.find("no sound player") != std::string::npos;
  // The bound is an upper one because the warning is given once per process: if something earlier
  // in the run has already used it, this capture holds none.
  EXPECT_LE(warnings, 1) << "said once a run, never per sound";
  EXPECT_EQ(player->played->get_Count(), 2);
}

TEST_F(GameHelpers, ResettableValuesActOnTheCurrentValue) {
  Game::ResettableFloat x{};
  x.Ctor(3.0f);
  // 3 + 2 gives 5 as a plain float, while x itself stays at 3.
  EXPECT_FLOAT_EQ(Game::ResettableFloat::Add(x, 2.0f), 5.0f);
  EXPECT_FLOAT_EQ(x.value, 3.0f) << "the operators return a float and leave the pair";
  x.value = 7;
  EXPECT_FALSE(x.IsAtBase());
  EXPECT_TRUE(Game::ResettableFloat::Above(x, 6.5f));
  // The value is 7 and the base 3 here; Reset copies the base back over the value.
  x.Reset();
  EXPECT_TRUE(x.IsAtBase());

  // Both members start at 1 so that the zeros below can only come from the constructor's handling
  // of null.
  Game::ResettableNumber n{1, 1};
  n.Ctor(nullptr);
  EXPECT_EQ(n.value, 0.0f);
  EXPECT_EQ(n.baseValue, 0.0f);
  int32_t five = 5;
  Game::ResettableNumber m{};
  m.Ctor(RuntimeApi::Box(ClassOf<int32_t>(), &five));
  m.baseValue = 1;
  // With value 5 and base 1 the range is open at both ends: 3 lies inside, 1 and 5 do not.
  EXPECT_TRUE(m.IsBetween(3));
  EXPECT_FALSE(m.IsBetween(1));
  EXPECT_FALSE(m.IsBetween(5));
  std::swap(m.value, m.baseValue);
  EXPECT_TRUE(m.IsBetween(3)) << "either order";
  Game::ResettableNumber same = m;
  EXPECT_TRUE(m.Equals(RuntimeApi::Box(ClassOf<Game::ResettableNumber>(), &same)));
  // Equal values must hash alike, or a hashed collection could miss an equal key.
  EXPECT_EQ(m.GetHashCode(), same.GetHashCode());
}

}  // namespace
}  // namespace game_flow_tests
