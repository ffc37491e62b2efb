# The live-view sender, its signal decoder and the CAN hub's live-view feeds.
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/visual_decoder.cpp ${CMAKE_CURRENT_LIST_DIR}/visual_decoder.h
  ${CMAKE_CURRENT_LIST_DIR}/visual_feed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/visual_task.cpp ${CMAKE_CURRENT_LIST_DIR}/visual_task.h)
