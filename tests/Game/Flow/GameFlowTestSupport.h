#pragma once
// The game flow suites' fixture: a fresh object model per case with the scripting runtime up.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace game_flow_tests {
inline ManagedString* S(const char* text) { return MakeManagedString(text); }
inline std::string Text(const ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("<none>"); }
template <class T>
T Unboxed(ManagedObject* value) {
  EXPECT_NE(value, nullptr);
  EXPECT_EQ(value ? value->GetClass() : nullptr, ClassOf<T>());
  return value && value->GetClass() == ClassOf<T>() ? *static_cast<T*>(RuntimeApi::Unbox(value)) : T{};
}

class GameFlowTest : public BindingTest {};
}  // namespace game_flow_tests
