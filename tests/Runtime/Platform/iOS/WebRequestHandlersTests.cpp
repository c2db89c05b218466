// The web request's handlers, status record and header maps, without a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Curl/WWWConnection.h"
#include "Runtime/Platform/iOS/WebRequestHandlers.h"

namespace {

std::string Text(const CaseInsensitiveStringMap& map) { return ResponseHeadersToText(map); }

TEST(UploadHandler, ReadsInPiecesThenAnswersTheEndAndFailsWithoutABody) {
  const char body[] = "0123456789";
  UploadHandlerRaw* upload = NewWebRequestObject<UploadHandlerRaw>(body, 10);
  char out[16] = {};
  EXPECT_EQ(upload->Read(out, 1, 2), 2u);
  EXPECT_FLOAT_EQ(upload->GetProgress(), 0.2f);
  EXPECT_EQ(upload->GetRemaining(), 8u);
  EXPECT_EQ(upload->Read(out + 2, 4, 3), 8u) << "at most what is left";
  EXPECT_EQ(std::string(out, 10), body);
  EXPECT_EQ(upload->Read(out, 1, 1), 0u) << "the end";
  EXPECT_EQ(upload->GetRemaining(), 0u);
  upload->Reset();
  EXPECT_EQ(upload->GetBytesRead(), 0u);
  upload->AddRef();
  upload->Release();
  EXPECT_EQ(upload->GetSize(), 10u) << "still held";
  upload->Release();

  for (auto [data, length] : {std::pair<const void*, uint64_t>{nullptr, 4}, {body, 0}}) {
    UploadHandlerRaw* empty = NewWebRequestObject<UploadHandlerRaw>(data, length);
    EXPECT_EQ(empty->Read(out, 1, 4), UploadHandler::kReadFailed);
    EXPECT_EQ(empty->GetData(), nullptr);
    EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f) << "an empty body is all sent";
    empty->Release();
  }
}

TEST(DownloadHandlerBuffer, CollectsTheBodyWithItsProgressAndCapsTheReservation) {
  DownloadHandlerBuffer* download = NewWebRequestObject<DownloadHandlerBuffer>();
  EXPECT_FLOAT_EQ(download->GetProgress(), 0.5f) << "no length known yet";
  download->OnReceiveContentLength(1000);
  EXPECT_EQ(download->GetContentLength(), 1000u);
  const std::vector<uint8_t> bytes(250, 7);
  EXPECT_EQ(download->ReceiveData(bytes.data(), bytes.size()), 250u);
  EXPECT_FLOAT_EQ(download->GetProgress(), 0.25f);
  EXPECT_EQ(download->GetSize(), 250u);
  EXPECT_EQ(download->GetTotalReceived(), 250u);
  download->OnCompleteContent();
  EXPECT_FLOAT_EQ(download->GetProgress(), 1.0f);
  EXPECT_TRUE(download->IsComplete());
  download->Release();

  // A length beyond the body limit reserves only up to the limit.
  const uint64_t limit = GetWWWConnectionBodyLimit();
  SetWWWConnectionBodyLimit(4096);
  DownloadHandlerBuffer* huge = NewWebRequestObject<DownloadHandlerBuffer>();
  huge->OnReceiveContentLength(uint64_t(1) << 40);
  EXPECT_EQ(huge->GetContentLength(), 4096u);
  huge->Release();
  SetWWWConnectionBodyLimit(limit);
  EXPECT_EQ(GetWWWConnectionBodyLimit(), kWWWConnectionDefaultBodyLimit) << "the default";
}

TEST(StatusHelper, ClassifiesRedirectsFinalStatusesAndErrors) {
  struct Case {
    int64_t code;
    bool redirect, final, error;
  } const cases[] = {
      {100, false, false, false}, {101, false, false, false}, {200, false, true, false}, {300, true, false, false},
      {301, true, false, false},  {302, true, false, false},  {303, true, false, false}, {304, false, true, false},
      {305, true, false, false},  {306, false, true, false},  {307, true, false, false}, {308, false, true, false},
      {399, false, true, false},  {404, false, true, true},   {500, false, true, true},  {-7, false, true, false},
  };
  StatusHelper status;
  EXPECT_EQ(status.GetStatus(), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(status.SetStatus(c.code), 0);
    EXPECT_EQ(status.IsRedirect(), c.redirect) << c.code;
    EXPECT_EQ(status.IsFinalStatus(), c.final) << c.code;
    EXPECT_EQ(status.IsError(), c.error) << c.code;
  }
}

