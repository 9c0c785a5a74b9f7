#include "support/log_capture.hpp"
#include "support/gl_fixture.hpp"
#include "support/shader_texts.hpp"
#include "support/temp_dir.hpp"

#include "gl/gl_api.hpp"
#include "logging/log.hpp"
#include "shader/program.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using shader::stage;

constexpr const char* vertex_text = test_support::colour_vertex_text;

const char* const geometry_text = R"(#version 330 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 colour[];
out vec3 fragment_colour;
void main() {
    for (int i = 0; i < 3; ++i) {
        fragment_colour = colour[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)";

constexpr const char* fragment_text = test_support::colour_fragment_text;

const char* const broken_fragment_text = R"(#version 330 core
out vec4 result;
void main() { result = vec4(1.0) }
)";

// Reads the vertex stage's output with another type: compiles, but does not link.
const char* const unmatched_fragment_text = R"(#version 330 core
in vec4 colour;
out vec4 result;
void main() { result = colour; }
)";

const char* const view_block_text = R"(#version 330 core
layout(std140) uniform view_block { mat4 projection; vec4 tint; };
layout(location = 0) in vec3 position;
void main() { gl_Position = projection * vec4(position, 1.0) + tint; }
)";

constexpr auto vertex = test_support::vertex_stage;
constexpr auto fragment = test_support::fragment_stage;


// Counts the program and shader names handed out and deleted.
std::set<GLuint> live_programs, live_shaders;
int create_program_calls = 0;
PFNGLCREATEPROGRAMPROC driver_create_program;
PFNGLDELETEPROGRAMPROC driver_delete_program;
PFNGLCREATESHADERPROC driver_create_shader;
PFNGLDELETESHADERPROC driver_delete_shader;

GLuint APIENTRY counting_create_program()
{
    ++create_program_calls;
    const GLuint name = driver_create_program();
    live_programs.insert(name);
    return name;
}
void APIENTRY counting_delete_program(GLuint name)
{
    live_programs.erase(name);
    driver_delete_program(name);
}
GLuint APIENTRY counting_create_shader(GLenum type)
{
    const GLuint name = driver_create_shader(type);
    live_shaders.insert(name);
    return name;
}
void APIENTRY counting_delete_shader(GLuint name)
{
    live_shaders.erase(name);
    driver_delete_shader(name);
}

class shader_program : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        live_programs.clear();
        live_shaders.clear();
        create_program_calls = 0;
        driver_create_program = std::exchange(gl::glCreateProgram, &counting_create_program);
        driver_delete_program = std::exchange(gl::glDeleteProgram, &counting_delete_program);
        driver_create_shader = std::exchange(gl::glCreateShader, &counting_create_shader);
        driver_delete_shader = std::exchange(gl::glDeleteShader, &counting_delete_shader);
        saved_flag = gl::has_ARB_get_program_binary;
        saved_get_binary = gl::glGetProgramBinary;
        saved_parameter = gl::glProgramParameteri;
        saved_programiv = gl::glGetProgramiv;
    }
    void TearDown() override
    {
        gl::glCreateProgram = driver_create_program;
        gl::glDeleteProgram = driver_delete_program;
        gl::glCreateShader = driver_create_shader;
        gl::glDeleteShader = driver_delete_shader;
        gl::has_ARB_get_program_binary = saved_flag;
        gl::glGetProgramBinary = saved_get_binary;
        gl::glProgramParameteri = saved_parameter;
        gl::glGetProgramiv = saved_programiv;
    }

    int saved_flag = 0;
    PFNGLGETPROGRAMBINARYPROC saved_get_binary = nullptr;
    PFNGLPROGRAMPARAMETERIPROC saved_parameter = nullptr;
    PFNGLGETPROGRAMIVPROC saved_programiv = nullptr;
};

