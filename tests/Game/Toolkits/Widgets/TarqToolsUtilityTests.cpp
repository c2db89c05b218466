// The toolkit's utilities: files in the persistent data folder (written through a temporary
// file, unsafe names refused), the clipboard, the camera that draws a layer, a camera's view
// sides and corners, placing content on screen, colours and key captions.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Managed/Engine/Camera.h"
#include "Platform/Foundation/StandardFolders.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqTools;

// Points the toolkit's data folder at a directory inside the process's temporary folder for the
// length of a test, and supplies helpers that turn text into managed byte arrays and back, look at
// the real file system and build cameras. The tests set up files, cameras or a screen size, call
// the static functions of TarqTools and compare what comes back. The folder override and the
// camera list are shared static state, so both are reset after every test.
class TarqUtilityTest : public WidgetToolkitTest {
 protected:
  void SetUp() override {
    WidgetToolkitTest::SetUp();
    // The temporary path already ends in a separator, while m_Folder does not, which is why Exists
    // adds a slash. The directory may remain from an earlier test of the same process; the result
    // of mkdir is not checked, so it is simply used again.
    m_Folder = ProcessTempDir() + "toolkit-files";
    ::mkdir(m_Folder.c_str(), 0755);
    SetDocumentsDirectoryOverride(m_Folder);
  }
  void TearDown() override {
    SetDocumentsDirectoryOverride("");
    // Cameras that a test registered would otherwise still be found by the layer lookups of the
    // next one.
    Tarq::UICamera::cameraList->Clear();
    WidgetToolkitTest::TearDown();
  }
  // The length comes from the string and not from a terminator, so empty text gives an array of
  // length zero. That is different from a null array, which SaveFile takes as a request to delete.
  static ManagedArrayOf<uint8_t>* Bytes(const std::string& text) {
    auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(text.size()));
    for (size_t i = 0; i < text.size(); ++i) (*bytes)[i] = uint8_t(text[i]);
    return bytes;
  }
  // A marker text stands for null, so that a file that could not be loaded is not mistaken for an
  // empty one.
  static std::string FromBytes(ManagedArrayOf<uint8_t>* bytes) {
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->Length()))
                 : std::string("<null>");
  }
  // Asks the operating system directly, so the result does not depend on the toolkit functions
  // under test.
  bool Exists(const std::string& name) const {
    struct stat info {};
    return ::stat((m_Folder + "/" + name).c_str(), &info) == 0;
  }
  // Bit n of the mask stands for layer n, so 1 << 3 draws layer 3 only, and -1 has every bit set
  // and draws all layers.
  VE::Camera* NewCamera(const char* name, int32_t mask, bool orthographic) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    camera->set_cullingMask(mask);
    camera->set_orthographic(orthographic);
    return camera;
  }
  std::string m_Folder;
};

TEST_F(TarqUtilityTest, FilesRoundTripThroughTheDataFolder) {
  EXPECT_TRUE(TarqTools::HasFileAccess()) << "platform 8 has file access";
  EXPECT_TRUE(TarqTools::SaveFile(S("save.bin"), Bytes("first")));
  EXPECT_EQ(FromBytes(TarqTools::LoadFile(S("save.bin"))), "first");
  // The second content is longer than the first and must come back whole, so neither the old
  // length nor the old bytes may survive.
  EXPECT_TRUE(TarqTools::SaveFile(S("save.bin"), Bytes("second, longer")));
  EXPECT_EQ(FromBytes(TarqTools::LoadFile(S("save.bin"))), "second, longer") << "the old file is replaced";
  EXPECT_FALSE(Exists(std::string("save.bin") + Tarq::Texts::kTemporaryFileSuffix))
      << "the temporary file is renamed away";
  // An empty array writes a file of length zero that can be loaded again, in contrast to the null
  // array below, which removes the file.
  EXPECT_TRUE(TarqTools::SaveFile(S("empty.bin"), Bytes("")));
  EXPECT_EQ(FromBytes(TarqTools::LoadFile(S("empty.bin"))), "");
  EXPECT_TRUE(TarqTools::SaveFile(S("save.bin"), nullptr)) << "null bytes delete the file";
  EXPECT_FALSE(Exists("save.bin"));
  EXPECT_EQ(TarqTools::LoadFile(S("save.bin")), nullptr);
  EXPECT_TRUE(TarqTools::SaveFile(S("never.bin"), nullptr)) << "deleting a missing file succeeds";
}

