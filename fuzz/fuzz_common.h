// What the fuzz targets share: the host root of this build, modules kept resident between runs
// (so that a run costs a vessel, not a dlopen), and the check that a saved scenario holds no
// value that is not a finite number.
#ifndef FLEET_FUZZ_COMMON_H
#define FLEET_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Roots the host at this build's host root, gravity off, warnings and events dropped as they
// come. Call from LLVMFuzzerInitialize.
void Init();
// An empty world, as reset() leaves it, rooted as Init() set it.
void Reset();
// Aborts (a finding) when a line of a vessel's block in `saved` holds a word that reads whole
// as a number that is not finite (FirstNonFiniteLine).
void CheckFinite(const std::string& saved);
// Drops the warnings and events gathered so far.
void Forget();

}  // namespace fuzz

#endif  // FLEET_FUZZ_COMMON_H
