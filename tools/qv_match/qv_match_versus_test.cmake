# cmake -DQV_MATCH=<qv_match> -P qv_match_versus_test.cmake
# Eight machines driven by the versus-CPU AI: the same seed prints the same per-frame
# hashes, whole matches run to their end, and machines down each other.
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

run(first --ai versus --seed 1 --players 8 --hash-every 1 --frames 3600)
run(again --ai versus --seed 1 --players 8 --hash-every 1 --frames 3600)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "one seed under --ai versus, two different runs")
endif()
# A hash line for every frame run: all 3600, or as many as the match lasted when it
# ended sooner.
if(NOT first MATCHES "result phase=[0-9]+ frames=([0-9]+) ")
  message(FATAL_ERROR "no result line under --ai versus:\n${first}")
endif()
set(ran ${CMAKE_MATCH_1})
if(ran GREATER 3600)
  message(FATAL_ERROR "--frames 3600 ran ${ran} frames")
endif()
string(REGEX MATCHALL "frame [0-9]+ hash [0-9a-f]+" frames "${first}")
list(LENGTH frames count)
if(NOT count EQUAL ran)
  message(FATAL_ERROR "expected a hash line for each of ${ran} frames, got ${count}")
endif()

# Kills (machines downed with another machine's hit on them) over two seeds on the
# first starter stage, at the default level and at the top one.
set(kills 0)
foreach(args "--seed;1" "--seed;2;--level;10")
  run(out --ai versus --players 8 --hash-every 100000 ${args})
  if(NOT out MATCHES "result phase=6 frames=[0-9]+ winner=[01] kills=([0-9]+)")
    message(FATAL_ERROR "the match under --ai versus ${args} did not end in phase 6:\n${out}")
  endif()
  math(EXPR kills "${kills} + ${CMAKE_MATCH_1}")
endforeach()
if(kills EQUAL 0)
  message(FATAL_ERROR "no kill under --ai versus")
endif()

# The level is 0 to 10, and --ai knows only versus.
expect_refused("is not a valid value" --level 11)
expect_refused("is not a valid value" --ai nobody)
message(STATUS "qv_match --ai versus: deterministic, whole matches, ${kills} kills")
