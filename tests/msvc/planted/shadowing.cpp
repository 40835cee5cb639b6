// Planted for the MSVC check: a local that hides an outer one (C4456 at /W4).
int Shadow(int x) {
    int r = x;
    {
        int r = x + 1;
        (void)r;
    }
    return r;
}
