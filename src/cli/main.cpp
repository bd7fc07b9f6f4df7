#include <sqlite3.h>
#include <cstdio>
#ifdef _WIN32
int wmain() { std::printf("kest (SQLite %s)\n", sqlite3_libversion()); return 0; }
#else
int main() { std::printf("kest (SQLite %s)\n", sqlite3_libversion()); return 0; }
#endif
