#pragma once
// The Task Scheduler's XML definition of the task that ScheduledTask keeps on
// Windows, as text, and the reading of schtasks's answer back into a task's
// settings. Portable, so both lanes test it; only the Windows program uses it.

#include <optional>
#include <string>
#include <string_view>

#include "windows/process_runner.h"
#include "windows/scheduled_task.h"

namespace Kest::Windows {

class TaskDefinition {
 public:
  using Duration = ScheduledTask::Duration;

  TaskDefinition() = delete;

  // The task definition, one line feed between lines and none after the
  // last. The description, command and arguments are escaped here; the
  // interval is written in whole minutes (fraction cut off); start_boundary
  // is a local time "yyyy-MM-ddTHH:mm:ss".
  static std::string Text(std::string_view description, std::string_view command,
                          std::string_view arguments, Duration interval,
                          std::string_view start_boundary);

  // Query's reading of schtasks's answer: none after a non-zero exit, the
  // settings read from the XML otherwise. InvalidOperationError "cannot read
  // the scheduled task '<name>': schtasks.exe gave no task definition" when
  // the answer holds none.
  static std::optional<ScheduledTaskInfo> QueryAnswer(const std::string& name,
                                                      const ProcessResult& result);

  // The inner text of the first <name>...</name> in xml, as it stands; none
  // without both tags. Attributes, self-closing tags and nesting of the
  // same name are not recognised.
  static std::optional<std::string> Element(std::string_view xml, std::string_view name);
  // Text to XML character content: & < > and the double quote; apostrophes stay.
  static std::string Escape(std::string_view text);
  // The five named entities back to text, &amp; last; numeric references stay.
  static std::optional<std::string> Unescape(const std::optional<std::string>& text);
  // The ISO 8601 durations the Task Scheduler writes: days before "T",
  // hours, minutes and seconds after it ("PT15M", "P1DT2H"); none for years,
  // months, weeks, fractions or a text without a unit. std::overflow_error
  // beyond the range of durations.
  static std::optional<Duration> ParseDuration(std::string_view text);
};

}  // namespace Kest::Windows
