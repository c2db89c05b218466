#include "Game/Online/WebSocketConnection.h"

#include <chrono>
#include <utility>

#include "Game/Content/GameContent.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {

int64_t SteadyTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

std::string EscapeDataString(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {
// The URL for log lines: no user-info, no query (either may carry a token).
std::string UrlForLog(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  const size_t at = out.find('@');
  if (at != std::string::npos) {
    const size_t scheme = out.find("://");
    out = out.substr(0, scheme == std::string::npos ? 0 : scheme + 3) + out.substr(at + 1);
  }
  return out;
}
}  // namespace

WebSocketConnection::WebSocketConnection(std::string logPrefix) : m_LogPrefix(std::move(logPrefix)) {
  m_ExpiredIds.reserve(20);
}

WebSocketConnection::~WebSocketConnection() {
  Close();
  RetireSocket();
  for (Worker& w : m_Workers) w.thread.join();
  m_Workers.clear();
  m_Retired.clear();
}

void WebSocketConnection::Log(const std::string& line) const { LogString(m_LogPrefix + " " + line); }
void WebSocketConnection::Warn(const std::string& line) const { WarningString(m_LogPrefix + " " + line); }
void WebSocketConnection::Error(const std::string& line) const { ErrorString(m_LogPrefix + " " + line); }

int WebSocketConnection::Add(std::vector<HandlerEntry>& list, Handler h) {
  const int token = m_NextToken++;
  list.push_back({token, std::move(h)});
  return token;
}

void WebSocketConnection::Remove(std::vector<HandlerEntry>& list, int token) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->token == token) {
      list.erase(it);
      return;
    }
}

void WebSocketConnection::Raise(const std::vector<HandlerEntry>& list) {
  const std::vector<HandlerEntry> copy = list;  // handlers may add or remove handlers
  for (const HandlerEntry& e : copy)
    if (e.handler) e.handler();
}

void WebSocketConnection::Connect(const std::string& url) {
  m_Url = url;
  OpenSocket();
}

void WebSocketConnection::RetireSocket() {
  if (!m_Socket) return;
  m_Socket->DropHandlers();
  m_Socket->Close(1000, game_content::reasons::kDefaultClose);
  m_Retired.push_back(std::move(m_Socket));
  m_Socket.reset();
}

void WebSocketConnection::OpenSocket() {
  if (m_Connected) return;
  // A socket still connecting (or waiting to reconnect) is replaced: its notifications carry
  // an older generation and are dropped, and it is closed.
  RetireSocket();
  m_ReconnectAt = -1;
  for (auto it = m_Workers.begin(); it != m_Workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_Workers.erase(it);
    } else {
      ++it;
    }
  }
  const int64_t generation = ++m_Generation;
  auto socket = std::make_shared<WebSocketClient>(m_Url, std::vector<std::string>());
  WebSocketHandlers handlers;
  handlers.onOpen = [this, generation] {
    EnqueueMainThread([this, generation] {
      if (generation != m_Generation) return;
      m_Connected = true;
      m_LastMessageTicks = Now();
      m_RetriesLeft = kRetries;
      if (verbose) Log("connected");
    });
  };
  handlers.onMessage = [this, generation](const std::string& text) {
    EnqueueMainThread([this, generation, text] {
      if (generation == m_Generation) Receive(text);
    });
  };
  handlers.onError = [this, generation](const std::string& message, const std::string& exception) {
    // The switch is read on the main thread only.
    EnqueueMainThread([this, generation, message, exception] {
      if (verbose && generation == m_Generation)
        Error("socket error: " + message + " (" + RedactForLog(exception) + ")");
    });
  };
  handlers.onClose = [this, generation](uint16_t code, const std::string& reason, bool clean) {
    EnqueueMainThread([this, generation, code, reason, clean] {
      if (generation != m_Generation) return;
      if (verbose)
        Log("socket closed: " + RedactForLog(reason) + " " + std::to_string(code) + (clean ? " clean" : " unclean"));
      HandleClose(code, reason);
    });
  };
  socket->SetHandlers(std::move(handlers));
  socket->SetMaxMessageBytes(4 * kMaxServerMessageBytes);
  for (const auto& [name, value] : headerValues)
    if (!socket->SetCookie(name, EscapeDataString(value))) Error("cookie name refused: " + RedactForLog(name));
  m_Socket = socket;
  Worker worker;
  worker.done = std::make_shared<std::atomic<bool>>(false);
  worker.thread = std::thread([socket, done = worker.done] {
    socket->Connect();
    done->store(true);
  });
  m_Workers.push_back(std::move(worker));
  if (verbose) Log("connecting to " + UrlForLog(m_Url));
}

