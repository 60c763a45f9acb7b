// What the browser's GL emulation lacks, supplied under the GL names the show
// calls, so that its drawing code stays as it is. The emulation (emscripten's
// LEGACY_GL_EMULATION on WebGL 1) is reached through its emscripten_gl* names.
//
// - Vertices are gathered here and handed over as one interleaved client
//   array per draw: the emulation's glBegin/glEnd loses an attribute given once
//   for several vertices, and its glDrawElements reads 32-bit indices wrongly.
// - Sphere-map texture coordinates are made here from the eye-space normals,
//   as GL defines them: the emulation has no texture coordinate generation.
// - Texture name 0 is a real texture in GL (the font is loaded into it) and
//   nothing in WebGL; internal formats given as component counts, GL_CLAMP and
//   glTexEnvf's enum parameters are turned into what WebGL 1 takes.
// - gluLookAt and gluPerspective multiply the current matrix as GLU's do, and
//   gluBuild2DMipmaps scales to powers of two and box-filters the levels.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

extern "C" {
// The shim defines the plain gl and glu names itself, so the emulation's own functions are reached
// only through these emscripten_gl names. Calling a plain gl name from inside the shim lands back
// in the shim's definition. glTexParameterf and gluBuild2DMipmaps use this on purpose.
void emscripten_glBindTexture(GLenum target, GLuint texture);
void emscripten_glGenTextures(GLsizei n, GLuint* textures);
void emscripten_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels);
void emscripten_glTexParameteri(GLenum target, GLenum name, GLint value);
void emscripten_glTexParameterf(GLenum target, GLenum name, GLfloat value);
void emscripten_glTexEnvi(GLenum target, GLenum name, GLint value);
void emscripten_glTexEnvf(GLenum target, GLenum name, GLfloat value);
void emscripten_glEnable(GLenum cap);
void emscripten_glDisable(GLenum cap);
void emscripten_glGetFloatv(GLenum name, GLfloat* values);
void emscripten_glGetIntegerv(GLenum name, GLint* values);
void emscripten_glPixelStorei(GLenum name, GLint value);
void emscripten_glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void emscripten_glEnableClientState(GLenum array);
void emscripten_glDisableClientState(GLenum array);
void emscripten_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void emscripten_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void emscripten_glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void emscripten_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void emscripten_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void emscripten_glMultMatrixf(const GLfloat* matrix);
void emscripten_glMultMatrixd(const GLdouble* matrix);
void emscripten_glTranslated(GLdouble x, GLdouble y, GLdouble z);
}

namespace {

// One vertex as the emulation receives it: position, texture coordinate and colour.
struct Vertex {
    // Four position components, so the w from glVertex4f or from a client array reaches the
    // emulation; UseVertices always passes size 4.
    float position[4];
    float texCoord[2];
    float colour[4];
};
// Each of the three pointers UseVertices sets uses this same stride, which interleaves position,
// texture coordinate and colour in one array.
constexpr GLsizei kVertexStride = sizeof(Vertex);

// One client array as the program set it.
struct ClientArray {
    // The enabled flag lives apart from the pointer: gl*Pointer calls keep it, and gl*ClientState
    // calls change only it.
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;

    // Component `c` of element `i` as a float; `fallback` where the array has none.
    float Read(std::size_t i, int c, float fallback) const {
        // Components past the array's size take the caller's fallback. For example, a vertex array
        // of size 3 yields w = 1 through ArrayVertex.
        if (c >= size) {
            return fallback;
        }
        // Any other type gives 0 here; callers check Readable first, so only floats and unsigned
        // bytes reach the reads below.
        const int componentBytes = type == GL_FLOAT ? 4 : type == GL_UNSIGNED_BYTE ? 1 : 0;
        // A stride of 0 means tightly packed. For a size-3 float array the step is 12, so
        // component 1 of element 2 sits at byte 2 * 12 + 4 = 28.
        const std::size_t step = stride != 0 ? static_cast<std::size_t>(stride) : componentBytes * size;
        const auto* bytes = static_cast<const std::uint8_t*>(pointer) + i * step + c * componentBytes;
        if (type == GL_UNSIGNED_BYTE) {
            // Bytes are normalised as GL does: 255 gives 1.0 and 128 gives about 0.502.
            return *bytes / 255.0f;
        }
        float value = 0.0f;
        // memcpy reads the float from any byte offset, so a program's stride need not keep floats
        // aligned.
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    bool Readable() const { return pointer != nullptr && (type == GL_FLOAT || type == GL_UNSIGNED_BYTE); }
};

// Most vertices one emulated draw takes: its quad index buffer counts in
// 16 bits, and its vertex buffer holds 2 MiB.
constexpr std::size_t kMaxDrawVertices = 16384;

// The one instance, reached through State(), is shared by every gl entry point below. It holds the
// attributes GL keeps between calls, and the scratch each draw reuses.
struct ShimState {
    // Current attributes, as GL keeps them between and inside glBegin/glEnd.
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 2> texCoord{0.0f, 0.0f};
    // GL's initial normal; it is used for every vertex until glNormal3f is called or a normal
    // array is enabled.
    std::array<float, 3> normal{0.0f, 0.0f, 1.0f};

