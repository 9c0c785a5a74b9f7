// Loading OBJ models into GPU buffers and drawing their objects.

#include "support/log_capture.hpp"
#include "support/gl_fixture.hpp"
#include "support/temp_dir.hpp"

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gl/objects.hpp"
#include "kelvor3/scene/scene.hpp"
#include "logging/log.hpp"

namespace {

// Three objects in the z = 0 plane, inside clip space: a square on the left, a square on
// the right and a triangle at the top.
const char* three_objects =
    "v -0.9 -0.9 0\nv -0.1 -0.9 0\nv -0.1 0.5 0\nv -0.9 0.5 0\n"
    "v 0.1 -0.9 0\nv 0.9 -0.9 0\nv 0.9 0.5 0\nv 0.1 0.5 0\n"
    "v -0.5 0.6 0\nv 0.5 0.6 0\nv 0 0.9 0\n"
    "g left\nf 1 2 3 4\n"
    "g right\nf 5 6 7 8\n"
    "g top\nf 9 10 11\n";


unsigned binds = 0;
PFNGLBINDVERTEXARRAYPROC driver_bind_vertex_array = nullptr;
void APIENTRY counting_bind_vertex_array(GLuint name)
{
    ++binds;
    driver_bind_vertex_array(name);
}

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = gl::glCreateShader(type);
    gl::glShaderSource(shader, 1, &source, nullptr);
    gl::glCompileShader(shader);
    GLint ok = 0;
    gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}

// Positions straight to clip space, every fragment white.
GLuint flat_program()
{
    GLuint vs = compile(GL_VERTEX_SHADER,
                        "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n");
    GLuint fs = compile(GL_FRAGMENT_SHADER,
                        "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    GLuint program = gl::glCreateProgram();
    gl::glAttachShader(program, vs);
    gl::glAttachShader(program, fs);
    gl::glLinkProgram(program);
    gl::glDeleteShader(vs);
    gl::glDeleteShader(fs);
    GLint ok = 0;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    return program;
}

// Draws one object of s alone, flat, into a size x size RGBA8 target over clip space and reads
// the pixels back. With counting, every fragment adds 64 to the red byte, so a pixel covered
// once holds 64, twice 128.
std::vector<unsigned char> draw_alone(const kelvor3::scene& s, std::size_t object, int size, bool counting)
{
    gl::texture colour;
    gl::glGenTextures(1, &colour.name);
    gl::glBindTexture(GL_TEXTURE_2D, colour.name);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::framebuffer target;
    gl::glGenFramebuffers(1, &target.name);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, target.name);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.name, 0);
    EXPECT_EQ(gl::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl::glViewport(0, 0, size, size);
    gl::glDisable(GL_CULL_FACE);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    if (counting) {
        gl::glEnable(GL_BLEND);
        gl::glBlendColor(0.25f, 0.25f, 0.25f, 0.25f);
        gl::glBlendFunc(GL_CONSTANT_COLOR, GL_ONE);
    }

    GLuint program = flat_program();
    gl::glUseProgram(program);
    gl::glBindVertexArray(s.objects[object].first);
    kelvor3::draw_part(s.objects[object].second);
    gl::glBindVertexArray(0);
    gl::glUseProgram(0);
    gl::glDeleteProgram(program);
    gl::glDisable(GL_BLEND);

    std::vector<unsigned char> pixels(std::size_t(size * size * 4));
    gl::glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
    return pixels;
}

class scene_load : public gl_test {
protected:
    test_support::temp_dir dir;
    std::string folder() const { return dir.path() + "/"; }
    std::string model(const std::string& name, const std::string& text) const
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(test_support::write_file(path, text));
        return path;
    }
};

}  // namespace

