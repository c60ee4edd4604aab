# Configures the project in a scratch folder as on a machine without the page
# rows' tools (python3, openssl, nginx, systemd's, man: each set to OFF, which
# find_program keeps, and Python3 not looked for). The configuration must
# succeed and ctest report each page row skipped with its reason; with
# RATES_REQUIRE_PAGE_TOOLS=ON, as scripts/test.sh configures, it must fail
# naming what is missing.
# Run as: cmake -DSOURCE=... -DSCRATCH=... -DGENERATOR=... -DCOMPILER=...
#               -DCTEST=... -P configure_without_page_tools.cmake
set(without -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON -DRATES_OPENSSL=OFF -DRATES_NGINX=OFF
            -DRATES_SYSTEMD_ANALYZE=OFF -DRATES_SYSTEMD_SYSUSERS=OFF -DRATES_MAN=OFF)
foreach(require OFF ON)
  file(REMOVE_RECURSE "${SCRATCH}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}" -G "${GENERATOR}"
            "-DCMAKE_CXX_COMPILER=${COMPILER}" -DRATES_BUILD_APP=OFF -DRATES_BUILD_TESTS=ON
            ${without} -DRATES_REQUIRE_PAGE_TOOLS=${require}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(require)
    if(result EQUAL 0 OR NOT output MATCHES "no nginx \\(package nginx-light\\)")
      message(FATAL_ERROR "RATES_REQUIRE_PAGE_TOOLS=ON without nginx must fail naming it "
                          "(status ${result}):\n${output}")
    endif()
    continue()
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the configuration failed without the page's tools:\n${output}")
  endif()
  # name | the reason it must give
  set(rows
    "page_https_rows|no python3 \\(package python3\\), no openssl \\(package openssl\\)"
    "page_packaging_checks|no nginx \\(package nginx-light\\), no systemd-analyze"
    "page\\.end_to_end|no openssl \\(package openssl\\), no nginx"
    "page_try_page_script|no python3 \\(package python3\\)")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 reason)
    execute_process(COMMAND ${CTEST} --test-dir "${SCRATCH}" -V -R "^${name}$"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output MATCHES "\\*\\*\\*Skipped" OR
       NOT output MATCHES "skipped: [^\n]*${reason}")
      message(FATAL_ERROR "${name}: not reported skipped with the reason \"${reason}\" "
                          "(status ${result}):\n${output}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