    // glBegin/glEnd.
    bool inside = false;
    GLenum mode = GL_POINTS;
    // glEnd hands a per-vertex colour array to the emulation only when this is set; otherwise
    // every vertex carries the current colour, and UseVertices sets that colour once.
    bool colourInside = false;  // a colour was given between glBegin and glEnd
    // vertices and normals grow together in glVertex4f, so normals[i] is the normal current when
    // vertices[i] was given. Vertex itself has no room for a normal.
    std::vector<Vertex> vertices;
    std::vector<std::array<float, 3>> normals;

    // Client arrays.
    ClientArray vertexArray;
    ClientArray normalArray;
    ClientArray texCoordArray;
    ClientArray colourArray;

    // Texture coordinate generation and normalising.
    bool generateS = false;
    bool generateT = false;
    // A coordinate is generated only when its flag is on and its mode is GL_SPHERE_MAP; both start
    // as GL does, off and eye-linear.
    GLint modeS = GL_EYE_LINEAR;
    GLint modeT = GL_EYE_LINEAR;
    bool normalize = false;
    // Set after the first warning about a mode other than sphere map, so the message appears once
    // per run.
    bool warnedTexGen = false;

    // The texture GL calls 0.
    GLuint defaultTexture = 0;

    // Scratch for draws.
    std::vector<Vertex> drawVertices;
    std::vector<GLushort> drawIndices;
};

ShimState& State() {
    // A function-local static, made on first use by any entry point.
    static ShimState state;
    return state;
}

void WarnOnce(bool& warned, const char* text) {
    if (!warned) {
        std::fprintf(stderr, "GL: %s\n", text);
        warned = true;
    }
}

// --- Sphere-map texture coordinates ---------------------------------------

bool SphereMapS() { return State().generateS && State().modeS == GL_SPHERE_MAP; }
bool SphereMapT() { return State().generateT && State().modeT == GL_SPHERE_MAP; }

// The model-view matrix and the matrix that takes normals to eye space (the
// inverse transpose of its upper 3 x 3), both column-major.
struct EyeSpace {
    float modelView[16];
    float normal[9];
};

// Reads the emulation's model-view matrix once per draw; the caller passes the result to SphereMap
// for each vertex.
EyeSpace CurrentEyeSpace() {
    EyeSpace eye{};
    emscripten_glGetFloatv(GL_MODELVIEW_MATRIX, eye.modelView);
    const float* m = eye.modelView;
    // Upper 3 x 3, a(row, column) = m[column * 4 + row].
    const float a00 = m[0], a01 = m[4], a02 = m[8];
    const float a10 = m[1], a11 = m[5], a12 = m[9];
    const float a20 = m[2], a21 = m[6], a22 = m[10];
    // Cofactors of the first row; the determinant expands along that row.
    const float c00 = a11 * a22 - a12 * a21;
    const float c01 = a12 * a20 - a10 * a22;
    const float c02 = a10 * a21 - a11 * a20;
    const float det = a00 * c00 + a01 * c01 + a02 * c02;
    // A singular matrix yields an all-zero normal matrix. Every n in SphereMap is then zero and r
    // equals u.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // (A^-1)^T is the cofactor matrix over the determinant; stored column-major.
    const float t[9] = {
        c00 * inv,
        c01 * inv,
        c02 * inv,
        (a02 * a21 - a01 * a22) * inv,
        (a00 * a22 - a02 * a20) * inv,
        (a01 * a20 - a00 * a21) * inv,
        (a01 * a12 - a02 * a11) * inv,
        (a02 * a10 - a00 * a12) * inv,
        (a00 * a11 - a01 * a10) * inv,
    };
    // t holds rows of (A^-1)^T; store it column-major.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            eye.normal[column * 3 + row] = t[row * 3 + column];
        }
    }
    return eye;
}

