/*
 * Tests ReadAttempt::Run, which calls a command body with an attempt and runs it once more if
 * IndexChangedError is thrown before the body calls Showing. A change after Showing, or a second
 * change, ends with ExitCode::Failure and one message on stderr. RunWith drives the body from a
 * plan holding one step name per run, counting the runs and capturing stderr.
 */
#include "cli/read_attempt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cli/report.h"
#include "core/storage/index_changed_error.h"

namespace Kest::Cli {
namespace {

using Core::Storage::IndexChangedError;

constexpr const char* kChanged =
    "kest: the index changed while it was being read; run the command again";

struct Outcome {
  int Code;
  int Runs;
  std::string Errors;
};

// Runs a command whose attempts meet a change of the index (IndexChangedError,
// as a reader's open or its check before the first line raises it) where the
// plan says so.
Outcome RunWith(const std::vector<std::string>& plan) {
  int runs = 0;
  testing::internal::CaptureStderr();
  int code = ReadAttempt::Run([&](ReadAttempt& attempt) {
    // plan.at throws if Run calls the body more often than the plan has steps, so an unexpected
    // extra run fails the test.
    const std::string& step = plan.at(static_cast<size_t>(runs++));
    if (step == "change before showing") throw IndexChangedError();
    attempt.Showing();
    if (step == "change after showing") throw IndexChangedError();
    if (step == "fail") throw std::runtime_error("disk on fire");
    return ExitCode::NoMatch;
  });
  std::string errors = testing::internal::GetCapturedStderr();
  // CR is dropped so the expected text holds on consoles that end lines with CR LF.
  std::erase(errors, '\r');
  return {code, runs, errors};
}

TEST(ReadAttemptTest, AChangeRunsTheCommandAgainOnlyWhileNothingIsShown) {
  struct Case {
    std::vector<std::string> Plan;
    int Code;
    int Runs;
    std::string Errors;
  };
  const std::string changed = std::string(kChanged) + "\n";
  // Two changes before showing still fail after two runs, so Run makes at most one further
  // attempt.
  const std::vector<Case> cases = {
      {{"answer"}, ExitCode::NoMatch, 1, ""},
      {{"change before showing", "answer"}, ExitCode::NoMatch, 2, ""},
      {{"change before showing", "change before showing"}, ExitCode::Failure, 2, changed},
      {{"change after showing"}, ExitCode::Failure, 1, changed},
      {{"change before showing", "change after showing"}, ExitCode::Failure, 2, changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Plan));
    Outcome outcome = RunWith(c.Plan);
    EXPECT_EQ(outcome.Code, c.Code);
    EXPECT_EQ(outcome.Runs, c.Runs);
    EXPECT_EQ(outcome.Errors, c.Errors);
  }
}

TEST(ReadAttemptTest, AFailureOfAnIndexThatDidNotChangeIsTheCommandsOwn) {
  // A plain runtime_error is not retried and leaves both Run and RunWith, so RunWith never ends
  // its stderr capture and the next line does.
  EXPECT_THROW(RunWith({"fail", "answer"}), std::runtime_error);
  // The capture RunWith began.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace Kest::Cli
