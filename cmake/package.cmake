# The Debian package: `cpack -G DEB` in a build folder packs what `cmake --install` installs,
# under /usr. Depends is worked out by dpkg-shlibdeps from the shared libraries the program links,
# so it follows the build machine's libraries rather than a list kept by hand (but for the two the
# window loads, below).
set(QUARLIX_PACKAGE_CONTACT "Quarlix maintainers <maintainers@quarlix.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarlix)
# The first Debian revision of the upstream version: the package is not native to Debian, so its
# changelog is changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(QUARLIX_PACKAGE_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT "${QUARLIX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pie-chart viewer of how a drive's space is used")
# Lines of the long description stay within 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Quarlix walks every directory of one drive once and shows full-screen pie\n"
    "charts: how full the drive is, how the space below a directory divides among\n"
    "its own files and its subdirectories (click a label to go down, the current\n"
    "directory to go up), which share needs backing up and which is older than a\n"
    "date. The drive is a folder, a FAT disk image or a disk-usage export. It runs\n"
    "in a window, or headless, replaying a script and writing PNG snapshots.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window loads SDL2 and Xlib only when it opens (platform/host/window/sdl_library.h), so the program
# does not link them and dpkg-shlibdeps cannot see them: the packages of the two sonames it loads
# are named here, and dpkg-shlibdeps's list is added to them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libx11-6")
include(CPack)