// s and t for one vertex: u the unit vector from the eye to the vertex, n the
// eye-space normal, r = u - 2 (n . u) n, m = 2 sqrt(rx^2 + ry^2 + (rz + 1)^2).
void SphereMap(const EyeSpace& eye, const float* position, const float* normal, bool normalize, float& s,
               float& t) {
    const float* m = eye.modelView;
    float u[3];
    // Eye-space position: the model-view matrix times (x, y, z, w), where m[12 + row] adds the
    // translation scaled by w.
    for (int row = 0; row < 3; ++row) {
        u[row] = m[row] * position[0] + m[4 + row] * position[1] + m[8 + row] * position[2] +
                 m[12 + row] * position[3];
    }
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // A vertex exactly at the eye leaves u as the zero vector rather than dividing by zero.
    if (length > 0.0f) {
        u[0] /= length;
        u[1] /= length;
        u[2] /= length;
    }
    const float* k = eye.normal;
    float n[3];
    for (int row = 0; row < 3; ++row) {
        n[row] = k[row] * normal[0] + k[3 + row] * normal[1] + k[6 + row] * normal[2];
    }
    // Only with GL_NORMALIZE on; otherwise a scaling model-view leaves n unnormalised, and the
    // reflection below uses n as it stands.
    if (normalize) {
        const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (nl > 0.0f) {
            n[0] /= nl;
            n[1] /= nl;
            n[2] /= nl;
        }
    }
    // Example: n = (0, 0, 1) and u = (0, 0, -1), a surface facing the eye. dot = -1 and r = (0, 0,
    // 1), so m = 2 * sqrt(4) = 4 and s = t = 0.5, the map's centre.
    const float dot = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
    const float r[3] = {u[0] - 2.0f * n[0] * dot, u[1] - 2.0f * n[1] * dot, u[2] - 2.0f * n[2] * dot};
    const float mm = 2.0f * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1.0f) * (r[2] + 1.0f));
    // m is 0 only when r = (0, 0, -1); the zero scale then gives s = t = 0.5 rather than a
    // division by zero.
    const float scale = mm > 0.0f ? 1.0f / mm : 0.0f;
    s = r[0] * scale + 0.5f;
    t = r[1] * scale + 0.5f;
}

// --- Handing vertices to the emulation ------------------------------------

// Points the emulation's arrays at `vertices` (the colour array only when the
// vertices carry their own colours; otherwise the current colour holds).
void UseVertices(const Vertex* vertices, bool withColour) {
    // The pointers are addresses of the first vertex's members. With the shared stride, element i
    // lands on vertices[i].
    emscripten_glEnableClientState(GL_VERTEX_ARRAY);
    emscripten_glVertexPointer(4, GL_FLOAT, kVertexStride, vertices->position);
    emscripten_glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    emscripten_glTexCoordPointer(2, GL_FLOAT, kVertexStride, vertices->texCoord);
    if (withColour) {
        emscripten_glEnableClientState(GL_COLOR_ARRAY);
        emscripten_glColorPointer(4, GL_FLOAT, kVertexStride, vertices->colour);
    } else {
        // With no per-vertex colours, any colour array the emulation still has enabled from an
        // earlier draw is switched off and the current colour is given instead.
        emscripten_glDisableClientState(GL_COLOR_ARRAY);
        const auto& c = State().colour;
        emscripten_glColor4f(c[0], c[1], c[2], c[3]);
    }
    // The interleaved vertices carry no normals, so the emulation is given no normal array.
    emscripten_glDisableClientState(GL_NORMAL_ARRAY);
}

// Modes the emulation draws as they are; quad strips and polygons become the
// triangle strips and fans that cover the same area.
GLenum DrawableMode(GLenum mode) {
    // A quad strip's vertex order already covers the same area as a triangle strip. A polygon,
    // taken as convex, becomes a fan around its first vertex.
    if (mode == GL_QUAD_STRIP) return GL_TRIANGLE_STRIP;
    if (mode == GL_POLYGON) return GL_TRIANGLE_FAN;
    return mode;
}

// How many vertices one primitive of a list mode takes (0: not a list).
std::size_t PrimitiveSize(GLenum mode) {
    // Called with the mode after DrawableMode, so quad strips and polygons count as strips and
    // fans here (0).
    switch (mode) {
        case GL_POINTS:
            return 1;
        case GL_LINES:
            return 2;
        case GL_TRIANGLES:
            return 3;
        case GL_QUADS:
            return 4;
        default:
            return 0;
    }
}

