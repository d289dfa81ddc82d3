# How the test executables run under CTest.
#
# Each test executable is one CTest test: one process runs all its cases, so the cases of an
# executable must not depend on running alone (a window class registered once per process, paths
# from the test's own folder, a data folder shared by the executable's cases). A case that runs
# longer than SUITE_TEST_TIMEOUT still fails alone by name: the test main's watchdog reports it
# and ends the process.
#
# Per executable (by its target name):
#   SUITE_TEST_SHARDS_<name>       runs it as that many CTest tests <name>.<i>of<n>, each over
#                                  a share of the cases (GoogleTest's sharding), so that a long
#                                  executable spreads over the cores
#   SUITE_TEST_RUN_TIMEOUT_<name>  seconds one run (or shard) may take; SUITE_TEST_RUN_TIMEOUT
#                                  otherwise
#   SUITE_TEST_COST_<name>         its expected seconds, so that ctest -j starts the long runs
#                                  first (a fresh clone has no timings of earlier runs)
#   SUITE_TSAN_COST_<name>         the same under ThreadSanitizer, where the order of lengths
#                                  differs
#   SUITE_TEST_GROUPS_<name>       runs it as one CTest test <name>.<suffix> per entry
#                                  "<suffix>=<GoogleTest filter>" instead of one over all cases:
#                                  cases that need a state of the process that others change
#                                  (a window manager running or not) go together
#   SUITE_TEST_ISOLATED_<name>     cases (Suite.Case) that need a process of their own: each is
#                                  a CTest test <name>.<Suite.Case>, left out of the other runs
#
# Every run takes its cases in a shuffled order (GoogleTest's GTEST_SHUFFLE), so that a case that
# needs another to run first fails. The seed (1..99999) comes from the commit checked out when
# the build is configured (a new commit configures again), so one commit always runs in one
# order; configure prints it ("Test runs: cases in the order of seed <seed>"), and so does
# GoogleTest at the start of each run ("Randomizing tests' orders with a seed of <seed>"). A
# failure is replayed with `<name> --gtest_shuffle --gtest_random_seed=<seed>` (with the
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX of its shard), or the whole run with
# -DSUITE_TEST_SEED=<seed>, which configures the runs with that seed.
#
# The tsan preset builds only the executables of SUITE_TSAN_TESTS, the parts that run threads
# of their own (its target tsan_tests), and `ctest --preset tsan` runs them (label tsan), in the
# same shards and order; a ThreadSanitizer report fails its run.
set(SUITE_TSAN_TESTS platform_test thumbgrid_test picdialogs_test slidereel_test picwindow_test)

# The display backend's cases with and without openbox: one Xvfb for those without a window
# manager (they would see the manager that an Openbox case starts), one for those with it. The
# manager's start under a program already connected to the display needs a display of its own.
set(SUITE_TEST_GROUPS_platformx11_test "bare=-*/Openbox" "openbox=*/Openbox")
set(SUITE_TEST_ISOLATED_platformx11_test
    X11Manager.StartedUnderAConnectedProgramItManagesTheNextWindow)

# The long runs, in shards of about a minute each on one core of their own (ASan), started
# first.
set(SUITE_TEST_SHARDS_platform_test 4)
set(SUITE_TEST_COST_platform_test 100)
set(SUITE_TEST_SHARDS_thumbgrid_test 3)
set(SUITE_TEST_COST_thumbgrid_test 100)
set(SUITE_TEST_COST_picwindow_test 90)
set(SUITE_TEST_COST_platformx11_test 60)
set(SUITE_TEST_COST_picdialogs_test 50)
set(SUITE_TEST_COST_albumwindow_test 25)
# The programs' walks share one install folder (one at a time): the longest first.
set(SUITE_TEST_COST_walk_x11_test 55)
set(SUITE_TEST_COST_shelf_viewer_walk_x11_test 45)
set(SUITE_TEST_COST_first_start_x11_test 20)
set(SUITE_TEST_COST_albumapp_albummode_x11_test 40)
# Under ThreadSanitizer the viewer's and the dialogs' runs take about a minute each and a
# platform shard a quarter of that: the long ones first, so that no long run starts last.
set(SUITE_TSAN_COST_picwindow_test 70)
set(SUITE_TSAN_COST_picdialogs_test 65)
set(SUITE_TSAN_COST_thumbgrid_test 45)
set(SUITE_TSAN_COST_slidereel_test 20)
set(SUITE_TSAN_COST_platform_test 18)

# The seed of the order of cases: the first seven hexadecimal digits of the commit checked out,
# so one commit always runs in one order; 61216 where the sources are not a git checkout.
if(NOT SUITE_TEST_SEED)
  set(SUITE_TEST_SEED 61216)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD --git-path logs/HEAD
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _suite_git
      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _suite_git_failed ERROR_QUIET)
    if(NOT _suite_git_failed AND _suite_git MATCHES "^([0-9a-f]+)\n(.+)$")
      string(SUBSTRING ${CMAKE_MATCH_1} 0 7 _suite_head)
      math(EXPR SUITE_TEST_SEED "0x${_suite_head} % 99999 + 1")
      get_filename_component(_suite_log ${CMAKE_MATCH_2} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
      if(EXISTS ${_suite_log})
        # Every commit, checkout or reset appends to the log of HEAD: configure again then.
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
          ${_suite_log})
      endif()
    endif()
  endif()
endif()
message(STATUS "Test runs: cases in the order of seed ${SUITE_TEST_SEED} "
  "(replay: -DSUITE_TEST_SEED=${SUITE_TEST_SEED}, or <test> --gtest_shuffle "
  "--gtest_random_seed=${SUITE_TEST_SEED})")
