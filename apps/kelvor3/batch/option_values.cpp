#include "kelvor3/batch/option_values.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "kelvor3/batch/batch_steps.hpp"
#include "utils/reason_text.hpp"

namespace kelvor3 {

namespace {

bool any_value(double) { return true; }
bool not_negative(double v) { return v >= 0; }
// 1 / gamma is the power applied: it must be a finite number.
bool positive_normal(double v) { return v >= double(FLT_MIN); }
// An overbright that stores as 0 percent would give black textures whatever was baked.
bool at_least_one_percent(double v) { return overbright_percent(static_cast<float>(v)) >= 1; }

struct value_rule {
    numeric_setting setting;
    bool whole;                   // read as a whole number
    bool (*accepts)(double);      // false: the setting cannot mean the value
    double low, high;             // an accepted value is held to these
    const char* takes;            // what the setting takes, for the refusal
};

const value_rule rules[] = {
    {numeric_setting::quality, true, not_negative, 1, 100,
     "a whole number from 1 to 100 (0 counts as 1, larger numbers as 100)"},
    {numeric_setting::width, true, not_negative, 0, 4096,
     "a whole number of texels, rounded up to a power of two from 128 to 4096"},
    {numeric_setting::height, true, not_negative, 0, 4096,
     "a whole number of texels, rounded up to a power of two from 128 to 4096"},
    {numeric_setting::msaa, true, not_negative, 0, 8,
     "a sample count of 1, 2, 4 or 8 (0 counts as 1, 3 as 4, larger numbers as 8)"},
    // A negative radius means the automatic one.
    {numeric_setting::eflood, true, any_value, INT_MIN, INT_MAX, "a whole number"},
    {numeric_setting::gamma, false, positive_normal, -HUGE_VAL, HUGE_VAL, "a number greater than 0, such as 2.2"},
    {numeric_setting::overbright, false, at_least_one_percent, -HUGE_VAL, HUGE_VAL,
     "a number of at least 0.01, such as 1.5"},
};

const value_rule& rule_of(numeric_setting setting)
{
    return *std::find_if(std::begin(rules), std::end(rules),
                         [&](const value_rule& rule) { return rule.setting == setting; });
}

} // namespace

double option_number(numeric_setting setting, const char* text)
{
    if (rule_of(setting).whole)
        return static_cast<double>(std::strtoll(text, nullptr, 10));
    return static_cast<double>(static_cast<float>(std::atof(text)));
}

std::optional<double> held_value(numeric_setting setting, double value)
{
    const value_rule& rule = rule_of(setting);
    if (!std::isfinite(value) || !rule.accepts(value))
        return std::nullopt;
    return std::clamp(value, rule.low, rule.high);
}

std::string value_refusal(numeric_setting setting, const std::string& name, const std::string& text)
{
    return "refusing " + name + " " + utils::quoted_text(text) + ": it takes " + rule_of(setting).takes;
}

} // namespace kelvor3
