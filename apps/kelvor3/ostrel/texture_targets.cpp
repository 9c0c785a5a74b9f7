#include "kelvor3/ostrel/texture_targets.hpp"

#include <stdexcept>
#include <string>

#include <boost/throw_exception.hpp>

#include "logging/log.hpp"

namespace ostrel
{
gl::texture make_texture(unsigned width, unsigned height, unsigned internal_format, unsigned format,
                         unsigned type)
{
    gl::texture t;
    gl::glGenTextures(1, &t.name);
    gl::glBindTexture(GL_TEXTURE_2D, t.name);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, format, type, nullptr);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

gl::texture make_multisample_texture(unsigned width, unsigned height, unsigned samples)
{
    gl::texture t;
    gl::glGenTextures(1, &t.name);
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.name);
    gl::glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLsizei>(samples), GL_R32F,
                                static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_TRUE);
    return t;
}

unsigned supported_samples(unsigned requested, bool warn)
{
    if (requested <= 1)
        return 1;
    GLint max_samples = 1;
    gl::glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &max_samples);
    const unsigned limit = max_samples > 1 ? static_cast<unsigned>(max_samples) : 1u;
    if (requested <= limit)
        return requested;
    if (warn && (logging::mask & logging::level::warn))
        logging::warn() << "anti-aliasing of " << requested << " samples is not supported, using " << limit
                        << logging::endl;
    return limit;
}

unsigned texture_samples(unsigned multisample_texture)
{
    GLint samples = 0;
    gl::glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, multisample_texture);
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
    return samples > 0 ? static_cast<unsigned>(samples) : 1u;
}

void check_framebuffer(const char* what)
{
    const GLenum status = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        BOOST_THROW_EXCEPTION(std::runtime_error(std::string(what) + " creation failed, status: " +
                                                 gl::framebuffer_status_name(status)));
}
} // namespace ostrel
