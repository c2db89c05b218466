// MobileNativeBridge over the mobile plug-in: alerts whose taps come back by send-message to
// the reply receiver (the program's QueueSendMessage is this suite's, delivered by hand as the
// player loop would), the store page's address check, the loading indicator, photo saving,
// the clipboard, the application facts and the text table by system language.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/StoreInfoCheck.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Texture.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/StoreKit/StoreKit.h"
#include "Plugins/iOS/MobileNative.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace {
// One queued message. The parts are copied into strings, so an entry stays readable after the
// sender's buffers are gone.
struct Sent {
  std::string object, method, text;
};
// The queue shared by the exported function and the fixture. It is a function-local static, built
// on first use, and it lives as long as the process, which is why SetUp has to empty it.
std::vector<Sent>& SentMessages() {
  static std::vector<Sent> sent;
  return sent;
}
}  // namespace

// The program's export the plug-in resolves at run time.
extern "C" __attribute__((visibility("default"))) void QueueSendMessage(const char* objectName, const char* methodName,
                                                                        const char* message) {
  // A null pointer is stored as an empty string, since building a std::string from null is
  // undefined. Nothing is delivered here; the message stays queued until a test calls
  // DeliverReplies.
  SentMessages().push_back({objectName ? objectName : "", methodName ? methodName : "", message ? message : ""});
}

