# `cmake --install` rules: the program and what a desktop, `man` and systemd
# expect of an installed Linux program. Only the build with the window has the
# program; the sanitizer builds install nothing.
if(NOT TARGET quillanvero)
  return()
endif()

include(GNUInstallDirs)

set(QV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
# The AppStream id; the desktop entry and metainfo file are named after it.
set(QV_APP_ID example.quillanvero.quillanvero)

install(TARGETS quillanvero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${QV_PACKAGING_DIR}/${QV_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QV_PACKAGING_DIR}/${QV_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${QV_PACKAGING_DIR}/icons/quillanvero.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
  install(FILES ${QV_PACKAGING_DIR}/icons/quillanvero-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quillanvero.png)
endforeach()

# The program finds these relative to its own folder (../share/quillanvero).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/skins
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quillanvero
        FILES_MATCHING PATTERN "*.skn")

# Debian wants manual pages compressed, without a time stamp.
set(QV_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/packaging/quillanvero.1)
set(QV_MAN_PAGE_GZ ${QV_MAN_PAGE}.gz)
add_custom_command(
  OUTPUT ${QV_MAN_PAGE_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${QV_PACKAGING_DIR}/quillanvero.1 ${QV_MAN_PAGE}
  COMMAND gzip -9nf ${QV_MAN_PAGE}
  DEPENDS ${QV_PACKAGING_DIR}/quillanvero.1
  COMMENT "Compressing the manual page")
add_custom_target(quillanvero_man_page ALL DEPENDS ${QV_MAN_PAGE_GZ})
install(FILES ${QV_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The unit names the program by its full path, which is known only at install
# time (`cmake --install --prefix` and the package choose it then).
set(QV_SERVICE_TEMPLATE ${QV_PACKAGING_DIR}/quillanvero-headless.service.in)
set(QV_SERVICE_STAGED ${CMAKE_CURRENT_BINARY_DIR}/packaging/quillanvero-headless.service)
install(CODE "
  set(QV_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${QV_SERVICE_TEMPLATE}\" \"${QV_SERVICE_STAGED}\" @ONLY)
  file(INSTALL \"${QV_SERVICE_STAGED}\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
")

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
