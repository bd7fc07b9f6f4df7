/*
 * Windows versions of the test helpers: scoped environment variables, the path of a helper
 * program, a child process that talks over pipes, hidden files, file links, and a file held open
 * against deletion. ChildProcess keeps its handles in a Handles record. CloseInputAndWait closes
 * the child's input and caches the exit code, so the destructor waits only when no wait has
 * happened. ReadLine keeps unread output in pending between calls. Strings cross the API as UTF-16
 * through ToWide and come back through ToUtf8.
 */
#include <windows.h>

#include <stdexcept>
#include <utility>

#include "support/platform.h"
#include "windows/interop/wide.h"
#include "windows/process_runner.h"

namespace Kest::Testing {

using Windows::Interop::ToUtf8;
using Windows::Interop::ToWide;

namespace {

std::optional<std::string> ReadVariable(const std::string& name) {
  std::wstring wide = ToWide(name);
  // With no buffer, the call returns the length needed including the terminating zero, or 0 when
  // the variable is not set.
  DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // The second call returns the length without the terminator, so the resize drops the trailing
  // zero.
  value.resize(length);
  return ToUtf8(value);
}

void Fail(const char* what) {
  // The error code is read right after the failing call, before anything else can reset it.
  throw std::runtime_error(std::string(what) + " failed with " + std::to_string(GetLastError()));
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), earlier_(ReadVariable(name_)) {
  // A null value pointer deletes the variable, so nullopt means the variable is unset for the
  // object's lifetime.
  SetEnvironmentVariableW(ToWide(name_).c_str(), value ? ToWide(*value).c_str() : nullptr);
}

ScopedEnvironment::~ScopedEnvironment() {
  // Restores the earlier value, or deletes the variable if it had none.
  SetEnvironmentVariableW(ToWide(name_).c_str(), earlier_ ? ToWide(*earlier_).c_str() : nullptr);
}

std::string TestProgramPath(const std::string& name) {
  auto folder = ReadVariable("KEST_TEST_PROGRAMS");
  if (!folder) throw std::runtime_error("KEST_TEST_PROGRAMS is not set");
  // For example, the name "probe" with the folder C:\t gives C:\t\probe.exe.
  return *folder + "\\" + name + ".exe";
}

struct ChildProcess::Handles {
  HANDLE process = nullptr;
  HANDLE input = nullptr;   // the child's standard input, our end
  HANDLE output = nullptr;  // the child's standard output, our end
  // Output read beyond the last line returned, kept for the next ReadLine.
  std::string pending;
  // Set once the child has been waited for. Later calls return this value instead of waiting
  // again.
  std::optional<int> exit_code;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : handles_(std::make_unique<Handles>()) {
  // Both pipes are created inheritable, so the child can receive its ends of them.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_input = nullptr;
  HANDLE child_output = nullptr;
  if (!CreatePipe(&child_input, &handles_->input, &inherit, 0)) Fail("CreatePipe");
  if (!CreatePipe(&handles_->output, &child_output, &inherit, 0)) Fail("CreatePipe");
  // Our own ends must not be inherited. A child that held the write end of its input pipe would
  // never see end of input when we close ours.
  SetHandleInformation(handles_->input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(handles_->output, HANDLE_FLAG_INHERIT, 0);

  // The command line repeats the program as its first word, and each word is quoted by the
  // runner's rules.
  std::string quoted = Windows::ProcessRunner::QuoteArgument(program);
  for (const std::string& argument : arguments)
    quoted += " " + Windows::ProcessRunner::QuoteArgument(argument);
  // CreateProcessW needs a writable command-line buffer, so a wide string's own data is passed to
  // it.
  std::wstring command_line = ToWide(quoted);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  // The child writes its errors to the test process's own standard error.
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(ToWide(program).c_str(), command_line.data(), nullptr, nullptr,
                                TRUE, 0, nullptr, nullptr, &startup, &info);
  // Our copies of the child's ends are closed whether or not the child started. Otherwise reads
  // would never see end of output after the child exits.
  CloseHandle(child_input);
  CloseHandle(child_output);
  if (!started) {
    CloseHandle(handles_->input);
    CloseHandle(handles_->output);
    handles_->input = handles_->output = nullptr;
    Fail("CreateProcessW");
  }
  // The thread handle is not used, so it is closed at once.
  CloseHandle(info.hThread);
  handles_->process = info.hProcess;
}

ChildProcess::~ChildProcess() {
  // A child that has not been waited for gets its input closed and is then waited for, so the
  // process handle is not closed while the child still runs.
  if (handles_->process != nullptr && !handles_->exit_code) CloseInputAndWait();
  if (handles_->output != nullptr) CloseHandle(handles_->output);
  if (handles_->process != nullptr) CloseHandle(handles_->process);
}

std::optional<std::string> ChildProcess::ReadLine() {
  std::string& pending = handles_->pending;
  for (;;) {
    // A complete line in the buffer is returned before anything more is read. For example, with
    // pending "a\r\nb" the call returns "a" and keeps "b".
    if (size_t end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // A CR before the LF is dropped, so CRLF and LF endings give the same line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char buffer[256];
    DWORD got = 0;
    // A failed or empty read means the child has closed its output. The unterminated rest is
    // returned once, and after that the call returns nullopt.
    if (!ReadFile(handles_->output, buffer, sizeof buffer, &got, nullptr) || got == 0) {
      if (pending.empty()) return std::nullopt;
      return std::exchange(pending, std::string());
    }
    pending.append(buffer, got);
  }
}

int ChildProcess::CloseInputAndWait() {
  if (handles_->exit_code) return *handles_->exit_code;
  // Input is closed before the wait so that a child reading to end of input can finish. Waiting
  // first would hang such a child.
  if (handles_->input != nullptr) CloseHandle(std::exchange(handles_->input, nullptr));
  WaitForSingleObject(handles_->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(handles_->process, &code);
  handles_->exit_code = static_cast<int>(code);
  return *handles_->exit_code;
}

std::string MakeHidden(const std::string& path) {
  std::wstring wide = ToWide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    throw std::runtime_error("cannot hide " + path);
  }
  return path;
}

// Returns false instead of throwing, so a caller can skip where links cannot be created.
bool MakeFileLink(const std::string& target, const std::string& link) {
  return CreateSymbolicLinkW(ToWide(link).c_str(), ToWide(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

}  // namespace Kest::Testing

namespace Kest::Testing {

UndeletableFile::UndeletableFile(std::string path) : path_(std::move(path)) {
  // Others may read it, but neither write nor delete it.
  HANDLE file = CreateFileW(ToWide(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // If the open fails, for example because the file is missing, held_ stays false and the
  // destructor has no handle to close.
  if (file != INVALID_HANDLE_VALUE) {
    handle_ = file;
    held_ = true;
  }
}

UndeletableFile::~UndeletableFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace Kest::Testing
