/*
 * Turns preset names and paths into text that can be shown, sorted and used as keys. Names are
 * decoded one code point at a time, with damaged bytes replaced, before ICU handles case and
 * character boundaries. Paths are compared component by component, never as plain strings, and
 * both kinds of user key share one builder that differs only in how a component is written.
 */
#include "presets/names.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace presets {

namespace fs = std::filesystem;

namespace {

// Counts code points, not bytes, and leaves out the inner spaces that listed() inserts. It bounds
// the text given to the break iterator.
constexpr size_t MAX_RETAINED = 1024;
// Counts user-perceived characters, including spaces and the closing ellipsis.
constexpr int32_t MAX_CLUSTERS = 128;

struct Span { UChar32 first, last; };

// Invisible format characters that would make two names look alike.
constexpr Span DROPPED[] = {
    {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200B}, {0xFEFF, 0xFEFF},
    {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0xFFF9, 0xFFFB},
};

// White space and control characters: runs of them become one inner space.
constexpr Span SPACING[] = {
    {0x0000, 0x001F}, {0x0020, 0x0020}, {0x007F, 0x009F}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

// Characters that render as nothing: a name made only of these shows as blank.
constexpr UChar32 BLANKS[] = {0x0020, 0x034F, 0x115F, 0x1160, 0x200C, 0x200D, 0x2800, 0x3164, 0xFFA0};

template <size_t N>
bool in(const Span (&spans)[N], UChar32 c) {
    return std::any_of(std::begin(spans), std::end(spans), [c](Span s) { return c >= s.first && c <= s.last; });
}

void append_utf8(std::string& out, UChar32 c) {
    char buf[U8_MAX_LENGTH];
    // The macro writes without checking, so c must be a valid code point; next_code_point ensures
    // that by replacing negative results.
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, static_cast<size_t>(n));
}

// Decodes one code point; ill-formed bytes read as U+FFFD.
UChar32 next_code_point(std::string_view text, int32_t& at) {
    UChar32 c = 0;
    // Moves `at` past at least one byte even on ill-formed input, which is what ends the callers'
    // loops. The caller must keep `at` below the text's size.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()), c);
    return c < 0 ? 0xFFFD : c;
}

std::string to_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// Well-formed text comes back byte for byte. A replacement takes three bytes, so the result can
// outgrow the input: "a", 0xFF, "b" is 3 bytes in and 5 out.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    int32_t at = 0;
    while (static_cast<size_t>(at) < bytes.size()) append_utf8(out, next_code_point(bytes, at));
    return out;
}

// Empty text is blank. An ill-formed byte is not, because U+FFFD is no white space.
bool is_blank(std::string_view text) {
    int32_t at = 0;
    while (static_cast<size_t>(at) < text.size())
        if (!u_isUWhiteSpace(next_code_point(text, at))) return false;
    return true;
}

std::string lower(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would not become "i".
    u.toLower(icu::Locale::getRoot());
    return to_utf8(u);
}

std::string listed(std::string_view text) {
    icu::UnicodeString kept;
    size_t retained = 0;
    bool truncated = false;
    bool pending_space = false;
    int32_t at = 0;
    while (static_cast<size_t>(at) < text.size()) {
        const UChar32 c = next_code_point(text, at);
        if (in(DROPPED, c)) continue;
        if (in(SPACING, c)) {
            // A space is only noted here and written before the next kept character, so leading
            // and trailing runs disappear: "  a \t b " becomes "a b". Dropped characters inside a
            // run do not split it.
            pending_space = retained > 0;
            continue;
        }
        // Reached only when one more character would be kept, so 1024 characters followed by
        // spaces alone do not count as truncated.
        if (retained == MAX_RETAINED) {
            truncated = true;
            break;
        }
        if (pending_space) kept.append(UChar32(0x20));
        pending_space = false;
        kept.append(c);
        ++retained;
    }

    // Also stays true when nothing was kept, so such a name yields an empty string. The index
    // moves by code point because ICU stores some characters as two units.
    bool blank = true;
    for (int32_t i = 0; i < kept.length() && blank; i = kept.moveIndex32(i, 1))
        blank = std::find(std::begin(BLANKS), std::end(BLANKS), kept.char32At(i)) != std::end(BLANKS);
    if (blank) return {};

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) return to_utf8(kept);
    clusters->setText(kept);
    // Holds the start and then the end of each cluster, so n clusters give n + 1 bounds.
    std::vector<int32_t> bounds{clusters->first()};
    for (int32_t b = clusters->next(); b != icu::BreakIterator::DONE; b = clusters->next()) bounds.push_back(b);
    const int32_t count = static_cast<int32_t>(bounds.size()) - 1;
    if (!truncated && count <= MAX_CLUSTERS) return to_utf8(kept);

    // Leaves room for the ellipsis: 200 clusters keep 127. After truncation the last cluster may
    // have been cut in the middle, so it is given up too: 5 clusters keep 4, and a single one
    // leaves just the ellipsis.
    const int32_t keep = std::min(count - 1, MAX_CLUSTERS - 1);
    icu::UnicodeString shortened(kept, 0, bounds[static_cast<size_t>(std::max(keep, 0))]);
    // Removes white space at the cut, so that the ellipsis follows the last visible character
    // directly.
    while (shortened.length() > 0) {
        const int32_t last = shortened.moveIndex32(shortened.length(), -1);
        if (!u_isUWhiteSpace(shortened.char32At(last))) break;
        shortened.truncate(last);
    }
    shortened.append(UChar32(0x2026));
    return to_utf8(shortened);
}