TEST_F(TarqUtilityTest, UnsafeFileNamesAreRefused) {
  // The zero is joined in as a single character, because a literal read as a C string would end
  // there. The managed string is then made with an explicit length, so all three characters reach
  // the check.
  const std::u16string withNul = std::u16string(u"a") + char16_t(0) + u"b";
  ManagedString* nul = RuntimeApi::NewStringFromUTF16(withNul.data(), withNul.size());
  // The names cover both kinds of slash, two dots alone and inside a longer name, an embedded
  // zero, the empty name and null. A name such as a..b is refused although it holds no separator.
  for (ManagedString* name : {S("../escape.bin"), S("sub/file.bin"), S("back\\slash"), S(".."), S("a..b"), S(""), nul,
                              static_cast<ManagedString*>(nullptr)}) {
    // A fresh capture for each name keeps the message logged for one name from satisfying the
    // check for the next.
    LogCapture log;
    EXPECT_FALSE(TarqTools::SaveFile(name, Bytes("x"))) << Text(name);
    EXPECT_TRUE(log.Contains(Tarq::Texts::kRefusedFileName)) << Text(name);
    EXPECT_EQ(TarqTools::LoadFile(name), nullptr) << Text(name);
  }
  struct stat info {};
  // The data folder lies directly inside the temporary folder, so ../escape.bin would have landed
  // at exactly this path.
  EXPECT_NE(::stat((ProcessTempDir() + "escape.bin").c_str(), &info), 0) << "nothing was written outside the folder";
}

TEST_F(TarqUtilityTest, AFolderThatCannotBeWrittenLogsAndFails) {
  // Two levels of this path do not exist. The file name itself is acceptable, so the failure comes
  // from creating the file and not from the name check.
  SetDocumentsDirectoryOverride(m_Folder + "/missing/deeper");
  LogCapture log;
  EXPECT_FALSE(TarqTools::SaveFile(S("save.bin"), Bytes("x")));
  EXPECT_TRUE(log.Contains("Could not create")) << log.Text();
}

TEST_F(TarqUtilityTest, ClipboardRoundTrip) {
  TarqTools::SetClipboard(S("copied text"));
  EXPECT_EQ(Text(TarqTools::GetClipboard()), "copied text");
  TarqTools::SetClipboard(S("two\nlines"));
  EXPECT_EQ(Text(TarqTools::GetClipboard()), "two lines") << "a single-line editor pastes line breaks as spaces";
}

TEST_F(TarqUtilityTest, TheCameraForALayerPrefersEventCameras) {
  // The tagged main camera draws layer 3 only, so the search for layer 6 below cannot stop at it
  // and has to go on to the other cameras.
  VE::Camera* main = NewCamera("Main", 1 << 3, false);
  main->get_gameObject()->set_tag(S("MainCamera"));
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(3), main);
  VE::Camera* other = NewCamera("Other", 1 << 6, false);
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(6), other) << "then the engine's list";
  other->set_enabled(false);
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(6), nullptr) << "a disabled camera of the list does not count";
  // This camera draws layer 3 just like the main one. With two candidates for the same layer, the
  // result shows which kind is preferred.
  VE::Camera* ui = NewCamera("UI", 1 << 3, true);
  auto* eventCamera = ui->get_gameObject()->AddComponentGeneric<Tarq::UICamera>();
  Tarq::UICamera::cameraList->Add(eventCamera);
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(3), ui) << "an event camera drawing the layer comes first";
  // 35 modulo 32 is 3, the layer the event camera draws.
  EXPECT_EQ(Tarq::UICamera::FindEventCameraForLayer(35), eventCamera) << "layers modulo 32";
  EXPECT_EQ(Tarq::UICamera::FindEventCameraForLayer(4), nullptr);
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(9), nullptr);
}

