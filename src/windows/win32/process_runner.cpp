#include <windows.h>

#include "windows/interop/unique_handle.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/process_runner.h"
#include "windows/system_error.h"

namespace Kest::Windows {

using Interop::ToUtf8;
using Interop::ToWide;
using Interop::UniqueHandle;

namespace {

[[noreturn]] void FailToStart(const std::string& program) {
  int code = SystemError::LastCode();
  throw SystemError(code, "cannot start " + program + ": " + SystemError::Describe(code));
}

// A pipe whose write end the child inherits.
struct Pipe {
  UniqueHandle Read;
  UniqueHandle Write;
};

void OpenPipe(Pipe& pipe, const std::string& program) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) FailToStart(program);
  pipe.Read.Reset(read);
  pipe.Write.Reset(write);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
}

// Moves what the pipe holds now into bytes without blocking; false once
// the pipe is closed at the other end and empty.
bool Drain(HANDLE pipe, std::string& bytes) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    size_t size = bytes.size();
    bytes.resize(size + available);
    DWORD got = 0;
    if (!ReadFile(pipe, bytes.data() + size, available, &got, nullptr)) got = 0;
    bytes.resize(size + got);
  }
}

// The bytes a console program writes are in the OEM code page.
std::string ConsoleText(const std::string& bytes) {
  if (bytes.empty()) return bytes;
  int length =
      MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  return ToUtf8(text);
}

}  // namespace

ProcessResult ProcessRunner::Run(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  Pipe output;
  Pipe error;
  OpenPipe(output, program);
  OpenPipe(error, program);

  std::string command_line = QuoteArgument(program);
  for (const std::string& argument : arguments) command_line += " " + QuoteArgument(argument);
  std::wstring wide_command_line = ToWide(command_line);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output.Write.Get();
  startup.hStdError = error.Write.Get();
  PROCESS_INFORMATION info{};
  // A windowless console of its own keeps the console's Ctrl+C and close
  // events from the program, and so does a process group of its own (which
  // also ignores Ctrl+C): the work it was started for is never cut in half.
  if (!CreateProcessW(ToWide(program).c_str(), wide_command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                      &info)) {
    FailToStart(program);
  }
  UniqueHandle process(info.hProcess);
  CloseHandle(info.hThread);
  output.Write.Reset(nullptr);
  error.Write.Reset(nullptr);

  // Both pipes are emptied in turn while the program runs, so neither can
  // fill up and stall it. Once it has ended, what it wrote is read and the
  // pipes are not waited on further: a process it started (Wine starts its
  // desktop process that way) may have inherited them and keep them open.
  std::string output_bytes;
  std::string error_bytes;
  bool ended = false;
  while (!ended) {
    ended = WaitForSingleObject(process.Get(), 10) == WAIT_OBJECT_0;
    bool output_open = Drain(output.Read.Get(), output_bytes);
    bool error_open = Drain(error.Read.Get(), error_bytes);
    if (!output_open && !error_open) {
      WaitForSingleObject(process.Get(), INFINITE);
      ended = true;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  ProcessResult result{ConsoleText(output_bytes), ConsoleText(error_bytes), static_cast<int>(code),
                       0, PathUtil::Name(program)};
  return result;
}

}  // namespace Kest::Windows
