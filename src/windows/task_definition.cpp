/*
 * Builds the XML that registers the repeating task and reads schtasks's XML answer back into a
 * ScheduledTaskInfo. Text fills a fixed template and escapes the caller's strings. QueryAnswer
 * finds elements with Element, which is a plain tag search. It unescapes command and arguments
 * with Unescape and turns the repetition interval into a Duration with ParseDuration. Escape and
 * Unescape both go through ReplaceAll.
 */
#include "windows/task_definition.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "base/errors.h"
#include "windows/blank_trim.h"

namespace Kest::Windows {

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains what it replaces is
  // not scanned again: with & to &amp;, "a&b" becomes "a&amp;b" and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::optional<ScheduledTaskInfo> TaskDefinition::QueryAnswer(const std::string& name,
                                                             const ProcessResult& result) {
  if (result.ExitCode != 0) return std::nullopt;
  const std::string& xml = result.Output;
  if (xml.find("<Task") == std::string::npos) {
    throw Core::InvalidOperationError("cannot read the scheduled task '" + name +
                                      "': schtasks.exe gave no task definition");
  }
  // Enabled is read inside Settings, not from the whole answer, because the trigger holds an
  // Enabled of its own, and in the order Text writes that one comes first.
  std::optional<std::string> settings = Element(xml, "Settings");
  std::optional<std::string> repetition = Element(xml, "Repetition");
  // Without a Repetition element the search runs on an empty text and gives none, so Interval is
  // not assigned.
  std::optional<std::string> interval = Element(repetition.value_or(""), "Interval");
  std::optional<std::string> exec = Element(xml, "Exec");

  ScheduledTaskInfo info;
  // Only the exact text "false" disables: the Task Scheduler writes no other.
  info.Enabled = !settings || Element(*settings, "Enabled") != "false";
  if (interval) info.Interval = ParseDuration(*interval);
  if (exec) {
    info.Command = Unescape(Element(*exec, "Command"));
    info.Arguments = Unescape(Element(*exec, "Arguments"));
  }
  return info;
}

std::string TaskDefinition::Text(std::string_view description, std::string_view command,
                                 std::string_view arguments, Duration interval,
                                 std::string_view start_boundary) {
  // duration_cast cuts toward zero: 90 seconds give "1", written as PT1M.
  const std::string minutes =
      std::to_string(std::chrono::duration_cast<std::chrono::minutes>(interval).count());
  const std::string lines[] = {
      R"(<?xml version="1.0" encoding="UTF-16"?>)",
      R"(<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">)",
      "  <RegistrationInfo>",
      "    <Description>" + Escape(description) + "</Description>",
      "  </RegistrationInfo>",
      "  <Triggers>",
      "    <TimeTrigger>",
      "      <Repetition>",
      "        <Interval>PT" + minutes + "M</Interval>",
      "        <StopAtDurationEnd>false</StopAtDurationEnd>",
      "      </Repetition>",
      "      <StartBoundary>" + std::string(start_boundary) + "</StartBoundary>",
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
      "      <Command>" + Escape(command) + "</Command>",
      "      <Arguments>" + Escape(arguments) + "</Arguments>",
      "    </Exec>",
      "  </Actions>",
      "</Task>",
  };
  std::string text;
  // A line feed goes before every line but the first, so the text ends without one.
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::optional<std::string> TaskDefinition::Element(std::string_view xml, std::string_view name) {
  // Only the bare tag matches, so "<Exec x="1">" is not found. The closing tag is searched from
  // the end of the opening one: Element("<a><b>x</b></a>", "b") gives "x".
  const std::string open = "<" + std::string(name) + ">";
  size_t start = xml.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  size_t end = xml.find("</" + std::string(name) + ">", start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(xml.substr(start, end - start));
}

std::string TaskDefinition::Escape(std::string_view text) {
  std::string escaped(text);
  // & goes first; done later it would turn the "&lt;" just produced into "&amp;lt;".
  ReplaceAll(escaped, "&", "&amp;");
  ReplaceAll(escaped, "<", "&lt;");
  ReplaceAll(escaped, ">", "&gt;");
  ReplaceAll(escaped, "\"", "&quot;");
  return escaped;
}

std::optional<std::string> TaskDefinition::Unescape(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string plain = *text;
  ReplaceAll(plain, "&lt;", "<");
  ReplaceAll(plain, "&gt;", ">");
  ReplaceAll(plain, "&quot;", "\"");
  ReplaceAll(plain, "&apos;", "'");
  // Last, so that "&amp;lt;" becomes "&lt;" and not "<".
  ReplaceAll(plain, "&amp;", "&");
  return plain;
}

std::optional<TaskDefinition::Duration> TaskDefinition::ParseDuration(std::string_view text) {
  using Limits = std::numeric_limits<std::int64_t>;
  std::int64_t total = 0;
  std::int64_t number = 0;
  bool in_time_part = false;
  bool any_unit = false;
  // Adds the pending number times the unit's seconds, checking beforehand that the sum stays
  // within int64, then clears the number for the next component.
  auto add = [&](std::int64_t unit_seconds) {
    if (number > (Limits::max() - total) / unit_seconds)
      throw std::overflow_error("duration out of range");
    total += number * unit_seconds;
    number = 0;
    any_unit = true;
  };
  // "P1DT2H": "1" then D adds 86400, T opens the time part, "2" then H adds 7200, 93600 in all; an
  // M before T, W, Y or a decimal point give none.
  for (char c : TrimBlanks(text)) {
    if (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      // Capping each number at the int32 range keeps number * 10 from overflowing int64 on the
      // next digit.
      if (number > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("duration out of range");
      }
    } else if (c == 'P') {
    } else if (c == 'T') {
      in_time_part = true;
    } else if (c == 'D' && !in_time_part) {
      add(86400);
    } else if (c == 'H' && in_time_part) {
      add(3600);
    } else if (c == 'M' && in_time_part) {
      add(60);
    } else if (c == 'S' && in_time_part) {
      add(1);
    } else {
      return std::nullopt;
    }
  }
  // Digits alone, "P" or "PT" name no unit and give none; total counts seconds.
  if (!any_unit) return std::nullopt;
  return Duration(total);
}

}  // namespace Kest::Windows
