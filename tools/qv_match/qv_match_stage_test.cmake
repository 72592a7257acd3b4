# cmake -DQV_MATCH=<qv_match> -DWORK=<folder> [-DPART=<part>] -P qv_match_stage_test.cmake
# The starter course as a player meets it, the player's machine driven by the
# versus-CPU AI, over the 48 seeds of qv_match_stage_plan.cmake per stage and level.
#
# With PART, the script plays that part's stage runs one after the other, each
# writing qv_match's output to a file of WORK/<part> (a failing run fails the part);
# the parts are
# tests of their own, so ctest plays them side by side. Without PART it reads every
# part's runs and checks the course:
# - the Easy course (stages 1 to 8, record 0 the eighth, on Easy) and the stages a
#   Normal run adds (9 and 10, records 1 and 2 in the second loop, on Normal) and a
#   Hard run adds (11 and 12, records 3 and 4, on Hard), played at level 3 (a new
#   player): each Easy stage but the last is won in at least 16 of 48 seeds (a
#   third), the last in at least 6 (an eighth); the course rises: no stage is won
#   clearly more often than any earlier one, and no added stage clearly more often
#   than Easy's last;
# - a level-1 player wins Easy's last stage in at most 12 of 48 (a quarter), a
#   level-10 player in at least 12;
# - at the default level (5, on Normal) the first two stages are won in most seeds;
# - the same seed plays the same stage; the difficulty changes the battle (Easy and
#   Hard play one stage and seed differently); a name that is no starter stage is
#   refused with one line.
#
# "Clearly more often": 48 seeds are a sample, and two stages of the same true
# difficulty differ in their wins by about sqrt(w1 (48 - w1) / 48 + w2 (48 - w2) / 48)
# (the spread of a difference of two binomial counts); a later stage fails the rise
# only when it is won more often than an earlier one by more than twice that spread.
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_stage_plan.cmake)

if(NOT WORK)
  message(FATAL_ERROR "qv_match_stage_test.cmake needs -DWORK=<folder> for the runs' output")
endif()

math(EXPR SEED_COUNT "${STAGE_SEED_LAST} - ${STAGE_SEED_FIRST} + 1")

# A played stage is "record|level|difficulty|loop"; its part is in the plan.
function(split_key key)
  string(REPLACE "|" ";" f "${key}")
  list(GET f 0 record)
  list(GET f 1 level)
  list(GET f 2 difficulty)
  list(GET f 3 loop)
  set(record ${record} PARENT_SCOPE)
  set(level ${level} PARENT_SCOPE)
  set(difficulty ${difficulty} PARENT_SCOPE)
  set(loop ${loop} PARENT_SCOPE)
