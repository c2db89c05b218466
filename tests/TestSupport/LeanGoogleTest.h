// GoogleTest's tests and assertions with less code at each use: the same registration, the same
// checks, the same failure texts and the same streaming (`EXPECT_EQ(a, b) << "note"`), with the
// work of a registration and of a failure moved out of line.
//
// GoogleTest expands every assertion into an AssertionResult kept in the condition, an
// AssertHelper and a Message with their destructors and exception clean-ups, instantiates its
// comparison and printing templates for every pair of operand types, and gives every TEST a
// factory class of its own; across the tests' thousands of tests and tens of thousands of
// assertions that per-use code was a large share of a test program's compile (at -O0 every
// function is compiled on its own). Here:
// - TEST and TEST_F register through one out-of-line call with the test's create function;
// - EXPECT/ASSERT_EQ, NE, LT, LE, GT, GE compare in one function per pair of types; numbers,
//   std::string, and C strings beside a std::string are printed by out-of-line functions (what
//   GoogleTest prints for them), other types go through GoogleTest's own helpers;
// - FLOAT_EQ, DOUBLE_EQ, NEAR and the C-string comparisons are out-of-line calls;
// - a boolean check of a bool makes no AssertionResult;
// - a failure keeps its text for the one object the failure branch builds, which files it through
//   GoogleTest's AssertHelper when the statement ends.
// Every other assertion built on GTEST_ASSERT_, GTEST_TEST_BOOLEAN_ and GTEST_MESSAGE_AT_ (the
// predicates, EXPECT_THAT, the throw and death checks, FAIL, ADD_FAILURE, SUCCEED) takes the same
// failure path.
//
// Included after <gtest/gtest.h> by the test programs' precompiled header. A system header, as
// GoogleTest's are: a comparison of mixed signs inside it warns no more than inside GoogleTest.
#pragma once
#pragma GCC system_header

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace velto_test {

using CreateTestFunction = ::testing::Test* (*)();
template <class T>
::testing::Test* CreateTest() {
  return new T;
}
/// Registers a test as GoogleTest's TEST and TEST_F do (MakeAndRegisterTestInfo), its instances
/// made by `create`.
::testing::TestInfo* RegisterTest(const char* suite, const char* name, const char* file, int line,
                                  ::testing::internal::TypeId fixture, ::testing::internal::SetUpTestSuiteFunc setUp,
                                  ::testing::internal::TearDownTestSuiteFunc tearDown, CreateTestFunction create);

/// True when `result` passed; otherwise keeps its failure text for the Failure that follows.
bool Passed(const ::testing::AssertionResult& result) noexcept;
/// A boolean check's outcome: on failure keeps GoogleTest's text for it ("Value of: ...").
bool PassedBool(const ::testing::AssertionResult& result, const char* text, const char* actual,
                const char* expected) noexcept;
bool FailedBool(const char* text, const char* actual, const char* expected) noexcept;
inline bool PassedBool(bool value, const char* text, const char* actual, const char* expected) noexcept {
  return value || FailedBool(text, actual, expected);
}
template <class T>
bool PassedBool(const T& value, const char* text, const char* actual, const char* expected) noexcept {
  return PassedBool(::testing::AssertionResult(value), text, actual, expected);
}
/// A Failure's text given as this is the one the last failed check of its thread kept.
inline constexpr const char* kKeptText = nullptr;

// What GoogleTest prints for a value in a comparison's failure (PrintToString).
std::string Text(bool value);
std::string Text(char value);
std::string Text(signed char value);
std::string Text(unsigned char value);
std::string Text(wchar_t value);
std::string Text(char8_t value);
std::string Text(char16_t value);
std::string Text(char32_t value);
std::string Text(short value);
std::string Text(unsigned short value);
std::string Text(int value);
std::string Text(unsigned value);
std::string Text(long value);
std::string Text(unsigned long value);
std::string Text(long long value);
std::string Text(unsigned long long value);
std::string Text(float value);
std::string Text(double value);
std::string Text(long double value);
std::string Text(const std::string& value);
/// A C string compared with a std::string, which GoogleTest prints as a string too.
std::string Text(const char* value);

template <class T>
inline constexpr bool kPrintedPlainly = std::is_arithmetic_v<T> || std::is_same_v<T, std::string>;
template <class T>
inline constexpr bool kIsCString =
    std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>;
/// Operand types whose failure texts the Text functions give.
template <class T1, class T2>
inline constexpr bool kPrintedHere = (kPrintedPlainly<T1> && kPrintedPlainly<T2>) ||
                                     (std::is_same_v<T1, std::string> && kIsCString<T2>) ||
                                     (kIsCString<T1> && std::is_same_v<T2, std::string>);

/// Keeps GoogleTest's failure text of an equality ("Expected equality of these values: ...").
bool FailedEq(const char* lhsText, const char* rhsText, const std::string& lhs, const std::string& rhs) noexcept;
/// Keeps GoogleTest's failure text of a relation ("Expected: (a) < (b), actual: 1 vs 0").
bool FailedOp(const char* lhsText, const char* rhsText, const std::string& lhs, const std::string& rhs,
              const char* op) noexcept;

template <class T1, class T2>
bool CheckEq(const char* lhsText, const char* rhsText, const T1& lhs, const T2& rhs) {
  if constexpr (kPrintedHere<T1, T2>) {
    return lhs == rhs || FailedEq(lhsText, rhsText, Text(lhs), Text(rhs));
  } else {
    return Passed(::testing::internal::EqHelper::Compare(lhsText, rhsText, lhs, rhs));
  }
}

#define VELTO_TEST_RELATION_(name, op)                                                       \
  template <class T1, class T2>                                                              \
  bool Check##name(const char* lhsText, const char* rhsText, const T1& lhs, const T2& rhs) { \
    if constexpr (kPrintedHere<T1, T2>) {                                                    \
      return lhs op rhs || FailedOp(lhsText, rhsText, Text(lhs), Text(rhs), #op);            \
    } else {                                                                                 \
      return Passed(::testing::internal::CmpHelper##name(lhsText, rhsText, lhs, rhs));       \
    }                                                                                        \
  }
VELTO_TEST_RELATION_(NE, !=)
VELTO_TEST_RELATION_(LT, <)
VELTO_TEST_RELATION_(LE, <=)
VELTO_TEST_RELATION_(GT, >)
VELTO_TEST_RELATION_(GE, >=)
#undef VELTO_TEST_RELATION_

bool CheckFloatEq(const char* lhsText, const char* rhsText, float lhs, float rhs) noexcept;
bool CheckDoubleEq(const char* lhsText, const char* rhsText, double lhs, double rhs) noexcept;
bool CheckNear(const char* lhsText, const char* rhsText, const char* errorText, double lhs, double rhs,
               double error) noexcept;
bool CheckStrEq(const char* lhsText, const char* rhsText, const char* lhs, const char* rhs) noexcept;
bool CheckStrEq(const char* lhsText, const char* rhsText, const wchar_t* lhs, const wchar_t* rhs) noexcept;
bool CheckStrNe(const char* lhsText, const char* rhsText, const char* lhs, const char* rhs) noexcept;
bool CheckStrNe(const char* lhsText, const char* rhsText, const wchar_t* lhs, const wchar_t* rhs) noexcept;

/// One failure being reported: what is streamed into it follows GoogleTest's text, and it is
/// filed when the statement ends.
class Failure {
 public:
  /// `text` is GoogleTest's failure text, or kKeptText.
  Failure(::testing::TestPartResult::Type type, const char* file, int line, const char* text);
  Failure(const Failure&) = delete;
  Failure& operator=(const Failure&) = delete;
  // Files the failure; a fatal one may throw under --gtest_throw_on_failure, as GoogleTest's does.
  ~Failure() noexcept(false);

  template <class T>
  Failure& operator<<(const T& value) {
    Stream() << value;
    return *this;
  }
  Failure& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    Stream() << manipulator;
    return *this;
  }

 private:
  ::testing::Message& Stream();

  ::testing::TestPartResult::Type m_Type;
  const char* m_File;
  int m_Line;
  std::string m_Text;
  std::unique_ptr<::testing::Message> m_Stream;
};

/// Takes a streamed Failure so that the statement has no value: `return Statement() = ...;` is
/// how a fatal failure leaves a void test body, as GoogleTest's own macros do.
struct Statement {
  void operator=(const Failure&) const noexcept {}
};

}  // namespace velto_test

