# cmake -DQV_MATCH=<qv_match> -P qv_match_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

# qv_match with the arguments must fail with one line that matches `line`.
function(expect_refused line)
  execute_process(COMMAND "${QV_MATCH}" ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0 OR NOT err MATCHES "${line}")
    message(FATAL_ERROR "qv_match ${ARGN} must fail with one line matching '${line}' (rc ${rc}): ${err}")
  endif()
endfunction()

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

# ---- the frame's records hash: on every frame line, the same whichever frames print ----
string(REGEX MATCHALL "frame [0-9]+ hash [0-9a-f]+ snap [0-9a-f]+" snaps "${first}")
list(LENGTH snaps snap_count)
if(NOT snap_count EQUAL 12)
  message(FATAL_ERROR "expected a snap hash on each of the 12 frame lines, got ${snap_count}:\n${first}")
endif()
run(sparse --seed 8 --frames 1200 --hash-every 300)
string(REGEX MATCH "frame 600 hash [0-9a-f]+ snap [0-9a-f]+" sparse_600 "${sparse}")
string(REGEX MATCH "frame 600 hash [0-9a-f]+ snap [0-9a-f]+" first_600 "${first}")
if(NOT sparse_600 OR NOT sparse_600 STREQUAL first_600)
  message(FATAL_ERROR "frame 600 printed every 300 frames differs from every 100: '${sparse_600}' '${first_600}'")
endif()
# ---- end of the records hash checks ----

# ---- --batch: every battle frame made into a compressed batch beside the run ----
# The batches leave the match as it was (the same lines as the run without them), and
# each battle frame carries at least its eight player messages and its end (8 x 1,104
# + 24 bytes raw) in one fragment or more.
run(batched --seed 8 --frames 1200 --hash-every 100 --batch)
string(REGEX MATCHALL "frame [0-9]+ hash [0-9a-f]+ snap [0-9a-f]+" batched_frames "${batched}")
if(NOT batched_frames STREQUAL snaps)
  message(FATAL_ERROR "--batch changed the match:\n${batched}\n---\n${first}")
endif()
if(NOT batched MATCHES "batches frames=([0-9]+) raw=([0-9]+) compressed=([0-9]+) wire=([0-9]+) fragments=([0-9]+)")
  message(FATAL_ERROR "no batches line:\n${batched}")
endif()
set(b_frames ${CMAKE_MATCH_1})
set(b_raw ${CMAKE_MATCH_2})
set(b_compressed ${CMAKE_MATCH_3})
set(b_fragments ${CMAKE_MATCH_5})
math(EXPR least_raw "${b_frames} * 8856")
if(b_frames LESS 1 OR b_raw LESS least_raw OR b_fragments LESS b_frames OR NOT b_compressed LESS b_raw)
  message(FATAL_ERROR "batch figures out of line: ${CMAKE_MATCH_0}")
endif()
# ---- end of the --batch checks ----

# A whole match: intro, battle, result and the end phase (6).
run(whole --seed 9 --players 8)
if(NOT whole MATCHES "result phase=6 frames=[0-9]+ winner=[01] kills=[0-9]+ shots=[0-9]+ falls=[0-9]+ hash=[0-9a-f]+")
  message(FATAL_ERROR "the match did not end in phase 6:\n${whole}")
endif()
if(whole MATCHES "passed the backlog")
  message(FATAL_ERROR "a machine's shot events outgrew what its snapshots carry:\n${whole}")
endif()

# ---- the kinds created: one line right before the result, ascending, no spaces ----
if(NOT whole MATCHES "\nkinds created=([0-9,]*)\nresult phase=")
  message(FATAL_ERROR "no 'kinds created' line right before the result line:\n${whole}")
endif()
string(REPLACE "," ";" kinds "${CMAKE_MATCH_1}")
set(previous -1)
foreach(kind ${kinds})
  if(NOT kind GREATER previous OR (kind GREATER 76 AND kind LESS 100) OR kind GREATER 124)
    message(FATAL_ERROR "kinds created out of order or out of range at ${kind}: ${CMAKE_MATCH_1}")
  endif()
  set(previous ${kind})
endforeach()
# Effects a match with boosting machines makes (bursts, the boost flame) are among them.
list(LENGTH kinds kind_count)
list(FIND kinds 113 boost_flame)
if(kind_count LESS 10 OR boost_flame LESS 0)
  message(FATAL_ERROR "a whole match created too few kinds: ${CMAKE_MATCH_1}")
endif()
# A match before its battle creates none.
run(intro --seed 8 --frames 30)
if(NOT intro MATCHES "\nkinds created=\nresult phase=")
  message(FATAL_ERROR "shots created during the intro:\n${intro}")
endif()

# ---- --machines: the lineup named, in slot order ----
run(lineup --seed 8 --frames 30 --machines 3D,0a,2C)
if(NOT lineup MATCHES "player 0 machine=3 variant=3 team=0[^\n]*\nplayer 1 machine=0 variant=0 team=1[^\n]*\nplayer 2 machine=2 variant=2 team=0")
  message(FATAL_ERROR "--machines 3D,0a,2C did not set up those machines in that order:\n${lineup}")
endif()
expect_refused("--machines 0E is not a valid value" --machines 0E)
expect_refused("--machines 0A,,1B is not a valid value" --machines 0A,,1B)
expect_refused("--machines 14A is not a valid value" --machines 14A)
expect_refused("is not a valid value" --machines 0A,0A,0A,0A,0A,0A,0A,0A,0A)
expect_refused("disagree" --players 2 --machines 0A,1A,2A)
expect_refused("no machine 9 of type A" --frames 10 --machines 9A)

# Timed items on both starter stages: dropped, and on each stage some gone before their
# lifetime in at least one of a few matches (the computer players do not seek items,
# so a single match may pass them by).
foreach(map map00 map01)
  set(taken_somewhere FALSE)
  foreach(seed 1 2 3 4)
    run(items --seed ${seed} --frames 3600 --items 2 --map ${map})
    if(NOT items MATCHES "items dropped=[1-9][0-9]* taken=[0-9]+")
      message(FATAL_ERROR "no item dropped on ${map} (seed ${seed}):\n${items}")
    endif()
    if(items MATCHES "still alive after")
      message(FATAL_ERROR "a shot reached the life cap on ${map} (seed ${seed})")
    endif()
    if(items MATCHES "taken=[1-9]")
      set(taken_somewhere TRUE)
      break()
    endif()
  endforeach()
  if(NOT taken_somewhere)
    message(FATAL_ERROR "no item taken on ${map} in four matches")
  endif()
endforeach()

expect_refused("--frames nope is not a valid value" --frames nope)
expect_refused("--ai nope is not a valid value" --ai nope)
expect_refused("--level 11 is not a valid value" --level 11)
# An option that is not ours is named and answered with the usage text (not taken
# for an option lacking its value); --help prints the usage and succeeds.
execute_process(COMMAND "${QV_MATCH}" --bogus RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "unknown option --bogus" OR NOT err MATCHES "usage: qv_match")
  message(FATAL_ERROR "an unknown option must fail naming it, with the usage (rc ${rc}): ${err}")
endif()
execute_process(COMMAND "${QV_MATCH}" --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: qv_match")
  message(FATAL_ERROR "--help must print the usage and succeed (rc ${rc}): ${out}")
endif()
message(STATUS "qv_match: deterministic, seeds differ, a match runs to its end")
