# The Windows installer (packaging/quillmark-name-changer.nsi): the name changer with qmzip and
# its self-extractor stub, a Start-menu entry, an uninstaller and the record of the installed
# version, made by Debian's makensis from the built programs. A script of our own rather than
# CPack's NSIS generator, whose template asks for administrator rights (the programs need none),
# offers to edit PATH and asks questions of its own; this one is short enough to read whole.
# `cmake --build --preset windows --target windows-installer` writes
# quillmark-name-changer-VERSION-win64-setup.exe beside the .zip `cpack` makes.
find_program(QM_MAKENSIS makensis REQUIRED)
set(QM_WINDOWS_INSTALLER
    ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64-setup.exe)
set(installer_script ${PROJECT_SOURCE_DIR}/packaging/quillmark-name-changer.nsi)
set(installer_icon ${PROJECT_SOURCE_DIR}/src/app/win32/quillmark-name-changer.ico)
# Warnings are errors here as in the compiled code.
add_custom_command(
  OUTPUT ${QM_WINDOWS_INSTALLER}
  COMMAND ${QM_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
          "-DVERSION=${PROJECT_VERSION}" "-DPUBLISHER=${CPACK_PACKAGE_VENDOR}"
          "-DNAME_CHANGER=$<TARGET_FILE:quillmark-name-changer>" "-DQMZIP=$<TARGET_FILE:qmzip>"
          "-DQMZIP_SFX=$<TARGET_FILE:qmzip-sfx>" "-DICON=${installer_icon}"
          "-DOUTFILE=${QM_WINDOWS_INSTALLER}" ${installer_script}
  DEPENDS ${installer_script} ${installer_icon} quillmark-name-changer qmzip qmzip-sfx
  VERBATIM)
add_custom_target(windows-installer ALL DEPENDS ${QM_WINDOWS_INSTALLER})
