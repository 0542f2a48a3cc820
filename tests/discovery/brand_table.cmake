# The brand table builds from its own source here so that its tests do not wait on the rest of the
# discovery client.
lumora_test(brand_table_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrandTable_test.cpp ${PROJECT_SOURCE_DIR}/src/discovery/BrandTable.cpp
  DEPS lumora_cipher lumora_trace)
target_compile_definitions(brand_table_test PRIVATE LUMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
