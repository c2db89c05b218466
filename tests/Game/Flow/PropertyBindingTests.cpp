// Property binding: float to int rounds halves to even, a text that is no integer logs one
// error per copy, two-way copies follow the side that changed, start-only copies once.
#include "Game/Flow/PropertyBinding.h"
#include "Managed/Engine/GameObject.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_flow_tests {
namespace {
namespace VE = VeltoEngine;
using GameFlowTests::ValueHolder;

class PropertyBindings : public GameFlowTest {
 protected:
  // Puts both holders and the binding on one object, with `a` as the source and `b` as the target.
  // Direction 0 copies from source to target, and 2 copies both ways.
  Game::PropertyBinding* Bind(const char* from, const char* to, int32_t direction = 0) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Bound"));
    a = object->AddComponentGeneric<ValueHolder>();
    b = object->AddComponentGeneric<ValueHolder>();
    auto* binding = object->AddComponentGeneric<Game::PropertyBinding>();
    binding->source = RuntimeApi::New<Game::BoundProperty>();
    binding->target = RuntimeApi::New<Game::BoundProperty>();
    binding->source->Assign(a, S(from));
    binding->target->Assign(b, S(to));
    binding->direction = direction;
    return binding;
  }
  static int Errors(const LogCapture& log) {
    int n = 0;
    // A matching line adds 1 and any other adds 0, so unrelated log output does not disturb the
    // count.
    for (const std::string& line : log.Lines()) n += line.find("PropertyBinding: cannot convert") != std::string::npos;
    return n;
  }
  ValueHolder* a = nullptr;
  ValueHolder* b = nullptr;
};

TEST_F(PropertyBindings, FloatToIntRoundsHalvesToEven) {
  Game::PropertyBinding* binding = Bind("floatValue", "intValue");
  // 2.5 gives 2 where rounding halves up would give 3, and 3.5 gives 4 where cutting off would
  // give 3, so the pairs together rule out both.
  for (auto [from, to] : {std::pair{2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {1.4f, 1}}) {
    a->floatValue = from;
    binding->Update();
    EXPECT_EQ(b->intValue, to) << from;
  }
}

TEST_F(PropertyBindings, TextToIntParsesOrLogsOneErrorPerUpdate) {
  Game::PropertyBinding* binding = Bind("text", "intValue");
  a->text = S("12");
  binding->Update();
  EXPECT_EQ(b->intValue, 12);
  a->text = S("12.5");
  // Capture starts after the good copy. The text stays "12.5" for both updates, so two errors show
  // that a repeated failure is not silenced, and the target keeps its last good value of 12.
  LogCapture log;
  binding->Update();
  binding->Update();
  EXPECT_EQ(Errors(log), 2);
  EXPECT_EQ(b->intValue, 12);
}

TEST_F(PropertyBindings, AnythingBecomesTextAndUnknownMembersDoNothing) {
  Game::PropertyBinding* binding = Bind("intValue", "text");
  a->intValue = 42;
  binding->Update();
  EXPECT_EQ(Text(b->text), "42");
  // Points the target at a member the holder lacks. Set reports false and Get gives null, and
  // neither raises.
  binding->target->Assign(b, S("nothing"));
  EXPECT_FALSE(binding->target->Set(S("x")));
  EXPECT_EQ(binding->target->Get(), nullptr);
  EXPECT_EQ(Text(binding->source->ToString()), "ValueHolder.intValue");
}

// The binding has to remember the last values to know which side moved. From 1 and 1, b = 5 makes
// a 5; then a = 7 with b = 9 ends with b at 7.
TEST_F(PropertyBindings, TwoWayFollowsTheSideThatChangedAndTheSourceWinsBoth) {
  Game::PropertyBinding* binding = Bind("intValue", "intValue", 2);
  a->intValue = 1;
  binding->Update();
  EXPECT_EQ(b->intValue, 1);
  b->intValue = 5;
  binding->Update();
  EXPECT_EQ(a->intValue, 5) << "only the target changed";
  a->intValue = 7;
  b->intValue = 9;
  binding->Update();
  EXPECT_EQ(b->intValue, 7) << "both changed: the source wins";
}

TEST_F(PropertyBindings, StartOnlyCopiesOnceThenDisables) {
  Game::PropertyBinding* binding = Bind("intValue", "intValue");
  // The condition must be set before Start, which does the single copy and then disables the
  // component. Calling Update by hand afterwards still copies nothing, so b stays 3 although a is
  // 4.
  binding->updateCondition = 0;
  a->intValue = 3;
  binding->Start();
  EXPECT_EQ(b->intValue, 3);
  EXPECT_FALSE(binding->get_enabled());
  a->intValue = 4;
  binding->Update();
  EXPECT_EQ(b->intValue, 3);
}

}  // namespace
}  // namespace game_flow_tests
