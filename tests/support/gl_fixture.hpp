#pragma once
// Headless OpenGL for tests.
//
// One context per test process, created on first use and kept until exit. Derive GL test
// fixtures from gl_test (or use TEST_F(gl_test, ...)): SetUp makes the context current and
// fails the test (never skips it) when no context can be made.

#include <gtest/gtest.h>

namespace test_support {

// Makes the process's headless context current, creating it on first use. Throws
// std::runtime_error with the context's failure text when it cannot be made.
void ensure_gl_context();

} // namespace test_support

class gl_test : public ::testing::Test {
protected:
    void SetUp() override;
};
