# The tests of the Windows build, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR): the unit
# tests, the headless whole-program runs and one window run. What cannot apply on Windows
# is listed by name with the reason and shows as skipped.
find_package(GTest REQUIRED)
include(GoogleTest)

# Test sources that exercise POSIX only: file modes and owners, links, FIFOs, a forked
# writer that is killed. The Windows side of the same file system has its own test.
set(posix_only_sources ${CMAKE_SOURCE_DIR}/tests/machine/file_system_test.cpp)

file(GLOB test_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/machine/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/frontend/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/timing/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/input/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/sound/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/selection/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/video/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/data/*_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/hosts/*_test.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
  ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cpp)
list(REMOVE_ITEM test_sources ${posix_only_sources})
add_executable(frontend_tests ${test_sources})
target_link_libraries(frontend_tests PRIVATE frontend_hosts frontend_video_ega GTest::gtest
  GTest::gtest_main)
target_compile_definitions(frontend_tests PRIVATE FRONTEND_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Unit tests that cannot apply on Windows: NAME, then the reason.
set(windows_skipped
  "Mpu401.ReachedThroughItsPortsWithTheProgramsDetection"
    "the Windows build has no SoundFont synthesizer to open"
  "Mpu401.SynthesizerSoundsANoteAtItsTime" "the Windows build has no SoundFont synthesizer"
  "GmSynth.SaysOnceWhetherItsSoundFontLoadedAndKeepsTheLibraryQuiet"
    "the Windows build has no SoundFont synthesizer"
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
  gtest_discover_tests(frontend_cga_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS wine)
endif()
