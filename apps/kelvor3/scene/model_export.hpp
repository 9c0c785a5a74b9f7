#pragma once
// Writing scene objects as one model file, shared by the saves of both programs: the writer the
// path's ending picks, each object with its per-vertex AO read back from the GPU or with a
// reference to its AO texture file.

#include <string>
#include <vector>

#include "kelvor3/formats/exchange_mesh.hpp"

namespace kelvor3 {

struct scene_part;

// Whether objects written to path are turned back for a Y-up file: only for OBJ output (".obj"
// in any case) and only when y_up (the scene.y_up setting) is on.
bool export_turns_y_up(const std::string& path, bool y_up);

// Why no model can be written to path, said before anything is baked or written:
// "refusing to write \"PATH\": " and the writer_refusal ("no writer takes the file's extension",
// ...); empty when the model can be written.
std::string model_output_refusal(const std::string& path);

// One model file being written through the writer path picks (pick_mesh_writer) with the given vertex_ao_format. Nothing reaches the disk before close(); when an
// exception leaves the save before close(), the destructor closes the writer all the same.
struct model_output {
    // y_up: the scene.y_up setting (the turn applies only to OBJ output).
    model_output(const std::string& path, int ao_format, bool y_up);
    ~model_output();
    model_output(const model_output&) = delete;
    model_output& operator=(const model_output&) = delete;

    // Adds part: with its per-vertex AO when it has some (read back from the GPU: the GL context
    // must be current), else with texture as the file name of its AO texture when it has one and
    // texture is not empty, else plain.
    void write(const scene_part& part, const std::string& texture);
    // Writes the file; true when it was written. A second call writes nothing and returns false.
    bool close();
    // Why close() wrote nothing, when the writer says; "" otherwise.
    const std::string& failure() const { return reason; }

private:
    mesh_writer writer;
    bool turn;
    bool open = true;
    std::string reason;
};

// What the user is told when the model output cannot hold per-vertex AO in ao_format:
// "per-vertex AO is not written to \"OUTPUT\" with saving.v_ao_format N; " and the formats that
// keep it ("saving.v_ao_format 1 or 2 keeps it"); empty when it is kept.
std::string vertex_ao_loss(const std::string& output, int ao_format);

// Logs (error level) that the file at path could not be written, with the reason when one is
// given: "failed to write <path>: <reason>".
void log_write_failure(const std::string& path, const std::string& reason = {});

}  // namespace kelvor3
