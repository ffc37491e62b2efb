/*
 * Reads and writes the power load settings kept as an XML file in the application directory. The
 * file holds a root element with one settings element: its attributes are the all-loads row, and
 * it holds one load element per table entry. readLoadSettings fills the table by position and sets
 * a damaged file aside. writeLoadSettings replaces the stored settings inside an existing file and
 * saves it, leaving the root's other children in place.
 */
#include "gui/power/loadsettingsfile.h"

#include "parser/xmlfileio.h"
#include "platform/device_paths.h"
#include "services/damagedfile.h"
#include "services/viewerlog.h"

#include <QDebug>

namespace powerload {

namespace {

using zav::viewer::XmlReadResult;

QString attr(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name));
}

QDomElement settingsElement(const QDomElement& root)
{
    return root.firstChildElement(QLatin1String(kSettingsTag));
}

// One loadSignal into one entry; false when it is skipped.
bool readLoad(const QDomElement& load, int position, PowerLoadSetting& entry)
{
    // Index, id, cycle and on must all be present and non-empty. Nothing is written to the entry
    // before the checks pass, so every false return leaves it untouched.
    const QString index = attr(load, kAttrIndex);
    const QString id = attr(load, kAttrId);
    const QString cycle = attr(load, kAttrCycle);
    const QString on = attr(load, kAttrOn);
    if (index.isEmpty() || id.isEmpty() || cycle.isEmpty() || on.isEmpty())
        return false;
    bool typeOk = false;
    // A missing or non-numeric type reads as 0 rather than skipping the load.
    int type = attr(load, kAttrType).toInt(&typeOk);
    if (!typeOk)
        type = 0;
    bool cycleOk = false;
    const int cycleIndex = cycle.toInt(&cycleOk);
    // Both values must lie in [0, count); a cycle index equal to kPowerCycleCount is already out.
    if (type < 0 || type >= kPowerTypeCount || !cycleOk || cycleIndex < 0 || cycleIndex >= kPowerCycleCount) {
        ZLOG() << kFileName << ": load" << position << "has cycle" << cycle << "and type" << type
               << "outside their ranges; skipped";
        return false;
    }
    // A load that is off stores cycle "0" whatever the file says: on="0" with cycle="3" gives
    // cycle "0".
    entry.cycle = on == QLatin1String("0") ? QStringLiteral("0") : cycle;
    entry.id = id;
    entry.index = index;
    entry.on = on;
    entry.type = type;
    return true;
}

}  // namespace

QString settingsFilePath()
{
    // The file sits directly under the application directory, as appDir + '/' + kFileName.
    return QString::fromStdString(zav::platform::DevicePaths::appDir()) + QLatin1Char('/') + QLatin1String(kFileName);
}

bool createLayoutFile(const QString& path)
{
    // True once an empty document holding only the root element is written.
    if (zav::viewer::createEmptyXmlFile(path, QLatin1String(kRootTag)))
        return true;
    qDebug() << "CWPagePowerManager::createLayoutFile"
             << "file open failed";
    return false;
}