void DrawVertexList(GLenum mode, const std::vector<Vertex>& vertices, bool withColour) {
    if (vertices.empty()) {
        return;
    }
    const GLenum drawMode = DrawableMode(mode);
    const std::size_t primitive = PrimitiveSize(drawMode);
    // Lists are cut into batches of whole primitives; strips and fans go whole.
    const std::size_t batch =
        primitive != 0 ? kMaxDrawVertices - kMaxDrawVertices % primitive : vertices.size();
    for (std::size_t first = 0; first < vertices.size(); first += batch) {
        const std::size_t count = std::min(batch, vertices.size() - first);
        // Each batch re-points the arrays at its first vertex, so every draw starts at index 0.
        UseVertices(vertices.data() + first, withColour);
        emscripten_glDrawArrays(drawMode, 0, static_cast<GLsizei>(count));
    }
}

// Builds the vertex for array element `i` from the program's client arrays
// and the current attributes.
Vertex ArrayVertex(std::size_t i, const EyeSpace* eye) {
    const ShimState& state = State();
    Vertex v{};
    for (int c = 0; c < 4; ++c) {
        // Missing components default as GL's do. A size-2 vertex array gives z = 0 and w = 1.
        v.position[c] = state.vertexArray.Read(i, c, c == 3 ? 1.0f : 0.0f);
    }
    // Without a readable, enabled texture-coordinate array, every vertex takes the current
    // coordinate from glTexCoord2f.
    if (state.texCoordArray.enabled && state.texCoordArray.Readable()) {
        v.texCoord[0] = state.texCoordArray.Read(i, 0, 0.0f);
        v.texCoord[1] = state.texCoordArray.Read(i, 1, 0.0f);
    } else {
        v.texCoord[0] = state.texCoord[0];
        v.texCoord[1] = state.texCoord[1];
    }
    // eye is non-null only while sphere mapping is on. The normal comes from the normal array when
    // one is enabled, else from glNormal3f.
    if (eye != nullptr) {
        float normal[3] = {state.normal[0], state.normal[1], state.normal[2]};
        if (state.normalArray.enabled && state.normalArray.Readable()) {
            for (int c = 0; c < 3; ++c) normal[c] = state.normalArray.Read(i, c, 0.0f);
        }
        float s = 0.0f;
        float t = 0.0f;
        SphereMap(*eye, v.position, normal, state.normalize, s, t);
        // Only the coordinates being generated are overwritten; the other keeps its array or
        // current value.
        if (SphereMapS()) v.texCoord[0] = s;
        if (SphereMapT()) v.texCoord[1] = t;
    }
    const bool colours = state.colourArray.enabled && state.colourArray.Readable();
    for (int c = 0; c < 4; ++c) {
        const float value = colours ? state.colourArray.Read(i, c, c == 3 ? 1.0f : 0.0f) : state.colour[c];
        // Colours are clamped to 0..1, as GL clamps them, whether they come from an array or from
        // the current colour.
        v.colour[c] = std::clamp(value, 0.0f, 1.0f);
    }
    return v;
}

bool ArraysDrawable() {
    const ShimState& state = State();
    // Unlike Readable, this refuses byte positions: a vertex array must hold floats or the draw is
    // skipped.
    if (!state.vertexArray.enabled || !state.vertexArray.Readable() || state.vertexArray.type != GL_FLOAT) {
        return false;
    }
    return true;
}

// glDrawElements checks the type before calling this, so the default branch is reached only for
// GL_UNSIGNED_INT.
std::uint32_t ReadIndex(GLenum type, const void* indices, std::size_t i) {
    switch (type) {
        case GL_UNSIGNED_BYTE:
            return static_cast<const GLubyte*>(indices)[i];
        case GL_UNSIGNED_SHORT:
            return static_cast<const GLushort*>(indices)[i];
        default:
            return static_cast<const GLuint*>(indices)[i];
    }
}

// --- Mipmaps ---------------------------------------------------------------

// GLU's choice of side: the power of two below, unless the next bit down is
// also set (then the one above).
GLint NearestPower(GLint value) {
    // Examples: 5 gives 4. 6 and 7 reach 3 after one shift and give 8. 640 gives 512. 768 reaches
    // 3 and gives 1024.
    GLint power = 1;
    while (value > 1) {
        if (value == 3) {
            return power * 4;
        }
        value >>= 1;
        power *= 2;
    }
    return power;
}

// 0 marks a format the shim cannot build mipmaps for; gluBuild2DMipmaps then returns
// GLU_INVALID_ENUM.
int Components(GLenum format) {
    switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE:
            return 1;
        case GL_LUMINANCE_ALPHA:
            return 2;
        case GL_RGB:
            return 3;
        case GL_RGBA:
            return 4;
        default:
            return 0;
    }
}

