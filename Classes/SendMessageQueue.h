#pragma once
// Native plug-ins answering the game: `QueueSendMessage` (any thread, any time) copies a game
// object's name or path, a method name and a text into one process-wide queue; the player loop
// delivers the queue once a frame, after the LateUpdate behaviours, to the named object's
// scripts on the main thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Scripting/ScriptingTypes.h"

/// The value a queued message carries (deep copies: a message owns its strings and arrays).
struct SendMessageArgument {
  enum Kind : int32_t { kNone = 0, kInteger = 2, kFloat = 3, kString = 4, kArray = 5 };
  int32_t kind = kNone;
  int32_t integerValue = 0;
  float floatValue = 0.0f;
  CoreString stringValue;
  std::vector<SendMessageArgument, StlAllocator<SendMessageArgument, kMemManager>> arrayValue;
};

struct QueuedSendMessage {
  CoreString objectName;
  CoreString methodName;
  SendMessageArgument argument;
  /// Fills the message; a null name is the empty one.
  void Init(const char* object, const char* method, const SendMessageArgument& value);
};

class SendMessageQueue {
 public:
  /// Appends copies of the messages under the queue's lock.
  void Push(size_t count, const QueuedSendMessage* messages);
  /// Main thread, once a frame: every queued message to its object's scripts, in queueing
  /// order, then the queue is empty. The lock is held throughout (it is recursive: a message
  /// queued by a receiver on the main thread is delivered in the same pass; other threads wait
  /// and theirs arrive the frame after).
  void Deliver();
  size_t GetCount();

 private:
  Mutex m_Mutex;
  std::vector<QueuedSendMessage, StlAllocator<QueuedSendMessage, kMemManager>> m_Messages;
};

/// Queues (object, method, text) as QueueSendMessage does, into the given queue.
void QueueTextMessage(SendMessageQueue& queue, const char* objectName, const char* methodName, const char* message);
/// The process-wide queue, made on first use and kept until the process ends.
SendMessageQueue& GetSendMessageQueue();
/// The player loop's step: delivers the process-wide queue.
void DeliverQueuedSendMessages();
/// The argument as a managed value: a boxed System.Int32 or System.Single, a string (invalid
/// UTF-8 read as U+FFFD, never past its length), an object array of the converted elements;
/// null for no argument and below ten levels of nesting.
ScriptingObjectPtr ConvertSendMessageArgument(const SendMessageArgument& argument);

/// The entry point native plug-ins call: object name or "/"-separated path, method name, and
/// the text the method receives. Exported from the player program.
extern "C" __attribute__((visibility("default"))) void QueueSendMessage(const char* objectName, const char* methodName,
                                                                        const char* message);
