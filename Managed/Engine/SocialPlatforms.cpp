// The social records' defaults and text forms.
#include "Managed/Engine/SocialPlatforms.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine::SocialPlatforms {

namespace {
// Between a record's fields in its text form.
constexpr const char* kSeparator = " - ";

// Null prints as empty text, so a missing field keeps its place between the separators.
std::string Text(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }
// Gives the capitalised words that .NET uses for its booleans. Whole numbers go through
// std::to_string instead, since an int argument would convert equally well to bool or double and
// the call would be ambiguous.
std::string Text(bool value) { return value ? "True" : "False"; }
std::string Text(double value) {
  char text[32];
  // The format gives up to six significant digits and drops trailing zeros: 100.0 prints as "100",
  // 12.5 as "12.5" and 33.3333333 as "33.3333".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
std::string Text(ManagedObject* object) { return object ? Text(ObjectToString(object)) : std::string(); }
// Dates as "yyyy-MM-dd HH:mm:ss" of their ticks.
std::string Text(System::DateTime date) {
  // Ticks are tenths of a microsecond counted from the start of year 1, so ten million make a
  // second. The second number is the seconds from there to the start of 1970, where time_t begins.
  // Ticks of 621355968000000000 give 0, which is 1970-01-01 00:00:00. Fractions of a second are
  // dropped.
  const int64_t seconds = date.get_Ticks() / 10000000LL - 62135596800LL;
  const time_t t = time_t(seconds);
  struct tm parts {};
  // Breaks the seconds up without applying a time zone, so the text shows the clock time that the
  // ticks stand for.
  gmtime_r(&t, &parts);
  // tm counts years from 1900 and months from 0, hence the two additions below.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

ManagedString* Join(std::initializer_list<std::string> fields) {
  std::string joined;
  for (const std::string& field : fields) {
    // The first field is recognised by its address and not by its text, so an empty first field is
    // still followed by a separator. The fields "a", "" and "b" give "a -  - b".
    if (&field != fields.begin()) joined += kSeparator;
    joined += field;
  }
  return MakeManagedString(joined);
}
}  // namespace

void SocialUserRecord::Ctor() {
  m_UserName = MakeManagedString(kDefaultName);
  m_ID = MakeManagedString(kDefaultID);
  m_IsFriend = false;
  m_State = SocialUserState::Offline;
  // A new 32 by 32 texture is made for each record constructed, so records do not share their
  // default image.
  m_Image = RuntimeApi::New<VeltoEngine::Texture2D>(32, 32);
}

ManagedString* SocialUserRecord::ToStringBody() {
  // The state is printed as its number, not its name.
  return Join({Text(m_ID), Text(m_UserName), Text(m_IsFriend), std::to_string(int32_t(m_State))});
}

void SocialLocalUser::Ctor() {
  // The base fields are set first; this constructor then adds those of the local user.
  SocialUserRecord::Ctor();
  m_Friends = ManagedArrayOf<SocialUserRecord*>::New(0);
  m_Authenticated = false;
  m_Underage = false;
}

ManagedString* SocialLocalUser::ToStringBody() {
  // Friends appear as a count and not by name, and a null array counts as 0. The first four fields
  // match the text of SocialUserRecord.
  return Join({Text(m_ID), Text(m_UserName), Text(m_IsFriend), std::to_string(int32_t(m_State)),
               std::to_string(m_Friends ? m_Friends->Length() : 0), Text(m_Authenticated), Text(m_Underage)});
}

// Sets just the identifier and the percentage. The completed and hidden marks and the report date
// are not touched here.
void SocialAchievement::Ctor() {
  m_Identifier = MakeManagedString(kDefaultID);
  m_PercentCompleted = 0.0;
}

ManagedString* SocialAchievement::ToStringBody() {
  return Join(
      {Text(m_Identifier), Text(m_PercentCompleted), Text(m_Completed), Text(m_Hidden), Text(m_LastReportedDate)});
}

ManagedString* SocialAchievementInfo::ToStringBody() {
  return Join({Text(m_Identifier), Text(m_Title), Text(m_AchievedDescription), Text(m_UnachievedDescription),
               Text(m_Hidden), std::to_string(m_Points)});
}

void SocialScore::Ctor(ManagedString* category, int64_t value) {
  m_Category = category;
  m_Value = value;
  m_PlayerID = MakeManagedString(SocialUserRecord::kDefaultID);
  // A score is dated at its construction, and the -1 below marks it as not ranked yet.
  m_Date = System::DateTime::get_Now();
  m_FormattedValue = MakeManagedString("");
  m_Rank = -1;
}

ManagedString* SocialScore::ToStringBody() {
  return Join({Text(m_Category), std::to_string(m_Value), Text(m_PlayerID), Text(m_Date), Text(m_FormattedValue),
               std::to_string(m_Rank)});
}

void SocialBoard::Ctor() {
  m_ID = MakeManagedString(SocialScore::kDefaultBoard);
  m_Range = SocialRange{1, 10};
  m_UserScope = 0;
  m_TimeScope = 2;
  m_Loading = false;
  // The board starts with a score object of its own, filed under the default board name with the
  // value 0, rather than with null.
  m_LocalUserScore = RuntimeApi::New<SocialScore>(MakeManagedString(SocialScore::kDefaultBoard), int64_t(0));
  m_MaxRange = 0;
  m_Scores = ManagedArrayOf<SocialScore*>::New(0);
  m_Title = MakeManagedString(SocialScore::kDefaultBoard);
  m_UserIDs = ManagedArrayOf<ManagedString*>::New(0);
}

ManagedString* SocialBoard::ToStringBody() {
  // The local user's score is put in as its own whole text. Separators inside it look like the
  // board's, so the result is for reading and not for splitting back into fields.
  return Join({Text(m_ID), std::to_string(m_Range.m_From), std::to_string(m_Range.m_Count), std::to_string(m_UserScope),
               std::to_string(m_TimeScope), Text(m_Loading), Text(m_LocalUserScore), std::to_string(m_MaxRange),
               std::to_string(m_Scores ? m_Scores->Length() : 0), Text(m_Title),
               std::to_string(m_UserIDs ? m_UserIDs->Length() : 0)});
}

}  // namespace VeltoEngine::SocialPlatforms
