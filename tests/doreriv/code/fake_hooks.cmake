# A recording fake of the engine services kelplib calls back into, for the
# framework's tests and its benchmark.
add_library(kelplib_fake_hooks STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_hooks.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_hooks.h)
target_include_directories(kelplib_fake_hooks PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(kelplib_fake_hooks PRIVATE zav_options)
