#pragma once
// OpenGL entry points fetched at run time.
//
// Every OpenGL 3.3 core command has one pointer in namespace gl named after the command
// (call sites write gl::glBindTexture(...)). The pointers are null until gl::load_functions
// has run with a context current. They never take the global names, which the system's
// GL libraries export as functions.

#include <GL/glcorearb.h>

namespace gl {

#define KELVOR_GL_COMMAND(name, type) extern type name;
#include "gl/core_commands.inl"
#undef KELVOR_GL_COMMAND

// Entry points of GL_ARB_get_program_binary, loaded only when the driver lists it.
extern PFNGLGETPROGRAMBINARYPROC glGetProgramBinary;
extern PFNGLPROGRAMBINARYPROC glProgramBinary;
extern PFNGLPROGRAMPARAMETERIPROC glProgramParameteri;

// Extension flags: 0 when the driver does not list the extension, otherwise 1 + the number
// of its entry points that were not found (1 = listed and complete). Test for non-zero,
// but never call an entry point that stayed null.
extern int has_ARB_get_program_binary;
extern int has_AMD_depth_clamp_separate;

// Number of core commands the loader fetches.
inline constexpr int core_command_count = 344;

// Finds a command's address for the context that is current. The platform layer that makes
// a context installs it (eglGetProcAddress, SDL_GL_GetProcAddress); null for none.
using proc_resolver = void* (*)(const char* name);

// Installs the resolver gl::get_proc_address uses and returns the previous one.
proc_resolver set_proc_resolver(proc_resolver resolver);

// Address of the command `name` (NUL-terminated), or null when the resolver does not know it,
// returns one of the invalid values 1, 2, 3 or -1, or no resolver is installed.
void* get_proc_address(const char* name);

// Loads every pointer for the current context. Returns 0 when loading cannot even start
// (no glGetIntegerv or glGetStringi), otherwise 1 + the number of core commands not found.
// Resets both extension flags and sets them from the driver's extension list.
int load_functions();

// Sets the flag of one extension when `name` (as the driver reports it, NUL-terminated)
// is one the system uses; other names are ignored.
void load_extension(const char* name);

// Fetches every core command; returns how many were not found.
int load_core_functions();

// The name of a glCheckFramebufferStatus result, e.g. "GL_FRAMEBUFFER_UNSUPPORTED";
// "<unknown>" for any other value. Constant string, never null.
const char* framebuffer_status_name(GLenum status);

} // namespace gl
