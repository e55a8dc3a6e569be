# The artwork bake: renders every view of the committed layout manifests with Cycles on
# the CPU and writes the artwork package the program embeds. Run inside Blender:
#
#   blender --background --factory-startup --python tools/bake/bake.py -- \
#       --out PACKAGE [--threads N] [--quality draft|final] MANIFEST...
#
# What is rendered (scene.py builds the geometry, lighting.py the light):
# - per view, at 2 texels per point: `base`, the lit panel in scene-linear radiance with
#   the knobs casting no shadow, and `shadow`, the knobs' cast shadows on the faceplate as
#   a multiplicative factor (the faceplate as Cycles' shadow catcher, direct light only,
#   rendered at half the texels and upsampled: it is soft); 4 mip levels each;
# - shared by all views and stored once: the reflection library, for every ring-knob
#   radius the light its ring casts at each of the style's value steps (only the ring
#   emits; the ring itself stays out, the compositor draws it) mapped to the polar image
#   the compositor samples, then for every meter bar size the light of one lit bar with
#   white emission; and the slider thumb's sprite (its radiance premultiplied by its
#   coverage, the shadow it casts, its coverage).
# Deterministic: fixed samples, seed and thread count, no adaptive sampling and no
# denoiser, so the same Blender version gives the same bytes.
import argparse
import glob
import json
import math
import os
import shutil
import sys
import tempfile

import bpy
import numpy as np

sys.dont_write_bytecode = True   # leave no caches beside the scripts in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lighting  # noqa: E402
import package  # noqa: E402
import scene  # noqa: E402

SCALE = 2                    # texels per point of base, shadow and thumbs
BASE_LEVELS, THUMB_LEVELS = 4, 2
SEED = 1
# Samples per pixel of each kind of render.
QUALITY = {
    "draft": {"base": 16, "shadow": 8, "ring": 16, "meter": 32, "thumb": 32},
    "final": {"base": 128, "shadow": 32, "ring": 48, "meter": 256, "thumb": 512},
}
# The knob's surroundings are rendered twice: a fine square over the ring, where most of
# the polar image's rows lie, and a coarse one out to the image's corner radius.
RING_INNER = (1.34, 448)     # half-size in knob radii, texels across
RING_OUTER = (5.72, 256)
# One meter's whole column is built around the lit bar, as the panel has it.
LIT_BAR = 4


