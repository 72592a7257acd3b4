# cmake -DBINARY=<file> -DREADELF=<readelf> -DNM=<nm> [-DEXPECT_GRAPHICS=ON] -P check_no_graphics.cmake
#
# The headless side (data, game rules, network: what the match server is made of) must run
# on a machine without a display. This fails when BINARY needs a windowing, GL, font or
# widget library, or carries code of one linked in statically (the widget library is a
# static archive, so its symbols are looked for as well as the needed-library list).
# With EXPECT_GRAPHICS it fails the other way round, so the check is shown to see a
# program that does link them.
foreach(var BINARY READELF NM)
  if(NOT ${var})
    message(FATAL_ERROR "check_no_graphics: ${var} not set")
  endif()
endforeach()
if(NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "check_no_graphics: ${BINARY} does not exist")
endif()

execute_process(COMMAND "${READELF}" -d "${BINARY}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_no_graphics: ${READELF} -d ${BINARY} failed")
endif()
execute_process(COMMAND "${NM}" -C "${BINARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_no_graphics: ${NM} -C ${BINARY} failed")
endif()

set(found)
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${dynamic}")
foreach(entry ${needed})
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  if(library MATCHES "^lib(SDL|epoxy|GL|EGL|OpenGL|freetype|imgui)")
    list(APPEND found "needs ${library}")
  endif()
endforeach()
# nm lines read "<address or blanks> <type letter> <name>".
string(REGEX MATCH " [A-Za-z] (SDL_|epoxy_|FT_|ImGui::)[^\n]*" symbol "${symbols}")
if(symbol)
  string(STRIP "${symbol}" symbol)
  list(APPEND found "has the symbol \"${symbol}\"")
endif()

if(EXPECT_GRAPHICS)
  if(NOT found)
    message(FATAL_ERROR "${BINARY}: no graphics library seen, but this program links them")
  endif()
  message(STATUS "${BINARY}: graphics seen as expected (${found})")
elseif(found)
  list(JOIN found "; " found)
  message(FATAL_ERROR "${BINARY} links graphics: ${found}")
else()
  message(STATUS "${BINARY}: no graphics library")
endif()
