// The v: methods of attachments and docks: their counts, handles, ids, parameters and what is
// attached.
#include "VesselAPI.h"
#include "lua_api.h"

namespace fleet::script::lua {

namespace {

// Lets a script count attachment points and docks, get their handles by index, and query them by
// handle. Handles travel as light userdata: the two handle getters push them, and the other
// queries take them back through check_handle. A light userdata carries no type of its own, so
// that check cannot tell an attachment handle from a dock handle. Absent things come back as nil.
int v_get_attachmentcount(lua_State* L) {
    VESSEL* v = iface(L);
    lua_pushinteger(L, v->AttachmentCount(lua_toboolean(L, 2)));
    return 1;
}
int v_get_attachmenthandle(lua_State* L) {
    VESSEL* v = iface(L);
    bool toparent = lua_toboolean(L, 2);
    lua_Integer i = luaL_checkinteger(L, 3);
    // A negative index gives nil without a call, because the cast would turn -1 into 4294967295.
    // The upper end is left to GetAttachmentHandle, whose null also becomes nil.
    ATTACHMENTHANDLE h = i >= 0 ? v->GetAttachmentHandle(toparent, static_cast<DWORD>(i)) : nullptr;
    if (h) lua_pushlightuserdata(L, h);
    else lua_pushnil(L);
    return 1;
}
// Raises an error for nil too, so a script must test the result of a handle getter before passing
// it on. luaL_typeerror does not return.
ATTACHMENTHANDLE check_handle(lua_State* L, int idx) {
    if (!lua_islightuserdata(L, idx)) luaL_typeerror(L, idx, "handle");
    return lua_touserdata(L, idx);
}
int v_get_attachmentstatus(lua_State* L) {
    VESSEL* v = iface(L);
    OBJHANDLE o = v->GetAttachmentStatus(check_handle(L, 2));
    // A null handle is turned into nil here and is not used for a lookup.
    push_vessel(L, o ? fleet::vessel(o) : nullptr);
    return 1;
}
int v_get_attachmentid(lua_State* L) {
    VESSEL* v = iface(L);
    const char* id = v->GetAttachmentId(check_handle(L, 2));
    if (id) lua_pushstring(L, id);
    else lua_pushnil(L);
    return 1;
}
int v_get_attachmentindex(lua_State* L) {
    VESSEL* v = iface(L);
    lua_pushinteger(L, v->GetAttachmentIndex(check_handle(L, 2)));
    return 1;
}
int v_get_attachmentparams(lua_State* L) {
    VESSEL* v = iface(L);
    // Zeroed first, so the script gets zeros for whatever the call leaves unwritten.
    VECTOR3 pos{}, dir{}, rot{};
    v->GetAttachmentParams(check_handle(L, 2), pos, dir, rot);
    push_vec(L, pos);
    push_vec(L, dir);
    push_vec(L, rot);
    return 3;
}
int v_get_dockcount(lua_State* L) {
    lua_pushinteger(L, iface(L)->DockCount());
    return 1;
}
int v_get_dockhandle(lua_State* L) {
    VESSEL* v = iface(L);
    lua_Integer i = luaL_checkinteger(L, 2);
    DOCKHANDLE h = i >= 0 ? v->GetDockHandle(static_cast<UINT>(i)) : nullptr;
    if (h) lua_pushlightuserdata(L, h);
    else lua_pushnil(L);
    return 1;
}
int v_get_dockparams(lua_State* L) {
    VESSEL* v = iface(L);
    VECTOR3 pos{}, dir{}, rot{};
    v->GetDockParams(check_handle(L, 2), pos, dir, rot);
    push_vec(L, pos);
    push_vec(L, dir);
    push_vec(L, rot);
    return 3;
}

}  // namespace

// Stands outside the unnamed namespace because open_vessel reads it from another source file. A
// const object has internal linkage by default, so an extern declaration must be in sight here.
const luaL_Reg kAttachmentMethods[] = {
    {"get_attachmentcount", v_get_attachmentcount},
    {"get_attachmenthandle", v_get_attachmenthandle},
    {"get_attachmentstatus", v_get_attachmentstatus},
    {"get_attachmentid", v_get_attachmentid},
    {"get_attachmentindex", v_get_attachmentindex},
    {"get_attachmentparams", v_get_attachmentparams},
    {"get_dockcount", v_get_dockcount},
    {"get_dockhandle", v_get_dockhandle},
    {"get_dockparams", v_get_dockparams},
    {nullptr, nullptr},
};

}  // namespace fleet::script::lua
