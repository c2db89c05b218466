/*
 * Turns the player's share text into a QR picture with a logo in its middle and lets the player
 * share, copy or save it and claim invitation rewards. OnEnable starts the work at each opening:
 * it refreshes the claim state and, if the text changed, goes through BuildPicture, MakePicture
 * and EncodeQr to a new texture. The buttons then work from two things that OnEnable leaves
 * behind, the texture shown on codeTexture and the text kept in shareText. Results come back
 * through stored callbacks or through file paths read from the native bridge, and end in a toast
 * or in a message box naming the file.
 */
#include "Game/Screens/QrShare.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <string_view>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace keys = game_content::localisation;

constexpr int32_t kQrPictureSize = 256;
constexpr int32_t kQrFrameWidth = 4;
// The writer's error-correction levels run 0..8; 5 and 6 are level Q (25 % of the code words).
constexpr int kQrEccLevelQ = 5;
constexpr float kQrToastRise = 50.0f;
constexpr float kQrToastMoveDelay = 0.5f, kQrToastMoveSeconds = 0.5f;
// The fade starts 0.2 s after the rise and both end together: 0.5 + 0.5 = 0.7 + 0.3 = 1.0 s.
constexpr float kQrToastFadeDelay = 0.7f, kQrToastFadeSeconds = 0.3f;
constexpr float kQrToastFadeTo = 0.01f;
const VE::Color32 kQrDark{0, 0, 0, 255};
const VE::Color32 kQrLight{255, 255, 255, 255};

ManagedString* QrText(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

// Clamps before scaling, because a value outside 0..1 would wrap around in the cast to a byte.
// Halves round up: 0.5 gives 127.5 and so 128, and 1.2 gives 255.
uint8_t QrChannel(float value) {
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return uint8_t(std::lround(clamped * 255.0f));
}

// Nearest integer, an exact half to the even one.
int32_t QrCentre(int32_t outer, int32_t inner) { return int32_t(std::nearbyint(double(outer - inner) * 0.5)); }
}  // namespace

void QrShare::Awake() {
  Tarq::AddClick(closeButton, [this] { OnClose(); });
  Tarq::AddClick(shareButton, [this] { OnShare(); });
  Tarq::AddClick(copyButton, [this] { OnCopy(); });
  Tarq::AddClick(saveButton, [this] { OnSave(); });
  Tarq::AddClick(claimButton, [this] { OnClaim(); });
  photoSaved = false;
}

// The claim state and the rewards' line are renewed at each opening, while the picture is rebuilt
// only when the player's text differs from shareText. Clearing photoSaved lets the picture be
// saved once more per opening.
void QrShare::OnEnable() {
  RefreshClaim();
  photoSaved = false;
  // The rewards' line in the language of now, at every opening (the language may have changed
  // since the picture was built); its numbers from the tuning table.
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(3);
  const char* tuningKeys[3] = {game_content::texts::kQrRewardTuning1, game_content::texts::kQrRewardTuning2,
                               game_content::texts::kQrRewardTuning3};
  for (size_t i = 0; i < 3; ++i) {
    float value = UnitCatalog::GetTuning(MakeManagedString(tuningKeys[i]));
    (*arguments)[i] = RuntimeApi::Box(ClassOf<float>(), &value);
  }
  if (VE::Present(rewardLabel))
    rewardLabel->SetText(Tarq::Localization::Format(MakeManagedString(keys::kQrRewards), arguments));
  PlayerData* player = PlayerData::GetInstance();
  ManagedString* text = player->shareText ? player->shareText : MakeManagedString("");
  // shareText is null until a first picture succeeds, so even an empty text gets past this test
  // the first time.
  if (shareText && ManagedStrings::Equals(text, shareText)) return;
  if (VE::Present(shareTextLabel)) shareTextLabel->SetText(text);
  VE::Texture2D* picture = BuildPicture(text);
  if (!picture) return;
  // Kept only once its picture is built: a text whose picture failed is built again next time.
  shareText = text;
  if (VE::Present(codeTexture)) codeTexture->set_mainTexture(picture);
}

// Returns null when the logo is missing or the text can't be encoded; OnEnable then leaves the
// shown texture and shareText as they were. picturesBuilt counts successes alone.
VE::Texture2D* QrShare::BuildPicture(ManagedString* text) {
  auto* logo = VE::Resources::LoadGeneric<VE::Texture2D>(MakeManagedString(game_content::texts::kQrLogo));
  if (!VE::Present(logo)) {
    VE::Debug::LogError(MakeManagedString(std::string("QrShare: the logo resource \"") + game_content::texts::kQrLogo +
                                          "\" is missing"));
    return nullptr;
  }
  VE::Texture2D* picture = MakePicture(text, logo);
  if (picture) ++picturesBuilt;
  return picture;
}

