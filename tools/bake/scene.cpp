// placeholder scene
