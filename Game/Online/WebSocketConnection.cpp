// Sections: clocks, cookies and the native side; the pending-request pool; the hooks; the
// connection.

#include "Game/Online/WebSocketConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/RepeatedFaults.h"
#include "Game/Flow/SimpleJson.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Online/ServerMessage.h"
#include "Game/Online/WaitingIndicator.h"
#include "Game/Services/DataTableCache.h"
#include "Platform/Foundation/AnswerGate.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/WebSocket/WebSocketClient.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace Generic = System::Collections::Generic;

// --- clocks, cookies and the native side ---------------------------------------------------------

int64_t SteadyTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

int64_t RunTicks() {
  static const int64_t origin = SteadyTicks();
  return std::min(SteadyTicks() - origin, static_cast<int64_t>(GetTimeSinceStartup() * 1e7));
}

std::string EscapeDataStringWithin(const std::string& text, size_t limit, bool& whole) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(std::min(limit, text.size() * 3));
  size_t at = 0;
  while (at < text.size()) {
    // One character: a UTF-8 lead byte and its continuation bytes (a stray byte alone).
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
           (static_cast<unsigned char>(text[at]) & 0xC0) == 0xC0 && end - at < 4)
      ++end;
    std::string encoded;
    for (size_t i = at; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
      if (keep) {
        encoded += static_cast<char>(c);
      } else {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
      }
    }
    if (out.size() + encoded.size() > limit) break;
    out += encoded;
    at = end;
  }
  whole = at == text.size();
  return out;
}

std::string EscapeDataString(const std::string& text) {
  bool whole = true;
  return EscapeDataStringWithin(text, SIZE_MAX, whole);
}

// One entry of the action queue's native side. The socket's threads write only these plain
// records; a main-thread action is a marker whose delegate waits in the managed queue.
struct QueuedNotification {
  enum Kind { kAction, kOpen, kMessage, kError, kClose } kind = kAction;
  int64_t generation = 0;
  std::string text, detail;
  uint16_t code = 0;
  bool clean = false;
  int64_t frame = 0;  // of the await-answers aid: the frame a socket's entry arrived in
};

// What the socket's threads share with the main thread: the queue and its lock. Held by a
// shared pointer so that a socket's last notification never outlives it.
struct ConnectionInbox {
  std::recursive_mutex lock;
  std::deque<QueuedNotification> entries;
  void Append(QueuedNotification entry) {
    entry.frame = AnswerGateFrame();
    // The aid looks at a message's text, and at a close as "closed <code>", for the texts the
    // run's input awaits.
    std::string text;
    if (AnswerGateEnabled() && entry.kind == QueuedNotification::kMessage) text = entry.text;
    if (AnswerGateEnabled() && entry.kind == QueuedNotification::kClose) text = "closed " + std::to_string(entry.code);
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      entries.push_back(std::move(entry));
    }
    WakeAnswerGate(text);
  }
  size_t Size() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return entries.size();
  }
};

struct ConnectionCore {
  std::shared_ptr<ConnectionInbox> inbox = std::make_shared<ConnectionInbox>();
  std::shared_ptr<WebSocketClient> socket;
  std::vector<std::shared_ptr<WebSocketClient>> retired;  // released outside the queue lock
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;
  std::function<int64_t()> clock;
  int64_t generation = 0;  // of the stored socket
  int64_t reconnectAt = -1;
  double openedAt = kNotAwaiting;  // the stored socket's connect, on the await-answers aid's clock
};

