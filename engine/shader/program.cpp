#include "shader/program.hpp"

#include "gl/gl_api.hpp"
#include "logging/log.hpp"

#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>

namespace shader {

namespace detail {

namespace {

// The info log of a shader or program, cut to the length the driver reports.
template <typename GetIv, typename GetLog>
std::string info_log(unsigned object, GetIv get_iv, GetLog get_log)
{
    GLint capacity = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &capacity);
    if (capacity <= 0)
        return {};
    std::string text(static_cast<std::size_t>(capacity), '\0');
    GLsizei written = 0;
    get_log(object, capacity, &written, text.data());
    text.resize(static_cast<std::size_t>(written > 0 && written < capacity ? written : 0));
    return text;
}

} // namespace

const char* type_name(unsigned type)
{
    switch (type) {
    case GL_VERTEX_SHADER: return "vertex";
    case GL_FRAGMENT_SHADER: return "fragment";
    case GL_GEOMETRY_SHADER: return "geometry";
    default: return "unknown type";
    }
}

void add_shader(unsigned program, unsigned type, utils::substring source)
{
    const GLuint s = gl::glCreateShader(type);
    const GLchar* text = source.begin;
    const GLint length = static_cast<GLint>(source.size);
    gl::glShaderSource(s, 1, &text, &length);
    gl::glCompileShader(s);
    GLint compiled = GL_FALSE;
    gl::glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        gl::glAttachShader(program, s);
        gl::glDeleteShader(s);  // lives on while attached
        return;
    }
    std::string log = info_log(s, gl::glGetShaderiv, gl::glGetShaderInfoLog);
    gl::glDeleteShader(s);
    if (logging::mask & logging::level::error)
        logging::error() << "failed to compile " << type_name(type) << " shader : " << log
                         << logging::endl;
    BOOST_THROW_EXCEPTION(std::runtime_error(log));
}

void link(unsigned program)
{
    gl::glLinkProgram(program);
    GLint linked = GL_FALSE;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return;
    std::string log = info_log(program, gl::glGetProgramiv, gl::glGetProgramInfoLog);
    if (logging::mask & logging::level::error)
        logging::error() << "failed to link shader : " << log << logging::endl;
    BOOST_THROW_EXCEPTION(std::runtime_error(log));
}

} // namespace detail

bool binaries_supported()
{
    return gl::has_ARB_get_program_binary != 0 && gl::glGetProgramBinary &&
           gl::glProgramBinary && gl::glProgramParameteri;
}

namespace {

program make_from(const stage* stages, int count)
{
    program made(gl::glCreateProgram());
    for (int i = 0; i < count; ++i)
        detail::add_shader(made.name, stages[i].type, stages[i].source);
    if (binaries_supported())
        gl::glProgramParameteri(made.name, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    detail::link(made.name);
    return made;
}

} // namespace

program make_program(const stage& first, const stage& second)
{
    const stage stages[] = {first, second};
    return make_from(stages, 2);
}

program make_program(const stage& first, const stage& second, const stage& third)
{
    const stage stages[] = {first, second, third};
    return make_from(stages, 3);
}

binary_buffer get_program_binary(const program& linked)
{
    binary_buffer result;
    if (!binaries_supported() || linked.name == 0)
        return result;
    GLint capacity = 0;
    gl::glGetProgramiv(linked.name, GL_PROGRAM_BINARY_LENGTH, &capacity);
    if (capacity <= 0)
        return result;

    auto data = std::make_unique<unsigned char[]>(std::size_t(capacity) + 4);
    GLsizei written = 0;
    GLenum format = 0;
    gl::glGetProgramBinary(linked.name, capacity, &written, &format, data.get() + 4);
    // Only the bytes the driver actually wrote count; none means no binary.
    if (written <= 0 || written > capacity)
        return result;
    for (int i = 0; i < 4; ++i)
        data[std::size_t(i)] = static_cast<unsigned char>(format >> (8 * i));
    result.data = std::move(data);
    result.size = static_cast<unsigned>(written) + 4;
    return result;
}

std::optional<program> program_from_binary(const unsigned char* data, unsigned size)
{
    if (size <= 3 || !data || !binaries_supported())
        return std::nullopt;
    const GLenum format = GLenum(data[0]) | GLenum(data[1]) << 8 | GLenum(data[2]) << 16 |
                          GLenum(data[3]) << 24;
    program loaded(gl::glCreateProgram());
    gl::glProgramBinary(loaded.name, format, data + 4, static_cast<GLsizei>(size - 4));
    GLint linked = GL_FALSE;
    gl::glGetProgramiv(loaded.name, GL_LINK_STATUS, &linked);
    if (!linked)
        return std::nullopt;  // the owner deletes the program
    return loaded;
}

void bind_view_block(const program& linked)
{
    const GLuint index = gl::glGetUniformBlockIndex(linked.name, "view_block");
    gl::glUniformBlockBinding(linked.name, index, 0);
}

} // namespace shader
