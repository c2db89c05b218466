/*
 * Carries out the test registration and the failing half of each check that the header's macros
 * expand to. A check function returns true on success; on failure it stores GoogleTest's text in a
 * thread-local string and returns false, which sends the macro into its failure branch. That
 * branch builds a Failure on the same thread, which copies the stored text, gathers streamed notes
 * and reports to GoogleTest from its destructor. The text holds only the latest failure, so the
 * Failure must be built before another check fails on that thread.
 */
#include "tests/TestSupport/LeanGoogleTest.h"

namespace velto_test {
namespace {
// The failure text of this thread's last failed check, until its Failure copies it.
thread_local std::string t_KeptText;

// Leaves t_KeptText untouched on success, so a passing check costs no string copy.
bool Keep(const ::testing::AssertionResult& result) noexcept {
  if (result) return true;
  t_KeptText = result.failure_message();
  return false;
}

// The one factory class of every test registered here: it calls the test's create function.
class FunctionTestFactory final : public ::testing::internal::TestFactoryBase {
 public:
  explicit FunctionTestFactory(CreateTestFunction create) : m_Create(create) {}
  ::testing::Test* CreateTest() override { return m_Create(); }

 private:
  CreateTestFunction m_Create;
};
}  // namespace

::testing::TestInfo* RegisterTest(const char* suite, const char* name, const char* file, int line,
                                  ::testing::internal::TypeId fixture, ::testing::internal::SetUpTestSuiteFunc setUp,
                                  ::testing::internal::TearDownTestSuiteFunc tearDown, CreateTestFunction create) {
  // The two nulls are the type and value parameter texts, which plain tests lack. GoogleTest takes
  // ownership of the factory.
  return ::testing::internal::MakeAndRegisterTestInfo(suite, name, nullptr, nullptr,
                                                      ::testing::internal::CodeLocation(file, line), fixture, setUp,
                                                      tearDown, new FunctionTestFactory(create));
}

bool Passed(const ::testing::AssertionResult& result) noexcept { return Keep(result); }

bool PassedBool(const ::testing::AssertionResult& result, const char* text, const char* actual,
                const char* expected) noexcept {
  // The kept text is composed from the operand's source text and the two outcome words, so it
  // can't go through Keep.
  if (result) return true;
  t_KeptText = ::testing::internal::GetBoolAssertionFailureMessage(result, text, actual, expected);
  return false;
}

bool FailedBool(const char* text, const char* actual, const char* expected) noexcept {
  // The explicit AssertionResult selects the overload above; a plain false would pick the header's
  // bool overload, which calls back here without end.
  return PassedBool(::testing::AssertionResult(false), text, actual, expected);
}

#define VELTO_TEST_TEXT_(type) \
  std::string Text(type value) { return ::testing::PrintToString(value); }
VELTO_TEST_TEXT_(bool)
VELTO_TEST_TEXT_(char)
VELTO_TEST_TEXT_(signed char)
VELTO_TEST_TEXT_(unsigned char)
VELTO_TEST_TEXT_(wchar_t)
VELTO_TEST_TEXT_(char8_t)
VELTO_TEST_TEXT_(char16_t)
VELTO_TEST_TEXT_(char32_t)
VELTO_TEST_TEXT_(short)
VELTO_TEST_TEXT_(unsigned short)
VELTO_TEST_TEXT_(int)
VELTO_TEST_TEXT_(unsigned)
VELTO_TEST_TEXT_(long)
VELTO_TEST_TEXT_(unsigned long)
VELTO_TEST_TEXT_(long long)
VELTO_TEST_TEXT_(unsigned long long)
VELTO_TEST_TEXT_(float)
VELTO_TEST_TEXT_(double)
VELTO_TEST_TEXT_(long double)
VELTO_TEST_TEXT_(const std::string&)
VELTO_TEST_TEXT_(const char*)
#undef VELTO_TEST_TEXT_

bool FailedEq(const char* lhsText, const char* rhsText, const std::string& lhs, const std::string& rhs) noexcept {
  // The final false means the comparison did not ignore case. EqFailure always yields a failed
  // result, so this returns false.
  return Keep(::testing::internal::EqFailure(lhsText, rhsText, lhs, rhs, false));
}

bool FailedOp(const char* lhsText, const char* rhsText, const std::string& lhs, const std::string& rhs,
              const char* op) noexcept {
  // With n = 5, EXPECT_LT(n, 3) keeps "Expected: (n) < (3), actual: 5 vs 3".
  return Keep(::testing::AssertionFailure()
              << "Expected: (" << lhsText << ") " << op << " (" << rhsText << "), actual: " << lhs << " vs " << rhs);
}

// Equal means within 4 units in the last place; NaN equals nothing, itself included.
bool CheckFloatEq(const char* lhsText, const char* rhsText, float lhs, float rhs) noexcept {
  return Keep(::testing::internal::CmpHelperFloatingPointEQ<float>(lhsText, rhsText, lhs, rhs));
}

bool CheckDoubleEq(const char* lhsText, const char* rhsText, double lhs, double rhs) noexcept {
  return Keep(::testing::internal::CmpHelperFloatingPointEQ<double>(lhsText, rhsText, lhs, rhs));
}

bool CheckNear(const char* lhsText, const char* rhsText, const char* errorText, double lhs, double rhs,
               double error) noexcept {
  // The bound is inclusive: 1.0 and 1.25 pass with an error of 0.25.
  return Keep(::testing::internal::DoubleNearPredFormat(lhsText, rhsText, errorText, lhs, rhs, error));
}

// Compares contents, not addresses; a null pointer equals only another null.
bool CheckStrEq(const char* lhsText, const char* rhsText, const char* lhs, const char* rhs) noexcept {
  return Keep(::testing::internal::CmpHelperSTREQ(lhsText, rhsText, lhs, rhs));
}

bool CheckStrEq(const char* lhsText, const char* rhsText, const wchar_t* lhs, const wchar_t* rhs) noexcept {
  return Keep(::testing::internal::CmpHelperSTREQ(lhsText, rhsText, lhs, rhs));
}

bool CheckStrNe(const char* lhsText, const char* rhsText, const char* lhs, const char* rhs) noexcept {
  return Keep(::testing::internal::CmpHelperSTRNE(lhsText, rhsText, lhs, rhs));
}

bool CheckStrNe(const char* lhsText, const char* rhsText, const wchar_t* lhs, const wchar_t* rhs) noexcept {
  return Keep(::testing::internal::CmpHelperSTRNE(lhsText, rhsText, lhs, rhs));
}

// kKeptText is a null pointer, so this compares addresses, not contents. The copy keeps this
// failure's text intact if evaluating a streamed note fails another check.
Failure::Failure(::testing::TestPartResult::Type type, const char* file, int line, const char* text)
    : m_Type(type), m_File(file), m_Line(line), m_Text(text != kKeptText ? text : t_KeptText.c_str()) {}

Failure::~Failure() noexcept(false) {
  // Assigning a Message to the helper is what records the failure, so an empty one is assigned
  // when nothing was streamed.
  const ::testing::internal::AssertHelper helper(m_Type, m_File, m_Line, m_Text.c_str());
  if (m_Stream) {
    helper = *m_Stream;
  } else {
    helper = ::testing::Message();
  }
}

::testing::Message& Failure::Stream() {
  // Made on the first streamed value, so a failure without a note allocates no Message here.
  if (!m_Stream) m_Stream = std::make_unique<::testing::Message>();
  return *m_Stream;
}

}  // namespace velto_test
