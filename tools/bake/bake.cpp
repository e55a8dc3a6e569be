// placeholder bake
