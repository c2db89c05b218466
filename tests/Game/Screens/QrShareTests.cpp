// The share screen: its QR picture (decoded back with the QR library's reader, upright, level
// Q), the logo and its frame, when the picture is rebuilt, the claim button and the claim (148)
// against the loopback game server, the copy, save and share buttons through the mobile
// plug-in, the toast's rise and fade, and close.
//
// Sections: the fixture and the screen's parts; The picture; Claim; Copy, toast, save, share,
// close.

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/QrShare.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/NativeReplyReceiver.h"
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Texture.h"
#include "Platform/UIKit/SystemViews.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "Plugins/iOS/MobileNative.h"
#include "Runtime/Core/Utilities/CopyBuffer.h"
#include "tests/Game/Screens/GameScreensTestClasses.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/WsPeer.h"

namespace {
// One call into the export below: the receiving object's name, the method's name and the text,
// held as copies so a case can read them after the call has returned.
struct QrSentMessage {
  std::string object, method, text;
};
// A list shared by the whole process. SetUp empties it, and the deliver helpers empty it after
// taking a reply, so whatever it holds later was sent since then.
std::vector<QrSentMessage>& QrSent() {
  static std::vector<QrSentMessage> sent;
  return sent;
}
}  // namespace

// The program's export the plug-in resolves at run time; the cases deliver the replies by hand.
extern "C" __attribute__((visibility("default"))) void QueueSendMessage(const char* objectName, const char* methodName,
                                                                        const char* message) {
  // A null pointer is recorded as an empty string, because building a std::string from null is
  // undefined.
  QrSent().push_back({objectName ? objectName : "", methodName ? methodName : "", message ? message : ""});
}

namespace game_screens_tests {
namespace {
using Game::PlayerData;
using Game::QrShare;
namespace keys = game_content::localisation;

// The rewards line is in quotes because its English text holds commas, which would otherwise split
// it into more columns. The second language has short marks in place of sentences, so that a case
// can tell by the text which language was used.
constexpr char kQrTexts[] =
    "KEY,English,Chinese\n"
    "qr_progress,To claim: {0}   Invited: {1},P\n"
    "qr_rewards,\"Each friend: {0} coins, {1} gems, {2} XP\",R{0}/{1}/{2}\n"
    "qr_copied,Copied.,C\n"
    "qr_saved,Saved to photos.,S\n"
    "qr_save_failed,The photo could not be saved.,F\n"
    "qr_saved_to,Saved {0} in {1},ST\n"
    "qr_shared_to,Shared as {0} in {1},SH\n"
    "qr_share_failed,Not shared.,NS\n";
// Three different amounts, so that a swapped placeholder shows: "{0} coins, {1} gems, {2} XP" has
// to come out as 100, 5 and 20.
constexpr char kQrTuning[] = "key,value\nqrRewardCoins,100\nqrRewardGems,5\nqrRewardExperience,20";
constexpr char kQrInvite[] = "https://velto.example/invite?code=Q1-7K3M";

// The length leaves out the terminating zero, so the loaders get the text's bytes and nothing
// after them.
ManagedArrayOf<uint8_t>* QrBytes(const char* text) {
  const size_t length = std::char_traits<char>::length(text);
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(length));
  for (size_t i = 0; i < length; ++i) (*bytes)[i] = uint8_t(text[i]);
  return bytes;
}

// Runs the button's click list itself, with no pointer event and no hit test on the way.
void QrClick(Tarq::UIButton* button) { Tarq::EventDelegate::ExecuteList(button->onClick); }

// The colours in texture order (rows from the bottom) as the screen shows them: rows from the top.
std::vector<uint8_t> QrScreenLuminance(const ManagedArrayOf<VE::Color32>* colours, int width, int height) {
  // Output row 0 is the top row. At height 256 it reads texture row 255, and output row 255 reads
  // texture row 0. Without the flip the upright checks would see the code mirrored top to bottom.
  std::vector<uint8_t> grey(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const VE::Color32& c = colours->Data()[size_t(height - 1 - y) * size_t(width) + size_t(x)];
      // The channels add up as int, so white gives 765 / 3 = 255 and does not wrap in a byte.
      grey[size_t(y) * size_t(width) + size_t(x)] = uint8_t((c.r + c.g + c.b) / 3);
    }
  return grey;
}

// The image view points into grey and copies nothing, so the vector has to live until ReadBarcode
// returns; the result comes back by value. Restricting the formats to QR keeps another barcode
// type from being reported.
ZXing::Result QrDecode(const std::vector<uint8_t>& grey, int width, int height) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  return ZXing::ReadBarcode(ZXing::ImageView(grey.data(), width, height, ZXing::ImageFormat::Lum), hints);
}

// --- the fixture and the screen's parts ----------------------------------------------------------

