# The panel as a 3-D scene, built from one view's physical layout and its physical style.
#
# One Blender unit is one logical point of the 864 x 476 editor. The faceplate's top lies
# at z = 0 with x to the right and y up, so a point (x, y) of the editor sits at (x, -y);
# the camera looks straight down. What is built:
# - the chassis block with its bevelled edge, in the header colour, and over it every
#   panel's colour by appearance (later panels over earlier ones, as the layout paints);
# - a channel groove_width wide and groove_depth deep engraved along every panel and
#   section outline and over every "groove" surface; a slot along every slider; a recess
#   for every meter cell; the faceplate's edges, channels included, rounded by groove_bevel;
# - knobs of radially brushed aluminium with a bevelled top and a mounting collar, and
#   the dark light pipe of the ring around every ring knob;
# - in every meter cell a frosted diffuser over the cell's emitter.
# The moving parts (knob markers, slider thumbs) and all emitted light stay out: the
# compositor draws those live. The bake script builds the pieces it renders alone (a knob
# with its lit ring, one lit meter bar, a slider thumb) with the same builders.
import math

import bmesh
import bpy

RING_SEGMENTS = 160        # around a knob or ring
TUBE_SEGMENTS = 8          # around the ring's light pipe
KNOB_BEVEL_STEPS = 6       # facets of a knob's rounded top edge
COLLAR_HEIGHT = 1.6        # the mounting nut under a knob
EMITTER_COLOR = (0.035, 0.036, 0.038)   # an unlit LED's face
PIPE_COLOR = (0.02, 0.016, 0.014)       # the unlit ring's dark light pipe


def point(x, y, z=0.0):
    """An editor point (y down) as a scene position."""
    return (x, -y, z)


# Materials ---------------------------------------------------------------------------

def _principled(name):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    return material, nodes, nodes["Principled BSDF"]


def _link(material, output, input_):
    material.node_tree.links.new(output, input_)


def brushed_metal(style, name, axis):
    """The style's aluminium, brushed around `axis` ('Z': radially on a knob's top;
    'Y': along the travel on a slider thumb)."""
    material, nodes, bsdf = _principled(name)
    bsdf.inputs["Base Color"].default_value = (*style["metal_color"], 1)
    bsdf.inputs["Metallic"].default_value = 1.0
    bsdf.inputs["Roughness"].default_value = style["metal_roughness"]
    bsdf.inputs["Anisotropic"].default_value = style["metal_anisotropy"]
    tangent = nodes.new("ShaderNodeTangent")
    tangent.direction_type = "RADIAL"
    tangent.axis = axis
    _link(material, tangent.outputs["Tangent"], bsdf.inputs["Tangent"])
    return material


def dielectric(name, color, roughness, specular=0.5):
    material, _, bsdf = _principled(name)
    bsdf.inputs["Base Color"].default_value = (*color, 1)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Specular"].default_value = specular
    return material


def diffuser(style):
    """The frosted cover of a meter cell."""
    material, _, bsdf = _principled("diffuser")
    bsdf.inputs["Base Color"].default_value = (*style["diffuser_color"], 1)
    bsdf.inputs["Roughness"].default_value = style["diffuser_roughness"]
    bsdf.inputs["Transmission"].default_value = style["diffuser_transmission"]
    bsdf.inputs["IOR"].default_value = style["diffuser_ior"]
    return material


def emitter(name, color, strength):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    nodes.remove(nodes["Principled BSDF"])
    emission = nodes.new("ShaderNodeEmission")
    emission.inputs["Color"].default_value = (*color, 1)
    emission.inputs["Strength"].default_value = strength
    _link(material, emission.outputs["Emission"], nodes["Material Output"].inputs["Surface"])
    return material


def faceplate_material(colors, origin=(0, 0)):
    """The painted faceplate: its colour per point from `colors` (rows top down, one texel
    per point, the first at the editor point `origin`)."""
    width, height = len(colors[0]), len(colors)
    image = bpy.data.images.new("faceplate colours", width, height, alpha=False, float_buffer=True)
    image.colorspace_settings.name = "Non-Color"
    flat = []
    for row in reversed(colors):   # Blender's rows run bottom up
        for r, g, b in row:
            flat.extend((r, g, b, 1.0))
    image.pixels.foreach_set(flat)
    image.pack()

    material, nodes, bsdf = _principled("faceplate")
    bsdf.inputs["Roughness"].default_value = 0.6
    bsdf.inputs["Specular"].default_value = 0.12
    coords = nodes.new("ShaderNodeTexCoord")
    mapping = nodes.new("ShaderNodeMapping")
    mapping.inputs["Scale"].default_value = (1 / width, 1 / height, 1)
    mapping.inputs["Location"].default_value = (-origin[0] / width, 1 + origin[1] / height, 0)
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = image
    texture.interpolation = "Closest"
    texture.extension = "EXTEND"
    _link(material, coords.outputs["Object"], mapping.inputs["Vector"])
    _link(material, mapping.outputs["Vector"], texture.inputs["Vector"])
    _link(material, texture.outputs["Color"], bsdf.inputs["Base Color"])
    return material


