// Sphere-map texture-coordinate generation for s and t: the surface shows the
// bound picture as a reflection of its eye-space normals.
#pragma once

void EnableSphereMap();
void DisableSphereMap();
