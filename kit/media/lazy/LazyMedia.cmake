# Lets a program load the media libraries (FFmpeg, libavdevice, opencore-amr) on first use
# instead of at start. The program gets the entry points of LazyMedia.S, which the kit's
# media code binds to before the libraries come on the link line; with --as-needed the
# linker then records none of them. The tests keep linking the libraries directly.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  enable_language(ASM)
endif()
function(zun_load_media_lazily target)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  set(sonames "")
  foreach(library IN LISTS KIT_MEDIA_LINK_LIBRARIES KIT_CAMERA_LINK_LIBRARIES)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
    if(dump MATCHES "SONAME +([^\n]+)")
      list(APPEND sonames ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "No SONAME in ${library}")
    endif()
  endforeach()
  list(JOIN sonames ":" joined)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_sources(${target} PRIVATE ${dir}/LazyMedia.S ${dir}/LazyMedia.c)
  set_source_files_properties(${dir}/LazyMedia.c PROPERTIES COMPILE_DEFINITIONS "ZUN_LAZY_MEDIA_LIBRARIES=\"${joined}\"")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  # A media call missing from LazyMedia.S would bring its library back at start unnoticed.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND sh -c "if ${CMAKE_READELF} -d \"$1\" | grep -E 'NEEDED.*(libav|libsw|amr)'; then echo \"$1 links a media library directly: add the functions it calls to kit/media/lazy/LazyMedia.S\" >&2; exit 1; fi" check $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