namespace {
// The reconnect's delay counts the engine's clock alone (or the connection's own clock): it is a
// pause before trying again, not a time-out against a peer, so a run on a fixed frame time
// reconnects in the same frames however fast the machine runs it.
int64_t DelayTicks(const ConnectionCore& core) {
  return core.clock ? core.clock() : static_cast<int64_t>(GetTimeSinceStartup() * 1e7);
}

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

std::string ConnectionText(const ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

struct RecordSinks {
  std::function<void(const Json&)> player, clock, room, match, table;
};
RecordSinks& Sinks() {
  static RecordSinks sinks;
  return sinks;
}

std::mutex& PoolLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

// --- the pending-request pool --------------------------------------------------------------------

PendingRequest* PendingRequest::Get() {
  std::lock_guard<std::mutex> guard(PoolLock());
  if (!s_Pool) s_Pool = RuntimeApi::New<Generic::Queue<PendingRequest*>>();
  if (s_Pool->get_Count() > 0) return s_Pool->Dequeue();
  return RuntimeApi::New<PendingRequest>();
}

void PendingRequest::Release() {
  callback = nullptr;
  startTicks = 0;
  keepPastTimeout = false;
  timedOut = false;
  std::lock_guard<std::mutex> guard(PoolLock());
  if (!s_Pool) s_Pool = RuntimeApi::New<Generic::Queue<PendingRequest*>>();
  s_Pool->Enqueue(this);
}

// --- the hooks -----------------------------------------------------------------------------------

void OnlineHooks::ShowMessageBox(ManagedString* text) {
  if (showMessageBox)
    showMessageBox->Invoke(text);
  else
    WarningString("message box: " + ConnectionText(text));
}

ManagedString* OnlineHooks::Localize(ManagedString* key) {
  if (localize) return localize->Invoke(key);
  return AnswerText(key);
}

ManagedString* OnlineHooks::AnswerText(ManagedString* key) {
  namespace waits = game_content::wait_answers;
  const std::string text = ConnectionText(key);
  const size_t cut = text.rfind('_');
  const bool counted = cut != std::string::npos && cut + 1 < text.size() && cut + 10 > text.size() &&
                       text.find_first_not_of("0123456789", cut + 1) == std::string::npos;
  const std::string refusal = counted ? text.substr(0, cut) : std::string();
  if (!counted || std::find(waits::kRefusals.begin(), waits::kRefusals.end(), refusal) == waits::kRefusals.end())
    return Tarq::Localization::Get(key);
  const int32_t seconds = std::stoi(text.substr(cut + 1));
  size_t unit = waits::kUnitSeconds.size() - 1;
  while (unit > 0 && (seconds == 0 || seconds % waits::kUnitSeconds[unit] != 0)) --unit;
  const int32_t count = seconds / waits::kUnitSeconds[unit];
  int32_t boxed = count;
  auto* countArgument = ManagedArrayOf<ManagedObject*>::New(1);
  countArgument->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &boxed);
  ManagedString* wait = Tarq::Localization::Format(
      MakeManagedString(count == 1 ? waits::kUnitOne[unit] : waits::kUnitMany[unit]), countArgument);
  auto* waitArgument = ManagedArrayOf<ManagedObject*>::New(1);
  waitArgument->Data()[0] = reinterpret_cast<ManagedObject*>(wait);
  return Tarq::Localization::Format(MakeManagedString(refusal.c_str()), waitArgument);
}

void OnlineHooks::ShowWaiting(int64_t requestId) {
  if (showWaiting)
    showWaiting->Invoke(requestId);
  else
    WaitingIndicator::ShowRequest(requestId, nullptr);
}

void OnlineHooks::HideWaiting(int64_t requestId) {
  if (hideWaiting)
    hideWaiting->Invoke(requestId);
  else
    WaitingIndicator::HideRequest(requestId);
}

void OnlineHooks::DispatchReady() {
  if (dispatchReady) {
    dispatchReady->Invoke();
    return;
  }
  GameEventBus::GetInstance()->Dispatch(game_content::events::kServerReady, nullptr);
}

// --- the connection ------------------------------------------------------------------------------

void WebSocketConnection::Ctor() {
  retriesLeft = kRetries;
  openingMessages = 1;
  actionQueue = RuntimeApi::New<Generic::Queue<System::Action*>>();
  expiredIds = RuntimeApi::New<Generic::List<int64_t>>();
  pendingRequests = RuntimeApi::New<Generic::Dictionary<int64_t, PendingRequest*>>();
  headerValues = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedString*>>();
  envelope = RuntimeApi::New<Generic::Dictionary<ManagedString*, ManagedObject*>>();
  nextFrameFailures = RuntimeApi::New<Generic::List<System::ActionOf<bool>*>>();
  logPrefix = MakeManagedString("WebSocketConnection");
  url = MakeManagedString("");
}

void WebSocketConnection::Awake() {
  logPrefix = MakeManagedString(GetClass()->m_Name);
  if (AnswerGateEnabled()) {
    if (!s_Awaited) s_Awaited = RuntimeApi::New<Generic::List<WebSocketConnection*>>();
    if (!s_Awaited->Contains(this)) s_Awaited->Add(this);
    AddAnswerProbe(&AnyAwaitsAnswer);
  }
}

AnswerWait WebSocketConnection::AnyAwaitsAnswer() {
  AnswerWait wait;
  for (int32_t i = 0; s_Awaited && i < s_Awaited->get_Count(); ++i) {
    WebSocketConnection* connection = s_Awaited->get_Item(i);
    wait.holds = wait.holds || connection->AwaitsAnswer();
    wait.since = std::min(wait.since, connection->AwaitedSince());
  }
  return wait;
}

double WebSocketConnection::AwaitedSince() {
  if (!socket || !socket->socket) return kNotAwaiting;
  double since = !connected || openingLeft > 0 ? socket->openedAt : kNotAwaiting;
  pendingRequests->ForEach([&](int64_t, PendingRequest* request) {
    if (request && !request->timedOut) since = std::min(since, request->askedAt);
  });
  return since;
}

bool WebSocketConnection::AwaitsAnswer() {
  // No socket: closed, or a reconnect waiting out its delay on the clock.
  if (!socket || !socket->socket) return false;
  // The opening's messages still to come, counting what is queued: an open queued starts it,
  // a message queued is one of it, an error or a close ends the socket and its opening.
  ConnectionInbox& inbox = *socket->inbox;
  int32_t opening = connected ? openingLeft : 0;
  bool queued = false;
  {
    std::lock_guard<std::recursive_mutex> guard(inbox.lock);
    queued = !inbox.entries.empty();
    // Once the socket's one open is behind and its opening over, nothing later changes the
    // answer: the walk stops there, so a flood of queued messages is not walked at every wake.
    bool opened = connected;
    for (const QueuedNotification& entry : inbox.entries) {
      if (opened && opening == 0) break;
      if (entry.kind == QueuedNotification::kAction || entry.generation != socket->generation) continue;
      if (entry.kind == QueuedNotification::kOpen) {
        opening = openingMessages;
        opened = true;
      } else if (entry.kind == QueuedNotification::kMessage) {
        opening = std::max(opening - 1, 0);
      } else {
        opening = 0;
        opened = true;
      }
    }
  }
  if (opening > 0) return true;
  // What is queued is taken in the next frame.
  if (queued) return false;
  if (!connected) return true;
  bool pending = false;
  pendingRequests->ForEach(
      [&](int64_t, PendingRequest* request) { pending = pending || (request && !request->timedOut); });
  return pending;
}

ConnectionCore& WebSocketConnection::Core() {
  if (!socket) socket = new ConnectionCore();
  return *socket;
}

void WebSocketConnection::SetClock(std::function<int64_t()> clock) { Core().clock = std::move(clock); }

int64_t WebSocketConnection::Now() {
  ConnectionCore& core = Core();
  return core.clock ? core.clock() : RunTicks();
}

void WebSocketConnection::SetRecordSinks(std::function<void(const Json&)> player,
                                         std::function<void(const Json&)> clock, std::function<void(const Json&)> room,
                                         std::function<void(const Json&)> match,
                                         std::function<void(const Json&)> table) {
  Sinks() = RecordSinks{std::move(player), std::move(clock), std::move(room), std::move(match), std::move(table)};
}

void WebSocketConnection::SetMatchRecordSink(std::function<void(const Json&)> match) {
  Sinks().match = std::move(match);
}

void WebSocketConnection::Log(const std::string& line) { LogString(ConnectionText(logPrefix) + " " + line); }
void WebSocketConnection::Warn(const std::string& line) { WarningString(ConnectionText(logPrefix) + " " + line); }
void WebSocketConnection::Error(const std::string& line) { ErrorString(ConnectionText(logPrefix) + " " + line); }

void WebSocketConnection::WarnMalformed(const std::string& line) {
  if (RepeatedFaults::Note(malformedMessages)) Warn(line);
}

void WebSocketConnection::EndMalformedRun() {
  const std::string format = ConnectionText(logPrefix) + " dropped {} malformed messages on one connection";
  RepeatedFaults::End(malformedMessages, format.c_str());
}

void WebSocketConnection::RaiseEvent(System::Action* handlers) {
  if (handlers) handlers->Invoke();
}

void WebSocketConnection::Teardown() {
  if (!socket) return;
  ConnectionCore* core = socket;
  socket = nullptr;
  if (core->socket) {
    core->socket->DropHandlers();
    core->socket->Close(1000, game_content::reasons::kDefaultClose);
    core->retired.push_back(std::move(core->socket));
  }
  for (auto& worker : core->workers) worker.thread.join();
  core->workers.clear();
  core->retired.clear();
  delete core;
}

void WebSocketConnection::OnDestroy() {
  EndMalformedRun();
  CloseDefault();
  Teardown();
  if (s_Awaited) s_Awaited->Remove(this);
}

void WebSocketConnection::Finalize() { Teardown(); }

void WebSocketConnection::Connect(ManagedString* serverUrl) {
  url = serverUrl ? serverUrl : MakeManagedString("");
  OpenSocket();
}

void WebSocketConnection::OpenSocket() {
  if (connected) return;
  EndMalformedRun();
  ConnectionCore& core = Core();
  // A socket still connecting (or waiting to reconnect) is replaced: its notifications carry
  // an older generation and are dropped, and it is closed.
  if (core.socket) {
    core.socket->DropHandlers();
    core.socket->Close(1000, game_content::reasons::kDefaultClose);
    core.retired.push_back(std::move(core.socket));
  }
  core.reconnectAt = -1;
  for (auto it = core.workers.begin(); it != core.workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = core.workers.erase(it);
    } else {
      ++it;
    }
  }
  const int64_t generation = ++core.generation;
  core.openedAt = AnswerGateNow();
  const std::string target = ConnectionText(url);
  auto client = std::make_shared<WebSocketClient>(target, std::vector<std::string>());
  // The handlers hold only the inbox: the socket's thread never touches a managed object.
  std::shared_ptr<ConnectionInbox> inbox = core.inbox;
  WebSocketHandlers handlers;
  handlers.onOpen = [inbox, generation] {
    QueuedNotification entry;
    entry.kind = QueuedNotification::kOpen;
    entry.generation = generation;
    inbox->Append(std::move(entry));
  };
  handlers.onMessage = [inbox, generation](const std::string& text) {
    QueuedNotification entry;
    entry.kind = QueuedNotification::kMessage;
    entry.generation = generation;
    entry.text = text;
    inbox->Append(std::move(entry));
  };
  handlers.onError = [inbox, generation](const std::string& message, const std::string& exception) {
    QueuedNotification entry;
    entry.kind = QueuedNotification::kError;
    entry.generation = generation;
    entry.text = message;
    entry.detail = exception;
    inbox->Append(std::move(entry));
  };
  handlers.onClose = [inbox, generation](uint16_t code, const std::string& reason, bool clean) {
    QueuedNotification entry;
    entry.kind = QueuedNotification::kClose;
    entry.generation = generation;
    entry.text = reason;
    entry.code = code;
    entry.clean = clean;
    inbox->Append(std::move(entry));
  };
  client->SetHandlers(std::move(handlers));
  client->SetMaxMessageBytes(4 * kMaxServerMessageBytes);
  // What the wire takes: each value (a name, an id the server sent) is cut to the cookie bound
  // at a character's end, said with its lengths only (the values are credentials).
  headerValues->ForEach([&](ManagedString* name, ManagedString* value) {
    const std::string cookie = ConnectionText(name), text = ConnectionText(value);
    bool whole = true;
    const std::string escaped = EscapeDataStringWithin(text, kMaxCookieValueBytes, whole);
    if (!whole)
      Error("cookie " + RedactForLog(cookie) + " cut to " + std::to_string(escaped.size()) + " bytes (its value held " +
            std::to_string(text.size()) + ")");
    if (!client->SetCookie(cookie, escaped)) Error("cookie refused: " + RedactForLog(cookie));
  });
  core.socket = client;
  ConnectionCore::Worker worker;
  worker.done = std::make_shared<std::atomic<bool>>(false);
  worker.thread = std::thread([client, done = worker.done] {
    client->Connect();
    done->store(true);
  });
  core.workers.push_back(std::move(worker));
  if (verbose) Log("connecting to " + UrlForLog(target));
}

