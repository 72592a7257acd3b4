# cmake -DROOT=<source tree> [-DEXPECT=<file;file;...>] -P check_layers.cmake
#
# The floors of the source tree, checked on every #include line:
#   platform/  stands on nothing of ours: it includes nothing of data/, game/, net/,
#              client/ or server/;
#   data/      includes nothing of game/, net/, client/ or server/;
#   game/, net/ include nothing of client/ or server/;
#   server/, server_ui/ include nothing of client/;
#   client/shell/ (the window, main loop, devices and input every frame passes through)
#              includes nothing of client/screens/, client/battle/, client/ui/ or
#              client/event/, and of client/scene/ only the scene object's own header
#              (client/scene/scene.h): the shell knows the game only through that object;
# and only platform/ includes the window, GL, widget, HTTP or socket headers (SDL,
# epoxy, GL/, imgui, curl, sys/socket.h, netinet/, arpa/inet.h, netdb.h).
# The program folders are checked (platform, data, game, net, client, server, server_ui, tools,
# bench, fuzz); tests of the platform layer drive the real devices and are not.
#
# Without EXPECT the check fails when any file breaks a rule. With EXPECT (paths
# relative to ROOT) it passes only when exactly those files break one, so the check
# is shown to find what it is meant to find.
if(NOT ROOT)
  message(FATAL_ERROR "check_layers: ROOT not set")
endif()

set(system_headers "^(SDL|SDL2/|epoxy/|GL/|imgui|curl/|sys/socket\\.h|netinet/|arpa/inet\\.h|netdb\\.h)")
set(violations)
set(offending_files)
foreach(top platform data game net client server server_ui tools bench fuzz)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.hpp" "${ROOT}/${top}/*.cpp"
       "${ROOT}/${top}/*.c")
  if(top STREQUAL "platform")
    set(forbidden "data|game|net|client|server|server_ui")
  elseif(top STREQUAL "data")
    set(forbidden "game|net|client|server|server_ui")
  elseif(top STREQUAL "game" OR top STREQUAL "net")
    set(forbidden "client|server|server_ui")
  elseif(top STREQUAL "server" OR top STREQUAL "server_ui")
    set(forbidden "client")
  else()
    set(forbidden "")
  endif()
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
      set(bad "")
      if(forbidden AND header MATCHES "^(${forbidden})/")
        set(bad "a header of a floor above it")
      elseif(rel MATCHES "^client/shell/" AND header MATCHES "^client/(screens|battle|ui|event)/")
        set(bad "a header of the scene's rooms, which the shell reaches only through the scene object")
      elseif(rel MATCHES "^client/shell/" AND header MATCHES "^client/scene/" AND NOT header STREQUAL "client/scene/scene.h")
        set(bad "a header of the scene's insides: the shell includes only client/scene/scene.h")
      elseif(NOT top STREQUAL "platform" AND header MATCHES "${system_headers}")
        set(bad "a device or system header that only platform/ may use")
      endif()
      if(bad)
        list(APPEND violations "${rel}: includes ${header}: ${bad}")
        list(APPEND offending_files "${rel}")
      endif()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES offending_files)

if(DEFINED EXPECT)
  set(expected ${EXPECT})
  list(SORT expected)
  list(SORT offending_files)
  if(NOT "${expected}" STREQUAL "${offending_files}")
    message(FATAL_ERROR "check_layers: expected violations in\n  ${expected}\nfound them in\n  ${offending_files}")
  endif()
  message(STATUS "check_layers: found exactly the expected violations")
  return()
endif()

if(violations)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "check_layers: the floors are broken:\n  ${text}")
endif()
message(STATUS "check_layers: every include keeps to its floor")
