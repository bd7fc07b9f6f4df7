// A program that stays running for a test: says "ready" and waits until
// its standard input closes. Copied into an install folder, it stands in for
// an installed kest that another command is running.

#include <cstdio>

int main() {
  std::printf("ready\n");
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  return 0;
}