class Renderer:
    def __init__(self, threads, samples, folder):
        self.threads, self.samples, self.folder = threads, samples, folder
        self.count = 0

    def reset(self):
        bpy.ops.wm.read_factory_settings(use_empty=True)

    def render(self, kind, centre, size, resolution, passes=("Image",), transparent=False, bounces=4):
        """Renders the current scene looking down on the editor point `centre` over `size`
        points across, at `resolution` texels; returns each pass as (rows top down,
        columns, RGBA) float32."""
        sc = bpy.context.scene
        sc.render.engine = "CYCLES"
        sc.cycles.device = "CPU"
        sc.cycles.samples = self.samples[kind]
        sc.cycles.use_adaptive_sampling = False
        sc.cycles.use_denoising = False
        sc.cycles.seed = SEED
        sc.cycles.use_animated_seed = False
        sc.cycles.max_bounces = bounces
        sc.cycles.diffuse_bounces = min(bounces, 2)
        sc.cycles.glossy_bounces = min(bounces, 2)
        sc.cycles.transmission_bounces = bounces
        sc.cycles.caustics_reflective = False
        sc.cycles.caustics_refractive = False
        sc.cycles.sample_clamp_indirect = 1.0   # the frosted diffusers would sparkle
        sc.render.threads_mode = "FIXED"
        sc.render.threads = self.threads
        sc.render.resolution_x, sc.render.resolution_y = resolution
        sc.render.resolution_percentage = 100
        width_ratio = (size[0] / resolution[0]) / (size[1] / resolution[1])
        sc.render.pixel_aspect_x, sc.render.pixel_aspect_y = (1.0, 1.0 / width_ratio) if width_ratio <= 1 else (width_ratio, 1.0)
        sc.render.film_transparent = transparent
        sc.view_settings.view_transform = "Standard"
        sc.view_layers[0].cycles.use_pass_shadow_catcher = "Shadow Catcher" in passes

        camera = bpy.data.cameras.get("camera") or bpy.data.cameras.new("camera")
        camera.type = "ORTHO"
        camera.ortho_scale = max(size)
        camera.sensor_fit = "HORIZONTAL" if size[0] >= size[1] else "VERTICAL"
        camera.clip_start, camera.clip_end = 1.0, 400.0
        obj = bpy.data.objects.get("camera")
        if obj is None:
            obj = bpy.data.objects.new("camera", camera)
            sc.collection.objects.link(obj)
        obj.location = scene.point(centre[0], centre[1], 200.0)
        obj.rotation_euler = (0, 0, 0)
        sc.camera = obj

        self.count += 1
        folder = os.path.join(self.folder, f"render{self.count}")
        sc.use_nodes = True
        tree = sc.node_tree
        for node in list(tree.nodes):
            tree.nodes.remove(node)
        layers = tree.nodes.new("CompositorNodeRLayers")
        composite = tree.nodes.new("CompositorNodeComposite")
        tree.links.new(layers.outputs["Image"], composite.inputs["Image"])
        out = tree.nodes.new("CompositorNodeOutputFile")
        out.base_path = folder
        out.format.file_format = "OPEN_EXR"
        out.format.color_depth = "32"
        out.format.color_mode = "RGBA"
        out.format.exr_codec = "ZIP"
        out.file_slots.clear()
        for i, name in enumerate(passes):
            out.file_slots.new(f"pass{i}_")
            tree.links.new(layers.outputs[name], out.inputs[i])
        bpy.ops.render.render(write_still=False)
        return [self._load(glob.glob(os.path.join(folder, f"pass{i}_*.exr"))[0]) for i in range(len(passes))]

    @staticmethod
    def _load(path):
        image = bpy.data.images.load(path)
        image.colorspace_settings.name = "Non-Color"
        width, height = image.size
        texels = np.empty(width * height * 4, dtype=np.float32)
        image.pixels.foreach_get(texels)
        bpy.data.images.remove(image)
        return texels.reshape(height, width, 4)[::-1].copy()


def read_view(path):
    with open(path, encoding="utf-8") as f:
        m = json.load(f)
    return {"view": m["view"], "physical_sha256": m["physical_sha256"], "size": m["logical_size"],
            "layout": m["physical"]}


def families(views):
    """The shared library's families over all views: every ring knob's radius and every
    meter's bar size, each once, in increasing order (f32, as the program compares)."""
    radii, meters = set(), set()
    for v in views:
        style = v["layout"]["profile"]
        for s in v["layout"]["surfaces"]:
            x, y, w, h = s["bounds"]
            if s["kind"] == "knob" and s["appearance"] == "aluminum-ring":
                radii.add(float(np.float32(w) * np.float32(0.5)))
            elif s["kind"] == "meter":
                bar = np.float32(1 - style["meter_gap"]) * np.float32(h) / np.float32(style["meter_bars"])
                meters.add((float(np.float32(w)), float(np.float32(bar))))
    return sorted(radii), sorted(meters)


def bilinear(image, x, y):
    """Samples (rows, columns, channels) at texel coordinates (centres at .5), clamped."""
    h, w = image.shape[:2]
    x = np.clip(x - 0.5, 0, w - 1)
    y = np.clip(y - 0.5, 0, h - 1)
    x0, y0 = np.floor(x).astype(int), np.floor(y).astype(int)
    x1, y1 = np.minimum(x0 + 1, w - 1), np.minimum(y0 + 1, h - 1)
    fx, fy = (x - x0)[..., None], (y - y0)[..., None]
    top = image[y0, x0] * (1 - fx) + image[y0, x1] * fx
    bottom = image[y1, x0] * (1 - fx) + image[y1, x1] * fx
    return top * (1 - fy) + bottom * fy


def polar_points(style):
    """For every texel of a polar reflection image, its offset from the knob's centre in
    knob radii (x right, y down), through the compositor's radial mapping."""
    width, height = style["reflection_resolution"]
    (a, b), (lo, hi) = style["reflection_radial_knots"], style["reflection_radial_rows"]
    corner = math.sqrt(2) * style["reflection_extent"]
    v = (np.arange(height) + 0.5) / height
    rho = np.where(v < lo, v / lo * a, np.where(v < hi, a + (v - lo) / (hi - lo) * (b - a),
                                                b + (v - hi) / (1 - hi) * (corner - b)))
    angle = (np.arange(width) + 0.5) / width * 2 * math.pi
    return rho[:, None] * np.cos(angle)[None, :], -rho[:, None] * np.sin(angle)[None, :]


