# One library per layer, and the build holds every layer to its place: a
# layer's headers are reachable only through a folder that holds nothing but a
# link to that layer's sources, and a library sees that folder only when it
# links the layer. So `#include "extract/..."` in archive/ fails to compile
# instead of quietly making a cycle.
#
#   vordex_layer(NAME <layer> [SPEED] SOURCES <files...> [DEPENDS <layers...>])
#
# makes the static library vordex_<layer> from src/<layer>/<files>, built for
# size (the stub's setting) or, with SPEED, for speed, and linking the named
# lower layers publicly.
function(vordex_layer)
  cmake_parse_arguments(LAYER "SPEED;PLAIN" "NAME" "SOURCES;DEPENDS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${LAYER_NAME})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${LAYER_NAME})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${LAYER_NAME} ${root}/${LAYER_NAME}
         SYMBOLIC)
  endif()
  set(target vordex_${LAYER_NAME})
  add_library(${target} STATIC ${LAYER_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  if(LAYER_SPEED)
    target_compile_options(${target} PRIVATE ${VORDEX_SPEED_FLAGS})
  elseif(LAYER_PLAIN)
    target_compile_options(${target} PRIVATE -O2)
  else()
    target_compile_options(${target} PRIVATE ${VORDEX_SIZE_FLAGS})
  endif()
  foreach(dependency ${LAYER_DEPENDS})
    # Layers are made from the bottom up, so a layer not made yet is one
    # above: linking it would close a cycle, which static libraries allow.
    if(NOT TARGET vordex_${dependency})
      message(FATAL_ERROR "layer ${LAYER_NAME} may not use ${dependency}, "
                          "which is not a layer below it")
    endif()
    target_link_libraries(${target} PUBLIC vordex_${dependency})
  endforeach()
endfunction()