TEST_F(TarqUtilityTest, OrthographicSidesGetTheHalfPixelCornersDoNot) {
  // An odd width with an even height makes the half-pixel shift show up on one axis only.
  TestScreen::width = 1023;
  TestScreen::height = 768;
  VE::Camera* camera = NewCamera("Ortho", -1, true);
  // The orthographic size is half the height of the view. With the camera at y 20 the view runs
  // from 19 to 21, and half its width is the size times the aspect ratio, 1023 / 768 or about
  // 1.332.
  camera->set_orthographicSize(1.0f);
  camera->get_transform()->set_position(VE::Vector3{10.0f, 20.0f, 0.0f});
  const float x = 1.0f * (1023.0f / 768.0f) * 1.0f;
  ManagedArrayOf<VE::Vector3>* corners = TarqTools::GetCameraCorners(camera, 5.0f, nullptr);
  // Index 0 is the bottom left corner and index 2 the top right one. At depth 5 from a camera at z
  // 0 the points lie at z 5.
  EXPECT_FLOAT_EQ((*corners)[0].x, 10.0f - x);
  EXPECT_FLOAT_EQ((*corners)[0].y, 19.0f);
  EXPECT_FLOAT_EQ((*corners)[2].x, 10.0f + x);
  EXPECT_FLOAT_EQ((*corners)[2].y, 21.0f);
  EXPECT_FLOAT_EQ((*corners)[1].z, 5.0f);
  // This must be a copy of the value taken before the next call, because the array behind corners
  // is about to be filled again.
  const VE::Vector3 heldCorner = (*corners)[0];
  ManagedArrayOf<VE::Vector3>* sides = TarqTools::GetCameraSides(camera, 5.0f, nullptr);
  EXPECT_EQ(sides, corners) << "one shared array: the held corners were overwritten";
  EXPECT_NE((*corners)[0].x, heldCorner.x);
  EXPECT_FLOAT_EQ((*sides)[0].x, 10.0f - 1.0f / 1023.0f - x) << "odd width: half a pixel to the left";
  EXPECT_FLOAT_EQ((*sides)[0].y, 20.0f) << "even height: no vertical shift";
  // The sides are midpoints of the view's edges in the order left, top, right, bottom, so index 1
  // has the highest y and index 3 the lowest.
  EXPECT_FLOAT_EQ((*sides)[1].y, 21.0f);
  EXPECT_FLOAT_EQ((*sides)[3].y, 19.0f);
  // Relative to a transform, the points come in its local space.
  auto* holder = RuntimeApi::New<VE::GameObject>(S("Holder"));
  holder->get_transform()->set_position(VE::Vector3{10.0f, 20.0f, 5.0f});
  // An even width removes the horizontal shift. The holder sits at the centre of the view plane,
  // so the top midpoint becomes (0, 1, 0) in its local space.
  TestScreen::width = 1024;
  sides = TarqTools::GetCameraSides(camera, 5.0f, holder->get_transform());
  EXPECT_FLOAT_EQ((*sides)[1].x, 0.0f);
  EXPECT_FLOAT_EQ((*sides)[1].y, 1.0f);
  EXPECT_FLOAT_EQ((*sides)[1].z, 0.0f);
  camera->set_nearClipPlane(2.0f);
  camera->set_farClipPlane(8.0f);
  // With the planes at 2 and 8, the depth used is halfway, (2 + 8) / 2 = 5.
  EXPECT_FLOAT_EQ((*TarqTools::GetCameraCornersMid(camera))[0].z, 5.0f) << "without a depth: between the clip planes";
}

TEST_F(TarqUtilityTest, PerspectiveSidesAreViewportPoints) {
  VE::Camera* camera = NewCamera("Eye", -1, false);
  camera->set_nearClipPlane(1.0f);
  camera->set_farClipPlane(100.0f);
  ManagedArrayOf<VE::Vector3>* sides = TarqTools::GetCameraSides(camera, 10.0f, nullptr);
  // Viewport coordinates run from 0 to 1 across the view, so these four are again the left, top,
  // right and bottom midpoints, at the requested depth of 10.
  const VE::Vector3 expected[4] = {camera->ViewportToWorldPoint(VE::Vector3{0.0f, 0.5f, 10.0f}),
                                   camera->ViewportToWorldPoint(VE::Vector3{0.5f, 1.0f, 10.0f}),
                                   camera->ViewportToWorldPoint(VE::Vector3{1.0f, 0.5f, 10.0f}),
                                   camera->ViewportToWorldPoint(VE::Vector3{0.5f, 0.0f, 10.0f})};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*sides)[i].x, expected[i].x) << i;
    EXPECT_EQ((*sides)[i].y, expected[i].y) << i;
  }
}

