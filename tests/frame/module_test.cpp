// The frame's own statement of the interface version agrees with the host's: a module built on
// the frame reports the version the host's SDK headers give a module without it.
#include <gtest/gtest.h>

#include <string>

#include "frame/module.h"

TEST(frame_Module, InterfaceDateIsTheHostsAndGivesTheModuleVersion) {
    EXPECT_EQ(std::string(frame::kInterfaceDate), ORBITER_INTERFACE_DATE);
    EXPECT_EQ(frame::CachedModuleVersion(), Date2Int(ORBITER_INTERFACE_DATE));
    EXPECT_GT(frame::CachedModuleVersion(), 0);
}
