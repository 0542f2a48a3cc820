# Run by CPack's External generator once the package folder is staged: makes
# Lumora-<version>-win64.msi of it with wixl (Debian's msitools), sets the rules wixl has no
# attributes for in the tables themselves (msibuild), and signs it like the programs.
#
# The rules: the shipped Lumora.keys (test material) is never put over an existing one (left out
# when the installation folder holds a Lumora.keys already), never removed, not even by an
# upgrade's removal of the older version (Permanent), and left out when the administrator names
# the site's key file in the public property KEYFILE, which MoveFiles then copies into the
# installation folder; a KEYFILE that names no file that can be read stops the installation.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/*/lumora.exe" "${CPACK_TEMPORARY_DIRECTORY}/lumora.exe")
list(GET staged 0 staged)
get_filename_component(stage "${staged}" DIRECTORY)
set(LUMORA_VERSION ${CPACK_PACKAGE_VERSION})
# Never changes: the packages of every version are one product's, so that one replaces another.
set(LUMORA_UPGRADE_CODE 26C8AEF2-6850-481B-8AAE-F505D011E05A)
set(work "${CPACK_TOPLEVEL_DIRECTORY}/msi")
file(MAKE_DIRECTORY "${work}")
# wixl takes the files' names relative to the folder it runs in, and only so.
file(RELATIVE_PATH LUMORA_ICON "${stage}" "${CPACK_LUMORA_SOURCE_DIR}/config/lumora.ico")
if(NOT EXISTS "${CPACK_LUMORA_INSTALL_CHECKS}")
  message(FATAL_ERROR "${CPACK_LUMORA_INSTALL_CHECKS} is missing: build the target lumora-install-checks first")
endif()
# Signed like the programs, a copy: the build's own stays as built.
file(COPY "${CPACK_LUMORA_INSTALL_CHECKS}" DESTINATION "${work}")
get_filename_component(checks "${CPACK_LUMORA_INSTALL_CHECKS}" NAME)
execute_process(COMMAND ${CPACK_LUMORA_SOURCE_DIR}/scripts/sign-windows.sh "${work}/${checks}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "signing the installer's custom action failed")
endif()
file(RELATIVE_PATH LUMORA_INSTALL_CHECKS "${stage}" "${work}/${checks}")
configure_file(${CPACK_LUMORA_SOURCE_DIR}/packaging/windows/Lumora.wxs.in "${work}/Lumora.wxs" @ONLY)
set(msi "${work}/${CPACK_PACKAGE_FILE_NAME}.msi")
file(REMOVE "${msi}")

execute_process(COMMAND wixl -a x64 -o "${msi}" "${work}/Lumora.wxs" WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status})")
endif()

# The programs' version as their version resources give it (four parts), so that the installer
# compares versions, not dates, when it meets an installed copy.
string(REGEX MATCHALL "[0-9]+" parts "${LUMORA_VERSION}.0.0.0")
list(SUBLIST parts 0 4 parts)
list(JOIN parts "." file_version)
# An error custom action (type 19) ends the installation with its text, formatted: [KEYFILE] is
# the path as given.
set(keyfile_missing "KEYFILE: il file [KEYFILE] non esiste o non si può leggere, nulla è stato installato. The file [KEYFILE] does not exist or cannot be read, nothing was installed.")

