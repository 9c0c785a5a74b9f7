// Saving models and AO from kelvor.

#include "kelvor3/app/logic.hpp"

namespace kelvor3 {

void logic::save_model() {}
void logic::save_ao_texture_as(scene_part&) {}
void logic::save_vertex_ao_as(scene_part&) {}
void logic::copy_ao_texture(scene_part&) {}

}  // namespace kelvor3
