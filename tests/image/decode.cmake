# Tests of PNG and JPEG decoding.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

add_library(vorx_test_fixture_images STATIC fixture_images.cpp)
target_include_directories(vorx_test_fixture_images PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vorx_test_fixture_images PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

vorx_add_test(vorx_decode_tests
  SOURCES decode_error_test.cpp image_format_test.cpp jpeg_decoder_test.cpp load_image_test.cpp png_decoder_test.cpp
  LIBS vorx_decode vorx_test_fixture_images)
