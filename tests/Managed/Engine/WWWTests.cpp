// VeltoEngine.WWW through its managed wrappers, over real HTTP to a loopback server that the
// tests start on 127.0.0.1 (tools/LocalServers/http_peer.py).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Managed/Engine/WWW.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/HttpPeer.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

// A null string becomes a visible marker, so a failed comparison prints it and the conversion is
// never called on null.
std::string WebText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }
// The length is passed explicitly, so a body holding zero bytes is compared whole. The array
// itself must not be null.
std::string WebBytes(ManagedArrayOf<uint8_t>* bytes) {
  return std::string(reinterpret_cast<const char*>(bytes->Data()), size_t(bytes->Length()));
}

// An object model per case, for the textures the requests make.
class WWWApi : public BindingTest {
 protected:
  // One peer serves the whole suite. It has to be running before a case asks for an address,
  // because Url takes the address from it.
  static void SetUpTestSuite() { ASSERT_TRUE(s_Peer.Start(false)) << "the loopback peer did not start"; }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  static ManagedString* Url(const char* path) { return MakeManagedString(s_Peer.Url(path).c_str()); }
  // Constructing the request also starts it; there is no separate send. The caller gets it back
  // possibly still running and has to poll it with Finish.
  static VE::WWW* Get(const char* path) {
    auto* request = RuntimeApi::New<VE::WWW>(Url(path));
    return request;
  }
  /// Polls until the request is done (a guard against a hang, not a measurement).
  static bool Finish(VE::WWW* request) {
    // At most 3000 waits of 5 ms, so it gives up after roughly 15 seconds. The final state is
    // returned so that ASSERT_TRUE ends the case on a timeout. Call it before Dispose, since
    // reading get_isDone on a disposed request raises.
    for (int i = 0; i < 3000 && !request->get_isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return request->get_isDone();
  }
  static inline HttpPeer s_Peer;
};

TEST_F(WWWApi, AGetDownloadsTheBodyWithItsHeadersAndText) {
  VE::WWW* request = Get("/ok");
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->get_error(), nullptr);
  EXPECT_EQ(WebBytes(request->get_bytes()), "héllo wörld");
  // The count is in bytes, not characters: the 11 characters take 13 bytes in UTF-8, as the two
  // accented letters need two each.
  EXPECT_EQ(request->get_bytesDownloaded(), int32_t(std::string("héllo wörld").size()));
  EXPECT_EQ(WebText(request->GetText()), "héllo wörld");
  auto* headers = request->GetResponseHeaders();
  // The status line is kept whole under the key STATUS, beside the real headers.
  EXPECT_EQ(WebText(headers->get_Item(MakeManagedString("STATUS"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(WebText(headers->get_Item(MakeManagedString("x-test"))), "a") << "keys compare ignoring case";
  EXPECT_EQ(WebText(headers->get_Item(MakeManagedString("CONTENT-TYPE"))), "text/plain; charset=utf-8");
  const std::string text = WebText(request->get_responseHeadersString());
  // In the flat text the status line appears as a header named Status, and each line ends with CR
  // LF.
  EXPECT_NE(text.find("Status: HTTP/1.1 200 OK\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Test: a\r\n"), std::string::npos) << text;
  request->Dispose();
}

TEST_F(WWWApi, AFormPostsItsBodyWithTheFormTypeAndTheEngineVersion) {
  auto* form = RuntimeApi::New<VE::WebForm>();
  form->AddField(MakeManagedString("a"), MakeManagedString("x y"));
  form->AddField(MakeManagedString("b"), MakeManagedString("1&2"));
  auto* request = RuntimeApi::New<VE::WWW>(Url("/echo"), form);
  ASSERT_TRUE(Finish(request));
  // The peer answers with the method, the engine version, the content type and the body, one per
  // line. The space became + and the & became %26, so the value cannot be split into a further
  // field.
  EXPECT_EQ(WebText(request->GetText()), "POST\n1.0.0v1\napplication/x-www-form-urlencoded\na=x+y&b=1%262");

  // A form without fields has no body to post, so the request turns into a GET, yet it still
  // carries the form's content type.
  auto* empty = RuntimeApi::New<VE::WebForm>();
  auto* get = RuntimeApi::New<VE::WWW>(Url("/echo"), empty);
  ASSERT_TRUE(Finish(get));
  EXPECT_EQ(WebText(get->GetText()), "GET\n1.0.0v1\napplication/x-www-form-urlencoded\n") << "no fields: a GET";
  // The cast picks the constructor that takes a form. The exception comes from the constructor
  // itself, so no request object is left to poll.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [] { RuntimeApi::New<VE::WWW>(MakeManagedString("http://127.0.0.1:1/"), static_cast<VE::WebForm*>(nullptr)); }));
}

TEST_F(WWWApi, ABodyPostsWithTheHeadersGivenBesideIt) {
  auto* form = RuntimeApi::New<VE::WebForm>();
  form->AddField(MakeManagedString("a"), MakeManagedString("1"));
  // Headers() builds a new dictionary on each call, so the entry has to be added to this one and
  // this same pointer passed on. Calling form->Headers() again for the request would lose the
  // Authorization entry.
  auto* headers = form->Headers();
  headers->set_Item(MakeManagedString("Authorization"), MakeManagedString("Bearer t-1"));
  auto* request = RuntimeApi::New<VE::WWW>(Url("/headers"), form->Body(), headers);
  ASSERT_TRUE(Finish(request));
  const std::string sent = WebText(request->GetText());
  // Both pairs must arrive: the one added here and the content type that the form had put in the
  // dictionary.
  EXPECT_NE(sent.find(R"(["Authorization", "Bearer t-1"])"), std::string::npos) << sent;
  EXPECT_NE(sent.find(R"(["Content-Type", "application/x-www-form-urlencoded"])"), std::string::npos) << sent;
  auto* bare = RuntimeApi::New<VE::WWW>(Url("/echo"), form->Body(), nullptr);
  ASSERT_TRUE(Finish(bare));
  // The first five characters include the line break, so the method is compared in full while the
  // rest of the answer is left open.
  EXPECT_EQ(WebText(bare->GetText()).substr(0, 5), "POST\n") << "null headers: the body alone";
}

TEST_F(WWWApi, RedirectsAreFollowedAndFailuresAreOnlyTheErrorText) {
  VE::WWW* moved = Get("/redirect");
  ASSERT_TRUE(Finish(moved));
  // A followed redirect is not an error, and the body is that of the target.
  EXPECT_EQ(moved->get_error(), nullptr);
  EXPECT_EQ(WebText(moved->GetText()), "héllo wörld");
  EXPECT_EQ(WebText(moved->GetResponseHeaders()->get_Item(MakeManagedString("STATUS"))), "HTTP/1.1 200 OK")
      << "the headers are the final response's";

  VE::WWW* missing = Get("/missing");
  ASSERT_TRUE(Finish(missing));
  // An HTTP failure status still finishes the request. The error is the reason phrase without its
  // number, and the body the server sent with it stays readable.
  EXPECT_EQ(WebText(missing->get_error()), "Not Found");
  EXPECT_EQ(WebBytes(missing->get_bytes()), "not here");

  VE::WWW* dropped = Get("/drop");
  ASSERT_TRUE(Finish(dropped));
  EXPECT_NE(dropped->get_error(), nullptr) << "a dropped connection reports its error";
  // An error does not discard the data: the count and the bytes both cover the 100 bytes that came
  // through. A request still running without an error gives an empty array instead.
  EXPECT_EQ(dropped->get_bytesDownloaded(), 100);
  EXPECT_EQ(WebBytes(dropped->get_bytes()), std::string(100, 'y')) << "what arrived before the error";

  // No HTTP answer is expected from this port, so the failure comes from the connection. Only the
  // presence of an error text is checked, not its wording.
  VE::WWW* refused = RuntimeApi::New<VE::WWW>(MakeManagedString("http://127.0.0.1:1/"));
  ASSERT_TRUE(Finish(refused));
  EXPECT_NE(refused->get_error(), nullptr);

  VE::WWW* local = RuntimeApi::New<VE::WWW>(MakeManagedString("file:///etc/passwd"));
  // An unsupported scheme does not raise in the constructor. The request finishes like any other,
  // with an error and an empty, non-null byte array.
  ASSERT_TRUE(Finish(local));
  EXPECT_NE(local->get_error(), nullptr) << "only http and https are fetched";
  EXPECT_EQ(local->get_bytes()->Length(), 0);
}

TEST_F(WWWApi, ASlowBodyShowsProgressAndNothingBeforeItIsDone) {
  // The peer holds the body's last piece until the test lets it go: however slowly the test
  // runs, the request is still running while it is looked at.
  VE::WWW* slow = Get("/slow?hold=progress");
  // Waits on the byte count, because get_isDone cannot turn true while the last piece is held.
  // 3000 of the 4000 bytes arrive first.
  for (int i = 0; i < 3000 && slow->get_bytesDownloaded() < 3000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(slow->get_bytesDownloaded(), 3000) << "the pieces before the held one";
  EXPECT_FALSE(slow->get_isDone());
  // The members differ on a running request: get_bytes gives an empty array, while GetText and
  // GetResponseHeaders raise.
  EXPECT_EQ(slow->get_bytes()->Length(), 0) << "no body while running without an error";
  EXPECT_TRUE(RaisesManaged<VE::VeltoException>([&] { slow->GetText(); }));
  EXPECT_TRUE(RaisesManaged<VE::VeltoException>([&] { slow->GetResponseHeaders(); }));
  // The key must match the hold value in the address above. The release is a request of its own
  // and has to be finished before waiting for the slow one, which cannot end without it.
  ASSERT_TRUE(Finish(Get("/release?key=progress")));
  ASSERT_TRUE(Finish(slow));
  EXPECT_EQ(slow->get_bytes()->Length(), 4000);

  // Disposed while its body is still on the way, so this also covers giving up a running request.
  VE::WWW* cancelled = Get("/slow");
  cancelled->Dispose();
  // The unary plus turns each captureless lambda into a plain function pointer. Without it every
  // lambda would have its own type and the braced list could not be deduced. Each of these members
  // must raise the same exception with the same message once the request is disposed.
  for (auto call : {+[](VE::WWW* r) { r->get_isDone(); }, +[](VE::WWW* r) { r->get_error(); },
                    +[](VE::WWW* r) { r->get_bytes(); }, +[](VE::WWW* r) { r->get_bytesDownloaded(); },
                    +[](VE::WWW* r) { r->get_responseHeadersString(); }, +[](VE::WWW* r) { r->GetTexture(false); }})
    EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { call(cancelled); }),
              VE::WWW::kDisposedMessage);
  cancelled->Dispose();  // a second destroy does nothing
  VE::WWW* abandoned = Get("/slow");
  abandoned->Finalize();  // runs to its end without the handle
}

// The response's charset parameter names the encoding (its letter case, quotes, spaces and
// later parameters aside); one this runtime does not know, or an empty one, is logged and read
// as UTF-8. The bodies are made by python's codecs.
TEST_F(WWWApi, TheCharsetChoosesTheTextEncodingAndUnknownOnesFallBackLogged) {
  // The peer encodes text with codec and declares contentType, and GetText has to give text back.
  // In the two logged rows the declared charset is unknown or empty while the body really is
  // UTF-8, so getting the right text shows the fallback at work.
  struct Case {
    const char* contentType;
    const char* codec;
    const char* text;  // UTF-8
    // Whether reading the text must log the unsupported charset message.
    bool logged;
  } const cases[] = {
      {"text/html;  Charset = \" ISO-8859-1 \" ; q=1", "latin-1", "caf\xC3\xA9", false},
      {"text/plain; charset=latin1", "latin-1", "na\xC3\xAFve \xC3\xBF", false},
      {"text/plain; charset=utf-7", "utf-7", "Hi Mom -\xE2\x98\xBA-! a+b", false},
      {"text/plain; charset='UTF-16BE'", "utf-16-be", "\xC3\xBCn\xC3\xAF \xE2\x98\xBA", false},
      {"text/plain; charset=utf-16", "utf-16-le", "\xC3\xBCn\xC3\xAF", false},
      {"text/plain; charset=us-ascii", "ascii", "plain text", false},
      {"text/plain; charset=utf_8", "utf-8", "\xE2\x98\xBA", false},
      {"text/plain", "utf-8", "\xC3\xA9t\xC3\xA9", false},
      {"text/plain; charset=koi8-r", "utf-8", "x\xE2\x98\xBA", true},
      {"text/plain; charset=", "utf-8", "\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    // The content types hold semicolons, equals signs, quotes and spaces, and the texts hold + and
    // non-ASCII bytes, so both are escaped to survive the query string. The codec names need no
    // escaping.
    const std::string path = "/charset?type=" + WebText(VE::WWW::EscapeUrlUtf8(MakeManagedString(c.contentType))) +
                             "&codec=" + c.codec +
                             "&text=" + WebText(VE::WWW::EscapeUrlUtf8(MakeManagedString(c.text)));
    VE::WWW* request = Get(path.c_str());
    ASSERT_TRUE(Finish(request)) << c.contentType;
    ASSERT_EQ(request->get_error(), nullptr) << c.contentType;
    // Opened after the download and anew for each row, so it sees only what GetText logs, and a
    // message from an earlier row cannot count for this one.
    LogCapture log;
    EXPECT_EQ(WebText(request->GetText()), c.text) << c.contentType;
    EXPECT_EQ(log.Contains("Unsupported charset"), c.logged) << c.contentType << ": " << log.Text();
  }
}

// A texture per call: the downloaded PNG decoded, readable unless asked otherwise; a failed
// download, or one still running, gives the decoder's 8 x 8 placeholder, never null.
TEST_F(WWWApi, GetTextureDecodesTheDownloadedImageOrGivesThePlaceholder) {
  VE::WWW* image = Get("/image.png");
  ASSERT_TRUE(Finish(image));
  // The readable variant is needed here because the pixels are read back below.
  VE::Texture2D* texture = image->GetTextureReadable();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->get_width(), 3);
  EXPECT_EQ(texture->get_height(), 2);
  ManagedArrayOf<VE::Color>* pixels = texture->GetPixelsAll();
  ASSERT_EQ(pixels->Length(), 6);
  // Rows run bottom up: the image's bottom row (white, black, grey) comes first.
  EXPECT_FLOAT_EQ(pixels->Data()[0].g, 1.0f);
  EXPECT_FLOAT_EQ(pixels->Data()[1].r, 0.0f);
  // The grey pixel is the only one checked for alpha: 128 of 255 is about 0.502, so the image's
  // transparency must survive decoding.
  EXPECT_NEAR(pixels->Data()[2].a, 128.0f / 255.0f, 1e-6);
  // Index 3 is 1 * 3 + 0, the left end of the upper row, which runs red, green, blue.
  EXPECT_FLOAT_EQ(pixels->Data()[3].r, 1.0f);
  EXPECT_FLOAT_EQ(pixels->Data()[4].g, 1.0f);
  EXPECT_FLOAT_EQ(pixels->Data()[5].b, 1.0f);
  EXPECT_NE(image->GetTexture(false), texture) << "a new texture each call";
  // The argument true asks for a texture whose pixels cannot be read back; its size remains
  // available.
  VE::Texture2D* locked = image->GetTexture(true);
  EXPECT_FALSE(NativeReceiver<::Texture2D>(locked).IsReadable());
  EXPECT_EQ(locked->get_width(), 3);

  VE::WWW* missing = Get("/missing");
  ASSERT_TRUE(Finish(missing));
  VE::WWW* slow = Get("/slow");
  // One request has failed and the other was only just started. Both must give a texture object,
  // so callers need no null check but cannot take a non-null result for success.
  for (VE::WWW* failedOrRunning : {missing, slow}) {
    LogCapture quiet;
    VE::Texture2D* placeholder = failedOrRunning->GetTextureReadable();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->get_width(), 8);
    EXPECT_EQ(placeholder->get_height(), 8);
  }
  // The request may still be running, so it is given up here and not left to go on after the case.
  slow->Dispose();
}

TEST(WWWStatics, HeadersParseAndFlattenAndUrlsEscape) {
  // CR LF, a lone LF and a lone CR each end a line. The separator is a colon followed by a space,
  // so X-A:1 is dropped, as is the line without any colon.
  auto* parsed = VE::WWW::ParseHeaderText(MakeManagedString(
      "HTTP/1.1 200 OK\r\nX-A:1\r\nSet-Cookie: a\nset-cookie: b\rContent-Type: text/plain;  x \r\nno separator\r\n"));
  // The three entries are STATUS, the two cookie lines merged into one, and the content type.
  EXPECT_EQ(parsed->get_Count(), 3);
  EXPECT_EQ(WebText(parsed->get_Item(MakeManagedString("STATUS"))), "HTTP/1.1 200 OK");
  EXPECT_EQ(WebText(parsed->get_Item(MakeManagedString("SET-COOKIE"))), "b") << "the last one wins";
  EXPECT_EQ(WebText(parsed->get_Item(MakeManagedString("content-type"))), "text/plain;  x ") << "untrimmed";
  EXPECT_FALSE(parsed->ContainsKey(MakeManagedString("X-A")));
  EXPECT_EQ(VE::WWW::ParseHeaderText(MakeManagedString("Server: x\r\n"))->get_Count(), 1);
  // A first line that is neither a status line nor a header gets no STATUS entry; only A is
  // counted.
  EXPECT_EQ(VE::WWW::ParseHeaderText(MakeManagedString("garbage first\r\nA: 1"))->get_Count(), 1);
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([] { VE::WWW::ParseHeaderText(nullptr); }));

  auto* form = RuntimeApi::New<VE::WebForm>();
  ManagedArrayOf<ManagedString*>* flat = VE::WWW::FlattenHeaders(form->Headers());
  // Names and values alternate, so one header takes two elements. The name keeps the letter case
  // it was given.
  ASSERT_EQ(flat->Length(), 2);
  EXPECT_EQ(WebText((*flat)[0]), "Content-Type");
  EXPECT_EQ(VE::WWW::FlattenHeaders(nullptr), nullptr);

  // Null text gives null, empty text stays empty, and a missing encoding also gives null; none of
  // these raises.
  EXPECT_EQ(VE::WWW::EscapeUrlUtf8(nullptr), nullptr);
  EXPECT_EQ(WebText(VE::WWW::EscapeUrlUtf8(MakeManagedString(""))), "");
  EXPECT_EQ(VE::WWW::EscapeUrl(MakeManagedString("a"), nullptr), nullptr);
  // The letter becomes its two UTF-8 bytes C3 and A9, each escaped with upper-case digits.
  EXPECT_EQ(WebText(VE::WWW::EscapeUrlUtf8(MakeManagedString("é &"))), "%C3%A9+%26");
}

}  // namespace