TEST_F(scene_load, three_objects_share_one_buffer_set)
{
    kelvor3::scene s(folder().c_str());
    std::string text;
    {
        test_support::log_capture log;
        s.load_file(model("three.obj", three_objects), false);
        text = log.text();
    }
    EXPECT_NE(text.find(" INFO: 11 vertices, 5 triangles, 3 objects\n"), std::string::npos) << text;

    ASSERT_EQ(s.files.size(), 1u);
    ASSERT_EQ(s.objects.size(), 3u);
    EXPECT_NE(s.files[0].vertex_array.name, 0u);
    EXPECT_NE(s.files[0].vertex_buffer.name, 0u);
    EXPECT_NE(s.files[0].index_buffer.name, 0u);
    for (const auto& object : s.objects)
        EXPECT_EQ(object.first, s.files[0].vertex_array.name);
    EXPECT_EQ(s.objects[0].second.name, "left");
    EXPECT_EQ(s.objects[1].second.name, "right");
    EXPECT_EQ(s.objects[2].second.name, "top");
    const kelvor3::scene_part& first = s.objects[0].second;
    const kelvor3::scene_part& second = s.objects[1].second;
    EXPECT_EQ(second.base_vertex, first.max_index + 1);
    EXPECT_EQ(second.index_offset, 4 * first.index_count);
    EXPECT_EQ(s.objects[2].second.base_vertex, 8u);
    EXPECT_EQ(s.objects[2].second.index_offset, 48u);

    const float bounds[6] = {-0.9f, -0.9f, 0, 0.9f, 0.9f, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(s.bounds[i], bounds[i]) << i;
    EXPECT_EQ(s.uv_object_count, 0u);
    EXPECT_EQ(s.object_count, 3u);
    ASSERT_EQ(s.selection.size(), 1u);
    EXPECT_EQ(s.selection[0], 0u);
    EXPECT_EQ(s.settings_path, folder() + "three.obj.kelvor");
}

TEST_F(scene_load, one_object_draws_where_it_belongs)
{
    kelvor3::scene s(folder().c_str());
    s.load_file(model("three.obj", three_objects), false);
    ASSERT_EQ(s.objects.size(), 3u);

    const int size = 64;
    const std::vector<unsigned char> pixels = draw_alone(s, 1, size, false);

    // Pixel centres at clip x, y = (i + 0.5) / 32 - 1: the right square spans 0.1..0.9 by
    // -0.9..0.5; the left square and the triangle stay undrawn.
    auto lit = [&](int x, int y) { return pixels[(y * size + x) * 4] == 255; };
    auto clip = [&](int i) { return (i + 0.5f) / 32.0f - 1.0f; };
    int inside = 0, outside = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float cx = clip(x), cy = clip(y);
            bool in = cx > 0.1f && cx < 0.9f && cy > -0.9f && cy < 0.5f;
            bool edge = std::fabs(cx - 0.1f) < 0.04f || std::fabs(cx - 0.9f) < 0.04f ||
                        std::fabs(cy + 0.9f) < 0.04f || std::fabs(cy - 0.5f) < 0.04f;
            if (edge)
                continue;
            EXPECT_EQ(lit(x, y), in) << x << ", " << y;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 300);
    EXPECT_GT(outside, 2000);
}

TEST_F(scene_load, a_face_around_a_hole_covers_its_ring_once)
{
    // One face of 66 corners: a ring of 32 around a hole of 32, the bridge between them (from
    // position 1 to position 33) travelled there and back.
    std::ostringstream obj;
    for (int k = 0; k < 64; ++k) {
        const double r = k < 32 ? 0.9 : 0.5, a = (k < 32 ? 2 : -2) * 3.14159265358979 * (k % 32) / 32;
        obj << "v " << r * std::cos(a) << " " << r * std::sin(a) << " 0\n";
    }
    obj << "f";
    for (int k = 0; k < 66; ++k)
        obj << " " << (k < 33 ? k % 32 + 1 : (k - 33) % 32 + 33);
    obj << "\n";
    kelvor3::scene s(folder().c_str());
    s.load_file(model("ring.obj", obj.str()), false);
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.objects[0].second.index_count, 3u * 64);

    const int size = 64;
    const std::vector<unsigned char> pixels = draw_alone(s, 0, size, true);
    // Pixel centres at clip x, y = (i + 0.5) / 32 - 1; those near the ring's edges are left out.
    int ring = 0, open = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot((x + 0.5) / 32 - 1, (y + 0.5) / 32 - 1);
            const bool in_ring = r > 0.55 && r < 0.85, in_hole = r < 0.45, outside = r > 0.95;
            if (!in_ring && !in_hole && !outside)
                continue;
            EXPECT_EQ(int(pixels[std::size_t((y * size + x) * 4)]), in_ring ? 64 : 0) << x << ", " << y;
            (in_ring ? ring : open) += 1;
        }
    EXPECT_GT(ring, 500);
    EXPECT_GT(open, 500);
}

