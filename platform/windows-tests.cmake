# The tests of the Windows build, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR): the unit
# tests, the headless whole-program runs and one window run. What cannot apply on Windows
# is listed by name with the reason and shows as skipped.
find_package(GTest REQUIRED)
include(GoogleTest)

# Test sources that exercise POSIX only: file modes and owners, links, FIFOs, a forked
# writer that is killed. The Windows side of the same file system has its own test.
set(posix_only_sources ${CMAKE_SOURCE_DIR}/tests/machine/file_system_test.cpp)

file(GLOB test_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/machine/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/frontend/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/timing/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/input/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/sound/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/selection/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/video/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/data/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/hosts/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/soundfont/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cpp)
list(REMOVE_ITEM test_sources ${posix_only_sources})
add_executable(frontend_tests ${test_sources})
target_link_libraries(frontend_tests PRIVATE frontend_hosts frontend_video_ega GTest::gtest
  GTest::gtest_main)
# Tests sit above every layer: they may include any header of the tree.
target_include_directories(frontend_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(frontend_tests PRIVATE FRONTEND_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Unit tests that cannot apply on Windows: NAME, then the reason.
set(windows_skipped
  "Mpu401.ReachedThroughItsPortsWithTheProgramsDetection"
    "the Windows build has no SoundFont synthesizer to open"
  "Mpu401.SynthesizerSoundsANoteAtItsTime" "the Windows build has no SoundFont synthesizer"
  "GmSynth.SaysOnceWhetherItsSoundFontLoadedAndKeepsTheLibraryQuiet"
    "the Windows build has no SoundFont synthesizer"
  "SoundFontLoudness.TimGm6mbPlaysTheSongAtTheReferenceAndNeedsNoGain"
    "the Windows build has no SoundFont synthesizer to render the song"
  "SoundFontFolders.DanglingLinksAndFoldersNamedLikeSoundFontsAreSkipped"
    "symbolic links need rights a Windows user does not have by default"
  "SoundFontFolders.AnUnloadableOrMissingSoundFontCountsAsNone"
    "whether a SoundFont loads is the synthesizer's, which the Windows build has not"
  "SoundFontPlaces.FollowTheLibraryDebianAndTheXdgFolders"
    "Debian's and the XDG folders are no places of Windows")
set(filter "")
set(index 0)
list(LENGTH windows_skipped count)
while(index LESS count)
  list(GET windows_skipped ${index} name)
  math(EXPR next "${index} + 1")
  list(GET windows_skipped ${next} reason)
  string(APPEND filter ":${name}")
  string(REPLACE "*" "" shown "${name}")
  add_test(NAME "${shown}" COMMAND ${CMAKE_COMMAND} -E echo "skipped on Windows: ${reason}")
  set_tests_properties("${shown}" PROPERTIES SKIP_REGULAR_EXPRESSION "skipped on Windows")
  math(EXPR index "${index} + 2")
endwhile()
string(SUBSTRING "${filter}" 1 -1 filter)
gtest_discover_tests(frontend_tests TEST_FILTER "-${filter}" DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS wine)

file(GLOB cga_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/video/cga/*_test.cpp)
if(cga_test_sources)
  add_executable(frontend_cga_tests ${cga_test_sources} ${CMAKE_SOURCE_DIR}/tests/support/TestMachine.cpp)
  target_link_libraries(frontend_cga_tests PRIVATE frontend_video_cga frontend_data_ega GTest::gtest
    GTest::gtest_main)
  target_include_directories(frontend_cga_tests PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(frontend_cga_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS wine)
endif()

# DOSBox as the launcher's Windows tests need it: a dosbox.exe of our own that checks its
# command line and plays (tests/e2e/wine_dosbox.py).
add_executable(dosbox_standin ${CMAKE_SOURCE_DIR}/tests/windows/dosbox_standin.cpp)
target_link_libraries(dosbox_standin PRIVATE frontend_platform shell32)
set_target_properties(dosbox_standin PROPERTIES OUTPUT_NAME dosbox
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/dosbox-standin)

# Whole-program runs under Wine, with the tests' Python (Debian's: Xlib for the window).
if(EXISTS /usr/bin/python3)
  set(e2e_python /usr/bin/python3)
else()
  set(e2e_python ${Python3_EXECUTABLE})
endif()
set(wine ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
set(no_synth "the Windows build has no SoundFont synthesizer and Wine no MIDI output")
# SCRIPT, then the tests of it that cannot apply, each as Class[.method]=reason.
set(e2e_intro test_intro)
set(e2e_high_scores test_high_scores)
set(e2e_selection test_selection)
set(e2e_cga test_cga)
set(e2e_sound test_sound
  "MpuSound=${no_synth}" "SoundFontChoice=${no_synth}" "SynthesizerLibrary=${no_synth}"
  "SongLevels.test_the_song_is_as_loud_on_every_device=${no_synth}"
  "CgaSound.test_the_cga_program_plays_the_same_song=${no_synth}")
set(as_a_user "Wine runs a program only as the owner of its prefix, and Windows has no POSIX file modes")
set(no_signals "a Windows program gets no POSIX signals (Ctrl-C, Ctrl-Break and closing are console events)")
set(no_size_limit "file size limits and SIGXFSZ are POSIX's, and Windows has none")
set(shell_programs "the stand-in programs are shell scripts, which Windows does not start")
set(e2e_game_files test_game_files "FileModesAsAUser=${as_a_user}")
set(e2e_host_failures test_host_failures
  "CannotStart.test_a_capture_folder_the_user_may_not_write_is_refused=${as_a_user}"
  "CannotStart.test_an_offscreen_window_runs_when_asked_for_and_no_audio_device_is_no_failure=${no_signals}"
  "WritesThatFail.test_a_screenshot_in_a_folder_the_user_may_not_write_is_said=${as_a_user}"
  "WritesThatFail.test_frames_that_cannot_be_written_are_said_and_end_with_2=${no_size_limit}"
  "WritesThatFail.test_a_recording_that_fills_up_is_said_and_ends_with_2=${no_size_limit}")
set(e2e_launcher test_launcher
  "Launcher.test_loops_while_the_front_end_ends_with_0=${shell_programs}"
  "Launcher.test_another_code_is_passed_on=${shell_programs}"
  "Launcher.test_options_that_end_the_front_end_at_once_run_it_once_without_the_game=${shell_programs}"
  "Launcher.test_game_starts_with_default_signals_whatever_the_launcher_inherited=${no_signals}"
  "Launcher.test_ctrl_c_stops_a_game_and_the_loop=${no_signals}"
  "Launcher.test_failures_name_what_failed=${shell_programs}"
  "Launcher.test_starts_that_cannot_be_are_one_line_and_never_an_abort=${shell_programs}"
  "Launcher.test_a_game_path_means_the_file_where_the_launcher_was_started=${shell_programs}"
  "StopSignals=${no_signals}")
set(e2e_settings test_settings "Launcher=${shell_programs}"
  "FrontEnd.test_a_linked_settings_file_keeps_its_link_and_mode=${as_a_user}")
set(no_x_server "Wine's windows are its own: the program holds no X connection to lose or wait for")
set(e2e_name_entry_stops test_name_entry_stops
  "NameEntryStops.test_sigterm_ctrl_c_and_hangup_keep_the_name_typed_so_far=${no_signals}"
  "NameEntryStops.test_a_display_that_goes_away_keeps_the_name_typed_so_far=${no_x_server}"
  "NameEntryStops.test_a_display_that_never_answers=${no_x_server}")
set(e2e_spine test_spine
  "Spine.test_sigterm_is_an_orderly_stop=${no_signals}"
  "Spine.test_full_disk_keeps_the_old_files=${no_size_limit}"
  "Spine.test_unwritable_folder_keeps_the_old_files=Wine's server opens the files, outside the test's read-only mount")
set(e2e_windows wine_programs)
set(e2e_dosbox wine_dosbox)
set(e2e_paths wine_paths)
foreach(run e2e_intro e2e_high_scores e2e_selection e2e_cga e2e_sound e2e_game_files
            e2e_host_failures e2e_launcher e2e_settings e2e_name_entry_stops e2e_spine
            e2e_windows e2e_dosbox e2e_paths)
  list(POP_FRONT ${run} script)
  set(options)
  foreach(skip ${${run}})
    list(APPEND options --skip ${skip})
  endforeach()
  if(script STREQUAL wine_programs)
    # The release as scripts/build-windows.sh zips it beside the build tree.
    get_filename_component(release
      ${CMAKE_BINARY_DIR}/../orbalon-frontend-${PROJECT_VERSION}-windows.zip ABSOLUTE)
    list(APPEND options --release ${release})
  endif()
  string(REGEX REPLACE "^(test|wine)_" "" short ${script})
  add_test(NAME wine_${short}
    COMMAND ${e2e_python} ${CMAKE_SOURCE_DIR}/tests/e2e/${script}.py --build ${CMAKE_BINARY_DIR}
            --source ${CMAKE_SOURCE_DIR} --wine ${wine} ${options})
  set_tests_properties(wine_${short} PROPERTIES LABELS "wine;e2e" TIMEOUT 900)
endforeach()

# The window goes by the wall clock: nothing else runs beside it.
set_tests_properties(wine_programs wine_spine wine_name_entry_stops wine_paths
  PROPERTIES RUN_SERIAL TRUE)

# The same scripts on this build and on the Linux build of the same sources.
set(FRONTEND_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
  "The Linux build tree whose runs the Windows build's are compared with")
add_test(NAME wine_same_files
  COMMAND ${e2e_python} ${CMAKE_SOURCE_DIR}/tests/e2e/wine_same_files.py
          --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR} --wine ${wine}
          --linux-build ${FRONTEND_LINUX_BUILD})
set_tests_properties(wine_same_files PROPERTIES LABELS "wine;e2e" TIMEOUT 900)
