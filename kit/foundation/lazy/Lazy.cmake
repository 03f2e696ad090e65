# Lets a program open a group of shared libraries on the first call into them instead of at
# start. The program gets the group's entry points (an assembly file that includes
# LazyEntries.inc.S, and a C file that includes LazyGroup.inc.c), which the kit's code binds
# to before the libraries come on the link line; with --as-needed the linker then records
# none of them. Tests keep linking the libraries directly. x86-64 only; elsewhere the
# program links the libraries as the tests do.
#   zun_load_lazily(TARGET zun GROUP media SOURCES a.S a.c LIBRARIES paths... CHECK regex)
# CHECK is what a NEEDED entry of one of the group's libraries looks like, so that a call
# missing from the assembly file, which would bring its library back at start unnoticed,
# fails the build.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  enable_language(ASM)
endif()
function(zun_load_lazily)
  cmake_parse_arguments(LAZY "" "TARGET;GROUP;CHECK" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  set(sonames "")
  foreach(library IN LISTS LAZY_LIBRARIES)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
    if(dump MATCHES "SONAME +([^\n]+)")
      list(APPEND sonames ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "No SONAME in ${library}")
    endif()
  endforeach()
  list(JOIN sonames ":" joined)
  target_sources(${LAZY_TARGET} PRIVATE ${LAZY_SOURCES})
  foreach(source IN LISTS LAZY_SOURCES)
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS "ZUN_LAZY_LIBRARIES=\"${joined}\""
        SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_link_libraries(${LAZY_TARGET} PRIVATE ${CMAKE_DL_LIBS})
  add_custom_command(TARGET ${LAZY_TARGET} POST_BUILD
    COMMAND sh -c "if ${CMAKE_READELF} -d \"$1\" | grep -E 'NEEDED.*($2)'; then echo \"$1 links a $3 library directly: add the functions it calls to the group's assembly file\" >&2; exit 1; fi" check $<TARGET_FILE:${LAZY_TARGET}> "${LAZY_CHECK}" "${LAZY_GROUP}"
    VERBATIM)
endfunction()
