#pragma once
// Checks on the current GL context shared by the headless and the window tests.

#include <gtest/gtest.h>

#include "gl/gl_api.hpp"

namespace test_support {

// Expects the current context to be a forward-compatible core profile of version 3.3 or later.
inline void expect_forward_compatible_core_3_3()
{
    GLint major = 0, minor = 0, profile = 0, flags = 0;
    gl::glGetIntegerv(GL_MAJOR_VERSION, &major);
    gl::glGetIntegerv(GL_MINOR_VERSION, &minor);
    gl::glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    gl::glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 3)) << major << "." << minor;
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
}

}  // namespace test_support
