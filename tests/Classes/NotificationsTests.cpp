// Notifications: remote payloads into records, the received store and its limit, the
// device token and the registration error, local notification handles and the calendars.
#include <gtest/gtest.h>

#include <string>

#include "Classes/BundleInformation.h"
#include "Classes/HostInput.h"
#include "Classes/Notifications.h"

namespace {
// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Text that does not
// parse therefore marks the test as failed, but the test goes on with whatever value the parser
// left.
PlatformValue Json(const char* text) {
  PlatformValue value;
  std::string error;
  EXPECT_TRUE(ParseJSONPlatformValue(text, value, error)) << text << ": " << error;
  return value;
}
}  // namespace

TEST(Notifications, RemotePayloadsBecomeRecords) {
  struct Case {
    const char* payload;
    const char* alert;
    int32_t hasAction;
    int32_t badge;
    const char* sound;
    const char* userInfoKeys;  // comma-separated, "" for no user info
  };
  // The alert is either plain text or a dictionary with a body. The action is present unless
  // show-view is false, a badge given as the text "12" counts as 12, and what stands outside aps
  // becomes user information.
  const Case cases[] = {
      {R"({"aps": {"alert": "Hi", "badge": 3}, "id": 7})", "Hi", 1, 3, "", "id"},
      {R"({"aps": {"alert": {"body": "B", "show-view": false}}})", "B", 0, 0, "", ""},
      {R"({"id": 1, "kind": "x"})", "", 1, 0, "", "id,kind"},
      {R"({"aps": {"alert": {"show-view": true}, "sound": "ping.caf", "badge": "12"}, "z": [1, 2]})", "", 1, 12,
       "ping.caf", "z"},
      {"{}", "", 1, 0, "", ""},
  };
  for (const Case& c : cases) {
    const auto record = RemoteNotificationRecord::FromPayload(Json(c.payload));
    EXPECT_EQ(record->GetAlertBody(), CoreString(c.alert)) << c.payload;
    EXPECT_EQ(record->GetHasAction(), c.hasAction) << c.payload;
    EXPECT_EQ(record->GetBadgeNumber(), c.badge) << c.payload;
    EXPECT_EQ(record->GetSoundName(), CoreString(c.sound)) << c.payload;
    std::string keys;
    // A record without user information may return null. That leaves keys empty, so this loop does
    // not tell null from an empty dictionary.
    if (const PlatformValue* info = record->GetUserInfo())
      for (const auto& entry : info->GetEntries()) keys += (keys.empty() ? "" : ",") + entry.first;
    EXPECT_EQ(keys, c.userInfoKeys) << c.payload;
  }
  // The first payload again, now for the values: id keeps its number, and the count of 1 shows
  // that aps is not carried over into the user information.
  const auto record = RemoteNotificationRecord::FromPayload(Json(R"({"aps": {"alert": "Hi", "badge": 3}, "id": 7})"));
  ASSERT_NE(record->GetUserInfo(), nullptr);
  EXPECT_EQ(record->GetUserInfo()->Find("id")->GetInteger(), 7);
  EXPECT_EQ(record->GetUserInfo()->Count(), 1u);
}

