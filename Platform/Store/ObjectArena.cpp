#include "ObjectArena.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t firstBlockSize = 4 * 1024;
// Blocks of normal pages grow no larger: the room the last one has left as a reading ends is at most that.
constexpr std::size_t largestSmallBlock = 256 * 1024;
// The size of an x86-64 and AArch64 huge page; blocks stop growing there.
constexpr std::size_t hugePageSize = 2 * 1024 * 1024;

std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

std::byte* alignUp(std::byte* pointer, std::size_t alignment)
{
    return reinterpret_cast<std::byte*>(roundUp(reinterpret_cast<std::uintptr_t>(pointer), alignment));
}

} // namespace

ObjectArena::~ObjectArena()
{
    for (const Block& block : m_blocks) {
        if (block.hugePages) {
            ::operator delete(block.memory, std::align_val_t(hugePageSize));
        } else {
            ::operator delete(block.memory);
        }
    }
}

void* ObjectArena::allocate(std::size_t size, std::size_t alignment)
{
    if (size + alignment > hugePageSize) {
        throw std::bad_alloc();
    }
    std::byte* start = alignUp(m_next, alignment);
    if (!m_next || size > std::size_t(m_end - start)) {
        addBlock(size + alignment);
        start = alignUp(m_next, alignment);
    }
    m_next = start + size;
    return start;
}

ObjectArena::Place ObjectArena::placeOf(const void* memory) const
{
    const std::size_t offset
        = std::size_t(static_cast<const std::byte*>(memory) - static_cast<const std::byte*>(m_blocks.back().memory));
    Q_ASSERT(offset % placeUnit == 0 && offset < m_blocks.back().size);
    return Place(m_blocks.size() - 1) << offsetBits | Place(offset / placeUnit);
}

void ObjectArena::releaseRoomAhead()
{
    if (m_blocks.empty() || !m_blocks.back().hugePages) {
        return;
    }
    std::byte* const from = alignUp(m_next, std::size_t(sysconf(_SC_PAGESIZE)));
    if (from >= m_end) {
        return;
    }
    const std::size_t length = std::size_t(m_end - from);
    // No longer a huge page, so that the kernel does not make that room one again while it stays empty.
    madvise(from, length, MADV_NOHUGEPAGE);
    madvise(from, length, MADV_DONTNEED);
}

void ObjectArena::addBlock(std::size_t minimum)
{
    // A place tells its block in the bits its offset leaves.
    if (m_blocks.size() >> (32 - offsetBits) != 0) {
        throw std::bad_alloc();
    }
    // Doubling up to the largest small block, then as many of those as take what doubling on would have
    // taken before its first huge page, and huge pages from there.
    std::size_t grown = firstBlockSize;
    if (!m_blocks.empty()) {
        grown = std::min(m_blocks.back().size * 2, largestSmallBlock);
        if (m_held + grown > hugePageSize - firstBlockSize) {
            grown = hugePageSize;
        }
    }
    m_blocks.reserve(m_blocks.size() + 1);
    Block block { nullptr, std::max(grown, minimum), false };
    if (block.size >= hugePageSize) {
        block.size = roundUp(block.size, hugePageSize);
        block.memory = ::operator new(block.size, std::align_val_t(hugePageSize));
        block.hugePages = true;
        // Only a hint: without transparent huge pages the block is used with normal pages.
        madvise(block.memory, block.size, MADV_HUGEPAGE);
    } else {
        block.memory = ::operator new(block.size);
    }
    m_blocks.push_back(block);
    m_held += block.size;
    m_next = static_cast<std::byte*>(block.memory);
    m_end = m_next + block.size;
}