def ring_layers(renderer, style, radius):
    """The light of one ring knob's ring at each value step, as polar images."""
    steps = style["reflection_steps"]
    qx, qy = polar_points(style)
    rho = np.hypot(qx, qy)
    centre = (400.0, 400.0)
    bounds = [centre[0] - radius, centre[1] - radius, 2 * radius, 2 * radius]
    reach = RING_OUTER[0] * radius + 4
    out = []
    for k in range(steps):
        renderer.reset()
        lighting.room(0.0)
        scene.patch(style, (centre[0] - reach, centre[1] - reach, centre[0] + reach, centre[1] + reach), [],
                    style["panel_color"])
        materials = scene.Materials(style)
        scene.knob(style, materials, bounds, "knob")
        ring = scene.light_pipe(style, bounds, scene.emitter("lit ring", style["ring_radiance"], 1.0),
                                (k + 1) / steps, "lit ring")
        ring.visible_camera = False
        layer = np.zeros(qx.shape + (3,), dtype=np.float32)
        for half, texels, use in ((RING_OUTER[0], RING_OUTER[1], rho >= RING_INNER[0] * 0.98),
                                  (RING_INNER[0], RING_INNER[1], rho < RING_INNER[0] * 0.98)):
            side = 2 * half * radius
            (image,) = renderer.render("ring", centre, (side, side), (texels, texels))
            x = (qx * radius / side + 0.5) * texels
            y = (qy * radius / side + 0.5) * texels
            layer[use] = bilinear(image[..., :3], x, y)[use]
        out.append(layer)
    return out


def meter_layer(renderer, style, size):
    """The light of one lit bar with white emission over the bar plus the reach around it."""
    width, bar = size
    bars, gap = style["meter_bars"], style["meter_gap"]
    height = bar * bars / (1 - gap)
    reach = style["meter_reflection_extent"]
    renderer.reset()
    lighting.room(0.0)
    bounds = [300.0, 300.0, width, height]
    margin = reach + 8
    surfaces = [{"kind": "meter", "appearance": "input-left", "bounds": bounds}]
    scene.patch(style, (300 - margin, 300 - margin, 300 + width + margin, 300 + height + margin), surfaces,
                style["monitor_color"])
    materials = scene.Materials(style)
    scene.meter(style, materials, bounds, "meter", LIT_BAR, scene.emitter("lit bar", (1, 1, 1), 1.0))
    pitch = height / bars
    centre = (300 + width / 2, 300 + height - pitch * (LIT_BAR + 0.5))
    resolution = style["reflection_resolution"]
    (image,) = renderer.render("meter", centre, (width + 2 * reach, bar + 2 * reach), tuple(resolution))
    return image[..., :3]


def thumb_sprite(renderer, style):
    """The thumb over its slot: layer 0 its radiance premultiplied by coverage, 1 the
    shadow it casts (1 under the thumb itself), 2 its coverage in red."""
    tw, th = style["thumb_size"]
    margin = style["thumb_margin"]
    sprite = (round(tw + 2 * margin), round(th + 2 * margin))
    origin = (200.0, 200.0)
    left, top = origin[0] + (sprite[0] - tw) / 2, origin[1] + (sprite[1] - th) / 2
    centre = (origin[0] + sprite[0] / 2, origin[1] + sprite[1] / 2)
    slot = [{"kind": "slider", "appearance": "aluminum-thumb", "bounds": [origin[0] - 40, top, sprite[0] + 80, th]}]
    resolution = (sprite[0] * SCALE, sprite[1] * SCALE)

    def build():
        renderer.reset()
        lighting.studio()
        plate = scene.patch(style, (origin[0] - 60, origin[1] - 60, origin[0] + sprite[0] + 60,
                                    origin[1] + sprite[1] + 60), slot, style["panel_color"])
        scene.thumb(style, (left, top, left + tw, top + th))
        return plate

    plate = build()
    plate.visible_camera = False
    (body,) = renderer.render("thumb", centre, sprite, resolution, transparent=True)
    plate = build()
    plate.is_shadow_catcher = True
    (shadow,) = renderer.render("thumb", centre, sprite, resolution, passes=("Shadow Catcher",))
    cover = np.clip(body[..., 3], 0, 1)
    cast = cover[..., None] + (1 - cover[..., None]) * np.clip(shadow[..., :3], 0, 1)
    coverage = np.zeros_like(body[..., :3])
    coverage[..., 0] = cover
    return np.stack([body[..., :3], cast, coverage]), [float(sprite[0]), float(sprite[1])]


