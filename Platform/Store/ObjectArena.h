#pragma once

#include <cstddef>
#include <vector>

// The memory of the objects of one store. Objects live exactly as long as their store (a deleted
// object stays allocated for undo), so their memory is handed out in order from a few large blocks
// and given back all at once, instead of one allocation and one free per object. Blocks grow from
// small (a store of a few objects stays small) to huge-page size, where the kernel is asked for huge
// pages: a large document then costs a few page faults instead of one per 4 KiB.
class ObjectArena {
public:
    ObjectArena() = default;
    ~ObjectArena();
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;

    // Uninitialised memory for one object; valid until the arena is destroyed. Throws std::bad_alloc.
    void* allocate(std::size_t size, std::size_t alignment);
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

    std::vector<Block> m_blocks;
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
};
