#pragma once
// Driver program binaries kept between runs in one file of the per-user folder.
//
// Programs are requested by their stage texts. A stored binary the driver accepts gives the
// program at once; otherwise it is compiled and linked and its binary is stored. The file is
// read when the cache is made and rewritten when it is destroyed, if anything was added. All of
// this needs GL_ARB_get_program_binary; without it the cache only compiles.

#include "shader/program.hpp"

#include <memory>
#include <string>
#include <unordered_map>

namespace shader {

// The cache file's name inside the per-user folder.
inline constexpr const char* cache_file_name = "glsl_cache32.bin";

class program_cache {
public:
    struct entry {
        std::unique_ptr<unsigned char[]> binary;  // a buffer of get_program_binary
        unsigned size = 0;                        // bytes of binary
        bool used = false;                        // requested or created during this run
    };

    // Loads the file at `path` (the per-user folder + "/glsl_cache32.bin") when program
    // binaries are supported. A missing, short, truncated or corrupt file is not reported: the
    // complete records before the first bad one are kept; anything but a regular file is read as
    // missing, without blocking, with a warning. A record's key field holds its program's key
    // mixed (exclusive or) with XXH32 of the record's buffer, so a buffer that is not its key's
    // is filed under a key no program has: never handed out, and gone at the next rewrite.
    // Needs the context current.
    explicit program_cache(std::string path);

    // Rewrites the file when a program was added during this run, keeping exactly the entries
    // used in this run; the file is replaced whole, so a failed write leaves the old one.
    // Needs nothing of the context.
    ~program_cache();

    program_cache(const program_cache&) = delete;
    program_cache& operator=(const program_cache&) = delete;

    // A linked program of the stages (vertex, fragment) or (vertex, geometry, fragment).
    // Throws what make_program throws when it has to compile and that fails.
    program get(const stage& vertex, const stage& fragment);
    program get(const stage& vertex, const stage& geometry, const stage& fragment);

    // The entry stored under `key`, or null.
    entry* find(unsigned key);

    // Stores `added` under `key`; a key already present keeps its entry.
    void insert(unsigned key, entry added);

    // The key of a program: XXH32 chained over the stage texts from the last to the first, each
    // hashed with the previous hash as seed (seed 0 for the last). Stage types do not count.
    static unsigned key(const stage& vertex, const stage& fragment);
    static unsigned key(const stage& vertex, const stage& geometry, const stage& fragment);

    // From now on the file is never rewritten, whatever is added: for a process that reads the
    // cache another process owns and writes.
    void leave_file() { read_only = true; }

    // Number of entries held.
    std::size_t size() const { return entries.size(); }

private:
    program get(unsigned program_key, const stage* stages, int count);
    void load();
    void save() const;

    std::unordered_map<unsigned, entry> entries;
    std::string path;  // empty when binaries are not supported
    bool dirty = false;
    bool read_only = false;
};

} // namespace shader
