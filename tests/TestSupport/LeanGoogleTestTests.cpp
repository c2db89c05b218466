// The lean expansion of GoogleTest's macros reports what GoogleTest's own does: the texts its
// comparison helpers give, the streamed notes after them, the kind, file and line of a failure, a
// fatal failure leaving the function, and tests registered under their suite and name.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/TestSupport/LeanGoogleTest.h"

namespace {

using ::testing::TestPartResult;
namespace gi = ::testing::internal;

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};
// Argument-dependent lookup finds this, so it must stay in Point's namespace. Point{1, 2} prints
// as (1, 2).
void PrintTo(const Point& point, std::ostream* os) { *os << "(" << point.x << ", " << point.y << ")"; }

// Has no printer and, being scoped, no implicit conversion to an integer, so it takes GoogleTest's
// fallback printing.
enum class Side { kLeft, kRight };

::testing::AssertionResult IsEven(int value) {
  if (value % 2 == 0) return ::testing::AssertionSuccess();
  // What is streamed here becomes the result's own message, which EXPECT_TRUE adds to its text: 3
  // gives "3 is odd".
  return ::testing::AssertionFailure() << value << " is odd";
}

/// The failures `check` reports, intercepted.
std::vector<TestPartResult> FailuresOf(const std::function<void()>& check) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The reporter stands in for the current one until this block ends, so failures raised here
    // land in results and leave the running test unfailed. Those of other threads are not caught.
    check();
  }
  // Copied out because the array is a local that cannot be copied itself. The order of reporting
  // is kept, and a passing check gives an empty vector.
  std::vector<TestPartResult> failures;
  for (int i = 0; i < results.size(); ++i) failures.push_back(results.GetTestPartResult(i));
  return failures;
}

struct FailureCase {
  const char* name;
  // Captures the test's locals by reference, so a case must not outlive them.
  std::function<void()> check;
  // GoogleTest's own text for the failure: what its macro's helper returns.
  std::string expected;
};

TEST(LeanGoogleTest, FailedChecksReportGoogleTestsTexts) {
  // The names of these locals are part of the expected texts: a macro turns its argument into text
  // as spelled, and the helper beside it is handed the same spelling by hand. Renaming one means
  // changing its strings too.
  const int one = 1;
  const int two = 2;
  const size_t size = 2;
  const char letter = 'a';
  const double half = 0.5;
  const bool flag = false;
  const std::string name = "Ann";
  const char* cName = "Bob";
  const int* none = nullptr;
  const Point a{1, 2};
  const Point b{3, 4};
  const Side side = Side::kLeft;
  // About 0.33333334, much further from 0.3f than the four units in the last place that
  // EXPECT_FLOAT_EQ allows.
  const float third = 1.0f / 3.0f;
  // The expected texts are made while the array is built, outside the interception: the helpers
  // return a result and report nothing. failure_message() points into a temporary result, so the
  // text is copied into the string before that goes.
  const FailureCase cases[] = {
      {"ints", [&] { EXPECT_EQ(one, two); }, gi::EqHelper::Compare("one", "two", one, two).failure_message()},
      {"mixed signs", [&] { EXPECT_EQ(size, 3); }, gi::EqHelper::Compare("size", "3", size, 3).failure_message()},
      {"chars", [&] { EXPECT_EQ(letter, 'b'); }, gi::EqHelper::Compare("letter", "'b'", letter, 'b').failure_message()},
      {"doubles", [&] { EXPECT_EQ(half, 0.25); }, gi::EqHelper::Compare("half", "0.25", half, 0.25).failure_message()},
      {"bools", [&] { EXPECT_EQ(flag, true); }, gi::EqHelper::Compare("flag", "true", flag, true).failure_message()},
      {"string and literal", [&] { EXPECT_EQ(name, "Bob"); },
       gi::EqHelper::Compare("name", "\"Bob\"", name, "Bob").failure_message()},
      {"C string and string", [&] { EXPECT_EQ(cName, name); },
       gi::EqHelper::Compare("cName", "name", cName, name).failure_message()},
      {"pointer and null", [&] { EXPECT_NE(none, nullptr); },
       gi::CmpHelperNE("none", "nullptr", none, nullptr).failure_message()},
      {"printed struct", [&] { EXPECT_EQ(a, b); }, gi::EqHelper::Compare("a", "b", a, b).failure_message()},
      {"enum class", [&] { EXPECT_EQ(side, Side::kRight); },
       gi::EqHelper::Compare("side", "Side::kRight", side, Side::kRight).failure_message()},
      {"not equal", [&] { EXPECT_NE(one, 1); }, gi::CmpHelperNE("one", "1", one, 1).failure_message()},
      {"less", [&] { EXPECT_LT(two, one); }, gi::CmpHelperLT("two", "one", two, one).failure_message()},
      {"less or equal", [&] { EXPECT_LE(two, one); }, gi::CmpHelperLE("two", "one", two, one).failure_message()},
      {"greater", [&] { EXPECT_GT(one, two); }, gi::CmpHelperGT("one", "two", one, two).failure_message()},
      {"greater or equal", [&] { EXPECT_GE(name, "Bob"); },
       gi::CmpHelperGE("name", "\"Bob\"", name, "Bob").failure_message()},
      {"true", [&] { EXPECT_TRUE(flag); },
       gi::GetBoolAssertionFailureMessage(::testing::AssertionResult(flag), "flag", "false", "true")},
      {"false", [&] { EXPECT_FALSE(one); },
       gi::GetBoolAssertionFailureMessage(::testing::AssertionResult(!one), "one", "true", "false")},
      {"true of a result", [&] { EXPECT_TRUE(IsEven(3)); },
       gi::GetBoolAssertionFailureMessage(IsEven(3), "IsEven(3)", "false", "true")},
      {"float", [&] { EXPECT_FLOAT_EQ(third, 0.3f); },
       gi::CmpHelperFloatingPointEQ<float>("third", "0.3f", third, 0.3f).failure_message()},
      {"double", [&] { EXPECT_DOUBLE_EQ(half, 0.4); },
       gi::CmpHelperFloatingPointEQ<double>("half", "0.4", half, 0.4).failure_message()},
      {"near", [&] { EXPECT_NEAR(half, 0.25, 0.1); },
       gi::DoubleNearPredFormat("half", "0.25", "0.1", half, 0.25, 0.1).failure_message()},
      {"C strings", [&] { EXPECT_STREQ(cName, "Ann"); },
       gi::CmpHelperSTREQ("cName", "\"Ann\"", cName, "Ann").failure_message()},
      {"null C string", [&] { EXPECT_STREQ(nullptr, cName); },
       gi::CmpHelperSTREQ("nullptr", "cName", nullptr, cName).failure_message()},
      {"different C strings", [&] { EXPECT_STRNE(cName, "Bob"); },
       gi::CmpHelperSTRNE("cName", "\"Bob\"", cName, "Bob").failure_message()},
      {"predicate", [&] { EXPECT_PRED_FORMAT2(gi::CmpHelperEQ, one, two); },
       gi::CmpHelperEQ("one", "two", one, two).failure_message()},
  };
  for (const FailureCase& c : cases) {
    // (A trace would join the intercepted texts: the case is named in the notes instead.)
    const std::vector<TestPartResult> failures = FailuresOf(c.check);
    // Fatal, since the next lines read failures[0]; it also ends the test, so later cases do not
    // run.
    ASSERT_EQ(failures.size(), 1u) << c.name;
    EXPECT_EQ(failures[0].type(), TestPartResult::kNonFatalFailure) << c.name;
    EXPECT_EQ(std::string(failures[0].message()), c.expected) << c.name;
  }
  // One text written out, so that the reference above is not the only witness.
  EXPECT_EQ(std::string(FailuresOf([&] { EXPECT_EQ(one, two); })[0].message()),
            "Expected equality of these values:\n  one\n    Which is: 1\n  two\n    Which is: 2");
}

