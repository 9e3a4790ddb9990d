# Engine construction, the recognise call with image loading, option checks and the row, word
# and text layouts: target vorx_ocr.
add_library(vorx_ocr STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dictionary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recognize_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/validate_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_layout.cpp)
target_link_libraries(vorx_ocr PUBLIC vorx_ocr_types vorx_common PRIVATE vorx_decode vorx_engine vorx_pipeline)
