# The product version: the project version, with the source revision after "+"
# when the tree is a git checkout. The program shows the part before "+".
find_package(Git QUIET)
set(KEST_PRODUCT_VERSION "${PROJECT_VERSION}")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE kest_revision
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE kest_git_result)
  if(kest_git_result EQUAL 0 AND kest_revision)
    set(KEST_PRODUCT_VERSION "${PROJECT_VERSION}+${kest_revision}")
  endif()
endif()