def view_images(renderer, view):
    """A view's base radiance and its multiplicative shadow."""
    layout = view["layout"]
    size = view["size"]
    resolution = (round(size[0] * SCALE), round(size[1] * SCALE))
    centre = (size[0] / 2, size[1] / 2)
    renderer.reset()
    knobs, others = scene.build(layout)
    lighting.studio()
    for obj in knobs:
        obj.visible_shadow = False
    (base,) = renderer.render("base", centre, size, resolution)
    for obj in knobs:
        obj.visible_shadow = True
    others[0].is_shadow_catcher = True
    # Soft shadows of direct light: half the texels, upsampled.
    half = (resolution[0] // 2, resolution[1] // 2)
    (shadow,) = renderer.render("shadow", centre, size, half, passes=("Shadow Catcher",), bounces=1)
    return base[..., :3], np.clip(doubled(shadow[..., :3]), 0, 1)


def doubled(image):
    """Twice the texels in each direction, bilinearly."""
    h, w = image.shape[:2]
    y, x = np.meshgrid((np.arange(2 * h) + 0.5) / 2, (np.arange(2 * w) + 0.5) / 2, indexing="ij")
    return bilinear(image, x, y)


def main(argv):
    parser = argparse.ArgumentParser(prog="bake.py")
    parser.add_argument("--out", required=True)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--quality", choices=sorted(QUALITY), default="final")
    parser.add_argument("--views", help="comma-separated views to bake (all when absent)")
    parser.add_argument("manifests", nargs="+")
    args = parser.parse_args(argv)

    views = sorted((read_view(p) for p in args.manifests), key=lambda v: v["view"])
    if args.views:
        views = [v for v in views if v["view"] in args.views.split(",")]
    style = views[0]["layout"]["profile"]
    radii, meter_sizes = families(views)
    samples = QUALITY[args.quality]
    source = package.source_fingerprint()   # of the scripts as this bake started
    folder = tempfile.mkdtemp(prefix="quorva-bake-")
    try:
        renderer = Renderer(args.threads, samples, folder)
        layers = [layer for r in radii for layer in ring_layers(renderer, style, r)]
        layers += [meter_layer(renderer, style, m) for m in meter_sizes]
        thumbs, sprite = thumb_sprite(renderer, style)
        images = {v["view"]: view_images(renderer, v) for v in views}
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    payload = package.Payload()
    library = bytearray()
    reflections = payload.add(np.stack(layers), 1, library)
    thumb_record = payload.add(thumbs, THUMB_LEVELS, library)
    scenes = []
    for v in views:
        base, shadow = images[v["view"]]
        own = bytearray()
        base_record = payload.add(base[None], BASE_LEVELS, own)
        shadow_record = payload.add(shadow[None], BASE_LEVELS, own)
        own += library
        scenes.append({
            "view": v["view"], "physical_sha256": v["physical_sha256"], "source_sha256": source,
            "payload_sha256": package.digest(own), "steps": style["reflection_steps"],
            "base": base_record, "shadow": shadow_record, "reflections": reflections, "thumbs": thumb_record,
            "thumb": [float(t) for t in style["thumb_size"]], "thumb_sprite": sprite,
            "radii": radii, "meter_sizes": [list(m) for m in meter_sizes],
            "format": "rgb9e5ufloat", "row_origin": "top-left", "base_color_space": "scene-linear",
            "shadow_color_space": "display-linear multiplicative",
            "renderer": f"Blender {bpy.app.version_string} Cycles CPU", "samples": samples, "seed": SEED,
            "threads": args.threads,
        })
    data = package.package_bytes({"scenes": scenes, "schema": package.SCHEMA}, payload.bytes)
    with open(args.out, "wb") as f:
        f.write(data)
    print(f"bake.py: wrote {args.out}, {len(data)} bytes, {len(views)} views")


if __name__ == "__main__":
    main(sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else [])
