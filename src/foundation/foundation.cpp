// Foundation library: shared building blocks of every subsystem.
