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
    // Release the items' memory, not only their contents: a large save's items should not stay
    // allocated behind a smaller one.
    std::vector<PersonItem>().swap(persons);
    std::vector<PlayerItem>().swap(players);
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

const PlayerItem &PlayerItem::zero()
{
    static const PlayerItem item{};
    return item;
}

} // namespace kestrel