endfunction()
function(part_of key out_var)
  foreach(entry IN LISTS STAGE_PLAN)
    string(FIND "${entry}" "${key}|" at)
    if(at EQUAL 0)
      string(REGEX REPLACE "^.*\\|" "" part "${entry}")
      set(${out_var} ${part} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${key} is not in the stage plan")
endfunction()
function(run_file out_var key seed)
  part_of("${key}" part)
  split_key("${key}")
  set(${out_var} "${WORK}/${part}/${record}_level${level}_difficulty${difficulty}_loop${loop}_seed${seed}.txt"
      PARENT_SCOPE)
endfunction()

if(DEFINED PART)
  if(NOT PART IN_LIST STAGE_PARTS)
    message(FATAL_ERROR "${PART} is not a part of the stage plan (${STAGE_PARTS})")
  endif()
  file(REMOVE_RECURSE "${WORK}/${PART}")
  file(MAKE_DIRECTORY "${WORK}/${PART}")
  foreach(entry IN LISTS STAGE_PLAN)
    if(NOT entry MATCHES "\\|${PART}$")
      continue()
    endif()
    string(REGEX REPLACE "\\|[^|]*$" "" key "${entry}")
    split_key("${key}")
    foreach(seed RANGE ${STAGE_SEED_FIRST} ${STAGE_SEED_LAST})
      execute_process(COMMAND "${QV_MATCH}" --stage ${record} --level ${level} --seed ${seed}
                              --difficulty ${difficulty} --loop ${loop}
                      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "qv_match --stage ${record} --level ${level} --difficulty ${difficulty} --loop ${loop} --seed ${seed} failed (${rc}):\n${out}${err}")
      endif()
      run_file(file "${key}" ${seed})
      file(WRITE "${file}" "${out}")
    endforeach()
  endforeach()
  return()
endif()

# The course in the order a run meets it, at level 3: the Easy course, then the
# stages Normal and Hard add.
set(COURSE "")
foreach(record easy_st1 easy_st2 easy_st3 easy_st4 easy_st5 easy_st6 easy_st7 easy_st0)
  list(APPEND COURSE "${record}|3|0|1")
endforeach()
set(EASY_LAST "easy_st0|3|0|1")
set(ADDED "easy_st1|3|1|2" "easy_st2|3|1|2" "easy_st3|3|2|2" "easy_st4|3|2|2")
list(APPEND COURSE ${ADDED})

# Each bound: a played stage, the fewest and most wins of 48 it allows, and why.
set(BOUNDS "")
macro(bound key least most why)
  list(APPEND BOUNDS "${key}#${least}#${most}#${why}")
endmacro()
foreach(k IN LISTS COURSE)
  if(k STREQUAL EASY_LAST)
    bound("${k}" 6 48 "Easy's last stage is won by a level-3 player in at least 6 of 48 seeds")
  elseif(NOT k IN_LIST ADDED)
    bound("${k}" 16 48 "an Easy stage before the last is won by a level-3 player in at least 16 of 48 seeds")
  endif()
endforeach()
bound("easy_st0|1|0|1" 0 12 "Easy's last stage is won by a level-1 player in at most 12 of 48 seeds")
bound("easy_st0|10|0|1" 12 48 "Easy's last stage is won by a level-10 player in at least 12 of 48 seeds: a good player can clear the course")
foreach(record easy_st1 easy_st2)
  bound("${record}|5|1|1" 25 48 "a first stage is won at the default level in most seeds")
endforeach()

# Every played stage must be in the plan, and every stage of the plan is counted.
set(PLAYED "")
foreach(entry IN LISTS STAGE_PLAN)
  string(REGEX REPLACE "\\|[^|]*$" "" key "${entry}")
  list(APPEND PLAYED "${key}")
endforeach()
foreach(k IN LISTS COURSE)
  if(NOT k IN_LIST PLAYED)
    message(FATAL_ERROR "the stage plan does not play ${k}")
  endif()
endforeach()

# The wins of every played stage, in WINS_<n> by its place in PLAYED, with a report.
function(count_wins key out_var)
  split_key("${key}")
  set(wins 0)
  set(lines "")
  foreach(seed RANGE ${STAGE_SEED_FIRST} ${STAGE_SEED_LAST})
    run_file(file "${key}" ${seed})
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "no run of ${record} at level ${level}, difficulty ${difficulty}, loop ${loop}, seed ${seed}: play its part first (ctest plays the parts before this check)")
    endif()
    file(READ "${file}" out)
    if(NOT out MATCHES "stage ${record}.dop result=(won|lost) phase=[0-9]+ frames=[0-9]+ kills=[0-9]+ deaths=[0-9]+")
      message(FATAL_ERROR "no stage result line for ${record} at level ${level}, difficulty ${difficulty}, loop ${loop}, seed ${seed}:\n${out}")
    endif()
    set(line "${CMAKE_MATCH_0}")
    if(CMAKE_MATCH_1 STREQUAL "won")
      math(EXPR wins "${wins} + 1")
    endif()
    string(APPEND lines "  seed ${seed}: ${line}\n")
  endforeach()
  message(STATUS "${record} at level ${level}, difficulty ${difficulty}, loop ${loop}: ${wins} of ${SEED_COUNT} won\n${lines}")
  set(${out_var} ${wins} PARENT_SCOPE)
endfunction()

