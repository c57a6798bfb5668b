# The programs as packages: `cpack` in a Linux build makes a Debian package of the name changer
# (with its desktop entry and icon) and qmzip (with the self-extractor stub, the manual pages
# and the shell completion); in the Windows build, a .zip of the .exe files (the installer has a
# target of its own, windows_installer.cmake). Only the "programs" component goes in; the
# engine's headers and static libraries are for `cmake --install` (install_engine.cmake). Every
# package carries the project's one version.
include(GNUInstallDirs)

install(TARGETS qmzip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# The stub is no command of its own: beside qmzip on Windows, among the helper programs on
# Linux (qmzip looks in both places, sfx_command.cpp).
if(WIN32)
  install(TARGETS qmzip-sfx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
else()
  install(TARGETS qmzip-sfx RUNTIME DESTINATION ${QM_SFX_STUB_DIR} COMPONENT programs)
endif()
if(TARGET quillmark-name-changer)
  install(TARGETS quillmark-name-changer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT programs)
endif()

if(NOT WIN32)
  if(TARGET quillmark-name-changer)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillmark-name-changer.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/quillmark-name-changer.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT programs)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/qmzip.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qmzip
          COMPONENT programs)

  # Debian wants manual pages and the changelog compressed, reproducibly (no name or time in
  # the gzip header), and the copyright beside the changelog.
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quillmark-name-changer)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
                 ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  set(compressed)
  foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/packaging/qmzip.1
                          ${PROJECT_SOURCE_DIR}/packaging/quillmark-name-changer.1
                          ${PROJECT_BINARY_DIR}/packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(target ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${target} COMMAND sh -c "gzip -9n -c '${source}' > '${target}'"
                       DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${target})
  endforeach()
  add_custom_target(qm_packaged_documents ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/qmzip.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  if(TARGET quillmark-name-changer)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/quillmark-name-changer.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${doc_dir} COMPONENT programs)
endif()

set(CPACK_PACKAGE_NAME quillmark-name-changer)
set(CPACK_PACKAGE_VENDOR "Quillmark name changer developers")
set(CPACK_PACKAGE_CONTACT "Quillmark name changer developers <maintainers@quillmark.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Changes the offline player name of the Quillmark client; qmzip, a ZIP tool")
# Lines of at most 80 characters, as Debian's checker wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "The Quillmark game client keeps the name it uses offline inside one class
of its program. The name changer finds the client in the user's home folder,
shows that name in a small window and writes the edited name back.
qmzip, a command-line ZIP tool on the same engine, lists, tests, extracts,
makes and changes archives (Zip64, classic and AES encryption, split sets,
self-extractors).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries the programs link (Qt, zlib) are found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
if(WIN32 AND TARGET quillmark-name-changer)
  include(cmake/windows_installer.cmake)
endif()
