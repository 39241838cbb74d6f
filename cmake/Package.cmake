# `make package`: a Debian package built by CPack from the install rules.
# Included by Install.cmake, so it sees the same install layout.

# The program reports this version (--version); the package check compares.
set(QV_PACKAGE_VERSION 1.0.10)
set(QV_MAINTAINER "The Quillanvero developers <packages@quillanvero.example>")

# Debian's documentation of the package: the copyright file and a changelog
# (a package without a revision is native, whose changelog is changelog.gz).
set(QV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillanvero)
set(QV_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
configure_file(${QV_PACKAGING_DIR}/changelog.in ${QV_CHANGELOG}.source @ONLY)
add_custom_command(
  OUTPUT ${QV_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${QV_CHANGELOG}.source ${QV_CHANGELOG}
  COMMAND gzip -9nf ${QV_CHANGELOG}
  DEPENDS ${QV_CHANGELOG}.source
  COMMENT "Compressing the package changelog")
add_custom_target(quillanvero_changelog ALL DEPENDS ${QV_CHANGELOG}.gz)
install(FILES ${QV_PACKAGING_DIR}/copyright ${QV_CHANGELOG}.gz DESTINATION ${QV_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillanvero)
set(CPACK_PACKAGE_VERSION ${QV_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${QV_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "The Quillanvero developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live radio delay to match a later TV picture")
set(CPACK_PACKAGE_DESCRIPTION
    "Captures the radio commentary from a sound card input, holds it for the\n"
    "delay you set (0.05 s to 600 s) and plays it on an output device, so the\n"
    "commentary lands in step with a TV picture that lags the radio. It can\n"
    "also save the capture to a WAV file. A headless mode and a systemd user\n"
    "service run the delay without a window, on a box beside the TV.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillanvero.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time, which dpkg-shlibdeps cannot see: Qt's
# X11/Wayland window plugins (the web engine's helper process comes with its
# library's dependencies).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# ALSA's route to PulseAudio/PipeWire, so the default device plays through them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins")

include(CPack)