// The badge number serves as a serial number here. Of the 70 queued, 0 to 69, the limit of 64
// pushes out the first six, so 6 is at the front and 69 at the back.
TEST(Notifications, TheStoreKeepsTheLast64OfEachKind) {
  // The store is shared by the whole process, so it is emptied before and after to keep other
  // tests' records out of the counts.
  ClearReceivedNotifications();
  for (int i = 0; i < 70; ++i) {
    EngineQueueRemoteNotification(Json(("{\"aps\": {\"badge\": " + std::to_string(i) + "}}").c_str()));
    LocalNotification local;
    local.badgeNumber = i;
    EngineQueueLaunchLocalNotification(local);
  }
  ASSERT_EQ(GetReceivedRemoteNotifications().size(), kReceivedNotificationLimit);
  EXPECT_EQ(GetReceivedRemoteNotifications().front()->GetBadgeNumber(), 6) << "the oldest went first";
  EXPECT_EQ(GetReceivedRemoteNotifications().back()->GetBadgeNumber(), 69);
  ASSERT_EQ(GetReceivedLocalNotifications().size(), kReceivedNotificationLimit);
  EXPECT_EQ(GetReceivedLocalNotifications().front()->GetBadgeNumber(), 6);

  // Holds as long as nothing in this process has set a token before.
  EXPECT_EQ(GetDeviceToken(), nullptr);
  EngineSetDeviceToken({1, 2, 3});
  // A later token replaces the earlier one; the two are not joined.
  EngineSetDeviceToken({4, 5});
  ASSERT_NE(GetDeviceToken(), nullptr);
  EXPECT_EQ(*GetDeviceToken(), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(GetRemoteRegistrationError(), CoreString(""));
  // A null description still has to leave something readable, hence the fixed text expected next.
  EngineSetRemoteRegistrationError(nullptr);
  EXPECT_EQ(GetRemoteRegistrationError(), CoreString("unknown error"));
  EngineSetRemoteRegistrationError("no network");
  EXPECT_EQ(GetRemoteRegistrationError(), CoreString("no network"));
  ClearReceivedNotifications();
}

// Goes through the native handle's getters and setters, then the calendar table. The handle made
// by Create is the caller's to give back with Destroy.
TEST(Notifications, LocalNotificationHandlesAndCalendars) {
  LocalNotificationHandle* handle = LocalNotificationHandle::Create();
  EXPECT_EQ(handle->GetAlertBody(), nullptr);
  handle->SetAlertBody("Wake up");
  EXPECT_STREQ(handle->GetAlertBody(), "Wake up");
  handle->SetAlertBody(nullptr);
  EXPECT_EQ(handle->GetAlertBody(), nullptr) << "null clears";
  handle->SetTimeZone("Europe/Oslo");
  EXPECT_STREQ(handle->GetTimeZone(), "Europe/Oslo");
  handle->SetFireDate(12.5);
  EXPECT_EQ(handle->GetFireDate(), 12.5);
  // A new notification has its action on, unlike the handle without a notification further down,
  // which answers false.
  EXPECT_TRUE(handle->GetHasAction());
  handle->SetBadgeNumber(4);
  EXPECT_EQ(handle->GetBadgeNumber(), 4);
  EXPECT_EQ(handle->GetRepeatCalendar(), 0) << "without one: the current calendar";
  handle->SetRepeatCalendar(6);
  EXPECT_EQ(handle->GetRepeatCalendar(), 6);
  // 11 is the first number past the valid 0 to 10. It is ignored rather than clamped or reset, so
  // the 6 stays.
  handle->SetRepeatCalendar(11);
  EXPECT_EQ(handle->GetRepeatCalendar(), 6) << "11 and above change nothing";
  // The argument is a temporary that ends with this statement, so the reads after it show that the
  // handle holds the information itself.
  handle->SetUserInfo(Json(R"({"a": 1})"));
  ASSERT_NE(handle->GetUserInfo(), nullptr);
  EXPECT_EQ(handle->GetUserInfo()->Find("a")->GetInteger(), 1);
  LocalNotificationHandle::Destroy(handle);

  // A handle without a notification (the class missing): getters answer 0, setters do nothing.
  LocalNotificationHandle empty(nullptr);
  empty.SetBadgeNumber(3);
  EXPECT_EQ(empty.GetBadgeNumber(), 0);
  empty.SetAlertBody("x");
  EXPECT_EQ(empty.GetAlertBody(), nullptr);
  EXPECT_FALSE(empty.GetHasAction());
  EXPECT_EQ(empty.GetUserInfo(), nullptr);

  // Each number from 0 to 10 must come back unchanged through its identifier, which also shows
  // that no two numbers share one.
  for (int32_t n = 0; n < 11; ++n) EXPECT_EQ(CalendarNumberOfIdentifier(CalendarIdentifierOfNumber(n)), n);
  EXPECT_EQ(CalendarIdentifierOfNumber(11), nullptr);
  // An unknown identifier answers 0, which is a valid calendar number too, so the result alone
  // does not tell a caller that the name was unknown.
  EXPECT_EQ(CalendarNumberOfIdentifier("coptic"), 0);
  EXPECT_STRNE(GetDefaultNotificationSoundName(), "");
}

// The payload is the rest of the script line after the frame and the word remote. An array is
// valid JSON but not a dictionary, so it is refused just like the unfinished text.
TEST(Notifications, AScriptedRemoteEventCarriesItsPayload) {
  std::vector<ScriptedInput> events;
  std::string error;
  ASSERT_TRUE(ParseInputScript("2 remote {\"aps\": {\"alert\": \"Hi\"}, \"id\": 7}\n", events, error)) << error;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].hostEvent, HostEvent::kRemoteNotification);
  EXPECT_FALSE(ParseInputScript("2 remote [1]\n", events, error));
  EXPECT_FALSE(ParseInputScript("2 remote {\n", events, error));
}

