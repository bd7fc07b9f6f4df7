// The process entry: arguments to UTF-8, then the one command of this run.

#include <string>
#include <vector>

#include "cli/program.h"
#include "windows/process_init.h"

#ifdef _WIN32
#include "windows/interop/wide.h"

int wmain(int argc, wchar_t** argv) {
  Kest::Windows::InitializeProcess();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Kest::Windows::Interop::ToUtf8(argv[i]));
  return Kest::Cli::Program::Main(std::move(arguments));
}
#else
int main(int argc, char** argv) {
  Kest::Windows::InitializeProcess();
  return Kest::Cli::Program::Main(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