void WebSocketConnection::Close(ManagedString* reason) {
  if (!connected || !socket || !socket->socket) return;
  socket->socket->Close(1000, ConnectionText(reason));
}

bool WebSocketConnection::IsOpenOrOpening() {
  return connected || (socket && (socket->socket || socket->reconnectAt >= 0));
}

void WebSocketConnection::CloseDefault() { Close(MakeManagedString(game_content::reasons::kDefaultClose)); }

void WebSocketConnection::EnqueueMainThread(System::Action* action) {
  ConnectionCore& core = Core();
  std::lock_guard<std::recursive_mutex> guard(core.inbox->lock);
  actionQueue->Enqueue(action);
  core.inbox->entries.push_back(QueuedNotification());
}

int32_t WebSocketConnection::QueuedActions() { return static_cast<int32_t>(Core().inbox->Size()); }
int64_t WebSocketConnection::SocketsMade() { return Core().generation; }
bool WebSocketConnection::ReconnectPending() { return Core().reconnectAt >= 0; }

void WebSocketConnection::Send(int32_t type, ManagedObject* data, System::ActionOf<bool>* callback, bool showWaiting) {
  SendRequest(type, data, callback, showWaiting, false);
}

void WebSocketConnection::SendKeptPastTimeout(int32_t type, ManagedObject* data, System::ActionOf<bool>* callback,
                                              bool showWaiting) {
  SendRequest(type, data, callback, showWaiting, true);
}

