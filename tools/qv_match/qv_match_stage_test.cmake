# cmake -DQV_MATCH=<qv_match> -P qv_match_stage_test.cmake
# The starter course as a player meets it: the player's machine driven by the
# versus-CPU AI at the default level wins each of the first two stages in most of a
# fixed set of seeds; at level 1 it wins the course's last stage (record 0, the run's
# eighth stage, a survival free-for-all against six rivals) in none of them, and at
# the highest level it wins it in at least one (a good player can clear the course); the same seed
# plays the same stage; a name that is no starter stage is refused with one line.
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

set(SEEDS 1 2 3 4 5)
list(LENGTH SEEDS seed_count)

function(stage_wins stage level out_var)
  set(wins 0)
  set(lines "")
  foreach(seed ${SEEDS})
    run(out --stage ${stage} --level ${level} --seed ${seed})
    if(NOT out MATCHES "stage ${stage}.dop result=(won|lost) phase=[0-9]+ frames=[0-9]+ kills=[0-9]+ deaths=[0-9]+")
      message(FATAL_ERROR "no stage result line for ${stage} seed ${seed}:\n${out}")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "won")
      math(EXPR wins "${wins} + 1")
    endif()
    string(APPEND lines "  seed ${seed}: ${out}")
  endforeach()
  message(STATUS "${stage} at level ${level}: ${wins} of ${seed_count} won\n${lines}")
  set(${out_var} ${wins} PARENT_SCOPE)
endfunction()

math(EXPR most "${seed_count} / 2 + 1")
foreach(stage easy_st1 easy_st2)
  stage_wins(${stage} 5 wins)
  if(wins LESS most)
    message(FATAL_ERROR "${stage}: won ${wins} of ${seed_count} seeds at level 5, not most")
  endif()
endforeach()

stage_wins(easy_st0 1 wins)
if(wins GREATER 0)
  message(FATAL_ERROR "the course's last stage (easy_st0) was won ${wins} times of ${seed_count} by a level-1 player")
endif()
stage_wins(easy_st0 10 wins)
if(wins LESS 1)
  message(FATAL_ERROR "the course's last stage (easy_st0) was never won at level 10: nobody can clear the course")
endif()

run(first --stage easy_st1 --seed 9 --hash-every 600)
run(again --stage easy_st1.dop --seed 9 --hash-every 600)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "one seed, two different runs of easy_st1:\n${first}\n${again}")
endif()

expect_refused("is not a starter stage" --stage easy_st9)
expect_refused("is not a starter stage" --stage map00)
