// The scheduled task through schtasks.exe and an XML task definition.

#include "windows/scheduled_task.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "base/errors.h"
#include "windows/environment.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/task_definition.h"

namespace Kest::Windows {

namespace {

// Builds the full path in the system folder so the call does not depend on a PATH search; an
// unknown system folder is an InvalidOperationError.
std::string Schtasks() {
  std::optional<std::string> system = Environment::SystemFolder();
  if (!system) throw Core::InvalidOperationError("cannot start schtasks.exe");
  return PathUtil::Join(*system, "schtasks.exe");
}

// The local time one interval from now, as the definition's start boundary.
std::string StartBoundary(ScheduledTask::Duration interval) {
  // interval.count() is added straight to the current time_t, and the sum is then broken down in
  // local time.
  std::time_t start = std::time(nullptr) + static_cast<std::time_t>(interval.count());
  std::tm local{};
  localtime_s(&local, &start);
  char text[32];
  // The pattern always yields 19 characters with no zone suffix, well inside the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// "kest-task-" and 32 random hexadecimal digits, like a GUID without its hyphens.
std::string TemporaryDefinitionPath() {
  wchar_t folder[MAX_PATH + 1];
  // GetTempPathW returns 0 on failure and the needed size when the buffer is too small; both cases
  // throw, so folder is read only when it holds exactly length characters.
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    int code = SystemError::LastCode();
    throw SystemError(code, "cannot find the temporary folder: " + SystemError::Describe(code));
  }
  std::random_device random;
  std::string name = "kest-task-";
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    name += part;
  }
  return PathUtil::Join(Interop::ToUtf8(std::wstring_view(folder, length)), name + ".xml");
}

// UTF-16 little-endian with its byte-order mark, as schtasks reads it.
void WriteDefinition(const std::string& path, const std::string& definition) {
  // U+FEFF goes first, and since wchar_t is a 16-bit little-endian unit on Windows, writing the
  // string's memory as is gives the required encoding.
  std::wstring text = L"\xFEFF" + Interop::ToWide(definition);
  HANDLE file = CreateFileW(Interop::ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    int code = SystemError::LastCode();
    throw SystemError(code, "cannot write " + path + ": " + SystemError::Describe(code));
  }
  // The size is in bytes: 100 characters of definition plus the mark write 202 bytes.
  DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  DWORD written = 0;
  BOOL wrote = WriteFile(file, text.data(), size, &written, nullptr);
  // The code is taken before CloseHandle, which could replace the thread's last error.
  int code = SystemError::LastCode();
  CloseHandle(file);
  // A short write also throws, with whatever code WriteFile left.
  if (!wrote || written != size) {
    throw SystemError(code, "cannot write " + path + ": " + SystemError::Describe(code));
  }
}

}  // namespace

const char* const ScheduledTask::Kind = "a Windows scheduled task";

// Every schtasks command goes through ProcessRunner::Run, which returns the output and exit code
// without judging them; Check or TaskDefinition::QueryAnswer does that.
ProcessResult ScheduledTask::Run(const std::vector<std::string>& arguments) {
  return ProcessRunner::Run(Schtasks(), arguments);
}

std::optional<ScheduledTaskInfo> ScheduledTask::Query(const std::string& name) {
  // /XML asks schtasks to print the task's definition, which QueryAnswer turns into task info or
  // nullopt.
  return TaskDefinition::QueryAnswer(name, Run({"/Query", "/TN", name, "/XML"}));
}

// Writes the definition to a fresh temporary file, has schtasks create the task from it with /F so
// a task of the same name is replaced, and deletes the file whether or not creation worked.
void ScheduledTask::Register(const std::string& name, const std::string& description,
                             const std::string& command, const std::string& arguments,
                             Duration interval, const Variables& /*environment*/) {
  const std::string definition =
      TaskDefinition::Text(description, command, arguments, interval, StartBoundary(interval));
  const std::string path = TemporaryDefinitionPath();
  // The wide path is built before the try so the cleanup in the catch needs no conversion that
  // could itself throw.
  const std::wstring wide_path = Interop::ToWide(path);
  try {
    WriteDefinition(path, definition);
    Check(Run({"/Create", "/TN", name, "/XML", path, "/F"}),
          "cannot create the scheduled task '" + name + "'");
  } catch (...) {
    // The delete result is ignored so the original exception, not a cleanup failure, reaches the
    // caller.
    DeleteFileW(wide_path.c_str());
    throw;
  }
  DeleteFileW(wide_path.c_str());
}

// A missing task gives false without running /Delete; when the task exists, a failed delete throws
// through Check.
bool ScheduledTask::Delete(const std::string& name) {
  if (!Query(name)) return false;
  Check(Run({"/Delete", "/TN", name, "/F"}), "cannot delete the scheduled task '" + name + "'");
  return true;
}

// Always nullopt: whether the task runs is never answered on this platform.
std::optional<bool> ScheduledTask::Running(const std::string& /*name*/) { return std::nullopt; }

// The verb serves only the error message, e.g. "cannot disable the scheduled task 'x'".
void ScheduledTask::SetEnabled(const std::string& name, bool enabled) {
  const std::string verb = enabled ? "enable" : "disable";
  Check(Run({"/Change", "/TN", name, enabled ? "/ENABLE" : "/DISABLE"}),
        "cannot " + verb + " the scheduled task '" + name + "'");
}

}  // namespace Kest::Windows
