# The web page (make web): the machine, the program and the web front end
# built with Emscripten into korvitus.js and korvitus.wasm, beside the
# page's own files, in the build directory's top.
#
# The program runs on the page's main thread with ASYNCIFY: a call chain
# that reaches a sleep is unwound and wound up again. Only the key query
# and the key read sleep, and the fsync of the directory once a file has
# taken its name (it stores the files in IndexedDB). The machine reaches the front end's key operations
# through its table, which the unwinding cannot see through; here the
# linker sends every call of the machine's two key services to the web
# front end's own (-Wl,--wrap), so that every chain that sleeps is made of
# direct calls, indirect calls are taken never to sleep, and only those
# chains are instrumented. Everything else runs as compiled.

set(KORVITUS_FONT /usr/share/consolefonts/Lat15-VGA8.psf.gz CACHE FILEPATH "8x8 PSF console font")
# The font table is made by the host's compiler: the tool runs here, not in
# the browser.
find_program(HOST_CXX NAMES c++ g++ clang++ REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/font8x8.cpp
  COMMAND ${HOST_CXX} -std=c++20 -O1 -o ${CMAKE_BINARY_DIR}/psf2font ${CMAKE_SOURCE_DIR}/tools/psf2font.cpp
  COMMAND sh -c "gzip -dc '${KORVITUS_FONT}' > '${CMAKE_BINARY_DIR}/font8x8.psf'"
  COMMAND ${CMAKE_BINARY_DIR}/psf2font ${CMAKE_BINARY_DIR}/font8x8.psf ${CMAKE_BINARY_DIR}/font8x8.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/psf2font.cpp ${KORVITUS_FONT}
  VERBATIM)

file(GLOB WEB_PROGRAM_SRC CONFIGURE_DEPENDS
  machine/*.cpp shell/*.cpp engine/*.cpp files/*.cpp view/*.cpp display/*.cpp)
list(FILTER WEB_PROGRAM_SRC EXCLUDE REGEX ".*/main\\.cpp$")
set(WEB_FRONTEND_SRC
  frontend/choice.cpp frontend/key_script.cpp frontend/keymap.cpp frontend/keymap_browser.cpp
  frontend/float_text.cpp frontend/pacing.cpp frontend/png_facts.cpp frontend/upload_name.cpp frontend/web.cpp
  frontend/web_main.cpp)

# The tracer's trial of a pass ends by an exception, caught where it began
# (and in the caller, should the compiler put the two together); no other
# function catches one, so no other call pays for it.
set(WEB_CATCHING "-sEXCEPTION_CATCHING_ALLOWED=[_Z20trace_pass_completes16trace_trial_mode,_Z22trace_check_peak_seedsv]")

# The stacks, measured (tests/web/stack_test.mjs prints what the deepest
# sessions use): the C stack holds only what lives in memory (arrays,
# locals whose address is taken), at most some 10 KB, most of it the
# formatting of a float (long double is 128 bits here); the unwinding
# stack holds the locals of the chain that sleeps, some 200 bytes. The
# window runs the program on 64 MB for the host's thread defaults; here
# 64 KB and the 4 KB Emscripten starts with leave room many times over.
set(KORVITUS_WEB_STACK 65536 CACHE STRING "C stack of the web build, bytes")
set(KORVITUS_WEB_ASYNC_STACK 4096 CACHE STRING "ASYNCIFY stack of the web build, bytes")
option(KORVITUS_WEB_CHECKED "Web build with Emscripten's assertions and stack checks" OFF)

add_executable(korvitus-web ${WEB_PROGRAM_SRC} ${CMAKE_BINARY_DIR}/font8x8.cpp ${WEB_FRONTEND_SRC})
set_target_properties(korvitus-web PROPERTIES OUTPUT_NAME korvitus SUFFIX .js)
target_include_directories(korvitus-web PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(korvitus-web PRIVATE -O3 ${WEB_CATCHING})
# The line input calls the key read in its own file: kept a call, so that
# the linker can send it to the front end too.
set_source_files_properties(machine/dos_console.cpp PROPERTIES COMPILE_OPTIONS -fno-inline-functions)
set(WEB_LINK
  -O3 ${WEB_CATCHING}
  -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT
  "-sASYNCIFY_IMPORTS=[web_yield,web_rest]"
  -Wl,--wrap=_Z13dos_key_queryv -Wl,--wrap=_Z12dos_key_waitv
  -sASYNCIFY_STACK_SIZE=${KORVITUS_WEB_ASYNC_STACK}
  -sTOTAL_STACK=${KORVITUS_WEB_STACK}
  -sALLOW_MEMORY_GROWTH
  -sMODULARIZE -sEXPORT_NAME=createKorvitus -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=[FS,callMain,stackSave,stackRestore,stackAlloc,stringToUTF8,lengthBytesUTF8,UTF8ToString]"
  -lidbfs.js
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/frontend/web/library.js"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/config/pc/KORVITUS.CFG@/defaults/pc/KORVITUS.CFG"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/config/z100/KORVITUS.CFG@/defaults/z100/KORVITUS.CFG")
if(KORVITUS_WEB_CHECKED)
  list(APPEND WEB_LINK -sASSERTIONS=1 -sSTACK_OVERFLOW_CHECK=2)
endif()
target_link_options(korvitus-web PRIVATE ${WEB_LINK})
set_property(TARGET korvitus-web APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/frontend/web/library.js ${CMAKE_SOURCE_DIR}/config/pc/KORVITUS.CFG
  ${CMAKE_SOURCE_DIR}/config/z100/KORVITUS.CFG)

# The page's own files beside the program.
set(WEB_PAGE_FILES index.html page.js png.js style.css)
set(WEB_PAGE_OUT)
foreach(f ${WEB_PAGE_FILES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/frontend/web/${f} ${CMAKE_BINARY_DIR}/${f}
    DEPENDS ${CMAKE_SOURCE_DIR}/frontend/web/${f})
  list(APPEND WEB_PAGE_OUT ${CMAKE_BINARY_DIR}/${f})
endforeach()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/KORVITUS.DOC
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/KORVITUS.DOC ${CMAKE_BINARY_DIR}/KORVITUS.DOC
  DEPENDS ${CMAKE_SOURCE_DIR}/KORVITUS.DOC)
add_custom_target(web-page ALL DEPENDS ${WEB_PAGE_OUT} ${CMAKE_BINARY_DIR}/KORVITUS.DOC)
