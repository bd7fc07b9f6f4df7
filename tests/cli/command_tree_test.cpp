/*
 * Exercises CommandTree end to end. Each test builds a tree with a version action and an "echo"
 * subcommand, runs Invoke on an argument list, and checks the exit code and what reached the
 * captured stdout and stderr. The cases cover help options, including slash forms where the
 * platform treats them as help, parse errors, --version, an action's result as the exit code, and
 * how escaping exceptions become one "kest: " line. They also cover cancellation for plain and
 * cancellable actions.
 */
#include "cli/command_tree.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <stdexcept>

#include "base/errors.h"
#include "core/storage/sqlite_error.h"
#include "windows/help_conventions.h"

namespace Kest::Cli {
namespace {

// The exit code plus everything the tree wrote to its two streams during one Invoke.
struct Outcome {
  int Exit;
  std::string Out;
  std::string Err;
};

// A tree with one subcommand "echo <words>..." whose action records what it
// got, so a test can tell whether it ran.
class CommandTreeTest : public ::testing::Test {
 protected:
  // A fresh tree and fresh streams on each call keep output from earlier calls in a loop apart.
  // ran_ and words_ are fixture members, so they do carry over between calls in one test.
  Outcome Invoke(std::vector<std::string> arguments, SyncAction action = {}) {
    std::ostringstream out, err;
    CommandTree tree(
        "Test tree description.",
        [](std::ostream& o) {
          o << "version line\n";
          return 0;
        },
        out, err);
    auto app = std::make_shared<CLI::App>("Echo description.", "echo");
    // Shared, so the option binding and the action's capture use the same storage for as long as
    // the tree holds the action.
    auto words = std::make_shared<std::vector<std::string>>();
    app->add_option("words", *words);
    // A caller-supplied action replaces the recording one, and then ran_ and words_ stay
    // untouched.
    if (!action) {
      action = [this, words] {
        ran_ = true;
        words_ = *words;
        // 7 is distinct from the tree's own 0 and 1, so a test can tell that the action's result
        // came through.
        return 7;
      };
    }
    tree.Add({app, action});
    int exit = tree.Invoke(std::move(arguments));
    return {exit, out.str(), err.str()};
  }

  bool ran_ = false;
  std::vector<std::string> words_;
};

TEST_F(CommandTreeTest, HelpOptionsWriteHelpToStdoutAndExitZero) {
  std::vector<std::string> options = {"-h", "--help", "-?"};
  // Slash forms are tried only where HelpConventions says they ask for help.
  if (Windows::HelpConventions::SlashAsksForHelp) options.insert(options.end(), {"/h", "/?"});
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    Outcome root = Invoke({option});
    EXPECT_EQ(root.Exit, 0);
    EXPECT_NE(root.Out.find("Test tree description."), std::string::npos);
    EXPECT_NE(root.Out.find("echo"), std::string::npos);
    EXPECT_EQ(root.Err, "");

    // Help after the subcommand shows the subcommand's own description and must not run its
    // action.
    Outcome sub = Invoke({"echo", option});
    EXPECT_EQ(sub.Exit, 0);
    EXPECT_NE(sub.Out.find("Echo description."), std::string::npos);
    EXPECT_FALSE(ran_);
  }
}

// On POSIX "/h" and "/?" are paths like any other.
TEST_F(CommandTreeTest, SlashOptionsAreValuesWhereThePlatformDoesNotTakeThemForHelp) {
  if (Windows::HelpConventions::SlashAsksForHelp) GTEST_SKIP() << "they ask for help here";
  Outcome outcome = Invoke({"echo", "/h", "/?"});
  EXPECT_EQ(outcome.Exit, 7);
  EXPECT_EQ(words_, (std::vector<std::string>{"/h", "/?"}));
}

// After "--" every word is a positional value, on every platform.
TEST_F(CommandTreeTest, SlashHelpAfterDoubleDashIsAValue) {
  Outcome outcome = Invoke({"echo", "--", "/h", "/?"});
  EXPECT_EQ(outcome.Exit, 7);
  EXPECT_EQ(words_, (std::vector<std::string>{"/h", "/?"}));
}

TEST_F(CommandTreeTest, ParseErrorsExitOneWithErrorOnStderrAndHelpOnStdout) {
  // No arguments at all counts as a parse error, and so does --version combined with a subcommand
  // or an unknown option.
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"nosuch"},
                                                       {"--nosuch"},
                                                       {"echo", "--nosuch"},
                                                       {"echo", "--version"},
                                                       {"--version", "echo"},
                                                       {"--version", "--nosuch"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    Outcome outcome = Invoke(arguments);
    EXPECT_EQ(outcome.Exit, 1);
    EXPECT_NE(outcome.Err, "");
    // Usage text goes to stdout even on an error, while the message itself goes to stderr.
    EXPECT_NE(outcome.Out.find("Usage"), std::string::npos);
    EXPECT_FALSE(ran_);
  }
}

