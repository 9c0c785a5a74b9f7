#pragma once

// The result of one import as bytes, as the import helper process hands it to the reader module
// through a pipe: either the records of the file with the side files the import used, or the
// importer's reason for reading nothing.

#include <string>
#include <string_view>
#include <vector>

#include "kelvor3/formats/assimp_scene_walk.hpp"

namespace kelvor3 {

// The bytes of an import that gave records (in walk order) and used side_files.
std::string encode_fbx_records(const std::vector<fbx_mesh_record>& records, const std::vector<std::string>& side_files);

// The bytes of an import that failed with reason.
std::string encode_fbx_failure(std::string_view reason);

// Reads bytes made by the two functions above into records and side_files (cleared first) or
// reason. False when the bytes are not exactly one whole message: cut short, with trailing bytes,
// or with a count larger than the bytes that follow it; the outputs are then unspecified.
bool decode_fbx_result(std::string_view bytes, std::vector<fbx_mesh_record>& records,
                       std::vector<std::string>& side_files, std::string& reason);

} // namespace kelvor3
