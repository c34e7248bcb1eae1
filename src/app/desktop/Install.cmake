# Installed layout (prefix /usr for the .deb):
#   bin/morvane, bin/morvane-cli, lib/morvane/modules/*.so (the program's private modules: the
#   window, the web panel, and the TLS module that src/lookup installs for both programs),
#   share/applications/morvane.desktop, share/icons/hicolor/<size>/apps/morvane.{png,svg},
#   share/metainfo/morvane.metainfo.xml, share/man/man1/morvane{,-cli}.1.gz,
#   share/bash-completion/completions/morvane-cli, share/doc/morvane/{copyright,changelog.gz}
include(GNUInstallDirs)

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS morvane_window morvane_webview LIBRARY DESTINATION ${MORVANE_MODULE_DIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/morvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/morvane.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/morvane.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/morvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME morvane.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/morvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Morvane developers <morvane@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Affiliate link markup composer (desktop and command line)")
# CPack puts the summary first and indents this text as the extended description.
set(CPACK_PACKAGE_DESCRIPTION [=[Morvane writes the one line of HTML that an affiliate link needs: an anchor
that opens the affiliate address in a new window and shows a chosen text in
the browser's status bar while the mouse rests on it, around a link text or
an image. A lookup follows the affiliate address's HTTP redirects and fills
in the address where they end.

The package holds the window モルヴェーン (morvane), which copies the line to
the clipboard, and morvane-cli, which writes the same markup from scripts,
one link or a file of tab-separated rows at a time, escapes text for HTML and
looks up redirects.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The modules are loaded with dlopen, so dpkg-shlibdeps must be told where they are.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${MORVANE_MODULE_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
include(CPack)