bool ListingOrder::operator<(const ListingOrder& other) const {
    // The path comes last to separate entries whose folder and name differ only in letter case.
    return std::tie(folder, name, path) < std::tie(other.folder, other.name, other.path);
}

ListingOrder Entry::listing_order() const {
    ListingOrder order;
    if (folder) order.folder = lower(*folder);
    order.name = lower(name);
    order.path = path;
    return order;
}

// Drops the empty part that a trailing slash produces and every "." except a leading one: "a/./b/"
// gives "a", "b". A ".." is kept and not resolved.
std::vector<fs::path> components(const fs::path& path) {
    std::vector<fs::path> out;
    for (const auto& part : path) {
        if (part.empty()) continue;
        if (part == "." && !out.empty()) continue;
        out.push_back(part);
    }
    return out;
}

// Whole components must match, so "/p/ab" is not below "/p/a". A path equal to the folder gives an
// empty path, not none.
std::optional<fs::path> strip_folder(const fs::path& path, const fs::path& folder) {
    const auto whole = components(path);
    const auto prefix = components(folder);
    if (prefix.size() > whole.size() || !std::equal(prefix.begin(), prefix.end(), whole.begin())) return std::nullopt;
    fs::path rest;
    for (size_t i = prefix.size(); i < whole.size(); ++i) rest /= whole[i];
    return rest;
}

namespace {

// "user:" + the path's components below the folder (all of them outside it, the root
// written "/"), each as `component` writes its name, joined with "/".
std::string joined_user_key(const fs::path& user_folder, const fs::path& path,
                            std::string (*component)(std::string_view)) {
    const auto whole = components(path);
    const auto prefix = components(user_folder);
    const bool under = prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
    std::string key(USER_PREFIX);
    // `first` remembers the starting index so that no separator precedes the first component. With
    // the folder /u/p, /u/p/A/x gives "A/x" after the prefix, while /o/x, being outside, gives
    // "//o/x": the root, a separator, then the rest.
    for (size_t i = under ? prefix.size() : 0, first = i; i < whole.size(); ++i) {
        if (i != first) key += '/';
        key += whole[i].has_root_directory() && !whole[i].has_relative_path() ? std::string("/")
                                                                              : component(whole[i].native());
    }
    return key;
}

std::string as_it_stands(std::string_view bytes) { return std::string(bytes); }

}  // namespace

std::string user_key(const fs::path& user_folder, const fs::path& path) {
    return joined_user_key(user_folder, path, &utf8_lossy);
}

// Keeps names apart that differ only in ill-formed bytes, which user_key may write alike.
std::string user_key_bytes(const fs::path& user_folder, const fs::path& path) {
    return joined_user_key(user_folder, path, &as_it_stands);
}

bool has_extension_icase(const fs::path& path, std::string_view ext) {
    const std::string found = path.extension().native();
    // `ext` comes without its dot, hence the one extra character; ".XML" matches "xml". Only ASCII
    // letters are folded, whatever the locale.
    if (found.size() != ext.size() + 1) return false;
    return std::equal(ext.begin(), ext.end(), found.begin() + 1, [](char a, char b) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return fold(a) == fold(b);
    });
}

fs::path preset_file(const fs::path& path) {
    fs::path out = path;
    // Only the preset extension is removed, in any letter case, and then written in its standard
    // form. Other dots belong to the name: "Lead 1.5" keeps its ".5".
    if (has_extension_icase(out, PRESET_EXTENSION)) out.replace_extension();
    out += ".";
    out += PRESET_EXTENSION;
    return out;
}

}  // namespace presets
