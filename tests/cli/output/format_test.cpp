/*
 * Pins the text Format gives counts, byte sizes and durations. Counts get thousands separators and
 * plurals. Sizes use binary units, with one decimal for KB and MB and two for GB. Durations show
 * as milliseconds, seconds with one decimal, or minutes and seconds.
 */
#include "cli/output/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Kest::Cli::Output {
namespace {

using namespace std::chrono_literals;

TEST(Format, Count) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {-1234, "-1,234"},
      {-999, "-999"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  // The int64 minimum's magnitude does not fit in int64, so negating it would overflow. The case
  // proves the digits come out anyway.
  for (const auto& [n, text] : cases) EXPECT_EQ(Format::Count(n), text) << n;
  EXPECT_EQ(Format::Count(1, "file"), "1 file");
  EXPECT_EQ(Format::Count(0, "file"), "0 files");
  EXPECT_EQ(Format::Count(1000, "file"), "1,000 files");
  // Only exactly 1 takes the singular, so -1 is plural.
  EXPECT_EQ(Format::Count(-1, "file"), "-1 files");
}

TEST(Format, Bytes) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {-5, "-5 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1075, "1.0 KB"},        // 1.0498...
      {1076, "1.1 KB"},        // 1.0507...
      {1126, "1.1 KB"},        // 1.0996...
      {1280, "1.3 KB"},        // 1.25 exactly: half away from zero
      {1048575, "1024.0 KB"},  // just below the threshold shows the next unit's worth
      {1048576, "1.0 MB"},
      {43'200'000, "41.2 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.00 GB"},
      {1207959552, "1.13 GB"},  // 1.125 exactly: half away from zero
      {1610612736, "1.50 GB"},
      {std::numeric_limits<std::int64_t>::max(), "8589934592.00 GB"},
  };
  // Units step at 1,024, 1,024² and 1,024³. For example, 1,280 / 1,024 = 1.25 rounds half away
  // from zero to 1.3. 1,048,575 / 1,024 = 1023.999 rounds to "1024.0 KB" rather than moving up to
  // MB.
  for (const auto& [n, text] : cases) EXPECT_EQ(Format::Bytes(n), text) << n;
}

TEST(Format, Duration) {
  const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
      {0ns, "0 ms"},
      {999'999us, "999 ms"},
      {500ms, "500 ms"},
      {-1500us, "-1 ms"},
      {1s, "1.0s"},
      {6300ms, "6.3s"},
      {1250ms, "1.3s"},
      {59'940ms, "59.9s"},
      {59'950ms, "60.0s"},
      {60s, "1m 00s"},
      {61'500ms, "1m 01s"},
      {65s, "1m 05s"},
      {1h, "60m 00s"},
      {125min + 59'999ms, "125m 59s"},
      {std::chrono::nanoseconds::max(), "153722867m 16s"},
  };
  // Below a second the value truncates to whole ms: 999,999 µs gives 999 ms and -1.5 ms gives -1
  // ms. Seconds round to one decimal, so 59.95 s shows "60.0s" without switching to minutes.
  // Minutes truncate the seconds, so 61.5 s gives "1m 01s".
  for (const auto& [t, text] : cases) EXPECT_EQ(Format::Duration(t), text) << t.count();
}

}  // namespace
}  // namespace Kest::Cli::Output
