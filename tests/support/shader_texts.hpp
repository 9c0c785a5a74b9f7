#pragma once
// GLSL texts and stage helpers shared by the shader tests.

#include "gl/gl_api.hpp"
#include "shader/program.hpp"
#include "utils/substring.hpp"

namespace test_support {

// A vertex stage passing its position on as `colour`, and a fragment stage writing that colour:
// the two link into a program.
inline constexpr const char* colour_vertex_text = R"(#version 330 core
layout(location = 0) in vec3 position;
out vec3 colour;
void main() { colour = position; gl_Position = vec4(position, 1.0); }
)";
inline constexpr const char* colour_fragment_text = R"(#version 330 core
in vec3 colour;
out vec4 result;
void main() { result = vec4(colour, 1.0); }
)";

// Stages over the whole of a zero-terminated text, which must outlive the stage.
inline shader::stage vertex_stage(const char* text) { return {GL_VERTEX_SHADER, utils::to_substring(text)}; }
inline shader::stage geometry_stage(const char* text) { return {GL_GEOMETRY_SHADER, utils::to_substring(text)}; }
inline shader::stage fragment_stage(const char* text) { return {GL_FRAGMENT_SHADER, utils::to_substring(text)}; }

}  // namespace test_support
