# rates_contract_port(<variable>): the page's port, kPagePort of
# contract/rate_page.h, so that the default page and the header cannot differ.
function(rates_contract_port out_var)
  set(header ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../contract/rate_page.h)
  file(STRINGS ${header} lines REGEX "kPagePort = [0-9]+;")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${header}: expected one line \"kPagePort = N;\", found ${count}")
  endif()
  # file(STRINGS) keeps the line's ";" escaped as "\;": match the number alone.
  string(REGEX MATCH "kPagePort = ([0-9]+)" found "${lines}")
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
