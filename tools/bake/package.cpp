// placeholder package
