# The Windows packages: Lumora-<version>-win64.zip, the three programs, the key material (test
# material, as its own header says) and the administrator's notes, in one folder; and beside it
# Lumora-<version>-win64.msi, the same files as a per-user installation (cmake/WixlPackage.cmake).
# The texts get Windows line ends, so that every editor of the system shows them as written.
set(LUMORA_VERSION ${PROJECT_VERSION})
set(package_texts ${CMAKE_BINARY_DIR}/package)
foreach(note LEGGIMI.txt README.txt)
  configure_file(${PROJECT_SOURCE_DIR}/docs/windows/${note} ${package_texts}/${note} @ONLY NEWLINE_STYLE WIN32)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/config/Lumora.keys)
file(READ ${PROJECT_SOURCE_DIR}/config/Lumora.keys keys_text)
string(REPLACE "\r\n" "\n" keys_text "${keys_text}")
string(REPLACE "\n" "\r\n" keys_text "${keys_text}")
file(WRITE ${package_texts}/Lumora.keys "${keys_text}")

install(TARGETS lumora lumora-scan lumora-station RUNTIME DESTINATION .)
install(FILES ${package_texts}/Lumora.keys ${package_texts}/LEGGIMI.txt ${package_texts}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WixlPackage.cmake)
# Signed once staged, before either package is made (scripts/sign-windows.sh: the certificate).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SignPrograms.cmake)
set(CPACK_LUMORA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# The MSI's custom action that checks KEYFILE (src/platform/win/installer): in the MSI only.
set(CPACK_LUMORA_INSTALL_CHECKS ${CMAKE_BINARY_DIR}/installer/lumora-install-checks.dll)
set(CPACK_PACKAGE_NAME Lumora)
set(CPACK_PACKAGE_VENDOR Lumora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Lumora-${PROJECT_VERSION}-win64)
# One top folder named like the zip, so that unpacking never scatters files into the target folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The debugging information stays in the build folder; the programs travel without it.
set(CPACK_STRIP_FILES ON)
include(CPack)
