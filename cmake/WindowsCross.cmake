# The cross build for Windows: test programs run through Wine, with the MinGW
# runtime found beside the compiler. Wine's prefix, home and caches live in this
# build folder; the wrapper (wine-run) starts Wine's server and services before
# the first program, so that no test's output is held open by them.
find_program(RATES_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(RATES_WINE64 NAMES wine64)
find_program(RATES_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
find_program(RATES_WINESERVER NAMES wineserver)
if(NOT RATES_WINE64 OR NOT RATES_WINESERVER)
  message(FATAL_ERROR "Wine's 64-bit loader or server not found (install wine64: "
                      "scripts/windows-toolchain.sh)")
endif()

# The folders of the runtime DLLs the programs load: libstdc++, libgcc, winpthread.
set(RATES_MINGW_DLL_DIRS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${dll} not found beside ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(dir "${found}" DIRECTORY)
  get_filename_component(dir "${dir}" REALPATH)
  list(APPEND RATES_MINGW_DLL_DIRS "${dir}")
endforeach()
list(REMOVE_DUPLICATES RATES_MINGW_DLL_DIRS)
# Qt for MinGW (scripts/windows-toolchain.sh prints its prefix): searched
# there by find_package, its DLLs on Wine's path.
set(RATES_QT_PREFIX "" CACHE PATH "Qt 6 for MinGW (scripts/windows-toolchain.sh)")
set(RATES_WINE_DLL_DIRS ${RATES_MINGW_DLL_DIRS})
if(RATES_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RATES_QT_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${RATES_QT_PREFIX})
  list(APPEND RATES_WINE_DLL_DIRS ${RATES_QT_PREFIX}/bin)
endif()

# Wine passes no QT_* variable to a Windows program: wine-env.exe hands them
# on (built here, so that it is there before any test program runs).
set(RATES_WINE_ENV ${PROJECT_BINARY_DIR}/wine-env.exe)
set(wine_env_source ${CMAKE_CURRENT_LIST_DIR}/wine-env.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${wine_env_source})
if(NOT EXISTS ${RATES_WINE_ENV} OR ${wine_env_source} IS_NEWER_THAN ${RATES_WINE_ENV})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O2 -Wall -Wextra -Werror -static
                          -o ${RATES_WINE_ENV} ${wine_env_source}
                  RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "wine-env.exe did not build")
  endif()
endif()

set(RATES_WINE_DIR ${PROJECT_BINARY_DIR}/wine)
list(JOIN RATES_WINE_DLL_DIRS ";" RATES_WINEPATH)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)