TEST_F(TarqUtilityTest, FitOnScreenWithoutACameraKeepsTheContentInside) {
  TestScreen::width = 800;
  TestScreen::height = 600;
  auto* object = RuntimeApi::New<VE::GameObject>(S("Tooltip"));
  Tarq::UIWidget* widget = object->AddComponentGeneric<Tarq::UIWidget>();
  // With the pivot at the top left, the content extends to the right of and below its origin,
  // which decides the edges it can cross here.
  widget->pivot = Tarq::UIWidget::Pivot::TopLeft;
  widget->SetDimensions(200, 100);
  VE::Bounds bounds{};
  // At 700 the content would end at 900 on a screen 800 wide, and at 50 it would reach down to
  // -50. Both axes therefore need correcting.
  TarqTools::FitOnScreen(nullptr, object->get_transform(), object->get_transform(), VE::Vector3{700.0f, 50.0f, 0.0f},
                         bounds);
  // The bounds are filled in by the call, which measures the content before placing it.
  EXPECT_EQ(bounds.Size().x, 200.0f);
  EXPECT_EQ(bounds.Size().y, 100.0f);
  // The content reaches 200 to the right and 100 below its origin: x is pulled to 600, y up to 100.
  const VE::Vector3 p = object->get_transform()->get_localPosition();
  // Without a camera the position is counted from the centre of the screen, so half of 800 by 600
  // is taken off: (600, 100) becomes (200, -200).
  EXPECT_EQ(p.x, 600.0f - 400.0f);
  EXPECT_EQ(p.y, 100.0f - 300.0f);
}

TEST_F(TarqUtilityTest, ColoursAndLegacyForwarders) {
  // The colour channels are multiplied by the alpha, so 0.5 becomes 0.25 and 0.2 becomes 0.1,
  // while the alpha keeps its value. An opaque colour therefore comes out unchanged.
  const VE::Color scaled = TarqTools::ScaleColor(VE::Color{1.0f, 0.5f, 0.2f, 0.5f});
  EXPECT_FLOAT_EQ(scaled.r, 0.5f);
  EXPECT_FLOAT_EQ(scaled.g, 0.25f);
  EXPECT_FLOAT_EQ(scaled.b, 0.1f);
  EXPECT_FLOAT_EQ(scaled.a, 0.5f);
  const VE::Color opaque{0.3f, 0.6f, 0.9f, 1.0f};
  EXPECT_EQ(TarqTools::ScaleColor(opaque).g, 0.6f);
  const VE::Color gamma = TarqTools::GammaToLinearColor(opaque);
  EXPECT_EQ(gamma.g, 0.6f) << "the gamma colour space leaves colours alone";
  EXPECT_EQ(int32_t(TarqTools::colorSpace), 0) << "read once";
  EXPECT_EQ(Text(TarqTools::EncodeColorLegacy(VE::Color{1.0f, 0.5f, 0.0f, 1.0f})), "FF8000")
      << "127.5 rounds to the even 128";
  EXPECT_EQ(Text(Tarq::TarqText::EncodeColor(VE::Color{1.0f, 0.5f, 0.0f, 1.0f})), "FF8000");
  // The offset 2 skips the x and the bracket. The digits 80 are 128, or about 0.502 after scaling,
  // and six digits carry no alpha, so it is 1.
  const VE::Color parsed = TarqTools::ParseColorLegacy(S("x[80ff00]"), 2);
  EXPECT_FLOAT_EQ(parsed.r, 128.0f * 0.003921569f);
  EXPECT_FLOAT_EQ(parsed.g, 1.0f);
  EXPECT_EQ(parsed.b, 0.0f);
  EXPECT_EQ(parsed.a, 1.0f);
}