# Meshes ------------------------------------------------------------------------------

def _object(name, bm, material=None, smooth=False):
    mesh = bpy.data.meshes.new(name)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces[:])
    bm.to_mesh(mesh)
    bm.free()
    if smooth:
        for polygon in mesh.polygons:
            polygon.use_smooth = True
        mesh.use_auto_smooth = True
        mesh.auto_smooth_angle = math.radians(40)
    if material is not None:
        mesh.materials.append(material)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def add_box(bm, x0, y0, x1, y1, z0, z1):
    """An axis-aligned box over the editor rectangle (x0, y0)-(x1, y1), z0 to z1."""
    corners = [bm.verts.new(point(x, y, z)) for z in (z0, z1) for (x, y) in
               ((x0, y0), (x1, y0), (x1, y1), (x0, y1))]
    bottom, top = corners[:4], corners[4:]
    bm.faces.new(top)
    bm.faces.new(bottom)
    for i in range(4):
        j = (i + 1) % 4
        bm.faces.new((bottom[i], bottom[j], top[j], top[i]))


def add_rounded_box(bm, x0, y0, x1, y1, z0, z1, bevel, steps=4):
    """A box whose top edges are rounded by `bevel` and whose corners, seen from above,
    by twice that, as the chassis, a thumb or a diffuser."""
    corner = 2 * bevel
    centres = ((x1 - corner, y0 + corner, -90), (x1 - corner, y1 - corner, 0),
               (x0 + corner, y1 - corner, 90), (x0 + corner, y0 + corner, 180))
    outline = [(cx, cy, math.cos(math.radians(start + 90 * k / steps)), math.sin(math.radians(start + 90 * k / steps)))
               for cx, cy, start in centres for k in range(steps + 1)]
    # (inset from the outline, height), from the bottom edge up to the top face
    profile = [(0.0, z0)] + [(bevel - bevel * math.cos(math.radians(90 * k / steps)),
                              z1 - bevel + bevel * math.sin(math.radians(90 * k / steps)))
                             for k in range(steps + 1)]
    rings = [[bm.verts.new(point(cx + dx * (corner - inset), cy + dy * (corner - inset), z))
              for cx, cy, dx, dy in outline] for inset, z in profile]
    n = len(outline)
    for lower, upper in zip(rings, rings[1:]):
        for i in range(n):
            j = (i + 1) % n
            bm.faces.new((lower[i], lower[j], upper[j], upper[i]))
    bm.faces.new(rings[-1])
    bm.faces.new(rings[0])


def add_lathe(bm, cx, cy, profile, segments=RING_SEGMENTS):
    """A solid of revolution about the vertical through the editor point (cx, cy);
    `profile` lists (radius, height) from the axis at the top outwards and down."""
    rings = []
    for radius, z in profile:
        if radius == 0:
            rings.append(None)
            continue
        rings.append([bm.verts.new(point(cx + radius * math.cos(2 * math.pi * s / segments),
                                         cy - radius * math.sin(2 * math.pi * s / segments), z))
                      for s in range(segments)])
    centre = bm.verts.new(point(cx, cy, profile[0][1]))
    first = rings[1]
    for s in range(segments):
        bm.faces.new((centre, first[(s + 1) % segments], first[s]))
    for lower, upper in zip(rings[1:], rings[2:]):
        for s in range(segments):
            t = (s + 1) % segments
            bm.faces.new((lower[s], lower[t], upper[t], upper[s]))


def add_tube_arc(bm, cx, cy, radius, thickness, start, sweep):
    """A pipe of radius `thickness` along the circle of `radius` around (cx, cy), from the
    angle `start` clockwise by `sweep` (degrees, counter-clockwise from +x on screen),
    its axis at the faceplate's surface."""
    steps = max(2, int(math.ceil(RING_SEGMENTS * sweep / 360)))
    sections = []
    for k in range(steps + 1):
        a = math.radians(start - sweep * k / steps)
        section = []
        for t in range(TUBE_SEGMENTS):
            b = 2 * math.pi * t / TUBE_SEGMENTS
            r = radius + thickness * math.cos(b)
            section.append(bm.verts.new((cx + r * math.cos(a), -cy + r * math.sin(a), thickness * math.sin(b))))
        sections.append(section)
    for a, b in zip(sections, sections[1:]):
        for t in range(TUBE_SEGMENTS):
            u = (t + 1) % TUBE_SEGMENTS
            bm.faces.new((a[t], a[u], b[u], b[t]))


