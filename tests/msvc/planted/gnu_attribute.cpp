// Planted for the MSVC check: a GNU attribute through a macro, which MSVC refuses and clang takes.
#define UNUSED_FN __attribute__((unused))
UNUSED_FN static int Helper() { return 1; }
int Use() { return Helper(); }
