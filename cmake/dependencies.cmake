# Third-party libraries. The native lane uses Debian's packages; the Windows
# lane builds the same libraries from the sources scripts/install-deps fetched.
find_package(Threads REQUIRED)

# SQLite from the pinned amalgamation, always optimised: the index writer's
# speed is SQLite's speed.
set(KEST_SQLITE_DIR "${KEST_DEPS_DIR}/sqlite3")
if(NOT EXISTS "${KEST_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLite amalgamation missing: run scripts/install-deps")
endif()
add_library(sqlite3 STATIC "${KEST_SQLITE_DIR}/sqlite3.c")
target_include_directories(sqlite3 SYSTEM PUBLIC "${KEST_SQLITE_DIR}")
target_compile_definitions(sqlite3 PUBLIC
  SQLITE_ENABLE_FTS5 SQLITE_DQS=0 SQLITE_THREADSAFE=2 SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_OMIT_SHARED_CACHE SQLITE_USE_ALLOCA)
target_compile_options(sqlite3 PRIVATE -O2 -w)
target_link_libraries(sqlite3 PRIVATE Threads::Threads)

# CLI11 is header-only; Debian's headers serve both lanes.
add_library(cli11 INTERFACE)
target_include_directories(cli11 SYSTEM INTERFACE /usr/include)
if(WIN32)
  # Only CLI11's own folder: the rest of /usr/include is Linux's.
  set(kest_cli11_include "${CMAKE_BINARY_DIR}/cli11-include")
  file(MAKE_DIRECTORY "${kest_cli11_include}")
  file(CREATE_LINK /usr/include/CLI "${kest_cli11_include}/CLI" SYMBOLIC)
  set_target_properties(cli11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${kest_cli11_include}")
endif()

# utf8proc: case mapping and character categories.
if(WIN32)
  file(GLOB kest_utf8proc_dir "${KEST_DEPS_DIR}/src/utf8proc")
  add_library(utf8proc STATIC "${kest_utf8proc_dir}/utf8proc.c")
  target_include_directories(utf8proc SYSTEM PUBLIC "${kest_utf8proc_dir}")
  target_compile_definitions(utf8proc PUBLIC UTF8PROC_STATIC)
  target_compile_options(utf8proc PRIVATE -O2 -w)
else()
  find_library(KEST_UTF8PROC_LIB utf8proc REQUIRED)
  find_path(KEST_UTF8PROC_INCLUDE utf8proc.h REQUIRED)
  add_library(utf8proc INTERFACE)
  target_link_libraries(utf8proc INTERFACE "${KEST_UTF8PROC_LIB}")
  target_include_directories(utf8proc SYSTEM INTERFACE "${KEST_UTF8PROC_INCLUDE}")
endif()