// Area-weighted resampling of whole pixels to another size, truncating the
// averages, as GLU's scaling does for bytes.
std::vector<std::uint8_t> ScaleImage(const std::vector<std::uint8_t>& in, int width, int height,
                                     int components, int outWidth, int outHeight) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight * components);
    // Each output pixel covers sx by sy input pixels. Going from 5 to 4 wide, sx = 1.25, so output
    // pixel 1 spans 1.25 to 2.5: 0.75 of input pixel 1 and 0.5 of input pixel 2.
    const double sx = static_cast<double>(width) / outWidth;
    const double sy = static_cast<double>(height) / outHeight;
    std::vector<double> totals(static_cast<std::size_t>(components));
    for (int oy = 0; oy < outHeight; ++oy) {
        const double y0 = oy * sy;
        const double y1 = y0 + sy;
        for (int ox = 0; ox < outWidth; ++ox) {
            const double x0 = ox * sx;
            const double x1 = x0 + sx;
            std::fill(totals.begin(), totals.end(), 0.0);
            double area = 0.0;
            // Rows start at the one holding y0; each row's weight is the part of it inside [y0,
            // y1). Columns below work the same way.
            for (int y = static_cast<int>(y0); y < height && y < y1; ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < width && x < x1; ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    const std::uint8_t* pixel =
                        in.data() + (static_cast<std::size_t>(y) * width + x) * components;
                    for (int c = 0; c < components; ++c) totals[c] += pixel[c] * w;
                    area += w;
                }
            }
            std::uint8_t* target = out.data() + (static_cast<std::size_t>(oy) * outWidth + ox) * components;
            for (int c = 0; c < components; ++c) {
                // The weighted mean is truncated by the cast, matching GLU's byte scaling.
                target[c] = static_cast<std::uint8_t>(area > 0.0 ? totals[c] / area : 0.0);
            }
        }
    }
    return out;
}

// One mipmap level down: 2 x 2 boxes rounded, or pairs truncated once one side is 1.
std::vector<std::uint8_t> HalveImage(const std::vector<std::uint8_t>& in, int width, int height,
                                     int components) {
    const int outWidth = std::max(1, width / 2);
    const int outHeight = std::max(1, height / 2);
    // The only caller passes power-of-two sides, so 2x + 1 and 2y + 1 stay inside the input.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight * components);
    auto at = [&](int x, int y, int c) {
        return static_cast<int>(in[(static_cast<std::size_t>(y) * width + x) * components + c]);
    };
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            for (int c = 0; c < components; ++c) {
                int value = 0;
                if (width > 1 && height > 1) {
                    // Adding 2 rounds the mean of four: samples 1, 2, 2, 2 give (7 + 2) / 4 = 2.
                    // The pair cases below truncate, so 1 and 2 give 1.
                    value = (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                             at(2 * x + 1, 2 * y + 1, c) + 2) /
                            4;
                } else if (height == 1) {
                    value = (at(2 * x, 0, c) + at(2 * x + 1, 0, c)) / 2;
                } else {
                    value = (at(0, 2 * y, c) + at(0, 2 * y + 1, c)) / 2;
                }
                out[(static_cast<std::size_t>(y) * outWidth + x) * components + c] =
                    static_cast<std::uint8_t>(value);
            }
        }
    }
    return out;
}

}  // namespace

