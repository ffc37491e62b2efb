/*
 * Registers the shell's compiled images once, through a function-local static whose initialiser
 * runs only on the first call, and maps the three product font families to the desktop substitutes
 * that fontSubstitutes lists.
 */
#include "gui/images/shell/shellresources.h"

#include <QFont>
#include <QStringList>
#include <QtGlobal>

static void initShellImages()
{
    Q_INIT_RESOURCE(zav_shell_images);
}

void zav::gui::initShellResources()
{
    static const bool done = (initShellImages(), true);
    Q_UNUSED(done)
}

QStringList zav::gui::fontSubstitutes()
{
    return {QStringLiteral("NanumGothic"), QStringLiteral("DejaVu Sans")};
}

void zav::gui::installFontSubstitutes()
{
    const QStringList substitutes = fontSubstitutes();
    for (const char* family : {"Tellis L", "Tellis M", "Tellis B"})
        QFont::insertSubstitutions(QLatin1String(family), substitutes);
}

void zav::gui::fixDesktopLogicalDpi()
{
    qputenv("QT_FONT_DPI", QByteArray::number(kDesktopLogicalDpi));
}
