#pragma once
// The systemd user units that stand for a scheduled task on POSIX, as text:
// "<unit>.service" runs the program once (Type=oneshot, so a start while a
// run is going is not repeated; stopped after one hour) and "<unit>.timer"
// starts it one interval after the timer starts, then one interval after
// each run began. Also the reading of systemctl's answers and of the unit
// files back into a task's settings. Portable, so both lanes test it.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kest::Windows {

class SystemdUnits {
 public:
  SystemdUnits() = delete;

  // The task name as a unit name without its suffix, one a user can type:
  // ASCII letters in lower case, digits and "_" stay, every run of other
  // bytes becomes one "-". "Kest update" gives "kest-update".
  static std::string UnitName(std::string_view task_name);

  // The service unit. systemd refuses quotes and backslashes in the program
  // name and never undoes "$$" there, so the program is started by /bin/sh
  // from an argument, where every character can be written. The arguments
  // are the rest of the command line in systemd's syntax; "%" and "$" are
  // written so that systemd takes them literally. Each variable becomes one
  // Environment= line.
  using Variables = std::vector<std::pair<std::string, std::string>>;
  static std::string ServiceText(std::string_view description, std::string_view command,
                                 std::string_view arguments, const Variables& environment = {});
  // The timer unit, wanted by timers.target.
  static std::string TimerText(std::string_view description, std::chrono::seconds interval);

  // The program and the arguments of a service unit's ExecStart line, as
  // ServiceText was given them (also from a line without the /bin/sh
  // launcher); none without that line.
  struct Exec {
    std::string Command;
    std::string Arguments;
  };
  static std::optional<Exec> ReadExec(std::string_view service_text);
  // The repetition interval of a timer unit (its OnUnitActiveSec); none when
  // it is missing or unreadable.
  static std::optional<std::chrono::seconds> ReadInterval(std::string_view timer_text);

  // The "Key=value" lines of `systemctl show`.
  static std::map<std::string, std::string> ParseProperties(std::string_view show_output);
  // A systemd time span ("15min", "90s", "1h 30min", "2d"; a bare number is
  // seconds), in whole seconds with any fraction cut off; none when it does
  // not parse.
  static std::optional<std::chrono::seconds> ParseTimeSpan(std::string_view text);
};

}  // namespace Kest::Windows
