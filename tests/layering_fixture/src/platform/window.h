// The platform layer's shared part is above the back ends too.
#include "X11/extensions/Xrandr.h"
