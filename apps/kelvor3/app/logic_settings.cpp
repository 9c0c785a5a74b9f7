// The settings dialog of kelvor and applying what it returns.

#include "kelvor3/app/logic.hpp"

namespace kelvor3 {

void logic::settings_dialog() {}

}  // namespace kelvor3
