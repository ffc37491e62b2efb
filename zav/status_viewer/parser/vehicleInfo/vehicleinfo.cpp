#include "parser/vehicleInfo/vehicleinfo.h"

VehicleInfo::VehicleInfo(QObject* parent) : QThread(parent) {}

VehicleInfo::~VehicleInfo()
{
    wait();
}

void VehicleInfo::loadVehicleInfo(const QString& path)
{
    wait();
    m_loaded = false;
    m_path = path;
    start();
}

void VehicleInfo::run()
{
    emit loadFinished(false);
}
