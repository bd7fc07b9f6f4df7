/*
 * Tests three SearchCommand helpers. FormatAge turns an age into text. LastCaseFlag reads the case
 * mode from the parsed command line. WriteHints writes stderr hints for partly indexed roots and
 * for an index more than an hour old.
 */
#include "cli/search_command.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/utc_time.h"

namespace Kest::Cli {
namespace {

using namespace std::chrono_literals;
using Core::Query::CaseMode;
using Core::Storage::FromUnixMillis;
using Core::Storage::RootRecord;

TEST(SearchCommandTest, FormatAgeSwitchesUnitAtTwoAndTruncates) {
  // Below 2 hours the age is in minutes, below 48 hours in hours, then in days. Each step
  // truncates, so 71h 59min is "2 days", and days are never grouped.
  const std::vector<std::pair<std::chrono::milliseconds, std::string>> cases = {
      {61min, "61 minutes"},
      {119min + 59s, "119 minutes"},
      {2h, "2 hours"},
      {47h + 59min, "47 hours"},
      {48h, "2 days"},
      {71h + 59min, "2 days"},
      {72h, "3 days"},
      {24h * 400, "400 days"},
      {24h * 365 * 1000, "365000 days"},
  };
  for (const auto& [age, text] : cases) EXPECT_EQ(SearchCommand::FormatAge(age), text);
}

CaseMode ParsedCase(std::vector<std::string> arguments) {
  Command command = SearchCommand::Create();
  // CLI11's parse of a vector takes the arguments in reverse order, so they are reversed first.
  std::reverse(arguments.begin(), arguments.end());
  command.App->parse(arguments);
  return SearchCommand::LastCaseFlag(*command.App);
}

TEST(SearchCommandTest, LastCaseFlagTakesTheLastOfIgnoreAndSensitive) {
  // With neither flag the mode is Smart.
  EXPECT_EQ(ParsedCase({"x"}), CaseMode::Smart);
  EXPECT_EQ(ParsedCase({"-i", "x"}), CaseMode::Insensitive);
  EXPECT_EQ(ParsedCase({"-i", "-s", "x"}), CaseMode::Sensitive);
  EXPECT_EQ(ParsedCase({"-s", "x", "-i"}), CaseMode::Insensitive);
  EXPECT_EQ(ParsedCase({"--ignore-case", "-s", "--ignore-case", "x"}), CaseMode::Insensitive);
  EXPECT_EQ(ParsedCase({"-w", "--case-sensitive", "x"}), CaseMode::Sensitive);
  // After "--" the "-i" is a positional argument, so the earlier "-s" is the last case flag.
  EXPECT_EQ(ParsedCase({"-s", "--", "-i"}), CaseMode::Sensitive);  // "-i" is the pattern
}

RootRecord Root(std::string path, bool ready, int64_t added_ms,
                std::optional<int64_t> updated_ms = std::nullopt) {
  RootRecord root;
  root.Path = std::move(path);
  root.IsReady = ready;
  root.AddedAt = FromUnixMillis(added_ms);
  if (updated_ms) root.UpdatedAt = FromUnixMillis(*updated_ms);
  return root;
}

std::string Hints(const std::vector<RootRecord>& roots, int64_t now_ms) {
  testing::internal::CaptureStderr();
  SearchCommand::WriteHints(roots, FromUnixMillis(now_ms));
  std::string text = testing::internal::GetCapturedStderr();
  // Hints is handed a list of roots and a current time, both in Unix milliseconds.
  std::erase(text, '\r');  // Windows ends console lines with CR LF
  return text;
}

TEST(SearchCommandTest, HintsForUnfinishedRootsAndAnIndexOlderThanAnHour) {
  constexpr int64_t kMinute = 60'000;
  constexpr int64_t kNow = 1'700'000'000'000;
  // /a was updated 90 minutes ago and /b was added 95 minutes ago; the newer, 90, is the age
  // shown.
  const std::string stale =
      "hint: the index was last updated 90 minutes ago; run `kest update` to include recent "
      "changes\n";
  // The newest of each ready root's update (or addition) decides the age.
  EXPECT_EQ(Hints({Root("/a", true, kNow - 900 * kMinute, kNow - 90 * kMinute),
                   Root("/b", true, kNow - 95 * kMinute)},
                  kNow),
            stale);
  // Exactly 60 minutes gives no hint, so the age must be over an hour.
  EXPECT_EQ(Hints({Root("/a", true, kNow - 60 * kMinute)}, kNow), "");
  EXPECT_EQ(Hints({Root("/a", true, kNow - 59 * kMinute)}, kNow), "");
  // A newest time after now gives a negative age and no hint.
  EXPECT_EQ(Hints({Root("/a", true, kNow + 600 * kMinute)}, kNow), "");  // clock moved back
  // Far beyond what nanoseconds could hold.
  EXPECT_EQ(Hints({Root("/a", true, kNow - 500 * 365 * 1440 * kMinute)}, kNow),
            "hint: the index was last updated 182500 days ago; run `kest update` to include "
            "recent changes\n");
  // Unfinished roots: one line each, and no age without a ready root.
  EXPECT_EQ(Hints({Root("/a b", false, kNow - 900 * kMinute), Root("/c", false, 0)}, kNow),
            "hint: /a b is only partly indexed; run `kest add \"/a b\"` to finish\n"
            "hint: /c is only partly indexed; run `kest add \"/c\"` to finish\n");
  // A not-ready root never counts toward the age, and the partly-indexed lines come before the
  // stale hint.
  EXPECT_EQ(Hints({Root("/a", false, 0), Root("/b", true, kNow - 90 * kMinute)}, kNow),
            "hint: /a is only partly indexed; run `kest add \"/a\"` to finish\n" + stale);
}

}  // namespace
}  // namespace Kest::Cli