def knob_profile(style, radius):
    """Top centre, the bevelled top edge, the side down to the faceplate."""
    height, bevel = style["knob_height"], style["knob_bevel"]
    profile = [(0.0, height)]
    for k in range(KNOB_BEVEL_STEPS + 1):
        a = math.radians(90 * k / KNOB_BEVEL_STEPS)
        profile.append((radius - bevel + bevel * math.sin(a), height - bevel + bevel * math.cos(a)))
    profile.append((radius, 0.0))
    return profile


def collar_profile(style, radius):
    outer = style["collar_radius"] * radius
    round_ = COLLAR_HEIGHT * 0.5
    return [(0.0, COLLAR_HEIGHT), (outer - round_, COLLAR_HEIGHT),
            (outer - round_ * 0.3, COLLAR_HEIGHT - round_ * 0.3), (outer, COLLAR_HEIGHT - round_), (outer, 0.0)]


# The layout ----------------------------------------------------------------------------

def panel_color(style, appearance):
    return {"graphite-monitor": style["monitor_color"],
            "graphite-header": style["header_color"]}.get(appearance, style["panel_color"])


def meter_cells(style, bounds):
    """The cells of a meter, bottom to top: (x0, y0, x1, y1) of each lit area."""
    x, y, w, h = bounds
    bars = style["meter_bars"]
    pitch = h / bars
    bar = pitch * (1 - style["meter_gap"])
    cells = []
    for i in range(bars):
        centre = y + h - pitch * (i + 0.5)
        cells.append((x, centre - bar / 2, x + w, centre + bar / 2))
    return cells


def outline_grooves(bounds, width):
    x, y, w, h = bounds
    half = width / 2
    return [(x - half, y - half, x + w + half, y + half), (x - half, y + h - half, x + w + half, y + h + half),
            (x - half, y - half, x + half, y + h + half), (x + w - half, y - half, x + w + half, y + h + half)]


def cuts(style, surfaces):
    """Every cut into the faceplate: (x0, y0, x1, y1, depth)."""
    out = []
    for s in surfaces:
        kind, bounds = s["kind"], s["bounds"]
        x, y, w, h = bounds
        if kind in ("panel", "section"):
            out += [(*r, style["groove_depth"]) for r in outline_grooves(bounds, style["groove_width"])]
        elif kind == "groove":
            out.append((x, y, x + w, y + h, style["groove_depth"]))
        elif kind == "slider":
            half = style["slot_half"]
            out.append((x, y + h / 2 - half, x + w, y + h / 2 + half, style["slot_depth"]))
        elif kind == "meter":
            out += [(*cell, style["meter_recess"]) for cell in meter_cells(style, bounds)]
    return out


def faceplate(style, rect, surfaces, material):
    """The chassis block over the editor rectangle `rect` (x0, y0, x1, y1) with every cut
    taken out of it; its top edges, channels included, rounded by groove_bevel."""
    bm = bmesh.new()
    add_rounded_box(bm, *rect, -style["panel_depth"], 0, style["panel_bevel"])
    plate = _object("faceplate", bm, material)
    cutters = cuts(style, surfaces)
    if cutters:
        bm = bmesh.new()
        for x0, y0, x1, y1, depth in cutters:
            add_box(bm, x0, y0, x1, y1, -depth, 1.0)
        cutter = _object("cuts", bm)
        cutter.hide_render = True
        cutter.hide_viewport = True
        boolean = plate.modifiers.new("cuts", "BOOLEAN")
        boolean.operation = "DIFFERENCE"
        boolean.solver = "EXACT"
        boolean.use_self = True
        boolean.object = cutter
        bevel = plate.modifiers.new("edges", "BEVEL")
        bevel.width = style["groove_bevel"]
        bevel.segments = 2
        bevel.limit_method = "ANGLE"
        bevel.angle_limit = math.radians(60)
    return plate


def colors(style, size, surfaces):
    """The faceplate's colour at every point, rows top down."""
    width, height = size
    grid = [[tuple(style["header_color"])] * width for _ in range(height)]
    for s in surfaces:
        if s["kind"] != "panel":
            continue
        x, y, w, h = s["bounds"]
        color = tuple(panel_color(style, s["appearance"]))
        for row in range(max(0, round(y)), min(height, round(y + h))):
            line = grid[row]
            for column in range(max(0, round(x)), min(width, round(x + w))):
                line[column] = color
    return grid


