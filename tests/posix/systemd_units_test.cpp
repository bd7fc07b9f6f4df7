/*
 * Checks the text that SystemdUnits writes for a scheduled service and its timer, and that its
 * readers give back what was written. Names and values pass through escaping in both directions.
 * Every "%" is doubled, and every "$" becomes "$$". The command path reaches the shell as a
 * positional argument rather than as code. The readers are also fed hand-written or malformed
 * input, and they must reject it rather than guess.
 */
#include "posix/systemd_units.h"

#include <gtest/gtest.h>

namespace Kest::Windows {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Lower-cased, and each run of characters outside letters, digits, "-" and "_" becomes one "-".
// For example, "it's \"q\"" gives "it-s-q-", since the space and quote after "s" collapse. A
// two-byte UTF-8 letter plus a space in "caf\xc3\xa9 2" likewise turn into a single dash. A
// leading dot and a trailing dash are kept as dashes.
TEST(SystemdUnits, UnitNamesAreOnesAUserCanType) {
  const std::pair<const char*, const char*> cases[] = {
      {"Kest update", "kest-update"},
      {"kest-test", "kest-test"},
      {"a/b", "a-b"},
      {".hidden", "-hidden"},
      {"a.b:c_d", "a-b-c_d"},
      {"it's \"q\"", "it-s-q-"},
      {"caf\xc3\xa9 2", "caf-2"},
      {"back\\slash  \t x", "back-slash-x"},
  };
  for (auto [name, unit] : cases) EXPECT_EQ(SystemdUnits::UnitName(name), unit) << name;
}

TEST(SystemdUnits, ServiceRunsOnceAtATimeAndStopsAfterAnHour) {
  // The program is handed to /bin/sh as $0, so a path with spaces or quotes is never parsed as
  // shell code. The "$" of $0 and $@ is doubled so systemd leaves it for the shell.
  EXPECT_EQ(SystemdUnits::ServiceText(
                "Keeps the Kest index up to date (kest schedule). Results: kest log",
                "/home/u/.local/lib/kest/kest", "update --scheduled",
                {{"KEST_INDEX", "/home/u/100% \"mine\"/index.db"}}),
            "[Unit]\n"
            "Description=Keeps the Kest index up to date (kest schedule). Results: kest log\n"
            "\n"
            "[Service]\n"
            "# One run at a time: a start while a run is going is not repeated.\n"
            "Type=oneshot\n"
            "Environment=\"KEST_INDEX=/home/u/100%% \\\"mine\\\"/index.db\"\n"
            "ExecStart=/bin/sh -c 'exec \"$$0\" \"$$@\"' \"/home/u/.local/lib/kest/kest\" update "
            "--scheduled\n"
            "TimeoutStartSec=1h\n");
}

TEST(SystemdUnits, TimerFirstFiresOneIntervalAfterItStarts) {
  // Fifteen minutes is written in systemd's "min" unit, and "%" in the description is doubled like
  // in the service.
  EXPECT_EQ(SystemdUnits::TimerText("100% d", minutes(15)),
            "[Unit]\n"
            "Description=100%% d\n"
            "\n"
            "[Timer]\n"
            "# First one interval after the timer starts, then one interval after each run began.\n"
            "OnActiveSec=15min\n"
            "OnUnitActiveSec=15min\n"
            "AccuracySec=1s\n"
            "\n"
            "[Install]\n"
            "WantedBy=timers.target\n");
  // ReadInterval takes the span back from OnUnitActiveSec. A day written in minutes must survive
  // the round trip.
  EXPECT_EQ(SystemdUnits::ReadInterval(SystemdUnits::TimerText("d", seconds(90))), seconds(90));
  EXPECT_EQ(SystemdUnits::ReadInterval(SystemdUnits::TimerText("d", minutes(1440))), minutes(1440));
}

TEST(SystemdUnits, ExecLineReadsBackWhatWasWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/.local/lib/kest/kest", "update --scheduled"},
      {"/home/o'brien \"x\"/100% $HOME\\kest", "a %n $X"},
      {"/tmp/line\nbreak\ttab", ""},
  };
  for (auto [command, arguments] : cases) {
    // Each case goes through the full write-then-read cycle. The last case's command holds a line
    // break and a tab.
    auto exec = SystemdUnits::ReadExec(SystemdUnits::ServiceText("d", command, arguments));
    ASSERT_TRUE(exec) << command;
    EXPECT_EQ(exec->Command, command);
    EXPECT_EQ(exec->Arguments, arguments);
  }
  // Arguments are not quoted, only escaped. "$X" must reach the shell as $X, while the path's "%$"
  // sits inside its double quotes as "%%$$".
  EXPECT_NE(SystemdUnits::ServiceText("d", "/k %$", "$X").find("' \"/k %%$$\" $$X\n"),
            std::string::npos);
  // A plain ExecStart without the sh wrapper is also read, with surrounding spaces dropped and the
  // first word taken as the command.
  auto bare = SystemdUnits::ReadExec("[Service]\n  ExecStart=/usr/bin/kest  update  \n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Command, "/usr/bin/kest");
  EXPECT_EQ(bare->Arguments, "update");
  // Only ExecStart counts, and only OnUnitActiveSec gives an interval. A unit with just the others
  // reads as nothing.
  EXPECT_FALSE(SystemdUnits::ReadExec("[Service]\nExecStartPre=/bin/true\n"));
  EXPECT_FALSE(SystemdUnits::ReadInterval("[Timer]\nOnActiveSec=5min\n"));
}

TEST(SystemdUnits, ParsesSystemctlShow) {
  // Each line is split at its first "=". A trailing CR is dropped, and lines with no "=" or an
  // empty name are skipped.
  auto properties =
      SystemdUnits::ParseProperties("LoadState=loaded\nUnitFileState=\r\nJunk\n=x\nA=b=c\n");
  EXPECT_EQ(properties, (std::map<std::string, std::string>{
                            {"LoadState", "loaded"}, {"UnitFileState", ""}, {"A", "b=c"}}));
}

TEST(SystemdUnits, ParsesTimeSpans) {
  struct Case {
    const char* text;
    std::optional<seconds> span;
  };
  // Units can be glued together or spaced, fractions are allowed, and anything under a second
  // truncates to zero. An empty text, a unit without a number, an unknown unit, a doubled point or
  // a sign all give nullopt.
  const Case cases[] = {
      {"15min", minutes(15)},  {"90s", seconds(90)},  {"1h 30min", minutes(90)},
      {"1h30m", minutes(90)},  {"2d", hours(48)},     {" 45 ", seconds(45)},
      {"1.5min", seconds(90)}, {"1w", hours(168)},    {"500ms", seconds(0)},
      {"", std::nullopt},      {"min", std::nullopt}, {"5 parsecs", std::nullopt},
      {"1..2s", std::nullopt}, {"-5s", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemdUnits::ParseTimeSpan(c.text), c.span) << c.text;
}

}  // namespace
}  // namespace Kest::Windows
