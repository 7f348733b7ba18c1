# Fails when a file of the shell includes a header of the note store or of its engine. The shell
# reaches the store only through the commands; the program's composition root (src/main) is the
# one room that makes the store and hands it to them.
#   cmake -DQM_SOURCE_DIR=<repo>/native/src -P layering.cmake
file(GLOB_RECURSE qm_shell_files "${QM_SOURCE_DIR}/shell/*.cpp" "${QM_SOURCE_DIR}/shell/*.h")
set(qm_found "")
foreach(qm_file IN LISTS qm_shell_files)
  file(STRINGS "${qm_file}" qm_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](database/|sqlite3\\.h)")
  foreach(qm_include IN LISTS qm_includes)
    string(APPEND qm_found "\n  ${qm_file}: ${qm_include}")
  endforeach()
endforeach()
if(NOT qm_shell_files)
  message(FATAL_ERROR "no shell sources under ${QM_SOURCE_DIR}/shell")
endif()
if(qm_found)
  message(FATAL_ERROR "the shell includes the note store's headers:${qm_found}")
endif()
