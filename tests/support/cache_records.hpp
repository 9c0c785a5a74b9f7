#pragma once
// Reading and writing the records of a program-binary cache file byte by byte, for tests that
// damage or rearrange them: a count, then per record the key field, the compressed and the
// uncompressed size and one block of an LZ4 stream.

#include <lz4.h>
#include <lz4hc.h>
#include <xxhash.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct cache_record {
    std::size_t offset = 0;  // of the record's header
    unsigned key_field = 0, compressed = 0, uncompressed = 0;
    std::string payload;     // the decoded buffer
};

inline unsigned cache_u32_at(const std::string& bytes, std::size_t at)
{
    unsigned value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

inline void cache_put_u32_at(std::string& bytes, std::size_t at, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<char>(value >> (8 * i));
}

// A record's key field for a program's key and the record's buffer: the two mixed (the same
// mixing takes a field back to the key).
inline unsigned cache_key_field(unsigned key, const std::string& payload)
{
    return key ^ XXH32(payload.data(), payload.size(), 0);
}

// The records of an intact cache file, decoded; *end (when given) gets the offset after the last.
inline std::vector<cache_record> cache_records(const std::string& bytes, std::size_t* end = nullptr)
{
    std::vector<cache_record> result;
    std::vector<std::unique_ptr<char[]>> decoded;  // each block may refer back into the one before
    LZ4_streamDecode_t decoder;
    LZ4_setStreamDecode(&decoder, nullptr, 0);
    std::size_t at = 4;
    for (unsigned i = 0, n = bytes.size() >= 4 ? cache_u32_at(bytes, 0) : 0; i < n && at + 12 <= bytes.size(); ++i) {
        cache_record r{at, cache_u32_at(bytes, at), cache_u32_at(bytes, at + 4), cache_u32_at(bytes, at + 8), {}};
        decoded.push_back(std::make_unique<char[]>(r.uncompressed));
        const int got = LZ4_decompress_safe_continue(&decoder, bytes.data() + at + 12, decoded.back().get(),
                                                     int(r.compressed), int(r.uncompressed));
        if (got != int(r.uncompressed))
            break;
        r.payload.assign(decoded.back().get(), r.uncompressed);
        result.push_back(r);
        at += 12 + r.compressed;
    }
    if (end)
        *end = at;
    return result;
}

// A cache file of records given as (key field, buffer), compressed as one LZ4 stream.
inline std::string cache_file_bytes(const std::vector<std::pair<unsigned, std::string>>& records)
{
    std::string out(4, '\0');
    cache_put_u32_at(out, 0, unsigned(records.size()));
    LZ4_streamHC_t* stream = LZ4_createStreamHC();
    LZ4_resetStreamHC_fast(stream, 9);
    for (const auto& [field, payload] : records) {
        std::string block(std::size_t(LZ4_compressBound(int(payload.size()))), '\0');
        const int n = LZ4_compress_HC_continue(stream, payload.data(), block.data(), int(payload.size()),
                                               int(block.size()));
        std::string header(12, '\0');
        cache_put_u32_at(header, 0, field);
        cache_put_u32_at(header, 4, unsigned(n));
        cache_put_u32_at(header, 8, unsigned(payload.size()));
        out += header + block.substr(0, std::size_t(n));
    }
    LZ4_freeStreamHC(stream);
    return out;
}

}  // namespace test_support
