#pragma once
// Runs a test body in a fresh copy of the test program, for the few cases that check what
// only a first start shows (id counters at their first value, the first registration of a
// name, a teardown the runtime cannot undo). Every other case shares one process when the
// program runs whole, so these must neither see nor leave behind what other cases did.
//
// The program is started again with only the current test selected; the child brings the
// runtime up as the test main does, runs the body, prints its failures to the standard
// error (the parent shows them) and exits with status 1 if any check failed.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velto_test {

template <typename Body, typename Afterwards>
[[noreturn]] void RunBodyAndExit(Body& body, Afterwards& afterwards) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
    afterwards();
  }
  bool failed = false;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& result = results.GetTestPartResult(i);
    if (!result.failed()) continue;
    failed = true;
    std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                 result.message());
  }
  std::fflush(nullptr);
  std::exit(failed ? 1 : 0);
}

}  // namespace velto_test

/// Runs `body` (a callable taking no arguments) in a fresh child process; the current test
/// fails when any check in the body fails or the child crashes. The child ends without the
/// fixture's TearDown; a fixture that leaves something outside the process (a scratch folder)
/// passes `[this] { TearDown(); }` as `afterwards`, which the child runs after the body.
template <typename Body, typename Afterwards = void (*)()>
void RunInFreshProcess(
    Body body, Afterwards afterwards = [] {}) {
  // Threadsafe: the child starts the program anew instead of forking the parent's state.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(::velto_test::RunBodyAndExit(body, afterwards), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}
