#include "lte/ltemanager.h"

LTEManager::LTEManager(QObject* parent) : QObject(parent) {}
