#include "shader/program_cache.hpp"

#include "logging/log.hpp"
#include "utils/mapped_file.hpp"
#include "utils/reason_text.hpp"
#include "utils/replace_file.hpp"
#include "utils/regular_file.hpp"

#include <lz4.h>
#include <lz4hc.h>
#include <xxhash.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace shader {

namespace {

// A stored binary larger than this is taken for damage (driver binaries are far smaller), as is
// a file whose records would decode to more than the total; both bound the memory a damaged
// or hostile file can claim before anything is allocated.
constexpr unsigned max_binary_size = 64u << 20;
constexpr unsigned long long max_total_size = 256ull << 20;
// One byte of an LZ4 block never decodes to more than 255 bytes.
constexpr unsigned long long max_lz4_ratio = 255;
constexpr int compression_level = 9;

unsigned read_u32(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

void put_u32(std::vector<unsigned char>& out, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

unsigned hash(const stage& s, unsigned seed)
{
    return XXH32(s.source.begin, s.source.size, seed);
}

// The key field of a record: the program's key mixed with a hash of the record's own buffer.
// Mixing is its own inverse, so the same call takes a field back to the key; a buffer that does
// not belong to its record gives a key no program has, and is never handed out.
unsigned record_key_field(unsigned program_key, const unsigned char* buffer, unsigned size)
{
    return program_key ^ XXH32(buffer, size, 0);
}

} // namespace

program_cache::program_cache(std::string file_path)
{
    if (!binaries_supported())
        return;
    path = std::move(file_path);
    load();
}

program_cache::~program_cache()
{
    if (dirty && !read_only)
        save();
}

unsigned program_cache::key(const stage& vertex, const stage& fragment)
{
    return hash(vertex, hash(fragment, 0));
}

unsigned program_cache::key(const stage& vertex, const stage& geometry, const stage& fragment)
{
    return hash(vertex, hash(geometry, hash(fragment, 0)));
}

program_cache::entry* program_cache::find(unsigned program_key)
{
    const auto found = entries.find(program_key);
    return found == entries.end() ? nullptr : &found->second;
}

void program_cache::insert(unsigned program_key, entry added)
{
    entries.try_emplace(program_key, std::move(added));
}

program program_cache::get(const stage& vertex, const stage& fragment)
{
    const stage stages[] = {vertex, fragment};
    return get(binaries_supported() ? key(vertex, fragment) : 0, stages, 2);
}

program program_cache::get(const stage& vertex, const stage& geometry, const stage& fragment)
{
    const stage stages[] = {vertex, geometry, fragment};
    return get(binaries_supported() ? key(vertex, geometry, fragment) : 0, stages, 3);
}

program program_cache::get(unsigned program_key, const stage* stages, int count)
{
    const auto compile = [&] {
        return count == 2 ? make_program(stages[0], stages[1])
                          : make_program(stages[0], stages[1], stages[2]);
    };
    if (!binaries_supported())
        return compile();

    if (entry* stored = find(program_key)) {
        if (std::optional<program> loaded = program_from_binary(stored->binary.get(), stored->size)) {
            stored->used = true;
            return std::move(*loaded);
        }
        entries.erase(program_key);  // rejected: another driver or GPU made it
    }

    program made = compile();
    binary_buffer binary = get_program_binary(made);
    if (binary.size > 0) {  // a driver that hands out nothing leaves the cache as it is
        insert(program_key, entry{std::move(binary.data), binary.size, true});
        dirty = true;
    }
    return made;
}

void program_cache::load()
{
    const utils::mapped_file file(path);
    if (!file.data && utils::names_non_regular_file(path) && (logging::mask & logging::level::warn))
        logging::warn() << "ignored " << utils::quoted_text(path) << ": not a regular file; programs are compiled"
                        << logging::endl;
    if (!file.data || file.size <= 4)
        return;
    const auto* bytes = static_cast<const unsigned char*>(file.data);
    const unsigned count = read_u32(bytes);
    std::size_t position = 4;
    std::size_t remaining = file.size - 4;
    unsigned long long total = 0;

    LZ4_streamDecode_t decoder;
    LZ4_setStreamDecode(&decoder, nullptr, 0);
    // The next block may refer back into the one before it, so that block stays alive even
    // when its record is not kept (a key seen twice).
    std::unique_ptr<unsigned char[]> previous;

    for (unsigned i = 0; i < count; ++i) {
        if (remaining < 12)
            break;
        const unsigned key_field = read_u32(bytes + position);
        const unsigned compressed = read_u32(bytes + position + 4);
        const unsigned uncompressed = read_u32(bytes + position + 8);
        position += 12;
        remaining -= 12;
        if (remaining < compressed)
            break;
        // Sizes no real record can have end the load before anything is allocated for them.
        if (compressed == 0 || compressed > unsigned(LZ4_MAX_INPUT_SIZE) ||
            uncompressed > max_binary_size ||
            uncompressed > max_lz4_ratio * compressed ||
            total + uncompressed > max_total_size)
            break;

        auto buffer = std::make_unique<unsigned char[]>(uncompressed);
        const int decoded = LZ4_decompress_safe_continue(
            &decoder, reinterpret_cast<const char*>(bytes + position),
            reinterpret_cast<char*>(buffer.get()), int(compressed), int(uncompressed));
        if (decoded < 0 || unsigned(decoded) != uncompressed)
            break;
        position += compressed;
        remaining -= compressed;
        total += uncompressed;
        const unsigned record_key = record_key_field(key_field, buffer.get(), uncompressed);

        if (find(record_key)) {
            previous = std::move(buffer);
            continue;
        }
        previous.reset();
        insert(record_key, entry{std::move(buffer), uncompressed, false});
    }
}

void program_cache::save() const
{
    unsigned count = 0;
    unsigned largest = 0;
    for (const auto& [program_key, stored] : entries) {
        if (!stored.used)
            continue;
        ++count;
        largest = std::max(largest, stored.size);
    }

    std::vector<unsigned char> out;
    put_u32(out, count);
    const int bound = LZ4_compressBound(int(largest));
    std::vector<char> compressed(std::size_t(bound > 0 ? bound : 0));
    LZ4_streamHC_t* stream = LZ4_createStreamHC();
    if (!stream)
        return;
    LZ4_resetStreamHC_fast(stream, compression_level);
    bool complete = true;
    for (const auto& [program_key, stored] : entries) {
        if (!stored.used)
            continue;
        const int written = LZ4_compress_HC_continue(
            stream, reinterpret_cast<const char*>(stored.binary.get()), compressed.data(),
            int(stored.size), int(compressed.size()));
        if (written <= 0) {  // cannot happen with a bound-sized buffer; keep the old file then
            complete = false;
            break;
        }
        put_u32(out, record_key_field(program_key, stored.binary.get(), stored.size));
        put_u32(out, unsigned(written));
        put_u32(out, stored.size);
        out.insert(out.end(), compressed.begin(), compressed.begin() + written);
    }
    LZ4_freeStreamHC(stream);
    if (!complete)
        return;

    // Written beside the old file and renamed over it: a failed or interrupted write leaves
    // the old file, and two programs saving at once never leave a mixed one.
    utils::replace_file(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

} // namespace shader
