/*
 * Gathers the steps that several screens share for putting server and player text on labels,
 * marking prices, offering a way out of an unaffordable one and looking up shop, unit and friend
 * data. Nearly everything here is stateless: text goes through CapText or TrimText, localised
 * words through LocalText and FormatText, and answers come back as new strings or delegates. State
 * that must outlast a call, such as a label's own colour in ShowReach, is held by the caller.
 */
#include "Game/Screens/ScreenHelpers.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Flow/UILocalize.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/FloatingNotice.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ShopCatalog.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
constexpr float kScalePopSeconds = 0.15f;
constexpr float kScalePopFactor = 1.2f;
}  // namespace

// A negative limit means no cut at all. Text that already fits comes back as the same string
// object, not a copy.
ManagedString* CapText(ManagedString* text, int32_t limit) {
  if (!text) return MakeManagedString("");
  if (limit < 0 || text->GetLength() <= limit) return text;
  // A cut never splits a surrogate pair.
  int32_t length = limit;
  // With a limit of 32 and a high surrogate at index 31, the result has 31 units, so the pair is
  // dropped whole.
  if (length > 0 && text->GetChars()[length - 1] >= 0xD800 && text->GetChars()[length - 1] <= 0xDBFF) --length;
  return ManagedStrings::Substring(text, 0, length);
}

void SetPlainText(Tarq::UILabel* label, ManagedString* text, int32_t limit) {
  if (!VE::Present(label)) return;
  label->supportEncoding = false;
  label->SetText(CapText(text, limit));
}

void PopObject(VE::GameObject* object) {
  if (!VE::Present(object)) return;
  // Back to normal size first, so a pop started during an earlier one does not begin from a
  // half-scaled object.
  object->get_transform()->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
  Tarq::TweenScale* tween =
      Tarq::TweenScale::Begin(object, kScalePopSeconds, VE::Vector3{kScalePopFactor, kScalePopFactor, kScalePopFactor});
  // The way back starts only when the way up has finished, making 0.3 s in all. The object may
  // have been destroyed meanwhile, hence the second presence check.
  tween->SetOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([object] {
    if (VE::Present(object)) Tarq::TweenScale::Begin(object, kScalePopSeconds, VE::Vector3{1.0f, 1.0f, 1.0f});
  }));
}

// The caller must pass the same `own` and `kept` for the same label each time. The colour is read
// before the first SetColor; read later, it could be the out-of-reach colour, and the label would
// never get its own back.
void ShowReach(Tarq::UILabel* label, bool inReach, VE::Color& own, bool& kept) {
  if (!VE::Present(label)) return;
  if (!kept) {
    own = label->GetColor();
    kept = true;
  }
  label->SetColor(inReach ? own
                          : Tarq::TarqText::ParseColor(MakeManagedString(game_content::texts::kOutOfReachColour), 1));
  // A dark outline keeps the colour readable on a button's fill as on a panel's. It is taken off
  // again only where it was put on (a label of its own effect keeps it).
  const VE::Color outline = Tarq::TarqText::ParseColor(MakeManagedString(game_content::texts::kOutOfReachOutline), 1);
  const bool outlined =
      label->effect == Tarq::UILabel::Effect::Outline && !VE::Color::OperatorNotEqual(label->effectTint, outline);
  // A label that already wears another effect, such as a shadow, changes colour only; neither
  // branch touches its effect.
  if (!inReach && label->effect == Tarq::UILabel::Effect::None) {
    label->SetEffectTint(outline);
    label->SetEffect(Tarq::UILabel::Effect::Outline);
  } else if (inReach && outlined) {
    label->SetEffect(Tarq::UILabel::Effect::None);
  }
}

ManagedString* CurrencyWord(Currency currency) {
  return LocalText(currency == Currency::Gems ? game_content::localisation::kGemsWord
                                              : game_content::localisation::kCoinsWord);
}

