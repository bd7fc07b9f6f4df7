/*
 * Checks ProcessRunner. QuoteArgument builds one quoted command-line argument. Run starts a probe
 * program and collects standard output, standard error, exit code, signal and program name into a
 * ProcessResult. It raises a not-found SystemError when the program is missing.
 */
#include "windows/process_runner.h"

#include <gtest/gtest.h>

#include "support/platform.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

TEST(ProcessRunner, QuotesArgumentsForTheWindowsCommandLineRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", R"("plain")"},
      {"two words", R"("two words")"},
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\path\)", R"("C:\path\\")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\b)", R"("a\\b")"},
  };
  for (auto [argument, quoted] : cases)
    EXPECT_EQ(ProcessRunner::QuoteArgument(argument), quoted) << argument;
}

TEST(ProcessRunner, PassesEachArgumentWholeAndCapturesBothStreamsAndTheExitCode) {
  // As the expectations below show, the probe exits with the first argument and prints each other
  // argument on its own line, so the empty last argument must arrive as an empty line.
  const std::vector<std::string> arguments = {"7", "two words", "say \"hi\"", "C:\\end\\", ""};
  ProcessResult result =
      ProcessRunner::Run(Testing::TestProgramPath("kest_process_probe"), arguments);
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.Ending(), result.Program + " exited with code 7");
  // rfind at position 0 tests that Program starts with the probe's name.
  EXPECT_EQ(result.Program.rfind("kest_process_probe", 0), 0u) << result.Program;
  const std::string block(1024, 'o');
  std::string expected_output;
  for (size_t i = 1; i < arguments.size(); ++i) expected_output += arguments[i] + "\n";
  std::string expected_error;
  // Standard error must hold 256 blocks of 1024 'o', 256 KiB in all. Output must hold the echoed
  // lines followed by as many bytes again, so the whole of a large stream is captured on both.
  for (int i = 0; i < 256; ++i) expected_error += block;
  // The console's line ends, whichever the platform writes.
  std::string output;
  for (char c : result.Output) {
    if (c != '\r') output += c;
  }
  EXPECT_EQ(output.substr(0, expected_output.size()), expected_output);
  EXPECT_EQ(output.size(), expected_output.size() + expected_error.size());
  EXPECT_EQ(result.Error, expected_error);
}

TEST(ProcessRunner, AMissingProgramIsASystemErrorThatSaysNotFound) {
  try {
    ProcessRunner::Run(Testing::TestProgramPath("kest_no_such_program"), {});
    FAIL() << "started a missing program";
  } catch (const SystemError& error) {
    EXPECT_TRUE(error.IsNotFound()) << error.Code() << " " << error.what();
  }
}

}  // namespace
}  // namespace Kest::Windows
