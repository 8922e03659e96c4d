# The browser build (preset web, emcmake): the page's module (morsel_page: morsel.js + .wasm)
# and the headless command line as a node program (morsel_node.js, wrapped by build/web/morsel).
# Included from the top CMakeLists.txt when EMSCRIPTEN is set; no tests, benchmarks or window.

# SQLite from an amalgamation: Debian ships none in a binary package; app/web's npm packages
# carry one (scripts/setup runs `npm ci` there). MORSEL_SQLITE_DIR may point at another.
set(MORSEL_SQLITE_DIR "${CMAKE_SOURCE_DIR}/app/web/node_modules/better-sqlite3/deps/sqlite3"
    CACHE PATH "Folder with sqlite3.c and sqlite3.h")
if(NOT EXISTS "${MORSEL_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "no sqlite3.c in ${MORSEL_SQLITE_DIR}: run scripts/setup (it runs npm ci in app/web)")
endif()
enable_language(C)
add_library(morsel_sqlite STATIC "${MORSEL_SQLITE_DIR}/sqlite3.c")
target_include_directories(morsel_sqlite SYSTEM PUBLIC "${MORSEL_SQLITE_DIR}")
# One thread, no extensions; the C file is not ours, so none of our warnings apply to it.
target_compile_definitions(morsel_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
target_compile_options(morsel_sqlite PRIVATE -w -Wno-error -Oz)
add_library(SQLite::SQLite3 ALIAS morsel_sqlite)

# Debian's header-only libraries (JSON, RapidJSON, stb) are plain C++; only their folders are
# shared, not the host's /usr/include, whose C library is not the browser's.
set(morsel_shim "${CMAKE_BINARY_DIR}/host_headers")
file(MAKE_DIRECTORY "${morsel_shim}")
foreach(lib nlohmann rapidjson stb)
  find_path(MORSEL_${lib}_INCLUDE ${lib} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
  file(CREATE_LINK "${MORSEL_${lib}_INCLUDE}/${lib}" "${morsel_shim}/${lib}" SYMBOLIC)
endforeach()
add_library(morsel_nlohmann INTERFACE)
target_include_directories(morsel_nlohmann SYSTEM INTERFACE "${morsel_shim}")
add_library(nlohmann_json::nlohmann_json ALIAS morsel_nlohmann)
set(STB_INCLUDE_DIR "${morsel_shim}")

# Exceptions are part of the engine's error handling (bad content, a refused store).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# A routine that starts a fresh copy of itself is no recursion (each call only makes a frame).
add_compile_options(-Wno-infinite-recursion)
# libc++ 13 has the coroutine header only as <experimental/coroutine> (engine/std_compat.hpp).
add_compile_options(-Wno-deprecated-experimental-coroutine)

set(MORSEL_WEB_LINK -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1MB -sINITIAL_MEMORY=64MB)

function(morsel_web_targets)
  # What a first visit downloads is mostly code: the game's behaviours, the command line's glue
  # and the store are built for size (their time per frame is small beside the drawing's), the
  # engine for speed. The same IEEE arithmetic either way, so the game plays the same.
  target_compile_options(morsel_game PRIVATE -Oz)
  target_compile_options(morsel_app PRIVATE -Oz)
  # The rasterizer's four-pixel paths as wasm SIMD (through emscripten's SSE2 header): each lane
  # does the scalar code's float operations, so frames stay identical to the native build's.
  target_compile_options(morsel_engine PRIVATE -msimd128 -msse2)

  # The command line under node, reading and writing the machine's files directly.
  add_executable(morsel_node app/web/cli_main.cpp)
  target_link_libraries(morsel_node PRIVATE morsel_app)
  target_link_options(morsel_node PRIVATE ${MORSEL_WEB_LINK} -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  configure_file(${CMAKE_SOURCE_DIR}/app/web/morsel.in ${CMAKE_BINARY_DIR}/morsel @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)

  # The page's module: the game, its content packaged at /content, the store in IndexedDB.
  add_executable(morsel_page app/web/page_main.cpp)
  target_link_libraries(morsel_page PRIVATE morsel_app)
  target_compile_definitions(morsel_page PRIVATE MORSEL_PAGE_CONTENT="/content")
  target_link_options(morsel_page PRIVATE ${MORSEL_WEB_LINK} -lidbfs.js -sMODULARIZE=1 -sEXPORT_NAME=createMorsel
                      -sENVIRONMENT=web,worker -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,ccall,UTF8ToString -sEXPORTED_FUNCTIONS=_main,_malloc,_free
                      --preload-file ${CMAKE_SOURCE_DIR}/content@/content
                      # The font is built into the engine; its file would be downloaded for nothing.
                      "--exclude-file=*.ttf")
  set_property(TARGET morsel_page APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/app/web/page_main.cpp)
  file(GLOB_RECURSE content_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
  set_property(TARGET morsel_page APPEND PROPERTY LINK_DEPENDS ${content_files})
endfunction()
