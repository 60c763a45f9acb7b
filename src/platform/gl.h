// The fixed-function OpenGL 1.1 pipeline and GLU, for every subsystem.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
