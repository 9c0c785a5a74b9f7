#include "support/gl_checks.hpp"

#include "gl/gl_api.hpp"
#include "wnd_system/gl_context.hpp"
#include "wnd_system/sdl_gl_context.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

class sdl_gl_context : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    void TearDown() override
    {
        if (window)
            SDL_DestroyWindow(window);
    }

    SDL_Window* make_window(Uint32 flags)
    {
        window = SDL_CreateWindow("kelvor test", 0, 0, 64, 48, flags);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        return window;
    }

    SDL_Window* window = nullptr;
};

TEST_F(sdl_gl_context, window_context_is_double_buffered_core_3_3_with_depth)
{
    ASSERT_TRUE(wnd_system::set_gl_window_attributes(3, 3)) << SDL_GetError();
    ASSERT_NE(make_window(SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN), nullptr);
    std::optional<wnd_system::gl_context> context;
    ASSERT_NO_THROW(context.emplace(window));
    EXPECT_EQ(SDL_GL_GetCurrentContext() != nullptr, true);

    test_support::expect_forward_compatible_core_3_3();
    EXPECT_EQ(gl::load_functions(), 1) << "every core command is found";

    GLboolean double_buffered = GL_FALSE;
    gl::glGetBooleanv(GL_DOUBLEBUFFER, &double_buffered);
    EXPECT_TRUE(double_buffered);
    GLint red = 0, alpha = -1, depth = 0;
    gl::glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT,
                                              GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
    gl::glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT,
                                              GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    gl::glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    EXPECT_EQ(red, 8);
    EXPECT_EQ(alpha, 0);
    EXPECT_GE(depth, 24);

    // The back buffer takes a clear and presents it.
    gl::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned char pixel[4] = {};
    gl::glReadBuffer(GL_BACK);
    gl::glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    context->swap_buffers();
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));

    context.reset();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

TEST_F(sdl_gl_context, vsync_sets_interval_one_only_when_asked_and_offered)
{
    ASSERT_TRUE(wnd_system::set_gl_window_attributes(3, 3));
    ASSERT_NE(make_window(SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN), nullptr);
    wnd_system::gl_context context(window);

    const bool offered = wnd_system::detail::has_swap_control(window);
    if (offered) {
        ASSERT_TRUE(wnd_system::set_swap_interval(0));
        wnd_system::apply_vsync(window, false);
        EXPECT_EQ(SDL_GL_GetSwapInterval(), 0) << "vsync off leaves the interval alone";
        wnd_system::apply_vsync(window, true);
        EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
        EXPECT_TRUE(wnd_system::set_swap_interval(0));
        EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    } else {
        const int before = SDL_GL_GetSwapInterval();
        wnd_system::apply_vsync(window, true);
        EXPECT_EQ(SDL_GL_GetSwapInterval(), before);
    }
}

TEST_F(sdl_gl_context, window_without_opengl_fails_and_leaves_no_context)
{
    ASSERT_NE(make_window(SDL_WINDOW_HIDDEN), nullptr);
    try {
        wnd_system::gl_context context(window);
        FAIL() << "a window without OpenGL gave a context";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "SetPixelFormat failed");
    }
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

} // namespace
