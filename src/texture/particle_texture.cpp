#include "texture/particle_texture.h"

#include <GL/glut.h> // brings gl.h with what it needs on every platform

#include <cstdlib>

#include "app/render_state.h"
#include "texture/bitmap.h"

int loadParticleTexture() {
    int status = 0;
    RgbImage* TextureImage[1] = {nullptr};

    TextureImage[0] = loadBitmap("Data/Particle.bmp");
    if (TextureImage[0]) {
        const RgbImage& image = *TextureImage[0];
        status = 1;
        glGenTextures(1, &particleTexture);
        glBindTexture(GL_TEXTURE_2D, particleTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Rows are packed without padding; GL's default unpack alignment of 4
        // only fits them when a row is a whole number of 4-byte words.
        const bool rowsAligned = (image.width * 3) % 4 == 0;
        if (!rowsAligned) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, image.width, image.height, 0, GL_RGB, GL_UNSIGNED_BYTE, image.pixels);
        if (!rowsAligned) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    if (TextureImage[0]) {
        if (TextureImage[0]->pixels) std::free(TextureImage[0]->pixels);
        std::free(TextureImage[0]);
    }
    return status;
}
