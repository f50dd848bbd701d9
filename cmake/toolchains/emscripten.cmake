# The web build with Debian's Emscripten. Its compiler cache (libc, libc++ and the GL library
# built for WebAssembly) is the build tree's own, not the user's home: it starts as links to the
# libraries the package ships prebuilt, and variants the package lacks are built into it.
# Every compile and link runs with that cache and with Debian's Node modules (emcc's optimiser
# needs acorn, which the machine's Node does not search for by itself).
# The first reading of this file (the project's own, not a try_compile's) names the folder for
# every later one through the environment.
if(DEFINED ENV{EM_CACHE})
    set(TOLV_EM_CACHE $ENV{EM_CACHE})
else()
    set(TOLV_EM_CACHE ${CMAKE_BINARY_DIR}/emcache)
endif()
find_program(TOLV_EMCC emcc REQUIRED)
get_filename_component(emcc_real ${TOLV_EMCC} REALPATH)
get_filename_component(TOLV_EMSCRIPTEN_ROOT ${emcc_real} DIRECTORY)
if(NOT EXISTS ${TOLV_EM_CACHE}/sysroot_install.stamp)
    file(MAKE_DIRECTORY ${TOLV_EM_CACHE})
    # Symbolic links file by file: what emcc writes lands in the build tree, never in the
    # package's folder.
    execute_process(COMMAND cp -as ${TOLV_EMSCRIPTEN_ROOT}/cache/. ${TOLV_EM_CACHE}
        RESULT_VARIABLE seeded)
    if(NOT seeded EQUAL 0)
        file(REMOVE_RECURSE ${TOLV_EM_CACHE})
        file(MAKE_DIRECTORY ${TOLV_EM_CACHE})
    endif()
endif()
set(ENV{EM_CACHE} ${TOLV_EM_CACHE})
set(ENV{EM_FROZEN_CACHE} "")  # empty is off: a missing variant is built, not an error
set(ENV{NODE_PATH} /usr/share/nodejs)
set(TOLV_EM_ENV env EM_CACHE=${TOLV_EM_CACHE} EM_FROZEN_CACHE= NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${TOLV_EM_ENV})
set(CMAKE_CXX_COMPILER_LAUNCHER ${TOLV_EM_ENV})
set(CMAKE_C_LINKER_LAUNCHER ${TOLV_EM_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${TOLV_EM_ENV})
include(${TOLV_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
