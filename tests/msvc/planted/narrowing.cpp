// Planted for the MSVC check: a double narrowed to float without a cast (C4244 at /W4).
float Narrow(double d) { return d; }
