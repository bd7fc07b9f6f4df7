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

# PCRE2 (8-bit, Unicode, JIT): the backtracking engine, and the one that runs
# ignore-file globs, whose translation needs a lookahead.
if(WIN32)
  set(PCRE2_BUILD_PCRE2_8 ON CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2_16 OFF CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2_32 OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_JIT ON CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_UNICODE ON CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_PCRE2GREP OFF CACHE BOOL "" FORCE)
  set(PCRE2_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(PCRE2_SHOW_REPORT OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBBZ2 OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBZ OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBEDIT OFF CACHE BOOL "" FORCE)
  set(PCRE2_SUPPORT_LIBREADLINE OFF CACHE BOOL "" FORCE)
  set(BUILD_STATIC_LIBS ON CACHE BOOL "" FORCE)
  add_subdirectory("${KEST_DEPS_DIR}/src/pcre2" "${CMAKE_BINARY_DIR}/pcre2" EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(pcre2-8-static PRIVATE -O2 -w)
  add_library(pcre2 INTERFACE)
  target_link_libraries(pcre2 INTERFACE pcre2-8-static)
  target_compile_definitions(pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KEST_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  add_library(pcre2 INTERFACE)
  target_link_libraries(pcre2 INTERFACE PkgConfig::KEST_PCRE2)
  target_compile_definitions(pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8)
endif()

# RE2: the linear-time engine, tried first for every search regex. Its source
# package leaves out the generated Unicode tables; they are made again here
# from the system's Unicode data with RE2's own generators.
if(WIN32)
  set(kest_re2_dir "${KEST_DEPS_DIR}/src/re2")
  set(kest_unicode_dir /usr/share/unicode)
  if(NOT EXISTS "${kest_re2_dir}/re2/re2.cc" OR NOT EXISTS "${kest_unicode_dir}/UnicodeData.txt")
    message(FATAL_ERROR "RE2 sources or Unicode data missing: run scripts/install-deps windows")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(kest_re2_tables "${CMAKE_BINARY_DIR}/re2-tables")
  set(kest_re2_generated)
  foreach(table unicode_casefold:make_unicode_casefold.py unicode_groups:make_unicode_groups.py
                perl_groups:make_perl_groups.pl)
    string(REPLACE ":" ";" table "${table}")
    list(GET table 0 name)
    list(GET table 1 generator)
    set(output "${kest_re2_tables}/${name}.cc")
    add_custom_command(OUTPUT "${output}"
      COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/re2_unicode_tables.py"
              "${kest_re2_dir}" "${kest_unicode_dir}" "${generator}" "${output}"
      DEPENDS "${CMAKE_SOURCE_DIR}/cmake/re2_unicode_tables.py" "${kest_re2_dir}/re2/${generator}"
              "${kest_re2_dir}/re2/unicode.py" "${kest_unicode_dir}/UnicodeData.txt"
              "${kest_unicode_dir}/CaseFolding.txt" "${kest_unicode_dir}/Scripts.txt"
      COMMENT "Generating RE2's ${name}.cc"
      VERBATIM)
    list(APPEND kest_re2_generated "${output}")
  endforeach()
  set(kest_re2_sources ${kest_re2_generated})
  foreach(source bitstate compile dfa filtered_re2 mimics_pcre nfa onepass parse prefilter
                 prefilter_tree prog re2 regexp set simplify stringpiece tostring)
    list(APPEND kest_re2_sources "${kest_re2_dir}/re2/${source}.cc")
  endforeach()
  list(APPEND kest_re2_sources "${kest_re2_dir}/util/rune.cc" "${kest_re2_dir}/util/strutil.cc")
  add_library(re2 STATIC ${kest_re2_sources})
  target_include_directories(re2 SYSTEM PUBLIC "${kest_re2_dir}")
  target_compile_definitions(re2 PRIVATE UNICODE _UNICODE STRICT NOMINMAX WINVER=0x0A00
    _WIN32_WINNT=0x0A00)
  target_compile_options(re2 PRIVATE -O2 -w)
  target_link_libraries(re2 PUBLIC Threads::Threads)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KEST_RE2 REQUIRED IMPORTED_TARGET re2)
  add_library(re2 INTERFACE)
  target_link_libraries(re2 INTERFACE PkgConfig::KEST_RE2)
endif()
