lumora_test(brand_table_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrandTable_test.cpp
  DEPS lumora_discovery)
target_compile_definitions(brand_table_test PRIVATE LUMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
