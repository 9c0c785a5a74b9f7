#include "kelvor3/formats/assimp_memory_export.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>

#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/scene.h>

#include "utils/reason_text.hpp"

namespace kelvor3 {
namespace {

// A file being written: its bytes grow as the exporter writes and seeks.
class memory_stream : public Assimp::IOStream {
public:
    explicit memory_stream(std::string& bytes) : bytes(bytes) {}

    size_t Read(void*, size_t, size_t) override { return 0; }

    size_t Write(const void* data, size_t size, size_t count) override
    {
        const size_t n = size * count;
        if (n == 0)
            return 0;
        if (cursor + n > bytes.size())
            bytes.resize(cursor + n);
        std::memcpy(bytes.data() + cursor, data, n);
        cursor += n;
        return count;
    }

    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        size_t to;
        if (origin == aiOrigin_SET)
            to = offset;
        else if (origin == aiOrigin_CUR)
            to = cursor + offset;
        else if (origin == aiOrigin_END && offset <= bytes.size())
            to = bytes.size() - offset;
        else
            return aiReturn_FAILURE;
        cursor = to;
        if (cursor > bytes.size())
            bytes.resize(cursor);
        return aiReturn_SUCCESS;
    }

    size_t Tell() const override { return cursor; }
    size_t FileSize() const override { return bytes.size(); }
    void Flush() override {}

private:
    std::string& bytes;
    size_t cursor = 0;
};

// The exporter's file access: files opened for writing are made in memory (opening one again
// starts it anew, as on disk); nothing can be read. A list keeps each file's bytes in place while
// its stream is open and others are added.
class memory_files : public Assimp::IOSystem {
public:
    explicit memory_files(std::list<exported_file>& files) : files(files) {}

    bool Exists(const char* name) const override { return find(name) != files.end(); }
    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream* Open(const char* name, const char* mode) override
    {
        if (!name || !mode || !std::strchr(mode, 'w'))
            return nullptr;
        auto it = find(name);
        if (it == files.end())
            it = files.insert(files.end(), exported_file{name, {}});
        it->bytes.clear();
        return new memory_stream(it->bytes);
    }

    void Close(Assimp::IOStream* stream) override { delete stream; }

    bool DeleteFile(const std::string& name) override
    {
        auto it = find(name.c_str());
        if (it == files.end())
            return false;
        files.erase(it);
        return true;
    }

private:
    std::list<exported_file>::iterator find(const char* name) const
    {
        return std::find_if(files.begin(), files.end(), [&](const exported_file& f) { return f.name == name; });
    }

    std::list<exported_file>& files;
};

} // namespace

bool export_to_memory(const aiScene& scene, const std::string& format, const std::string& path,
                      std::vector<exported_file>& files, std::string& error)
{
    files.clear();
    std::list<exported_file> written;
    {
        Assimp::Exporter exporter;
        exporter.SetIOHandler(new memory_files(written));  // the exporter owns it
        if (exporter.Export(&scene, format, path, 0) != aiReturn_SUCCESS) {
            error = utils::cut_reason(exporter.GetErrorString());
            return false;
        }
    }
    files.assign(std::make_move_iterator(written.begin()), std::make_move_iterator(written.end()));
    return true;
}

} // namespace kelvor3
