# Writes the show's AppStream metainfo: TEMPLATE with its releases taken from
# the Debian changelog, newest first as both keep them.
#   cmake -DCHANGELOG=... -DTEMPLATE=... -DOUTPUT=... -DAPP_ID=... -DHOMEPAGE=...
#         -DSCREENSHOT_URL=... -DSCREENSHOT_WIDTH=... -DSCREENSHOT_HEIGHT=... -P metainfo.cmake
# Each entry "NAME (VERSION) ...", its "  * " items (continued on lines
# indented by four) and its " -- MAINTAINER  Day, DD Mon YYYY ..." line become
# <release version="VERSION" date="YYYY-MM-DD"> with the items as a list.

file(READ "${CHANGELOG}" text)
# CMake lists are ';'-separated: the changelog's own ';' is held aside as a
# control character while its lines are a list.
string(ASCII 31 semicolon)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# An item as a list entry of the release, its text escaped for XML (which
# brings ';' of its own: only strings from here on).
macro(add_item)
  if(NOT item STREQUAL "")
    string(REPLACE "&" "&amp;" item "${item}")
    string(REPLACE "<" "&lt;" item "${item}")
    string(REPLACE ">" "&gt;" item "${item}")
    string(APPEND items "          <li>${item}</li>\n")
  endif()
endmacro()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(releases "")
set(version "")
set(items "")
set(item "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
    if(NOT version STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}: the entry for ${version} has no ' -- ' line")
    endif()
    set(version "${CMAKE_MATCH_1}")
    set(items "")
    set(item "")
  elseif(line MATCHES "^  \\* (.*)$")
    add_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day "${CMAKE_MATCH_1}")
    set(month "${CMAKE_MATCH_2}")
    set(year "${CMAKE_MATCH_3}")
    list(FIND months "${month}" index)
    if(version STREQUAL "" OR index LESS 0)
      message(FATAL_ERROR "${CHANGELOG}: cannot read the release of '${line}'")
    endif()
    math(EXPR month "${index} + 1")
    foreach(part day month)
      string(LENGTH "${${part}}" length)
      if(length EQUAL 1)
        set(${part} "0${${part}}")
      endif()
    endforeach()
    add_item()
    if(items STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}: the entry for ${version} says nothing")
    endif()
    string(APPEND releases
      "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
      "      <description>\n        <ul>\n${items}        </ul>\n      </description>\n"
      "    </release>\n")
    set(version "")
    set(item "")
  endif()
endforeach()
if(releases STREQUAL "" OR NOT version STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: no complete entry")
endif()
string(REGEX REPLACE "\n$" "" RELEASES "${releases}")
string(REPLACE "${semicolon}" ";" RELEASES "${RELEASES}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
