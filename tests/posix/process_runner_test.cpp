// What a program started by ProcessRunner gets on POSIX: a process group of
// its own, out of reach of the terminal's Ctrl+C and hangup, and an empty
// standard input; and how it ended.

#include "windows/process_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <tuple>

namespace Kest::Windows {
namespace {

TEST(ProcessRunnerPosix, TheProgramLeadsAProcessGroupOfItsOwnAndReadsNothing) {
  ProcessResult result = ProcessRunner::Run(
      "sh", {"-c", "echo $$ $(cut -d' ' -f5 /proc/$$/stat) $(readlink /proc/$$/fd/0)"});
  ASSERT_EQ(result.ExitCode, 0) << result.Error;
  std::istringstream words(result.Output);
  long pid = 0;
  long group = 0;
  std::string input;
  words >> pid >> group >> input;
  EXPECT_EQ(group, pid) << result.Output;
  EXPECT_NE(group, static_cast<long>(getpgrp()));
  EXPECT_EQ(input, "/dev/null");
}

TEST(ProcessRunnerPosix, TellsAnExitFromTheSignalThatEndedIt) {
  struct Case {
    const char* script;
    int exit_code;
    int signal;
    const char* ending;
  };
  const Case cases[] = {
      {"exit 3", 3, 0, "sh exited with code 3"},
      {"exit 130", 130, 0, "sh exited with code 130"},
      {"kill -TERM $$", 143, 15, "sh was ended by signal 15"},
      {"kill -KILL $$", 137, 9, "sh was ended by signal 9"},
  };
  for (const Case& c : cases) {
    ProcessResult result = ProcessRunner::Run("sh", {"-c", c.script});
    EXPECT_EQ((std::tuple{result.ExitCode, result.Signal, result.Ending()}),
              (std::tuple{c.exit_code, c.signal, std::string(c.ending)}))
        << c.script;
  }
}

}  // namespace
}  // namespace Kest::Windows
