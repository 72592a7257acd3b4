# cmake -DQV_MATCH=<qv_match> [-DSEEDS=1,2,3] -P qv_match_ai_test.cmake
#
# Whole matches of eight computer players under the enemy AI: on both starter stages,
# in team and free-for-all rules, every match ends by its goal (not by time), every
# starter machine destroys at least one opponent over the set, and a match played twice
# gives the same state hash on every frame.
if(NOT DEFINED SEEDS)
  set(SEEDS 1,2,3,4)
endif()
string(REPLACE "," ";" SEEDS "${SEEDS}")

include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

foreach(machine 0 1 2 3)
  set(kills_${machine} 0)
endforeach()
set(summary "")
foreach(seed ${SEEDS})
  foreach(map map00 map01)
    foreach(type 0 1)
      run(out --seed ${seed} --map ${map} --type ${type} --players 8 --ai enemy --hash-every 100000000)
      if(NOT out MATCHES "ended by=goal")
        message(FATAL_ERROR "seed ${seed} ${map} type ${type} did not end by its goal:\n${out}")
      endif()
      string(REGEX MATCHALL "player [0-9]+ machine=[0-9]+ variant=[0-9]+ team=[0-9]+ kills=[0-9]+" players "${out}")
      list(LENGTH players count)
      if(NOT count EQUAL 8)
        message(FATAL_ERROR "seed ${seed} ${map} type ${type}: expected 8 player lines, got ${count}:\n${out}")
      endif()
      foreach(line ${players})
        string(REGEX REPLACE ".*machine=([0-9]+).*kills=([0-9]+)" "\\1;\\2" pair "${line}")
        list(GET pair 0 machine)
        list(GET pair 1 kills)
        math(EXPR kills_${machine} "${kills_${machine}} + ${kills}")
      endforeach()
      string(REGEX MATCH "result [^\n]*" result "${out}")
      string(APPEND summary "  seed ${seed} ${map} type ${type}: ${result}\n")
    endforeach()
  endforeach()
endforeach()

foreach(machine 0 1 2 3)
  if(kills_${machine} LESS 1)
    message(FATAL_ERROR "machine ${machine} destroyed no opponent in any match:\n${summary}")
  endif()
endforeach()

run(first --seed 1 --map map01 --type 1 --players 8 --hash-every 1)
run(again --seed 1 --map map01 --type 1 --players 8 --hash-every 1)
string(REGEX MATCHALL "frame [0-9]+ hash [0-9a-f]+" frames "${first}")
list(LENGTH frames count)
if(count LESS 1000)
  message(FATAL_ERROR "expected a hash line for every frame of a whole match, got ${count}")
endif()
if(NOT first STREQUAL again)
  message(FATAL_ERROR "one seed, two different matches under the enemy AI")
endif()
message(STATUS "enemy AI: every match ended by its goal; kills by machine 0-3: "
               "${kills_0} ${kills_1} ${kills_2} ${kills_3}\n${summary}")
