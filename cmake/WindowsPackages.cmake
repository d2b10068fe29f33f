# The two ways a Windows user gets Tarnwick, built on Linux with Debian's tools:
#   zip  tarnwick-<version>-windows-<arch>.zip: both programs, the licence and README.txt, to
#        unpack anywhere (a portable copy)
#   msi  tarnwick-<version>-<arch>.msi, made with wixl (msitools): installs per machine into
#        Program Files, with a Start-menu entry and an "Apps & features" entry
# Both are written into the build folder. The version is the project's.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TARNWICK_WINDOWS_ARCH x64)
else()
    set(TARNWICK_WINDOWS_ARCH x86)
endif()
set(windows_packaging ${PROJECT_SOURCE_DIR}/packaging/windows)
set(generated ${PROJECT_BINARY_DIR}/packaging/windows)

configure_file(${windows_packaging}/README.txt.in ${generated}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${generated}/LICENSE.txt COPYONLY)

# The portable zip: one folder of the package's name, as it unpacks.
set(zip_name tarnwick-${PROJECT_VERSION}-windows-${TARNWICK_WINDOWS_ARCH})
set(zip_folder ${generated}/${zip_name})
set(TARNWICK_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${zip_name}.zip)
add_custom_command(OUTPUT ${TARNWICK_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarnwick> $<TARGET_FILE:tarnwick-cli>
            ${generated}/README.txt ${generated}/LICENSE.txt ${zip_folder}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${TARNWICK_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${TARNWICK_WINDOWS_ZIP} --format=zip ${zip_name}
    WORKING_DIRECTORY ${generated}
    DEPENDS tarnwick tarnwick-cli ${generated}/README.txt ${generated}/LICENSE.txt
    COMMENT "Packing ${zip_name}.zip"
    VERBATIM)
add_custom_target(zip DEPENDS ${TARNWICK_WINDOWS_ZIP})

# The installer. The script that makes it takes the version, so that the installer's tests can
# make an older one to upgrade from.
find_program(TARNWICK_WIXL wixl)
set(TARNWICK_WINDOWS_MSI ${PROJECT_BINARY_DIR}/tarnwick-${PROJECT_VERSION}-${TARNWICK_WINDOWS_ARCH}.msi)
set(TARNWICK_MAKE_MSI ${generated}/make-msi.sh)
if(TARNWICK_WIXL)
    # wixl takes the files by names relative to the .wxs: they are gathered beside a copy of it.
    set(msi_files ${generated}/msi)
    file(GENERATE OUTPUT ${TARNWICK_MAKE_MSI}
         CONTENT "#!/bin/sh
# Makes the installer of this build: make-msi.sh VERSION OUTPUT.msi
set -eu
rm -rf '${msi_files}'
mkdir -p '${msi_files}'
cp '$<TARGET_FILE:tarnwick>' '$<TARGET_FILE:tarnwick-cli>' \\
    '${PROJECT_BINARY_DIR}/app/win32/tarnwick.ico' '${generated}/LICENSE.txt' \\
    '${generated}/README.txt' '${windows_packaging}/tarnwick.wxs' '${msi_files}/'
'${TARNWICK_WIXL}' -a ${TARNWICK_WINDOWS_ARCH} -o \"$2\" -D Version=\"$1\" \\
    -D Platform=${TARNWICK_WINDOWS_ARCH} '${msi_files}/tarnwick.wxs'
"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT ${TARNWICK_WINDOWS_MSI}
        COMMAND ${TARNWICK_MAKE_MSI} ${PROJECT_VERSION} ${TARNWICK_WINDOWS_MSI}
        DEPENDS tarnwick tarnwick-cli ${windows_packaging}/tarnwick.wxs ${generated}/README.txt
                ${generated}/LICENSE.txt
        COMMENT "Making tarnwick-${PROJECT_VERSION}-${TARNWICK_WINDOWS_ARCH}.msi with wixl"
        VERBATIM)
    add_custom_target(msi DEPENDS ${TARNWICK_WINDOWS_MSI})
else()
    add_custom_target(msi
        COMMAND ${CMAKE_COMMAND} -E echo "wixl (Debian package wixl, of msitools) is missing"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
