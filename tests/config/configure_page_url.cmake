# Configures the project in a scratch folder with one RATES_PAGE_URL and checks
# the outcome: EXPECT "fail:<text>" wants the configuration to fail with <text>
# in its message; "ok" wants it to succeed with the page in the generated header.
# Run as: cmake -DSOURCE=... -DSCRATCH=... -DGENERATOR=... -DCOMPILER=...
#               -DURL=... -DEXPECT=... -P configure_page_url.cmake
# URL "(default)" gives none: the page is then localhost at the contract's port.
file(REMOVE_RECURSE "${SCRATCH}")
set(url_option "-DRATES_PAGE_URL=${URL}")
if(URL STREQUAL "(default)")
  include(${SOURCE}/cmake/Contract.cmake)
  rates_contract_port(port)
  set(URL "http://localhost:${port}/")
  set(url_option "")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${SCRATCH}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${COMPILER}" -DRATES_BUILD_APP=OFF -DRATES_BUILD_TESTS=OFF
          ${url_option}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(EXPECT MATCHES "^fail:(.*)$")
  set(wanted "${CMAKE_MATCH_1}")
  if(result EQUAL 0)
    message(FATAL_ERROR "RATES_PAGE_URL \"${URL}\" was accepted:\n${output}")
  endif()
  string(FIND "${output}" "${wanted}" at)
  if(at LESS 0 OR NOT output MATCHES "RATES_PAGE_URL")
    message(FATAL_ERROR "no message naming RATES_PAGE_URL and \"${wanted}\":\n${output}")
  endif()
elseif(EXPECT STREQUAL "ok")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "RATES_PAGE_URL \"${URL}\" was refused:\n${output}")
  endif()
  file(READ "${SCRATCH}/generated/rates/rate_page_url.h" header)
  string(FIND "${header}" "RatePageUrl[] = \"${URL}\";" at)
  if(at LESS 0)
    message(FATAL_ERROR "the generated header does not hold \"${URL}\":\n${header}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be fail:<text> or ok, not \"${EXPECT}\"")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
