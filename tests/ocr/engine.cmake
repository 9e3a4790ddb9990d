# Tests of engine construction, the recognise call, option checks and the layouts.
vorx_add_test(vorx_ocr_engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dictionary_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_build_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recognize_call_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/row_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/validate_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/word_layout_test.cpp
  LIBS vorx_ocr vorx_test_fixture_images)

# The library end to end on the real models.
vorx_add_test(vorx_ocr_golden_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_golden_test.cpp
  LIBS vorx_ocr vorx_decode vorx_test_fixture_images)
