// Number texts of the tools' reports and generated files, one implementation for every tool.
// Formatting libraries disagree on the special values and on what a precision means, so these
// fix it: a precision is always a count of decimals after the point; not-a-number is written
// "NaN", infinities "inf" and "-inf" (with "+inf" when a sign is asked for); "shortest" is the
// fewest decimals that read back as the same value, never in exponent form.
#pragma once

#include <string>

namespace commands {

enum class Sign { Negative, Always };  // Always writes "+" before positive values and +0
enum class Point { Optional, Always };  // Always gives whole numbers a ".0"

// value with exactly `decimals` digits after the point.
std::string fixed(double value, int decimals, Sign sign = Sign::Negative);

// The shortest decimal that reads back as the same f64 (or f32).
std::string shortest(double value, Point point);
std::string shortest(float value, Point point);

}  // namespace commands
