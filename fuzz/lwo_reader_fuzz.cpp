// libFuzzer target: arbitrary bytes as a LightWave object through the LWO reader module.

#include "fuzz_input.hpp"
#include "kelvor3/formats/lwo_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = fuzz::input_path(".lwo");
    fuzz::write_input(path, data, size);
    fuzz::read_all(path, kelvor3::lwo_reader_open, kelvor3::lwo_reader_next, kelvor3::lwo_reader_close);
    return 0;
}
