// Members that cost one pointer until they are used, for the vessel records (a world may hold a
// hundred thousand of them): a vector for their lists (meshes, tanks, thrusters, attachment
// points, ...), most of which stay empty or short, and a value made the first time it is set.
#ifndef FLEET_COMPACT_H
#define FLEET_COMPACT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace fleet {

// The size, the room and the items live in one block on the heap; an empty vector that never
// held an item has no block. Iterators are pointers, as they may be for std::vector, and its
// members are those of std::vector that the host and its readers use. Growing moves the items
// into a block twice as large, so an item must move without throwing.
template <class T>
class CompactVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    CompactVector() = default;
    CompactVector(const CompactVector& other) {
        Reserve(other.size());
        for (const T& x : other) emplace_back(x);
    }
    CompactVector(CompactVector&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CompactVector& operator=(const CompactVector& other) {
        if (this != &other) {
            CompactVector copy(other);
            swap(copy);
        }
        return *this;
    }
    CompactVector& operator=(CompactVector&& other) noexcept {
        CompactVector gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~CompactVector() {
        clear();
        ::operator delete(block_);
    }
    void swap(CompactVector& other) noexcept { std::swap(block_, other.block_); }

    size_type size() const { return block_ ? block_->size : 0; }
    size_type capacity() const { return block_ ? block_->capacity : 0; }
    bool empty() const { return size() == 0; }

    T* begin() { return Items(); }
    T* end() { return Items() + size(); }
    const T* begin() const { return Items(); }
    const T* end() const { return Items() + size(); }
    T* data() { return Items(); }
    const T* data() const { return Items(); }

    T& operator[](size_type i) { return Items()[i]; }
    const T& operator[](size_type i) const { return Items()[i]; }
    T& at(size_type i) { return Items()[Checked(i)]; }
    const T& at(size_type i) const { return Items()[Checked(i)]; }
    T& front() { return Items()[0]; }
    const T& front() const { return Items()[0]; }
    T& back() { return Items()[size() - 1]; }
    const T& back() const { return Items()[size() - 1]; }

    void push_back(const T& x) { emplace_back(x); }
    void push_back(T&& x) { emplace_back(std::move(x)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        const size_type n = size();
        if (n == capacity()) return GrowWith(std::forward<Args>(args)...);
        T* item = ::new (static_cast<void*>(Items() + n)) T(std::forward<Args>(args)...);
        ++block_->size;
        return *item;
    }
    void pop_back() {
        back().~T();
        --block_->size;
    }
    T* erase(const T* pos) { return erase(pos, pos + 1); }
    // The items after [first, last) move down into its place, in order.
    T* erase(const T* first, const T* last) {
        T* const at = begin() + (first - begin());
        if (first == last) return at;
        T* const tail = std::move(begin() + (last - begin()), end(), at);
        for (T* p = tail; p != end(); ++p) p->~T();
        block_->size = static_cast<std::uint32_t>(tail - begin());
        return at;
    }
    // The items go; the room stays.
    void clear() {
        for (T* p = begin(); p != end(); ++p) p->~T();
        if (block_) block_->size = 0;
    }

private:
    static_assert(std::is_nothrow_move_constructible<T>::value, "items move when the block grows");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the block has the heap's alignment");
    struct Header {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    // Where the items start in a block: after the header, at the item's alignment.
    static constexpr std::size_t kItemsAt = (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);

    static Header* Allocate(size_type capacity) {
        if (capacity > UINT32_MAX) throw std::length_error("CompactVector: too many items");
        Header* h = static_cast<Header*>(::operator new(kItemsAt + capacity * sizeof(T)));
        h->size = 0;
        h->capacity = static_cast<std::uint32_t>(capacity);
        return h;
    }
    static T* ItemsOf(Header* h) { return reinterpret_cast<T*>(reinterpret_cast<char*>(h) + kItemsAt); }
    T* Items() const { return block_ ? ItemsOf(block_) : nullptr; }
    size_type Checked(size_type i) const {
        if (i >= size()) throw std::out_of_range("CompactVector::at");
        return i;
    }
    // Appends to a full vector: the new item is made in a block twice as large before the old
    // ones move there, so an argument may be one of them.
    template <class... Args>
    T& GrowWith(Args&&... args) {
        const size_type n = size();
        Header* grown = Allocate(n == 0 ? 1 : 2 * n);
        T* const to = ItemsOf(grown);
        try {
            ::new (static_cast<void*>(to + n)) T(std::forward<Args>(args)...);
        } catch (...) {
            ::operator delete(grown);
            throw;
        }
        for (size_type i = 0; i < n; ++i) {
            ::new (static_cast<void*>(to + i)) T(std::move(Items()[i]));
            Items()[i].~T();
        }
        ::operator delete(block_);
        block_ = grown;
        block_->size = static_cast<std::uint32_t>(n + 1);
        return to[n];
    }
    void Reserve(size_type n) {
        if (n <= capacity()) return;
        CompactVector grown;
        grown.block_ = Allocate(n);
        for (T& x : *this) grown.emplace_back(std::move(x));
        swap(grown);
    }

    Header* block_ = nullptr;
};

// A value that lives on the heap once it is made, and costs a pointer until then.
template <class T>
class Lazy {
public:
    explicit operator bool() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }   // once made
    T* get() { return value_.get(); }                // null until made
    const T* get() const { return value_.get(); }
    // The value, made (value-initialised) if it is not yet.
    T& Make() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }

private:
    std::unique_ptr<T> value_;
};

}  // namespace fleet

#endif  // FLEET_COMPACT_H