TEST_F(shader_program, compile_failure_logs_one_line_and_throws_the_info_log)
{
    struct row { stage first, second; const char* type_word; };
    const row rows[] = {
        {vertex(vertex_text), fragment(broken_fragment_text), "fragment"},
        {vertex(broken_fragment_text), fragment(fragment_text), "vertex"},
    };
    for (const row& r : rows) {
        test_support::log_capture log;
        std::string thrown;
        try {
            shader::make_program(r.first, r.second);
            ADD_FAILURE() << "a syntax error compiled";
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_FALSE(thrown.empty());
        // One line: time stamp, then the message, which may span several physical lines.
        const std::string written = log.text();
        EXPECT_EQ(written.substr(std::min<std::size_t>(19, written.size())),
                  std::string(" !ERR: failed to compile ") + r.type_word + " shader : " + thrown +
                      "\n");
        EXPECT_TRUE(live_programs.empty()) << "program name left behind";
        EXPECT_TRUE(live_shaders.empty()) << "shader name left behind";
    }
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(shader_program, link_failure_logs_one_line_and_throws_the_info_log)
{
    test_support::log_capture log;
    std::string thrown;
    try {
        shader::make_program(vertex(vertex_text), fragment(unmatched_fragment_text));
        ADD_FAILURE() << "unmatched stages linked";
    } catch (const std::runtime_error& e) {
        thrown = e.what();
    }
    EXPECT_FALSE(thrown.empty());
    const std::string written = log.text();
    EXPECT_EQ(written.substr(std::min<std::size_t>(19, written.size())),
              " !ERR: failed to link shader : " + thrown + "\n");
    EXPECT_TRUE(live_programs.empty());
    EXPECT_TRUE(live_shaders.empty());
}

TEST_F(shader_program, builds_from_exact_lengths_and_owns_the_program)
{
    // Stage texts inside a larger buffer: only the counted bytes belong to the stage.
    std::string packed = std::string(vertex_text) + "garbage that is no GLSL" +
                         geometry_text + "}}}" + fragment_text + "@@@";
    const auto view = [&](const char* text) {
        const std::size_t at = packed.find(text);
        return utils::substring{packed.data() + at, unsigned(std::strlen(text))};
    };
    GLuint name = 0;
    {
        shader::program p = shader::make_program({GL_VERTEX_SHADER, view(vertex_text)},
                                                 {GL_GEOMETRY_SHADER, view(geometry_text)},
                                                 {GL_FRAGMENT_SHADER, view(fragment_text)});
        name = p.name;
        ASSERT_NE(name, 0u);
        GLint linked = 0, attached = 0;
        gl::glGetProgramiv(name, GL_LINK_STATUS, &linked);
        gl::glGetProgramiv(name, GL_ATTACHED_SHADERS, &attached);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_EQ(attached, 3);

        shader::program moved(std::move(p));
        EXPECT_EQ(p.name, 0u);
        moved = std::move(moved);
        EXPECT_EQ(moved.name, name);
        EXPECT_TRUE(live_programs.count(name));
    }
    EXPECT_TRUE(live_programs.empty());
    EXPECT_FALSE(gl::glIsProgram(name));
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

int parameter_calls = 0;
void APIENTRY counting_parameter(GLuint program, GLenum name, GLint value)
{
    ++parameter_calls;
    EXPECT_EQ(name, GLenum(GL_PROGRAM_BINARY_RETRIEVABLE_HINT));
    EXPECT_EQ(value, GL_TRUE);
    gl::glGetError();
    (void)program;
}

TEST_F(shader_program, retrievable_hint_only_with_the_extension)
{
    ASSERT_TRUE(shader::binaries_supported());
    gl::glProgramParameteri = &counting_parameter;
    parameter_calls = 0;
    shader::make_program(vertex(vertex_text), fragment(fragment_text));
    EXPECT_EQ(parameter_calls, 1);

    gl::has_ARB_get_program_binary = 0;
    parameter_calls = 0;
    shader::program p = shader::make_program(vertex(vertex_text), fragment(fragment_text));
    EXPECT_EQ(parameter_calls, 0);
    EXPECT_EQ(shader::get_program_binary(p).size, 0u);

    // Listed, but an entry point is missing: treated as absent.
    gl::has_ARB_get_program_binary = 2;
    gl::glGetProgramBinary = nullptr;
    EXPECT_FALSE(shader::binaries_supported());
    shader::make_program(vertex(vertex_text), fragment(fragment_text));
    EXPECT_EQ(parameter_calls, 0);
}

TEST_F(shader_program, binary_round_trip_or_nothing)
{
    shader::program p = shader::make_program(vertex(vertex_text), fragment(fragment_text));
    const shader::binary_buffer binary = shader::get_program_binary(p);
    if (binary.size == 0) {
        EXPECT_EQ(binary.data, nullptr);
        GTEST_LOG_(INFO) << "the driver hands out no program binaries";
        return;
    }
    ASSERT_GT(binary.size, 4u);
    GLint format_count = 0;
    gl::glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &format_count);
    std::vector<GLint> formats(std::size_t(format_count > 0 ? format_count : 1));
    gl::glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    const GLint stored = GLint(binary.data[0] | binary.data[1] << 8 | binary.data[2] << 16 |
                               binary.data[3] << 24);
    EXPECT_NE(std::find(formats.begin(), formats.end(), stored), formats.end());

    std::optional<shader::program> loaded =
        shader::program_from_binary(binary.data.get(), binary.size);
    ASSERT_TRUE(loaded.has_value());
    GLint linked = 0;
    gl::glGetProgramiv(loaded->name, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);

    // A damaged binary is rejected quietly and leaves no program behind.
    std::vector<unsigned char> damaged(binary.data.get(), binary.data.get() + binary.size);
    for (std::size_t i = 4; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5a;
    const std::size_t before = live_programs.size();
    EXPECT_FALSE(shader::program_from_binary(damaged.data(), unsigned(damaged.size())));
    EXPECT_EQ(live_programs.size(), before);
    while (gl::glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(shader_program, short_buffers_give_nothing_without_a_gl_call)
{
    const unsigned char bytes[3] = {1, 2, 3};
    EXPECT_FALSE(shader::program_from_binary(bytes, 3));
    EXPECT_FALSE(shader::program_from_binary(bytes, 0));
    EXPECT_FALSE(shader::program_from_binary(nullptr, 0));
    EXPECT_EQ(create_program_calls, 0);
}

// A driver that reports a binary length but then writes fewer bytes, or none.
GLsizei bytes_to_write = 0;
void APIENTRY short_get_binary(GLuint, GLsizei capacity, GLsizei* length, GLenum* format,
                               void* binary)
{
    EXPECT_GE(capacity, bytes_to_write);
    std::memset(binary, 0xab, std::size_t(bytes_to_write));
    *length = bytes_to_write;
    *format = 0x12345678;
}

// Reports a binary length of 64 bytes for every program.
PFNGLGETPROGRAMIVPROC driver_get_programiv;
void APIENTRY long_programiv(GLuint program, GLenum name, GLint* value)
{
    if (name == GL_PROGRAM_BINARY_LENGTH)
        *value = 64;
    else
        driver_get_programiv(program, name, value);
}

TEST_F(shader_program, binary_keeps_the_length_the_driver_wrote)
{
    shader::program p = shader::make_program(vertex(vertex_text), fragment(fragment_text));
    driver_get_programiv = std::exchange(gl::glGetProgramiv, &long_programiv);
    gl::glGetProgramBinary = &short_get_binary;

    bytes_to_write = 1;
    shader::binary_buffer shorter = shader::get_program_binary(p);
    ASSERT_EQ(shorter.size, 5u);
    const unsigned char want[5] = {0x78, 0x56, 0x34, 0x12, 0xab};
    EXPECT_EQ(std::memcmp(shorter.data.get(), want, 5), 0);

    bytes_to_write = 0;
    shader::binary_buffer none = shader::get_program_binary(p);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(shader_program, view_block_goes_to_binding_point_zero)
{
    shader::program p = shader::make_program(vertex(view_block_text), fragment(
        "#version 330 core\nout vec4 result;\nvoid main() { result = vec4(1.0); }\n"));
    const GLuint index = gl::glGetUniformBlockIndex(p.name, "view_block");
    ASSERT_NE(index, GL_INVALID_INDEX);
    gl::glUniformBlockBinding(p.name, index, 3);
    shader::bind_view_block(p);
    GLint binding = -1;
    gl::glGetActiveUniformBlockiv(p.name, index, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