void WebSocketConnection::SendRequest(int32_t type, ManagedObject* data, System::ActionOf<bool>* callback,
                                      bool showWaiting, bool keepPastTimeout) {
  namespace env = game_content::envelope;
  if (!connected || !socket || !socket->socket) {
    // Nothing is sent; a caller waiting for the outcome learns it in the next frame.
    if (callback) nextFrameFailures->Add(callback);
    return;
  }
  envelope->set_Item(MakeManagedString(env::kType), RuntimeApi::Box(ClassOf<int32_t>(), &type));
  int64_t id = 0;
  if (callback || showWaiting) {
    id = ++requestCounter;
    envelope->set_Item(MakeManagedString(env::kRequestId), RuntimeApi::Box(ClassOf<int64_t>(), &id));
    // A wait without callback gets an entry too, so that its time-out hides the indicator.
    PendingRequest* request = PendingRequest::Get();
    request->Init(Now(), callback);
    request->askedAt = AnswerGateNow();
    request->keepPastTimeout = keepPastTimeout && callback;
    pendingRequests->set_Item(id, request);
  }
  if (data) envelope->set_Item(MakeManagedString(env::kData), data);
  const std::string text = ConnectionText(SimpleJson::Serialize(envelope));
  envelope->Clear();
  if (id != 0 && showWaiting) OnlineHooks::ShowWaiting(id);
  if (logSends) {
    // The login binding's data is a credential; other payloads are masked by key.
    Log("send " + std::to_string(type) + " " +
        (type == game_content::game_client_messages::kBindAccount ? std::string("{\"data\":\"***\"}")
                                                                  : RedactForLog(text, 1024)));
  }
  try {
    socket->socket->Send(text);
  } catch (const WebSocketSendError& e) {
    Error(std::string("send failed: ") + e.what());
  }
}

