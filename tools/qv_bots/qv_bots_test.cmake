# cmake -DQV_BOTS=<qv_bots> -P qv_bots_test.cmake

# Runs qv_bots with the arguments and stops the test unless it exits with
# expected_code; `all` is then everything it printed.
macro(run_expecting expected_code)
  execute_process(COMMAND ${QV_BOTS} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 20)
  set(all "${out}${err}")
  if(NOT code STREQUAL "${expected_code}")
    message(FATAL_ERROR "qv_bots ${ARGN}: exit ${code}, expected ${expected_code}:\n${all}")
  endif()
endmacro()

# run(<expected exit> <text the output must hold> args...)
function(run expected_code expected_text)
  run_expecting(${expected_code} ${ARGN})
  string(FIND "${all}" "${expected_text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "qv_bots ${ARGN}: no '${expected_text}' in:\n${all}")
  endif()
endfunction()

# run_matching(<expected exit> <regular expression the output must match> args...)
function(run_matching expected_code expected_pattern)
  run_expecting(${expected_code} ${ARGN})
  string(REGEX MATCH "${expected_pattern}" found "${all}")
  if(found STREQUAL "")
    message(FATAL_ERROR "qv_bots ${ARGN}: nothing matches '${expected_pattern}' in:\n${all}")
  endif()
endfunction()

run(0 "usage: qv_bots" --help)
run(2 "--host and --port are needed" --count 2)
run(2 "--host and --port are needed" --port 15000)
run(2 "unknown option --frobnicate" --host 127.0.0.1 --port 15000 --frobnicate)
run(2 "--port needs a value" --host 127.0.0.1 --port)
run(2 "--port 0 is not a valid value" --host 127.0.0.1 --port 0)
run(2 "--port 70000 is not a valid value" --host 127.0.0.1 --port 70000)
run(2 "--count 13 is not a valid value" --host 127.0.0.1 --port 15000 --count 13)
run(2 "--seconds x is not a valid value" --host 127.0.0.1 --port 15000 --seconds x)
run(2 "--pause-watch x is not a valid value" --host 127.0.0.1 --port 15000 --pause-watch x)
run(2 "--pause-watch 7-3 is not a valid value" --host 127.0.0.1 --port 15000 --pause-watch 7-3)
run(2 "--pause-watch 3, is not a valid value" --host 127.0.0.1 --port 15000 --pause-watch 3,)
run(2 "--pause-watch 0-1024 is not a valid value" --host 127.0.0.1 --port 15000 --pause-watch 0-1024)
run(2 "--pause-watch 1023: a processor the system does not offer" --host 127.0.0.1 --port 15000 --pause-watch 1023)

# Nothing listens on port 1 of the loopback: refused at once, long before the run time
# (a run that lasted its 30 s would pass the 20 s each run is given, and would end
# saying the client did not join instead). Both clients are refused; the run names the
# one whose refusal it saw first, which the machine's scheduling decides.
run_matching(1 "bot [12] failed: the server could not be reached" --host 127.0.0.1 --port 1 --count 2 --seconds 30)

# A password the hello cannot carry is refused before connecting.
run(1 "bot 1 failed: the password is longer than 15 characters"
    --host 127.0.0.1 --port 1 --password 0123456789abcdef)

# The match options are checked like the others.
run(2 "--matches 0 is not a valid value" --host 127.0.0.1 --port 15000 --matches 0)
run(2 "--level 11 is not a valid value" --host 127.0.0.1 --port 15000 --level 11)
run(2 "--stall-after 0 is not a valid value" --host 127.0.0.1 --port 15000 --stall-after 0)
run(2 "--hash-every x is not a valid value" --host 127.0.0.1 --port 15000 --hash-every x)
run(2 "--watch 13 is not a valid value" --host 127.0.0.1 --port 15000 --count 12 --watch 13)
run(2 "--watch 3 is more than --count 2" --host 127.0.0.1 --port 15000 --count 2 --watch 3)
run(2 "--never-ready 13 is not a valid value" --host 127.0.0.1 --port 15000 --never-ready 13)
