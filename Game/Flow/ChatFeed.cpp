#include "Game/Flow/ChatFeed.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {

void ChatFeed::Ctor(ManagedString* owner) {
  const std::string name = owner ? RuntimeApi::StringToUTF8(owner) : std::string("Chat");
  const std::string dropLine =
      name + ": a chat line is dropped: " + std::to_string(kLinesWaiting) + " wait to be shown";
  const std::string droppedLine = name + ": {} chat lines were dropped, more than the panel shows";
  lines = RuntimeApi::New<BoundedQueue<ChatLine*>>(0, kLinesWaiting, MakeManagedString(dropLine),
                                                   MakeManagedString(droppedLine));
}

void ChatFeed::Keep(ManagedString* sender, ManagedString* text) {
  auto* line = RuntimeApi::New<ChatLine>();
  line->sender = sender;
  line->text = text;
  lines->Wait(line);
}

}  // namespace Game
