/*
 * Looks pictures up through kPictures' member pointers, and tears resources down in reverse order
 * of creation.
 */
#include "main/demo_resources.h"

#include <iterator>

GLWrapper::Texture& PictureTexture(ScenePicture picture, DemoResources& resources) {
    for (const PictureEntry& entry : kPictures) {
        if (entry.scenePicture == picture) {
            return *(resources.*entry.member);
        }
    }
    // Every ScenePicture has its entry; the table test holds them together.
    return *resources.doorTexture;
}

void DestroyResources(DemoResources& resources) {
    DemoResources& r = resources;
    r.rarkubeMesh.reset();
    r.slimyB.reset();
    r.slimyA.reset();
    r.spikeballB.reset();
    r.spikeballA.reset();
    // Pictures go in reverse table order, after the meshes and before the window, which was
    // created first.
    for (auto picture = std::rbegin(kPictures); picture != std::rend(kPictures); ++picture) {
        (r.*picture->member).reset();
    }
    r.window.reset();
}