namespace {
using namespace game_services_tests;
using Game::MobileNativeBridge;
using Game::NativeReplyReceiver;
namespace VE = VeltoEngine;

// Answers two device queries: the system language, which a test may change, and the opening of an
// address, which is recorded and reported as successful without leaving the process.
struct BridgeLanguageAnswers : DeviceQueries::Answers {
  int32_t language = 10;
  std::vector<std::string> opened;
  int32_t GetSystemLanguage() override { return language; }
  bool OpenURL(const char* url) override {
    opened.push_back(url);
    return true;
  }
};

class MobileNativeBridgeTest : public GameServicesTest {
 protected:
  // Plug-in state, the bridge's cached facts, the remembered receiver and the message queue
  // outlive a single test, so they are cleared here. The bundle's info is saved because several
  // tests replace it or add keys.
  void SetUp() override {
    GameServicesTest::SetUp();
    mobile_native::ResetForTests();
    MobileNativeBridge::ForgetRunState();
    NativeReplyReceiver::ForgetInstance();
    SentMessages().clear();
    m_SavedInfo = Bundle::Main().info;
    DeviceQueries::SetAnswers(&m_Language);
  }
  // Undoes SetUp, so the next suite in the process sees the real bundle info and no pointer to
  // this fixture's m_Language.
  void TearDown() override {
    DeviceQueries::SetAnswers(nullptr);
    Bundle::Main().info = m_SavedInfo;
    mobile_native::ResetForTests();
    MobileNativeBridge::ForgetRunState();
    NativeReplyReceiver::ForgetInstance();
    GameServicesTest::TearDown();
  }
  /// The queued replies to their objects by name, as the player loop does a frame later.
  void DeliverReplies() {
    // The queue is swapped out before the loop. A callback may show another alert or save a photo
    // and so queue a new message; that one lands in the emptied queue and waits for the next call,
    // and the vector being walked is not changed.
    std::vector<Sent> sent;
    sent.swap(SentMessages());
    for (const Sent& s : sent) {
      VE::GameObject* target = VE::GameObject::Find(S(s.object));
      // The receiver is looked up by the name the plug-in sent, so a reply addressed to an object
      // that is not in the scene fails here. A failed ASSERT returns from this method, not from
      // the test that called it.
      ASSERT_TRUE(VE::Object::ImplicitToBool(target)) << s.object;
      target->SendMessage(S(s.method), S(s.text), VE::SendMessageOptions::RequireReceiver);
    }
  }
  // The delegate holds this fixture and the raw name pointer, so names must be string literals,
  // and the delegate must not run after the test has ended.
  System::Action* Record(const char* name) {
    return System::MakeCallableDelegate<System::Action>([this, name] { m_Runs.push_back(name); });
  }
  // With no alert on screen this gives a marker text, so a comparison fails with a readable value
  // and does not read through a null pointer.
  static std::vector<std::string> Buttons() {
    const mobile_native::ShownAlert* alert = mobile_native::CurrentAlert();
    return alert ? alert->buttons : std::vector<std::string>{"<no alert>"};
  }
  std::vector<std::string> m_Runs;
  PlatformValue m_SavedInfo;
  BridgeLanguageAnswers m_Language;
};

TEST_F(MobileNativeBridgeTest, OneButtonAnswersOneAndRunsItsCallback) {
  MobileNativeBridge::ShowAlert(S("Title"), S("Message"), S("OK"), Record("ok"), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Buttons(), std::vector<std::string>{"OK"});
  EXPECT_EQ(mobile_native::CurrentAlert()->title, "Title");
  EXPECT_TRUE(m_Runs.empty());
  // Buttons are numbered from 1 in the order shown, and the reply's text is that number. A tap
  // queues the reply and closes the alert, so the callback runs in DeliverReplies, when the alert
  // is already gone.
  ASSERT_TRUE(mobile_native::TapAlertButton(1));
  ASSERT_EQ(SentMessages().size(), 1u);
  EXPECT_EQ(SentMessages()[0].object, game_content::texts::kNativeReceiver);
  EXPECT_EQ(SentMessages()[0].text, "1");
  EXPECT_TRUE(m_Runs.empty()) << "the reply arrives a frame later";
  DeliverReplies();
  EXPECT_EQ(m_Runs, std::vector<std::string>{"ok"});
  EXPECT_FALSE(mobile_native::TapAlertButton(1)) << "the alert closed";
}

TEST_F(MobileNativeBridgeTest, TwoButtonsShowTheSecondAsCancelAndEachTextKeepsItsCallback) {
  MobileNativeBridge::ShowAlert(S("New version"), S("Update?"), S("Update"), Record("update"), S("Later"),
                                Record("later"), nullptr, nullptr);
  // The shown order is the reverse of the argument order. Position 1 is the second text and
  // position 2 the first, so reply 2 must run the first callback and reply 1 the second. Storing
  // the callbacks in argument order would swap update and later.
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Later", "Update"})) << "cancel button first";
  ASSERT_TRUE(mobile_native::TapAlertButton(2));
  EXPECT_EQ(SentMessages().at(0).text, "2");
  DeliverReplies();
  EXPECT_EQ(m_Runs, std::vector<std::string>{"update"});

  MobileNativeBridge::ShowAlert(S("New version"), S("Update?"), S("Update"), Record("update"), S("Later"),
                                Record("later"), nullptr, nullptr);
  ASSERT_TRUE(mobile_native::TapAlertButton(1));
  DeliverReplies();
  // m_Runs was not cleared after the first alert, so the second run is added behind the first.
  EXPECT_EQ(m_Runs, (std::vector<std::string>{"update", "later"}));
}

TEST_F(MobileNativeBridgeTest, ThreeButtonsKeepTheirOrderAndAThirdWithoutASecondIsNotShown) {
  MobileNativeBridge::ShowAlert(S("T"), S("M"), S("A"), Record("a"), S("B"), Record("b"), S("C"), Record("c"));
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_TRUE(mobile_native::TapAlertButton(3));
  DeliverReplies();
  EXPECT_EQ(m_Runs, std::vector<std::string>{"c"});

  // A third text counts only when there is a second one. Here the alert falls back to its single
  // button, so there is no position 2 to tap.
  MobileNativeBridge::ShowAlert(S("T"), S("M"), S("A"), Record("a"), nullptr, nullptr, S("C"), Record("c"));
  EXPECT_EQ(Buttons(), std::vector<std::string>{"A"});
  EXPECT_FALSE(mobile_native::TapAlertButton(2));
}

TEST_F(MobileNativeBridgeTest, TheStorePageNeedsAnAppIdAndTheStoreKit) {
  LogCapture log;
  // The app id is looked for before the kit. This address has no id part, so the call stops with
  // its own error and StoreKit is not mentioned; the next address carries id123456, passes that
  // check and then meets the missing kit.
  MobileNativeBridge::ShowApp(S("https://x/app"));
  EXPECT_TRUE(log.Contains("Error! App ID not found in url: https://x/app")) << log.Text();
  EXPECT_FALSE(log.Contains("StoreKit"));
  MobileNativeBridge::ShowApp(S("https://store.example/app/id123456"));
  EXPECT_TRUE(log.Contains("StoreKit framework not available!")) << log.Text();
}

// With the store kit installed: its product page with the app id and the affiliate token, the
// address opened by the system when the kit has no page, and the missing item key refused.
TEST_F(MobileNativeBridgeTest, TheStoreKitShowsTheProductPageOrTheSystemOpensTheAddress) {
  // The first four flags describe the kit and the last three fields the outcome. A null logged
  // means the log is not checked for that row. Without a page controller the system opens the
  // address; without the item key neither a page nor the system is used. In the second row the
  // load fails, yet the page still counts as presented.
  struct Case {
    bool itemKey, affiliateKey, page, loads;
    const char* logged;
    size_t pages;
    bool opened;
  } cases[] = {
      {true, true, true, true, "appId: 123456, result: YES, error: (null)", 1, false},
      {true, false, true, false, "appId: 123456, result: NO, error: offline", 1, false},
      {true, true, false, true, nullptr, 0, true},
      {false, true, true, true, "Found StoreKit, but not SKStoreProductParameterITunesItemIdentifier!", 0, false},
  };
  for (const Case& c : cases) {
    // Each row starts from a reset plug-in and an empty list of opened addresses, so the expected
    // counts are those of one ShowApp call.
    mobile_native::ResetForTests();
    m_Language.opened.clear();
    auto kit = std::make_unique<storekit::ScriptedStoreKit>();
    kit->hasItemIdentifierKey = c.itemKey;
    kit->hasAffiliateTokenKey = c.affiliateKey;
    kit->hasProductViewController = c.page;
    kit->loadSucceeds = c.loads;
    kit->loadError = "offline";
    // The kit must be fully set up before this line: the move hands over ownership and leaves the
    // local pointer null.
    storekit::InstallScriptedStoreKit(std::move(kit));
    LogCapture log;
    MobileNativeBridge::ShowApp(S("https://store.example/app/id123456"));
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    const auto& pages = storekit::GetPresentedProductPages();
    ASSERT_EQ(pages.size(), c.pages) << log.Text();
    if (!pages.empty()) {
      EXPECT_EQ(pages[0].itemIdentifier, "123456");
      EXPECT_EQ(pages[0].affiliateToken.has_value(), c.affiliateKey) << "the token only with its key";
    }
    EXPECT_EQ(m_Language.opened,
              c.opened ? std::vector<std::string>{"https://store.example/app/id123456"} : std::vector<std::string>{});
  }
}

TEST_F(MobileNativeBridgeTest, TheLoadingIndicatorIsNotCounted) {
  MobileNativeBridge::ShowLoading();
  MobileNativeBridge::ShowLoading();
  EXPECT_TRUE(mobile_native::IsLoadingShown());
  // Two shows are undone by one hide, since the indicator is a state and not a counter. A further
  // hide with nothing shown is accepted and changes nothing.
  MobileNativeBridge::HideLoading();
  EXPECT_FALSE(mobile_native::IsLoadingShown());
  MobileNativeBridge::HideLoading();
  EXPECT_FALSE(mobile_native::IsLoadingShown());
}

TEST_F(MobileNativeBridgeTest, APhotoSaveAnswersTheEmptyTextOrTheRefusal) {
  std::vector<std::string> results;
  auto* callback = System::MakeCallableDelegate<System::ActionOf<ManagedString*>>(
      [&results](ManagedString* text) { results.push_back(Text(text)); });
  // The eight-byte PNG signature and two more bytes. This is enough for the plug-in to take it as
  // an image, and it must be saved byte for byte, so nothing may decode and re-encode it on the
  // way.
  const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
  auto* bytes = ManagedArrayOf<uint8_t>::New(png.size());
  std::copy(png.begin(), png.end(), bytes->Data());
  auto* garbage = ManagedArrayOf<uint8_t>::New(3);
  // Three bytes without an image signature, for the reply that the image could not be read.
  garbage->Data()[0] = 1, garbage->Data()[1] = 2, garbage->Data()[2] = 3;
  MobileNativeBridge::SavePhoto(bytes, callback);
  // An empty text is the success answer, so a caller has to treat a non-empty text as the error
  // message.
  EXPECT_EQ(SentMessages().at(0).text, "");
  DeliverReplies();
  ASSERT_EQ(mobile_native::SavedPhotos().size(), 1u);
  EXPECT_EQ(mobile_native::SavedPhotos()[0], png);
  MobileNativeBridge::SavePhoto(garbage, callback);
  DeliverReplies();
  // Set after the first save and followed by the same good bytes, so the third answer can come
  // from the album's refusal alone. The album still holds one photo at the end.
  mobile_native::SetPhotoAlbumRefusal("The user denied access.");
  MobileNativeBridge::SavePhoto(bytes, callback);
  DeliverReplies();
  EXPECT_EQ(results, (std::vector<std::string>{"", "The image could not be read.", "The user denied access."}));
  EXPECT_EQ(mobile_native::SavedPhotos().size(), 1u);
}

TEST_F(MobileNativeBridgeTest, SharesAndTheClipboardReachThePlugIn) {
  MobileNativeBridge::ShareText(S("look"));
  EXPECT_EQ(mobile_native::LastShared().texts, std::vector<std::string>{"look"});
  auto* bytes = ManagedArrayOf<uint8_t>::New(2);
  bytes->Data()[0] = 9, bytes->Data()[1] = 8;
  // The image share replaces the earlier text in the last-share record, while the count goes on:
  // one text and one image make 2.
  MobileNativeBridge::ShareImage(bytes, nullptr);
  EXPECT_EQ(mobile_native::LastShared().image, (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(mobile_native::LastShared().texts, std::vector<std::string>{""}) << "a none text crosses as the empty one";
  EXPECT_EQ(mobile_native::LastShared().count, 2);
  MobileNativeBridge::SetClipboardText(S("copied"));
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), "copied");
}

// Share sheets go to the outbox folder (texts one a line, the image's bytes), modal on a phone
// and a popover on a tablet.
TEST_F(MobileNativeBridgeTest, ShareSheetsAreWrittenToTheOutboxAndPopOverOnATablet) {
  // The process id is part of the folder's name, so two test processes running at once do not
  // write into each other's outbox. What an earlier run left under the same name is removed before
  // the first share.
  const std::filesystem::path outbox =
      std::filesystem::temp_directory_path() / ("velto-outbox-" + std::to_string(getpid()));
  std::filesystem::remove_all(outbox);
  uikit_views::SetOutboxFolder(outbox.string());
  MobileNativeBridge::ShareText(S("look"));
  // The tablet flag is raised just for the second share, so the two entries of one list show both
  // presentations.
  Device::Current().tablet = true;
  auto* bytes = ManagedArrayOf<uint8_t>::New(2);
  bytes->Data()[0] = 9, bytes->Data()[1] = 8;
  MobileNativeBridge::ShareImage(bytes, S("mine"));
  // The device flag and the outbox folder are global. They are put back before the checks, because
  // an ASSERT that fails returns at once and would leave them set for later tests.
  Device::Current().tablet = false;
  uikit_views::SetOutboxFolder("");
  // Reads a file's bytes unchanged. A file that is missing gives an empty string, so the
  // comparisons below fail without an exception.
  auto read = [&](const char* name) {
    std::ifstream in(outbox / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read("share-1.txt"), "look\n");
  EXPECT_EQ(read("share-2.txt"), "mine\n");
  EXPECT_EQ(read("share-2.png"), "\x09\x08");
  // Files are numbered by share, and a share without an image writes its text file alone.
  EXPECT_FALSE(std::filesystem::exists(outbox / "share-1.png"));
  const auto& shared = uikit_views::GetSharedActivities();
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].presentation, uikit_views::SharePresentation::kModal);
  EXPECT_EQ(shared[1].presentation, uikit_views::SharePresentation::kPopover);
  std::filesystem::remove_all(outbox);
}

