#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// The write-ahead log of an SQLite catalog receives every committed row as a run of
// frames, each frame as two writes (its 24-byte header, then its page). A commit of one
// row is some eight system calls whose cost is the call rather than the bytes. The
// batch joins the writes that follow one another in the log and hands them to the file
// in one write, once the frame that commits them is complete: before SQLite makes the
// commit visible to any other connection, and where an error can still be reported.
class WalWriteBatch {
public:
    // Where the bytes go; returns an SQLite result code.
    using Write = int (*)(void* file, const void* data, int size, std::int64_t offset);

    // A commit of a few rows never reaches this; a large transaction is written out in
    // pieces of at most this size. (The platform's file layer cuts a write of 128 KiB or
    // more short and reports the disk full.)
    static constexpr std::size_t pieceSize = 64 * 1024;

    WalWriteBatch(Write write, void* file) : write_(write), file_(file) { pending_.reserve(pieceSize); }

    // What the log file's write would do, once every write before it has reached the file.
    int write(const void* data, int size, std::int64_t offset);
    // Hands what is held to the file; everything else done to the file must come after.
    int flush();

private:
    std::int64_t pendingEnd() const { return pendingOffset_ + static_cast<std::int64_t>(pending_.size()); }

    Write write_;
    void* file_;
    std::vector<char> pending_;
    std::int64_t pendingOffset_ = 0;
    // The end of the frames written so far. A write before it rewrites a frame (a page
    // written again in a spilled transaction, or the checksums recalculated after it): it
    // goes to the file at once, since nothing follows it that would hand it on.
    std::int64_t logEnd_ = 0;
    // Where the page of the frame whose header carries the commit mark is written.
    std::int64_t commitPageOffset_ = -1;
};

// Makes the catalog's connections write their log through WalWriteBatch: the platform's
// own file layer, with the log's writes batched. Every connection opened after the first
// call is served by it; later calls do nothing.
void batchWalWrites();

} // namespace velmora
