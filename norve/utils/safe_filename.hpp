// The one rule that turns user texts (preset names, categories, vendor and product names)
// into file and folder names: control characters and / \ : * ? < > | " become "-" (a run
// of them becomes one "-"), then Unicode white space, "-" and "." are trimmed from both
// ends. The result may be empty; callers decide what an empty name means.
#pragma once

#include <string>
#include <string_view>

namespace norve_utils {

std::string safe_filename(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace norve_utils
