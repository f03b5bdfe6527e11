#include "Schema.h"

namespace kestrel {

const std::array<FieldDef, kFieldCount> &playerFields()
{
    static const std::array<FieldDef, kFieldCount> fields = [] {
        std::array<FieldDef, kFieldCount> f;
        int i = 0;
        auto add = [&](const char *name, FieldType type, int size = 0) {
            f[i] = FieldDef{QString::fromUtf8(name), type, size, i == 0};
            ++i;
        };
        add("UID", FieldType::Integer);
        add("Name", FieldType::Text, 24);
        add("Nation", FieldType::Text, 10);
        add("Brithday", FieldType::DateTime);
        add("Age", FieldType::Integer);
        add("Club", FieldType::Text, 40);
        add("Position", FieldType::Text, 48);
        add("CA", FieldType::Integer);
        add("PA", FieldType::Integer);
        for (const char *name : {"适应", "雄心", "决心", "忠诚", "承压", "职业", "体育", "脾气",
                                 "传中", "带球", "抢断", "射门", "远射", "头球", "弹跳", "传球",
                                 "决断", "团队", "速度", "强壮", "体能", "技术", "稳定", "侵略",
                                 "大赛", "伤病", "领导", "多样", "死球", "点球", "视野", "跑位",
                                 "站位", "工投", "才华", "手型", "大脚", "灵活", "高空", "反应",
                                 "交流", "手球", "GK", "SW", "DL", "DC", "DR", "DM", "ML", "MC",
                                 "MR", "FL", "AM", "FR", "ST", "WL", "WR", "LFoot", "RFoot"})
            add(name, FieldType::Byte);
        add("球员信息", FieldType::Text, 8);
        add("球员属性", FieldType::Text, 8);
        Q_ASSERT(i == kFieldCount);
        return f;
    }();
    return fields;
}

const std::array<QString, 15> &positionNames()
{
    static const std::array<QString, 15> names{
        QStringLiteral("GK"), QStringLiteral("SW"), QStringLiteral("DL"), QStringLiteral("DC"),
        QStringLiteral("DR"), QStringLiteral("DM"), QStringLiteral("ML"), QStringLiteral("MC"),
        QStringLiteral("MR"), QStringLiteral("FL"), QStringLiteral("AM"), QStringLiteral("FR"),
        QStringLiteral("ST"), QStringLiteral("WL"), QStringLiteral("WR")};
    return names;
}

} // namespace kestrel
