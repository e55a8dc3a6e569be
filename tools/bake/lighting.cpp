// placeholder lighting
