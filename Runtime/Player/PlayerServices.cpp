#include "Runtime/Player/PlayerServices.h"

#include "Runtime/Objects/GameManager.h"

namespace {
PlayerServices* s_Services = nullptr;
}  // namespace

PlayerServices::~PlayerServices() = default;

bool PlayerServices::HasBuildSettings() const { return FindManagerBySlot(kBuildSettingsSlot) != nullptr; }
bool PlayerServices::HasPlayerSettings() const { return HasManagerInSlot(kPlayerSettingsSlot); }

PlayerServices* GetPlayerServices() { return s_Services; }
void SetPlayerServices(PlayerServices* services) { s_Services = services; }
