# Warning and sanitizer flags shared by every target of the project.
add_library(zav_options INTERFACE)
target_compile_options(zav_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wformat=2
  $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zav_options INTERFACE -Wshadow=local)
else()
  target_compile_options(zav_options INTERFACE -Wshadow)
endif()
if(ZAV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch, a test's fixture in an anonymous namespace sits in an
  # included file, which GCC would take for a header.
  target_compile_options(zav_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
if(ZAV_WERROR)
  target_compile_options(zav_options INTERFACE -Werror)
endif()

# The programs name their source files relative to the checkout (the log
# lines' file names, the debug information, sanitizer backtraces): a binary
# holds no path of the machine that built it, and builds of the same code in
# two clones are alike. Run a debugger from the checkout's top folder to find
# the sources. A build tree outside the checkout is named by its own folder
# name (a tree inside it keeps its relative path).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH zav_binary_dir_in_source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
if(zav_binary_dir_in_source MATCHES "^\\.\\.")
  get_filename_component(zav_binary_dir_name ${PROJECT_BINARY_DIR} NAME)
  add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}/=${zav_binary_dir_name}/)
endif()
# moc's output includes each header by its path below an include folder of
# the target ("gui/home/cwpagehome.h"), which the compiler then finds through
# that folder, inside the checkout. By default moc names the header relative
# to the autogen folder, and from a tree outside the checkout that path climbs
# out of the tree and back into the checkout
# ("…_autogen/<hash>/../../../../<checkout>/zav/…"), which no prefix map covers.
set(CMAKE_AUTOMOC_PATH_PREFIX ON)
# CMake runs moc again when a header changes, not when this setting does: a
# tree whose moc output predates it has its moc step run once more, from
# scratch (without its settings file and time stamp).
if(NOT ZAV_MOC_OUTPUT_BY_INCLUDE_PATH)
  file(GLOB_RECURSE zav_stale_autogen_files LIST_DIRECTORIES false
       ${PROJECT_BINARY_DIR}/AutogenUsed.txt ${PROJECT_BINARY_DIR}/timestamp)
  list(FILTER zav_stale_autogen_files INCLUDE REGEX "_autogen(\\.dir/AutogenUsed\\.txt|/timestamp)$")
  if(zav_stale_autogen_files)
    file(REMOVE ${zav_stale_autogen_files})
  endif()
  set(ZAV_MOC_OUTPUT_BY_INCLUDE_PATH ON CACHE INTERNAL "moc's output in this tree names headers by include path")
endif()

# lld links the large test programs in a third of ld's time. A build links
# many programs side by side, so each link runs on one thread (lld's own
# threads cost more CPU time than they save there).
if(ZAV_LLD)
  find_program(ZAV_LLD_PROGRAM ld.lld)
  if(ZAV_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld -Wl,--threads=1)
  endif()
endif()
if(ZAV_ASAN AND ZAV_TSAN)
  message(FATAL_ERROR "ZAV_ASAN and ZAV_TSAN cannot be combined")
endif()
if(ZAV_ASAN OR ZAV_TSAN)
  # Code that must know it runs under a sanitizer (allocator statistics,
  # slower runs) asks this rather than each compiler's own macros.
  add_compile_definitions(ZAV_SANITIZED=1)
endif()
if(ZAV_ASAN)
  # LeakSanitizer checks every program's exit (its interface is usable).
  add_compile_definitions(ZAV_LEAK_CHECK=1)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Stack use after return is not looked for (the runtime's
  # detect_stack_use_after_return is off): its code in every function that
  # has locals is left out: the product's sources compile in about a tenth
  # less time, and no call checks that option.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-address-use-after-return=never)
  else()
    add_compile_options(--param=asan-use-after-return=0)
  endif()
endif()
if(ZAV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ZAV_LIBFUZZER)
  # Coverage for libFuzzer everywhere; only the fuzz binaries link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(ZAV_DEVICE_BUILD)
  add_compile_definitions(ZAV_DEVICE_BUILD=1)
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTOUIC ON)
set(CMAKE_AUTORCC ON)
# A target's moc and uic step waits for its own inputs only, not until every
# library the target links is built: the viewer's libraries (core, widgets,
# chart library, pages) then compile side by side instead of one after the
# other (the object files still wait for the generated files they include).
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
