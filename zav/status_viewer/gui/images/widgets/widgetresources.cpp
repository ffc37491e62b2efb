/*
 * Registers the widget library's compiled-in image and translation resources once per process,
 * maps a Language setting to its translation resource name, and copies both translation files out
 * to a directory, rewriting only those whose bytes differ.
 */
#include "gui/images/widgets/widgetresources.h"

#include "services/viewerlog.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initZavWidgetResourceFiles()
{
    Q_INIT_RESOURCE(zav_widget_images);
    Q_INIT_RESOURCE(zav_translations);
}

namespace zav::gui {

void initWidgetResources()
{
    // A function-local static is initialised exactly once, on the first call, so every later call
    // does nothing.
    static const bool done = (initZavWidgetResourceFiles(), true);
    Q_UNUSED(done)
}

QString translationResource(int language)
{
    switch (language) {
    case 0:
        return QStringLiteral(":/orva_lang_kr");
    case 1:
        return QStringLiteral(":/orva_lang_en");
    default:
        return QString();
    }
}

bool exportTranslations(const QString& dir)
{
    initWidgetResources();
    bool ok = true;
    for (int language = 0; language <= 1; ++language) {
        const QString resource = translationResource(language) + QStringLiteral(".qm");
        QFile source(resource);
        if (!source.open(QIODevice::ReadOnly)) {
            ZLOG() << "missing translation resource" << resource;
            ok = false;
            continue;
        }
        const QByteArray content = source.readAll();
        // mid(2) drops the leading ":/", so ":/orva_lang_en.qm" is written as "orva_lang_en.qm"
        // inside dir.
        const QString target = QDir(dir).filePath(resource.mid(2));
        QFile existing(target);
        // An identical file is left as it is; otherwise QSaveFile writes a temporary file and
        // commit() replaces the target only when every byte was written.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
            continue;
        existing.close();
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
            ZLOG() << "cannot write" << target;
            ok = false;
        }
    }
    return ok;
}

}  // namespace zav::gui
