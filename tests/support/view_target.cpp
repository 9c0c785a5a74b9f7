#include "support/view_target.hpp"

#include <stdexcept>

#include "gl/gl_api.hpp"
#include "kelvor3/app/scene_views.hpp"
#include "kelvor3/scene/scene.hpp"
#include "shader/program_cache.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

view_target::view_target(unsigned w, unsigned h) : width(w), height(h)
{
    gl::glGenTextures(1, &color.name);
    gl::glBindTexture(GL_TEXTURE_2D, color.name);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    gl::glGenRenderbuffers(1, &depth.name);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, depth.name);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(w), GLsizei(h));
    gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl::glGenFramebuffers(1, &framebuffer.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.name, 0);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.name);
    const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("view target incomplete");
}

void view_target::begin(const std::array<float, 4>& clear) const
{
    gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gl::glViewport(0, 0, GLsizei(width), GLsizei(height));
    gl::glDepthMask(GL_TRUE);
    gl::glClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glDepthFunc(GL_LEQUAL);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);
    gl::glDisable(GL_BLEND);
    gl::glActiveTexture(GL_TEXTURE0);
}

std::array<std::uint8_t, 4> view_target::pixel(unsigned x, unsigned y) const
{
    std::array<std::uint8_t, 4> rgba{};
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.name);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(GLint(x), GLint(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return rgba;
}

const kelvor3::view_resources& view_programs()
{
    // Never destroyed: the headless context lives until exit (see gl_fixture).
    static kelvor3::view_resources* views = [] {
        temp_dir dir;
        shader::program_cache cache(dir.file(shader::cache_file_name));
        auto* v = new kelvor3::view_resources();
        kelvor3::build_view_programs(*v, cache);
        kelvor3::build_wire_programs(*v, cache, "test");
        kelvor3::finish_view_resources(*v);
        return v;
    }();
    gl::glBindBufferBase(GL_UNIFORM_BUFFER, 0, views->view_block_buffer.name);
    return *views;
}

void finish_selection(kelvor3::scene& scene)
{
    scene.object_count = std::uint32_t(scene.objects.size());
    scene.selection.assign((scene.object_count + 31) / 32, 0u);
    scene.update_selection();
}

}  // namespace test_support
