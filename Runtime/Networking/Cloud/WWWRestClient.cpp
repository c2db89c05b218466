/*
 * Sends a service request through WWW and turns its headers and error text into a status code, a
 * header map and one success or failure call on a downloader. SendRequest discards earlier
 * results; repeated calls of Update wait for the end, have ParseResponse evaluate the response
 * once, and deliver it. RestFileDownloader streams the delivered bytes into a file, whose path
 * must be set before the data arrives.
 */
#include "Runtime/Networking/Cloud/WWWRestClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Networking/Cloud/CloudFileHelpers.h"
#include "Runtime/Platform/iOS/WWW.h"

namespace VeltoEngine::CloudWebService {

namespace {
std::string UpperCopy(const std::string& text) {
  std::string upper = text;
  // The cast matters, as toupper is undefined for negative values other than EOF.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

/// The integer at the start of the text (after optional blanks and sign), 0 without digits.
int32_t LeadingInt(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // strtol leaves end at the start of the text when it finds no number.
  if (end == text) return 0;
  return int32_t(value);
}

// Stricter than LeadingInt: leading blanks or a sign give false, as does null.
bool StartsWithDigits(const char* text) { return text && std::isdigit(static_cast<unsigned char>(text[0])); }

/// The code of a "<protocol> <code> <reason>" status text, 0 when there is none.
int32_t StatusLineCode(const std::string& line) {
  // "HTTP/1.1 404 Not Found" gives 404, the number after the first blank.
  const size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  return LeadingInt(line.c_str() + space + 1);
}
}  // namespace

template <class HeaderMap>
const std::string* RestClient<HeaderMap>::GetResponseHeader(const std::string& name) const {
  auto found = m_ResponseHeaders.find(name);
  // ParseResponseHeaders stores names in upper case, so Content-Type is found on this second
  // lookup as CONTENT-TYPE. The pointer returned refers into the map and does not outlive the
  // entry.
  if (found == m_ResponseHeaders.end()) found = m_ResponseHeaders.find(UpperCopy(name));
  return found == m_ResponseHeaders.end() ? nullptr : &found->second;
}
// The member's body is in this source file, so another header map type would need its own
// instantiation here.
template class RestClient<WWWRestHeaderMap>;

bool ParseResponseHeaders(const std::string& text, WWWRestHeaderMap& map, int32_t& status, const char* errorText) {
  status = 0;
  // No text and no error leaves 200 as the status, yet the result is false because no header line
  // was seen.
  if (text.empty() && !errorText) {
    status = 200;
    return false;
  }
  bool hasLines = false;
  bool previousWasHeader = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty() || end < text.size()) hasLines = true;
    // A line starting with HTTP counts as a status line only while no header has been read; of
    // several such lines the last with a blank sets the status.
    if (!previousWasHeader && line.compare(0, 4, "HTTP") == 0) {
      const size_t space = line.find(' ');
      if (space != std::string::npos) status = LeadingInt(line.c_str() + space + 1);
      previousWasHeader = false;
    } else if (line.size() >= 2) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) {
        // The split is at the first ": ", so the value may contain another one. A repeated name
        // replaces the earlier value.
        map[UpperCopy(line.substr(0, colon))] = line.substr(colon + 2);
        previousWasHeader = true;
      }
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  // An error text outranks the status line: "404 Not Found" gives 404, and a text without a
  // leading digit gives 0.
  if (errorText)
    status = StartsWithDigits(errorText) ? LeadingInt(errorText) : 0;
  else if (status == 0)
    status = 200;
  return hasLines;
}

// --- WWWRestClient -------------------------------------------------------------------------------

WWWRestClient::~WWWRestClient() { Reset(); }

void WWWRestClient::ReleaseRequest() {
  if (m_Request) m_Request->Release();
  m_Request = nullptr;
}

void WWWRestClient::Reset() {
  m_StatusCode = 0;
  m_ResponseState = 0;
  m_ResponseHeaders.clear();
  ReleaseRequest();
  if (m_Downloader) m_Downloader->Reset();
}

bool WWWRestClient::SendRequest() {
  // Comes before the URL check, so a refused URL leaves no status or headers of the previous
  // request behind.
  Reset();
  // Service traffic goes to https endpoints only (loopback http in test mode).
  if (!IsAllowedServiceUrl(m_Url)) return false;
  WWW::HeaderMap headers(m_RequestHeaders.begin(), m_RequestHeaders.end());
  m_Request = WWW::Create(m_Url.c_str(), m_Body, int32_t(m_BodyLength), headers, false, false, 0, 0, 0);
  return m_Request != nullptr;
}

bool WWWRestClient::IsDone() { return m_Request && m_Request->IsDone(); }

