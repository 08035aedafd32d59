# The Debian package, built by "cpack" in the build tree: quillfern_<version>_amd64.deb with
# what "cmake --install" puts in place, under /usr. Its library dependencies are read off the
# binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillfern)
set(CPACK_PACKAGE_VENDOR "The Quillfern developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mirror and control a BC780XLT radio scanner")
# Wrapped by hand: the package's long description keeps its lines as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillfern talks to a BC780XLT radio scanner over its serial line. It
identifies the scanner, mirrors its LCD display live, shows its ten memory
banks with their 500 channels, takes banks into or out of scanning, tunes
the scanner to a chosen channel, and offers a raw command terminal with a
coloured log. A simulated scanner, quillfern-sim, comes with it.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "The Quillfern developers <maintainers@users.noreply.c-seed-4d021826.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The history's SQLite driver is a plugin that Qt loads by name: no binary links it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6sql6-sqlite)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
