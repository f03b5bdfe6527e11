#include "SaveData.h"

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
    const QDate date = gameDate;
    const qint64 at = position;
    const QString clubEnd = clubSectionEnd;
    const FileIdentity file = source;
    clearForLoad();
    names = QStringList();
    nations = QStringList();
    clubs = QStringList();
    firstNameIndex = QList<qint32>();
    commonNameIndex = QList<qint32>();
    secondNameIndex = QList<qint32>();
    gameDate = date;
    position = at;
    clubSectionEnd = clubEnd;
    source = file;
}

PlayerBlock PlayerBlock::zero()
{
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