void WWWRestClient::ParseResponse() {
  // A state other than 0 means the response was already evaluated, so the getters may call this
  // freely, and the results outlast the release of the request.
  if (!m_Request || m_ResponseState != 0 || !m_Request->IsDone()) return;
  const std::string text = m_Request->GetResponseHeaders();
  const char* error = m_Request->GetError();
  int32_t status = 0;
  ParseResponseHeaders(text, m_ResponseHeaders, status, error);
  // The web request gives its status line as the header "Status": its code counts unless the
  // error text carries one; a response without a status is no success.
  auto statusLine = m_ResponseHeaders.find("STATUS");
  const int32_t lineCode = statusLine == m_ResponseHeaders.end() ? 0 : StatusLineCode(statusLine->second);
  // Replaces the default 200 of ParseResponseHeaders: without a STATUS header the code is 0 and
  // the response counts as failed.
  if (!(error && StartsWithDigits(error))) status = lineCode;
  m_StatusCode = status;
  // 204 gives state 1, success; 206 or 301 gives state 2, failure.
  m_ResponseState = status >= 200 && status <= 204 ? 1 : 2;
}

void WWWRestClient::Update() {
  if (!m_Downloader || !m_Request) return;
  // A request with an error is handled even if not done. ParseResponse then leaves the state at 0,
  // which takes the failure branch below.
  if (!m_Request->IsDone() && !m_Request->GetError()) return;
  ParseResponse();
  RestDownloader* downloader = m_Downloader;
  if (m_ResponseState == 1) {
    // The data is handed over while the request that provides it is still held.
    downloader->OnData(m_Request->GetData(), m_Request->GetSize());
    // Released before the callback, so that a new request started from there is not the one
    // dropped, and so that the next Update does not deliver this response again.
    ReleaseRequest();
    downloader->OnSuccess();
  } else {
    ReleaseRequest();
    downloader->OnFailure();
  }
}

int32_t WWWRestClient::GetStatusCode() {
  ParseResponse();
  return m_StatusCode;
}

const WWWRestHeaderMap& WWWRestClient::GetResponseHeaders() {
  ParseResponse();
  return m_ResponseHeaders;
}

// --- downloaders ---------------------------------------------------------------------------------

void RestDownloader::OnSuccess() {
  // Both flags are set before the listener is called, so it can already read the outcome.
  m_Done = true;
  m_Failed = false;
  if (m_Listener) m_Listener->OnDownloadComplete(this);
}

void RestDownloader::OnFailure() {
  m_Done = true;
  m_Failed = true;
  if (m_Listener) m_Listener->OnDownloadComplete(this);
}

RestFileDownloader::~RestFileDownloader() { CloseFile(); }

void RestFileDownloader::CloseFile() {
  // Descriptor 0 is valid, hence -1 as the mark for "none"; it also makes repeated calls do
  // nothing.
  if (m_File >= 0) ::close(m_File);
  m_File = -1;
  m_FileOpen = false;
}

bool RestFileDownloader::SetFilePath(const std::string& path) {
  if (m_PathSet) CloseFile();
  m_BytesWritten = 0;
  m_OpenFailed = false;
  m_FilePath = path;
  m_PathSet = false;
  struct stat info;
  // lstat does not follow links, so a symbolic link is refused like a folder. An existing regular
  // file keeps its content until the first data arrives.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return false;
  } else {
    // Creating the empty file now shows early whether the path can be used; O_EXCL fails if
    // something appeared there since the check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  m_PathSet = true;
  return true;
}

uint64_t RestFileDownloader::OnData(const uint8_t* bytes, uint64_t length) {
  // After a failed open, further data is refused until SetFilePath clears the mark.
  if (m_OpenFailed || !m_PathSet) return 0;
  // Opened and truncated once, at the first data; later chunks continue at the descriptor's
  // position.
  if (!m_FileOpen) {
    SetFileFlags(m_FilePath.c_str(), kNoBackupFlags, kNoBackupFlags);
    m_File = ::open(m_FilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    m_FileOpen = m_File >= 0;
    if (!m_FileOpen) {
      m_OpenFailed = true;
      return 0;
    }
  }
  uint64_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(m_File, bytes + written, size_t(length - written));
    if (n <= 0) break;
    written += uint64_t(n);
  }
  m_BytesWritten += written;
  // A value below length tells the caller that the write stopped early.
  return written;
}

void RestFileDownloader::OnSuccess() {
  // The file is closed before the listener is told, so the listener doesn't meet it still open
  // here.
  if (m_PathSet) CloseFile();
  RestDownloader::OnSuccess();
}

void RestFileDownloader::OnFailure() {
  // Closing does not delete: whatever was written before the failure stays on disk.
  if (m_PathSet) CloseFile();
  RestDownloader::OnFailure();
}

}  // namespace VeltoEngine::CloudWebService
