// The registry: a list of faces that only grows, behind one read-write lock.
#include <deque>

#include "norve/gui/font_access.hpp"

namespace norve_gui::text {

namespace {

// A FontId is an index into faces, so ids stay valid only because faces are never removed or
// reordered.
struct Registry {
    std::shared_mutex mutex;
    std::deque<detail::ShapingFace> faces;  // a deque: growing never moves a face
};

// Never destroyed: faces are drawn until the process ends, possibly from the destructors
// of other statics.
Registry& registry() {
    static Registry& r = *new Registry;
    return r;
}

// The caller must hold the mutex, shared or exclusive. Family and weight must both match; there is
// no fallback to another weight.
std::optional<FontId> find_locked(const Registry& r, Font font) {
    for (size_t i = 0; i < r.faces.size(); ++i) {
        if (r.faces[i].face.family == font.family && r.faces[i].face.weight == font.weight) {
            return static_cast<FontId>(i);
        }
    }
    return std::nullopt;
}

// The bytes are not copied, so they must outlive the face, which here means the whole process.
// Each destroy call drops only the local reference: the font keeps the face alive, and the face
// keeps the blob.
detail::ShapingFace make_face(std::span<const uint8_t> bytes, std::string_view family, Weight weight) {
    detail::ShapingFace f;
    f.face = {bytes, std::string(family), weight};
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    f.font = hb_font_create(face);  // scale = units per em, OpenType functions: no hinting
    hb_face_destroy(face);
    hb_font_make_immutable(f.font);
    f.units_per_em = static_cast<float>(hb_face_get_upem(hb_font_get_face(f.font)));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(f.font, &extents);
    f.ascender = static_cast<float>(extents.ascender);
    f.descender = static_cast<float>(extents.descender);
    return f;
}

}  // namespace

// Lookup and append share one exclusive lock, so two threads cannot add the same face twice. A
// repeated family and weight returns the existing id and ignores the new bytes.
FontId register_font(std::span<const uint8_t> bytes, std::string_view family, Weight weight) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    if (auto id = find_locked(r, {family, weight})) return *id;
    r.faces.push_back(make_face(bytes, family, weight));
    return static_cast<FontId>(r.faces.size() - 1);
}

std::optional<FontId> find_font(Font font) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    return find_locked(r, font);
}

// Returns a copy, so the caller can use it after the lock is released.
std::optional<FontFace> font_face(FontId id) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    if (id >= r.faces.size()) return std::nullopt;
    return r.faces[id].face;
}

size_t font_count() {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    return r.faces.size();
}

namespace detail {

// While this object lives, its thread must not call register_font, which would wait for this very
// lock, nor the functions above that lock the mutex again.
FaceAccess::FaceAccess() : lock_(registry().mutex) {}

// Takes no lock of its own, since lock_ already holds it. An unknown id gives null.
const ShapingFace* FaceAccess::face(FontId id) const {
    const Registry& r = registry();
    return id < r.faces.size() ? &r.faces[id] : nullptr;
}

std::optional<FontId> FaceAccess::find(Font font) const { return find_locked(registry(), font); }

}  // namespace detail

}  // namespace norve_gui::text
