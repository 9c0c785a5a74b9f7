// The built kelvor's dynamic symbol table, read from its ELF file: the two data words that
// hybrid-graphics drivers look for are there, each 4 bytes of data holding 1, and the program's
// own code is not exported with them.

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A defined symbol of the dynamic symbol table, with the bytes it holds in the file (empty when
// its section has none there, as .bss) and whether its section is writable data.
struct dynamic_symbol {
    std::string name;
    Elf64_Sym entry{};
    bool writable = false;
    std::vector<unsigned char> bytes;
};

// Reads `size` bytes at `offset`; empty when the file is shorter.
std::vector<unsigned char> read_at(std::ifstream& file, std::uint64_t offset, std::uint64_t size)
{
    std::vector<unsigned char> bytes(size);
    file.clear();
    file.seekg(std::streamoff(offset));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        bytes.clear();
    return bytes;
}

template <class T>
std::optional<T> read_struct(std::ifstream& file, std::uint64_t offset)
{
    const std::vector<unsigned char> bytes = read_at(file, offset, sizeof(T));
    if (bytes.size() != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// The defined symbols of the 64-bit little-endian ELF file at `path`'s .dynsym; adds what is
// wrong with the file to `error`.
std::vector<dynamic_symbol> defined_dynamic_symbols(const std::string& path, std::string& error)
{
    std::vector<dynamic_symbol> symbols;
    std::ifstream file(path, std::ios::binary);
    const auto header = read_struct<Elf64_Ehdr>(file, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_ident[EI_DATA] != ELFDATA2LSB || header->e_shentsize != sizeof(Elf64_Shdr)) {
        error += path + ": not a 64-bit little-endian ELF file\n";
        return symbols;
    }
    std::vector<Elf64_Shdr> sections;
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const auto section = read_struct<Elf64_Shdr>(file, header->e_shoff + std::uint64_t(i) * sizeof(Elf64_Shdr));
        if (!section) {
            error += path + ": section headers cut short\n";
            return symbols;
        }
        sections.push_back(*section);
    }
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& names_section = sections[table.sh_link];
        const std::vector<unsigned char> names = read_at(file, names_section.sh_offset, names_section.sh_size);
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            const auto entry = read_struct<Elf64_Sym>(file, table.sh_offset + at);
            if (!entry || entry->st_name >= names.size()) {
                error += path + ": a dynamic symbol cannot be read\n";
                return symbols;
            }
            if (entry->st_shndx == SHN_UNDEF || entry->st_shndx >= sections.size())
                continue;
            dynamic_symbol symbol;
            symbol.name = reinterpret_cast<const char*>(names.data()) + entry->st_name;
            symbol.entry = *entry;
            const Elf64_Shdr& home = sections[entry->st_shndx];
            symbol.writable = (home.sh_flags & SHF_ALLOC) && (home.sh_flags & SHF_WRITE);
            if (home.sh_type == SHT_PROGBITS && entry->st_value >= home.sh_addr &&
                entry->st_value + entry->st_size <= home.sh_addr + home.sh_size)
                symbol.bytes = read_at(file, home.sh_offset + (entry->st_value - home.sh_addr), entry->st_size);
            symbols.push_back(std::move(symbol));
        }
    }
    return symbols;
}

TEST(kelvor_exports, the_gpu_choice_words_are_exported_as_data_holding_one_and_the_code_is_not)
{
    std::string error;
    const std::vector<dynamic_symbol> symbols = defined_dynamic_symbols(KELVOR_PATH, error);
    ASSERT_TRUE(error.empty()) << error;

    for (const std::string name : {"NvOptimusEnablement", "AmdPowerXpressRequestHighPerformance"}) {
        SCOPED_TRACE(name);
        const dynamic_symbol* found = nullptr;
        for (const dynamic_symbol& symbol : symbols)
            if (symbol.name == name)
                found = &symbol;
        ASSERT_NE(found, nullptr) << "not in the dynamic symbol table";
        EXPECT_EQ(ELF64_ST_TYPE(found->entry.st_info), STT_OBJECT);
        EXPECT_EQ(ELF64_ST_BIND(found->entry.st_info), STB_GLOBAL);
        EXPECT_EQ(ELF64_ST_VISIBILITY(found->entry.st_other), STV_DEFAULT);
        EXPECT_EQ(found->entry.st_size, 4u);
        EXPECT_TRUE(found->writable) << "not in a data section";
        EXPECT_EQ(found->bytes, (std::vector<unsigned char>{1, 0, 0, 0}));
    }

    // Only the words are exported on purpose. The linker adds what the shared libraries refer to
    // (main, for one, and library code the program holds a copy of), but nothing of the program's
    // own namespaces, as it would if the link exported every symbol.
    std::string own;
    for (const dynamic_symbol& symbol : symbols)
        for (const char* mangled_namespace : {"7kelvor3", "10wnd_system", "3gui", "7logging"})
            if (symbol.name.rfind("_Z", 0) == 0 && symbol.name.find(mangled_namespace) != std::string::npos)
                own += symbol.name + "\n";
    EXPECT_TRUE(own.empty()) << own;
}

}  // namespace
