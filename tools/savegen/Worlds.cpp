/*
 * Builds the synthetic worlds, as SaveRecipe values, behind the demo and large saves. buildWorld
 * takes a WorldConfig of pools and sizes and draws persons, players, clubs, competitions and
 * nations from one Rng seeded with cfg.seed, in a fixed order of draws. Every person name goes
 * through a NameBook, which removes duplicate texts and hands out separate first, second and
 * common ids. The book becomes the name table and its three index tables only after the last
 * person is drawn. demoRecipe fills the config from the fixed pools below, while largeRecipe makes
 * much bigger pools with uniqueNames and syllableName from a second Rng.
 */
#include "Abilities.h"
#include "SaveGen.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>

namespace kestrel::savegen {

namespace {

using Pool = std::vector<QByteArray>;

// Surnames for Chinese persons, one or two characters each; a surname becomes the person's second
// name and the front of the common name.
const Pool kChineseSurnames{
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭",
    "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾",
    "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁",
    "任", "沈", "姚", "卢", "武", "颜", "艾", "欧阳", "司马", "上官"};

// Given names for Chinese persons; each becomes the first name and the end of the common name.
const Pool kChineseGiven{
    "伟", "磊", "强", "军", "勇", "杰", "涛", "斌", "超", "明", "刚", "平", "辉", "鹏", "华", "飞",
    "鑫", "波", "宁", "浩", "凯", "帅", "宇", "俊", "亮", "健", "晨", "阳", "博", "文", "志强", "建华",
    "晓东", "子豪", "浩然", "宇轩", "俊杰", "天宇", "嘉豪", "明哲", "伟杰", "思远", "家乐", "振宇",
    "梓涵", "一鸣", "宏伟", "国栋", "立新", "海涛", "文博", "晓峰", "子轩", "昊天", "锦程", "泽宇",
    "志鹏", "佳豪", "俊熙", "承泽", "尔克", "若愚", "一帆", "嘉诚", "瑞麟", "奕辰", "铭轩", "鹏飞"};

const Pool kEuropeanFirst{
    "James", "Oliver", "Harry", "Jack", "Thomas", "Lucas", "Luca", "Marco", "Matteo", "Alessandro",
    "Lorenzo", "Pablo", "Sergio", "Álvaro", "José", "Jesús", "Raúl", "Iñaki", "João", "Gonçalo",
    "Rúben", "André", "Bernardo", "Théo", "Hugo", "Jérôme", "Benoît", "François", "Loïc", "Kylian",
    "Antoine", "Lukas", "Jürgen", "Jörg", "Florian", "Timo", "Kai", "Niklas", "Søren", "Rasmus",
    "Mikkel", "Björn", "Åke", "Erik", "Zlatan", "Luka", "Ivan", "Mateo", "Dušan", "Nemanja", "Jakub",
    "Tomáš", "Wojciech", "Łukasz", "Piotr", "Dániel", "Ádám", "Kevin", "Virgil", "Frenkie",
    "Matthijs", "Joško", "İlkay", "Çağlar", "Hakan", "Arda", "Kerem", "Declan", "Bukayo", "Phil",
    "Mason", "Reece", "Gianluigi", "Federico", "Nicolò", "Sandro", "Dani", "Íñigo", "Rodrigo", "Nuno"};

const Pool kEuropeanSurnames{
    "Smith", "Johnson", "Walker", "Kane", "Foden", "Rice", "Saka", "Stones", "Mount", "Shaw",
    "García", "Fernández", "González", "Rodríguez", "López", "Martínez", "Sánchez", "Pérez", "Gómez",
    "Muñoz", "Álvarez", "Silva", "Santos", "Ferreira", "Gonçalves", "Simões", "Araújo", "Costa",
    "Rossi", "Russo", "Bianchi", "Romano", "Colombo", "Ricci", "Marino", "Esposito", "Barella",
    "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz",
    "Hoffmann", "Schröder", "Köhler", "Martin", "Bernard", "Dubois", "Robert", "Richard", "Petit",
    "Durand", "Lefèvre", "Mbappé", "Giroud", "Griezmann", "Kanté", "Jensen", "Nielsen", "Hansen",
    "Pedersen", "Andersen", "Eriksen", "Larsson", "Lindqvist", "Ødegaard", "Haaland", "Modrić",
    "Perišić", "Kovačić", "Gvardiol", "Vlahović", "Tadić", "Milinković-Savić", "Lewandowski",
    "Szczęsny", "Zieliński", "Dvořák", "Novák", "Černý", "Szoboszlai", "de Jong", "van Dijk",
    "de Ligt", "Gündoğan", "Çalhanoğlu", "Yılmaz", "Demir", "Öztürk", "O'Brien", "MacAllister"};

// Drawn as common names, and only for persons whose nation id is in kSingleNameNations.
const Pool kSingleNames{
    "Pepe", "Casemiro", "Fabinho", "Neymar Jr", "Rodrygo", "Vinícius Júnior", "Marquinhos", "Alisson",
    "Ederson", "Richarlison", "Raphinha", "Gabriel Jesus", "Éder Militão", "Danilo", "Fred", "Antony",
    "Otávio", "Jorginho", "Thiago", "Koke", "Isco", "Rodri", "Gavi", "Pedri", "Nacho", "Joselu"};

// buildWorld gives entry 0 to every Chinese person and draws the others from entries 1 onward, so
// the order here fixes who gets which nation id.
const Pool kNations{
    "中国", "英格兰", "西班牙", "德国", "法国", "意大利", "巴西", "阿根廷", "葡萄牙", "荷兰",
    "比利时", "克罗地亚", "塞尔维亚", "丹麦", "瑞典", "挪威", "波兰", "捷克", "奥地利", "瑞士",
    "苏格兰", "威尔士", "爱尔兰共和国", "日本", "韩国", "澳大利亚", "美国", "墨西哥", "乌拉圭",
    "哥伦比亚", "智利", "尼日利亚", "塞内加尔", "喀麦隆", "加纳", "科特迪瓦", "摩洛哥", "土耳其",
    "波斯尼亚和黑塞哥维那", "特立尼达和多巴哥"};
// Nation ids whose people carry the single names above (Brazil, Portugal, Spain).
constexpr std::array<int, 3> kSingleNameNations{6, 8, 2};

// A club's place in this pool is its club id; persons get a clubId from the range 0 to the pool
// size minus one.
const Pool kClubs{
    "上海海港", "山东泰山", "北京国安", "成都蓉城", "武汉三镇", "浙江队", "天津津门虎", "河南队",
    "长春亚泰", "沧州雄狮", "青岛海牛", "深圳队", "梅州客家", "大连人", "南通支云", "广州队",
    "上海申花", "重庆铜梁龙", "云南玉昆", "石家庄功夫", "曼城", "阿森纳", "利物浦", "切尔西", "曼联",
    "托特纳姆热刺", "纽卡斯尔联", "阿斯顿维拉", "布莱顿", "西汉姆联", "皇家马德里", "巴塞罗那",
    "马德里竞技", "皇家社会", "比利亚雷亚尔", "塞维利亚", "拜仁慕尼黑", "多特蒙德", "RB莱比锡",
    "勒沃库森", "法兰克福", "巴黎圣日耳曼", "马赛", "摩纳哥", "里昂", "国际米兰", "AC米兰",
    "尤文图斯", "那不勒斯", "罗马", "拉齐奥", "本菲卡", "波尔图", "葡萄牙体育", "阿贾克斯",
    "PSV埃因霍温", "费耶诺德", "凯尔特人", "Atlético Mineiro", "São Paulo FC"};

struct CompetitionName
{
    // Copied into a Competition's first, second and third texts.
    const char *name, *shortName, *code;
};
// Used in turn: competition i takes entry i modulo 12, so a config asking for more than 12 goes
// round the table again.
const std::array<CompetitionName, 12> kCompetitions{{
    {"中国足球协会超级联赛", "中超", "CSL"}, {"中国足球协会甲级联赛", "中甲", "CL1"},
    {"中国足协杯", "足协杯", "CFA"}, {"英格兰超级联赛", "英超", "EPL"}, {"西班牙甲级联赛", "西甲", "LLG"},
    {"德国甲级联赛", "德甲", "BUN"}, {"意大利甲级联赛", "意甲", "SEA"}, {"法国甲级联赛", "法甲", "L1F"},
    {"欧洲冠军联赛", "欧冠", "UCL"}, {"欧洲联赛", "欧联", "UEL"}, {"亚洲冠军联赛", "亚冠", "ACL"},
    {"世界杯", "世界杯", "WC"}}};

// Used only to turn a drawn age into a birth year; the recipe's own date is set through dateYears
// and dateDays.
constexpr int kGameYear = 2023;         // dateYears 1, dateDays 200: 20 July 2023
constexpr int kGameDayOfYear = 200;

// Filler bytes that close a club or nation record, with a length drawn by rng.range(0, maxLength);
// a maxLength of 0 gives an empty trailer.
QByteArray trailerBytes(Rng &rng, int maxLength)
{
    // Bytes 0x80..0xFF: no i32 inside them is a small positive number and no u16 a small id, so
    // neither resync search can match before the next record really starts.
    QByteArray t(rng.range(0, maxLength), Qt::Uninitialized);
    for (char &c : t)
        c = char(0x80 | rng.range(0, 127));
    return t;
}

// The name table and the three index tables, built from pools of texts per kind. The table is
// stored in a shuffled order so that every name goes through its index table.
class NameBook
{
public:
    // Each distinct text is stored once and numbered in the order it first arrives, so adding a
    // text already present returns its old number and changes nothing.
    int add(QByteArray text)
    {
        auto it = m_index.constFind(text);
        if (it != m_index.cend())
            return *it;
        const int i = int(m_texts.size());
        m_index.insert(text, i);
        m_texts.push_back(std::move(text));
        return i;
    }
    // Each kind keeps its own ids, counted from 0, so one text can hold a first-name id and a
    // second-name id while sitting in the table once.
    int first(const QByteArray &t) { return idOf(t, m_first, m_firstIds); }
    int second(const QByteArray &t) { return idOf(t, m_second, m_secondIds); }
    int common(const QByteArray &t) { return idOf(t, m_common, m_commonIds); }

