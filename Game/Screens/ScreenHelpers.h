#pragma once
// Small helpers of the shop, friends and notice screens: server and player texts shown on
// labels as plain text of a bounded length, the short scale pop that draws the eye to a label
// or field, a price shown in or out of the player's reach and the box of a price the player
// cannot pay, localised texts filled with numbers and texts, and the friend list's room and
// request answer that the friend-request screens share.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {

/// Server and player texts longer than this are cut (a notice subject, a friend's name).
inline constexpr int32_t kShownTextLimit = 32;

/// The text cut to `limit` UTF-16 units (none becomes empty).
ManagedString* CapText(ManagedString* text, int32_t limit = kShownTextLimit);

/// Shows a server or player text on a label: cut to the limit and with the label's markup off,
/// so that colour and style codes in it show as typed.
void SetPlainText(Tarq::UILabel* label, ManagedString* text, int32_t limit = kShownTextLimit);

/// Scales the object up to 1.2 over 0.15 s and back.
void PopObject(VeltoEngine::GameObject* object);

/// Shows a price or level on a label as in the player's reach (in the label's own colour, which
/// `own` keeps from the first call, `kept` set) or out of it: a button that stays pressable (its
/// press then says why it is refused) still reads as one the player cannot pay for yet.
void ShowReach(Tarq::UILabel* label, bool inReach, VeltoEngine::Color& own, bool& kept);

enum class Currency : int32_t;
/// The currency's word in the player's language ("coins").
ManagedString* CurrencyWord(Currency currency);
/// The box of a price the player cannot pay in the currency. It names where the currency comes
/// from and, where a road is open now, offers it: for coins the exchange while the gems pay one
/// of its offers, else (and for gems) the daily reward while it is claimable. Its confirm runs
/// `leaving` (the asking screen closing) and opens the road's screen; without a road the box only
/// informs and the asking screen stays, unless it asks to leave then too (its OK runs `leaving`).
void ShowNotEnough(Currency currency, System::Action* leaving = nullptr, bool leaveWhenInforming = false);

/// A localised text filled with the arguments ({0}, {1} ...): texts and numbers.
struct TextArgument {
  TextArgument(ManagedString* text) : text(text) {}                 // NOLINT: either form reads naturally at call sites
  TextArgument(int32_t number) : number(number), isNumber(true) {}  // NOLINT
  ManagedString* text = nullptr;
  int32_t number = 0;
  bool isNumber = false;
};
ManagedString* FormatText(const char* key, std::initializer_list<TextArgument> arguments);
/// The text without the white space around it (none becomes empty).
ManagedString* TrimText(ManagedString* text);
/// The purchase dialog's item that renames the player.
inline constexpr int32_t kRenameItem = game_content::shop_items::kRename;
/// The localisation key of why a trimmed display name is refused (shorter than the rules'
/// shortest name, or a blocked word inside it), or nullptr when it may be sent.
const char* DisplayNameRefusal(ManagedString* name);
/// Lets a display name's input take no more than the rules' longest name.
void LimitToDisplayName(Tarq::UIInput* input);
/// The display name the name screens propose: a letter a to y, then a number from 10000000 to
/// 99999998 (the scripting random generator's ranges, whose upper bounds are exclusive).
ManagedString* RandomDisplayName();
ManagedString* LocalText(const char* key);
/// The text of a sign-in form's failure: the web API's refusal of the credentials in the words of
/// what the player typed (its e-mail address or phone number), any other key's own text.
ManagedString* SignInFailureText(ManagedString* errorKey, bool email);
/// Gives the localised label under the button the text of the key (when it shows another).
void SetButtonTextKey(VeltoEngine::GameObject* button, const char* key);
/// A level as the player's language writes it ("Lv 3").
ManagedString* LevelText(int32_t level);
ManagedString* NumberText(int32_t value);
/// A fixed format with its "{}" replaced by the number.
std::string FillNumber(const char* format, int32_t value);

/// The signed-in account an account record of the web API names: true with its account id and
/// its credential when the reply is a JSON object whose two members are non-empty texts. Any
/// other reply (none, garbage, a record without them) is no sign-in: the game would connect with
/// empty credentials.
bool ReadSessionRecord(ManagedString* reply, std::string& accountId, std::string& credential);

struct ShopRecord;
/// The shop catalogue's record that sells the unit (none when the shop does not sell it).
ShopRecord* UnitShopRecord(int32_t unitId);

struct UnitDefinition;
/// The localised kind of a unit's targets as the damage rule tells them apart: class 0, or any
/// other class (the second kind).
ManagedString* UnitKindText(const UnitDefinition* definition);

/// The shop's friend-list enlargement, which the friend-request screens offer with a full list.
inline constexpr int32_t kFriendSlotsItem = game_content::shop_items::kFriendSlots;
/// Whether the local player's friend list has room for one more friend.
bool FriendListHasRoom();
/// The full list's box text: the friend-limit text with the data tables' limit.
ManagedString* FriendLimitText();
/// The answer of a friend request (210): a granted one shows the sender the line that it went
/// out (a refused one shows the server's reason by itself).
System::ActionOf<bool>* FriendRequestAnswer();

/// Half the width of the view in the virtual pixels of the UI root above the object (the root's
/// height times the screen's aspect); `fallback` without a root or a screen size.
float ViewHalfWidth(VeltoEngine::GameObject* inside, float fallback);

}  // namespace Game
