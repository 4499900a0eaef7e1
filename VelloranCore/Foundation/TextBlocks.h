#pragma once

#include <QString>
#include <QStringView>

// Copies of many short texts, laid side by side in a few large buffers rather than each in a buffer of its
// own: a buffer's header and the allocator's rounding take a fifth again of an ordinary entry's lines. Each
// copy is a string over its block, which it keeps: a block goes with the last text in it.
class TextBlocks {
public:
    // `text` as a string of its own characters; one longer than a block's share is given a buffer alone.
    QString copy(QStringView text);

    // Characters the first block holds; each next one holds twice as many as the one before, up to
    // `blockSize`, so that a few texts take no large block.
    static constexpr qsizetype firstBlockSize = 1024;
    static constexpr qsizetype blockSize = 8192;
    // The longest text copied into a block.
    static constexpr qsizetype largestShared = firstBlockSize;

private:
    // The block filled now (its characters unused past `m_used`), held only for the copies still to come.
    QString m_block;
    qsizetype m_used = 0;
};
