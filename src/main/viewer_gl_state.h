// What the viewer's own drawing (the overlay, the held picture) saves and
// puts back, so that the show's frames after it are the ones they would have
// been.
#pragma once

#include "main/show_state.h"
#include "platform/gl.h"

// The 2D texture bound now, bound again when this goes.
class SavedTextureBinding {
public:
    SavedTextureBinding() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_); }
    ~SavedTextureBinding() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_)); }
    SavedTextureBinding(const SavedTextureBinding&) = delete;
    SavedTextureBinding& operator=(const SavedTextureBinding&) = delete;

private:
    GLint texture_ = 0;
};

// Everything the viewer's drawing changes, put back when this goes: depth
// test, blending and its function, texturing and the bound texture, the
// viewport, the matrix mode and both matrices (which start from the
// identity), and the colour. What it leaves alone the show keeps the same
// after every frame: culling on (the quads here face the viewer), texture
// generation off, the texture environment GL_MODULATE.
class SavedGLState {
public:
    SavedGLState() {
        depthTest_ = glIsEnabled(GL_DEPTH_TEST);
        blend_ = glIsEnabled(GL_BLEND);
        texture2D_ = glIsEnabled(GL_TEXTURE_2D);
        glGetIntegerv(kBlendSourceQuery, &blendSource_);
        glGetIntegerv(kBlendDestinationQuery, &blendDestination_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        // (A browser's GL cannot read the colour back; it stays white there,
        // which every frame sets first anyway.)
        glGetFloatv(GL_CURRENT_COLOR, colour_);
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPushMatrix();
            glLoadIdentity();
        }
    }
    ~SavedGLState() {
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPopMatrix();
        }
        glMatrixMode(static_cast<GLenum>(matrixMode_));
        Set(GL_DEPTH_TEST, depthTest_);
        Set(GL_BLEND, blend_);
        Set(GL_TEXTURE_2D, texture2D_);
        glBlendFunc(static_cast<GLenum>(blendSource_), static_cast<GLenum>(blendDestination_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glColor4f(colour_[0], colour_[1], colour_[2], colour_[3]);
    }
    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    static void Set(GLenum capability, GLboolean on) {
        if (on == GL_TRUE) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    }

    SavedTextureBinding texture_;  // put back last
    GLboolean depthTest_ = GL_TRUE;
    GLboolean blend_ = GL_FALSE;
    GLboolean texture2D_ = GL_FALSE;
    GLint blendSource_ = GL_ONE;
    GLint blendDestination_ = GL_ZERO;
    GLint viewport_[4] = {};
    GLint matrixMode_ = GL_MODELVIEW;
    GLfloat colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// 2D over the frame: the whole frame's viewport, no depth test.
inline void FlatState(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
}