// Composes the picture in one pixel array: the code first, then the light frame, then the logo,
// each overwriting what lies below. The logo must be present, as its size is read without a check.
// The modules it hides are lost to a scanner, which has to recover them through the error
// correction chosen in EncodeQr.
VE::Texture2D* QrShare::MakePicture(ManagedString* text, VE::Texture2D* logo) {
  ManagedArrayOf<VE::Color32>* colours = EncodeQr(text, kQrPictureSize, kQrPictureSize);
  if (!colours) return nullptr;
  const int32_t logoWidth = logo->get_width(), logoHeight = logo->get_height();
  // A logo 64 wide starts at (256 - 64) / 2 = 96, so it covers columns 96 to 159 and its frame
  // reaches from 92 to 163. A logo larger than the picture gives a negative start, which the loops
  // below have to clip.
  const int32_t x0 = QrCentre(kQrPictureSize, logoWidth), y0 = QrCentre(kQrPictureSize, logoHeight);
  VE::Color32* pixels = colours->Data();
  // The frame: every pixel within 4 of the logo's rectangle, clipped to the picture; the logo
  // then covers its own rectangle.
  for (int32_t j = std::max(0, y0 - kQrFrameWidth); j < std::min(kQrPictureSize, y0 + logoHeight + kQrFrameWidth); ++j)
    for (int32_t i = std::max(0, x0 - kQrFrameWidth); i < std::min(kQrPictureSize, x0 + logoWidth + kQrFrameWidth); ++i)
      pixels[size_t(j) * kQrPictureSize + size_t(i)] = kQrLight;
  // The logo's rows are copied in their own order, without a flip, since EncodeQr has already
  // arranged the code's rows bottom first like a texture's.
  ManagedArrayOf<VE::Color>* logoPixels = logo->GetPixelsAll();
  for (int32_t y = 0; y < logoHeight; ++y) {
    const int32_t j = y0 + y;
    if (j < 0 || j >= kQrPictureSize) continue;
    for (int32_t x = 0; x < logoWidth; ++x) {
      const int32_t i = x0 + x;
      if (i < 0 || i >= kQrPictureSize) continue;
      const VE::Color& c = logoPixels->Data()[size_t(y) * size_t(logoWidth) + size_t(x)];
      // The pixel is replaced, not blended: a transparent logo pixel also overwrites the light
      // frame colour beneath it.
      pixels[size_t(j) * kQrPictureSize + size_t(i)] =
          VE::Color32{QrChannel(c.r), QrChannel(c.g), QrChannel(c.b), QrChannel(c.a)};
    }
  }
  // RGB565 has no alpha channel, so the alpha values in the array don't reach the texture.
  auto* texture = RuntimeApi::New<VE::Texture2D>(kQrPictureSize, kQrPictureSize, VE::TextureFormat::RGB565, false);
  texture->set_wrapMode(VE::TextureWrapMode::Clamp);
  texture->SetPixels32(colours);
  texture->Apply(true, false);
  return texture;
}

// Returns width * height colours, bottom row first, or null if the size isn't positive or the
// writer can't deliver. A null text is treated as an empty one. Failures are logged here, so
// callers just pass the null on.
ManagedArrayOf<VE::Color32>* QrShare::EncodeQr(ManagedString* text, int32_t width, int32_t height) {
  const std::string utf8 = text ? RuntimeApi::StringToUTF8(text) : std::string();
  if (width <= 0 || height <= 0) return nullptr;
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
  writer.setMargin(0).setEccLevel(kQrEccLevelQ);
  // Plain ASCII goes in the code's default byte encoding; any other text as UTF-8, marked so.
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    writer.setEncoding(ZXing::CharacterSet::UTF8);
  ZXing::BitMatrix matrix;
  try {
    // The writer reports a text it can't encode, such as one too long for the largest QR code, by
    // throwing. Catching it here keeps the exception from leaving OnEnable; the log line gives the
    // text's length, not its content.
    matrix = writer.encode(utf8, width, height);
  } catch (const std::exception& refusal) {
    VE::Debug::LogWarning(MakeManagedString(std::string("QrShare: no QR code for a text of ") +
                                            std::to_string(utf8.size()) + " bytes: " + refusal.what()));
    return nullptr;
  }
  // The loops below read the matrix by the requested size, so a smaller matrix would be read past
  // its edge.
  if (matrix.width() != width || matrix.height() != height) {
    VE::Debug::LogWarning(MakeManagedString("QrShare: the QR writer answered another size"));
    return nullptr;
  }
  auto* colours = ManagedArrayOf<VE::Color32>::New(width * height);
  VE::Color32* out = colours->Data();
  // The matrix's first row is the top; the texture's is the bottom.
  for (int32_t y = 0; y < height; ++y) {
    // With a height of 256, matrix row 0 is written to texture row 255 and row 255 to row 0.
    // Without this flip the code would come out mirrored.
    VE::Color32* row = out + size_t(height - 1 - y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) row[x] = matrix.get(x, y) ? kQrDark : kQrLight;
  }
  return colours;
}

