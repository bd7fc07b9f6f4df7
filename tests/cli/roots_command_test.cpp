#include "cli/roots_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace Kest::Cli {
namespace {

using Core::Storage::FromUnixMillis;
using Core::Storage::RootRecord;
using Core::Storage::UtcTime;

RootRecord Root(int64_t id, std::string path, bool ready, UtcTime added,
                std::optional<UtcTime> updated = std::nullopt) {
  RootRecord root;
  root.Id = id;
  root.Path = std::move(path);
  root.IsReady = ready;
  root.AddedAt = added;
  root.UpdatedAt = updated;
  return root;
}

// Days since the epoch are enough to tell the times apart.
std::string Day(UtcTime time) {
  return "day " +
         std::to_string(std::chrono::floor<std::chrono::days>(time).time_since_epoch().count());
}

TEST(RootsCommandTest, ColumnsLineUpAndEachRootShowsItsState) {
  const UtcTime day1 = FromUnixMillis(86'400'000);
  const UtcTime day2 = FromUnixMillis(2 * 86'400'000);
  const std::vector<RootRecord> roots = {
      Root(1, "C:\\src", true, day1, day2),
      Root(2, "D:\\notes", false, day1),
      Root(3, "E:\\ü", true, day1),  // never updated since its add
      Root(4, "F:\\empty", true, day1, day2),
  };
  const std::map<int64_t, int64_t> counts = {{1, 12345}, {2, 1}, {3, 7}};  // 4 holds none
  EXPECT_EQ(RootsCommand::Listing(roots, counts, Day),
            (std::vector<std::string>{
                "C:\\src    12,345 files  updated day 2",
                "D:\\notes       1 file   interrupted: run `kest add \"D:\\notes\"` to finish",
                "E:\\ü           7 files  updated day 1",
                "F:\\empty       0 files  updated day 2",
            }));
}

TEST(RootsCommandTest, LocalTimeIsMinutePrecise) {
  // Whatever the zone, a time and the same time plus 59 seconds read alike
  // when the first is on a whole minute, and 24-hour text has its form.
  const UtcTime time = FromUnixMillis(1'700'000'040'000);  // a whole minute
  const std::string text = RootsCommand::LocalTime(time);
  EXPECT_EQ(text, RootsCommand::LocalTime(time + std::chrono::seconds(59)));
  EXPECT_NE(text, RootsCommand::LocalTime(time + std::chrono::seconds(60)));
  ASSERT_EQ(text.size(), 16u) << text;
  EXPECT_EQ(text.substr(0, 3), "202");
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[13], ':');
}

}  // namespace
}  // namespace Kest::Cli
