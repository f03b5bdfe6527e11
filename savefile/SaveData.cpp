/*
 * Empties and trims what a load keeps, and resolves a person's link to its player block.
 * clearForLoad and releaseSaveBytes drop the lists and the buffer. releaseBytesOutsideBlocks hands
 * back, through releaseBufferPages, the buffer's pages that lie outside the person and player
 * block stretches.
 */
#include "SaveData.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

namespace kestrel {

void SaveData::clearForLoad()
{
    names.clear();
    firstNameIndex.clear();
    commonNameIndex.clear();
    secondNameIndex.clear();
    nations.clear();
    clubs.clear();
    // Release the lists' memory, not only their contents: a large save's offsets should not stay
    // allocated behind a smaller one.
    std::vector<quint32>().swap(personOffsets);
    std::vector<quint32>().swap(playerOffsets);
    buffer = QByteArray();
    storage.reset();
    clubSectionEnd.clear();
    position = 0;
    source = {};
}

void SaveData::releaseSaveBytes()
{
    // clearForLoad resets position, clubSectionEnd and source, so these four are saved first and
    // put back after it.
    const QDate date = gameDate;
    const qint64 at = position;
    const QString clubEnd = clubSectionEnd;
    const FileIdentity file = source;
    clearForLoad();   // the texts' memory goes with them
    // Assigning fresh lists lets their memory go, not only their contents.
    firstNameIndex = QList<qint32>();
    commonNameIndex = QList<qint32>();
    secondNameIndex = QList<qint32>();
    gameDate = date;
    position = at;
    clubSectionEnd = clubEnd;
    source = file;
}

void releaseBufferPages(const QByteArray &buffer, qint64 from, qint64 to, qint64 keepFrom, qint64 keepTo)
{
    // The page size is never below 1, so the rounding below never divides by zero.
    static const quintptr page = quintptr(std::max<long>(::sysconf(_SC_PAGESIZE), 1));
    const auto base = quintptr(buffer.constData());
    auto release = [&](qint64 a, qint64 b) {
        a = std::max<qint64>(a, 0);
        b = std::min<qint64>(b, buffer.size());
        if (b <= a)
            return;
        // Rounds the start up and the end down to page boundaries, so only whole pages inside
        // a..b-1 go. With 4096-byte pages, base 0x1000, a 10 and b 9000, that gives
        // 0x2000..0x3000: one page.
        const quintptr first = (base + quintptr(a) + page - 1) / page * page;
        const quintptr last = (base + quintptr(b)) / page * page;
        if (last > first)
            ::madvise(reinterpret_cast<void *>(first), size_t(last - first), MADV_DONTNEED);
    };
    // An empty keep stretch releases from..to whole.
    if (keepTo <= keepFrom) {
        release(from, to);
        return;
    }
    release(from, std::min(to, keepFrom));
    release(std::max(from, keepTo), to);
}

void SaveData::releaseBytesOutsideBlocks()
{
    // With no storage of its own, or with either list empty, nothing is released.
    if (!storage || personOffsets.empty() || playerOffsets.empty())
        return;
    const auto [firstPerson, lastPerson] = std::minmax_element(personOffsets.begin(), personOffsets.end());
    const auto [firstPlayer, lastPlayer] = std::minmax_element(playerOffsets.begin(), playerOffsets.end());
    // Computed in 64 bits, so the last offset plus a block size cannot wrap.
    const qint64 personsFrom = *firstPerson, personsTo = qint64(*lastPerson) + kPersonBlockSize;
    const qint64 playersFrom = *firstPlayer, playersTo = qint64(*lastPlayer) + kPlayerBlockSize;
    // Before the persons, between the two stretches, after both (either may come first).
    const qint64 lowTo = std::min(personsFrom, playersFrom), highFrom = std::max(personsTo, playersTo);
    releaseBufferPages(buffer, 0, lowTo);
    if (personsTo < playersFrom)
        releaseBufferPages(buffer, personsTo, playersFrom);
    else if (playersTo < personsFrom)
        releaseBufferPages(buffer, playersTo, personsFrom);
    releaseBufferPages(buffer, highFrom, buffer.size());
}

PlayerBlock PlayerBlock::zero()
{
    // Static, so the returned pointer stays valid after the call.
    static const std::array<quint8, kPlayerBlockSize> block{};
    return {block.data(), 0};
}

std::optional<PlayerBlock> SaveData::playerOf(PersonBlock person) const
{
    const qint32 index = person.playerIndex();
    if (index == -1)
        return PlayerBlock::zero();
    if (index < 0 || size_t(index) >= playerOffsets.size())
        return std::nullopt;
    return player(size_t(index));
}

} // namespace kestrel
