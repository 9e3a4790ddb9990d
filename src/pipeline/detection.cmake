# Detection side of the per-image pass: side limits and padding, the detection input, the
# model run and DB post-processing with the Clipper unclip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)

add_library(vorx_detection STATIC
  ${CMAKE_CURRENT_LIST_DIR}/preprocess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detection_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detection_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binary_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/contours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/min_area_rect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unclip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/box_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/box_score.cpp
  ${CMAKE_CURRENT_LIST_DIR}/db_postprocess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/detection.cpp)
target_link_libraries(vorx_detection
  PUBLIC vorx_image vorx_ocr_types vorx_common
  PRIVATE PkgConfig::POLYCLIPPING)
