// The editor's view kit: the small builders from which every view is assembled — texts
// marked as layout components, panel surfaces and titled sections, footer-help wrappers,
// icon and text buttons, the pedal reorder arrows, the drop-down of an integer parameter and
// the dimming layer under an overlay panel. They fix the look (fonts, paddings, colours per
// state) and the layout identity (the component each element reports and the messages its
// controls send) of the editor's recurring pieces.
//
// Every builder returns a fresh element; the same elements serve the drawing and the
// measuring pass. Where a builder takes an id, the caller chooses it; the kit adds the ids
// of what it creates inside, exactly as given (never lower-cased: ids carry message debug
// texts such as "action.Tab(Amp).AMP"). A builder with both a component and a hover text
// wraps, outermost first: hint, mark, control — so the component has the control's bounds
// and the footer help reacts to the whole control. `baked` means the artwork scene paints
// the panel, so the kit paints no background or border but keeps every size and id.
// Editor thread only.
#pragma once

#include "ui/message.hpp"
#include "widgets/glyph.hpp"

#include "norve/editor/param_cache.hpp"
#include "norve/gui/operation.hpp"
#include "norve/gui/widget.hpp"
#include "norve/gui/widgets/container.hpp"
#include "norve/gui/widgets/linear.hpp"
#include "norve/gui/widgets/space.hpp"
#include "norve/gui/widgets/text.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ui {

using Element = norve_gui::Element<Message>;
// The layout widgets every view is built from, bound to the editor's message type.
using Text = norve_gui::Text<Message>;
using Row = norve_gui::Row<Message>;
using Column = norve_gui::Column<Message>;
using Container = norve_gui::Container<Message>;
using Space = norve_gui::Space<Message>;

// The editor's bold face, for titles, labels and live texts.
inline constexpr norve_gui::text::Font BOLD{norve_gui::text::DEFAULT_FAMILY, norve_gui::text::Weight::Bold};

// The content marked as the layout component (id, kind, appearance) showing `text`.
Element marked(std::string id, std::string kind, std::string appearance, std::optional<std::string> text,
               Element content);

// Regular text at `size` with the editor's body line height (1.3 of the size).
Text regular(std::string content, float size);

// Bold text with an absolute line height of 16 in the light text colour, marked
// (id, "label", "live-text") with the text. `align` places the text in its box, and so
// says where a word wider than the box overflows it (End: to the left).
Element label(std::string id, std::string text, float size);
Element label_faded(std::string id, std::string text, float size, float alpha,
                    norve_gui::text::Alignment align = norve_gui::text::Alignment::Start);

// A panel filling the space offered, content at the top left; marked (id, "panel",
// appearance).
Element surface(std::string id, std::string appearance, bool baked, Element content);

// A group box; with a title, the heading is the title in upper case, labelled "{id}.heading".
Element section(std::string id, std::optional<std::string> title, bool baked, Element content);
Element section_headed(std::string id, std::optional<Element> heading, bool baked, Element content);

// Sends Enter(help) when the pointer enters the content and Leave(help) when it leaves.
Element hint(std::string_view help, Element content);

// An icon button: accent glyph when lit, grey otherwise, grey at 0.35 and disabled without
// a message. No component.
Element tool(widgets::GlyphKind glyph, std::optional<UiMessage> message, bool lit, std::string_view help);

// A text button, or a tab button of the header when the message is a Tab (a tab always
// sends, whatever `enabled` says). Id "action.{debug text}.{label}".
Element action(std::string label, UiMessage message, bool selected, std::string_view help, bool enabled);

enum class Direction : uint8_t { Left, Right };
// The arrow that moves the pedal of `slot` to the neighbouring slot on that side. Id
// "pedal.{slot}.reorder.{previous|next}".
Element reorder(uint64_t slot, Direction direction, bool enabled, float fade);

// The drop-down of an integer parameter's choices showing the label at `index` (the last
// label when the index is past the end); picking a label sends Choose(parameter, i, count).
// Id "parameter.{parameter}.selector". `labels` must not be empty.
Element choice_showing(uint32_t parameter, std::span<const std::string_view> labels, bool enabled, size_t index,
                       float fade);

// choice_showing for a cabinet path parameter: while the cabinets are linked (12 above
// 0.5) the right path's 300..306 show the left path's 200..206, but still send their own id.
Element path_choice(uint32_t parameter, std::span<const std::string_view> labels,
                    const norve_editor::ParamCache& cache, bool enabled);

// The modal layer under an overlay panel: the panel centred over a black veil at 0.85 that
// covers the editor; a press outside the panel sends `press`, Escape sends `escape`, and
// nothing below reacts. `focus` names a text input inside the panel to focus.
Element scrim(Element panel, UiMessage press, UiMessage escape, std::optional<norve_gui::WidgetId> focus);

// The index a path choice shows: the plain value of the shown parameter rounded half away
// from zero, at least 0; 0 when it cannot be read.
size_t path_index(uint32_t parameter, const norve_editor::ParamCache& cache);

}  // namespace ui
