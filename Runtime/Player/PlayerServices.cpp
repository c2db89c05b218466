#include "Runtime/Player/PlayerServices.h"

namespace {
PlayerServices* s_Services = nullptr;
}  // namespace

PlayerServices::~PlayerServices() = default;

PlayerServices* GetPlayerServices() { return s_Services; }
void SetPlayerServices(PlayerServices* services) { s_Services = services; }
