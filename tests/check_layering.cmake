# Fails when the show's code outside the platform back ends includes a library
# header other than OpenGL's: the back ends are the only place for them.
# SOURCE_DIR is the tree to check (tests/layering_fixture shows what it finds).
file(GLOB_RECURSE sources
  ${SOURCE_DIR}/src/main/*.cpp ${SOURCE_DIR}/src/main/*.h
  ${SOURCE_DIR}/src/effects/*.cpp ${SOURCE_DIR}/src/effects/*.h
  ${SOURCE_DIR}/src/render/*.cpp ${SOURCE_DIR}/src/render/*.h
  ${SOURCE_DIR}/src/assets/*.cpp ${SOURCE_DIR}/src/assets/*.h)
file(GLOB platform_sources ${SOURCE_DIR}/src/platform/*.cpp ${SOURCE_DIR}/src/platform/*.h)
list(APPEND sources ${platform_sources})
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](SDL|mpg123|turbojpeg|jpeglib|png|glslang|spirv|emscripten|EGL|GL/glx|X11/)")
  foreach(line ${lines})
    string(APPEND found "${source}: ${line}\n")
  endforeach()
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/(linux|web)/")
  foreach(line ${lines})
    string(APPEND found "${source}: ${line}\n")
  endforeach()
endforeach()
if(found)
  # A line a finding, as it is (a fatal error's text is wrapped).
  message(NOTICE "${found}")
  message(FATAL_ERROR "library or back-end headers outside the platform back ends (above)")
endif()