// The two counters are the player's two currency amounts (the rewards are paid in them).
void QrShare::Update() {
  // Both amounts are read anew at each call, so a claimed reward shows up here without
  // OnClaimReply touching these labels.
  PlayerData* player = PlayerData::GetInstance();
  if (VE::Present(counterLabelA)) counterLabelA->SetText(ManagedStrings::FormatValues("{0}", player->Coins()));
  if (VE::Present(counterLabelB)) counterLabelB->SetText(ManagedStrings::FormatValues("{0}", player->Gems()));
}

// Shows how many rewards wait and how many players were invited, and enables the claim button only
// while at least one reward waits. Runs at each opening and after a successful claim.
void QrShare::RefreshClaim() {
  PlayerData* player = PlayerData::GetInstance();
  const int32_t claimable = player->InvitationRewardsToClaim();
  const int32_t total = player->PlayersInvited();
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(2);
  // Box takes an address, hence the separate variables. Their order is the order of the text's
  // placeholders: claimable first, total second.
  int32_t first = claimable, second = total;
  (*arguments)[0] = RuntimeApi::Box(ClassOf<int32_t>(), &first);
  (*arguments)[1] = RuntimeApi::Box(ClassOf<int32_t>(), &second);
  if (VE::Present(claimLabel))
    claimLabel->SetText(Tarq::Localization::Format(MakeManagedString(keys::kQrProgress), arguments));
  if (VE::Present(claimButton)) claimButton->set_isEnabled(claimable >= 1);
}

// Shows a short message that rises and fades. The two tweens are created at the first toast and
// reused for later ones.
void QrShare::ShowToast(ManagedString* text) {
  if (!VE::Present(toastLabel)) return;
  VE::GameObject* toast = toastLabel->get_gameObject();
  toast->SetActive(true);
  toastLabel->SetText(text);
  // toastFade is created together with toastMove, so this one test covers both. The start position
  // is read just this once; read at each toast, it could pick up a label already risen, and the
  // toasts would climb 50 further each time.
  if (!VE::Present(toastMove)) {
    toastMove = toast->AddComponentGeneric<Tarq::TweenPosition>();
    const VE::Vector3 start = toast->get_transform()->get_localPosition();
    toastMove->from = start;
    toastMove->to = VE::Vector3{start.x, start.y + kQrToastRise, start.z};
    toastMove->delay = kQrToastMoveDelay;
    toastMove->duration = kQrToastMoveSeconds;
    toastFade = toast->AddComponentGeneric<Tarq::TweenAlpha>();
    toastFade->from = 1.0f;
    toastFade->to = kQrToastFadeTo;
    toastFade->delay = kQrToastFadeDelay;
    toastFade->duration = kQrToastFadeSeconds;
  }
  // Rewinding first lets a toast that arrives while another is still running start over at full
  // height and opacity.
  toastMove->Rewind();
  toastMove->PlayForward();
  toastFade->Rewind();
  toastFade->PlayForward();
}

void QrShare::OnClose() {
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kSwitch));
  ScreenStack::CloseScreen(MakeManagedString(""));
}

