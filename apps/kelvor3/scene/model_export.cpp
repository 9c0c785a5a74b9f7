#include "kelvor3/scene/model_export.hpp"

#include <memory>

#include "kelvor3/formats/format_modules.hpp"
#include "kelvor3/formats/obj_writer.hpp"
#include "kelvor3/scene/ao_readback.hpp"
#include "kelvor3/scene/export_prep.hpp"
#include "kelvor3/scene/scene.hpp"
#include "logging/log.hpp"
#include "utils/reason_text.hpp"

namespace kelvor3 {

bool export_turns_y_up(const std::string& path, bool y_up)
{
    return y_up && pick_mesh_writer(path).open == obj_writer_open;
}

std::string model_output_refusal(const std::string& path)
{
    const std::string reason = writer_refusal(path);
    return reason.empty() ? reason
                          : "refusing to write " + utils::quoted_text(path) + ": " + utils::visible_text(reason);
}

model_output::model_output(const std::string& path, int ao_format, bool y_up)
    : writer(pick_mesh_writer(path)), turn(export_turns_y_up(path, y_up))
{
    writer.open(path.c_str(), ao_format);
}

model_output::~model_output()
{
    close();
}

void model_output::write(const scene_part& part, const std::string& texture)
{
    exchange_mesh record{};
    export_normals normals;
    export_record(part, record, turn, normals);
    std::unique_ptr<float[]> ao;
    if (part.vertex_ao_texture.name) {
        // The record already names each corner's vertex as its AO index.
        ao = read_vertex_ao(part);
        record.ao = ao.get();
    } else if (part.ao_texture.name && !texture.empty()) {
        record.texture = texture.c_str();
    }
    writer.write(&record);
}

bool model_output::close()
{
    if (!open)
        return false;
    open = false;
    if (writer.close())
        return true;
    if (writer.error)
        reason = writer.error();
    return false;
}

std::string vertex_ao_loss(const std::string& output, int ao_format)
{
    if (writer_keeps_vertex_ao(output, ao_format))
        return {};
    std::string keeping;
    for (int format = 0; format <= 2; ++format)
        if (writer_keeps_vertex_ao(output, format))
            keeping += (keeping.empty() ? "" : " or ") + std::to_string(format);
    std::string text = "per-vertex AO is not written to " + utils::quoted_text(output) + " with saving.v_ao_format " +
                       std::to_string(ao_format) + "; ";
    return text + (keeping.empty() ? "no saving.v_ao_format keeps it in this format"
                                   : "saving.v_ao_format " + keeping + " keeps it");
}

void log_write_failure(const std::string& path, const std::string& reason)
{
    if (!(logging::mask & logging::level::error))
        return;
    if (reason.empty())
        logging::error() << "failed to write " << utils::visible_text(path) << logging::endl;
    else
        logging::error() << "failed to write " << utils::visible_text(path) << ": " << utils::visible_text(reason)
                         << logging::endl;
}

}  // namespace kelvor3
