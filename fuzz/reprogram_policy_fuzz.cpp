// libFuzzer target: the ECU package descriptor reader over arbitrary bytes.
// A refused descriptor must leave the records untouched; an accepted one
// holds only AutoStart codes of the field's range (a negative code would run
// on arrival and at every start-up) and, written back out as canonical XML,
// must read back to the same records.
#include "ecuReprogram/reprogrampolicy.h"

#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameMenus(const QMap<int, ReprogMenuItem>& a, const QMap<int, ReprogMenuItem>& b)
{
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const ReprogMenuItem& other = b.value(it.key());
        if (it->name != other.name || it->kind != other.kind || it->autoStart != other.autoStart)
            return false;
    }
    return true;
}

bool sameInfo(const ReprogInfo& a, const ReprogInfo& b)
{
    return a.name == b.name && a.version == b.version && a.date == b.date && a.protocol == b.protocol &&
           a.canChannel == b.canChannel && a.serverFileId == b.serverFileId && a.source == b.source &&
           a.hasHistory == b.hasHistory && a.no == b.no && sameMenus(a.menus, b.menus);
}

QByteArray canonical(const ReprogInfo& info)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartElement(QStringLiteral("ReprogramPolicy"));
    writer.writeTextElement(QStringLiteral("Name"), info.name);
    writer.writeTextElement(QStringLiteral("Version"), info.version);
    writer.writeTextElement(QStringLiteral("Date"), info.date);
    writer.writeTextElement(QStringLiteral("Protocol"), info.protocol);
    writer.writeTextElement(QStringLiteral("CanChannel"), info.canChannel);
    for (auto it = info.menus.constBegin(); it != info.menus.constEnd(); ++it) {
        writer.writeStartElement(QStringLiteral("Menu"));
        if (it.key() != kReprogMenuWithoutId)
            writer.writeTextElement(QStringLiteral("ID"), QString::number(it.key()));
        writer.writeTextElement(QStringLiteral("Name"), it->name);
        if (it->kind == REPROG_MENU_AREA)
            writer.writeEmptyElement(QStringLiteral("AreaNumber"));
        else if (it->kind == REPROG_MENU_FUNCTION)
            writer.writeEmptyElement(QStringLiteral("FunctionNumber"));
        writer.writeTextElement(QStringLiteral("AutoStart"), QString::number(it->autoStart, 16));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return out;
}

bool hasCarriageReturn(const ReprogInfo& info)
{
    const QChar cr(u'\r');
    bool found = info.name.contains(cr) || info.version.contains(cr) || info.date.contains(cr) ||
                 info.protocol.contains(cr) || info.canChannel.contains(cr);
    for (const ReprogMenuItem& menu : info.menus)
        found = found || menu.name.contains(cr);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ReprogInfo before;
    before.name = QStringLiteral("kept");
    before.menus.insert(5, ReprogMenuItem{QStringLiteral("kept"), REPROG_MENU_AREA, 3});
    ReprogInfo info = before;
    QString error;
    if (!ReprogramPolicy::parseText(bytes, &info, &info.menus, &error)) {
        if (!sameInfo(info, before) || error.isEmpty())
            std::abort();
        return 0;
    }
    for (const ReprogMenuItem& menu : info.menus)
        if (menu.autoStart < 0 || menu.autoStart > ReprogramPolicy::kMaxAutoStart)
            std::abort();
    // A menu without an ID keeps -1; a text ID that is not a number reads 0.
    // The canonical form writes -1 by leaving ID out, so both read back alike.
    if (hasCarriageReturn(info))
        return 0;  // XML turns a literal carriage return into a line feed
    ReprogInfo again;
    if (!ReprogramPolicy::parseText(canonical(info), &again, &again.menus, &error))
        std::abort();
    again.no = info.no;
    again.serverFileId = info.serverFileId;
    again.source = info.source;
    again.hasHistory = info.hasHistory;
    if (!sameInfo(info, again))
        std::abort();
    return 0;
}
