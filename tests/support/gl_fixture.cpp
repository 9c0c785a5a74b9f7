#include "support/gl_fixture.hpp"

#include "wnd_system/gl_context.hpp"

#include <stdexcept>

namespace test_support {

void ensure_gl_context()
{
    // Never destroyed: GL objects of static test data may outlive the tests, and EGL's own
    // exit handlers may already have run when static destructors do.
    static wnd_system::headless_gl_context* context = nullptr;
    if (!context)
        context = new wnd_system::headless_gl_context();
    else if (!context->make_current())
        throw std::runtime_error("eglMakeCurrent failed");
}

} // namespace test_support

void gl_test::SetUp()
{
    try {
        test_support::ensure_gl_context();
    } catch (const std::exception& e) {
        FAIL() << "no headless OpenGL context: " << e.what();
    }
}