# One language and one code page in the tables and the summary: wixl leaves the database's code
# page neutral, which cannot hold the texts' à, è, ù, and writes 1033 into the summary whatever
# the product's language. Set before the queries, which add such texts.
file(WRITE "${work}/_ForceCodepage.idt" "\r\n\r\n1252\t_ForceCodepage\r\n")
execute_process(COMMAND msiinfo suminfo "${msi}" OUTPUT_VARIABLE summary)
string(REGEX MATCH "Revision number \\(UUID\\): ([{}0-9A-F-]+)" package_code "${summary}")
execute_process(COMMAND msibuild "${msi}" -i "${work}/_ForceCodepage.idt" -s "Lumora ${LUMORA_VERSION}" Lumora "x64;1040" "${CMAKE_MATCH_1}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "msibuild could not set the code page and the summary's language")
endif()

function(msi_query query)
  execute_process(COMMAND msibuild "${msi}" -q "${query}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild failed on: ${query}")
  endif()
endfunction()
# msidbComponentAttributes: 0x100 64-bit, 0x10 Permanent, 0x4 registry key path. The test keys'
# key path is a value under HKCU, as for every component in the user's profile: a file there
# could be removed by the user and would then not say whether the component is installed.
msi_query("UPDATE `Component` SET `Attributes` = 276, `Condition` = 'NOT KEYFILE AND NOT SITEKEYS' WHERE `Component` = 'TestKeys'")
# A Lumora.keys already in the installation folder is the site's, whatever its dates say (the
# installer would overwrite an unversioned file that looks unchanged since its creation, as a
# copied file does). The folder as the package names it, or as INSTALLDIR gives it.
msi_query("CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), `Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)")
msi_query("INSERT INTO `Signature` (`Signature`, `FileName`) VALUES ('SiteKeysDefault', 'Lumora.keys')")
msi_query("INSERT INTO `Signature` (`Signature`, `FileName`) VALUES ('SiteKeysGiven', 'Lumora.keys')")
msi_query("INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('SiteKeysDefault', '[LocalAppDataFolder]Programs\\Lumora', 0)")
msi_query("INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) VALUES ('SiteKeysGiven', '[INSTALLDIR]', 0)")
msi_query("INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('SITEKEYS', 'SiteKeysDefault')")
msi_query("INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('SITEKEYS', 'SiteKeysGiven')")
# KEYFILE must name a file that can be read: the check (CheckKeyFile) sets KeyFileReadable, and
# the error action, without it, stops the installation before anything is done, in the user
# interface's sequence and again in the installation's own, which is all a silent one runs.
msi_query("INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('KeyFileMissing', 19, '${keyfile_missing}')")
foreach(sequence InstallUISequence InstallExecuteSequence)
  msi_query("INSERT INTO `${sequence}` (`Action`, `Sequence`) VALUES ('AppSearch', 50)")
  msi_query("INSERT INTO `${sequence}` (`Action`, `Condition`, `Sequence`) VALUES ('CheckKeyFile', 'KEYFILE AND NOT REMOVE', 105)")
  msi_query("INSERT INTO `${sequence}` (`Action`, `Condition`, `Sequence`) VALUES ('KeyFileMissing', 'KEYFILE AND NOT KeyFileReadable AND NOT REMOVE', 110)")
endforeach()
# Passed from the user interface to the installation proper also when that runs elevated or
# managed, which keeps only the properties named here.
msi_query("UPDATE `Property` SET `Value` = 'KEYFILE;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE `Property` = 'SecureCustomProperties'")
msi_query("CREATE TABLE `MoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `SourceName` CHAR(255) LOCALIZABLE, `DestName` CHAR(255) LOCALIZABLE, `SourceFolder` CHAR(72), `DestFolder` CHAR(72) NOT NULL, `Options` INT NOT NULL PRIMARY KEY `FileKey`)")
# No source name: the property holds the whole path of the file. Options 0: copied, not moved.
msi_query("INSERT INTO `MoveFile` (`FileKey`, `Component_`, `DestName`, `SourceFolder`, `DestFolder`, `Options`) VALUES ('SiteKeys', 'Programs', 'Lumora.keys', 'KEYFILE', 'INSTALLDIR', 0)")
msi_query("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('MoveFiles', 3800)")
# A package of the same version replaces the installed one too (a rebuild gets a new product
# code): the older-or-same row includes its maximum (0x200; 0x1 carries the features over).
msi_query("DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
msi_query("INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{${LUMORA_UPGRADE_CODE}}', '${LUMORA_VERSION}', 513, 'WIX_UPGRADE_DETECTED')")
# The Programs folder in the user's local application data is made when missing, so it is
# removed again when empty.
msi_query("INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `DirProperty`, `InstallMode`) VALUES ('RemoveUserPrograms', 'Programs', 'UserPrograms', 2)")
msi_query("UPDATE `File` SET `Version` = '${file_version}', `Language` = '1040' WHERE `File` = 'LumoraExe' OR `File` = 'LumoraScanExe' OR `File` = 'LumoraStationExe'")
# Where the installed-programs list says Lumora is, once the folder is known.
msi_query("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')")
msi_query("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1010)")

execute_process(COMMAND ${CPACK_LUMORA_SOURCE_DIR}/scripts/sign-windows.sh "${msi}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "signing the MSI failed")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
