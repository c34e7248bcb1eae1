# Installed layout (prefix /usr for the packages), by install component, which is the Debian
# package that holds the files (debian/rules installs each component into its package):
#   morvane-cli    bin/morvane-cli, lib/morvane/modules/libmorvane_tls.so (src/lookup, for both
#                  programs), share/man/man1/morvane-cli.1.gz, share/bash-completion/completions/
#   morvane        bin/morvane, lib/morvane/modules/libmorvane_window.so,
#                  share/applications/morvane.desktop, share/icons/hicolor/<size>/apps/morvane.*,
#                  share/metainfo/morvane.metainfo.xml, share/man/man1/morvane.1.gz
#   morvane-panel  lib/morvane/modules/libmorvane_webview.so (the only piece with Qt WebEngine)
#   doc            share/doc/morvane/{copyright,changelog.gz}, for a plain install only
include(GNUInstallDirs)

install(TARGETS morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT morvane)
install(TARGETS morvane_window LIBRARY DESTINATION ${MORVANE_MODULE_DIR} COMPONENT morvane)
install(TARGETS morvane_webview LIBRARY DESTINATION ${MORVANE_MODULE_DIR} COMPONENT morvane-panel)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/morvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT morvane)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/desktop/morvane.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/morvane.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT morvane)
foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/morvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME morvane.png
            COMPONENT morvane)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/morvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT morvane)