TEST(CaseInsensitiveStringMap, KeysDifferingInCaseAreOneAndSortFolded) {
  CaseInsensitiveStringMap map;
  map.Set("X-A", "1");
  map.Set("x-a", "2");
  map.Set("date", "d");
  map.Set("Content-Type", "t");
  map.Set("Status", "HTTP/1.1 200 OK");
  EXPECT_EQ(Text(map), "Content-Type: t\r\ndate: d\r\nStatus: HTTP/1.1 200 OK\r\nX-A: 2\r\n")
      << "the first spelling stays, the last value wins";
  CaseInsensitiveLess less;
  EXPECT_TRUE(less("ab", "abc")) << "a proper prefix first";
  EXPECT_FALSE(less("ABC", "abc"));
  EXPECT_TRUE(less("a_", "aB")) << "'_' sorts before the folded letter";
  EXPECT_TRUE(less("a\x7f", "a\x80")) << "unsigned bytes";
  EXPECT_EQ(Text(CaseInsensitiveStringMap()), "");
}

TEST(ParseHeaderLines, TakesKeyValueLinesAndSkipsTheRest) {
  struct Case {
    const char* text;
    const char* expected;  // the map as text
  } const cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"no colon here", ""},
      {"a:b:c", "a: b:c\r\n"},
      {"key:    ", "key: \r\n"},
      {"X-A: 1\r\nx-a: 2\r\n", "X-A: 2\r\n"},
      {"junk\r\nK: v\nL:w\rM:  x  \r\n", "K: v\r\nL: w\r\nM: x  \r\n"},
      {"Status: HTTP/1.1 404 Not Found\nServer: peer\n", "Server: peer\r\nStatus: HTTP/1.1 404 Not Found\r\n"},
      {" Spaced : v", " Spaced : v\r\n"},
      {"\r\n\r\nLast:one", "Last: one\r\n"},
      {":empty key", ": empty key\r\n"},
  };
  for (const Case& c : cases) {
    CaseInsensitiveStringMap map;
    ParseHeaderLines(map, c.text);
    EXPECT_EQ(Text(map), c.expected) << '"' << c.text << '"';
  }
  CaseInsensitiveStringMap map;
  ParseHeaderLines(map, nullptr);
  const char bounded[] = {'A', ':', 'b', 'C', ':', 'd'};
  ParseHeaderLines(map, bounded, 3);
  EXPECT_EQ(Text(map), "A: b\r\n") << "only the given length is read";
}

TEST(ResponseHeaderText, StartsWithTheStatusLineOfTheFixedReasonTable) {
  EXPECT_EQ(BuildResponseHeaderText(404, {{"Server", "peer"}, {"date", "today"}}),
            "Status: HTTP/1.1 404 Not Found\nServer: peer\ndate: today\n");
  struct Case {
    int64_t code;
    const char* reason;
  } const cases[] = {{200, "OK"},           {302, "Found"},   {304, "Not Modified"},
                     {401, "Unauthorized"}, {299, "Success"}, {499, "Client Error"},
                     {599, "Server Error"}, {42, "Unknown"},  {-60, "Unknown"}};
  for (const Case& c : cases) EXPECT_STREQ(HttpStatusReasonText(c.code), c.reason) << c.code;
  CaseInsensitiveStringMap parsed;
  ParseHeaderLines(parsed, BuildResponseHeaderText(302, {{"Location", "http://127.0.0.1:1/b"}}).c_str());
  EXPECT_EQ(Text(parsed), "Location: http://127.0.0.1:1/b\r\nStatus: HTTP/1.1 302 Found\r\n");
}

TEST(RedactURLUserInfo, HidesUserAndPasswordOnly) {
  EXPECT_EQ(RedactURLUserInfo("https://user:pw@host:8/p?q=1@2"), "https://***@host:8/p?q=1@2");
  EXPECT_EQ(RedactURLUserInfo("http://host/a@b"), "http://host/a@b");
  EXPECT_EQ(RedactURLUserInfo("no scheme"), "no scheme");
}

}  // namespace
