# Run by CPack's External generator once the package folder is staged: makes
# Lumora-<version>-win64.msi of it with wixl (Debian's msitools), sets the rules wixl has no
# attributes for in the tables themselves (msibuild), and signs it like the programs.
#
# The rules: the shipped Lumora.keys (test material) is never put over an existing file
# (NeverOverwrite), never removed, not even by an upgrade's removal of the older version
# (Permanent), and left out when the administrator names the site's key file in the public
# property KEYFILE, which MoveFiles then copies into the installation folder.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/*/lumora.exe" "${CPACK_TEMPORARY_DIRECTORY}/lumora.exe")
list(GET staged 0 staged)
get_filename_component(stage "${staged}" DIRECTORY)
set(LUMORA_VERSION ${CPACK_PACKAGE_VERSION})
set(work "${CPACK_TOPLEVEL_DIRECTORY}/msi")
file(MAKE_DIRECTORY "${work}")
configure_file(${CPACK_LUMORA_SOURCE_DIR}/packaging/windows/Lumora.wxs.in "${work}/Lumora.wxs" @ONLY)
set(msi "${work}/${CPACK_PACKAGE_FILE_NAME}.msi")
file(REMOVE "${msi}")

# wixl takes the files' names relative to the folder it runs in.
execute_process(COMMAND wixl -a x64 -o "${msi}" "${work}/Lumora.wxs" WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status})")
endif()

# msidbComponentAttributes: 0x100 64-bit, 0x10 Permanent, 0x80 NeverOverwrite.
set(queries
  "UPDATE `Component` SET `Attributes` = 400, `Condition` = 'NOT KEYFILE' WHERE `Component` = 'TestKeys'"
  "CREATE TABLE `MoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `SourceName` CHAR(255) LOCALIZABLE, `DestName` CHAR(255) LOCALIZABLE, `SourceFolder` CHAR(72), `DestFolder` CHAR(72) NOT NULL, `Options` INT NOT NULL PRIMARY KEY `FileKey`)"
  # No source name: the property holds the whole path of the file. Options 0: copied, not moved.
  "INSERT INTO `MoveFile` (`FileKey`, `Component_`, `DestName`, `SourceFolder`, `DestFolder`, `Options`) VALUES ('SiteKeys', 'Programs', 'Lumora.keys', 'KEYFILE', 'INSTALLDIR', 0)"
  "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('MoveFiles', 3800)")
foreach(query IN LISTS queries)
  execute_process(COMMAND msibuild "${msi}" -q "${query}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild failed on: ${query}")
  endif()
endforeach()

execute_process(COMMAND ${CPACK_LUMORA_SOURCE_DIR}/scripts/sign-windows.sh "${msi}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "signing the MSI failed")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
