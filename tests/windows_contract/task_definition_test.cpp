/*
 * Checks TaskDefinition, which writes and reads the Task Scheduler XML for a scheduled task. Text
 * builds the whole document from a description, command, arguments, repeat interval and start
 * time. Escape and Unescape convert XML special characters, and Element pulls out one tag's inner
 * text. ParseDuration reads the ISO 8601 durations used in the XML. QueryAnswer turns a tool's
 * query result into a ScheduledTaskInfo, nullopt or an error.
 */
#include "windows/task_definition.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "base/errors.h"

namespace Kest::Windows {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Splits on LF only, so a CR before it would stay part of the line; getline gives no empty entry
// after a final LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(ScheduledTaskDefinition, EveryLineAsTheTaskSchedulerReadsIt) {
  const std::string text =
      TaskDefinition::Text("Keeps <it> & \"that\" 'up'", "C:\\a&b\\kest.exe", "update --scheduled",
                           minutes(1440), "2026-03-01T14:05:09");
  // Text passes values through Escape: &, <, > and double quotes become entities, while the
  // apostrophe stays as it is, in the description and the command alike.
  const std::vector<std::string> expected = {
      R"(<?xml version="1.0" encoding="UTF-16"?>)",
      R"(<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">)",
      "  <RegistrationInfo>",
      "    <Description>Keeps &lt;it&gt; &amp; &quot;that&quot; 'up'</Description>",
      "  </RegistrationInfo>",
      "  <Triggers>",
      "    <TimeTrigger>",
      "      <Repetition>",
      "        <Interval>PT1440M</Interval>",
      "        <StopAtDurationEnd>false</StopAtDurationEnd>",
      "      </Repetition>",
      "      <StartBoundary>2026-03-01T14:05:09</StartBoundary>",
      "      <Enabled>true</Enabled>",
      "    </TimeTrigger>",
      "  </Triggers>",
      "  <Principals>",
      "    <!-- The current user, only while logged on: no password stored, no elevation. -->",
      R"(    <Principal id="Author">)",
      "      <LogonType>InteractiveToken</LogonType>",
      "      <RunLevel>LeastPrivilege</RunLevel>",
      "    </Principal>",
      "  </Principals>",
      "  <Settings>",
      "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
      "    <StartWhenAvailable>true</StartWhenAvailable>",
      "    <ExecutionTimeLimit>PT1H</ExecutionTimeLimit>",
      "    <Enabled>true</Enabled>",
      "    <Priority>7</Priority>",
      "  </Settings>",
      R"(  <Actions Context="Author">)",
      "    <Exec>",
      "      <Command>C:\\a&amp;b\\kest.exe</Command>",
      "      <Arguments>update --scheduled</Arguments>",
      "    </Exec>",
      "  </Actions>",
      "</Task>",
  };
  EXPECT_EQ(Lines(text), expected);
  // Lines end in LF alone, and there is no line end after the closing </Task>.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '>');
}

TEST(ScheduledTaskDefinition, IntervalInWholeMinutesWithTheFractionCut) {
  // Only whole minutes are written: 90 seconds become PT1M with the 30 seconds cut, and one hour
  // becomes PT60M.
  for (auto [interval, written] :
       {std::pair{seconds(90), "PT1M"}, {minutes(15), "PT15M"}, {hours(1), "PT60M"}}) {
    std::string text = TaskDefinition::Text("d", "c", "a", interval, "t");
    EXPECT_EQ(TaskDefinition::Element(text, "Interval"), std::string(written));
  }
}

TEST(ScheduledTaskDefinition, EscapedTextReadsBackUnchanged) {
  const std::string tricky = "a & b < c > d \"e\" 'f' &amp;";
  // Text that already holds &amp; checks that escaping and unescaping are exact inverses: &
  // becomes &amp;amp; and comes back as &amp;.
  std::string text = TaskDefinition::Text(tricky, tricky, tricky, minutes(5), "t");
  // An exit code of 0 with the document as output is read back. PT5M parses to five minutes, and
  // Enabled comes out true from the written document.
  ScheduledTaskInfo info = *TaskDefinition::QueryAnswer("n", {text, "", 0, 0, "schtasks.exe"});
  EXPECT_EQ(info.Command, tricky);
  EXPECT_EQ(info.Arguments, tricky);
  EXPECT_EQ(info.Interval, minutes(5));
  EXPECT_TRUE(info.Enabled);
}

TEST(ScheduledTaskXml, ElementTakesTheFirstPlainTagsInnerTextAsItStands) {
  // The first <b> wins, and its inner text is returned raw, with spaces and entities kept.
  EXPECT_EQ(TaskDefinition::Element("<a><b> x &amp; </b><b>2</b></a>", "b"), " x &amp; ");
  EXPECT_EQ(TaskDefinition::Element("<b></b>", "b"), "");
  // An unclosed tag, a tag with attributes, a self-closing tag and a closing tag before the
  // opening one each give nullopt.
  EXPECT_EQ(TaskDefinition::Element("<b>open", "b"), std::nullopt);
  EXPECT_EQ(TaskDefinition::Element("<b x=\"1\">v</b>", "b"), std::nullopt);
  EXPECT_EQ(TaskDefinition::Element("<b/>", "b"), std::nullopt);
  EXPECT_EQ(TaskDefinition::Element("</b>v<b>", "b"), std::nullopt);
}

