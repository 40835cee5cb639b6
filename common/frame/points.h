// What the modules test about each other's attachment points: ids by a case-sensitive prefix,
// and whether a vessel hangs on any parent.
#ifndef FRAME_POINTS_H
#define FRAME_POINTS_H

#include <cstring>

#include "Orbitersdk.h"

namespace frame {

// The id begins with `prefix` (compared over the prefix's length, letter case counting).
inline bool HasIdPrefix(const char* id, const char* prefix) {
    return id && prefix && std::strncmp(id, prefix, std::strlen(prefix)) == 0;
}

// None of the vessel's points to a parent is attached at the moment.
inline bool IsFree(const VESSEL& v) {
    const DWORD n = v.AttachmentCount(true);
    for (DWORD j = 0; j < n; ++j) {
        ATTACHMENTHANDLE a = v.GetAttachmentHandle(true, j);
        if (a && v.GetAttachmentStatus(a)) return false;
    }
    return true;
}

// Where a vessel's attachment point is, in the global frame.
inline VECTOR3 PointGlobalPos(const VESSEL& v, ATTACHMENTHANDLE a) {
    VECTOR3 pos{}, dir{}, rot{}, g{};
    v.GetAttachmentParams(a, pos, dir, rot);
    v.Local2Global(pos, g);
    return g;
}

}  // namespace frame

#endif  // FRAME_POINTS_H