TEST_F(TarqUtilityTest, StrippingMarkup) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Recognised tags vanish and their content stays. What does not parse is kept as text: a wrong
  // hex digit, an unknown letter or a lone bracket at the end. In [[b]] only the inner tag goes,
  // which leaves []. A url tag that is never closed takes the rest of the text with it.
  for (const Case& c :
       {Case{"[ff0000]red[-] and [80]half", "red and half"}, Case{"[b]bold[/b] [sub]2[/sub]", "bold 2"},
        Case{"[url=http://x]link[/url]!", "link!"}, Case{"[FF00FF80]rgba", "rgba"}, Case{"[ff00zz]no", "[ff00zz]no"},
        Case{"[[b]]", "[]"}, Case{"[q]", "[q]"}, Case{"[url=open", ""}, Case{"plain [", "plain ["}}) {
    EXPECT_EQ(Text(TarqTools::StripSymbolsLegacy(S(c.in))), c.out) << c.in;
  }
  // Null comes back as null and does not raise.
  EXPECT_EQ(Tarq::TarqText::StripSymbols(nullptr), nullptr);
  const VE::Color rgba = Tarq::TarqText::ParseRgbaHex(S("FF000080"), 0);
  EXPECT_FLOAT_EQ(rgba.a, 128.0f * 0.003921569f);
  EXPECT_EQ(Text(Tarq::TarqText::EncodeRgbaHex(VE::Color{1.0f, 0.0f, 0.0f, 1.0f})), "FF0000FF");
}

TEST_F(TarqUtilityTest, KeyCaptionsAndPolledKeys) {
  EXPECT_EQ(TarqTools::KeyCaption(65), nullptr) << "upper-case codes are unused";
  EXPECT_EQ(Text(TarqTools::KeyCaption(269)), Text(TarqTools::KeyCaption(45)));
  for (const auto& pair : {std::pair{266, 46}, std::pair{267, 47}, std::pair{268, 42}, std::pair{270, 43},
                           std::pair{271, 13}, std::pair{272, 61}})
    EXPECT_EQ(Text(TarqTools::KeyCaption(pair.first)), Text(TarqTools::KeyCaption(pair.second))) << pair.first;
  // The list mixes gaps between captioned codes with values far outside them, -1 and 1000
  // included, so the lookup has to accept any integer.
  for (int32_t none :
       {0, 7, 10, 11, 14, 18, 20, 26, 28, 31, 37, 90, 123, 126, 128, 255, 297, 299, 309, 322, 350, 1000, -1})
    EXPECT_EQ(TarqTools::KeyCaption(none), nullptr) << none;
  // Every other captioned key has a caption of its own.
  std::set<std::string> seen;
  int32_t captioned = 0;
  for (int32_t code = 0; code < 400; ++code) {
    // These seven keypad codes repeat the captions of other keys, as checked above, and would fail
    // the uniqueness test below.
    if (code >= 266 && code <= 272) continue;
    ManagedString* caption = TarqTools::KeyCaption(code);
    if (!caption) continue;
    ++captioned;
    EXPECT_TRUE(seen.insert(Text(caption)).second) << code << " repeats " << Text(caption);
  }
  // 145 polled keys plus 3 mouse buttons minus the 7 skipped codes makes 141 captions, all
  // different.
  EXPECT_EQ(captioned, 145 + 3 - 7)
      << "the polled keys and the three mouse buttons the mouse path handles, the keypad's shared seven apart";
  ManagedArrayOf<int32_t>* keys = TarqTools::polledKeys;
  ASSERT_EQ(keys->Length(), 145);
  // The first, seventh and last entries pin down the order of the table as well as its length.
  EXPECT_EQ((*keys)[0], 8);
  EXPECT_EQ((*keys)[6], 32);
  EXPECT_EQ((*keys)[144], 349);
  // The reverse check: every polled code needs a caption. Codes 323 to 325 have captions but must
  // not be polled, which accounts for the 3 added in the count above.
  for (int32_t i = 0; i < keys->Length(); ++i) {
    const int32_t code = (*keys)[size_t(i)];
    EXPECT_NE(TarqTools::KeyCaption(code), nullptr) << code;
    EXPECT_FALSE(code >= 323 && code <= 325) << "mouse buttons 0 to 2 are not polled";
  }
}

}  // namespace
}  // namespace widget_toolkit_tests
