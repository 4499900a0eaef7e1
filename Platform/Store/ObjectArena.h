#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The memory of the objects of one store. Objects live exactly as long as their store (a deleted
// object stays allocated for undo), so their memory is handed out in order from a few large blocks
// and given back all at once, instead of one allocation and one free per object. Blocks grow from
// small (a store of a few objects stays small) to a quarter of a MiB, and once the arena holds 2 MiB to
// huge-page size, where the kernel is asked for huge pages: a large document then costs a few page faults
// instead of one per 4 KiB. An object is found again from its place, 32 bits where a pointer takes 64.
class ObjectArena {
public:
    // Where an object stands: its block, and its offset there in units of 8 bytes.
    using Place = std::uint32_t;

    ObjectArena() = default;
    ~ObjectArena();
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

    // Uninitialised memory for one object; valid until the arena is destroyed. Throws std::bad_alloc, also
    // for an object of more than a block's 2 MiB.
    void* allocate(std::size_t size, std::size_t alignment);
    // The place of `memory`, aligned to 8 bytes, within what the arena handed out last.
    Place placeOf(const void* memory) const;
    void* at(Place place) const
    {
        return static_cast<std::byte*>(m_blocks[place >> offsetBits].memory)
            + std::size_t(place & offsetMask) * placeUnit;
    }
    // Gives back the pages of the last block that no object took yet: a huge page makes its whole block
    // resident at the first object. They come back, zeroed and as normal pages, when objects are placed there.
    void releaseRoomAhead();

private:
    struct Block {
        void* memory;
        std::size_t size;
        // Aligned to and advised for huge pages.
        bool hugePages;
    };

    void addBlock(std::size_t minimum);

    static constexpr std::size_t placeUnit = 8;
    // A block holds at most 2 MiB: 2^18 units of 8 bytes.
    static constexpr unsigned offsetBits = 18;
    static constexpr Place offsetMask = (Place(1) << offsetBits) - 1;

    std::vector<Block> m_blocks;
    // The bytes of every block together.
    std::size_t m_held = 0;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
};
