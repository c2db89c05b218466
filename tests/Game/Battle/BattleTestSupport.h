#pragma once
// The battle suites' fixture: a fresh object model per case with the scripting runtime up, a
// resource manager and a preference store of the case's own (the data-table cache reads both).
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace game_battle_tests {
using game_services_tests::S;
using game_services_tests::Text;

class BattleTest : public game_services_tests::GameServicesTest {};
}  // namespace game_battle_tests
