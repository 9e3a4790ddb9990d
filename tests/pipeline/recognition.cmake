# Tests of the recognition side of the pipeline.
vorx_add_test(pipeline_recognition_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ctc_decode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/orientation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/perspective_transform_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_crop_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_recognition_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/word_boxes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/word_segmentation_test.cpp
  LIBS vorx_pipeline)

# The per-image pass with fake models. The engine's destructor comes with vorx_ocr.
vorx_add_test(pipeline_pass_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_pass_test.cpp
  LIBS vorx_pipeline vorx_ocr)

# The per-image pass on the real models.
vorx_add_test(pipeline_models_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_pass_models_test.cpp
  LIBS vorx_pipeline vorx_ocr vorx_engine vorx_decode)
