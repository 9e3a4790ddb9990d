vorx_add_test(vorx_detection_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/preprocess_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/detection_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/binary_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/contours_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/min_area_rect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/unclip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/box_geometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/box_score_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_postprocess_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/detection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/golden_map_test.cpp
  LIBS vorx_detection vorx_decode)

# The same stage with the real detection network (needs the runtime, the model runner and PNG).
vorx_add_test(vorx_detection_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/detection_model_test.cpp
  LIBS vorx_detection vorx_engine vorx_decode)