class Materials:
    def __init__(self, style):
        self.knob = brushed_metal(style, "knob aluminium", "Z")
        self.collar = dielectric("collar", (0.05, 0.052, 0.056), 0.35, 0.5)
        self.pipe = dielectric("light pipe", PIPE_COLOR, 0.25, 0.5)
        self.diffuser = diffuser(style)
        self.emitter = dielectric("unlit emitter", EMITTER_COLOR, 0.6, 0.3)


def knob(style, materials, bounds, name):
    """A knob body and its collar; the objects that cast the knob's shadow."""
    x, y, w, h = bounds
    radius, cx, cy = w / 2, x + w / 2, y + h / 2
    bm = bmesh.new()
    add_lathe(bm, cx, cy, knob_profile(style, radius))
    body = _object(name, bm, materials.knob, smooth=True)
    bm = bmesh.new()
    add_lathe(bm, cx, cy, collar_profile(style, radius))
    collar = _object(name + " collar", bm, materials.collar, smooth=True)
    return [body, collar]


def light_pipe(style, bounds, material, sweep_fraction=1.0, name="ring"):
    """The light ring around a ring knob, from its zero end over `sweep_fraction` of its
    sweep."""
    x, y, w, h = bounds
    radius = w / 2
    bm = bmesh.new()
    add_tube_arc(bm, x + w / 2, y + h / 2, style["ring_radius"] * radius, style["ring_half_width"] * radius,
                 style["ring_start"], style["ring_sweep"] * sweep_fraction)
    return _object(name, bm, material, smooth=True)


def meter(style, materials, bounds, name, lit=None, lit_material=None):
    """Each cell's diffuser and emitter; the emitter of cell `lit` (0 at the bottom) gets
    `lit_material`."""
    inset = style["meter_cell_inset"]
    top = -style["meter_diffuser_depth"]
    bottom = top - style["meter_diffuser_thickness"]
    covers, lights, lit_light = bmesh.new(), bmesh.new(), bmesh.new()
    for i, (x0, y0, x1, y1) in enumerate(meter_cells(style, bounds)):
        add_rounded_box(covers, x0 + inset, y0 + inset, x1 - inset, y1 - inset, bottom, top, 0.2, 2)
        add_box(lit_light if i == lit else lights, x0 + inset, y0 + inset, x1 - inset, y1 - inset,
                -style["meter_emitter_depth"] - 0.1, -style["meter_emitter_depth"])
    objects = [_object(name + " diffusers", covers, materials.diffuser, smooth=True),
               _object(name + " emitters", lights, materials.emitter)]
    if lit is None:
        lit_light.free()
    else:
        objects.append(_object(name + " lit emitter", lit_light, lit_material))
    return objects


def thumb(style, rect):
    """A slider thumb of brushed aluminium over the editor rectangle `rect`, lifted off the
    faceplate."""
    bm = bmesh.new()
    lift = style["thumb_lift"]
    add_rounded_box(bm, *rect, lift, lift + style["thumb_height"], style["thumb_bevel"])
    return _object("thumb", bm, brushed_metal(style, "thumb aluminium", "Y"), smooth=True)


def build(layout):
    """The whole panel of one view. Returns (knob objects, everything else)."""
    style = layout["profile"]
    size = (round(layout["size"][0]), round(layout["size"][1]))
    surfaces = layout["surfaces"]
    materials = Materials(style)
    plate = faceplate(style, (0, 0, *size), surfaces, faceplate_material(colors(style, size, surfaces)))
    knobs, others = [], [plate]
    for i, s in enumerate(surfaces):
        if s["kind"] == "knob":
            knobs += knob(style, materials, s["bounds"], f"knob {i}")
            if s["appearance"] == "aluminum-ring":
                others.append(light_pipe(style, s["bounds"], materials.pipe, name=f"ring {i}"))
        elif s["kind"] == "meter":
            others += meter(style, materials, s["bounds"], f"meter {i}")
    return knobs, others


def patch(style, rect, surfaces, color):
    """A piece of faceplate over the editor rectangle `rect` (x0, y0, x1, y1) around a
    part rendered alone, cut as the layout cuts it."""
    x0, y0, x1, y1 = rect
    grid = [[tuple(color)] * max(1, round(x1 - x0)) for _ in range(max(1, round(y1 - y0)))]
    return faceplate(style, rect, surfaces, faceplate_material(grid, (x0, y0)))
