# build/windows/Vandrel/ (cmake --install): the two programs and everything they load, so the
# folder runs on any 64-bit Windows without installing anything else. scripts/build-windows
# checks the result against the imports of every file in it.
install(TARGETS vandrel vandrel-cli RUNTIME DESTINATION .)

# The window program starts without a console; both carry the icon and a version resource.
set_target_properties(vandrel PROPERTIES WIN32_EXECUTABLE ON)
set(VANDREL_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/vandrel.ico)
string(REPLACE "." "," VANDREL_RC_VERSION "${PROJECT_VERSION}")
string(REGEX MATCHALL "," commas "${VANDREL_RC_VERSION}")
list(LENGTH commas count)
while(count LESS 3)
  string(APPEND VANDREL_RC_VERSION ",0")
  math(EXPR count "${count} + 1")
endwhile()
foreach(program vandrel vandrel-cli)
  set(VANDREL_RC_NAME ${program})
  if(program STREQUAL "vandrel")
    set(VANDREL_RC_DESCRIPTION "Vandrel: результаты измерений приборов MX-41, TG50, TG50-1")
  else()
    set(VANDREL_RC_DESCRIPTION "Vandrel: командная строка")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in
                 ${PROJECT_BINARY_DIR}/packaging/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${PROJECT_BINARY_DIR}/packaging/${program}.rc)
endforeach()

# The programs' licence and those of what the folder ships.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/windows/licenses/ DESTINATION licenses)

# The Qt libraries the programs link, and the plugins Qt loads at run time: the Windows platform,
# the native style, the SVG images and icons of the tool bar. Charts draws the history window.
foreach(module Core Gui Network Widgets Svg SerialPort Charts)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
foreach(plugin platforms/qwindows styles/qwindowsvistastyle imageformats/qsvg iconengines/qsvgicon)
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin}.dll DESTINATION ${folder})
endforeach()

# libxlsxwriter (the reports), SQLite and the MinGW runtime.
pkg_get_variable(xlsxwriter_prefix xlsxwriter prefix)
install(FILES ${xlsxwriter_prefix}/bin/libxlsxwriter.dll DESTINATION .)
# SQLite (the archive of reads).
pkg_get_variable(sqlite3_prefix sqlite3 prefix)
install(FILES ${sqlite3_prefix}/bin/sqlite3.dll DESTINATION .)
# libzip and its zlib (the protocols' .docx and .odt templates).
pkg_get_variable(libzip_prefix libzip prefix)
install(FILES ${libzip_prefix}/bin/libzip.dll ${libzip_prefix}/bin/zlib1.dll DESTINATION .)
# libpq (the laboratory's server) and the OpenSSL it uses for TLS.
pkg_get_variable(libpq_prefix libpq prefix)
install(FILES ${libpq_prefix}/bin/libpq.dll ${libpq_prefix}/bin/libssl-3-x64.dll
              ${libpq_prefix}/bin/libcrypto-3-x64.dll DESTINATION .)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
install(FILES ${libstdcxx} ${libgcc} ${winpthread} DESTINATION .)

# Qt's own texts (buttons of message boxes, file dialogs) in Russian; the program loads them from
# here at start.
find_file(VANDREL_QTBASE_RU qtbase_ru.qm PATHS /usr/share/qt6/translations NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
install(FILES ${VANDREL_QTBASE_RU} DESTINATION translations)