// At most one road is offered. The exchange is considered first and for coins only; the daily
// reward is asked about only when the exchange is ruled out, so a coin price with both roads open
// offers the exchange.
void ShowNotEnough(Currency currency, System::Action* leaving, bool leaveWhenInforming) {
  namespace loc = game_content::localisation;
  const bool exchange = currency == Currency::Coins && ShopCatalog::CanPayAnExchangeOffer();
  const bool daily = !exchange && PlayerData::GetInstance()->IsNewDay();
  ManagedString* text = LocalText(currency == Currency::Gems ? loc::kNotEnoughGems : loc::kNotEnoughCoins);
  if (!exchange && !daily) {
    // Nothing to offer: the box only informs, and its OK leaves when the caller's screen asks so.
    MessageBox::Inform(text, leaveWhenInforming ? leaving : nullptr);
    return;
  }
  text = ManagedStrings::Concat(ManagedStrings::Concat(text, MakeManagedString("\n")),
                                LocalText(exchange ? loc::kOfferExchange : loc::kOfferDailyReward));
  MessageBox::ShowMessageBox(
      text, System::MakeCallableDelegate<System::Action>([leaving, exchange] {
        // The asking screen leaves before the next one opens, so that its closing cannot act on
        // the newly opened screen.
        if (leaving) leaving->Invoke();
        // The home page opens its screens for the others (the daily reward's closing asks it for
        // the next guide); without it, by path.
        if (HomeScreen* home = HomeScreen::GetInstance())
          exchange ? home->OpenExchange() : home->OpenDailyScreen();
        else
          ScreenStack::OpenScreen(MakeManagedString(exchange ? game_content::screens::kCurrencyExchange
                                                             : game_content::screens::kDailyReward));
      }),
      nullptr);
}

void SetButtonTextKey(VE::GameObject* button, const char* key) {
  if (!VE::Present(button)) return;
  Tarq::UILocalize* label = button->GetComponentInChildrenGeneric<Tarq::UILocalize>();
  // A label already on this key is left alone, so callers may repeat the call freely. After a
  // change of key, OnLocalize is what makes the label take up the new text.
  if (!VE::Present(label) || ManagedStrings::EqualsUTF8(label->key, key)) return;
  label->key = MakeManagedString(key);
  label->OnLocalize();
}

ManagedString* FormatText(const char* key, std::initializer_list<TextArgument> arguments) {
  auto* values = ManagedArrayOf<ManagedObject*>::New(int32_t(arguments.size()));
  int32_t i = 0;
  for (const TextArgument& a : arguments) {
    // Boxing needs the address of a plain int32_t, and the argument list is read-only, so the
    // number is copied to a local first. A null text goes in as an empty one, which keeps nulls
    // out of the format's values.
    int32_t number = a.number;
    values->Data()[i++] = a.isNumber ? RuntimeApi::Box(ClassOf<int32_t>(), &number)
                                     : reinterpret_cast<ManagedObject*>(a.text ? a.text : MakeManagedString(""));
  }
  return Tarq::Localization::Format(MakeManagedString(key), values);
}

ManagedString* TrimText(ManagedString* text) {
  if (!text) return MakeManagedString("");
  const char16_t* chars = text->GetChars();
  // `last` is one past the final character kept. For text of white space alone `first` runs up to
  // `last`, the second loop does not start and the result is empty; for " ab " they end at 1 and
  // 3, giving two characters.
  int32_t first = 0, last = text->GetLength();
  while (first < last && ManagedStrings::IsWhiteSpace(chars[first])) ++first;
  while (last > first && ManagedStrings::IsWhiteSpace(chars[last - 1])) --last;
  return first == 0 && last == text->GetLength() ? text : ManagedStrings::Substring(text, first, last - first);
}

bool ReadSessionRecord(ManagedString* reply, std::string& accountId, std::string& credential) {
  if (!reply) return false;
  // The last argument turns exceptions off: a malformed reply yields a discarded value, which is
  // not an object and so fails the next check.
  const nlohmann::json record = nlohmann::json::parse(RuntimeApi::StringToUTF8(reply), nullptr, false);
  if (!record.is_object()) return false;
  // Writes its target as soon as the member is a string, even an empty one that then counts as a
  // failure. The account id may thus have been overwritten although the whole call returns false,
  // so callers may use the outputs only on true.
  const auto text = [&record](const char* key, std::string& into) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return false;
    into = found->get<std::string>();
    return !into.empty();
  };
  return text(game_content::account_record::kAccountText1, accountId) &&
         text(game_content::account_record::kAccountText5, credential);
}

