# Compiler settings shared by every target of the project.

# Float arithmetic follows the written order: no contraction into fused multiply-adds, no fast-math.
add_compile_options(-ffp-contract=off -fno-fast-math)
add_compile_options(-Wall -Wextra)

if(VORX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VORX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

set(VORX_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(VORX_SOURCE_DIR "${VORX_SOURCE_DIR}" ABSOLUTE)

# vorx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest test by test. Tests find the models and
# their fixtures through VORX_MODELS_DIR and VORX_TEST_DATA_DIR.
function(vorx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VORX_MODELS_DIR="${VORX_SOURCE_DIR}/models"
    VORX_TEST_DATA_DIR="${VORX_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
