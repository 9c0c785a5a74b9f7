#pragma once
// Move-only owners of GL object names.
//
// Each owner holds one name (0 = none) and deletes it when destroyed or replaced. The user
// creates the name straight into the owner:
//     gl::texture t;
//     gl::glGenTextures(1, &t.name);
// Owners must be destroyed while the context that made their names is current. The program
// owner (shader::program) is one of them too.

#include "gl/gl_api.hpp"

#include <type_traits>
#include <utility>

namespace gl {

// delete_proc is the loader's pointer to the kind's delete command, read when a name is deleted:
// glDelete*(n, names) for most kinds, glDeleteProgram(name) for programs.
template <auto& delete_proc>
class object_owner {
public:
    // The owned name; write into it with glGen*(1, &owner.name) while it is 0.
    unsigned name = 0;

    object_owner() = default;
    // Takes ownership of `owned` (0 = none).
    explicit object_owner(unsigned owned) noexcept : name(owned) {}
    ~object_owner() { destroy(); }

    object_owner(const object_owner&) = delete;
    object_owner& operator=(const object_owner&) = delete;

    object_owner(object_owner&& other) noexcept : name(std::exchange(other.name, 0u)) {}

    // Deletes the held name, then takes the other's; the other holds 0 afterwards.
    // Assigning an owner to itself keeps its name.
    object_owner& operator=(object_owner&& other) noexcept
    {
        if (this != &other) {
            destroy();
            name = std::exchange(other.name, 0u);
        }
        return *this;
    }

    unsigned get() const noexcept { return name; }
    explicit operator bool() const noexcept { return name != 0; }

    // Deletes the held name and takes `owned` instead (0 = none).
    void reset(unsigned owned = 0) noexcept
    {
        if (owned != name) {
            destroy();
            name = owned;
        }
    }

    // Gives up the name without deleting it; the owner holds 0 afterwards.
    unsigned release() noexcept { return std::exchange(name, 0u); }

private:
    void destroy() noexcept
    {
        if (name != 0 && delete_proc) {
            if constexpr (std::is_invocable_v<decltype(delete_proc), GLuint>)
                delete_proc(name);
            else
                delete_proc(1, &name);
        }
        name = 0;
    }
};

using texture = object_owner<glDeleteTextures>;
using framebuffer = object_owner<glDeleteFramebuffers>;
using vertex_array = object_owner<glDeleteVertexArrays>;
using buffer = object_owner<glDeleteBuffers>;
using renderbuffer = object_owner<glDeleteRenderbuffers>;

} // namespace gl
