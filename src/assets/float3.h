// Three single-precision floats: positions, normals and per-vertex angles.
#pragma once

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