class QrShareTest : public GameScreensTest {
 protected:
  // The base fixture is set up first, then the state that outlives one case is dropped: the
  // plug-in's, the bridge's, the reply receiver's and the list of sent messages. Without that a
  // saved photo or an old reply from one case would count in the next.
  void SetUp() override {
    GameScreensTest::SetUp();
    mobile_native::ResetForTests();
    Game::MobileNativeBridge::ForgetRunState();
    Game::NativeReplyReceiver::ForgetInstance();
    QrSent().clear();
    Tarq::Localization::LoadCSV(QrBytes(kQrTexts), true);
    Tarq::Localization::set_language(S("English"));
    // The catalogue keeps its tables for the run: this case's tuning table is read afresh.
    Game::UnitCatalog::ForgetRunState();
    // The tuning table has to be in the resources before the table cache is initialised and the
    // screen asks for its reward numbers.
    ShipText(std::string(game_content::resource_folders::kTables) + game_content::tables::kTuning, kQrTuning);
    Game::DataTableCache::GetInstance()->Init();
    m_Sounds = RuntimeApi::New<GameScreensTests::RecordingSounds>();
    // The handle keeps the recorder alive for the collector while only this native fixture and the
    // game's sound hook refer to it. TearDown frees it.
    m_SoundsHandle = RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(m_Sounds), false);
    Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(m_Sounds));
    PlayerData* player = PlayerData::GetInstance();
    player->shareText = S(kQrInvite);
    // Six zeros. The claim cases write index 1, the invitations still to claim, and index 2, the
    // invitations made.
    player->progress = ManagedArrayOf<int32_t>::New(6);
    player->currencyA = 500;
    player->currencyB = 20;

    // The base fixture's root gives way to one with a server client and this screen. The
    // remembered GameRoot instance is forgotten first, so that the new root takes its place.
    VE::Object::DestroyImmediateKeepAssets(m_Root);
    Game::GameRoot::ForgetInstance();
    m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    // The root stays inactive while its parts are added and is activated on the last line, when
    // all the fields of m_Qr point at their objects. The page itself stays inactive until a case
    // opens it.
    m_Root->SetActive(false);
    m_Root->AddComponentGeneric<Game::ScreenStack>();
    m_Client = Under(m_Root, "GameServer")->AddComponentGeneric<Game::GameServerClient>();
    m_Root->AddComponentGeneric<Game::GameRoot>();
    m_Page = Under(m_Root, game_content::screens::kQrShare);
    m_Page->SetActive(false);
    m_Qr = m_Page->AddComponentGeneric<QrShare>();
    auto button = [this](const char* name) {
      VE::GameObject* object = Under(m_Page, name);
      object->AddComponentGeneric<VE::BoxCollider>();  // a button's enabled state is its collider's
      return object->AddComponentGeneric<Tarq::UIButton>();
    };
    auto label = [this](const char* name) { return Under(m_Page, name)->AddComponentGeneric<Tarq::UILabel>(); };
    m_Qr->closeButton = button("Close");
    m_Qr->shareButton = button("Share");
    m_Qr->copyButton = button("Copy");
    m_Qr->claimButton = button("Claim");
    m_Qr->saveButton = button("Save");
    m_Qr->claimLabel = label("Progress");
    m_Qr->shareTextLabel = label("Text");
    m_Qr->codeTexture = Under(m_Page, "Code")->AddComponentGeneric<Tarq::UITexture>();
    m_Qr->toastLabel = label("Toast");
    // The toast's resting place. The toast case measures its rise from this y of -170.
    m_Qr->toastLabel->get_transform()->set_localPosition(VE::Vector3(150.0f, -170.0f, 0.0f));
    m_Qr->rewardLabel = label("Rewards");
    m_Qr->counterLabelA = label("CounterA");
    m_Qr->counterLabelB = label("CounterB");
    m_Root->SetActive(true);
  }
  // Undoes SetUp in an order that matters: the game lets go of the recorder before the handle that
  // keeps it alive is freed, and the base fixture's own TearDown comes last because the lines
  // before it still use what that fixture set up.
  void TearDown() override {
    Game::GameHelpers::SetSoundPlayer(nullptr);
    RuntimeApi::GCHandleFree(m_SoundsHandle);
    PlayerData* player = PlayerData::GetInstance();
    player->shareText = nullptr;
    player->progress = ManagedArrayOf<int32_t>::New(6);
    // The peer is a separate server, so it is stopped here for each case, also for those that
    // never connected.
    m_Peer.Stop();
    SetWebSocketCAFile("");
    mobile_native::ResetForTests();
    Game::NativeReplyReceiver::ForgetInstance();
    Game::UnitCatalog::ForgetRunState();
    GameScreensTest::TearDown();
  }
  // A logo of the size at the sheet's resource path: red, with a blue first pixel (its bottom
  // left) so that its orientation shows.
  VE::Texture2D* ShipLogo(int32_t width, int32_t height) {
    auto* logo = RuntimeApi::New<VE::Texture2D>(width, height, VE::TextureFormat::RGBA32, false);
    auto* colours = ManagedArrayOf<VE::Color32>::New(width * height);
    for (int32_t i = 0; i < width * height; ++i) colours->Data()[i] = VE::Color32{255, 0, 0, 255};
    // Index 0 is the first pixel of the bottom row, as texture rows run from the bottom up.
    colours->Data()[0] = VE::Color32{0, 0, 255, 255};
    logo->SetPixels32(colours);
    logo->Apply(false, false);
    std::string path = game_content::texts::kQrLogo;
    // The path is registered in lower case. The cast to unsigned char is needed because tolower is
    // undefined for a negative char.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(logo->NativePointer()));
    return logo;
  }
  void Open() { Game::ScreenStack::OpenScreen(S(game_content::screens::kQrShare)); }
  void Close() { Game::ScreenStack::CloseScreen(S("")); }
  // Valid after an opening that built a picture. Otherwise the label's texture is null, and so is
  // the result.
  VE::Texture2D* Picture() { return ManagedCast<VE::Texture2D>(m_Qr->codeTexture->get_mainTexture()); }
  // The picture's colour at (x, y), y from the bottom, in bytes.
  // The picture's pixels as bytes (row y from the bottom at y * 256), read once for many looks.
  std::vector<VE::Color32> PictureBytes() {
    ManagedArrayOf<VE::Color>* pixels = Picture()->GetPixelsAll();
    // Rounds to the nearest byte, so that a channel stored as a fraction of 255 comes back as the
    // same number. A plain cast would cut 254.9999 down to 254.
    auto byte = [](float v) { return uint8_t(std::lround(v * 255.0f)); };
    std::vector<VE::Color32> bytes(pixels->GetLength());
    for (size_t i = 0; i < bytes.size(); ++i) {
      const VE::Color& c = pixels->Data()[i];
      // Alpha is set to 255 and not read from the picture, so comparisons made on these values say
      // nothing about transparency.
      bytes[i] = VE::Color32{byte(c.r), byte(c.g), byte(c.b), 255};
    }
    return bytes;
  }
  // Drives the client by hand until the predicate holds. Each round updates first and looks
  // afterwards, so a reply handled in that update is seen at once. The limit is 30 seconds of real
  // time on the steady clock, after which it returns false and the calling assertion can print the
  // peer's log.
  template <class P>
  bool Frames(P predicate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      m_Client->Update();
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The order matters. The peer has to run before its certificate file and address can be asked
  // for, the certificate has to be set before the secure connection starts, and the ready handler
  // is added before connecting so that the signal cannot be missed.
  void Connect() {
    ASSERT_TRUE(m_Peer.Start("game", "qr_share.json", "qr"));
    SetWebSocketCAFile(m_Peer.CAFile());
    bool ready = false;
    m_Client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([&ready] { ready = true; }));
    m_Client->ConnectWithParams(S(m_Peer.Url("/game")), S("Q1"), S("x"), S("dev"), S("en"), S(""));
    ASSERT_TRUE(Frames([&] { return ready; })) << m_Peer.Log();
  }
  // Picks the messages of one type that the peer logged as received, in order. The log has one
  // JSON object per line, and a received message sits under "got".
  std::vector<nlohmann::json> Received(int type) {
    std::vector<nlohmann::json> got;
    std::string log = m_Peer.Log();
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      // A last line without a newline ends at the log's end. The start then moves one past the
      // size and the loop stops.
      if (end == std::string::npos) end = log.size();
      // The false turns exceptions off: a line that is no JSON, such as one the peer has half
      // written, parses to a discarded value, fails is_object and is skipped.
      nlohmann::json line = nlohmann::json::parse(log.substr(start, end - start), nullptr, false);
      if (line.is_object() && line.contains("got") && line["got"].value("type", 0) == type) got.push_back(line["got"]);
      start = end + 1;
    }
    return got;
  }
  // Copies the recorded names into native strings, so the result stays as it was when more sounds
  // are played or the record is cleared.
  std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < m_Sounds->played->get_Count(); ++i) out.push_back(Text(m_Sounds->played->get_Item(i)));
    return out;
  }

  WsPeer m_Peer;
  GameScreensTests::RecordingSounds* m_Sounds = nullptr;
  uint32_t m_SoundsHandle = 0;
  Game::GameServerClient* m_Client = nullptr;
  VE::GameObject* m_Page = nullptr;
  QrShare* m_Qr = nullptr;
};

