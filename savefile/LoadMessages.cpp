#include "LoadMessages.h"

#include <QRegularExpression>

namespace kestrel {

namespace {

// Where in the file a load stopped, from the reader's own words: every reason it gives starts
// with what was being read ("person 12: tail count n: ...", "club count ...").
enum class Section {
    Unknown, Header, NameTable, People, Players, UnknownSections, ThreeStrings, Clubs,
    Competitions, Nations, ManagerAnchor, IndexTables
};

Section sectionOf(const QString &reason)
{
    struct Prefix { const char *text; Section section; };
    static const Prefix prefixes[] = {
        {"header", Section::Header},           {"game date", Section::Header},
        {"name ", Section::NameTable},         {"person", Section::People},
        {"player", Section::Players},          {"unknown section", Section::UnknownSections},
        {"three-string", Section::ThreeStrings}, {"club", Section::Clubs},
        {"competition", Section::Competitions}, {"nation", Section::Nations},
        {"manager anchor", Section::ManagerAnchor}, {"second-name index", Section::IndexTables},
        {"first-name index", Section::IndexTables}, {"common-name index", Section::IndexTables},
    };
    for (const Prefix &p : prefixes)
        if (reason.startsWith(QLatin1String(p.text)))
            return p.section;
    return Section::Unknown;
}

QString sectionName(Section section, MessageLanguage language)
{
    const bool zh = language == MessageLanguage::Chinese;
    switch (section) {
    case Section::Header: return zh ? QStringLiteral("文件头") : QStringLiteral("the header");
    case Section::NameTable: return zh ? QStringLiteral("名字表") : QStringLiteral("the name table");
    case Section::People: return zh ? QStringLiteral("人员部分") : QStringLiteral("the person section");
    case Section::Players: return zh ? QStringLiteral("球员部分") : QStringLiteral("the player section");
    case Section::UnknownSections:
        return zh ? QStringLiteral("球员之后的未知部分") : QStringLiteral("the unknown sections after the players");
    case Section::ThreeStrings: return zh ? QStringLiteral("三字符串部分") : QStringLiteral("the three-string section");
    case Section::Clubs: return zh ? QStringLiteral("球队部分") : QStringLiteral("the club section");
    case Section::Competitions: return zh ? QStringLiteral("比赛部分") : QStringLiteral("the competition section");
    case Section::Nations: return zh ? QStringLiteral("国家部分") : QStringLiteral("the nation section");
    case Section::ManagerAnchor:
        return zh ? QStringLiteral("经理名字之前的部分") : QStringLiteral("the part before the manager's names");
    case Section::IndexTables: return zh ? QStringLiteral("名字索引表") : QStringLiteral("the name-index tables");
    case Section::Unknown: break;
    }
    return zh ? QStringLiteral("未知位置") : QStringLiteral("an unknown place");
}

// The file size the reader reports with a read past the end ("... (size 300)"), or -1.
qint64 reportedSize(const QString &reason)
{
    static const QRegularExpression size(QStringLiteral("past the end of the file \\(size (\\d+)\\)"));
    const QRegularExpressionMatch m = size.match(reason);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// A read past the end, or a count whose records need more bytes than are left but could fit in a
// save (under 2 GiB): the file stops where a save would go on.
bool readPastEnd(const QString &reason)
{
    if (reason.contains(QLatin1String("past the end of the file")))
        return true;
    static const QRegularExpression count(QStringLiteral("that many records take at least (\\d+) bytes"));
    const QRegularExpressionMatch m = count.match(reason);
    return m.hasMatch() && m.captured(1).toLongLong() < (qint64(1) << 31);
}

QString hexOffset(qint64 offset)
{
    return (offset < 0 ? QStringLiteral("-0x") : QStringLiteral("0x"))
        + QString::number(offset < 0 ? -offset : offset, 16).toUpper();
}

} // namespace

LoadFailureText describeLoadFailure(const SaveError &error, MessageLanguage language)
{
    const bool zh = language == MessageLanguage::Chinese;
    const QString reason = error.what_();
    const Section section = sectionOf(reason);
    const QString where = sectionName(section, language);

    LoadFailureText text;
    // The technical half: the reader's own words, with offset and section, for a bug report.
    text.detail = zh ? QStringLiteral("偏移 %1（%2）：%3").arg(hexOffset(error.offset()), where, reason)
                     : QStringLiteral("at offset %1 (%2): %3").arg(hexOffset(error.offset()), where, reason);

    if (dynamic_cast<const SaveFileError *>(&error)) {
        text.summary = zh ? QStringLiteral("无法读取该文件") : QStringLiteral("the file could not be read");
        text.detail = reason;
        return text;
    }
    if (reason.contains(QLatin1String("2 GiB or more"))) {
        text.summary = zh ? QStringLiteral("该文件太大，不是 2023 版的存档")
                          : QStringLiteral("the file is too large to be a save of the 2023 edition");
        return text;
    }
    const qint64 size = reportedSize(reason);
    if (size == 0) {
        text.summary = zh ? QStringLiteral("该文件是空的") : QStringLiteral("the file is empty");
        return text;
    }
    const bool cutShort = readPastEnd(reason);
    // Nonsense (a length out of range, a count no save could hold) in the first sections: the
    // bytes were never a save. A save cut short there is still "cut short".
    const bool early = section == Section::Header || section == Section::Unknown
        || ((section == Section::NameTable || section == Section::People) && !cutShort);
    switch (early ? Section::Header : section) {
    case Section::Header:
        // A file that fails this early is not a save at all (or a fragment too small to tell).
        text.summary = zh ? QStringLiteral("这不是 2023 版的存档文件")
                          : QStringLiteral("not a save file of the 2023 edition");
        if (section == Section::Header && cutShort && size >= 0)
            text.summary += zh ? QStringLiteral("（文件只有 %1 字节）").arg(size)
                               : QStringLiteral(" (the file is only %1 bytes long)").arg(size);
        return text;
    case Section::ManagerAnchor:
        text.summary = zh ? QStringLiteral("在国家部分之后找不到经理的名字：文件被截断或已损坏")
                          : QStringLiteral("the manager's names were not found after the nation section: "
                                           "the file is cut short or damaged there");
        return text;
    default:
        break;
    }
    if (cutShort)
        text.summary = zh ? QStringLiteral("文件在%1被截断").arg(where)
                          : QStringLiteral("the file is cut short in %1").arg(where);
    else
        text.summary = zh ? QStringLiteral("文件在%1已损坏").arg(where)
                          : QStringLiteral("the file is damaged in %1").arg(where);
    return text;
}

} // namespace kestrel
