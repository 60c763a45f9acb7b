# The libraries the show's code links, found once for the main build and the
# fuzz project alike.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(SDL2 REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
# Display-mode switches on X11 are made with XRandR directly.
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr x11)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SPIRVCROSS REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
# glslang's exported targets name Threads::Threads.
find_package(Threads REQUIRED)
find_package(glslang REQUIRED)
