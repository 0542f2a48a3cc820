# Run by CPack once the package folder is staged, before the zip and the MSI are made of it: signs
# the programs when a certificate is given (scripts/sign-windows.sh says how), so that both
# packages carry the same signed programs. Unsigned otherwise.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
if(NOT programs)
  message(FATAL_ERROR "no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
execute_process(COMMAND ${CPACK_LUMORA_SOURCE_DIR}/scripts/sign-windows.sh ${programs} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "signing the programs failed")
endif()
