/*
 * Closes a run of repeated faults, logging a total only when the count reached two.
 */
#include "Game/Flow/RepeatedFaults.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game::RepeatedFaults {

void End(int32_t& count, const char* format) {
  const int32_t seen = count;
  // Cleared before the early return, so a run of one starts over too.
  count = 0;
  if (seen < 2 || !format) return;
  std::string line(format);
  if (const size_t at = line.find("{}"); at != std::string::npos) line.replace(at, 2, std::to_string(seen));
  VeltoEngine::Debug::LogWarning(MakeManagedString(line.c_str()));
}

}  // namespace Game::RepeatedFaults
