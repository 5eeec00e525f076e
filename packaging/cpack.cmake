# Packages: cpack -G DEB in a Release build folder (./run package).
# Only the application and tavrel-pdf (with tavrel-pdf-commands and tavrel-pdf-print,
# which run its other commands, under libexec) are installed; tests and the sandbox
# shop are not.
set(CPACK_PACKAGE_NAME tavrel-velquist)
set(CPACK_PACKAGE_VENDOR "${TAVREL_DISPLAY_NAME}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download, read and print purchased PDFs at true size")
# Wrapped by hand: the control file keeps the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION "\
The desktop application of the shop's customers: it lists the PDF documents
bought with the shop account, downloads them into one local folder, shows them
in a viewer and prints them through CUPS with scaling always switched off.
Includes tavrel-pdf, the same PDF engine on the command line.")
set(CPACK_PACKAGE_CONTACT "${TAVREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TAVREL_WEBSITE_ORIGIN}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executables link come from dpkg-shlibdeps; what Qt and
# QtKeychain load at run time is named here: libsecret for the Secret Service,
# the SVG icon engine for QIcon, the TLS certificates of the system, and the
# URW fonts whose widths stand in for the standard PDF fonts' when hidden text
# is taken out of a page.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0, libqt6svg6 (>= 6.4), ca-certificates, fonts-urw-base35")
# A Secret Service must be running for the sign-in to be kept; printing needs a CUPS server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc | kwalletmanager, cups, qt6-wayland")

include(CPack)
