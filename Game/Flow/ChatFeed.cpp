/*
 * Holds chat lines in a bounded queue and groups the lines it refuses into runs, so a flood is
 * logged by its first drop and by a total at its end. Ctor must come first, since the other
 * methods use its queue and texts.
 */
#include "Game/Flow/ChatFeed.h"

#include <string>

#include "Game/Flow/RepeatedFaults.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {

void ChatFeed::Ctor(ManagedString* owner) {
  const std::string name = owner ? RuntimeApi::StringToUTF8(owner) : std::string("Chat");
  dropLine = MakeManagedString(
      (name + ": a chat line is dropped: " + std::to_string(kLinesWaiting) + " wait to be shown").c_str());
  droppedLine = MakeManagedString((name + ": {} chat lines were dropped, more than the panel shows").c_str());
  lines = RuntimeApi::New<BoundedQueue<ChatLine*>>(0, kLinesWaiting, nullptr, nullptr);
}

void ChatFeed::Keep(ManagedString* sender, ManagedString* text) {
  auto* line = RuntimeApi::New<ChatLine>();
  line->sender = sender;
  line->text = text;
  if (lines->Wait(line)) return;
  // A new drop restarts the quiet count, so the run goes on.
  quietFrames = 0;
  if (RepeatedFaults::Note(dropped)) VeltoEngine::Debug::LogWarning(dropLine);
}

void ChatFeed::Clear() {
  lines->ClearWaiting();
  EndDrops();
}

void ChatFeed::CountQuietFrame() {
  // Frames with lines still waiting neither add to the quiet count nor reset it.
  if (dropped == 0 || lines->WaitingCount() > 0) return;
  if (++quietFrames >= kQuietFramesEndingARun) EndDrops();
}

void ChatFeed::EndDrops() {
  quietFrames = 0;
  RepeatedFaults::End(dropped, RuntimeApi::StringToUTF8(droppedLine).c_str());
}

}  // namespace Game
