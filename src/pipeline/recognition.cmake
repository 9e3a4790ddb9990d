# Recognition side of the pipeline: crops, orientation, recognition with CTC, words, word
# boxes and the per-image pass.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)

add_library(vorx_pipeline STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ctc_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_pass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orientation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perspective_transform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_crop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_recognition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_boxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_segmentation.cpp)
target_link_libraries(vorx_pipeline
  PUBLIC vorx_detection vorx_image vorx_engine vorx_ocr_types Eigen3::Eigen)