// The user-information conversion into managed values, in a process of its own (it brings
// the scripting runtime up the way the player does).
#include "Classes/NotificationConversions.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/ManagedExpect.h"

TEST(Notifications, UserInfoConvertsToManagedValuesAndDeepNestingIsRefused) {
  RunInFreshProcess([] {
    const char* arguments[] = {"velto_tests"};
    // The runtime has to be up before the assembly is opened, and the image registered before any
    // conversion, because the conversions create instances of managed classes.
    InitializeScriptingRuntime("", "", 1, arguments);
    ScriptingImagePtr image = RuntimeApi::OpenAssembly("VeltoEngine.dll");
    SetScriptingAssemblyImages(&image, 1);
    using System::Collections::ArrayList;
    using System::Collections::Hashtable;

    // Seven entries come from JSON. Bytes and dates have no JSON form and are added by hand below,
    // which makes the nine counted in the table.
    PlatformValue info = Json(R"({"id": 7, "big": 5000000000, "name": "x", "ok": true, "ratio": 0.5,
                                  "list": [1, "a"], "nested": {"k": "v"}})");
    info.Set("bytes", PlatformValue::Data({1, 2}));
    info.Set("when", PlatformValue::Date(978307200.0));  // 2001-01-01 00:00:00 UTC
    auto* table = reinterpret_cast<Hashtable*>(NSDictionaryToManagedDictionary(&info));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_Count(), 9);
    // Looks an entry up with a newly made string, so it is found by its text and not by the
    // identity of the key object.
    auto item = [&](const char* key) { return table->get_Item(MakeManagedString(key)); };
    EXPECT_EQ(item("id")->m_Class, ClassOf<int32_t>());
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApi::Unbox(item("id"))), 7);
    // 5000000000 is above the 32-bit maximum of 2147483647, so the number is boxed as 64 bits,
    // while 7 stays an int32.
    EXPECT_EQ(item("big")->m_Class, ClassOf<int64_t>());
    EXPECT_EQ(item("ok")->m_Class, ClassOf<bool>());
    EXPECT_EQ(item("ratio")->m_Class, ClassOf<double>());
    EXPECT_EQ(reinterpret_cast<ArrayList*>(item("list"))->get_Count(), 2);
    // Raw data becomes a list with one element per byte, two here.
    EXPECT_EQ(reinterpret_cast<ArrayList*>(item("bytes"))->get_Count(), 2);
    EXPECT_EQ(item("when")->m_Class, ClassOf<System::DateTime>());
    // Ticks are 100 ns counted from the year 1. 1970 is at 621355968000000000, and 978307200
    // seconds add 9783072000000000, which gives the expected number.
    EXPECT_EQ(static_cast<System::DateTime*>(RuntimeApi::Unbox(item("when")))->get_Ticks(), 631139040000000000LL);
    // A null dictionary converts to an empty table, not to null, so managed callers can count it
    // without a check.
    EXPECT_EQ(reinterpret_cast<Hashtable*>(NSDictionaryToManagedDictionary(nullptr))->get_Count(), 0);

    // Ten levels convert; the eleventh is refused with the type message.
    auto nest = [](int levels) {
      // Wraps the leaf from the inside out, one dictionary for each level: nest(2) is {"k": {"k":
      // "leaf"}}.
      PlatformValue value = PlatformValue::String("leaf");
      for (int i = 0; i < levels; ++i) {
        PlatformValue outer = PlatformValue::Dictionary();
        outer.Set("k", std::move(value));
        value = std::move(outer);
      }
      return value;
    };
    // Eleven dictionaries put the innermost at depth 10, the last one accepted. The twelfth, at
    // depth 11, raises.
    const PlatformValue ten = nest(11);  // the outermost dictionary is depth 0
    EXPECT_NE(NSDictionaryToManagedDictionary(&ten), nullptr);
    const PlatformValue deep = nest(12);
    // The depth limit reports the same message as a value of an unsupported type, so the text does
    // not tell the two apart.
    EXPECT_EQ(RaisedManagedMessage<System::Exception>([&] { NSDictionaryToManagedDictionary(&deep); }),
              "Invalid key/value type.")
        << "the eleventh level is refused";
    PlatformValue withNull = PlatformValue::Dictionary();
    withNull.Set("n", PlatformValue());
    EXPECT_THROW(NSDictionaryToManagedDictionary(&withNull), ManagedException) << "a null value has no type";
    // The outermost value must itself be a dictionary; a string raises instead of giving an empty
    // table.
    const PlatformValue notDictionary = PlatformValue::String("x");
    EXPECT_THROW(NSDictionaryToManagedDictionary(&notDictionary), ManagedException);
  });
}

