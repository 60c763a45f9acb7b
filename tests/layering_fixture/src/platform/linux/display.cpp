// A back end may include what it likes.
#include <X11/Xlib.h>
