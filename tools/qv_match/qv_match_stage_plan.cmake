# The stage runs of the starter course check, shared by tools/qv_match/CMakeLists.txt
# (one test per part, played side by side by ctest) and qv_match_stage_test.cmake
# (which plays a part's runs and then checks the wins of them all).
#
# Every played stage is played over the same 48 seeds; each entry is
# "record|level|difficulty|loop|part". The parts hold about the same work (the frames
# of a stage times its machines), so that no one of them keeps the check waiting.
set(STAGE_SEED_FIRST 1)
set(STAGE_SEED_LAST 48)
set(STAGE_PLAN
  # The course at level 3 (a new player): the Easy course, stages 1 to 8 (record 0 is
  # the eighth) on Easy ...
  "easy_st1|3|0|1|course_a" "easy_st2|3|0|1|course_a" "easy_st3|3|0|1|course_a"
  "easy_st4|3|0|1|course_b" "easy_st5|3|0|1|course_b"
  "easy_st6|3|0|1|course_c" "easy_st7|3|0|1|course_c"
  "easy_st0|3|0|1|course_d"
  # ... then the stages a Normal run adds (9 and 10, records 1 and 2 met again) on
  # Normal and a Hard run adds (11 and 12, records 3 and 4) on Hard.
  "easy_st1|3|1|2|course_a" "easy_st2|3|1|2|course_a"
  "easy_st3|3|2|2|course_e" "easy_st4|3|2|2|course_e"
  # The last stage by a beginner and by the best player.
  "easy_st0|1|0|1|last_level1"
  "easy_st0|10|0|1|last_level10"
  # The first two stages at the default level on Normal.
  "easy_st1|5|1|1|course_e" "easy_st2|5|1|1|course_e")
set(STAGE_PARTS course_a course_b course_c course_d course_e last_level1 last_level10)
