// Above the back ends: Xlib is not for here.
#include <X11/Xlib.h>
