/*
 * Runs a program on Windows with standard output and error on two pipes whose write ends the child
 * inherits, reads both to their ends and returns them with the exit code.
 */
#include "windows/process_runner.h"

#include <windows.h>

#include <thread>

#include "windows/interop/unique_handle.h"
#include "windows/interop/wide.h"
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
  // Only the write end stays inheritable, so the child gets no copy of the read end.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
}

// The bytes a console program writes are in the OEM code page.
std::string ReadToEnd(HANDLE handle) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  if (bytes.empty()) return bytes;
  // The first call only measures the UTF-16 length; the second converts into a buffer of that
  // size.
  int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return ToUtf8(text);
}

}  // namespace

ProcessResult ProcessRunner::Run(const std::string& program, const std::vector<std::string>& arguments) {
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
  // With the program passed as the application name, CreateProcessW does not search PATH for it.
  if (!CreateProcessW(ToWide(program).c_str(), wide_command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    FailToStart(program);
  }
  UniqueHandle process(info.hProcess);
  CloseHandle(info.hThread);
  // Without closing these copies the pipes would never report their end and the reads would block.
  output.Write.Reset(nullptr);
  error.Write.Reset(nullptr);

  ProcessResult result;
  // Standard error is drained on its own thread while this one reads standard output, so neither
  // pipe can fill and stall the child.
  std::thread error_reader([&] { result.Error = ReadToEnd(error.Read.Get()); });
  result.Output = ReadToEnd(output.Read.Get());
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  error_reader.join();
  // A status past 2^31 turns negative here, which Ending prints in hex.
  result.ExitCode = static_cast<int>(code);
  return result;
}

}  // namespace Kest::Windows
