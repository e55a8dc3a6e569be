// Import of version 1.3 presets: XML text files whose root element starts
// "<APVTSQuorvaAmpPro" and whose parameters are "<PARAM " elements with id="..." and
// value="..." attributes.
//
// The reader is a plain text scan, not an XML parser: it looks for the literal markers and
// never decodes entities, so hostile or damaged text can only produce fewer values. A PARAM
// element runs from its "<PARAM " to its first ">" or to the next "<", whichever comes
// first, and gives only the attributes that lie wholly inside it; the values and the report
// of what is left out read the same elements. Every scan takes time and memory in
// proportion to the text, whatever the text holds. 1.3 files are only read, never written or
// removed. Main-thread code (allocates).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace presets::legacy {

using Pair = std::pair<uint32_t, double>;

inline constexpr std::string_view ROOT_MARK = "<APVTSQuorvaAmpPro";

inline constexpr std::string_view ROOT_END = "</APVTSQuorvaAmpPro>";

// A sentence about a 1.3 text and how often it came up there: a damaged file can hold the
// same fault thousands of times, which is said once with its count.
struct Reason {
    std::string text;
    size_t times = 1;
    bool operator==(const Reason&) const = default;
};

// A candidate file (or a folder that could not be searched) and a sentence about it for the
// person importing: why it is not converted (skipped), or a value of it that the conversion
// leaves out (ignored), with how often that reason came up in the file. Unread marks what
// the system kept from the import (a file it would not read, a folder it would not list, a
// target it would not look at), which another try may import, as opposed to what the import
// judged and left out.
struct Skipped {
    std::filesystem::path file;
    std::string reason;
    size_t times = 1;
    bool unread = false;
    bool operator==(const Skipped&) const = default;
};

// One 1.3 preset waiting to be written: the 1.3 file, the target preset file and the values
// to store (every parameter except 0, 4 and 11, in the tree's order), with the 1.3 values
// that are left out (each a Skipped of the 1.3 file).
struct Pending {
    std::filesystem::path source;
    std::filesystem::path target;
    std::vector<Pair> values;
    std::vector<Skipped> ignored;
};

// The parameter id a 1.3 parameter name stands for, or none when the name is unknown.
std::optional<uint32_t> map_id(std::string_view name);

// The raw (id, value) pairs of the PARAM elements in document order, duplicates kept.
std::vector<Pair> values(std::string_view text);

// The values a 1.3 preset stores, or none when the text is no 1.3 preset of this product.
std::optional<std::vector<Pair>> convert(std::string_view text);

// Why a text cannot be imported, or none when it can: it must be a whole 1.3 preset (its
// root element closed) and at least one PARAM element must give a parameter a number. A
// damaged file would otherwise become a preset of default values that looks like a
// successful import.
std::optional<std::string> refusal(std::string_view text);

// Why the PARAM elements that values() leaves out are left out, one reason each in the
// order of first appearance, with how often it came up: an element without an id, one
// without a value, a value that is not a number. Only elements of parameters this version
// does not have are left out silently. Ids and values are shown escaped (as the preset listing
// writes names) and cut to a readable length; past 100 different reasons the rest are
// counted under one.
std::vector<Reason> ignored(std::string_view text);

// Every file below folder whose last extension is "xml" in any letter case; folders are
// searched without a depth limit, links are not followed. A folder below it that cannot be
// listed is added to `unlisted` with the system's reason, when that is given (a missing
// folder itself adds nothing).
void collect_xml(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out,
                 std::vector<Skipped>* unlisted = nullptr);

// Why a 1.3 file is not converted once its target exists.
std::string converted_before(const std::filesystem::path& target);
// Why a 1.3 file is not converted when another file of the same import (`first`) was just
// converted to the same target.
std::string converted_in_this_import(const std::filesystem::path& first, const std::filesystem::path& target);

// The 1.3 presets below scanned that have no converted file in user_folder yet, skipping
// the 1.3 copies of the factory presets, in path order. Every candidate left out is added
// to `skipped` when one is given.
std::vector<Pending> pending(const std::filesystem::path& scanned, const std::filesystem::path& user_folder,
                             std::vector<Skipped>* skipped = nullptr);

}  // namespace presets::legacy
