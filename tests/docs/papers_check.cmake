# The papers against the packaging: the maintainer's contact is kept in one
# place, packaging/maintainer, and every file that names it must agree with
# that line, no tracked file may spell another address; LICENSE must be the
# MIT text the packages carry; CHANGELOG.md's release the version the
# packages and the build have.
#
#   cmake -DSOURCE=<source root> -P papers_check.cmake
#
# A file that comes to name the maintainer gets a row in `places`.
cmake_minimum_required(VERSION 3.25)

# file | a regular expression whose first group, on every line it matches
# (one at least), must be the whole contact, its name or its address
set(places
  "debian/control|^Maintainer: (.*)$|contact"
  "debian/changelog|^ -- ([^<]*<[^>]*>)  |contact"
  "debian/copyright|^Upstream-Contact: (.*)$|contact"
  "debian/copyright|^Copyright: [0-9, -]+ (.*)$|name"
  "packaging/io.github.rates.Rates.metainfo.xml|<developer_name>([^<]*)</developer_name>|name"
  "packaging/io.github.rates.Rates.metainfo.xml|<update_contact>([^<]*)</update_contact>|email"
  "LICENSE|^Copyright \\(c\\) [0-9, -]+ (.*)$|name"
  "README.md|`([^`<]*<[^`>]*@[^`>]*>)`|contact"
  "SECURITY.md|`([^`<]*<[^`>]*@[^`>]*>)`|contact"
  "CONTRIBUTING.md|`([^`<]*<[^`>]*@[^`>]*>)`|contact")
# Addresses that are not the maintainer's: a URL's credentials in a test row.
set(other_addresses "user@www.cbr.ru")

set(failures "")
file(STRINGS "${SOURCE}/packaging/maintainer" contact REGEX "^[^#]")
list(LENGTH contact lines)
if(NOT lines EQUAL 1 OR NOT contact MATCHES "^([^<]+) <([^>@]+@[^>]+)>$")
  message(FATAL_ERROR "packaging/maintainer must hold one line \"Name <address>\", not: ${contact}")
endif()
set(expected_contact "${contact}")
set(expected_name "${CMAKE_MATCH_1}")
set(expected_email "${CMAKE_MATCH_2}")

foreach(place IN LISTS places)
  string(REPLACE "|" ";" fields "${place}")
  list(GET fields 0 name)
  list(GET fields 1 pattern)
  list(GET fields 2 part)
  if(NOT EXISTS "${SOURCE}/${name}")
    string(APPEND failures "\n  ${name}: missing")
    continue()
  endif()
  file(STRINGS "${SOURCE}/${name}" matching REGEX "${pattern}" ENCODING UTF-8)
  if(NOT matching)
    string(APPEND failures "\n  ${name}: no line matches ${pattern}")
  endif()
  foreach(line IN LISTS matching)
    string(REGEX MATCH "${pattern}" ignored "${line}")
    if(NOT CMAKE_MATCH_1 STREQUAL expected_${part})
      string(APPEND failures "\n  ${name}: \"${CMAKE_MATCH_1}\", not the ${part} \"${expected_${part}}\"")
    endif()
  endforeach()
endforeach()

# No other address anywhere: a file that takes the contact from
# packaging/maintainer spells none.
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE}/.git")
  execute_process(COMMAND ${GIT} -C "${SOURCE}" ls-files OUTPUT_VARIABLE tracked
                  RESULT_VARIABLE status)
  if(status EQUAL 0)
    string(REPLACE "\n" ";" tracked "${tracked}")
    foreach(name IN LISTS tracked)
      if(NOT EXISTS "${SOURCE}/${name}" OR IS_DIRECTORY "${SOURCE}/${name}")
        continue()
      endif()
      file(STRINGS "${SOURCE}/${name}" lines REGEX "@")
      foreach(line IN LISTS lines)
        string(REGEX MATCHALL "[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+" found "${line}")
        foreach(address IN LISTS found)
          if(NOT address STREQUAL expected_email AND NOT address IN_LIST other_addresses)
            string(APPEND failures "\n  ${name}: another address, ${address}")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endif()
endif()

# LICENSE is the MIT text of debian/copyright (its last License
# paragraph, one space in and "." for an empty line).
file(READ "${SOURCE}/debian/copyright" copyright)
string(FIND "${copyright}" "\nLicense: MIT\n" at REVERSE)
math(EXPR at "${at} + 14")
string(SUBSTRING "${copyright}" ${at} -1 packaged)
string(REGEX REPLACE "(^|\n) \\.(\n|$)" "\\1\\2" packaged "${packaged}")
string(REGEX REPLACE "(^|\n) " "\\1" packaged "${packaged}")
file(READ "${SOURCE}/LICENSE" license)
string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" license "${license}")
if(NOT license STREQUAL packaged)
  string(APPEND failures "\n  LICENSE: not the MIT text of debian/copyright")
endif()

# The release CHANGELOG.md begins with is debian/changelog's first and the
# project's version.
file(STRINGS "${SOURCE}/debian/changelog" packaged LIMIT_COUNT 1)
string(REGEX MATCH "^rates \\(([^)]+)\\)" ignored "${packaged}")
set(packaged "${CMAKE_MATCH_1}")
file(STRINGS "${SOURCE}/CMakeLists.txt" project REGEX "^project\\(rates VERSION ")
string(REGEX MATCH "VERSION ([0-9.]+)" ignored "${project}")
set(project "${CMAKE_MATCH_1}")
file(STRINGS "${SOURCE}/CHANGELOG.md" release REGEX "^## " LIMIT_COUNT 1 ENCODING UTF-8)
string(REGEX MATCH "^## ([0-9][0-9.]*)" ignored "${release}")
set(release "${CMAKE_MATCH_1}")
if(NOT packaged OR NOT release STREQUAL packaged OR NOT project STREQUAL packaged)
  string(APPEND failures "\n  versions: CHANGELOG.md \"${release}\", debian/changelog \"${packaged}\", "
                         "CMakeLists.txt \"${project}\"")
endif()

if(failures)
  message(FATAL_ERROR "the papers disagree with the packaging (contact ${expected_contact}):${failures}")
endif()
message(STATUS "every place names ${expected_contact}; LICENSE and the release ${release} agree")