extern "C" {

// --- Immediate mode ---------------------------------------------------------

void glBegin(GLenum mode) {
    ShimState& state = State();
    // Each glBegin discards vertices left from an unmatched earlier glBegin.
    state.inside = true;
    state.mode = mode;
    state.colourInside = false;
    state.vertices.clear();
    state.normals.clear();
}

void glEnd() {
    ShimState& state = State();
    // A glEnd with no glBegin draws nothing.
    if (!state.inside) {
        return;
    }
    state.inside = false;
    if (SphereMapS() || SphereMapT()) {
        // Every vertex of the batch uses the model-view matrix current at glEnd, not the one
        // current at each glVertex call.
        const EyeSpace eye = CurrentEyeSpace();
        for (std::size_t i = 0; i < state.vertices.size(); ++i) {
            Vertex& v = state.vertices[i];
            float s = 0.0f;
            float t = 0.0f;
            SphereMap(eye, v.position, state.normals[i].data(), state.normalize, s, t);
            if (SphereMapS()) v.texCoord[0] = s;
            if (SphereMapT()) v.texCoord[1] = t;
        }
    }
    // The colour array is handed over only if glColor was called inside this glBegin/glEnd.
    DrawVertexList(state.mode, state.vertices, state.colourInside);
}

void glVertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    ShimState& state = State();
    // Vertices given outside glBegin/glEnd are dropped.
    if (!state.inside) {
        return;
    }
    Vertex v{};
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.position[3] = w;
    v.texCoord[0] = state.texCoord[0];
    v.texCoord[1] = state.texCoord[1];
    for (int c = 0; c < 4; ++c) v.colour[c] = std::clamp(state.colour[c], 0.0f, 1.0f);
    state.vertices.push_back(v);
    // Stored beside the vertex, so later glNormal calls do not change the normal this vertex uses.
    state.normals.push_back(state.normal);
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { glVertex4f(x, y, z, 1.0f); }
void glVertex2f(GLfloat x, GLfloat y) { glVertex4f(x, y, 0.0f, 1.0f); }
void glVertex3fv(const GLfloat* v) { glVertex4f(v[0], v[1], v[2], 1.0f); }

void glTexCoord2f(GLfloat s, GLfloat t) { State().texCoord = {s, t}; }
void glTexCoord2fv(const GLfloat* v) { glTexCoord2f(v[0], v[1]); }

void glNormal3f(GLfloat x, GLfloat y, GLfloat z) { State().normal = {x, y, z}; }
void glNormal3fv(const GLfloat* v) { glNormal3f(v[0], v[1], v[2]); }

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    ShimState& state = State();
    state.colour = {red, green, blue, alpha};
    // Inside glBegin/glEnd the colour is only recorded for the next vertices. Outside, the
    // emulation's current colour is set at once.
    if (state.inside) {
        state.colourInside = true;
    } else {
        emscripten_glColor4f(red, green, blue, alpha);
    }
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) { glColor4f(red, green, blue, 1.0f); }
void glColor4fv(const GLfloat* v) { glColor4f(v[0], v[1], v[2], v[3]); }
void glColor3fv(const GLfloat* v) { glColor4f(v[0], v[1], v[2], 1.0f); }

// --- Client arrays ----------------------------------------------------------

namespace {
// Unknown array names give nullptr, which the client-state calls ignore.
ClientArray* ArrayFor(GLenum array) {
    ShimState& state = State();
    switch (array) {
        case GL_VERTEX_ARRAY:
            return &state.vertexArray;
        case GL_NORMAL_ARRAY:
            return &state.normalArray;
        case GL_TEXTURE_COORD_ARRAY:
            return &state.texCoordArray;
        case GL_COLOR_ARRAY:
            return &state.colourArray;
        default:
            return nullptr;
    }
}
}  // namespace

void glEnableClientState(GLenum array) {
    if (ClientArray* a = ArrayFor(array)) a->enabled = true;
}

void glDisableClientState(GLenum array) {
    if (ClientArray* a = ArrayFor(array)) a->enabled = false;
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    // The pointer is kept and read only when a draw happens, so the program's data must stay in
    // place until its draw call.
    State().vertexArray = ClientArray{State().vertexArray.enabled, size, type, stride, pointer};
}

