/*
 * Checks the owning wrappers for GL names: a holder deletes its name once when it goes, moves hand
 * the name over and leave the source empty, and each kind of object is deleted with its own
 * command. SetUp swaps the loader's glDeleteTextures and glDeleteBuffers pointers for counting
 * versions that record each name in deletions and then call the driver's; TearDown puts the
 * driver's pointers back. Framebuffers, vertex arrays and renderbuffers are not counted and are
 * checked only through their glIs queries.
 */
#include "support/gl_fixture.hpp"

#include "gl/objects.hpp"

#include <map>
#include <vector>

namespace {

// Records every name handed to the delete commands, then lets the driver delete it.
std::map<GLuint, int> deletions;
// Set by SetUp to the pointers the counting versions replace, so each can forward to the driver.
PFNGLDELETETEXTURESPROC driver_delete_textures = nullptr;
PFNGLDELETEBUFFERSPROC driver_delete_buffers = nullptr;

void APIENTRY counting_delete_textures(GLsizei n, const GLuint* names)
{
    // A name deleted twice shows as a count of 2, which the exact map comparisons in the tests
    // reject.
    for (GLsizei i = 0; i < n; ++i)
        ++deletions[names[i]];
    driver_delete_textures(n, names);
}

void APIENTRY counting_delete_buffers(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        ++deletions[names[i]];
    driver_delete_buffers(n, names);
}

class gl_objects : public gl_test {
protected:
    void SetUp() override
    {
        gl_test::SetUp();
        deletions.clear();
        // std::exchange installs the counting version and returns the loader's previous pointer in
        // one step; TearDown must restore both, or later tests would keep calling these counters.
        driver_delete_textures = std::exchange(gl::glDeleteTextures, &counting_delete_textures);
        driver_delete_buffers = std::exchange(gl::glDeleteBuffers, &counting_delete_buffers);
    }
    void TearDown() override
    {
        gl::glDeleteTextures = driver_delete_textures;
        gl::glDeleteBuffers = driver_delete_buffers;
    }

    static gl::texture new_texture()
    {
        gl::texture t;
        gl::glGenTextures(1, &t.name);
        // A generated name becomes a texture object only once it is bound, so without the bind
        // glIsTexture would already be false before any deletion.
        gl::glBindTexture(GL_TEXTURE_2D, t.name);
        gl::glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    }
};

TEST_F(gl_objects, destructor_deletes_the_name_once)
{
    GLuint name = 0;
    {
        gl::texture t = new_texture();
        name = t.name;
        ASSERT_NE(name, 0u);
        EXPECT_TRUE(gl::glIsTexture(name));
        // An empty holder, name 0, going out of scope must add nothing to deletions.
        gl::texture empty;
    }
    // Exactly one entry: this name, deleted once.
    EXPECT_EQ(deletions, (std::map<GLuint, int>{{name, 1}}));
    EXPECT_FALSE(gl::glIsTexture(name));
}

TEST_F(gl_objects, moves_hand_over_the_name)
{
    gl::texture a = new_texture();
    gl::texture b = new_texture();
    const GLuint name_a = a.name, name_b = b.name;

    // Move construction: the source is left empty, nothing is deleted.
    gl::texture c(std::move(a));
    EXPECT_EQ(a.name, 0u);
    EXPECT_EQ(c.name, name_a);
    EXPECT_TRUE(deletions.empty());

    // Move assignment onto a holder: its old texture goes, the source is left empty.
    b = std::move(c);
    EXPECT_EQ(b.name, name_a);
    EXPECT_EQ(c.name, 0u);
    // Only name_b, which b held before the assignment, was deleted.
    EXPECT_EQ(deletions, (std::map<GLuint, int>{{name_b, 1}}));
    EXPECT_FALSE(gl::glIsTexture(name_b));
    EXPECT_TRUE(gl::glIsTexture(name_a));

    // Assigning an owner to itself keeps its texture alive.
    gl::texture& same = b;
    // A self-move through a reference: b must neither delete nor drop name_a.
    b = std::move(same);
    EXPECT_EQ(b.name, name_a);
    EXPECT_TRUE(gl::glIsTexture(name_a));
    EXPECT_EQ(deletions.count(name_a), 0u);

    // Owners kept in a growing container survive every reallocation.
    std::vector<gl::texture> many;
    std::vector<GLuint> names;
    for (int i = 0; i < 20; ++i) {
        many.push_back(new_texture());
        names.push_back(many.back().name);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(many[i].name, names[i]);
    // The vector reallocated as it grew, yet the only deletion is still name_b's: holders left
    // behind by the moves delete nothing.
    EXPECT_EQ(deletions.size(), 1u);
    many.clear();
    // Clearing the vector deletes each of the 20 names exactly once.
    for (GLuint n : names)
        EXPECT_EQ(deletions[n], 1) << n;
}

TEST_F(gl_objects, every_kind_deletes_with_its_own_command)
{
    GLuint buffer_name = 0, fbo_name = 0, vao_name = 0, rbo_name = 0;
    {
        gl::buffer b;
        gl::glGenBuffers(1, &b.name);
        gl::glBindBuffer(GL_ARRAY_BUFFER, b.name);
        gl::glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl::framebuffer f;
        gl::glGenFramebuffers(1, &f.name);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, f.name);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::vertex_array v;
        gl::glGenVertexArrays(1, &v.name);
        gl::glBindVertexArray(v.name);
        gl::glBindVertexArray(0);
        gl::renderbuffer r;
        gl::glGenRenderbuffers(1, &r.name);
        gl::glBindRenderbuffer(GL_RENDERBUFFER, r.name);
        gl::glBindRenderbuffer(GL_RENDERBUFFER, 0);
        buffer_name = b.name, fbo_name = f.name, vao_name = v.name, rbo_name = r.name;
        EXPECT_TRUE(gl::glIsBuffer(buffer_name) && gl::glIsFramebuffer(fbo_name) &&
                    gl::glIsVertexArray(vao_name) && gl::glIsRenderbuffer(rbo_name));
    }
    // Of these four kinds only buffer deletions are counted, so the map holds just the buffer's
    // name; the other three count as deleted when their glIs queries turn false below.
    EXPECT_EQ(deletions, (std::map<GLuint, int>{{buffer_name, 1}}));
    EXPECT_FALSE(gl::glIsBuffer(buffer_name));
    EXPECT_FALSE(gl::glIsFramebuffer(fbo_name));
    EXPECT_FALSE(gl::glIsVertexArray(vao_name));
    EXPECT_FALSE(gl::glIsRenderbuffer(rbo_name));
    // The four deletions must also leave no GL error behind.
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
