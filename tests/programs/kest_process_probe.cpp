// A program for the process-start tests: writes each argument after the
// first on a line of standard output, then much more to both streams than a
// pipe holds, and exits with the first argument as its exit code.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
  const std::string block(1024, 'o');
  for (int i = 0; i < 256; ++i) {
    std::fputs(block.c_str(), stderr);
    std::fputs(block.c_str(), stdout);
  }
  return std::atoi(argv[1]);
}