// --- The picture ---------------------------------------------------------------------------------

TEST_F(QrShareTest, TheCodeDecodesBackToTheTextUprightAtLevelQ) {
  struct Case {
    const char* text;
    int size;
  };
  // Besides the invitation, a short text, one with multi-byte UTF-8 characters that has to come
  // back byte for byte, and a picture size of 200, which is no power of two.
  const Case cases[] = {{kQrInvite, 256}, {"HELLO", 256}, {"\xe9\x82\x80\xe8\xaf\xb7 Q1-7K3M", 256}, {kQrInvite, 200}};
  for (const Case& c : cases) {
    ManagedArrayOf<VE::Color32>* colours = QrShare::EncodeQr(S(c.text), c.size, c.size);
    ASSERT_NE(colours, nullptr) << c.text;
    ASSERT_EQ(colours->GetLength(), size_t(c.size) * size_t(c.size));
    const ZXing::Result result = QrDecode(QrScreenLuminance(colours, c.size, c.size), c.size, c.size);
    ASSERT_TRUE(result.isValid()) << c.text;
    EXPECT_EQ(result.text(), std::string(c.text)) << c.text;
    EXPECT_EQ(result.ecLevel(), "Q") << c.text;
    // Upright: the finder patterns at the top left, top right and bottom left as shown.
    const auto& at = result.position();
    // The reader's coordinates have y running down, as in the flipped image, so "top" is a small
    // y. The middle is 128 for a picture of 256 and 100 for one of 200.
    EXPECT_LT(at.topLeft().x, c.size / 2) << c.text;
    EXPECT_LT(at.topLeft().y, c.size / 2) << c.text;
    EXPECT_GT(at.topRight().x, c.size / 2) << c.text;
    EXPECT_GT(at.bottomLeft().y, c.size / 2) << c.text;
    // Only the two colours.
    for (size_t i = 0; i < colours->GetLength(); ++i) {
      const VE::Color32& p = colours->Data()[i];
      ASSERT_TRUE((p.r == 0 && p.g == 0 && p.b == 0) || (p.r == 255 && p.g == 255 && p.b == 255)) << i;
      // The loop runs over every pixel, so a transparent one or a grey one from smoothing fails
      // the case.
      ASSERT_EQ(p.a, 255);
    }
  }
}