TEST_F(scene_load, scene_draw_binds_each_vertex_array_once)
{
    kelvor3::scene s(folder().c_str());
    s.load_file(model("three.obj", three_objects), false);
    s.load_file(model("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), false);
    ASSERT_EQ(s.files.size(), 2u);
    ASSERT_EQ(s.objects.size(), 4u);
    EXPECT_NE(s.objects[3].first, s.objects[0].first);
    EXPECT_EQ(s.settings_path, folder() + "tri.obj.kelvor");

    driver_bind_vertex_array = std::exchange(gl::glBindVertexArray, &counting_bind_vertex_array);
    binds = 0;
    s.draw();
    gl::glBindVertexArray = driver_bind_vertex_array;
    EXPECT_EQ(binds, 3u);  // two buffer sets, then vertex array 0
    GLint bound = -1;
    gl::glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(scene_load, y_up_turns_obj_files_to_z_up)
{
    const std::string tri = "v 0 1 0\nv 1 1 0\nv 0 1 1\nf 1 2 3\n";
    for (bool y_up : {false, true}) {
        kelvor3::scene s(folder().c_str());
        s.load_file(model("up.obj", tri), y_up);
        ASSERT_EQ(s.objects.size(), 1u);
        const kelvor3::scene_part& part = s.objects[0].second;
        ASSERT_EQ(part.vertex_count, 3u);
        const vmath::t_vec4& p = part.generator_input[0];
        if (y_up) {
            EXPECT_NEAR(p.x, 0, 1e-6);
            EXPECT_NEAR(p.y, 0, 1e-6);
            EXPECT_NEAR(p.z, 1, 1e-6);
        } else {
            EXPECT_EQ(p.y, 1);
            EXPECT_EQ(p.z, 0);
        }
    }
}

TEST_F(scene_load, empty_file_adds_an_empty_buffer_set)
{
    kelvor3::scene s(folder().c_str());
    std::string text;
    {
        test_support::log_capture log;
        s.load_file(model("empty.obj", ""), false);
        s.load_file(dir.file("missing.obj"), false);
        text = log.text();
    }
    EXPECT_NE(text.find(" INFO: 0 vertices, 0 triangles, 0 objects\n"), std::string::npos) << text;
    ASSERT_EQ(s.files.size(), 2u);
    EXPECT_EQ(s.files[0].vertex_array.name, 0u);
    EXPECT_EQ(s.files[0].index_buffer.name, 0u);
    EXPECT_TRUE(s.objects.empty());
    EXPECT_TRUE(std::isinf(s.bounds[0]));
    EXPECT_EQ(s.selection_settings.mode, 0);
}

TEST_F(scene_load, settings_survive_a_reload_and_selection_grows)
{
    std::string text;
    for (int i = 0; i < 33; ++i)
        text += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " + std::to_string(i) +
                " 0 1\ng part." + std::to_string(i) + "\nf -3 -2 -1\n";
    const std::string path = model("many.obj", text);
    {
        kelvor3::scene s(folder().c_str());
        s.load_file(path, false);
        ASSERT_EQ(s.objects.size(), 33u);
        ASSERT_EQ(s.selection.size(), 2u);
        EXPECT_EQ(s.object_count, 33u);
        s.objects[32].second.settings.q = 42;
        s.objects[0].second.settings.mode = kelvor3::bake_mode::skip;
        s.set_selected(32, true);
        s.update_selection();
        EXPECT_EQ(s.selection_settings.q, 42);
    }  // the destructor writes many.obj.kelvor
    kelvor3::scene s(folder().c_str());
    s.load_file(path, false);
    EXPECT_EQ(s.objects[32].second.settings.q, 42);
    EXPECT_EQ(s.objects[0].second.settings.mode, kelvor3::bake_mode::skip);
    EXPECT_EQ(s.objects[1].second.settings.mode, kelvor3::bake_mode::vertex);
    EXPECT_EQ(s.selection[1], 0u);
    // Adding a second model keeps the earlier selection and extends the words.
    s.set_selected(32, true);
    s.load_file(path, false);
    EXPECT_EQ(s.objects.size(), 66u);
    ASSERT_EQ(s.selection.size(), 3u);
    EXPECT_EQ(s.selection[1], 1u);
    EXPECT_EQ(s.selection[2], 0u);
}
