#pragma once

#include "VelloranCore/Files/EntryRenderings.h"
#include "VelloranCore/Foundation/IndexIterator.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The files of a document's reading, each path with its text in reading order, held in blocks of a few
// files that readings made one after another share: a reading after an edit takes the list of the one
// before and copies only the blocks of the files the edit reached, and two readings are compared block by
// block, passing over every block both hold. The work of either grows with the files that differ and the
// number of blocks, not with every file the Include lines reach.
class ReadingFiles {
public:
    using File = std::pair<QString, EntryRenderings::FileText>;

    using const_iterator = IndexIterator<ReadingFiles, qsizetype>;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const File& at(qsizetype i) const { return (*m_blocks[std::size_t(i / blockSize)])[std::size_t(i % blockSize)]; }
    const File& first() const { return at(0); }
    const File& front() const { return at(0); }
    const File& constFirst() const { return at(0); }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, m_size }; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void append(File file);
    // Puts `file` in place of the file at `i`: only its block is copied where another list shares it.
    void replace(qsizetype i, File file);

    // Calls `visit(i)`, in order, with the place of each file whose block `other` does not hold at the same
    // place (every file where the lists differ in length) until it gives false; false where one did.
    template <typename Visit> bool forEachUnshared(const ReadingFiles& other, Visit visit) const
    {
        const bool aligned = m_size == other.m_size;
        for (std::size_t b = 0; b < m_blocks.size(); ++b) {
            if (aligned && m_blocks[b] == other.m_blocks[b]) {
                continue;
            }
            const auto first = qsizetype(b) * blockSize;
            const qsizetype end = first + qsizetype(m_blocks[b]->size());
            for (qsizetype i = first; i < end; ++i) {
                if (!visit(i)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Files to a block: a reading after an edit copies this many files for each block it changes, and
    // the pointer to every block.
    static constexpr qsizetype blockSize = 64;

private:
    using Block = std::vector<File>;
    // The block `b`, copied first where another list holds it too.
    Block& ownBlock(std::size_t b);
    std::vector<std::shared_ptr<Block>> m_blocks;
    qsizetype m_size = 0;
};