// The counter goes 1, 2, 3 over the first three checks. A macro that evaluated its argument twice
// would upset the comparisons and leave more than 3 at the end.
TEST(LeanGoogleTest, PassingChecksReportNothingAndEvaluateOnce) {
  int calls = 0;
  const std::vector<TestPartResult> failures = FailuresOf([&] {
    EXPECT_EQ(++calls, 1);
    EXPECT_TRUE(++calls == 2);
    // A fatal check returns from the function around it, here the lambda, which must therefore
    // return void.
    ASSERT_NE(++calls, 0);
    EXPECT_FLOAT_EQ(0.5f, 0.5f);
    EXPECT_STREQ("x", "x");
    EXPECT_TRUE(IsEven(4));
  });
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(calls, 3);
}

// A function of its own, so the return made by the fatal check ends this call and not the test;
// reached stays untouched unless execution goes on past the check.
void FailsFatally(int* reached) {
  ASSERT_EQ(1, 2) << "stopped";
  *reached = 1;
}

TEST(LeanGoogleTest, NotesKindFileAndLineAreGoogleTestsOwn) {
  // The check must stay whole on the line right below, or the expected number is wrong.
  const int line = __LINE__ + 1;
  const auto noted = FailuresOf([] { EXPECT_EQ(1, 2) << "note " << 5 << std::endl; });
  ASSERT_EQ(noted.size(), 1u);
  // A newline joins the notes to the helper's text, and the streamed std::endl arrives as the last
  // newline.
  EXPECT_EQ(std::string(noted[0].message()),
            std::string(gi::EqHelper::Compare("1", "2", 1, 2).failure_message()) + "\nnote 5\n");
  EXPECT_EQ(noted[0].line_number(), line);
  EXPECT_STREQ(noted[0].file_name(), __FILE__);

  int reached = 0;
  const auto fatal = FailuresOf([&] { FailsFatally(&reached); });
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_EQ(fatal[0].type(), TestPartResult::kFatalFailure);
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(std::string(fatal[0].message()),
            std::string(gi::EqHelper::Compare("1", "2", 1, 2).failure_message()) + "\nstopped");

  // No comparison is behind this one, so the fixed word Failed takes the place of a helper's text.
  const auto added = FailuresOf([] { ADD_FAILURE() << "by hand"; });
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].type(), TestPartResult::kNonFatalFailure);
  EXPECT_EQ(std::string(added[0].message()), "Failed\nby hand");
}

class LeanGoogleTestFixture : public ::testing::Test {
 protected:
  // Hides the base's static function of the same name; GoogleTest calls it once before the suite's
  // first test, while SetUp runs before each test.
  static void SetUpTestSuite() { ++s_SuiteSetUps; }
  void SetUp() override { m_Value = 7; }
  static int s_SuiteSetUps;
  int m_Value = 0;
};
int LeanGoogleTestFixture::s_SuiteSetUps = 0;

TEST_F(LeanGoogleTestFixture, RegistersUnderItsSuiteWithTheFixturesHooks) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  EXPECT_STREQ(info->test_suite_name(), "LeanGoogleTestFixture");
  EXPECT_STREQ(info->name(), "RegistersUnderItsSuiteWithTheFixturesHooks");
  EXPECT_STREQ(info->file(), __FILE__);
  // 7 and not the initial 0 shows that SetUp ran on this object before the body.
  EXPECT_EQ(m_Value, 7);
  EXPECT_EQ(s_SuiteSetUps, 1);
}

}  // namespace