TEST_F(CommandTreeTest, VersionRunsTheVersionAction) {
  Outcome outcome = Invoke({"--version"});
  EXPECT_EQ(outcome.Exit, 0);
  EXPECT_EQ(outcome.Out, "version line\n");
  EXPECT_EQ(outcome.Err, "");
}

TEST_F(CommandTreeTest, ActionGetsParsedValuesAndItsResultIsTheExitCode) {
  Outcome outcome = Invoke({"echo", "a", "b"});
  EXPECT_EQ(outcome.Exit, 7);
  EXPECT_TRUE(ran_);
  EXPECT_EQ(words_, (std::vector<std::string>{"a", "b"}));
  // An action that writes nothing leaves both streams empty, so the tree adds no output of its own
  // on success.
  EXPECT_EQ(outcome.Out + outcome.Err, "");
}

// Whatever escapes an action ends as one "kest: " line with no type name,
// its nested causes folded in unless its own message already says them.
TEST_F(CommandTreeTest, EscapingFailureIsOneLineOfMessagesAndExitsOne) {
  // Makes an action that throws an InvalidOperationError with a runtime_error nested inside it,
  // since std::throw_with_nested is called inside the catch block.
  auto nested = [](std::string outer, std::string inner) {
    return [outer, inner]() -> int {
      try {
        throw std::runtime_error(inner);
      } catch (...) {
        std::throw_with_nested(Core::InvalidOperationError(outer));
      }
    };
  };
  struct Case {
    const char* name;
    SyncAction action;
    std::string line;
  };
  // The third case's outer message already ends with the inner one, so the inner one is not
  // repeated. The SqliteError is expected as its path followed by a rewritten message. A thrown
  // int gets a fixed generic line.
  const std::vector<Case> cases = {
      {"plain", []() -> int { throw Core::IoError("cannot write /x/y: permission denied"); },
       "kest: cannot write /x/y: permission denied\n"},
      {"nested", nested("cannot update the index", "disk on fire"),
       "kest: cannot update the index: disk on fire\n"},
      {"nested, already said", nested("cannot read /p: disk on fire", "disk on fire"),
       "kest: cannot read /p: disk on fire\n"},
      {"database", []() -> int { throw Core::Storage::SqliteError(13, "database or disk is full", "/i.db"); },
       "kest: /i.db: the disk is full\n"},
      {"not a standard exception", []() -> int { throw 42; },
       "kest: the command failed for a reason it could not name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Invoke({"echo"}, c.action);
    EXPECT_EQ(outcome.Exit, 1);
    // A failure prints nothing to stdout, not even usage.
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Err, c.line);
  }
}

TEST_F(CommandTreeTest, CancellationFailureIsSilentAndExitsOne) {
  // A cancellation from a plain action is silent. In the cancellable case below, where no token
  // was cancelled, it is reported instead.
  Outcome outcome = Invoke({"echo"}, []() -> int { throw Core::OperationCanceledError(); });
  EXPECT_EQ(outcome.Exit, 1);
  EXPECT_EQ(outcome.Out + outcome.Err, "");
}

TEST(CommandTreeCancellable, ActionGetsALiveTokenAndItsResultStands) {
  std::ostringstream out, err;
  CommandTree tree(
      "Tree.", [](std::ostream&) { return 0; }, out, err);
  // Starts true, so the check below proves the action ran and saw a token with no stop requested.
  bool stop_requested = true;
  tree.Add(
      {std::make_shared<CLI::App>("Wait.", "wait"), CancellableAction([&](std::stop_token token) {
         stop_requested = token.stop_requested();
         EXPECT_TRUE(token.stop_possible());
         // Returned through Invoke unchanged: a cancellable action's result is the exit code.
         return 130;
       })});
  EXPECT_EQ(tree.Invoke({"wait"}), 130);
  EXPECT_FALSE(stop_requested);
}

TEST(CommandTreeCancellable, CancellationErrorWithoutACancelledTokenIsReported) {
  std::ostringstream out, err;
  CommandTree tree(
      "Tree.", [](std::ostream&) { return 0; }, out, err);
  tree.Add({std::make_shared<CLI::App>("Stop.", "stop"),
            CancellableAction([](std::stop_token) -> int { throw Core::OperationCanceledError(); })});
  EXPECT_EQ(tree.Invoke({"stop"}), 1);
  EXPECT_EQ(err.str(),
            "kest: the work stopped as if cancelled, but nothing cancelled it: the operation was "
            "canceled\n");
}

}  // namespace
}  // namespace Kest::Cli
