// Planted for the MSVC check: stops where MSVC's macros lead, so the check must fail here.
#if defined(_MSC_VER) && defined(_WIN64) && !defined(__GNUC__) && !defined(__clang__)
#error "the MSVC branch was taken"
#endif
