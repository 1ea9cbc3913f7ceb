# vordex.exe, the stub for Windows: the same sources built by the mingw-w64
# cross compiler in a build of their own (build/windows), with the program
# itself left at build/vordex.exe.
#
#   VORDEX_WINDOWS=AUTO  build it when the cross compiler is found (default)
#   VORDEX_WINDOWS=ON    build it, and fail when the compiler is missing
#   VORDEX_WINDOWS=OFF   never build it
#
# Sets VORDEX_WINDOWS_STUB (build/vordex.exe, empty when not built),
# VORDEX_WINDOWS_BUILT_STUB (the same file where its build leaves it, for
# dependencies: CMake takes a path "<build>/vordex.exe" for the target
# vordex) and the target vordex_windows that makes both.
set(VORDEX_WINDOWS AUTO CACHE STRING
    "Build the Windows stub vordex.exe with mingw-w64 (AUTO, ON or OFF)")
set_property(CACHE VORDEX_WINDOWS PROPERTY STRINGS AUTO ON OFF)

set(VORDEX_WINDOWS_STUB "")
set(VORDEX_WINDOWS_BUILT_STUB "")
set(VORDEX_WINDOWS_HELPER "")
if(NOT VORDEX_WINDOWS STREQUAL "OFF")
  find_program(VORDEX_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix
                                      x86_64-w64-mingw32-g++)
  if(NOT VORDEX_MINGW_CXX AND VORDEX_WINDOWS STREQUAL "ON")
    message(FATAL_ERROR "VORDEX_WINDOWS=ON, but x86_64-w64-mingw32-g++ was not "
            "found (Debian package g++-mingw-w64-x86-64-posix)")
  endif()
  if(VORDEX_MINGW_CXX)
    include(ExternalProject)
    set(VORDEX_WINDOWS_STUB ${CMAKE_BINARY_DIR}/vordex.exe)
    set(VORDEX_WINDOWS_BUILT_STUB ${CMAKE_BINARY_DIR}/windows/vordex.exe)
    set(VORDEX_WINDOWS_HELPER ${CMAKE_BINARY_DIR}/windows/file_report.exe)
    ExternalProject_Add(vordex_windows
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/windows
      CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DVORDEX_WERROR=${VORDEX_WERROR}
        -DVORDEX_STRIP=${VORDEX_STRIP}
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${VORDEX_WINDOWS_BUILT_STUB} ${VORDEX_WINDOWS_HELPER})
    ExternalProject_Add_Step(vordex_windows publish
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${VORDEX_WINDOWS_BUILT_STUB} ${VORDEX_WINDOWS_STUB}
      DEPENDEES build
      ALWAYS TRUE
      BYPRODUCTS ${VORDEX_WINDOWS_STUB})
    install(PROGRAMS ${VORDEX_WINDOWS_STUB} DESTINATION share/vordex)
    message(STATUS "vordex.exe: built with ${VORDEX_MINGW_CXX}")
  else()
    message(STATUS "vordex.exe: not built (no x86_64-w64-mingw32-g++)")
  endif()
endif()
