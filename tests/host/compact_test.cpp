// The vessel records' compact members: a vector that costs a pointer while it is empty, and a
// value made the first time it is asked for.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fleet/compact.h"

namespace {

using fleet::CompactVector;

// Strings long enough to live on the heap, so that a lost, doubled or stale item shows (and the
// sanitisers see any item not freed or freed twice).
std::string Item(int i) { return std::string(24, static_cast<char>('a' + i)); }

std::vector<std::string> Items(const CompactVector<std::string>& v) { return {v.begin(), v.end()}; }

TEST(host_Compact, TheVectorKeepsItsItemsInOrderAsItGrowsAndShrinks) {
    CompactVector<std::string> v;
    EXPECT_EQ(sizeof v, sizeof(void*));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.begin(), v.end());
    EXPECT_THROW(v.at(0), std::out_of_range);
    std::vector<std::string> want;
    for (int i = 0; i < 8; ++i) {
        v.push_back(Item(i));
        want.push_back(Item(i));
    }
    ASSERT_EQ(v.capacity(), 8u);
    v.push_back(v.front());   // an item of its own, while the vector grows
    want.push_back(want.front());
    EXPECT_EQ(Items(v), want);
    EXPECT_EQ(v.back(), Item(0));
    EXPECT_EQ(v.at(3), Item(3));
    EXPECT_THROW(v.at(v.size()), std::out_of_range);

    // Erasing closes up in order and gives the item after the gap.
    EXPECT_EQ(*v.erase(v.begin() + 2, v.begin() + 5), Item(5));
    want.erase(want.begin() + 2, want.begin() + 5);
    EXPECT_EQ(*v.erase(v.begin()), Item(1));
    want.erase(want.begin());
    const std::string* after_last = v.erase(v.end() - 1);
    EXPECT_EQ(after_last, v.end());
    want.pop_back();
    EXPECT_EQ(Items(v), want);

    // Copies are deep; a move leaves its source empty.
    CompactVector<std::string> copy = v;
    copy[0] = "changed";
    EXPECT_EQ(Items(v), want);
    CompactVector<std::string> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.front(), "changed");
    moved = v;
    EXPECT_EQ(Items(moved), want);

    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 16u) << "the room stays";
    v.push_back(Item(7));
    EXPECT_EQ(Items(v), std::vector<std::string>{Item(7)});
}

TEST(host_Compact, MoveOnlyItemsAndLazyValues) {
    CompactVector<std::unique_ptr<int>> v;
    for (int i = 0; i < 5; ++i) v.push_back(std::make_unique<int>(i));
    v.erase(v.begin() + 1);
    std::vector<int> left;
    for (const auto& p : v) left.push_back(*p);
    EXPECT_EQ(left, (std::vector<int>{0, 2, 3, 4}));

    fleet::Lazy<std::vector<int>> lazy;
    EXPECT_FALSE(lazy);
    EXPECT_EQ(lazy.get(), nullptr);
    lazy.Make().push_back(7);
    lazy.Make().push_back(8);   // made once
    ASSERT_TRUE(lazy);
    EXPECT_EQ(*lazy, (std::vector<int>{7, 8}));
}

}  // namespace