TEST(ScheduledTaskXml, EscapeAndUnescape) {
  // Escape leaves the apostrophe as it is and escapes & even where it starts an entity.
  EXPECT_EQ(TaskDefinition::Escape("&<>\"'"), "&amp;&lt;&gt;&quot;'");
  EXPECT_EQ(TaskDefinition::Escape("&lt;"), "&amp;lt;");
  EXPECT_EQ(TaskDefinition::Unescape(std::nullopt), std::nullopt);
  // Unescape also knows &apos;. It replaces in a single pass, so &amp;lt; gives &lt;, and it
  // leaves numeric references untouched.
  EXPECT_EQ(TaskDefinition::Unescape("&lt;&gt;&quot;&apos;&amp;"), "<>\"'&");
  EXPECT_EQ(TaskDefinition::Unescape("&amp;lt;"), "&lt;");
  EXPECT_EQ(TaskDefinition::Unescape("&#60;"), "&#60;");
}

TEST(ScheduledTaskXml, ParseDuration) {
  struct Case {
    const char* text;
    std::optional<seconds> duration;
  };
  // Accepted: P, optional days, then T with hours, minutes and seconds, trimmed of spaces; a
  // trailing number with no unit is ignored, as PT1M5 shows. Refused: months, weeks, fractions, a
  // bare PT, empty text, days after T, hours before T, and lower case.
  const Case cases[] = {
      {"PT15M", minutes(15)},   {"PT1H", hours(1)},         {"PT1H30M", minutes(90)},
      {"P1D", hours(24)},       {"P1DT2H", hours(26)},      {" PT10S ", seconds(10)},
      {"PT1M5", minutes(1)},    {"PT1440M", minutes(1440)}, {"P1M", std::nullopt},
      {"PT1.5M", std::nullopt}, {"PT", std::nullopt},       {"", std::nullopt},
      {"P1W", std::nullopt},    {"PT1D", std::nullopt},     {"P1H", std::nullopt},
      {"pt5m", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TaskDefinition::ParseDuration(c.text), c.duration) << c.text;
  // A value too large to hold raises std::overflow_error rather than giving nullopt.
  EXPECT_THROW(TaskDefinition::ParseDuration("PT99999999999M"), std::overflow_error);
}

TEST(ScheduledTaskQuery, ReadsTheToolsAnswer) {
  const std::string task =
      "<Task><Triggers><Repetition><Interval>PT30M</Interval></Repetition></Triggers>";
  struct Case {
    std::string xml;
    bool enabled;
  };
  // Only the exact text false disables the task: False, a missing Enabled and a missing Settings
  // element all read as enabled. Command and Arguments are nullopt when absent.
  const Case cases[] = {
      {task + "<Settings><Enabled>false</Enabled></Settings></Task>", false},
      {task + "<Settings><Enabled>False</Enabled></Settings></Task>", true},
      {task + "<Settings><Priority>7</Priority></Settings></Task>", true},
      {task + "</Task>", true},
  };
  for (const Case& c : cases) {
    ScheduledTaskInfo info = *TaskDefinition::QueryAnswer("n", {c.xml, "", 0, 0, "schtasks.exe"});
    EXPECT_EQ(info, (ScheduledTaskInfo{c.enabled, minutes(30), std::nullopt, std::nullopt}))
        << c.xml;
  }
  // An interval that does not parse leaves Interval empty instead of failing the whole query.
  EXPECT_EQ(TaskDefinition::QueryAnswer(
                "n", {"<Task><Repetition><Interval>P1M</Interval></Repetition></Task>", "", 0, 0,
                      "schtasks.exe"})
                ->Interval,
            std::nullopt);
  // A nonzero exit code gives nullopt rather than an error.
  EXPECT_EQ(
      TaskDefinition::QueryAnswer(
          "n", {"", "ERROR: The system cannot find the file specified.", 1, 0, "schtasks.exe"}),
      std::nullopt);
  try {
    // Exit code 0 with output that holds no task definition raises InvalidOperationError naming
    // the task and the tool.
    TaskDefinition::QueryAnswer("Kest update", {"SUCCESS", "", 0, 0, "schtasks.exe"});
    FAIL() << "no error for an answer without a task";
  } catch (const Core::InvalidOperationError& error) {
    EXPECT_STREQ(error.what(),
                 "cannot read the scheduled task 'Kest update': schtasks.exe gave no task "
                 "definition");
  }
}

}  // namespace
}  // namespace Kest::Windows
