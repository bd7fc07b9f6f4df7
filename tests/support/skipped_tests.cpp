// With --gtest_brief=1 GoogleTest reports only how many tests were skipped;
// a lane that runs every test in one process would then hide what it never
// checked. This listener names each skipped test and its reason at the end
// of a brief run (a full run prints both already).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class SkippedTests : public testing::EmptyTestEventListener {
  void OnTestIterationEnd(const testing::UnitTest& unit_test, int) override {
    if (!GTEST_FLAG_GET(brief)) return;
    for (int i = 0; i < unit_test.total_test_suite_count(); ++i) {
      const testing::TestSuite& suite = *unit_test.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const testing::TestInfo& test = *suite.GetTestInfo(j);
        if (!test.should_run() || !test.result()->Skipped()) continue;
        std::string reason;
        for (int k = 0; k < test.result()->total_part_count(); ++k) {
          const testing::TestPartResult& part = test.result()->GetTestPartResult(k);
          if (part.skipped()) reason = part.message();
        }
        // One line per test.
        for (char& c : reason) {
          if (c == '\n') c = ' ';
        }
        std::printf("[  SKIPPED ] %s.%s: %s\n", suite.name(), test.name(),
                    reason.empty() ? "(no reason given)" : reason.c_str());
      }
    }
    std::fflush(stdout);
  }
};

// Appended before main runs; GoogleTest owns and deletes it.
const bool kRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkippedTests);
  return true;
}();

}  // namespace
