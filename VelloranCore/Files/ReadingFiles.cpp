/*
 * Appends and replaces files in blocks shared between lists, copying a block before writing to it
 * while another list still holds it, so the other list keeps its files.
 */
#include "VelloranCore/Files/ReadingFiles.h"

void ReadingFiles::append(File file)
{
    // At size 64 the first block is full, so the 65th file opens a second.
    if (m_size % blockSize == 0) {
        m_blocks.push_back(std::make_shared<Block>());
        m_blocks.back()->reserve(std::size_t(blockSize));
    }
    ownBlock(m_blocks.size() - 1).push_back(std::move(file));
    ++m_size;
}

void ReadingFiles::replace(qsizetype i, File file)
{
    ownBlock(std::size_t(i / blockSize))[std::size_t(i % blockSize)] = std::move(file);
}

ReadingFiles::Block& ReadingFiles::ownBlock(std::size_t b)
{
    std::shared_ptr<Block>& block = m_blocks[b];
    if (block.use_count() > 1) {
        block = std::make_shared<Block>(*block);
    }
    return *block;
}
