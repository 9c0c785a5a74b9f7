#pragma once

// The file access of an Assimp import: besides the model, only regular files inside the model's
// own folder or its subfolders, symbolic links resolved first. A model may name any path in its
// side-file references (buffers, images, external parts); this keeps the import from reading
// anything the model's owner did not put beside it.

#include <string>
#include <vector>

#include <assimp/DefaultIOSystem.h>

namespace kelvor3 {

// Why the side file at path may not be read for a model whose folder, resolved, is folder: ""
// when it may; "is outside the model's folder" when path, links resolved, is not inside folder;
// "is not a regular file" for a folder, FIFO, socket or device inside it. A path that does not
// exist has no fault (the importer reports it missing).
std::string side_file_fault(const std::string& folder, const std::string& path);

// The IO system of one import of the model at model_path. Opens every file read-only and without
// waiting on it; refuses to write. A refused open is remembered and fails the import: refusal()
// then names the file and why. Existence probes of refused files say "missing" and refuse nothing.
// A side file that is not there as named is looked for by its reference (the part of the name
// after the model's folder) percent-decoded, as glTF names its buffers by URI: "d/Old%20Chair.bin"
// opens "d/Old Chair.bin"; the same checks apply to the file it finds.
class model_folder_io : public Assimp::DefaultIOSystem
{
public:
    explicit model_folder_io(const std::string& model_path);

    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // The first refused open, as "side file "PATH" is outside the model's folder"; "" when none.
    const std::string& refusal() const { return refused; }
    // The files besides the model the import opened, as the importer named them (decoded when
    // they were found so), each once.
    const std::vector<std::string>& opened() const { return side_files; }

private:
    bool is_model(const char* path) const;
    // The side file path names: path itself, or its decoded spelling when only that names a file.
    std::string side_file_path(const char* path) const;

    std::string model;
    std::string model_folder; // the model's folder as model_path gives it, with its '/'; may be ""
    std::string model_resolved;
    std::string folder; // the model's folder, resolved, without a trailing '/'
    std::string refused;
    std::vector<std::string> side_files;
};

} // namespace kelvor3
