#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel {

// Raw deflate of one stream in independent pieces on worker threads, whose outputs joined in
// order are that one stream (as pigz makes it): each piece is primed with the up to 32 KiB of
// input before it as its dictionary and ends on a byte boundary with an empty stored block
// (Z_SYNC_FLUSH), the last one with the final block (Z_FINISH). Each piece also carries the
// CRC-32 of its input. The pieces come back in the order they were put, on the calling thread;
// an error of a worker (ExportError, bad_alloc) is thrown there by take(). The workers start
// with the first piece and stop with the object: pieces not taken then are dropped.
class DeflatePieces
{
public:
    // A byte buffer that keeps its room when emptied, so that pieces can be used again.
    struct Buffer
    {
        std::unique_ptr<char[]> bytes;
        qsizetype size = 0;
        qsizetype capacity = 0;
        void reserve(qsizetype n);   // keeps the first `size` bytes
        void append(const char *data, qsizetype n);
        char *data() { return bytes.get(); }
        const char *data() const { return bytes.get(); }
    };
    struct Piece
    {
        Buffer input;
        Buffer dictionary;   // the input before this piece, at most 32 KiB
        bool last = false;   // ends the stream
        Buffer output;       // the deflated bytes, once taken back
        quint32 crc = 0;     // of `input`
    };

    // `level`: zlib's compression level; `threads`: how many workers (at least one).
    DeflatePieces(int level, int threads);
    ~DeflatePieces();
    DeflatePieces(const DeflatePieces &) = delete;
    DeflatePieces &operator=(const DeflatePieces &) = delete;

    void put(std::unique_ptr<Piece> piece);
    // The oldest piece put and not taken, once deflated: nullptr when there is none, or when it
    // is not deflated yet and `wait` is false. Throws the error its worker met.
    std::unique_ptr<Piece> take(bool wait);
    // Pieces put and not taken.
    qsizetype inFlight() const;

private:
    enum class State { Queued, Running, Done };
    struct Slot
    {
        std::unique_ptr<Piece> piece;
        State state = State::Queued;
        std::exception_ptr error;
    };
    void work();

    const int m_level;
    const int m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;   // a slot queued, or stop
    std::condition_variable m_done;     // a slot done
    std::deque<Slot> m_slots;           // oldest first; references stay valid at both ends
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

} // namespace kestrel
