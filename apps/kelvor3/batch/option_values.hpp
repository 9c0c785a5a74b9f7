#pragma once
// What kelvorbatch's numeric settings take, whether the command line or the preset gives them:
// one table says, per setting, which values are refused (they mean nothing for it, such as a
// negative quality or a gamma of 0) and the range the others are held to.

#include <optional>
#include <string>

namespace kelvor3 {

enum class numeric_setting { quality, width, height, msaa, eflood, gamma, overbright };

// The number an option's text gives, as the command line has always read it: whole-number
// settings as atoi reads them (text that is no number gives 0, trailing text is ignored), but
// without wrapping around (a number beyond the range of long long stops at its end); the others
// as atof reads them, narrowed to float.
double option_number(numeric_setting setting, const char* text);

// The value `setting` takes for `value`, held to the setting's range (a quality of 250 gives
// 100); none when the setting cannot mean it (NaN and infinities never can).
std::optional<double> held_value(numeric_setting setting, double value);

// The message refusing `text`, given as `name` (an option, or a preset key) for `setting`:
// "refusing -q \"-5\": it takes a whole number from 1 to 100 (...)".
std::string value_refusal(numeric_setting setting, const std::string& name, const std::string& text);

} // namespace kelvor3