// A check's call and the failure branch. The operands reach the check through one more macro, so
// that their text is what GoogleTest's own macros would print (macros in them expanded once).
#define VELTO_TEST_CHECK_(check, on_failure) \
  GTEST_AMBIGUOUS_ELSE_BLOCKER_              \
  if (check)                                 \
    ;                                        \
  else                                       \
    on_failure(::velto_test::kKeptText)
#define VELTO_TEST_CHECK2_(name, v1, v2, on_failure) \
  VELTO_TEST_CHECK_(::velto_test::Check##name(#v1, #v2, v1, v2), on_failure)
#define VELTO_TEST_CHECK3_(name, v1, v2, v3, on_failure) \
  VELTO_TEST_CHECK_(::velto_test::Check##name(#v1, #v2, #v3, v1, v2, v3), on_failure)

#undef GTEST_ASSERT_
#define GTEST_ASSERT_(expression, on_failure) VELTO_TEST_CHECK_(::velto_test::Passed(expression), on_failure)

#undef GTEST_TEST_BOOLEAN_
#define GTEST_TEST_BOOLEAN_(expression, text, actual, expected, fail) \
  VELTO_TEST_CHECK_(::velto_test::PassedBool(expression, text, #actual, #expected), fail)

#undef GTEST_MESSAGE_AT_
#define GTEST_MESSAGE_AT_(file, line, message, result_type) \
  ::velto_test::Statement() = ::velto_test::Failure(result_type, file, line, message)
// A non-fatal failure needs no Statement: it is not returned.
#undef GTEST_NONFATAL_FAILURE_
#define GTEST_NONFATAL_FAILURE_(message) \
  ::velto_test::Failure(::testing::TestPartResult::kNonFatalFailure, __FILE__, __LINE__, message)

#undef EXPECT_EQ
#undef EXPECT_NE
#undef EXPECT_LT
#undef EXPECT_LE
#undef EXPECT_GT
#undef EXPECT_GE
#undef GTEST_ASSERT_EQ
#undef GTEST_ASSERT_NE
#undef GTEST_ASSERT_LT
#undef GTEST_ASSERT_LE
#undef GTEST_ASSERT_GT
#undef GTEST_ASSERT_GE
#define EXPECT_EQ(val1, val2) VELTO_TEST_CHECK2_(Eq, val1, val2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_NE(val1, val2) VELTO_TEST_CHECK2_(NE, val1, val2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_LT(val1, val2) VELTO_TEST_CHECK2_(LT, val1, val2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_LE(val1, val2) VELTO_TEST_CHECK2_(LE, val1, val2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_GT(val1, val2) VELTO_TEST_CHECK2_(GT, val1, val2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_GE(val1, val2) VELTO_TEST_CHECK2_(GE, val1, val2, GTEST_NONFATAL_FAILURE_)
#define GTEST_ASSERT_EQ(val1, val2) VELTO_TEST_CHECK2_(Eq, val1, val2, GTEST_FATAL_FAILURE_)
#define GTEST_ASSERT_NE(val1, val2) VELTO_TEST_CHECK2_(NE, val1, val2, GTEST_FATAL_FAILURE_)
#define GTEST_ASSERT_LT(val1, val2) VELTO_TEST_CHECK2_(LT, val1, val2, GTEST_FATAL_FAILURE_)
#define GTEST_ASSERT_LE(val1, val2) VELTO_TEST_CHECK2_(LE, val1, val2, GTEST_FATAL_FAILURE_)
#define GTEST_ASSERT_GT(val1, val2) VELTO_TEST_CHECK2_(GT, val1, val2, GTEST_FATAL_FAILURE_)
#define GTEST_ASSERT_GE(val1, val2) VELTO_TEST_CHECK2_(GE, val1, val2, GTEST_FATAL_FAILURE_)

#undef EXPECT_FLOAT_EQ
#undef EXPECT_DOUBLE_EQ
#undef ASSERT_FLOAT_EQ
#undef ASSERT_DOUBLE_EQ
#undef EXPECT_NEAR
#undef ASSERT_NEAR
#define EXPECT_FLOAT_EQ(val1, val2) VELTO_TEST_CHECK2_(FloatEq, val1, val2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_DOUBLE_EQ(val1, val2) VELTO_TEST_CHECK2_(DoubleEq, val1, val2, GTEST_NONFATAL_FAILURE_)
#define ASSERT_FLOAT_EQ(val1, val2) VELTO_TEST_CHECK2_(FloatEq, val1, val2, GTEST_FATAL_FAILURE_)
#define ASSERT_DOUBLE_EQ(val1, val2) VELTO_TEST_CHECK2_(DoubleEq, val1, val2, GTEST_FATAL_FAILURE_)
#define EXPECT_NEAR(val1, val2, abs_error) VELTO_TEST_CHECK3_(Near, val1, val2, abs_error, GTEST_NONFATAL_FAILURE_)
#define ASSERT_NEAR(val1, val2, abs_error) VELTO_TEST_CHECK3_(Near, val1, val2, abs_error, GTEST_FATAL_FAILURE_)

#undef EXPECT_STREQ
#undef EXPECT_STRNE
#undef ASSERT_STREQ
#undef ASSERT_STRNE
#define EXPECT_STREQ(s1, s2) VELTO_TEST_CHECK2_(StrEq, s1, s2, GTEST_NONFATAL_FAILURE_)
#define EXPECT_STRNE(s1, s2) VELTO_TEST_CHECK2_(StrNe, s1, s2, GTEST_NONFATAL_FAILURE_)
#define ASSERT_STREQ(s1, s2) VELTO_TEST_CHECK2_(StrEq, s1, s2, GTEST_FATAL_FAILURE_)
#define ASSERT_STRNE(s1, s2) VELTO_TEST_CHECK2_(StrNe, s1, s2, GTEST_FATAL_FAILURE_)

// GoogleTest's test class, registered through RegisterTest rather than a factory class of its own.
#undef GTEST_TEST_
#define GTEST_TEST_(test_suite_name, test_name, parent_class, parent_id)                                   \
  static_assert(sizeof(GTEST_STRINGIFY_(test_suite_name)) > 1, "test_suite_name must not be empty");       \
  static_assert(sizeof(GTEST_STRINGIFY_(test_name)) > 1, "test_name must not be empty");                   \
  class GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) : public parent_class {                         \
   public:                                                                                                 \
    GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)() = default;                                        \
    ~GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)() override = default;                              \
    GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)                                                     \
    (const GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &) = delete;                                 \
    GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) & operator=(                                        \
        const GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &) = delete;                              \
    GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)                                                     \
    (GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &&) noexcept = delete;                             \
    GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) & operator=(                                        \
        GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &&) noexcept = delete;                          \
                                                                                                           \
   private:                                                                                                \
    void TestBody() override;                                                                              \
    static ::testing::TestInfo* const test_info_ GTEST_ATTRIBUTE_UNUSED_;                                  \
  };                                                                                                       \
                                                                                                           \
  ::testing::TestInfo* const GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::test_info_ =              \
      ::velto_test::RegisterTest(                                                                          \
          #test_suite_name, #test_name, __FILE__, __LINE__, (parent_id),                                   \
          ::testing::internal::SuiteApiResolver<parent_class>::GetSetUpCaseOrSuite(__FILE__, __LINE__),    \
          ::testing::internal::SuiteApiResolver<parent_class>::GetTearDownCaseOrSuite(__FILE__, __LINE__), \
          &::velto_test::CreateTest<GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)>);                  \
  void GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::TestBody()
