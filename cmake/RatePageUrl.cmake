# The built-in rate page, RATES_PAGE_URL, checked as the program's HTTP client
# reads an address (net/url.cpp), so that a build never carries a page it
# would refuse at the first refresh; and further held to the front page.

function(_rates_page_url_error url reason)
  message(FATAL_ERROR
    "RATES_PAGE_URL \"${url}\": ${reason}.\n"
    "The built-in rate page must read http://HOST/ or http://HOST:PORT/: plain HTTP "
    "(the client has no TLS), the site's front page.")
endfunction()

# rates_check_page_url(<url> <host variable>): fails the configuration unless
# <url> is such a page; sets <host variable> to its host as written.
function(rates_check_page_url url host_var)
  string(LENGTH "${url}" length)
  if(length GREATER_EQUAL 7)
    string(SUBSTRING "${url}" 0 7 scheme)
    string(TOLOWER "${scheme}" scheme)
  else()
    set(scheme "")
  endif()
  if(NOT scheme STREQUAL "http://")
    _rates_page_url_error("${url}" "not a plain HTTP address (\"http://\" first)")
  endif()
  string(SUBSTRING "${url}" 7 -1 rest)

  # The authority runs to the first "/", "?" or "#", as the client splits it.
  string(LENGTH "${rest}" authority_length)
  foreach(separator "/" "?" "#")
    string(FIND "${rest}" "${separator}" at)
    if(at GREATER_EQUAL 0 AND at LESS authority_length)
      set(authority_length ${at})
    endif()
  endforeach()
  string(SUBSTRING "${rest}" 0 ${authority_length} authority)
  string(SUBSTRING "${rest}" ${authority_length} -1 path)
  if(NOT path STREQUAL "" AND NOT path STREQUAL "/")
    _rates_page_url_error("${url}" "\"${path}\" after the host: the rate page is the front page, \"/\"")
  endif()

  set(host "${authority}")
  string(FIND "${authority}" ":" colon)
  if(colon GREATER_EQUAL 0)
    string(SUBSTRING "${authority}" 0 ${colon} host)
    math(EXPR port_at "${colon} + 1")
    string(SUBSTRING "${authority}" ${port_at} -1 port)
    if(NOT port MATCHES "^[0-9][0-9]?[0-9]?[0-9]?[0-9]?$" OR port EQUAL 0 OR port GREATER 65535)
      _rates_page_url_error("${url}" "port \"${port}\" is not a number from 1 to 65535")
    endif()
  endif()
  if(host STREQUAL "")
    _rates_page_url_error("${url}" "no host")
  endif()
  # The host goes into the resolver and the Host line as it is: no blank or
  # control character, no credentials, no bracketed address.
  string(LENGTH "${host}" host_length)
  math(EXPR last "${host_length} - 1")
  foreach(at RANGE ${last})
    string(SUBSTRING "${host}" ${at} 1 c)
    if(c STRLESS_EQUAL " " OR c STREQUAL "@" OR c STREQUAL "[" OR c STREQUAL "]")
      _rates_page_url_error("${url}" "the host holds a blank, a control character, \"@\", \"[\" or \"]\"")
    endif()
  endforeach()
  set(${host_var} "${host}" PARENT_SCOPE)
endfunction()

# rates_c_string(<text> <variable>): <text> as the inside of a C++ string literal.
function(rates_c_string text out_var)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