void WebSocketConnection::MarkReady() {
  awaitingReady = false;
  if (verbose) Log("ready");
  OnlineHooks::DispatchReady();
  RaiseEvent(readyEvent);
}

void WebSocketConnection::Complete(int32_t requestId, bool result) {
  if (requestId == 0) return;
  PendingRequest* request = nullptr;
  if (pendingRequests->TryGetValue(requestId, request) && request) {
    System::ActionOf<bool>* callback = request->callback;
    pendingRequests->Remove(requestId);
    request->Release();
    if (callback) callback->Invoke(result);
  }
  OnlineHooks::HideWaiting(requestId);
}

void WebSocketConnection::Receive(ManagedString* text) { ReceiveText(ConnectionText(text)); }

void WebSocketConnection::ReceiveText(const std::string& text) {
  openingLeft = std::max(openingLeft - 1, 0);
  ServerMessage message;
  std::string error;
  if (!ParseServerMessage(text, message, error)) {
    WarnMalformed("dropped a malformed message (" + error + "): " + RedactForLog(text));
    if (awaitingReady) {
      // Garbage instead of the ready message: this connection leads nowhere.
      awaitingReady = false;
      Close(MakeManagedString(game_content::reasons::kUnreadableReady));
      ShowCloseText(game_content::close_codes::kNormal);
    }
    return;
  }
  if (verbose && message.type != game_content::game_server_messages::kStatus)
    Log("got " + std::to_string(message.type) + " " + RedactForLog(text));
  if (message.errorKey) {
    OnlineHooks::ShowMessageBox(OnlineHooks::Localize(MakeManagedString(*message.errorKey)));
    // An error answer is a failure whatever its result member says.
    Complete(message.requestId, false);
    return;
  }
  if (message.type == ServerMessage::kNoType) return;
  if (message.type == game_content::game_server_messages::kStatus) {
    int32_t status = 0;
    if (!JsonToInt(message.data, status))
      WarnMalformed("status number is not an integer: " + RedactForLog(message.data.dump()));
    statusNumber = status;
  }
  lastMessageTicks = Now();
  RecordSinks& sinks = Sinks();
  const std::pair<const std::optional<Json>*, std::function<void(const Json&)>> records[] = {
      {&message.playerRecord,
       sinks.player ? sinks.player : [](const Json& r) { PlayerData::GetInstance()->ApplyServerRecordJson(r); }},
      {&message.clockRecord,
       sinks.clock ? sinks.clock : [](const Json& r) { ServerClock::GetInstance()->ApplyServerRecordJson(r); }},
      {&message.roomRecord,
       sinks.room ? sinks.room : [](const Json& r) { CustomRoomState::GetInstance()->ApplyRecordJson(&r); }},
      {&message.matchRecord, sinks.match},
      {&message.tableRecord,
       sinks.table ? sinks.table : [](const Json& r) {
         // The server's newer table texts, as the game's JSON values (a map of names to texts).
         auto* tables = ManagedCast<Generic::Dictionary<ManagedString*, ManagedObject*>>(
             SimpleJson::Deserialize(MakeManagedString(JsonText(r).c_str())));
         if (tables) DataTableCache::GetInstance()->ApplyServerUpdate(tables);
       }},
  };
  for (const auto& [record, apply] : records)
    if (*record && apply) apply(**record);
  bool result = message.result;
  if (!HandleMessage(&message)) {
    WarnMalformed("dropped a malformed message of type " + std::to_string(message.type) + ": " + RedactForLog(text));
    result = false;
  }
  Complete(message.requestId, result);
}