set(index 0)
foreach(k IN LISTS PLAYED)
  count_wins("${k}" w)
  set(WINS_${index} ${w})
  math(EXPR index "${index} + 1")
endforeach()
function(wins_of key out_var)
  list(FIND PLAYED "${key}" i)
  set(${out_var} ${WINS_${i}} PARENT_SCOPE)
endfunction()
function(describe key out_var)
  split_key("${key}")
  set(${out_var} "${record} (level ${level}, difficulty ${difficulty}, loop ${loop})" PARENT_SCOPE)
endfunction()

# Twice the spread of the difference of two stages' wins, rounded up: the smallest m
# with m * m >= 4 (w1 (n - w1) + w2 (n - w2)) / n.
function(two_spreads w1 w2 out_var)
  math(EXPR x "4 * (${w1} * (${SEED_COUNT} - ${w1}) + ${w2} * (${SEED_COUNT} - ${w2}))")
  set(m 0)
  math(EXPR sq "0")
  while(sq LESS x)
    math(EXPR m "${m} + 1")
    math(EXPR sq "${m} * ${m} * ${SEED_COUNT}")
  endwhile()
  set(${out_var} ${m} PARENT_SCOPE)
endfunction()

set(failed "")
foreach(b IN LISTS BOUNDS)
  string(REPLACE "#" ";" f "${b}")
  list(GET f 0 k)
  list(GET f 1 least)
  list(GET f 2 most)
  list(GET f 3 why)
  wins_of("${k}" wins)
  if(wins LESS least OR wins GREATER most)
    describe("${k}" what)
    string(APPEND failed "${what}: won ${wins}, not ${least} to ${most}: ${why}\n")
  endif()
endforeach()

# later_not_easier(EARLIER LATER WHY): LATER is not won clearly more often than EARLIER.
function(later_not_easier earlier later why)
  wins_of("${earlier}" we)
  wins_of("${later}" wl)
  two_spreads(${we} ${wl} margin)
  math(EXPR most "${we} + ${margin}")
  if(wl GREATER most)
    describe("${later}" l)
    describe("${earlier}" e)
    set(failed "${failed}${l} is won ${wl} times, more than ${e} (${we}) and twice the spread (${margin}): ${why}\n"
        PARENT_SCOPE)
  endif()
endfunction()

set(table "")
list(LENGTH COURSE course_count)
math(EXPR course_last "${course_count} - 1")
foreach(j RANGE ${course_last})
  list(GET COURSE ${j} later)
  wins_of("${later}" later_wins)
  string(APPEND table " ${later_wins}")
  if(j GREATER 0)
    math(EXPR before "${j} - 1")
    foreach(i RANGE ${before})
      list(GET COURSE ${i} earlier)
      later_not_easier("${earlier}" "${later}" "the course must rise")
    endforeach()
  endif()
endforeach()
foreach(k IN LISTS ADDED)
  later_not_easier("${EASY_LAST}" "${k}" "a stage Normal or Hard adds is no easier than Easy's last")
endforeach()
message(STATUS "the course's wins of ${SEED_COUNT} at level 3, stages 1 to 12:${table}")
if(failed)
  message(FATAL_ERROR "the starter course is out of balance:\n${failed}")
endif()

# The difficulty reaches the battle: Easy and Hard play the same stage and seed
# differently.
run(on_easy --stage easy_st4 --level 3 --seed 9 --difficulty 0 --hash-every 2000)
run(on_hard --stage easy_st4 --level 3 --seed 9 --difficulty 2 --hash-every 2000)
if(on_easy STREQUAL on_hard)
  message(FATAL_ERROR "Easy and Hard play easy_st4 the same at seed 9:\n${on_easy}")
endif()

run(first --stage easy_st1 --seed 9 --hash-every 600)
run(again --stage easy_st1.dop --seed 9 --hash-every 600)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "one seed, two different runs of easy_st1:\n${first}\n${again}")
endif()

expect_refused("is not a starter stage" --stage easy_st9)
expect_refused("is not a starter stage" --stage map00)
expect_refused("--loop 3 is not a valid value" --stage easy_st1 --loop 3)