TEST_F(QrShareTest, ATextTooLongForAQrCodeIsRefusedWithALogLineAndNoPicture) {
  ShipLogo(64, 64);
  // A lower-case letter needs the byte mode, and the largest QR code holds 1663 such bytes at
  // level Q. 4000 is far past that, so no version of the code fits.
  const std::string huge(4000, 'x');
  LogCapture log;
  EXPECT_EQ(QrShare::EncodeQr(S(huge), 256, 256), nullptr);
  EXPECT_NE(log.Text().find("QrShare: no QR code for a text of 4000 bytes"), std::string::npos) << log.Text();
  PlayerData::GetInstance()->shareText = S(huge);
  Open();
  // The refusal stops the picture and not the opening: the screen still sets its text, leaves the
  // build count at 0 and applies no texture.
  EXPECT_EQ(Text(m_Qr->shareTextLabel->GetText()), huge) << "the text shows without its picture";
  EXPECT_EQ(m_Qr->picturesBuilt, 0);
  EXPECT_EQ(m_Qr->codeTexture->get_mainTexture(), nullptr);
  // A shorter text later gets its picture.
  Close();
  PlayerData::GetInstance()->shareText = S(kQrInvite);
  Open();
  // The count is 1 and not 2, as the refused text was not counted as a built picture.
  EXPECT_EQ(m_Qr->picturesBuilt, 1);
}

TEST_F(QrShareTest, TheSameTextBuildsThePictureOnceAndAChangedTextAgain) {
  ShipLogo(64, 64);
  Open();
  ASSERT_EQ(m_Qr->picturesBuilt, 1);
  VE::Texture2D* first = Picture();
  EXPECT_EQ(Text(m_Qr->shareTextLabel->GetText()), kQrInvite);
  EXPECT_EQ(Text(m_Qr->rewardLabel->GetText()), "Each friend: 100 coins, 5 gems, 20 XP");
  Close();
  Open();
  // The count shows that nothing was encoded again, and the equal pointer below shows that the
  // label still holds the same texture object.
  EXPECT_EQ(m_Qr->picturesBuilt, 1);
  EXPECT_EQ(Picture(), first);
  Close();
  // Opened again in another language, the same picture stays and the rewards' line is the
  // language's, its numbers the tuning table's.
  Tarq::Localization::set_language(S("Chinese"));
  Open();
  EXPECT_EQ(m_Qr->picturesBuilt, 1);
  EXPECT_EQ(Text(m_Qr->rewardLabel->GetText()), "R100/5/20");
  Close();
  Tarq::Localization::set_language(S("English"));
  // Two changes of language came before this with the text the same, so the second build can be
  // due to the text alone.
  PlayerData::GetInstance()->shareText = S("https://velto.example/invite?code=Q1-9ZZZ");
  Open();
  EXPECT_EQ(m_Qr->picturesBuilt, 2);
  // The changed text gets a new texture object; the first one is not painted over.
  EXPECT_NE(Picture(), first);
  EXPECT_EQ(Text(m_Qr->shareTextLabel->GetText()), "https://velto.example/invite?code=Q1-9ZZZ");
}

