// Planted for the MSVC check: a variable-length array, which MSVC refuses (C2131).
int Vla(int n) {
    int a[n];
    a[0] = n;
    return a[0];
}
