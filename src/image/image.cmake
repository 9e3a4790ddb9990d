# Images and their operations: conversion, canvases, resizing, quarter turns.
add_library(vorx_image STATIC
  ${CMAKE_CURRENT_LIST_DIR}/convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rotate.cpp)
target_link_libraries(vorx_image PUBLIC vorx_common)