void WebSocketConnection::ShowCloseText(int32_t code) {
  // A code with a text of its own says it; any other end of the connection says it was lost.
  const char* key = game_content::close_codes::TextOf(code);
  OnlineHooks::ShowMessageBox(
      OnlineHooks::Localize(MakeManagedString(key ? key : game_content::close_codes::kConnectionLost)));
}

void WebSocketConnection::FailPendingRequests(bool all) {
  // No answer to this socket's requests can come over another one. The ids first: a callback
  // may send, which changes the map.
  std::vector<int64_t> ended;
  pendingRequests->ForEach([&](int64_t id, PendingRequest* request) {
    if (request && (all || request->keepPastTimeout)) ended.push_back(id);
  });
  for (const int64_t id : ended) {
    PendingRequest* request = nullptr;
    if (!pendingRequests->TryGetValue(id, request) || !request) continue;
    System::ActionOf<bool>* callback = request->callback;
    pendingRequests->Remove(id);
    request->Release();
    OnlineHooks::HideWaiting(id);
    if (callback) callback->Invoke(false);
  }
}

void WebSocketConnection::HandleClose(int32_t code, ManagedString* reason) {
  EndMalformedRun();
  ConnectionCore& core = Core();
  if (core.socket) core.retired.push_back(std::move(core.socket));
  connected = false;
  const bool final = code == game_content::close_codes::kNormal ||
                     code >= game_content::close_codes::kApplicationFirst || retriesLeft < 1;
  // A connection that ends for good ends every request with it (no answer can come any more,
  // and their waits would hold the indicator over the title until the time-out); a reconnect
  // to come keeps all but the kept ones.
  FailPendingRequests(final);
  RaiseEvent(disconnectedEvent);
  if (final) {
    RaiseEvent(closedEvent);
    if (code != game_content::close_codes::kNormal) ShowCloseText(code);
  } else {
    core.reconnectAt = DelayTicks(core) + kReconnectDelayTicks;
  }
  if (verbose) Log("closed " + std::to_string(code) + " " + RedactForLog(ConnectionText(reason)));
}

