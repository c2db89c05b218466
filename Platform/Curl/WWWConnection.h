#pragma once
// The platform side of the HTTP transport: one connection delegate per request, driven through
// the C entry points below, over libcurl. Every connection runs on one transport thread that
// owns one curl multi handle; each connection's callbacks arrive on it in order. The
// delegate calls back into the engine's transport through the HttpTransportReport* functions
// (defined by the transport) with the user data it was created with.
//
// TLS peers are always verified; a CA file (SetWWWConnectionCAFile) adds a trust anchor
// beside the system's. Redirects are followed (at most 10; https only from an https request)
// unless the start blocks, in which case the request ends at the redirect with its status and
// an absolute "Location". User and password in a URL leave it (its query stays) and answer a
// server's first challenge, over https only; no log line carries them. A connection through
// which nothing moves for the stall limit ends with a time-out error. A response is refused
// with its reason when its Content-Length headers disagree, when its header lines pass 256 KiB
// together (or one passes curl's 100 KiB), and when its body passes the body limit: at once
// when announced, before the download reserves room for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VeltoWWWConnectionDelegate;

/// Request headers in the order they are sent.
using WWWHeaderDictionary = std::vector<std::pair<std::string, std::string>>;

/// A new delegate (owned by the caller) with its request built from the verb, the URL and the
/// headers; `transport` is handed back to every report.
VeltoWWWConnectionDelegate* WWWConnectionCreate(void* transport, const char* verb, const WWWHeaderDictionary* headers,
                                                const char* url);
/// Starts the connection with a copy of the body; a blocking start also waits for its end
/// (never from the transport thread).
void WWWConnectionStart(VeltoWWWConnectionDelegate* delegate, const void* body, uint64_t length, bool blocking);
/// Blocks until the delegate has completed; at once when it has.
void WWWConnectionWait(VeltoWWWConnectionDelegate* delegate);
void WWWConnectionWaitForCompletion(VeltoWWWConnectionDelegate* delegate);
/// True once the delegate completed (or never held a request).
bool WWWConnectionHasNoRequest(VeltoWWWConnectionDelegate* delegate);
/// Cancels the connection: later callbacks only complete it; none reaches the transport.
void WWWConnectionAbort(VeltoWWWConnectionDelegate* delegate);
/// Cuts the delegate off its transport (waiting for a callback that runs into it, unless on
/// the transport thread) and gives up the caller's ownership; the connection leaves the
/// multi handle on the transport thread.
void WWWConnectionDestroy(VeltoWWWConnectionDelegate* delegate);

/// Stops the transport thread, ending every connection still running (they complete without
/// further reports); the next start begins a new one. Called at the runtime's clean-up, so that
/// the thread frees nothing after the engine's memory manager went down.
void ShutdownWWWConnections();

/// A PEM file of further trust anchors for every later connection; empty for none.
void SetWWWConnectionCAFile(const std::string& path);
/// The body limit unless one is set: what the game's requests need (its configuration, account
/// and store answers take kilobytes, a promotion picture a few hundred), with room to spare.
constexpr uint64_t kWWWConnectionDefaultBodyLimit = 8ull * 1024 * 1024;
/// The largest response body a connection takes (kWWWConnectionDefaultBodyLimit unless set); a
/// longer one, or one announcing more, ends the connection with an error as soon as it passes
/// the limit (the transfer stops there). A buffered download never grows its room past it.
uint64_t GetWWWConnectionBodyLimit();
void SetWWWConnectionBodyLimit(uint64_t bytes);
/// The stall limit in seconds (60 unless set): a connection through which no byte went either
/// way for that long (connecting included) ends with the error code below and the text of
/// WWWConnectionStallText. Takes effect for connections already running too.
double GetWWWConnectionStallLimit();
void SetWWWConnectionStallLimit(double seconds);
/// The status and error code a stalled connection ends with: curl's time-out, negated.
constexpr int64_t kWWWConnectionStalledCode = -28;
/// "No data arrived for <limit> seconds; the request timed out."
std::string WWWConnectionStallText(double seconds);

/// The reason text of an HTTP status ("Not Found"); the class's text for a code not listed.
const char* HttpStatusReasonText(int64_t status);
/// The header text a response is reported with: "Status: HTTP/1.1 <code> <reason>\n", then
/// "<key>: <value>\n" per header in the given order.
std::string BuildResponseHeaderText(int64_t status, const WWWHeaderDictionary& headers);
/// The URL with any user and password replaced by "***", for log lines.
std::string RedactURLUserInfo(const std::string& url);

// Defined by the engine's transport; called on the transport thread with the delegate's user
// data. Statuses of failed connections are the negated curl error codes.
void HttpTransportReportResponse(void* transport, int64_t status, uint64_t expectedLength, const char* headerText);
void HttpTransportReportError(void* transport, int64_t code, const char* message);
void HttpTransportReportData(void* transport, const void* bytes, uint64_t length, uint64_t expectedLength);
void HttpTransportReportFinished(void* transport);
void HttpTransportReportUploadProgress(void* transport, uint64_t totalBytesWritten);
