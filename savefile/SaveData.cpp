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
    buffer = QByteArray();
    clubSectionEnd.clear();
    position = 0;
}

const PlayerItem &PlayerItem::zero()
{
    static const PlayerItem item{};
    return item;
}

} // namespace kestrel