void WebSocketConnection::Close(const std::string& reason) {
  if (!m_Connected || !m_Socket) return;
  m_Socket->Close(1000, reason);
}

void WebSocketConnection::Close() { Close(game_content::reasons::kDefaultClose); }

void WebSocketConnection::EnqueueMainThread(std::function<void()> action) {
  std::lock_guard<std::recursive_mutex> lock(m_QueueLock);
  m_Actions.push_back(std::move(action));
}

size_t WebSocketConnection::QueuedActions() {
  std::lock_guard<std::recursive_mutex> lock(m_QueueLock);
  return m_Actions.size();
}

void WebSocketConnection::Send(int32_t type, const Json* data, Callback callback, bool showWaiting) {
  namespace env = game_content::envelope;
  if (!m_Connected || !m_Socket) {
    // Nothing is sent; a caller waiting for the outcome learns it in the next frame.
    if (callback) m_NextFrame.push_back([callback] { callback(false); });
    return;
  }
  m_Envelope[env::kType] = type;
  if (callback || showWaiting) {
    const int64_t id = ++m_RequestCounter;
    m_Envelope[env::kRequestId] = id;
    // A wait without callback gets an entry too, so that its time-out hides the indicator.
    m_Pending[id] = PendingRequest{Now(), std::move(callback)};
    if (showWaiting && m_Services.showWaiting) m_Services.showWaiting(id);
  }
  if (data) m_Envelope[env::kData] = *data;
  const std::string text = m_Envelope.dump();
  m_Envelope = Json::object();
  if (logSends) {
    // The login binding's data is a credential; other payloads are masked by key.
    Log("send " + std::to_string(type) + " " +
        (type == game_content::game_client_messages::kBindAccount ? std::string("{\"data\":\"***\"}")
                                                                    : RedactForLog(text, 1024)));
  }
  try {
    m_Socket->Send(text);
  } catch (const WebSocketSendError& e) {
    Error(std::string("send failed: ") + e.what());
  }
}

void WebSocketConnection::MarkReady() {
  if (verbose) Log("ready");
  if (m_Services.dispatchReady) m_Services.dispatchReady();
  Raise(m_Ready);
}

bool WebSocketConnection::HandleMessage(const ServerMessage&) { return true; }

void WebSocketConnection::Complete(int32_t requestId, bool result) {
  if (requestId == 0) return;
  const auto it = m_Pending.find(requestId);
  if (it != m_Pending.end()) {
    Callback callback = std::move(it->second.callback);
    m_Pending.erase(it);
    if (callback) callback(result);
  }
  if (m_Services.hideWaiting) m_Services.hideWaiting(requestId);
}

void WebSocketConnection::Receive(const std::string& text) {
  ServerMessage message;
  std::string error;
  if (!ParseServerMessage(text, message, error)) {
    Warn("dropped a malformed message (" + error + "): " + RedactForLog(text));
    return;
  }
  if (verbose && message.type != game_content::game_server_messages::kStatus)
    Log("got " + std::to_string(message.type) + " " + RedactForLog(text));
  if (message.errorKey) {
    if (m_Services.showMessageBox)
      m_Services.showMessageBox(m_Services.localize ? m_Services.localize(*message.errorKey) : *message.errorKey);
    // An error answer is a failure whatever its result member says.
    Complete(message.requestId, false);
    return;
  }
  if (message.type == 0) return;
  if (message.type == game_content::game_server_messages::kStatus) {
    int32_t status = 0;
    if (!JsonToInt(message.data, status)) Warn("status number is not an integer: " + RedactForLog(message.data.dump()));
    m_StatusNumber = status;
  }
  m_LastMessageTicks = Now();
  const std::pair<const std::optional<Json>*, std::function<void(const Json&)>*> records[] = {
      {&message.playerRecord, &m_Services.applyPlayerRecord}, {&message.clockRecord, &m_Services.applyClockRecord},
      {&message.roomRecord, &m_Services.applyRoomRecord},     {&message.matchRecord, &m_Services.applyMatchRecord},
      {&message.tableRecord, &m_Services.applyTableRecord},
  };
  for (const auto& [record, apply] : records)
    if (*record && *apply) (*apply)(**record);
  bool result = message.result;
  if (!HandleMessage(message)) {
    Warn("dropped a malformed message of type " + std::to_string(message.type) + ": " + RedactForLog(text));
    result = false;
  }
  Complete(message.requestId, result);
}

