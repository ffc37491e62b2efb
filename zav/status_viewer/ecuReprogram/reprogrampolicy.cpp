#include "ecuReprogram/reprogrampolicy.h"

ReprogramPolicy::ReprogramPolicy(QObject* parent) : QObject(parent) {}

bool ReprogramPolicy::parse(const QString&, ReprogInfo*, QMap<int, ReprogMenuItem>*)
{
    m_lastError = QStringLiteral("not built yet");
    return false;
}

bool ReprogramPolicy::parseText(const QByteArray&, ReprogInfo*, QMap<int, ReprogMenuItem>*, QString* error)
{
    if (error)
        *error = QStringLiteral("not built yet");
    return false;
}