// The managed notification classes over their platform records: the fire date against the
// reference date, the calendar and time-zone rules, Destroy, user information both ways, and
// remote notifications made from JSON payloads.
#include "Managed/Engine/iOSAds.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

// Sets values on one side and reads them on the other, through the managed object and the native
// handle behind it. It ends with Destroy, which cuts that link, and then does the same for remote
// notifications.
TEST(Notifications, TheManagedNotificationsCrossToTheirPlatformRecords) {
  RunInFreshProcess([] {
    const char* arguments[] = {"velto_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    ScriptingImagePtr image = RuntimeApi::OpenAssembly("VeltoEngine.dll");
    SetScriptingAssemblyImages(&image, 1);
    namespace IOS = VeltoEngine::iOS;
    using System::Collections::Hashtable;
    auto text = [](ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("<null>"); };

    EXPECT_EQ(FindScriptingClass("VeltoEngine.dll", "VeltoEngine.iOS", "LocalNotification"),
              ClassOf<IOS::LocalNotification>());
    auto* local = RuntimeApi::New<IOS::LocalNotification>();
    // The managed object owns this handle. The pointer is borrowed for checking and must not be
    // used once Destroy has been called below.
    auto* handle = static_cast<LocalNotificationHandle*>(local->platformObject);
    ASSERT_NE(handle, nullptr);
    const int64_t ticks2001 = 631139040000000000LL;  // 2001-01-01 00:00:00 in ticks from 0001-01-01
    struct DateCase {
      int64_t ticks;
      double seconds;
    };
    // The platform counts seconds from 2001-01-01 and a second is 10000000 ticks. One hour earlier
    // is 36000000000 ticks less and gives -3600, so dates before the reference have to work too.
    for (const DateCase& c : {DateCase{ticks2001, 0.0}, DateCase{ticks2001 + 10000000, 1.0},
                              DateCase{ticks2001 - 36000000000LL, -3600.0}}) {
      System::DateTime utc{};
      // The lower 62 bits hold the ticks and the top two the kind, where 1 means universal time.
      // The ticks must be separated from the kind before they are converted.
      utc.dateData = uint64_t(c.ticks) | (uint64_t(1) << 62);  // kind: universal
      local->set_fireDate(utc);
      EXPECT_EQ(handle->GetFireDate(), c.seconds);
      EXPECT_EQ(local->get_fireDate().get_Ticks(), c.ticks);
      // The kind does not survive the round trip: what was set as universal comes back as 0.
      EXPECT_EQ(local->get_fireDate().get_Kind(), 0) << "unspecified kind";
    }
    // Fractions of a second are kept: 0.5 gives 5000000 ticks.
    handle->SetFireDate(0.5);
    EXPECT_EQ(local->get_fireDate().get_Ticks(), ticks2001 + 5000000);

    EXPECT_EQ(local->get_repeatCalendar(), IOS::CalendarIdentifier::GregorianCalendar) << "the current calendar";
    local->set_repeatCalendar(IOS::CalendarIdentifier::HebrewCalendar);
    // Tries both sides of the valid range, as a negative number needs a check of its own. The
    // Hebrew calendar set before must stay each time.
    for (int32_t outside : {11, -1, 99}) {
      local->set_repeatCalendar(IOS::CalendarIdentifier(outside));
      EXPECT_EQ(local->get_repeatCalendar(), IOS::CalendarIdentifier::HebrewCalendar) << outside;
    }
    local->set_repeatInterval(IOS::CalendarUnit::Day);
    // The unit crosses as its bit value, and day is 1 << 4 = 16.
    EXPECT_EQ(handle->GetRepeatInterval(), 16);

    local->set_timeZone(MakeManagedString("Europe/Paris"));
    EXPECT_EQ(text(local->get_timeZone()), "Europe/Paris");
    local->set_timeZone(nullptr);
    EXPECT_EQ(local->get_timeZone(), nullptr);
    EXPECT_EQ(local->get_alertBody(), nullptr) << "unset text reads null";
    // The last two bytes are one accented letter in UTF-8, so the round trip through the managed
    // string must convert the text and not copy it byte by byte.
    local->set_alertBody(MakeManagedString("Battle ready \xC3\xA9"));
    EXPECT_EQ(text(local->get_alertBody()), "Battle ready \xC3\xA9");
    local->set_alertBody(nullptr);
    EXPECT_EQ(local->get_alertBody(), nullptr);
    local->set_applicationIconBadgeNumber(4);
    local->set_hasAction(false);
    EXPECT_EQ(local->get_applicationIconBadgeNumber(), 4);
    EXPECT_FALSE(local->get_hasAction());
    EXPECT_EQ(text(IOS::LocalNotification::get_defaultSoundName()), GetDefaultNotificationSoundName());

    auto* info = RuntimeApi::New<Hashtable>();
    info->Add(MakeManagedString("level"), MakeManagedString("3"));
    int32_t seven = 7;
    info->Add(MakeManagedString("count"), RuntimeApi::Box(ClassOf<int32_t>(), &seven));
    // An enumerator stands in for an object that cannot be stored on the platform side. As a value
    // it is dropped without an exception, and the other entries still go through.
    info->Add(MakeManagedString("skipped"), RuntimeApi::New<Hashtable>()->GetEnumerator());
    local->set_userInfo(reinterpret_cast<System::Collections::IDictionary*>(info));
    // The getter builds its table from the platform record, so two of the three entries come back.
    // The text "3" stays a string and is not turned into a number.
    auto* back = reinterpret_cast<Hashtable*>(local->get_userInfo());
    EXPECT_EQ(back->get_Count(), 2) << "a value without a platform form is left out";
    EXPECT_EQ(text(static_cast<ManagedString*>(back->get_Item(MakeManagedString("level")))), "3");
    EXPECT_EQ(*UnboxedValue<int32_t>(back->get_Item(MakeManagedString("count"))), 7);
    auto* badKey = RuntimeApi::New<Hashtable>();
    // The key is a boxed integer. A key that is not a string raises, in contrast to an unsupported
    // value, which is left out.
    badKey->Add(RuntimeApi::Box(ClassOf<int32_t>(), &seven), MakeManagedString("x"));
    EXPECT_EQ(RaisedManagedMessage<System::Exception>(
                  [&] { local->set_userInfo(reinterpret_cast<System::Collections::IDictionary*>(badKey)); }),
              "Invalid key/value type.");

    // Destroy clears platformObject. That makes a second call harmless and turns later use into a
    // managed exception instead of a read of freed memory.
    local->Destroy();
    EXPECT_EQ(local->platformObject, nullptr);
    local->Destroy();  // released once: nothing the second time
    EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { local->get_alertBody(); }));

    struct RemoteCase {
      const char* payload;
      const char* alert;
      bool hasAction;
      int32_t badge;
      const char* sound;
      int32_t userInfoCount;
    };
    // The same payload rules as for the native record, seen through the managed class. The second
    // payload has nothing outside aps, and its user information must still be a table with a count
    // of 0, since the check below does not test for null.
    for (const RemoteCase& c :
         {RemoteCase{R"({"aps": {"alert": "Hi", "badge": 3, "sound": "horn"}, "id": 7})", "Hi", true, 3, "horn", 1},
          RemoteCase{R"({"aps": {"alert": {"body": "Go", "show-view": false}}})", "Go", false, 0, "", 0},
          RemoteCase{R"({"match": "m1", "side": 2})", "", true, 0, "", 2}}) {
      // Adds the payload to the message of any failure in this round, as the checks below do not
      // name it.
      SCOPED_TRACE(c.payload);
      IOS::RemoteNotification* remote =
          NewManagedRemoteNotification(RemoteNotificationRecord::FromPayload(Json(c.payload)));
      EXPECT_EQ(text(remote->get_alertBody()), c.alert);
      EXPECT_EQ(remote->get_hasAction(), c.hasAction);
      EXPECT_EQ(remote->get_applicationIconBadgeNumber(), c.badge);
      EXPECT_EQ(text(remote->get_soundName()), c.sound);
      EXPECT_EQ(reinterpret_cast<Hashtable*>(remote->get_userInfo())->get_Count(), c.userInfoCount);
      remote->Destroy();
      // As with the local notification, the second call does nothing, and any getter after it
      // raises.
      remote->Destroy();
      EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { remote->get_applicationIconBadgeNumber(); }));
    }
  });
}
