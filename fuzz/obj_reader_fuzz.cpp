// libFuzzer target: arbitrary bytes as an OBJ file through the OBJ reader module.

#include "fuzz_input.hpp"
#include "kelvor3/formats/obj_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = fuzz::input_path(".obj");
    fuzz::write_input(path, data, size);
    fuzz::read_all(path, kelvor3::obj_reader_open, kelvor3::obj_reader_next, kelvor3::obj_reader_close);
    return 0;
}
