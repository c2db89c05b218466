/*
 * Helpers for text, angles and sounds. The blocked words and the text patterns are loaded or
 * compiled at the first call that needs them and then kept, so that call costs more than later
 * ones. Sound requests are passed on to a registered player.
 */
#include "Game/Flow/GameHelpers.h"

#include <charconv>
#include <cmath>

#include "Platform/ManagedRuntime/Corlib/Cryptography.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/Text.h"
#include "Game/Flow/TextNumbers.h"
#include "Game/Content/GameContent.h"

namespace Game {

ManagedString* GameHelpers::Md5HexOfText(ManagedString* text) {
  if (!text) RuntimeApi::RaiseArgumentNullException("text");
  ManagedArrayOf<uint8_t>* bytes = System::Text::Encoding::get_UTF8()->GetBytes(text);
  ManagedArrayOf<uint8_t>* digest = System::Security::Cryptography::MD5::Create()->ComputeHash(bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Two lower-case digits a byte, high half first, so a byte of 10 gives "0a" and the 16 bytes of
  // an MD5 digest give 32 characters.
  for (size_t i = 0; i < digest->GetLength(); ++i) {
    uint8_t b = digest->Data()[i];
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return MakeManagedString(hex.c_str());
}

bool GameHelpers::TextEquals(ManagedString* text) {
  return text && ManagedStrings::EqualsUTF8(text, game_content::texts::kTextEquals);
}

// In degrees from -180 to 180, counted from the x axis towards y: (0, 1) gives 90.
float GameHelpers::AngleOfVector(float x, float y) { return std::atan2(y, x) * 57.29578f; }

// Takes degrees and gives a vector of length 1, the reverse of AngleOfVector: 90 gives about (0,
// 1).
VeltoEngine::Vector2 GameHelpers::DirectionOfAngle(float degrees) {
  float a = degrees * 0.017453292f;
  return VeltoEngine::Vector2{std::cos(a), std::sin(a)};
}

VeltoEngine::Vector2 GameHelpers::ParseVector2(ManagedString* text) {
  std::u16string_view view = ManagedStrings::View(text);
  if (view.size() < 2) RuntimeApi::RaiseFormatException("a vector text needs its parentheses");
  // The first and last characters are dropped without a look at what they are. "(1.5,-2)" leaves
  // "1.5,-2", which splits at index 3 into 1.5 and -2.
  std::u16string_view inner = view.substr(1, view.size() - 2);
  size_t comma = inner.find(u',');
  if (comma == std::u16string_view::npos) RuntimeApi::RaiseFormatException("a vector text needs two parts");
  float x = 0, y = 0;
  if (!ParseFloatC(inner.substr(0, comma), x) || !ParseFloatC(inner.substr(comma + 1), y))
    RuntimeApi::RaiseFormatException("a vector part is not a number");
  return VeltoEngine::Vector2{x, y};
}

bool GameHelpers::ContainsAnyWord(ManagedString* text, ManagedArrayOf<ManagedString*>* words) {
  if (!text || !words) return false;
  for (size_t i = 0; i < words->GetLength(); ++i) {
    ManagedString* word = words->Data()[i];
    // Null and empty words are passed over, so a gap in the list cannot make a text match. The
    // test finds a word inside longer words too.
    if (word && word->GetLength() > 0 && ManagedStrings::IndexOf(text, word) >= 0) return true;
  }
  return false;
}

bool GameHelpers::ContainsBlockedWord(ManagedString* text) {
  if (!blockedWords) {
    // The data build ships the list as a one-column table ("word" header, a word a line); a
    // plain comma-separated text reads the same.
    auto* asset = VeltoEngine::Resources::LoadGeneric<VeltoEngine::TextAsset>(
        MakeManagedString(game_content::texts::kBlockedWordsResource));
    // A list that cannot be loaded counts as an empty text. The array made from it is empty but
    // not null, so nothing is blocked and later calls do not load again.
    std::u16string_view all = asset ? ManagedStrings::View(asset->get_text()) : std::u16string_view();
    auto* words = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
    size_t start = 0;
    bool first = true;
    // Start may equal the size once, after a separator at the very end; that gives an empty word,
    // which is left out, and the next start lies past the size.
    while (start <= all.size() && !all.empty()) {
      size_t end = all.find_first_of(u",\n", start);
      if (end == std::u16string_view::npos) end = all.size();
      std::u16string_view word = all.substr(start, end - start);
      if (!word.empty() && word.back() == u'\r') word.remove_suffix(1);
      // The first word is a header only if the text has a line break, so a one-line comma list
      // keeps its first word. The carriage return is removed beforehand, or a header line ending
      // in one would not compare equal.
      const bool header =
          first && all.find(u'\n') != std::u16string_view::npos &&
          ManagedStrings::EqualsUTF8(ManagedTextOf(word), game_content::tables::blocked_words_columns::kWord);
      if (!word.empty() && !header) words->Add(ManagedTextOf(word));
      first = false;
      start = end + 1;
    }
    auto* list = ManagedArrayOf<ManagedString*>::New(words->get_Count());
    for (int32_t i = 0; i < words->get_Count(); ++i) list->Data()[i] = words->get_Item(i);
    blockedWords = list;
  }
  return ContainsAnyWord(text, blockedWords);
}
}  // namespace Game

namespace Game {
void GameHelpers::PlayNamedSound(ManagedString* name) {
  if (soundPlayer) {
    soundPlayer->PlayNamedSound(name);
    return;
  }
  if (saidNoSoundPlayer) return;
  // Warn once only; later requests without a player are dropped silently.
  saidNoSoundPlayer = true;
  VeltoEngine::Debug::LogWarning(MakeManagedString("PlayNamedSound: no sound player is registered; nothing plays"));
}

namespace {
using PatternRegex = System::Text::RegularExpressions::Regex;
PatternRegex* CompiledPattern(const char* pattern) { return RuntimeApi::New<PatternRegex>(MakeManagedString(pattern)); }
}  // namespace

// Each pattern is compiled on its first use and kept for the run.
bool TextPatterns::MatchesFirst(ManagedString* text) {
  if (!text) return false;
  if (!first) first = CompiledPattern(game_content::patterns::kEmail);
  // IsMatch accepts a match anywhere in the text, so whether the whole text must fit depends on
  // the anchors in the pattern.
  return first->IsMatch(text);
}
bool TextPatterns::MatchesSecond(ManagedString* text) {
  if (!text) return false;
  if (!second) second = CompiledPattern(game_content::patterns::kPhone);
  return second->IsMatch(text);
}
bool TextPatterns::MatchesThird(ManagedString* text) {
  if (!text) return false;
  if (!third) third = CompiledPattern(game_content::patterns::kThird);
  return third->IsMatch(text);
}
}  // namespace Game
