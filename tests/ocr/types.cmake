# Tests of the library error, the configuration and the record rules.
vorx_add_test(vorx_ocr_types_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ocr_error_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ocr_config_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
  LIBS vorx_ocr_types)