// Expects a non-null path and a key whose text takes the file name and then the folder.
// "/home/p/a.png" gives "a.png" and "/home/p"; a path without a slash gives an empty folder.
void QrShare::ShowKeptIn(ManagedString* key, ManagedString* file) {
  // The box names the file and, apart, the folder it is in, as a player looks for them.
  const std::u16string_view path(file->GetChars(), size_t(file->GetLength()));
  const size_t slash = path.rfind(u'/');
  const std::u16string_view folder = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // The folder's path has no space to break at: a zero-width space after each '/' lets the box's
  // lines end there, never in the middle of a folder's name.
  std::u16string marked;
  for (size_t i = 0; i < folder.size(); ++i) {
    marked += folder[i];
    // No break is put after a leading or a final slash: in "/home/p" just the second slash gets
    // one.
    if (folder[i] == u'/' && i > 0 && i + 1 < folder.size()) marked += char16_t(0x200B);
  }
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(2);
  (*arguments)[0] = RuntimeApi::NewStringFromUTF16(name.data(), name.size());
  (*arguments)[1] = RuntimeApi::NewStringFromUTF16(marked.data(), marked.size());
  MessageBox::ShowMessageBox(Tarq::Localization::Format(key, arguments), nullptr, nullptr);
}

// The bridge's answer has three cases: null means there is no file to report, an empty string
// means the share failed, and anything else is the path of the file kept.
void QrShare::OnShare() {
  VE::Texture* shown = VE::Present(codeTexture) ? codeTexture->get_mainTexture() : nullptr;
  if (!shown) {
    ShowToast(QrText(keys::kQrShareFailed));
    return;
  }
  MobileNativeBridge::ShareTexture(ManagedCastChecked<VE::Texture2D>(shown), shareText);
  // A share this machine kept as a file says where; one the system's sheet took shows that sheet.
  ManagedString* file = MobileNativeBridge::SharedFile();
  if (!file) return;
  if (file->GetLength() == 0)
    ShowToast(QrText(keys::kQrShareFailed));
  else
    ShowKeptIn(MakeManagedString(keys::kQrSharedTo), file);
}

// Copies the text of the last picture built, which keeps the clipboard in step with the code on
// screen.
void QrShare::OnCopy() {
  MobileNativeBridge::SetClipboardText(shareText);
  ShowToast(QrText(keys::kQrCopied));
}

// Saves the picture at most once per opening after a success. Further presses repeat the earlier
// message, with the file's place if savedFile has one. A failed save leaves photoSaved false, so
// the next press tries again.
void QrShare::OnSave() {
  if (photoSaved) {
    if (savedFile)
      ShowKeptIn(MakeManagedString(keys::kQrSavedTo), savedFile);
    else
      ShowToast(QrText(keys::kQrSaved));
    return;
  }
  VE::Texture* shown = VE::Present(codeTexture) ? codeTexture->get_mainTexture() : nullptr;
  if (!shown) {
    VE::Debug::LogWarning(MakeManagedString("QrShare: no picture to save"));
    return;
  }
  ManagedArrayOf<uint8_t>* png = ManagedCastChecked<VE::Texture2D>(shown)->EncodeToPNG();
  // The delegate is made at the first save and held in a field, so later saves pass the same one.
  if (!photoSavedCallback)
    photoSavedCallback = System::MakeCallableDelegate<System::ActionOf<ManagedString*>>(
        [this](ManagedString* result) { OnPhotoSaved(result); });
  MobileNativeBridge::SavePhoto(png, photoSavedCallback);
}

// A null or empty result means success; any other text is an error. The file's path is asked for
// only after a success, and an empty path is stored as null so that OnSave needs one test.
void QrShare::OnPhotoSaved(ManagedString* result) {
  const bool saved = !result || result->GetLength() == 0;
  photoSaved = saved;
  ManagedString* file = saved ? MobileNativeBridge::SavedPhotoFile() : nullptr;
  savedFile = file && file->GetLength() ? file : nullptr;
  if (savedFile)
    ShowKeptIn(MakeManagedString(keys::kQrSavedTo), savedFile);
  else
    ShowToast(QrText(saved ? keys::kQrSaved : keys::kQrSaveFailed));
}

// The outcome arrives in OnClaimReply. Without a client it is called directly with false, so both
// paths end in the same place.
void QrShare::OnClaim() {
  if (!claimReplyCallback)
    claimReplyCallback = System::MakeCallableDelegate<System::ActionOf<bool>>([this](bool ok) { OnClaimReply(ok); });
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client))
    client->ClaimShareReward(claimReplyCallback);
  else
    OnClaimReply(false);
}

// A failed claim changes nothing on the screen: the label and the button keep the state of the
// last RefreshClaim.
void QrShare::OnClaimReply(bool success) {
  if (success) RefreshClaim();
}

}  // namespace Game
