# cmake -DQV_MATCH=<qv_match> -P qv_match_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

run(first --seed 8 --frames 1200 --hash-every 100)
run(again --seed 8 --frames 1200 --hash-every 100)
run(other --seed 9 --frames 1200 --hash-every 100)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "one seed, two different runs:\n${first}\n---\n${again}")
endif()
if(first STREQUAL other)
  message(FATAL_ERROR "seeds 8 and 9 printed the same lines")
endif()
string(REGEX MATCHALL "frame [0-9]+ hash [0-9a-f]+" frames "${first}")
list(LENGTH frames count)
if(NOT count EQUAL 12)
  message(FATAL_ERROR "expected 12 hash lines (every 100 of 1200 frames), got ${count}:\n${first}")
endif()

# A whole match: intro, battle, result and the end phase (6).
run(whole --seed 8 --players 8)
if(NOT whole MATCHES "result phase=6 frames=[0-9]+ winner=[01] kills=[0-9]+ shots=[0-9]+ hash=[0-9a-f]+")
  message(FATAL_ERROR "the match did not end in phase 6:\n${whole}")
endif()

# Timed items on both starter stages: dropped in every match, and some taken before
# their lifetime. Whether a machine crosses a dropped item in one match depends on every
# move of every machine (and a match may end early), so each stage gets three seeds and
# at least one of them must see an item taken.
foreach(map map00 map01)
  set(taken_somewhere FALSE)
  foreach(seed 7 8 9)
    run(items --seed ${seed} --frames 3600 --items 5 --map ${map})
    if(NOT items MATCHES "items dropped=[1-9][0-9]* taken=[0-9]+")
      message(FATAL_ERROR "no item dropped on ${map} with seed ${seed}:\n${items}")
    endif()
    if(items MATCHES "items dropped=[0-9]+ taken=[1-9]")
      set(taken_somewhere TRUE)
    endif()
    if(items MATCHES "still alive after")
      message(FATAL_ERROR "a shot reached the life cap on ${map} with seed ${seed}")
    endif()
  endforeach()
  if(NOT taken_somewhere)
    message(FATAL_ERROR "no item taken on ${map} with seeds 7, 8 and 9")
  endif()
endforeach()

execute_process(COMMAND "${QV_MATCH}" --frames nope RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "--frames nope is not a valid value")
  message(FATAL_ERROR "a refused option must fail with one line (rc ${rc}): ${err}")
endif()
message(STATUS "qv_match: deterministic, seeds differ, a match runs to its end")
