#include "FieldLabels.h"

#include "Schema.h"

#include <QHash>
#include <algorithm>

namespace kestrel {

namespace {

// Field name -> Chinese name. The personality ratings, the attributes and the two record offsets
// are named in Chinese already and stand for themselves.
const QHash<QString, QString> &chineseNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        const char *const pairs[][2] = {
            // the player table
            {"UID", "唯一编号"}, {"Name", "姓名"}, {"Nation", "国籍"}, {"Brithday", "生日"}, {"Age", "年龄"},
            {"Club", "俱乐部"}, {"Position", "位置"}, {"CA", "当前能力"}, {"PA", "潜在能力"},
            {"GK", "门将"}, {"SW", "清道夫"}, {"DL", "左后卫"}, {"DC", "中后卫"}, {"DR", "右后卫"},
            {"DM", "后腰"}, {"ML", "左前卫"}, {"MC", "中前卫"}, {"MR", "右前卫"}, {"FL", "左攻击中场"},
            {"AM", "前腰"}, {"FR", "右攻击中场"}, {"ST", "前锋"}, {"WL", "左翼卫"}, {"WR", "右翼卫"},
            {"LFoot", "左脚"}, {"RFoot", "右脚"},
            // the progress table
            {"Status", "状态"}, {"Club0", "旧存档俱乐部"},
            // the similarity search
            {"Distance", "距离"}, {"Similarity", "相似度"}, {"Above", "高于他"}, {"Below", "低于他"},
            // the best eleven
            {"Slot", "阵型位置"}, {"Rating", "评分"}, {"Score", "得分"},
            // the clubs table
            {"Players", "球员数"}, {"MeanAge", "平均年龄"}, {"MeanCA", "平均当前能力"}, {"Eleven", "最佳阵容总分"},
            {"BestU21", "最佳U21球员"}, {"BestU21PA", "最佳U21球员潜在能力"},
            // the history of a career
            {"Date", "游戏日期"}, {"First", "首次出现"}, {"Last", "最后出现"}, {"Seasons", "赛季数"},
            {"Clubs", "俱乐部数"}, {"CA_First", "首次当前能力"}, {"CA_Last", "最后当前能力"},
            {"PA_Last", "最后潜在能力"},
        };
        for (const auto &pair : pairs)
            n.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        for (const char *own : {"适应", "雄心", "决心", "忠诚", "承压", "职业", "体育", "脾气", "传中", "带球",
                                "抢断", "射门", "远射", "头球", "弹跳", "传球", "决断", "团队", "速度", "强壮",
                                "体能", "技术", "稳定", "侵略", "大赛", "伤病", "领导", "多样", "死球", "点球",
                                "视野", "跑位", "站位", "工投", "才华", "手型", "大脚", "灵活", "高空", "反应",
                                "交流", "手球", "球员信息", "球员属性"})
            n.insert(QString::fromUtf8(own), QString::fromUtf8(own));
        return n;
    }();
    return names;
}

bool isPlayerField(QStringView name)
{
    const auto &fields = playerFields();
    return std::any_of(fields.begin(), fields.end(), [name](const FieldDef &f) { return f.name == name; });
}

} // namespace

QString fieldChineseName(QStringView name)
{
    const QHash<QString, QString> &names = chineseNames();
    if (auto it = names.constFind(name.toString()); it != names.cend())
        return *it;
    // A progress table's earlier value (<name>0) and change (d<name>) of a player field.
    if (name.size() > 1 && name.endsWith(u'0') && isPlayerField(name.chopped(1)))
        return QStringLiteral("旧存档%1").arg(names.value(name.chopped(1).toString()));
    if (name.size() > 1 && name.startsWith(u'd') && isPlayerField(name.mid(1)))
        return QStringLiteral("%1变化").arg(names.value(name.mid(1).toString()));
    return {};
}

FieldLabel fieldLabel(QStringView name)
{
    return {name.toString(), fieldChineseName(name)};
}

} // namespace kestrel
