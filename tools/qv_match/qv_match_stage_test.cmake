# cmake -DQV_MATCH=<qv_match> -DWORK=<folder> -P qv_match_stage_test.cmake
# The starter course as a player meets it: the player's machine driven by the
# versus-CPU AI at the default level wins each of the first two stages in most of a
# fixed set of seeds; at level 3 (a new player) the course rises steadily: each of its
# stages 1 to 7 is won in at least two of four seeds and its last stage (record 0, the
# run's eighth, a deathmatch of seven) in at least one; at level 1 the last stage is won
# in none of the seeds, and at the highest level in at least one (a good player can
# clear the course); the same seed plays the same stage; a name that is no starter stage
# is refused with one line.
#
# The stage runs are independent, so they are played side by side, four at a time: each
# run is this script again in its one-run mode, writing qv_match's exit code and output
# to a file of WORK.
if(DEFINED ONE_RUN_OUT)
  execute_process(COMMAND "${QV_MATCH}" --stage ${ONE_RUN_STAGE} --level ${ONE_RUN_LEVEL} --seed ${ONE_RUN_SEED}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND out "${err}")
  endif()
  file(WRITE "${ONE_RUN_OUT}" "${rc}\n${out}")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

if(NOT WORK)
  message(FATAL_ERROR "qv_match_stage_test.cmake needs -DWORK=<folder> for the runs' output")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(SIDE_BY_SIDE 4)

# Each check: a stage, a level, the seeds it plays and the fewest and most wins it
# allows.
set(CHECKS "")
macro(check stage level seeds least most why)
  list(APPEND CHECKS "${stage}|${level}|${seeds}|${least}|${most}|${why}")
endmacro()
set(FIVE_SEEDS 1,2,3,4,5)
set(FOUR_SEEDS 1,2,3,4)
# The first two stages at the default level: most of five seeds.
check(easy_st1 5 ${FIVE_SEEDS} 3 5 "a first stage is won at the default level in most seeds")
check(easy_st2 5 ${FIVE_SEEDS} 3 5 "a first stage is won at the default level in most seeds")
# The course in its order at level 3: stages 1 to 7 in at least half the seeds, the
# last one in at least one.
foreach(stage easy_st1 easy_st2 easy_st3 easy_st4 easy_st5 easy_st6 easy_st7)
  check(${stage} 3 ${FOUR_SEEDS} 2 4 "a stage before the last is won by a level-3 player in half the seeds at least")
endforeach()
check(easy_st0 3 ${FOUR_SEEDS} 1 4 "the course's last stage is won by a level-3 player in one seed at least")
check(easy_st0 1 ${FIVE_SEEDS} 0 0 "the course's last stage is not won by a level-1 player")
check(easy_st0 10 ${FIVE_SEEDS} 1 5 "the course's last stage is won at level 10 in one seed at least: a player can clear the course")

# Every run of every check, as "stage|level|seed", each once.
set(runs "")
foreach(c IN LISTS CHECKS)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 stage)
  list(GET f 1 level)
  list(GET f 2 seeds)
  string(REPLACE "," ";" seeds "${seeds}")
  foreach(seed IN LISTS seeds)
    list(APPEND runs "${stage}|${level}|${seed}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES runs)

function(run_file out_var stage level seed)
  set(${out_var} "${WORK}/${stage}_level${level}_seed${seed}.txt" PARENT_SCOPE)
endfunction()

# Batches of SIDE_BY_SIDE runs: the commands of one execute_process run at the same
# time (as a pipeline; none of them writes to its output or reads its input).
list(LENGTH runs run_count)
set(first 0)
while(first LESS run_count)
  set(commands "")
  math(EXPR last "${first} + ${SIDE_BY_SIDE} - 1")
  if(last GREATER_EQUAL run_count)
    math(EXPR last "${run_count} - 1")
  endif()
  foreach(i RANGE ${first} ${last})
    list(GET runs ${i} r)
    string(REPLACE "|" ";" f "${r}")
    list(GET f 0 stage)
    list(GET f 1 level)
    list(GET f 2 seed)
    run_file(file ${stage} ${level} ${seed})
    list(APPEND commands COMMAND "${CMAKE_COMMAND}" "-DQV_MATCH=${QV_MATCH}" "-DONE_RUN_OUT=${file}"
         "-DONE_RUN_STAGE=${stage}" "-DONE_RUN_LEVEL=${level}" "-DONE_RUN_SEED=${seed}" -P "${CMAKE_CURRENT_LIST_FILE}")
  endforeach()
  execute_process(${commands} RESULTS_VARIABLE codes)
  foreach(code IN LISTS codes)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "a stage run could not be started (${codes})")
    endif()
  endforeach()
  math(EXPR first "${last} + 1")
endwhile()

# The wins of each check against its bounds; every failing check is named before the
# test stops.
set(failed "")
foreach(c IN LISTS CHECKS)
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 stage)
  list(GET f 1 level)
  list(GET f 2 seeds)
  list(GET f 3 least)
  list(GET f 4 most)
  list(GET f 5 why)
  string(REPLACE "," ";" seeds "${seeds}")
  list(LENGTH seeds seed_count)
  set(wins 0)
  set(lines "")
  foreach(seed IN LISTS seeds)
    run_file(file ${stage} ${level} ${seed})
    file(READ "${file}" out)
    if(NOT out MATCHES "^0\n")
      message(FATAL_ERROR "qv_match --stage ${stage} --level ${level} --seed ${seed} failed:\n${out}")
    endif()
    if(NOT out MATCHES "stage ${stage}.dop result=(won|lost) phase=[0-9]+ frames=[0-9]+ kills=[0-9]+ deaths=[0-9]+")
      message(FATAL_ERROR "no stage result line for ${stage} at level ${level}, seed ${seed}:\n${out}")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "won")
      math(EXPR wins "${wins} + 1")
    endif()
    string(REGEX REPLACE "^0\n" "" out "${out}")
    string(APPEND lines "  seed ${seed}: ${out}")
  endforeach()
  message(STATUS "${stage} at level ${level}: ${wins} of ${seed_count} won\n${lines}")
  if(wins LESS least OR wins GREATER most)
    string(APPEND failed "${stage} at level ${level}: won ${wins} of ${seed_count} seeds, not ${least} to ${most}: ${why}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the starter course is out of balance:\n${failed}")
endif()

run(first --stage easy_st1 --seed 9 --hash-every 600)
run(again --stage easy_st1.dop --seed 9 --hash-every 600)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "one seed, two different runs of easy_st1:\n${first}\n${again}")
endif()

expect_refused("is not a starter stage" --stage easy_st9)
expect_refused("is not a starter stage" --stage map00)