void WebSocketConnection::ShowCloseText(int32_t code) {
  namespace cc = game_content::close_codes;
  const char* key = cc::kConnectionLost;
  switch (code) {
    case cc::kKicked: key = cc::kKickedText; break;
    case cc::kLoggedInElsewhere: key = cc::kLoggedInElsewhereText; break;
    case cc::kBanned: key = cc::kBannedText; break;
    case cc::kMaintenance: key = cc::kMaintenanceText; break;
    case cc::kVersionTooOld: key = cc::kVersionTooOldText; break;
    default: break;
  }
  if (m_Services.showMessageBox) m_Services.showMessageBox(m_Services.localize ? m_Services.localize(key) : key);
}

void WebSocketConnection::HandleClose(int32_t code, const std::string& reason) {
  if (m_Socket) {
    m_Retired.push_back(std::move(m_Socket));
    m_Socket.reset();
  }
  m_Connected = false;
  Raise(m_Disconnected);
  const bool final = code == game_content::close_codes::kNormal ||
                     code >= game_content::close_codes::kApplicationFirst || m_RetriesLeft < 1;
  if (final) {
    Raise(m_Closed);
    if (code != game_content::close_codes::kNormal) ShowCloseText(code);
  } else {
    m_ReconnectAt = Now() + kReconnectDelayTicks;
  }
  if (verbose) Log("closed " + std::to_string(code) + " " + RedactForLog(reason));
}

void WebSocketConnection::Sweep() {
  const int64_t now = Now();
  m_ExpiredIds.clear();
  for (const auto& [id, request] : m_Pending)
    if (now - request.startTicks > kRequestTimeoutTicks) m_ExpiredIds.push_back(id);
  // Only the ids listed before the first callback: a request a callback sends is not swept.
  for (const int64_t id : m_ExpiredIds) {
    const auto it = m_Pending.find(id);
    if (it == m_Pending.end()) continue;
    Callback callback = std::move(it->second.callback);
    m_Pending.erase(it);
    if (m_Services.hideWaiting) m_Services.hideWaiting(id);
    if (callback) callback(false);
  }
  m_ExpiredIds.clear();
}

void WebSocketConnection::Update() {
  // 1. Idle close.
  if (m_Connected && Now() - m_LastMessageTicks > kIdleTicks) Close(game_content::reasons::kIdleClose);
  // 2. Drain: the work queued so far and what it queues meanwhile. The lock is taken per action,
  // not across it: a blocking send inside an action waits for the socket's thread, which may be
  // waiting to queue its next notification.
  {
    std::vector<std::function<void()>> nextFrame;
    nextFrame.swap(m_NextFrame);
    for (auto& action : nextFrame) EnqueueMainThread(std::move(action));
  }
  bool failed = false;
  size_t budget = QueuedActions() + 256;
  while (budget-- > 0) {
    std::function<void()> action;
    {
      std::lock_guard<std::recursive_mutex> lock(m_QueueLock);
      if (m_Actions.empty()) break;
      action = std::move(m_Actions.front());
      m_Actions.pop_front();
    }
    try {
      action();
    } catch (const std::exception& e) {
      Error(std::string("queued work failed: ") + e.what());
      failed = true;
      break;
    } catch (...) {
      Error("queued work failed");
      failed = true;
      break;
    }
  }
  // 3. Time-out sweep (skipped in a frame whose drain failed).
  if (!failed) Sweep();
  // 4. The reconnect step, 0.1 s after an abnormal close.
  if (m_ReconnectAt >= 0 && Now() >= m_ReconnectAt) {
    m_ReconnectAt = -1;
    --m_RetriesLeft;
    OpenSocket();
    if (verbose) Log("reconnecting, " + std::to_string(m_RetriesLeft) + " retries left");
  }
  // Replaced and closed sockets end their threads here, outside the queue lock.
  m_Retired.clear();
}

}  // namespace Game