const char* DisplayNameRefusal(ManagedString* name) {
  // The length counts UTF-16 units and the name is taken as it comes, so callers trim it first;
  // otherwise spaces would count towards the shortest length.
  if (!name || name->GetLength() < game_content::rules::kShortestName) return game_content::localisation::kTooShort;
  if (GameHelpers::ContainsBlockedWord(name)) return game_content::localisation::kBlockedWord;
  return nullptr;
}

void LimitToDisplayName(Tarq::UIInput* input) {
  if (VeltoEngine::Present(input)) input->characterLimit = game_content::rules::kLongestName;
}

ManagedString* RandomDisplayName() {
  const char letter = char(VeltoEngine::Random::RangeInt('a', 'z'));
  const int32_t number = VeltoEngine::Random::RangeInt(10000000, 99999999);
  // The std::string on the right makes this a concatenation, not arithmetic on the character.
  return MakeManagedString(letter + std::to_string(number));
}

ManagedString* LocalText(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

ManagedString* SignInFailureText(ManagedString* errorKey, bool email) {
  if (!errorKey) return LocalText("");
  // Only this one answer is reworded by what was typed; its key is built from the form's field
  // name and a fixed suffix. Each of the two resulting keys needs an entry in the localisation
  // data.
  if (!ManagedStrings::EqualsUTF8(errorKey, game_content::web::kCredentialsRefusedAnswer))
    return OnlineHooks::AnswerText(errorKey);
  const std::string kind =
      email ? game_content::forms::check_email::kEmailField : game_content::forms::check_phone::kPhoneField;
  return LocalText((kind + game_content::texts::kKindRefusedSuffix).c_str());
}

ManagedString* LevelText(int32_t level) { return FormatText(game_content::localisation::kLevelFormat, {level}); }

ManagedString* NumberText(int32_t value) { return MakeManagedString(std::to_string(value)); }

}  // namespace Game

namespace Game {
std::string FillNumber(const char* format, int32_t value) {
  std::string text(format);
  // Only the first "{}" is filled; a format without one comes back unchanged.
  const size_t at = text.find("{}");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}
ShopRecord* UnitShopRecord(int32_t unitId) {
  ManagedArrayOf<ShopRecord*>* records = ShopCatalog::GetRecords();
  for (size_t i = 0; records && i < records->GetLength(); ++i) {
    ShopRecord* record = records->Data()[i];
    // The amount is a unit id only in records of the unit kind, so both must match. The first
    // match wins, and null records or kinds are skipped.
    if (record && record->amount == unitId && record->kind &&
        ManagedStrings::EqualsUTF8(record->kind, game_content::texts::kShopKindUnit))
      return record;
  }
  return nullptr;
}

// The definition is read without a null check, so the caller must have one.
ManagedString* UnitKindText(const UnitDefinition* definition) {
  return LocalText(FillNumber(game_content::texts::kUnitKindKeyFormat, int32_t(definition->Kind())).c_str());
}

bool FriendListHasRoom() { return FriendsScreen::FriendCount() < PlayerData::GetInstance()->friendCapacity; }

ManagedString* FriendLimitText() {
  const auto limit = int32_t(UnitCatalog::GetTuning(MakeManagedString(game_content::texts::kFriendLimitTuningKey)));
  return FormatText(game_content::localisation::kFriendLimit, {limit});
}

System::ActionOf<bool>* FriendRequestAnswer() {
  return System::MakeCallableDelegate<System::ActionOf<bool>>([](bool granted) {
    if (granted) FloatingNotice::Show(LocalText(game_content::localisation::kFriendRequestSent));
  });
}

float ViewHalfWidth(VeltoEngine::GameObject* inside, float fallback) {
  Tarq::UIRoot* root = VeltoEngine::Present(inside) ? inside->GetComponentInParentGeneric<Tarq::UIRoot>() : nullptr;
  if (!VeltoEngine::Present(root)) return fallback;
  const VeltoEngine::Vector2 screen = Tarq::TarqTools::GetScreenSize();
  // Written as a negated comparison so that a NaN height is turned away along with zero and
  // negative ones, before it is divided by.
  if (!(screen.y > 0.0f)) return fallback;
  // A root 720 high on a 1920 by 1080 screen is 1280 virtual pixels wide, so the result is 640.
  return std::floor(float(root->get_virtualHeight()) * screen.x / screen.y / 2.0f);
}

}  // namespace Game