TEST_F(MobileNativeBridgeTest, ATextureIsSharedAsItsPngBytes) {
  // Width and height differ, so a swap of the two in the PNG header would be seen.
  auto* texture = RuntimeApi::New<VE::Texture2D>(3, 2, VE::TextureFormat(5), false);
  MobileNativeBridge::ShareTexture(texture, S("mine"));
  const std::vector<uint8_t>& image = mobile_native::LastShared().image;
  // A PNG starts with its 8-byte signature, then the header chunk's length and type, 4 bytes each,
  // then width and height, 4 bytes each. So 24 bytes are the least needed for the reads below.
  ASSERT_GE(image.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // PNG stores numbers with the high byte first. Width fills bytes 16 to 19 and height 20 to 23,
  // so for small sizes the last byte of each holds the value.
  EXPECT_EQ(image[19], 3) << "width";
  EXPECT_EQ(image[23], 2) << "height";
  EXPECT_EQ(mobile_native::LastShared().texts, std::vector<std::string>{"mine"});
  LogCapture log;
  MobileNativeBridge::ShareTexture(nullptr, S("none"));
  EXPECT_TRUE(log.Contains("no texture"));
}

// A screenshot is read at the end of the frame into a texture of the screen's size and shared
// as its PNG bytes with the text one frame later, through the share sheet (the outbox).
namespace {
// A 6 x 4 screen for the screenshot case, released when the case ends.
class ShotTestScreen : public ScreenManager {
 public:
  int32_t GetWidth() const override { return 6; }
  int32_t GetHeight() const override { return 4; }
};
// Keeps the 6 x 4 screen in place for one scope. The destructor also runs when an ASSERT leaves
// the test early, so the screen does not leak into later cases.
struct ShotScreenScope {
  ShotScreenScope() {
    // The factory has to be set before CreateScreenManager, which is the call that asks it for a
    // screen.
    SetScreenManagerFactory([]() -> ScreenManager* { return new ShotTestScreen(); });
    CreateScreenManager();
  }
  ~ShotScreenScope() {
    ReleaseScreenManager();
    SetScreenManagerFactory(nullptr);
  }
};
}  // namespace

TEST_F(MobileNativeBridgeTest, AScreenshotIsReadAtTheEndOfTheFrameAndSharedAFrameLater) {
  const ShotScreenScope screen;
  // Confirms that the engine's Screen reads from the installed manager; the size checks at the end
  // compare against the same getters.
  ASSERT_EQ(VE::Screen::get_width(), 6);
  const std::filesystem::path outbox =
      std::filesystem::temp_directory_path() / ("velto-shot-outbox-" + std::to_string(getpid()));
  std::filesystem::remove_all(outbox);
  uikit_views::SetOutboxFolder(outbox.string());
  // The list of shares may already hold entries, so the test compares against this count and reads
  // the last entry instead of a fixed index.
  const size_t before = uikit_views::GetSharedActivities().size();
  SettableFrameTimeSource& clock = GetSettableFrameTimeSource();
  const double start = clock.GetFrameTime();
  MobileNativeBridge::ShareScreenshot(S("shot"));
  // The delayed calls are stepped by hand. The plain frame step must do nothing, the end-of-frame
  // step reads the pixels, and the share needs a further frame.
  GetDelayedCallManager().Update(kDelayedCallFrame);
  EXPECT_EQ(uikit_views::GetSharedActivities().size(), before) << "nothing before the end of the frame";
  GetDelayedCallManager().Update(kDelayedCallEndOfFrame);
  EXPECT_EQ(uikit_views::GetSharedActivities().size(), before) << "read at the end of the frame, shared a frame later";
  // The clock moves on by a sixtieth of a second before the next update, so that update belongs to
  // a new frame. The waiting share is expected in that one step.
  clock.BeginFrame(start + 1.0 / 60.0);
  GetDelayedCallManager().Update(kDelayedCallFrameStart | kDelayedCallFrame);
  uikit_views::SetOutboxFolder("");
  ASSERT_EQ(uikit_views::GetSharedActivities().size(), before + 1);
  const std::vector<uint8_t>& image = uikit_views::GetSharedActivities().back().image;
  ASSERT_GE(image.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // Joins four bytes, high byte first: 0, 0, 0, 6 gives 6. Each byte is widened to 32 bits before
  // the shift.
  auto be32 = [&](size_t at) {
    return int32_t(image[at]) << 24 | int32_t(image[at + 1]) << 16 | int32_t(image[at + 2]) << 8 |
           int32_t(image[at + 3]);
  };
  EXPECT_EQ(be32(16), VE::Screen::get_width());
  EXPECT_EQ(be32(20), VE::Screen::get_height());
  EXPECT_EQ(uikit_views::GetSharedActivities().back().texts, std::vector<std::string>{"shot"});
  auto read = [&](const std::string& name) {
    std::ifstream in(outbox / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The file number is the length of the list after the share: with no earlier entry it is 1,
  // which gives share-1.txt and share-1.png.
  const std::string n = std::to_string(before + 1);
  EXPECT_EQ(read("share-" + n + ".txt"), "shot\n");
  EXPECT_EQ(read("share-" + n + ".png"), std::string(image.begin(), image.end()));
  std::filesystem::remove_all(outbox);
}

TEST_F(MobileNativeBridgeTest, ApplicationFactsComeFromTheBundleOnceWithDefaultsForVersionAndBuild) {
  // An empty dictionary in place of the real info makes each lookup miss. Version and build then
  // give their default texts, while the app id has no default and stays null.
  Bundle::Main().info = PlatformValue::Dictionary();
  EXPECT_EQ(Text(MobileNativeBridge::GetAppVersion()), game_content::texts::kDefaultAppVersion);
  EXPECT_EQ(Text(MobileNativeBridge::GetAppBuild()), game_content::texts::kDefaultAppBuild);
  EXPECT_EQ(MobileNativeBridge::GetAppId(), nullptr);
  // The version is kept after the first ask, as the end of this case shows. The answers taken from
  // the empty bundle are therefore forgotten before the real entries are set.
  MobileNativeBridge::ForgetRunState();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.2.3"));
  Bundle::Main().info.Set("CFBundleIdentifier", PlatformValue::String("com.example.game"));
  Bundle::Main().info.Set("CFBundleName", PlatformValue::String("Game"));
  Bundle::Main().info.Set("Channel", PlatformValue::String("store"));
  EXPECT_EQ(Text(MobileNativeBridge::GetAppVersion()), "1.2.3");
  EXPECT_EQ(Text(MobileNativeBridge::GetAppId()), "com.example.game");
  EXPECT_EQ(Text(MobileNativeBridge::GetAppName()), "Game") << "the bundle name without a display name";
  EXPECT_EQ(Text(MobileNativeBridge::GetMetaData(S("Channel"))), "store");
  // Both entries change after they have been read once. This separates the cached version from the
  // metadata lookup, which goes to the bundle at each call.
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("9.9"));
  Bundle::Main().info.Set("Channel", PlatformValue::String("other"));
  EXPECT_EQ(Text(MobileNativeBridge::GetAppVersion()), "1.2.3") << "fetched once";
  EXPECT_EQ(Text(MobileNativeBridge::GetMetaData(S("Channel"))), "other") << "asked every time";
}

TEST_F(MobileNativeBridgeTest, WithoutATableOrWithOneThatIsNotAnObjectTextsAreEmpty) {
  EXPECT_EQ(Text(MobileNativeBridge::GetLocalizedText(S("title"))), "") << "no table shipped";
  // Valid JSON, but an array at the top. The lookup must check the kind of value before asking for
  // a language, and it answers with the empty text, the same as for no table.
  ShipText(game_content::texts::kNativeTextTable, "[1, 2]");
  EXPECT_EQ(Text(MobileNativeBridge::GetLocalizedText(S("title"))), "") << "not an object";
  EXPECT_EQ(Text(MobileNativeBridge::GetLocalizedText(S("title"))), "") << "tried again, once per call";
}

TEST_F(MobileNativeBridgeTest, TheTextTableReadsTheSystemLanguageChineseAsOneAndEnglishForTheRest) {
  ShipText(game_content::texts::kNativeTextTable,
           R"({"English": {"title": "New version", "count": 3}, "Chinese": {"title": "新版本"}, "French": []})");
  struct Case {
    int32_t language;
    const char* key;
    const char* expected;  // nullptr: none
  };
  // 6 and 40 share the Chinese section, while 41, 22 and -5 end at the English one. A missing key
  // gives the empty text, but a key whose value is a number gives null. The 14 row gives the empty
  // text and does not fall back to English.
  const Case cases[] = {
      {10, "title", "New version"}, {6, "title", "新版本"}, {40, "title", "新版本"}, {41, "title", "New version"},
      {22, "title", "New version"}, {10, "missing", ""},    {10, "count", nullptr},  {14, "title", ""},
      {-5, "title", "New version"},
  };
  for (const Case& c : cases) {
    m_Language.language = c.language;
    ManagedString* text = MobileNativeBridge::GetLocalizedText(S(c.key));
    // Null and the empty text are different answers here, so the null rows compare the pointer
    // itself and the others compare the text.
    if (c.expected)
      EXPECT_EQ(Text(text), c.expected) << c.language << " " << c.key;
    else
      EXPECT_EQ(text, nullptr) << c.language << " " << c.key;
  }
}
TEST_F(MobileNativeBridgeTest, DottedVersionsCompareByComponentWithAMissingOneLower) {
  // A version has two to four numeric parts; one part, five parts, an empty part, a letter, a
  // trailing space or a number too large for 32 bits is refused. Parts compare as numbers, so 1.10
  // is above 1.9. A missing part ranks below a present zero, so 1.2 is lower than 1.2.0.
  struct Case {
    const char *a, *b;
    bool parses;
    int order;
  } cases[] = {{"1.3", "1.2.9", true, 1},      {"1.2", "1.2.1", true, -1},      {"1.2", "1.2.0", true, -1},
               {"1.10", "1.9", true, 1},       {"2.0.0.1", "2.0.0.1", true, 0}, {"1", "1.0", false, 0},
               {"1.2.3.4.5", "1.0", false, 0}, {"1.x", "1.0", false, 0},        {"", "1.0", false, 0},
               {"1..2", "1.0", false, 0},      {"1.2 ", "1.0", false, 0},       {"1.9999999999", "1.0", false, 0}};
  for (const Case& c : cases) {
    // 7 is none of the valid results -1, 0 and 1, so a successful call that forgot to write the
    // order would be noticed. When parsing fails, the order is not checked, so callers must look
    // at the return value first.
    int order = 7;
    EXPECT_EQ(MobileNativeBridge::CompareVersions(c.a, c.b, order), c.parses) << c.a << " " << c.b;
    if (c.parses) {
      EXPECT_EQ(order, c.order) << c.a << " " << c.b;
    }
  }
}

TEST_F(MobileNativeBridgeTest, TheUpdatePromptShowsOnlyForANewerStoreVersionAndItsUpdateOpensTheStorePage) {
  Bundle::Main().info = PlatformValue::Dictionary();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.3"));
  // Installed 1.3 against store 1.2.9: the first parts are equal and 3 is above 2, so the
  // installed version is newer and no alert appears.
  EXPECT_FALSE(
      MobileNativeBridge::ShowUpdatePrompt(S("T"), S("M"), S("Update"), S("Later"), S("1.2.9"), S("https://x/app/1")));
  EXPECT_EQ(mobile_native::CurrentAlert(), nullptr);
  // The installed version is cached, so it must be forgotten here; otherwise 1.3 would still be
  // compared after the bundle says 1.2.
  MobileNativeBridge::ForgetRunState();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.2"));
  // 1.2 has no third part and ranks below 1.2.1, so the prompt is shown and the call returns true.
  EXPECT_TRUE(
      MobileNativeBridge::ShowUpdatePrompt(S("T"), S("M"), S("Update"), S("Later"), S("1.2.1"), S("https://x/app/1")));
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Later", "Update"})) << "the later text is the cancel button";
  ASSERT_TRUE(mobile_native::TapAlertButton(2));
  // The capture starts before the delivery, because the callback that asks for the store page runs
  // inside it. The address has no id part, so the request is seen through the logged error that
  // quotes it.
  LogCapture log;
  DeliverReplies();
  EXPECT_TRUE(log.Contains("https://x/app/1")) << "the update button asks for the store page: " << log.Text();
}

TEST_F(MobileNativeBridgeTest, AnUnreadableVersionShowsNoPromptWithAWarning) {
  Bundle::Main().info = PlatformValue::Dictionary();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.0"));
  LogCapture log;
  // The installed 1.0 can be read but the text latest cannot, so there is no order to go by. The
  // method answers false, the same as for a version that is not newer, and the warning tells the
  // two apart.
  EXPECT_FALSE(MobileNativeBridge::ShowUpdatePrompt(S("T"), S("M"), S("U"), S("L"), S("latest"), S("https://x/app/1")));
  EXPECT_TRUE(log.Contains("unreadable version"));
  EXPECT_EQ(mobile_native::CurrentAlert(), nullptr);
}

TEST_F(MobileNativeBridgeTest, TheUpdatePromptTakesTheStoreCheckVersionAndTheTextTableWhenNotGiven) {
  ShipText(
      game_content::texts::kNativeTextTable,
      R"({"English": {"update_title": "New", "update_message": "Get {0}", "update_now": "Go", "update_later": "Wait"}})");
  Bundle::Main().info = PlatformValue::Dictionary();
  Bundle::Main().info.Set("CFBundleShortVersionString", PlatformValue::String("1.0"));
  // These two values take the place of the version and address left out of the call below. They
  // must be set first, as the prompt reads them when it is called.
  Game::StoreInfoCheck::SetStoreVersion(S("2.0"));
  Game::StoreInfoCheck::SetStoreUrl(S("https://x/app/7"));
  // An empty version counts as not given, just like the null texts.
  EXPECT_TRUE(MobileNativeBridge::ShowUpdatePrompt(nullptr, nullptr, nullptr, nullptr, S(""), nullptr));
  ASSERT_NE(mobile_native::CurrentAlert(), nullptr);
  EXPECT_EQ(mobile_native::CurrentAlert()->title, "New");
  // The stored version 2.0 is put in place of {0} in the table's message.
  EXPECT_EQ(mobile_native::CurrentAlert()->message, "Get 2.0");
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"Wait", "Go"}));
}

}  // namespace
