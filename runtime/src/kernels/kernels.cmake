# The runtime's convolution kernels: a direct NHWC implementation (reference and fallback) and
# the oneDNN path with fused post-ops. Included from runtime/src/CMakeLists.txt.
find_package(dnnl REQUIRED)
find_package(OpenMP REQUIRED)

add_library(vorx_runtime_kernels STATIC
  ${CMAKE_CURRENT_LIST_DIR}/affine_fold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conv_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conv_create.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conv_direct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dnnl_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dnnl_conv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dnnl_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dnnl_post_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/post_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simd_isa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tap_scatter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/winograd_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/winograd_layer.cpp)
target_include_directories(vorx_runtime_kernels PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorx_runtime_kernels PUBLIC DNNL::dnnl OpenMP::OpenMP_CXX)