    // The text numbers are shuffled into table places, and placeOf is the inverse of that order.
    // With texts A, B, C and order [2, 0, 1], the table reads C, A, B and placeOf gives A 1, B 2,
    // C 0, so an index entry for B holds 2. Texts added after this call are not in the table, so
    // it must follow the last name.
    void fill(SaveRecipe &desc, Rng &rng) const
    {
        std::vector<int> order(m_texts.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        rng.shuffle(order);                         // order[place] = text number
        std::vector<qint32> placeOf(order.size());
        desc.names.reserve(qsizetype(order.size()));
        for (size_t place = 0; place < order.size(); ++place) {
            placeOf[size_t(order[place])] = qint32(place);
            desc.names.push_back(m_texts[size_t(order[place])]);
        }
        auto map = [&](const std::vector<int> &ids, QList<qint32> &out) {
            out.reserve(qsizetype(ids.size()));
            for (int t : ids)
                out.push_back(placeOf[size_t(t)]);
        };
        map(m_first, desc.firstNameIndex);
        map(m_second, desc.secondNameIndex);
        map(m_common, desc.commonNameIndex);
    }

private:
    // Adds the text to the book if needed, then gives it the next id of this kind unless it
    // already has one; ids[id] is the text number and idOfText maps back.
    int idOf(const QByteArray &t, std::vector<int> &ids, QHash<int, int> &idOfText)
    {
        const int text = add(t);
        auto it = idOfText.constFind(text);
        if (it != idOfText.cend())
            return *it;
        const int id = int(ids.size());
        ids.push_back(text);
        idOfText.insert(text, id);
        return id;
    }

    // Text number to bytes, in the order first added; m_index maps bytes back to that number.
    std::vector<QByteArray> m_texts;
    QHash<QByteArray, int> m_index;
    // Per kind, id to text number; the matching hash maps text number to id.
    std::vector<int> m_first, m_second, m_common;
    QHash<int, int> m_firstIds, m_secondIds, m_commonIds;
};

struct WorldConfig
{
    int persons = 0, players = 0;
    Pool clubs, nations;
    Pool chineseSurnames, chineseGiven, europeanFirst, europeanSurnames, singleNames;
    int competitions = 0;
    int clubTrailerMax = 0, nationTrailerMax = 0;
    // The chance that a person is drawn as Chinese; only while the config has at least one nation.
    double chineseShare = 0.45;
    quint64 seed = 1;
};

// Persons go first, because every name they take must be in the book before fill turns it into
// tables. The clubs, competitions and nations follow, each drawing from the same Rng, so
// reordering any step changes every value drawn after it.
SaveRecipe buildWorld(const WorldConfig &cfg)
{
    Rng rng(cfg.seed);
    SaveRecipe desc;
    desc.managerFirst = "明";
    desc.managerSecond = "李";
    desc.dateYears = 1;
    desc.dateDays = quint16(kGameDayOfYear);
    NameBook book;
    book.add(QByteArray());   // an empty name-table entry, referenced by no index table

    // Persons: a random subset of them are players, and the player blocks are stored in another
    // random order, so the person-to-player link is exercised.
    const int players = std::max(0, cfg.players);
    // Negative counts are treated as 0.
    const int persons = std::max(0, cfg.persons);
    std::vector<int> isPlayerAt(size_t(persons), -1);
    std::vector<int> playerSlots(static_cast<size_t>(players));
    {
        // order is a shuffled list of persons and playerSlots a shuffled list of player blocks.
        // The first min(players, persons) persons in order get those slots in turn. With 5
        // persons, 3 players, order [3, 0, 4, 1, 2] and slots [2, 0, 1], person 3 gets block 2,
        // person 0 block 0, person 4 block 1, and persons 1 and 2 keep -1.
        std::vector<int> order(static_cast<size_t>(persons));
        for (int i = 0; i < persons; ++i)
            order[size_t(i)] = i;
        rng.shuffle(order);
        for (int i = 0; i < players; ++i)
            playerSlots[size_t(i)] = i;
        rng.shuffle(playerSlots);
        for (int k = 0; k < std::min(players, persons); ++k)
            isPlayerAt[size_t(order[size_t(k)])] = playerSlots[size_t(k)];
    }
    desc.persons.resize(size_t(persons));
    desc.players.resize(size_t(players));

    const int nationCount = int(cfg.nations.size());
    const int clubCount = int(cfg.clubs.size());
    // Each person's uid grows by rng.range(1, 40) over the last one, so uids climb in person
    // order.
    qint32 uid = 1000000;
    for (int i = 0; i < persons; ++i) {
        Person &p = desc.persons[size_t(i)];
        const int playerIndex = isPlayerAt[size_t(i)];
        uid += rng.range(1, 40);
        p.uid(uid);

        const bool chinese = nationCount > 0 && rng.chance(cfg.chineseShare);
        // With fewer than two nations there is nothing past entry 0 to draw, so every person gets
        // nation 0.
        const int nation = chinese || nationCount < 2 ? 0 : rng.range(1, nationCount - 1);
        p.nationId(quint16(nation));
        if (chinese) {
            const QByteArray &surname = rng.pick(cfg.chineseSurnames);
            const QByteArray &given = rng.pick(cfg.chineseGiven);
            p.firstNameId(book.first(given)).secondNameId(book.second(surname));
            // Written family name first, without a space ("林一帆"), as Chinese names are: the
            // common name, always. The draw that once left a tenth without one stays, so that
            // everything drawn after it comes out as before.
            (void)rng.chance(0.9);
            p.commonNameId(book.common(surname + given));
        } else {
            p.firstNameId(book.first(rng.pick(cfg.europeanFirst)))
                .secondNameId(book.second(rng.pick(cfg.europeanSurnames)));
            // The single-name nations are matched by id, so they reach whichever nations sit at
            // those places in cfg.nations.
            const bool singleNation = std::find(kSingleNameNations.begin(), kSingleNameNations.end(), nation)
                                      != kSingleNameNations.end();
            if (singleNation && rng.chance(0.25))
                p.commonNameId(book.common(rng.pick(cfg.singleNames)));
        }

        // Players are drawn from 16 to 38 years old, other persons from 28 to 70.
        const int age = playerIndex >= 0 ? rng.range(16, 38) : rng.range(28, 70);
        // Whole years at the game date (day 200 of 2023) come out as `age`: the birthday lies
        // at least five days away from the game date's day of the year.
        int day = rng.range(0, 354);
        // Days drawn from kGameDayOfYear - 5 upward are moved 11 on. A draw of 194 stays 194, the
        // birthday has passed, and the year is kGameYear - age. A draw of 195 becomes 206, which
        // lies after day 200, so the year is kGameYear - age - 1.
        day += day >= kGameDayOfYear - 5 ? 11 : 0;
        p.birth(quint16(kGameYear - age - (day > kGameDayOfYear ? 1 : 0)), quint16(day));
        // Without clubs everyone is free; otherwise players are free with chance 0.08 and other
        // persons with 0.3, and a free person gets clubId -1.
        const bool free = clubCount == 0 || rng.chance(playerIndex >= 0 ? 0.08 : 0.3);
        p.clubId(free ? -1 : rng.range(0, clubCount - 1));
        p.personality(makePersonality(rng));
        p.playerIndex(playerIndex);
        if (rng.chance(0.2))
            p.tailTriples = quint8(rng.range(1, 4));
        if (rng.chance(0.3))
            p.tailEights = quint16(rng.range(1, 3));
        // The person draws its player block here, with the same age, so the block stays consistent
        // with the person's birth.
        if (playerIndex >= 0)
            desc.players[size_t(playerIndex)] = makePlayer(rng, age);
    }
    // Players that no person names still look like players.
    for (int k = std::min(players, persons); k < players; ++k)
        desc.players[size_t(playerSlots[size_t(k)])] = makePlayer(rng, rng.range(16, 38));
    // Every person name is in the book by now.
    book.fill(desc, rng);

    desc.unknownCounts = {12, 30, 5, 8, 3};
    desc.threeStrings = {{"主教练", "Head Coach", "HC"}, {"助理教练", "Assistant", "AC"},
                         {"守门员教练", "GK Coach", "GKC"}, {"球探", "Scout", "SC"}};

    desc.clubs.reserve(size_t(clubCount));
    for (int i = 0; i < clubCount; ++i) {
        Club c;
        c.name = cfg.clubs[size_t(i)];
        // Cut as a QString, so the first four characters stay whole even where a character takes
        // several UTF-8 bytes; an empty club name gets "C".
        c.second = QString::fromUtf8(c.name).left(4).toUtf8();
        if (c.second.isEmpty())
            c.second = "C";
        // Two letters come from the club's index and one is random: club 27 gives 'B', 'B' and a
        // random letter.
        c.third = QByteArray(1, char('A' + i % 26)) + char('A' + (i / 26) % 26) + char('A' + rng.range(0, 25));
        c.fourth = rng.chance(0.5) ? QByteArray() : QByteArray("FC");
        c.trailer = trailerBytes(rng, cfg.clubTrailerMax);
        desc.clubs.push_back(std::move(c));
    }

    for (int i = 0; i < cfg.competitions; ++i) {
        Competition c;
        // Past the table, the long name gets a round number: competition 13 takes entry 1 and
        // becomes its name plus " 2", as 13 / 12 + 1 = 2.
        const CompetitionName &n = kCompetitions[size_t(i) % kCompetitions.size()];
        c.first = n.name;
        c.second = n.shortName;
        c.third = n.code;
        if (i >= int(kCompetitions.size()))
            c.first += ' ' + QByteArray::number(i / int(kCompetitions.size()) + 1);
        c.m = rng.range(0, 20);
        desc.competitions.push_back(std::move(c));
    }

    desc.nations.reserve(size_t(nationCount));
    for (int i = 0; i < nationCount; ++i) {
        Nation n;
        n.name = cfg.nations[size_t(i)];
        // The first two characters of the name, or "N" when it is empty; the third text is the
        // nation's index in decimal.
        n.second = QString::fromUtf8(n.name).left(2).toUtf8();
        if (n.second.isEmpty())
            n.second = "N";
        n.third = QByteArray::number(i);
        n.trailer = trailerBytes(rng, cfg.nationTrailerMax);
        desc.nations.push_back(std::move(n));
    }

    // Unparsed data between the nations and the anchor, longer than the nation resync window so
    // a chance match after the last nation could not carry the walk past the anchor.
    desc.beforeAnchor = QByteArray(640, Qt::Uninitialized);
    for (char &c : desc.beforeAnchor)
        c = char(0x80 | rng.range(0, 127));
    return desc;
}

// A name made of syllables picked by the digits of k; collisions are removed by the caller.
QByteArray syllableName(quint64 k, const std::vector<const char *> &syllables, int minParts)
{
    QString s;
    const quint64 b = syllables.size();
    int parts = 0;
    do {
        s += QString::fromUtf8(syllables[size_t(k % b)]);
        k /= b;
        ++parts;
    } while (k > 0 || parts < minParts);
    s[0] = s[0].toUpper();
    return s.toUtf8();
}

Pool uniqueNames(Rng &rng, int count, const std::function<QByteArray(quint64)> &make)
{
    Pool out;
    out.reserve(size_t(count));
    QSet<QByteArray> seen;
    seen.reserve(count);
    // k starts somewhere below 1000 and moves on by 1 to 3 each turn; the loop only stops at count
    // distinct names, so make must be able to give that many. A count of 0 or less returns an
    // empty pool.
    for (quint64 k = rng.next() % 1000; int(out.size()) < count; k += 1 + rng.next() % 3) {
        QByteArray n = make(k);
        if (!seen.contains(n)) {
            seen.insert(n);
            out.push_back(std::move(n));
        }
    }
    return out;
}

// Thirty syllables, so syllableName reads k in base 30.
const std::vector<const char *> kLatinSyllables{
    "ka", "lo", "ma", "ri", "ne", "to", "sa", "vi", "an", "el", "or", "us", "ber", "tin", "gar", "dé",
    "ño", "ça", "mi", "ro", "len", "son", "ko", "vić", "ski", "ø", "ü", "da", "fe", "hu"};
// Sixty-four characters, so the names built from them read k in base 64.
const std::vector<const char *> kHanzi{
    "伟", "磊", "强", "军", "勇", "杰", "涛", "斌", "超", "明", "刚", "平", "辉", "鹏", "华", "飞",
    "鑫", "波", "宁", "浩", "凯", "帅", "宇", "俊", "亮", "健", "晨", "阳", "博", "文", "志", "建",
    "晓", "东", "子", "豪", "然", "轩", "天", "嘉", "哲", "思", "远", "家", "乐", "振", "梓", "涵",
    "一", "鸣", "宏", "国", "栋", "立", "新", "海", "峰", "昊", "锦", "程", "泽", "佳", "熙", "承"};

} // namespace

// The fixed pools, 6000 persons of whom 3000 are players, and seed 2023, so each call builds the
// same world.
SaveRecipe demoRecipe()
{
    WorldConfig cfg;
    cfg.persons = 6000;
    cfg.players = 3000;
    cfg.clubs = kClubs;
    cfg.nations = kNations;
    cfg.chineseSurnames = kChineseSurnames;
    cfg.chineseGiven = kChineseGiven;
    cfg.europeanFirst = kEuropeanFirst;
    cfg.europeanSurnames = kEuropeanSurnames;
    cfg.singleNames = kSingleNames;
    cfg.competitions = 12;
    cfg.clubTrailerMax = 400;
    cfg.nationTrailerMax = 200;
    cfg.seed = 2023;
    return buildWorld(cfg);
}

SaveRecipe largeRecipe(int persons, int players, quint32 seed)
{
    // A separate Rng for the generated pools, so the pools depend on the seed without taking draws
    // from the world's own Rng.
    Rng rng(quint64(seed) ^ 0xC0FFEEull);
    WorldConfig cfg;
    cfg.persons = persons;
    cfg.players = players;
    cfg.seed = seed;
    cfg.competitions = 320;
    cfg.clubTrailerMax = 600;
    cfg.nationTrailerMax = 300;
    // About 60,000 distinct names in all: the pools below plus the common names the Chinese
    // persons form from them.
    cfg.chineseSurnames = kChineseSurnames;
    // One character per base-64 digit of k.
    cfg.chineseGiven = uniqueNames(rng, 600, [](quint64 k) {
        QByteArray s;
        do { s += kHanzi[size_t(k % kHanzi.size())]; k /= kHanzi.size(); } while (k > 0);
        return s;
    });
    cfg.europeanFirst = uniqueNames(rng, 9000, [](quint64 k) { return syllableName(k, kLatinSyllables, 2); });
    // k is scaled and shifted before it is spelled, so surnames do not follow the same sequence as
    // first names.
    cfg.europeanSurnames = uniqueNames(rng, 14000, [](quint64 k) {
        return syllableName(k * 7919 + 13, kLatinSyllables, 3);
    });
    cfg.singleNames = uniqueNames(rng, 2000, [](quint64 k) { return syllableName(k * 31 + 5, kLatinSyllables, 2) + "inho"; });
    const std::vector<const char *> clubSuffixes{" FC", " United", " City", " SC", "队", "竞技", " Athletic", "俱乐部"};
    // Neighbouring k share a stem and differ in suffix: k / 8 + 40 picks the stem and k % 8 the
    // suffix.
    cfg.clubs = uniqueNames(rng, 5000, [&](quint64 k) {
        return syllableName(k / clubSuffixes.size() + 40, kLatinSyllables, 2) + clubSuffixes[k % clubSuffixes.size()];
    });
    cfg.nations = uniqueNames(rng, 250, [](quint64 k) {
        QByteArray s;
        do { s += kHanzi[size_t(k % kHanzi.size())]; k /= kHanzi.size(); } while (k > 0);
        return s + "国";
    });
    // Entry 0 is the nation buildWorld gives to every Chinese person.
    cfg.nations.front() = "中国";
    return buildWorld(cfg);
}

} // namespace kestrel::savegen