// The numbers come from centring: (256 - 64) / 2 = 96 is the logo's first pixel and 96 + 64 - 1 =
// 159 its last, on both axes. The white frame is 4 pixels wide, 92 to 95 and 160 to 163, so logo
// and frame together cover a square of 72 by 72. That is about 8 percent of the picture, which
// level Q's error correction has to make up for.
TEST_F(QrShareTest, ASixtyFourLogoCoversNinetySixTo159InsideAWhiteFrameAndTheCodeStillReads) {
  ShipLogo(64, 64);
  Open();
  ASSERT_NE(Picture(), nullptr);
  EXPECT_EQ(Picture()->get_width(), 256);
  EXPECT_EQ(Picture()->get_height(), 256);
  const VE::Color32 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
  auto same = [](VE::Color32 a, VE::Color32 b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  const std::vector<VE::Color32> picture = PictureBytes();
  auto pixelAt = [&](int32_t x, int32_t y) { return picture[size_t(y) * 256 + size_t(x)]; };
  for (int32_t i = 96; i <= 159; ++i)
    for (int32_t j = 96; j <= 159; ++j) {
      // The logo's blue pixel has to land at (96, 96), the bottom left of its square. A logo drawn
      // upside down or mirrored would put it at another corner.
      const bool origin = i == 96 && j == 96;
      ASSERT_TRUE(same(pixelAt(i, j), origin ? blue : red)) << i << "," << j;
    }
  // Each pair is looked at both ways round: (a, b) walks the bands below and above the logo, (b,
  // a) those at its left and right. The corners belong to both.
  for (int32_t a = 92; a <= 163; ++a)
    for (int32_t b : {92, 93, 94, 95, 160, 161, 162, 163}) {
      ASSERT_TRUE(same(pixelAt(a, b), white)) << a << "," << b;
      ASSERT_TRUE(same(pixelAt(b, a), white)) << b << "," << a;
    }
  // The code around the frame is the writer's: dark modules right outside it somewhere.
  int dark = 0;
  // Looks at the four rows on the outer side of the frame at the bottom and at the top. One dark
  // pixel is enough, since which modules are dark there depends on the text. None at all would
  // mean that the white reaches further than the frame.
  for (int32_t a = 80; a <= 175; ++a)
    for (int32_t b : {88, 89, 90, 91, 164, 165, 166, 167}) dark += pixelAt(a, b).r == 0;
  EXPECT_GT(dark, 0);
  // The whole picture still reads.
  ManagedArrayOf<VE::Color>* pixels = Picture()->GetPixelsAll();
  auto* colours = ManagedArrayOf<VE::Color32>::New(256 * 256);
  for (size_t i = 0; i < colours->GetLength(); ++i) {
    const VE::Color& c = pixels->Data()[i];
    // Adding a half before the cast rounds to the nearest byte, which gives the same values as
    // PictureBytes for channels of 0 and above.
    colours->Data()[i] =
        VE::Color32{uint8_t(c.r * 255.0f + 0.5f), uint8_t(c.g * 255.0f + 0.5f), uint8_t(c.b * 255.0f + 0.5f), 255};
  }
  const ZXing::Result result = QrDecode(QrScreenLuminance(colours, 256, 256), 256, 256);
  ASSERT_TRUE(result.isValid());
  EXPECT_EQ(result.text(), std::string(kQrInvite));
}

// The case ships no logo before the first opening, so the lookup fails. The text and the rewards
// line are still filled in, and the failed build must not be remembered as done for this text, or
// the second opening would skip it.
TEST_F(QrShareTest, WithoutTheLogoNoPictureIsAppliedAndTheNextOpeningBuildsIt) {
  LogCapture log;
  Open();
  EXPECT_EQ(m_Qr->codeTexture->get_mainTexture(), nullptr);
  EXPECT_EQ(Text(m_Qr->shareTextLabel->GetText()), kQrInvite);
  EXPECT_EQ(Text(m_Qr->rewardLabel->GetText()), "Each friend: 100 coins, 5 gems, 20 XP");
  EXPECT_NE(log.Text().find("the logo resource"), std::string::npos) << log.Text();
  Close();
  ShipLogo(64, 64);
  Open();
  EXPECT_EQ(m_Qr->picturesBuilt, 1) << "the same text is built again once the picture failed";
  EXPECT_NE(m_Qr->codeTexture->get_mainTexture(), nullptr);
}

// --- Claim ---------------------------------------------------------------------------------------

TEST_F(QrShareTest, TheClaimButtonIsEnabledFromOneInvitationToClaim) {
  ShipLogo(64, 64);
  struct Case {
    int32_t toClaim, invited;
    bool enabled;
    const char* text;
  };
  // The first row has 4 invited friends and none to claim: the button follows the number to claim
  // and not the number invited. The second row is the smallest number that enables it.
  const Case cases[] = {{0, 4, false, "To claim: 0   Invited: 4"},
                        {1, 4, true, "To claim: 1   Invited: 4"},
                        {3, 9, true, "To claim: 3   Invited: 9"}};
  for (const Case& c : cases) {
    PlayerData::GetInstance()->progress->Data()[1] = c.toClaim;
    PlayerData::GetInstance()->progress->Data()[2] = c.invited;
    Open();
    EXPECT_EQ(m_Qr->claimButton->get_isEnabled(), c.enabled) << c.toClaim;
    EXPECT_EQ(Text(m_Qr->claimLabel->GetText()), c.text);
    Close();
  }
  // No progress array reads as zeros.
  PlayerData::GetInstance()->progress = nullptr;
  // With the array gone the screen must still open, with the button disabled and both numbers
  // shown as 0.
  Open();
  EXPECT_FALSE(m_Qr->claimButton->get_isEnabled());
  EXPECT_EQ(Text(m_Qr->claimLabel->GetText()), "To claim: 0   Invited: 0");
}

TEST_F(QrShareTest, TheClaimSends148WithoutDataAndTheRepliedProgressDisablesTheButton) {
  ShipLogo(64, 64);
  Connect();
  // Written after Connect, so the case starts from 2 to claim whatever the sign-in did to the
  // player's progress.
  PlayerData::GetInstance()->progress->Data()[1] = 2;
  Open();
  ASSERT_TRUE(m_Qr->claimButton->get_isEnabled());
  QrClick(m_Qr->claimButton);
  // A client update handles the peer's reply, so the case keeps updating until the button goes off
  // and then reads the log.
  ASSERT_TRUE(Frames([&] { return !m_Qr->claimButton->get_isEnabled(); })) << m_Peer.Log();
  const std::vector<nlohmann::json> sent = Received(148);
  ASSERT_EQ(sent.size(), 1u) << m_Peer.Log();
  // The key has to be absent; a data field holding null would fail here too.
  EXPECT_FALSE(sent[0].contains(game_content::envelope::kData)) << sent[0].dump();
  // The case never sets a number of invited friends, so the 3 comes from the peer. The label is
  // therefore redrawn from the received progress and not from the old numbers with the claim taken
  // off.
  EXPECT_EQ(Text(m_Qr->claimLabel->GetText()), "To claim: 0   Invited: 3");
}

// --- Copy, toast, save, share, close -------------------------------------------------------------

TEST_F(QrShareTest, CopyPutsTheTextOnTheClipboardAndTheToastRisesAndFades) {
  ShipLogo(64, 64);
  Open();
  SetCopyBuffer(CoreString(""));
  QrClick(m_Qr->copyButton);
  EXPECT_EQ(std::string(GetCopyBuffer().c_str()), kQrInvite);
  EXPECT_EQ(Text(m_Qr->toastLabel->GetText()), "Copied.");
  EXPECT_TRUE(m_Qr->toastLabel->get_gameObject()->get_activeSelf());
  Tarq::TweenPosition* move = m_Qr->toastMove;
  Tarq::TweenAlpha* fade = m_Qr->toastFade;
  ASSERT_TRUE(VE::Present(move));
  ASSERT_TRUE(VE::Present(fade));
  // Both tweens end together 1.0 s after the tap: the rise is 0.5 + 0.5 and the fade 0.7 + 0.3.
  EXPECT_EQ(move->delay, 0.5f);
  EXPECT_EQ(move->duration, 0.5f);
  EXPECT_EQ(fade->delay, 0.7f);
  // Compared with a tolerance, because a duration worked out in floats, such as 1.0 - 0.7, need
  // not equal 0.3f exactly.
  EXPECT_NEAR(fade->duration, 0.3f, 1e-6f);
  EXPECT_EQ(fade->from, 1.0f);
  EXPECT_EQ(fade->to, 0.01f);
  // Frames of 0.01 s after the tap: the rise runs from 0.5 s to 1.0 s, the fade from 0.7 s to
  // 1.0 s (within one frame's step: the frame that crosses a start already advances).
  struct Step {
    int frame;
    float y, alpha;
  };
  // The rise covers 50 units in 0.5 s. At frame 75 it is half done, -170 + 25 = -145, and the fade
  // is 0.05 / 0.3 = 1/6 through its 0.99. At frame 85 the rise is 0.35 / 0.5 = 0.7 done, -170 + 35
  // = -135, and the fade is at its half. Frame 120 shows that both hold their end values.
  const Step steps[] = {{40, -170.0f, 1.0f},
                        {49, -170.0f, 1.0f},
                        {75, -145.0f, 1.0f - 0.99f / 6.0f},
                        {85, -135.0f, 1.0f - 0.99f * 0.5f},
                        {101, -120.0f, 0.01f},
                        {120, -120.0f, 0.01f}};
  // The counter runs on from one step to the next, so every frame is played once and in order. The
  // first has a delta of 0 and just sets the starting time.
  int frame = 0;
  for (const Step& s : steps) {
    for (; frame <= s.frame; ++frame) {
      move->Advance(frame == 0 ? 0.0f : 0.01f, 0.01f * float(frame));
      fade->Advance(frame == 0 ? 0.0f : 0.01f, 0.01f * float(frame));
    }
    // The tolerances are a little over one frame's change: 50 * 0.01 / 0.5 = 1 unit of height, and
    // 0.99 * 0.01 / 0.3 = 0.033 of alpha.
    EXPECT_NEAR(m_Qr->toastLabel->get_transform()->get_localPosition().y, s.y, 1.01f) << s.frame;
    EXPECT_NEAR(m_Qr->toastLabel->get_alpha(), s.alpha, 0.04f) << s.frame;
  }
  // A second toast starts again from the first toast's start.
  QrClick(m_Qr->copyButton);
  // The clock is put at 2.0 s, past the first toast's end, with a delta of 0, so the label has to
  // be back at its start at once. A toast starting from where the last one stopped would be at
  // -120 and climb with each tap.
  move->Advance(0.0f, 2.0f);
  EXPECT_NEAR(m_Qr->toastLabel->get_transform()->get_localPosition().y, -170.0f, 1e-3f);
  EXPECT_EQ(m_Qr->toastMove, move) << "the tweens are made once";
}

TEST_F(QrShareTest, SavingTwiceSavesOnceAndAFailedSaveIsTriedAgain) {
  ShipLogo(64, 64);
  Open();
  auto deliver = [this] {
    ASSERT_FALSE(QrSent().empty());
    // A copy, since the next line clears the list and a reference into it would dangle.
    const QrSentMessage reply = QrSent().back();
    QrSent().clear();
    // Stands in for the engine's message queue: the reply reaches the screen here and not during
    // the tap, so toast and flag are checked after this call.
    Game::NativeReplyReceiver::GetInstance()->OnFirstText(S(reply.text));
  };
  mobile_native::SetPhotoAlbumRefusal("The album is not available.");
  QrClick(m_Qr->saveButton);
  deliver();
  EXPECT_EQ(Text(m_Qr->toastLabel->GetText()), "The photo could not be saved.");
  // The flag stays off after a refusal, which is what lets the next tap reach the plug-in again.
  EXPECT_FALSE(m_Qr->photoSaved);
  mobile_native::SetPhotoAlbumRefusal("");
  QrClick(m_Qr->saveButton);
  deliver();
  ASSERT_EQ(mobile_native::SavedPhotos().size(), 1u) << "the tap after the failure saves";
  EXPECT_EQ(Text(m_Qr->toastLabel->GetText()), "Saved to photos.");
  EXPECT_TRUE(m_Qr->photoSaved);
  m_Qr->toastLabel->SetText(S(""));
  QrClick(m_Qr->saveButton);
  // An empty list means that the third tap asked the plug-in for nothing; the screen repeats its
  // message from the flag alone.
  EXPECT_TRUE(QrSent().empty());
  EXPECT_EQ(mobile_native::SavedPhotos().size(), 1u) << "saved once";
  EXPECT_EQ(Text(m_Qr->toastLabel->GetText()), "Saved to photos.");
  // The saved bytes are the picture's PNG, which decodes to the picture.
  auto* png = ManagedArrayOf<uint8_t>::New(int32_t(mobile_native::SavedPhotos()[0].size()));
  std::copy(mobile_native::SavedPhotos()[0].begin(), mobile_native::SavedPhotos()[0].end(), png->Data());
  // The starting size of 2 by 2 is a placeholder, as loading a PNG resizes the texture to the
  // picture's own size.
  auto* decoded = RuntimeApi::New<VE::Texture2D>(2, 2);
  ASSERT_TRUE(decoded->LoadImageReadable(png));
  EXPECT_EQ(decoded->get_width(), 256);
  // A new opening forgets the saved flag.
  Close();
  Open();
  EXPECT_FALSE(m_Qr->photoSaved);
}

TEST_F(QrShareTest, ShareHandsThePluginThePicturesPngAndTheText) {
  ShipLogo(64, 64);
  Open();
  QrClick(m_Qr->shareButton);
  const mobile_native::SharedItems& shared = mobile_native::LastShared();
  EXPECT_EQ(shared.count, 1);
  EXPECT_EQ(shared.texts, std::vector<std::string>{kQrInvite});
  // Encoding the same picture again has to give the same bytes, so the shared image can be
  // compared byte by byte without decoding it.
  ManagedArrayOf<uint8_t>* png = Picture()->EncodeToPNG();
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(shared.image, std::vector<uint8_t>(png->Data(), png->Data() + png->GetLength()));
}

// On this machine a share and a saved picture are kept as new files in the host's folders, and a
// box names the file; an earlier file is never written over, and a folder that cannot be
// written says so.
class QrKeptFilesTest : public QrShareTest {
 protected:
  // The process id in the name keeps test processes running at the same time apart, and remove_all
  // clears what an earlier process with the same id may have left. Neither of the two folders is
  // made here: a case makes what it needs, or leaves that to the program. The folders are set
  // before the screen opens and before any tap can write.
  void SetUp() override {
    QrShareTest::SetUp();
    m_Folder = std::filesystem::temp_directory_path() / ("velto-qr-kept-" + std::to_string(getpid()));
    std::filesystem::remove_all(m_Folder);
    uikit_views::SetKeepingFolders((m_Folder / "Shared").string(), (m_Folder / "Photos").string());
    ShipMessageBox();
    ShipLogo(64, 64);
    Open();
  }
  // The program is pointed away from the folders before they are deleted, and the base's TearDown
  // runs last.
  void TearDown() override {
    uikit_views::SetKeepingFolders("", "");
    std::filesystem::remove_all(m_Folder);
    QrShareTest::TearDown();
  }
  void Deliver() {
    ASSERT_FALSE(QrSent().empty());
    const QrSentMessage reply = QrSent().back();
    QrSent().clear();
    Game::NativeReplyReceiver::GetInstance()->OnFirstText(S(reply.text));
  }
  // True when a box was showing and its confirm button closed it. With no box it returns false, so
  // a case that expected one fails here.
  bool ConfirmShownBox() {
    Game::MessageBox* box = ShownBox();
    if (!box) return false;
    Tarq::UIEventListener::GetOrAdd(box->confirmButton)->onClick->Invoke(box->confirmButton);
    return ShownBox() == nullptr;
  }
  // The box's text without its line-break marks; each '/' of the folder but its first is marked.
  std::string BoxText() {
    Game::MessageBox* box = ShownBox();
    std::string text = box ? Text(box->label->GetText()) : std::string();
    const std::string mark = "\xE2\x80\x8B";
    const size_t folder = text.find(" /");
    // The folder is taken to start at the first " /", so its path has to be absolute. The search
    // begins two characters on, past the space and the first '/': in "in /tmp/a" the first '/'
    // checked is the one before "a". If there is no folder it starts at the text's end and checks
    // nothing.
    for (size_t at = text.find('/', folder == std::string::npos ? text.size() : folder + 2); at != std::string::npos;
         at = text.find('/', at + 1))
      EXPECT_EQ(text.compare(at + 1, mark.size(), mark), 0)
          << "no line-break mark after the '/' at " << at << " of " << text;
    // Each pass takes out one mark, so the text gets shorter and the loop ends.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.erase(at, mark.size());
    return text;
  }
  // Read in binary, so the bytes are compared as they are on the disk. A file that is missing
  // reads as an empty string.
  static std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path m_Folder;
};

TEST_F(QrKeptFilesTest, SaveWritesANewPictureFileAndTheBoxNamesIt) {
  std::filesystem::create_directories(m_Folder / "Photos");
  // Takes number 1 before the save, so the program has to move on to photo-2.png. The content is
  // no picture, which makes any overwriting plain to see.
  std::ofstream(m_Folder / "Photos" / "photo-1.png") << "an earlier photo";
  QrClick(m_Qr->saveButton);
  Deliver();
  const std::filesystem::path saved = m_Folder / "Photos" / "photo-2.png";
  EXPECT_EQ(BoxText(), "Saved photo-2.png in " + (m_Folder / "Photos").string()) << "the file, and its folder apart";
  EXPECT_EQ(Bytes(m_Folder / "Photos" / "photo-1.png"), "an earlier photo") << "an earlier photo is kept";
  const std::string bytes = Bytes(saved);
  auto* png = ManagedArrayOf<uint8_t>::New(int32_t(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), png->Data());
  auto* decoded = RuntimeApi::New<VE::Texture2D>(2, 2);
  ASSERT_TRUE(decoded->LoadImageReadable(png)) << "the file is the picture's PNG";
  EXPECT_EQ(decoded->get_width(), 256);
  // A second Save names the same file and writes none.
  ASSERT_TRUE(ConfirmShownBox());
  QrClick(m_Qr->saveButton);
  EXPECT_TRUE(QrSent().empty());
  EXPECT_EQ(BoxText(), "Saved photo-2.png in " + (m_Folder / "Photos").string());
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "Photos" / "photo-3.png"));
}

