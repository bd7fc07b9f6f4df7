#include "windows/scheduled_task.h"

#include "base/errors.h"
#include "windows/blank_trim.h"

namespace Kest::Windows {

namespace {

// The constant duration format: [-][d.]hh:mm:ss.
std::string DurationText(std::chrono::seconds duration) {
  long long total = duration.count();
  std::string text = total < 0 ? "-" : "";
  unsigned long long rest = total < 0 ? 0ULL - static_cast<unsigned long long>(total)
                                      : static_cast<unsigned long long>(total);
  auto two = [](unsigned long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (rest >= 86400) text += std::to_string(rest / 86400) + ".";
  rest %= 86400;
  return text + two(rest / 3600) + ":" + two(rest / 60 % 60) + ":" + two(rest % 60);
}

// A tool's answer on the one line a failure is: its lines, trimmed, in turn.
std::string OneLine(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view part = TrimBlanks(text.substr(0, end));
    if (!part.empty()) line.append(line.empty() ? "" : "; ").append(part);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return line;
}

}  // namespace

std::string ScheduledTaskInfo::ToString() const {
  return std::string("ScheduledTaskInfo { Enabled = ") + (Enabled ? "True" : "False") +
         ", Interval = " + (Interval ? DurationText(*Interval) : "") +
         ", Command = " + Command.value_or("") + ", Arguments = " + Arguments.value_or("") + " }";
}

std::string ScheduledTask::Check(const ProcessResult& result, const std::string& message) {
  if (result.ExitCode == 0) return result.Output;
  std::string text = OneLine(result.Error.empty() ? result.Output : result.Error);
  // A message always says why, also when the tool did not; what a tool
  // ended by a signal wrote tells only how far it got.
  throw Core::InvalidOperationError(
      message + ": " + (text.empty() || result.Signal != 0 ? result.Ending() : text));
}

}  // namespace Kest::Windows
