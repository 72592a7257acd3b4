# cmake -DQV_MATCH=<qv_match> -P qv_match_server_test.cmake
# --server: the match played through the match server's world reaches its end the same
# way twice, scores by the server's rules (every machine of the winning side holds at
# least the 5,000 points of the winners' bonus) and is another match than the one
# played by the client's rules.
include(${CMAKE_CURRENT_LIST_DIR}/qv_match_run.cmake)

run(first --server --seed 7 --hash-every 600)
run(again --server --seed 7 --hash-every 600)
if(NOT first STREQUAL again)
  message(FATAL_ERROR "--server --seed 7, two different runs:\n${first}\n---\n${again}")
endif()
if(NOT first MATCHES "result phase=6 frames=[0-9]+ winner=([01]) kills=[0-9]+")
  message(FATAL_ERROR "the server's match did not reach its end (phase 6):\n${first}")
endif()
set(winner ${CMAKE_MATCH_1})
string(REGEX MATCHALL "player [0-9]+ machine=[0-9]+ variant=[0-9]+ team=[01] kills=[0-9]+ deaths=[0-9]+ score=-?[0-9]+"
       players "${first}")
list(LENGTH players count)
if(NOT count EQUAL 8)
  message(FATAL_ERROR "expected 8 player lines with their scores, got ${count}:\n${first}")
endif()
set(winners 0)
foreach(line ${players})
  string(REGEX MATCH "team=([01]).* score=(-?[0-9]+)" _ "${line}")
  if(CMAKE_MATCH_1 EQUAL winner)
    math(EXPR winners "${winners} + 1")
    if(CMAKE_MATCH_2 LESS 5000)
      message(FATAL_ERROR "a winner without the winners' bonus: ${line}\n${first}")
    endif()
  endif()
endforeach()
if(winners EQUAL 0)
  message(FATAL_ERROR "no player of the winning team ${winner}:\n${first}")
endif()

run(client --seed 7 --hash-every 600)
string(REGEX MATCH "result phase=[0-9]+ frames=[0-9]+ winner=-?[0-9]+ kills=[0-9]+ shots=[0-9]+ falls=[0-9]+ hash=[0-9a-f]+"
       server_result "${first}")
string(REGEX MATCH "result phase=[0-9]+ frames=[0-9]+ winner=-?[0-9]+ kills=[0-9]+ shots=[0-9]+ falls=[0-9]+ hash=[0-9a-f]+"
       client_result "${client}")
if(NOT client_result OR server_result STREQUAL client_result)
  message(FATAL_ERROR "--server played the client's match: '${server_result}' '${client_result}'")
endif()
message(STATUS "qv_match --server: deterministic, ends, winners hold the server's bonus")
