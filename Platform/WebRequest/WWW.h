#pragma once
// The web request of the platform layer: WWW::Create starts one HTTP transfer (a POST of the
// body when it holds at least one byte, else a GET; redirects followed) on a thread of its own
// and answers at once. The request is reference-counted with an atomic count, so the last
// Release may come from any thread; it stops a transfer still running without waiting for the
// network (the thread is detached and owns the shared state). Queries may be made from any
// thread; they see the transfer's progress.
//
// The response header text is one line per header, "Name: value\r\n", in the order of the
// header names, with the status as the header Status ("HTTP/1.1 <code> <reason>"). A status of
// 400 or more, or a transport failure, sets the error text. Nothing of a request or response
// is logged.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class WWW {
 public:
  /// Header names to values, ordered by exact name.
  using HeaderMap = std::map<std::string, std::string>;
  /// A new request with one reference, its transfer started. `length` -1 means no body. When
  /// the URL begins with "http", the header "X-Velto-Version" is set to the engine version
  /// text (SetEngineVersionText), replacing a caller's header of that exact name.
  static WWW* Create(const char* url, const char* body, int64_t length, const HeaderMap& headers);
  /// The version text the engine-version header carries.
  static void SetEngineVersionText(const std::string& version);

  WWW(const WWW&) = delete;
  WWW& operator=(const WWW&) = delete;

  void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
  void Release();

  bool IsDone() const;
  /// Empty while there is no error.
  std::string GetError() const;
  /// The body bytes received so far.
  std::vector<uint8_t> GetData() const;
  int64_t GetBytesDownloaded() const;
  std::string GetResponseHeaders() const;
  /// Stops the transfer (it ends with an error) when it still runs.
  void Cancel();

  struct State;

 private:
  explicit WWW(std::shared_ptr<State> state) : m_State(std::move(state)) {}
  ~WWW();
  std::atomic<int32_t> m_References{1};
  std::shared_ptr<State> m_State;
};
