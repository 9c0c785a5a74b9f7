#pragma once
// GLSL programs built from embedded source texts, and their driver binaries.

#include "gl/objects.hpp"
#include "utils/substring.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace shader {

// Owner of one GL program name (0 = none); deletes it with glDeleteProgram. Move-only; a move
// leaves 0 behind. Destroy it while its context is current.
using program = gl::object_owner<gl::glDeleteProgram>;

// One stage: GL_VERTEX_SHADER, GL_GEOMETRY_SHADER or GL_FRAGMENT_SHADER, and its source text
// (exact length; it need not end with a NUL). The text must outlive the call it is passed to.
struct stage {
    unsigned type = 0;
    utils::substring source;
};

// A program binary: bytes 0 to 3 hold the driver's binary format (32-bit little-endian), the
// rest the driver's binary. data is null and size 0 when there is none.
struct binary_buffer {
    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
};

namespace detail {

// Compiles one stage of type `type` from `source` and attaches it to `program`. On a compile
// failure writes the error line "failed to compile <type> shader : <info log>" (when the error
// level is on) and throws std::runtime_error whose message is the info log alone.
void add_shader(unsigned program, unsigned type, utils::substring source);

// Links `program`. On failure writes "failed to link shader : <info log>" and throws
// std::runtime_error with the info log; the program is left to its owner.
void link(unsigned program);

// "vertex", "fragment", "geometry", or "unknown type".
const char* type_name(unsigned type);

} // namespace detail

// True when program binaries can be fetched and loaded: GL_ARB_get_program_binary is listed
// and all three of its entry points were found.
bool binaries_supported();

// Compiles the stages in argument order (vertex, [geometry,] fragment) and links them. When
// binaries are supported the driver is asked to keep the binary retrievable. Throws what
// detail::add_shader and detail::link throw; no program or shader name is left behind then.
program make_program(const stage& first, const stage& second);
program make_program(const stage& first, const stage& second, const stage& third);

// The binary of a linked program; empty when binaries are not supported or the driver hands
// out no bytes. Its size is 4 + the length the driver actually wrote.
binary_buffer get_program_binary(const program& linked);

// A program made from a buffer of get_program_binary; empty when `size` is 3 or less (no GL
// call then), binaries are not supported, or the driver rejects the binary (not logged).
std::optional<program> program_from_binary(const unsigned char* data, unsigned size);

// Binds the program's uniform block "view_block" to binding point 0.
void bind_view_block(const program& linked);

} // namespace shader