TEST_F(QrKeptFilesTest, ShareWritesTheTextAndThePictureAndTheBoxNamesThem) {
  // Unlike Save, a share needs no reply delivered: its box is there as soon as the tap returns.
  QrClick(m_Qr->shareButton);
  const std::filesystem::path text = m_Folder / "Shared" / "share-1.txt";
  EXPECT_EQ(BoxText(), "Shared as share-1.txt in " + (m_Folder / "Shared").string());
  // The text file ends with a newline that the shared text itself does not have. The picture
  // beside it has the same number, share-1, so that the two can be matched.
  EXPECT_EQ(Bytes(text), std::string(kQrInvite) + "\n");
  ManagedArrayOf<uint8_t>* png = Picture()->EncodeToPNG();
  EXPECT_EQ(Bytes(m_Folder / "Shared" / "share-1.png"), std::string(png->Data(), png->Data() + png->GetLength()));
  // The next share takes the next number.
  ASSERT_TRUE(ConfirmShownBox());
  QrClick(m_Qr->shareButton);
  EXPECT_EQ(BoxText(), "Shared as share-2.txt in " + (m_Folder / "Shared").string());
}

TEST_F(QrKeptFilesTest, FoldersThatCannotBeWrittenSayTheShareAndTheSaveFailed) {
  // Files in the folders' places: nothing can be made inside them.
  std::filesystem::create_directories(m_Folder);
  std::ofstream(m_Folder / "Shared") << "x";
  std::ofstream(m_Folder / "Photos") << "x";
  QrClick(m_Qr->shareButton);
  EXPECT_EQ(Text(m_Qr->toastLabel->GetText()), "Not shared.");
  // A failure is told by the toast alone; the box is kept for naming a file that exists.
  EXPECT_EQ(ShownBox(), nullptr);
  QrClick(m_Qr->saveButton);
  Deliver();
  EXPECT_EQ(Text(m_Qr->toastLabel->GetText()), "The photo could not be saved.");
  EXPECT_FALSE(m_Qr->photoSaved) << "the next Save tries again";
  EXPECT_TRUE(mobile_native::SavedPhotos().empty());
}

TEST_F(QrShareTest, TheCountersShowAndClosePlaysTheSwitchSoundAndClosesTheTopScreen) {
  ShipLogo(64, 64);
  Open();
  ASSERT_TRUE(m_Page->get_activeSelf());
  // The counters are filled in by Update, which the case calls by hand since no engine loop runs
  // here.
  m_Qr->Update();
  EXPECT_EQ(Text(m_Qr->counterLabelA->GetText()), "500");
  EXPECT_EQ(Text(m_Qr->counterLabelB->GetText()), "20");
  // Forgets what was played up to now, so that the exact list below holds the close button's sound
  // and nothing from the opening.
  m_Sounds->played->Clear();
  QrClick(m_Qr->closeButton);
  EXPECT_EQ(Sounds(), std::vector<std::string>{game_content::sounds::kSwitch});
  EXPECT_FALSE(m_Page->get_activeSelf());
}

}  // namespace
}  // namespace game_screens_tests