void WebSocketConnection::Sweep() {
  const int64_t now = Now();
  expiredIds->Clear();
  pendingRequests->ForEach([&](int64_t id, PendingRequest* request) {
    if (request && !request->timedOut && now - request->startTicks > kRequestTimeoutTicks) expiredIds->Add(id);
  });
  // Only the ids listed before the first callback: a request a callback sends is not swept.
  for (int32_t i = 0; i < expiredIds->get_Count(); ++i) {
    const int64_t id = expiredIds->get_Item(i);
    PendingRequest* request = nullptr;
    if (!pendingRequests->TryGetValue(id, request) || !request) continue;
    if (request->keepPastTimeout) {
      // The server may yet answer (and may have acted already): only the wait ends here.
      request->timedOut = true;
      Warn("request " + std::to_string(id) + " unanswered after 10 s; kept until its answer");
      OnlineHooks::HideWaiting(id);
      continue;
    }
    System::ActionOf<bool>* callback = request->callback;
    pendingRequests->Remove(id);
    request->Release();
    OnlineHooks::HideWaiting(id);
    if (callback) callback->Invoke(false);
  }
  expiredIds->Clear();
}

void WebSocketConnection::Drain(bool& failed) {
  ConnectionCore& core = Core();
  std::shared_ptr<ConnectionInbox> inbox = core.inbox;
  // The work queued so far and what it queues meanwhile. The lock is taken per entry, not
  // across its work: a blocking send inside an action waits for the socket's thread, which may
  // be waiting to queue its next notification.
  size_t budget = inbox->Size() + 256;
  // With the await-answers aid, what the socket brought during this frame waits for the next.
  const bool holdArrivals = AnswerGateEnabled();
  const int64_t frame = AnswerGateFrame();
  while (budget-- > 0) {
    QueuedNotification entry;
    System::Action* action = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(inbox->lock);
      if (inbox->entries.empty()) break;
      const QueuedNotification& first = inbox->entries.front();
      if (holdArrivals && first.kind != QueuedNotification::kAction && first.frame == frame) break;
      entry = std::move(inbox->entries.front());
      inbox->entries.pop_front();
      if (entry.kind == QueuedNotification::kAction) action = actionQueue->Dequeue();
    }
    try {
      switch (entry.kind) {
        case QueuedNotification::kAction:
          if (action) action->Invoke();
          break;
        case QueuedNotification::kOpen:
          if (entry.generation != core.generation) break;
          connected = true;
          awaitingReady = expectsReady;
          openingLeft = openingMessages;
          lastMessageTicks = Now();
          retriesLeft = kRetries;
          if (verbose) Log("connected");
          break;
        case QueuedNotification::kMessage:
          if (entry.generation == core.generation) ReceiveText(entry.text);
          break;
        case QueuedNotification::kError:
          if (verbose && entry.generation == core.generation)
            Error("socket error: " + entry.text + " (" + RedactForLog(entry.detail) + ")");
          break;
        case QueuedNotification::kClose:
          if (entry.generation != core.generation) break;
          if (verbose)
            Log("socket closed: " + RedactForLog(entry.text) + " " + std::to_string(entry.code) +
                (entry.clean ? " clean" : " unclean"));
          HandleClose(entry.code, MakeManagedString(entry.text));
          break;
      }
    } catch (const std::exception& e) {
      Error(std::string("queued work failed: ") + e.what());
      failed = true;
      return;
    } catch (...) {
      Error("queued work failed");
      failed = true;
      return;
    }
  }
}

void WebSocketConnection::Update() {
  ConnectionCore& core = Core();
  // A connection silent for too long is closed.
  if (connected && Now() - lastMessageTicks > kIdleTicks) Close(MakeManagedString(game_content::reasons::kIdleClose));
  // The failure callbacks of last frame's sends while disconnected.
  if (nextFrameFailures->get_Count() > 0) {
    Generic::List<System::ActionOf<bool>*>* failures = nextFrameFailures;
    nextFrameFailures = RuntimeApi::New<Generic::List<System::ActionOf<bool>*>>();
    for (int32_t i = 0; i < failures->get_Count(); ++i) {
      System::ActionOf<bool>* callback = failures->get_Item(i);
      EnqueueMainThread(System::MakeCallableDelegate<System::Action>([callback] { callback->Invoke(false); }));
    }
  }
  // The messages and events the socket has brought.
  bool failed = false;
  Drain(failed);
  // The requests past their time-out (not in a frame whose drain failed).
  if (!failed) Sweep();
  // The reconnect, 0.1 s after an abnormal close.
  if (core.reconnectAt >= 0 && DelayTicks(core) >= core.reconnectAt) {
    core.reconnectAt = -1;
    --retriesLeft;
    OpenSocket();
    if (verbose) Log("reconnecting, " + std::to_string(retriesLeft) + " retries left");
  }
  // Replaced and closed sockets end their threads here, outside the queue lock.
  core.retired.clear();
}

}  // namespace Game