void glNormalPointer(GLenum type, GLsizei stride, const void* pointer) {
    // Normal arrays always have three components, as in glNormalPointer.
    State().normalArray = ClientArray{State().normalArray.enabled, 3, type, stride, pointer};
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    State().texCoordArray = ClientArray{State().texCoordArray.enabled, size, type, stride, pointer};
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    State().colourArray = ClientArray{State().colourArray.enabled, size, type, stride, pointer};
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    // Nothing is drawn without a drawable float vertex array, or with a negative first or a
    // non-positive count.
    if (!ArraysDrawable() || first < 0 || count <= 0) {
        return;
    }
    ShimState& state = State();
    const bool generate = SphereMapS() || SphereMapT();
    EyeSpace eye{};
    if (generate) eye = CurrentEyeSpace();
    // Each call converts elements first to first + count - 1 into interleaved vertices.
    state.drawVertices.resize(static_cast<std::size_t>(count));
    for (GLsizei i = 0; i < count; ++i) {
        state.drawVertices[static_cast<std::size_t>(i)] =
            ArrayVertex(static_cast<std::size_t>(first + i), generate ? &eye : nullptr);
    }
    DrawVertexList(mode, state.drawVertices, state.colourArray.enabled);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (!ArraysDrawable() || count <= 0 || indices == nullptr ||
        (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)) {
        return;
    }
    ShimState& state = State();
    const auto n = static_cast<std::size_t>(count);
    std::uint32_t highest = 0;
    // The highest index decides between the two paths below.
    for (std::size_t i = 0; i < n; ++i) highest = std::max(highest, ReadIndex(type, indices, i));
    const bool generate = SphereMapS() || SphereMapT();
    EyeSpace eye{};
    if (generate) eye = CurrentEyeSpace();
    const GLenum drawMode = DrawableMode(mode);

    // Example: indices reaching 20000, or any quad mode, take the second path; indices at most
    // 16383 in other modes take this one.
    if (highest < kMaxDrawVertices && drawMode != GL_QUADS) {
        // Each element array vertex once, with 16-bit indices.
        state.drawVertices.resize(static_cast<std::size_t>(highest) + 1);
        for (std::size_t i = 0; i <= highest; ++i) {
            state.drawVertices[i] = ArrayVertex(i, generate ? &eye : nullptr);
        }
        state.drawIndices.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            state.drawIndices[i] = static_cast<GLushort>(ReadIndex(type, indices, i));
        UseVertices(state.drawVertices.data(), state.colourArray.enabled);
        emscripten_glDrawElements(drawMode, count, GL_UNSIGNED_SHORT, state.drawIndices.data());
        return;
    }
    // Too many vertices for 16-bit indices (or quads, which the emulation
    // only draws from arrays): the vertices in index order.
    state.drawVertices.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        state.drawVertices[i] = ArrayVertex(ReadIndex(type, indices, i), generate ? &eye : nullptr);
    }
    // The original mode is passed on; DrawVertexList converts it and batches whole primitives.
    DrawVertexList(mode, state.drawVertices, state.colourArray.enabled);
}

// --- Capabilities -----------------------------------------------------------

void glEnable(GLenum cap) {
    ShimState& state = State();
    // Texture generation and GL_NORMALIZE are emulated here and never reach WebGL; every other
    // capability is forwarded.
    switch (cap) {
        case GL_TEXTURE_GEN_S:
            state.generateS = true;
            return;
        case GL_TEXTURE_GEN_T:
            state.generateT = true;
            return;
        case GL_NORMALIZE:
            state.normalize = true;
            return;
        default:
            emscripten_glEnable(cap);
    }
}

void glDisable(GLenum cap) {
    ShimState& state = State();
    switch (cap) {
        case GL_TEXTURE_GEN_S:
            state.generateS = false;
            return;
        case GL_TEXTURE_GEN_T:
            state.generateT = false;
            return;
        case GL_NORMALIZE:
            state.normalize = false;
            return;
        default:
            emscripten_glDisable(cap);
    }
}

void glTexGeni(GLenum coord, GLenum name, GLint value) {
    ShimState& state = State();
    // Only GL_TEXTURE_GEN_MODE is recorded. Other parameters, such as planes, are ignored.
    if (name != GL_TEXTURE_GEN_MODE) {
        return;
    }
    if (value != GL_SPHERE_MAP) {
        WarnOnce(state.warnedTexGen, "only sphere-map texture coordinate generation is offered");
    }
    // A mode other than sphere map is still stored, but SphereMapS and SphereMapT then stay false,
    // so that coordinate is not generated.
    if (coord == GL_S) state.modeS = value;
    if (coord == GL_T) state.modeT = value;
}

// --- Textures ---------------------------------------------------------------

void glBindTexture(GLenum target, GLuint texture) {
    ShimState& state = State();
    // Binding 0 on GL_TEXTURE_2D binds the texture made on first use instead, so an image loaded
    // into texture 0 persists.
    if (texture == 0 && target == GL_TEXTURE_2D) {
        if (state.defaultTexture == 0) {
            emscripten_glGenTextures(1, &state.defaultTexture);
        }
        texture = state.defaultTexture;
    }
    emscripten_glBindTexture(target, texture);
}

void glTexImage2D(GLenum target, GLint level, GLint /*internalFormat*/, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    // WebGL 1 takes only the pixel format itself as the internal format, where
    // GL also takes component counts (3, 4) and sized formats.
    emscripten_glTexImage2D(target, level, static_cast<GLint>(format), width, height, border, format, type,
                            pixels);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    // GL_CLAMP is mapped to GL_CLAMP_TO_EDGE for either wrap direction.
    if ((name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) && value == GL_CLAMP) {
        value = GL_CLAMP_TO_EDGE;
    }
    emscripten_glTexParameteri(target, name, value);
}

void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
    // Wrap and filter modes are enums whichever call gives them.
    glTexParameteri(target, name, static_cast<GLint>(value));
}

