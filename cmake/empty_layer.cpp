// cmake/empty_layer.cpp: the one source of a layer that has no modules yet.
