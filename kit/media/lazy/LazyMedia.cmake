# The media libraries (FFmpeg, libavdevice, opencore-amr) open on the program's first media
# call (see kit/foundation/lazy/Lazy.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../../foundation/lazy/Lazy.cmake)
function(zun_load_media_lazily target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  zun_load_lazily(TARGET ${target} GROUP media SOURCES ${dir}/LazyMedia.S ${dir}/LazyMedia.c
    LIBRARIES ${KIT_MEDIA_LINK_LIBRARIES} ${KIT_CAMERA_LINK_LIBRARIES} CHECK "libav|libsw|amr")
endfunction()
