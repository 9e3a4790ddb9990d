vorx_add_test(vorx_image_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resize_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rotate_test.cpp
  LIBS vorx_image)