bool readLoadSettings(const QString& path, PowerLoadSettingsTable& table, std::optional<QString>* damagedCopy)
{
    // A damaged file goes aside with the user's settings in it; a fresh
    // document takes its place, or every later save would fail on it.
    const auto setAside = [&] {
        qDebug() << "kivoLoadInfo parse failed";
        // The path is recreated only when the move left a copy. damagedCopy gets the copy's path
        // even when it is empty, so a caller can tell that the move failed.
        const QString copy = zav::viewer::moveDamagedFileAside(path);
        if (!copy.isEmpty())
            createLayoutFile(path);
        if (damagedCopy)
            *damagedCopy = copy;
        return false;
    };
    QDomDocument doc;
    switch (zav::viewer::readXmlDocument(path, &doc)) {
    case XmlReadResult::OpenFailed:
        // An unopenable file is replaced with an empty one, and damagedCopy is left as it was.
        createLayoutFile(path);
        qDebug() << "CWPagePowerManager::LoadSettingXml"
                 << "file read failed.";
        return false;
    case XmlReadResult::ParseFailed:
        return setAside();
    case XmlReadResult::Ok:
        break;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String(kRootTag))
        return setAside();
    const QDomElement settings = settingsElement(root);
    // With no settings element, the null element yields empty strings for the all-loads row.
    PowerLoadSetting& all = table.allLoads();
    all.index = attr(settings, kAttrAllCheck);
    all.cycle = attr(settings, kAttrAllCycle);
    all.on = attr(settings, kAttrAllOn);

    // elementsByTagName searches the whole tree in document order, so loads nested in the settings
    // element are found. The i-th load fills entry i; entries past the file's loads, or skipped by
    // readLoad, keep their earlier values.
    const QDomNodeList loads = root.elementsByTagName(QLatin1String(kLoadTag));
    for (int i = 0; i < table.count && i < loads.size(); ++i)
        readLoad(loads.at(i).toElement(), i, table.entries[i]);
    // A file with the right root counts as read even when it holds no settings or loads.
    return true;
}

void removeStoredPreset(QDomDocument& doc)
{
    QDomElement root = doc.documentElement();
    // The first settings child is looked up again after each removal, so every one goes, not just
    // the first.
    for (QDomElement old = settingsElement(root); !old.isNull(); old = settingsElement(root))
        root.removeChild(old);
}

bool writeLoadSettings(const QString& path, const PowerLoadSettingsTable& table)
{
    if (path.isEmpty()) {
        qDebug() << "CWPagePowerManager::updatePresetInfo"
                 << "cannot find file path";
        return false;
    }
    QDomDocument doc;
    // Unlike reading, a file that cannot be opened or parsed is neither recreated nor set aside,
    // and nothing is written.
    switch (zav::viewer::readXmlDocument(path, &doc)) {
    case XmlReadResult::OpenFailed:
        qDebug() << "CWPagePowerManager::updatePresetInfo"
                 << "File is not open.";
        return false;
    case XmlReadResult::ParseFailed:
        qDebug() << "CWPagePowerManager::updatePresetInfo"
                 << "File is not read";
        return false;
    case XmlReadResult::Ok:
        break;
    }
    QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String(kRootTag)) {
        qDebug() << "CWPagePowerManager::updatePresetInfo"
                 << "File is not read";
        return false;
    }
    // Only settings elements are dropped; the root's other children survive the rewrite.
    removeStoredPreset(doc);

    const PowerLoadSetting& all = table.allLoads();
    QDomElement settings = doc.createElement(QLatin1String(kSettingsTag));
    settings.setAttribute(QLatin1String(kAttrAllCheck), all.index);
    settings.setAttribute(QLatin1String(kAttrAllCycle), all.cycle);
    settings.setAttribute(QLatin1String(kAttrAllOn), all.on);
    // Every table entry is written, including those readLoad skipped, so exactly count load
    // elements follow, in index order.
    for (int i = 0; i < table.count; ++i) {
        const PowerLoadSetting& entry = table.entries[i];
        QDomElement load = doc.createElement(QLatin1String(kLoadTag));
        load.setAttribute(QLatin1String(kAttrIndex), entry.index);
        load.setAttribute(QLatin1String(kAttrId), entry.id);
        load.setAttribute(QLatin1String(kAttrCycle), entry.cycle);
        load.setAttribute(QLatin1String(kAttrOn), entry.on);
        load.setAttribute(QLatin1String(kAttrType), entry.type);
        settings.appendChild(load);
    }
    root.appendChild(settings);
    if (!zav::viewer::writeXmlDocument(path, doc)) {
        qDebug() << "CWPagePowerManager::updatePresetInfo"
                 << "write failed";
        return false;
    }
    return true;
}

}  // namespace powerload
