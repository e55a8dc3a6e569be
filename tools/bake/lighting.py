# The studio light the panel is lit by: a soft key from above the panel's top edge, whose
# shadows fall down the panel and whose highlight sits on the upper bevels; a broad
# softbox straight overhead that the brushed tops of the knobs and thumbs reflect; and a
# dim, even fill from the room. Strengths are in irradiance, so one Blender unit being one
# point does not change them.
import math

import bpy

KEY = {"elevation": 62.0, "azimuth": 90.0, "angle": 14.0, "strength": 2.3}
SOFTBOX = {"elevation": 90.0, "azimuth": 0.0, "angle": 46.0, "strength": 0.45}
RIM = {"elevation": 38.0, "azimuth": 200.0, "angle": 20.0, "strength": 0.35}
ROOM = 0.045


def _sun(name, elevation, azimuth, angle, strength):
    """A distant light from `azimuth` (degrees counter-clockwise from the panel's right,
    90 being its top) at `elevation` above the panel."""
    light = bpy.data.lights.new(name, "SUN")
    light.energy = strength
    light.angle = math.radians(angle)
    obj = bpy.data.objects.new(name, light)
    # A sun shines down its local -Z: tilt it from straight down towards the light.
    el, az = math.radians(elevation), math.radians(azimuth)
    obj.rotation_mode = "XYZ"
    direction = (math.cos(el) * math.cos(az), math.cos(el) * math.sin(az), math.sin(el))
    obj.rotation_euler = _toward(direction)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def _toward(d):
    """Euler angles turning +Z onto the unit vector d."""
    x, y, z = d
    tilt = math.acos(max(-1.0, min(1.0, z)))
    heading = math.atan2(y, x)
    # Rotate about Y by tilt (towards +X), then about Z by heading.
    return (0.0, tilt, heading)


def studio():
    """Lights the scene as every view, thumb and lit part is baked."""
    for name, sun in (("key", KEY), ("softbox", SOFTBOX), ("rim", RIM)):
        _sun(name, **sun)
    room(ROOM)


def room(strength):
    """An even world light; 0 leaves only the scene's own emitters."""
    world = bpy.data.worlds.new("room")
    world.use_nodes = True
    background = world.node_tree.nodes["Background"]
    background.inputs["Color"].default_value = (1, 1, 1, 1)
    background.inputs["Strength"].default_value = strength
    bpy.context.scene.world = world
