# The tests of the Windows build (included by tests/CMakeLists.txt when the target is Windows).
# The test programs are the Linux ones, cross-built; ctest runs each whole program once through
# Wine (the toolchain's emulator, scripts/wine.sh) rather than once per case, since every start
# of a Windows program costs a Wine start. The tests share one display and one wineserver
# (scripts/test-windows.sh starts both), so they run one at a time.

# GoogleTest from its source, as Debian's googletest package ships it, with the cross compiler.
set(TOLV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Static, as the test programs are, whatever kind the installed player library is.
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${TOLV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# MinGW's win32 thread model lacks std::mutex, which one class of GoogleTest is made of.
target_compile_options(gtest PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/gtest_notification.h)

set(TOLV_TEST_ENVIRONMENT "TOLV_SOURCE_DIR=${CMAKE_SOURCE_DIR};TOLV_BINARY_DIR=${CMAKE_BINARY_DIR}")

# A test program of the given sources, run whole as one test.
function(tolv_test_program name srcs)
    add_executable(${name}_tests ${srcs})
    target_link_libraries(${name}_tests PRIVATE ${ARGN} gtest gtest_main gmock)
    target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR})
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES LABELS ${name} RESOURCE_LOCK wine
        ENVIRONMENT "${TOLV_TEST_ENVIRONMENT}")
endfunction()

function(tolv_test_dir dir)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    tolv_test_program(${dir} "${srcs}" ${ARGN})
endfunction()

tolv_test_dir(player tolv_live tolv_xm_builder)
tolv_test_dir(sync tolv_sync tolv_xm_builder)
add_library(tolv_test_gl STATIC gl_context.cpp)
target_link_libraries(tolv_test_gl PUBLIC tolv_platform OpenGL::GL gtest)
target_include_directories(tolv_test_gl PUBLIC ${CMAKE_SOURCE_DIR})
tolv_test_dir(gfx tolv_gfx tolv_test_gl)
tolv_test_dir(shell tolv_shell tolv_test_gl tolv_xm_builder)
tolv_test_dir(fuzz tolv_fuzz_inputs)
tolv_test_dir(data tolv_data tolv_sync tolv_live)
# The player's threads on CreateThread (the SDL stress test is the Linux build's), and the
# winmm device, the Windows build's files and resources (tests/wine/*.cpp). The device plays
# into ALSA's null device, which Wine's ALSA driver finds through HOME.
tolv_test_program(player_threads ${CMAKE_CURRENT_SOURCE_DIR}/player_threads/control_test.cpp
    tolv_live tolv_platform tolv_xm_builder)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tests/test_resources.rc CONTENT
    "EMPTY RCDATA\nBEGIN\nEND\n1234 RCDATA \"${CMAKE_SOURCE_DIR}/data/song.xm\"\n")
tolv_test_program(windows
    "${CMAKE_CURRENT_SOURCE_DIR}/wine/platform_test.cpp;${CMAKE_BINARY_DIR}/tests/test_resources.rc"
    tolv_live tolv_platform tolv_data tolv_xm_builder)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests/null-sound)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tests/null-sound/.asoundrc
    CONTENT "pcm.!default { type null }\n")
set_property(TEST windows APPEND PROPERTY ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/tests/null-sound")

# The program under Wine: every tests/wine/*.sh is one test, run with the build folder. Its
# helpers: the overlay reader, and the offline renderer writing raw PCM.
add_executable(overlay_check e2e/overlay_check.cpp)
target_link_libraries(overlay_check PRIVATE tolv_data)
add_executable(render_raw wine/render_raw.cpp)
target_link_libraries(render_raw PRIVATE tolv_live)
file(GLOB wine_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wine/*.sh)
foreach(script ${wine_scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME wine.${name} COMMAND bash ${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(wine.${name} PROPERTIES LABELS wine RESOURCE_LOCK wine)
endforeach()