void glTexEnvf(GLenum target, GLenum name, GLfloat value) {
    if (name == GL_TEXTURE_ENV_MODE) {
        // The environment mode is an enum passed as a float, for example GL_MODULATE, so it is
        // handed on as an integer.
        emscripten_glTexEnvi(target, name, static_cast<GLint>(value));
    } else {
        emscripten_glTexEnvf(target, name, value);
    }
}

// --- GLU ----------------------------------------------------------------------

void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
               GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    // A zero-length vector is left as it is, so a forward of zero or an up parallel to forward
    // yields zero rows in the matrix.
    auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length == 0.0f) return;
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    };
    auto cross = [](const float* a, const float* b, float* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    float forward[3] = {static_cast<float>(centreX - eyeX), static_cast<float>(centreY - eyeY),
                        static_cast<float>(centreZ - eyeZ)};
    float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    float side[3];
    normalise(forward);
    cross(forward, up, side);
    normalise(side);
    // up is rebuilt as side x forward, so the three rows are orthonormal even when the given up is
    // not perpendicular to forward.
    cross(side, forward, up);
    // Column-major: the matrix's rows are side, up and -forward.
    const GLfloat m[16] = {side[0], up[0], -forward[0], 0.0f, side[1], up[1], -forward[1], 0.0f,
                           side[2], up[2], -forward[2], 0.0f, 0.0f,    0.0f,  0.0f,        1.0f};
    emscripten_glMultMatrixf(m);
    // Multiplied after the rotation, so the translation applies to vertices first, moving the eye
    // to the origin.
    emscripten_glTranslated(-eyeX, -eyeY, -eyeZ);
}

void gluPerspective(GLdouble fovY, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    // Half the vertical angle, in radians. For fovY 90 it is 45 degrees, so the cotangent is 1;
    // with aspect 2 the first entry becomes 0.5.
    const double radians = fovY / 2.0 * std::numbers::pi / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    // Degenerate inputs leave the current matrix untouched instead of dividing by zero.
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) {
        return;
    }
    const double cotangent = std::cos(radians) / sine;
    const GLdouble m[16] = {cotangent / aspect,
                            0.0,
                            0.0,
                            0.0,
                            0.0,
                            cotangent,
                            0.0,
                            0.0,
                            0.0,
                            0.0,
                            -(zFar + zNear) / depth,
                            -1.0,
                            0.0,
                            0.0,
                            -2.0 * zNear * zFar / depth,
                            0.0};
    emscripten_glMultMatrixd(m);
}

GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                        GLenum type, const void* data) {
    const int components = Components(format);
    if (width < 1 || height < 1) {
        return GLU_INVALID_VALUE;
    }
    if (components == 0 || type != GL_UNSIGNED_BYTE) {
        return GLU_INVALID_ENUM;
    }
    // The caller's rows as GL would unpack them.
    GLint alignment = 4;
    emscripten_glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    // Rows are padded to the current unpack alignment. Example: 5 RGB pixels give 15 bytes, read
    // at a stride of 16 with alignment 4.
    const std::size_t rowStride = (rowBytes + alignment - 1) / alignment * alignment;
    std::vector<std::uint8_t> image(rowBytes * height);
    for (GLsizei y = 0; y < height; ++y) {
        std::memcpy(image.data() + y * rowBytes, static_cast<const std::uint8_t*>(data) + y * rowStride,
                    rowBytes);
    }

    GLint maxSide = 0;
    emscripten_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    GLint levelWidth = NearestPower(width);
    GLint levelHeight = NearestPower(height);
    // Both sides are halved together until each fits; a query that returns 0 skips this.
    while (maxSide > 0 && (levelWidth > maxSide || levelHeight > maxSide)) {
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    // The image is rescaled only when its size differs from the chosen power-of-two size.
    if (levelWidth != width || levelHeight != height) {
        image = ScaleImage(image, width, height, components, levelWidth, levelHeight);
    }

    // The levels built here are tightly packed; the caller's alignment is put back after the last
    // level.
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        // This goes through the shim's glTexImage2D, so internalFormat is replaced by format.
        glTexImage2D(target, level, internalFormat, levelWidth, levelHeight, 0, format, type, image.data());
        // Levels continue until 1 x 1. Example: 4 x 2 gives 4 x 2, then 2 x 1, then 1 x 1.
        if (levelWidth == 1 && levelHeight == 1) {
            break;
        }
        image = HalveImage(image, levelWidth, levelHeight, components);
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    emscripten_glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // Returns 0 for success, as GLU does.
    return 0;
}

}  // extern "C"
