# The Linux installation and its Debian package (scripts/package runs cpack in build/release):
# the two programs, the menu entry, the data files' MIME type, the icon in the hicolor theme, the
# AppStream metainfo, the manual pages and the package's copyright and changelog. The programs load nothing from here at
# run time: their icons and texts are compiled in, and the user's settings, archive and documents
# go to the user's standard folders.
include(GNUInstallDirs)

set(VANDREL_APP_ID org.vandrel.Vandrel)
# The date of the release whose number project() sets; the metainfo and the changelog carry both.
# A new version changes this date and the release notes in packaging/linux (the metainfo's
# <release> and changelog.in).
set(VANDREL_RELEASE_DATE 2026-12-13)
set(VANDREL_HOMEPAGE https://github.com/vandrel/vandrel)
set(VANDREL_MAINTAINER "Vandrel developers <vandrel@vandrel.org>")

set(linux_source ${PROJECT_SOURCE_DIR}/packaging/linux)
set(linux_out ${PROJECT_BINARY_DIR}/packaging/linux)
file(MAKE_DIRECTORY ${linux_out})

# The package is built from what is already built (scripts/package builds the programs and
# vandrel_linux_files first), so installing does not build the benchmarks of build/release too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# Folders as Debian wants them, whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Debian changelog wants the date as RFC 5322.
execute_process(COMMAND date -u -R -d "${VANDREL_RELEASE_DATE} 12:00 UTC"
                OUTPUT_VARIABLE VANDREL_RELEASE_DATE_RFC OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${linux_source}/${VANDREL_APP_ID}.metainfo.xml.in
               ${linux_out}/${VANDREL_APP_ID}.metainfo.xml @ONLY)
configure_file(${linux_source}/changelog.in ${linux_out}/changelog @ONLY)
configure_file(${linux_source}/vandrel.1.in ${linux_out}/vandrel.1 @ONLY)
configure_file(${linux_source}/vandrel-cli.1.in ${linux_out}/vandrel-cli.1 @ONLY)

# Manual pages and the changelog compressed as Debian keeps them: best compression, no name or
# time stamp in the gzip header, so the same sources give the same package.
set(linux_files)
foreach(name vandrel.1 vandrel-cli.1 changelog)
  add_custom_command(OUTPUT ${linux_out}/${name}.gz
                     COMMAND gzip -9nc ${linux_out}/${name} > ${linux_out}/${name}.gz
                     DEPENDS ${linux_out}/${name} VERBATIM)
  list(APPEND linux_files ${linux_out}/${name}.gz)
endforeach()

# The PNG sizes of the icon, drawn from its SVG (rsvg-convert, Debian's librsvg2-bin).
set(VANDREL_ICON_SIZES 16 24 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert)
foreach(size ${VANDREL_ICON_SIZES})
  set(png ${linux_out}/icons/${size}x${size}/${VANDREL_APP_ID}.png)
  if(RSVG_CONVERT)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${linux_out}/icons/${size}x${size}
                       COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                               ${linux_source}/${VANDREL_APP_ID}.svg
                       DEPENDS ${linux_source}/${VANDREL_APP_ID}.svg VERBATIM)
  else()
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E echo
                               "rsvg-convert not found: install librsvg2-bin (scripts/deps)"
                       COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
  endif()
  list(APPEND linux_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vandrel_linux_files DEPENDS ${linux_files})

install(TARGETS vandrel vandrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every symbol bound at start, so the relocations can be read-only (Debian's hardening).
foreach(program vandrel vandrel-cli)
  target_link_options(${program} PRIVATE LINKER:-z,relro,-z,now)
endforeach()
install(FILES ${linux_source}/${VANDREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux_source}/${VANDREL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The data files' own MIME type (told by their first line); the system's shared-mime-info trigger
# adds it to the MIME database.
install(FILES ${linux_source}/${VANDREL_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${VANDREL_APP_ID}.xml)
install(FILES ${linux_out}/${VANDREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${linux_out}/vandrel.1.gz ${linux_out}/vandrel-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_source}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${linux_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: vandrel_VERSION_ARCH.deb in the build folder, its library dependencies
# computed by dpkg-shlibdeps from the programs.
find_program(DPKG dpkg)
if(DPKG)
  execute_process(COMMAND ${DPKG} --print-architecture
                  OUTPUT_VARIABLE VANDREL_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(VANDREL_DEB_ARCH amd64)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vandrel)
set(CPACK_PACKAGE_CONTACT ${VANDREL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME vandrel_${PROJECT_VERSION}_${VANDREL_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VANDREL_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANDREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANDREL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool-bar icons are SVG, drawn by Qt's SVG plug-ins, which no program links directly.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
# Qt's Russian texts for its own buttons and dialogs, and the Bluetooth service the window talks
# to; without them the program still runs (English buttons, no radio).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, bluez")
# The synopsis, then the long description; cpack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "results of MX-41, TG50 and TG50-1 electrical testers
Vandrel reads the result memory of the hand-held insulation tester MX-41 and
the earth testers TG50 and TG50-1 over Bluetooth (RFCOMM), shows the decoded
results of every object and cell, renames and deletes objects and cells,
writes the names back, erases the instrument, keeps data sets in
semicolon-separated files and writes spreadsheet reports (.xlsx).

The package holds the window program vandrel and the command-line tool
vandrel-cli, which reads, writes and erases instruments over Bluetooth or a
serial port, decodes data files, writes reports and emulates an instrument.")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
