// The target that compiles the shared precompiled headers has nothing else to build.
