/*
 * Runs drawing code in GL feedback mode, so the polygons it sends come back as window coordinates
 * instead of pixels. It then reduces those polygons to one x/y box per quad. FeedbackPolygons
 * fills a 4096-float buffer and parses it as a flat token stream. QuadBoxes takes that output and
 * merges pairs of triangles when quads arrived split.
 */
#include "support/gl_feedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "platform/gl.h"

namespace testsupport {

std::vector<std::vector<float>> FeedbackPolygons(const std::function<void()>& draw) {
    // With GL_3D each polygon takes 2 + 3n floats: the token, the vertex count, then x, y and z
    // per vertex. A quad sent whole therefore uses 14 floats.
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns how many floats were written. A buffer that overflowed gives a
    // negative count, which skips the loop and returns no polygons.
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<std::vector<float>> polygons;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
        // Any other token (point, line, pass-through) has a different layout and would throw the
        // parse out of step, so the first one stops it.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const auto count = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
        std::vector<float> polygon;
        for (GLint v = 0; v < count * 3; ++v) {
            polygon.push_back(buffer[static_cast<std::size_t>(i++)]);
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

std::vector<Box> QuadBoxes(const std::vector<std::vector<float>>& polygons) {
    std::vector<Box> boxes;
    // A first polygon of 9 floats is a triangle, and that is taken to mean every quad arrived as
    // two. For example, four triangles give two boxes, and a trailing odd triangle is dropped by
    // the loop bound.
    const std::size_t perQuad = !polygons.empty() && polygons[0].size() == 9 ? 2 : 1;
    for (std::size_t p = 0; p + perQuad <= polygons.size(); p += perQuad) {
        // Sentinels that the first real vertex replaces.
        Box box{1e9f, 1e9f, -1e9f, -1e9f};
        for (std::size_t q = p; q < p + perQuad; ++q) {
            for (std::size_t v = 0; v + 2 < polygons[q].size(); v += 3) {
                box.x0 = std::min(box.x0, polygons[q][v]);
                box.x1 = std::max(box.x1, polygons[q][v]);
                box.y0 = std::min(box.y0, polygons[q][v + 1]);
                box.y1 = std::max(box.y1, polygons[q][v + 1]);
            }
        }
        boxes.push_back(box);
    }
    return boxes;
}

}  // namespace testsupport
